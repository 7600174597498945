// Pieces the configure screens share: titles joined from positions and
// names, select keys and key strings.
#pragma once
#include "model/model.h"

// Appends "{" + the option letter, and "\" + the choice letter when choice
// is not negative, + "}".
void append_position(Line& title, int option, int choice);
// Appends first, and "\" + second when second is not null.
void append_names(Line& title, const char* first, const char* second);
// The title of a configure box or prompt: the position (as append_position),
// text, then first and second (as append_names) and "}".
Line position_title(int option, int choice, const char* text, const char* first, const char* second);
// The option's name and the choice's name of the current option.
const char* option_name(int option);
const char* choice_name(int option, int choice);

// Asks for a name with prompt_text and stores the answer (cut to the field).
void ask_name(const char* title, int max_length, char* name, uint16_t capacity);
// Asks for a select key (two characters typed, the first counts) and puts
// it at position index of keys. An empty answer keeps the old key.
void ask_select_key(const char* title, char* keys, uint16_t capacity, int index);

// Fills out with the first count characters of keys (a missing key becomes
// a letter no key types), then fixed, all in lower case.
void build_key_string(Line& out, const char* keys, int count, const char* fixed);
// The position whose letter is c among the first limit letters, or -1.
int position_of(char c, int limit);

// The select key at index of keys, or a blank when keys is shorter.
char key_at(const char* keys, int index);

// The prompts shared by the step by step screens and the settings screen:
// the select key of option o ("{o\c} Select key for {name}", c the current
// choice), and the name and select key of choice c of option o.
void ask_option_key(int option);
void rename_choice(int option, int choice);
// One place back (by -1: below 0 to the last of count) or on (by 1: from
// the last, or from beyond the count, to the first).
void step_position(uint8_t& position, int count, int by);
