// The configure file: one whole Configure as text lines of key=value, its
// writer save_configure and its reader load_configure, and the text form of
// recorded key codes.
#pragma once
#include "files/text_file.h"
#include "model/model.h"

// Each key of code as its character (32 to 126) or as a braced key name
// with a modifier prefix, such as {CTRL-ALT-F1}.
FileLine encode_key_code(const KeyCode& code);
// The key code a text of that form stands for; at most 16 keys are kept.
KeyCode decode_key_code(const char* value);
// The same; cut tells whether keys past the 16th were left out.
KeyCode decode_key_code(const char* value, bool& cut);

// Writes the model to name (a path that begins with a drive), makes sure the
// help file exists and re-indexes it. Shows "Error. Not saved." on failure,
// leaving the old file and every name as they were.
void save_configure(const char* name);
// Reads name (a bare name is looked for in configure_directory) into the
// model. Returns 0, or -1 when it is no configure file (the box was shown).
// A value longer than its field is cut to the field; one box then names the
// first such field and how many were cut, and the next save asks first.
int load_configure(const char* name);
// The configuration is now file_name (no directory): its help file name is
// the same with the last letter made "h".
void take_configure_name(const char* file_name);
