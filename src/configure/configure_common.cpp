/*
 * Builds the titles and key strings the configure screens share, and asks for names and select
 * keys, writing the answers into the fields it is given. A select key belongs to an item by its
 * place: the key at index i serves item i, so a missing key is kept as a blank or a filler letter
 * and the gap is not closed.
 */
#include "configure/configure_common.h"

#include "screen/prompt.h"

void append_position(Line& title, int option, int choice) {
    title.append_char('{');
    title.append_char(POSITION_LETTERS[option]);
    if (choice >= 0) {
        title.append_char('\\');
        title.append_char(POSITION_LETTERS[choice]);
    }
    title.append_char('}');
}

void append_names(Line& title, const char* first, const char* second) {
    title.append(first);
    if (second == nullptr) return;
    title.append_char('\\');
    title.append(second);
}

Line position_title(int option, int choice, const char* text, const char* first, const char* second) {
    Line title;
    title.clear();
    append_position(title, option, choice);
    title.append(text);
    append_names(title, first, second);
    title.append("}");
    return title;
}

const char* option_name(int option) { return configure.option_names[option]; }

const char* choice_name(int option, int choice) {
    return configure.options[option].choices[choice].name;
}

void ask_name(const char* title, int max_length, char* name, uint16_t capacity) {
    Text<51> answer = prompt_text(title, max_length, "all", name);
    text_copy(name, capacity, answer);
}

void ask_select_key(const char* title, char* keys, uint16_t capacity, int index) {
    char old_key[2] = {key_at(keys, index), 0};
    Text<51> answer = prompt_text(title, 2, "all", old_key);
    if (answer.empty() || index >= capacity) return;
    // Keys before a short key string are filled with blanks, so that every
    // key keeps its position.
    while (text_length(keys) < index) text_append_char(keys, capacity, ' ');
    // A key put at the end overwrites the closing zero, so a new zero is set first. For "ab" and
    // index 4, two blanks are added, the key goes to 4 and the zero to 5.
    if (keys[index] == 0) keys[index + 1] = 0;
    keys[index] = answer.data[0];
}

char key_at(const char* keys, int index) {
    return index < int(text_length(keys)) ? keys[index] : ' ';
}

void build_key_string(Line& out, const char* keys, int count, const char* fixed) {
    out.clear();
    int given = text_length(keys);
    // One letter is kept for each item, so fixed starts at index count: keys "ab", count 3 and
    // fixed "rs" put 'r' at 3 and 's' at 4.
    for (int i = 0; i < count; ++i) out.append_char(i < given ? keys[i] : NO_KEY_LETTER);
    out.append(fixed);
    text_to_lower(out.data);
}

int position_of(char c, int limit) {
    for (int p = 0; p < limit; ++p)
        if (POSITION_LETTERS[p] == c) return p;
    return -1;
}

void ask_option_key(int o) {
    Line title = position_title(o, run_state.current_choice, " Select key for {", option_name(o), nullptr);
    ask_select_key(title, configure.option_keys.data, configure.option_keys.capacity, o);
}

void rename_choice(int o, int c) {
    Option& option = configure.options[o];
    ask_name(position_title(o, c, " Choice Name for {", option_name(o), choice_name(o, c)), 11,
             option.choices[c].name.data, option.choices[c].name.capacity);
    ask_select_key(position_title(o, c, " Select key {", option_name(o), choice_name(o, c)), option.choice_keys.data, option.choice_keys.capacity, c);
}

void step_position(uint8_t& position, int count, int by) {
    // The sum is an int, so that 0 - 1 is -1 and not 255; with count 5 it then becomes 4. count
    // must be at least 1.
    int p = position + by;
    if (p < 0) p = count - 1;
    if (by > 0 && p >= count) p = 0;
    position = uint8_t(p);
}

