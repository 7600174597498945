#include "files/configure_file.h"

#include "files/help_file.h"
#include "platform/bios_keys.h"

namespace {

constexpr char MAGIC[] = "!!qdc!!";

// ---- Key codes --------------------------------------------------------------

constexpr uint8_t FLAG_RIGHT_SHIFT = 1, FLAG_LEFT_SHIFT = 2, FLAG_CTRL = 4, FLAG_ALT = 8;
constexpr uint8_t FLAG_BRACED = 128;

// Case-insensitive comparisons over a part of a text (start, length).
bool part_starts_with(const char* part, uint16_t length, const char* word) {
    uint16_t i = 0;
    for (; word[i] != 0; ++i)
        if (i >= length || upper_ascii(part[i]) != word[i]) return false;
    return true;
}

bool part_equals(const char* part, uint16_t length, const char* word) {
    return text_length(word) == length && part_starts_with(part, length, word);
}

// The key-range rule: the last prefix found anywhere in the braced text
// decides how many leading characters are removed and which scan codes the
// rest is looked for among.
struct KeyRange {
    const char* prefix;
    uint8_t removed;
    uint8_t lowest;
    uint8_t highest;
};
constexpr KeyRange NO_PREFIX = {"", 0, 0, SCAN_DEL};
constexpr KeyRange KEY_RANGES[6] = {
    {"ALT-", 4, 0, SCAN_ALT_F10},
    {"SH-", 3, 0, SCAN_SHIFT_F10},
    {"CTRL-", 5, 0, SCAN_CTRL_F10},
    {"CTRL-ALT", 9, 0, SCAN_ALT_F10},
    {"CTRL-SH-", 8, 0, SCAN_CTRL_F10},
    {"CTRL-ALT-SH-", 12, SCAN_ALT_F1, SCAN_ALT_F10},
};

// Rows of KEY_RANGES whose prefixes also give the flag bits.
constexpr int ALT_ROW = 0, SHIFT_ROW = 1, CTRL_ROW = 2;

// Which prefixes of KEY_RANGES occur anywhere in the braced text: bit i for
// row i. One pass over the text, each place tried only against the prefixes
// that begin with its letter.
uint8_t prefixes_found(const char* braced, uint16_t length) {
    uint8_t found = 0;
    for (uint16_t start = 0; start < length; ++start) {
        char first = upper_ascii(braced[start]);
        for (int row = 0; row < 6; ++row) {
            const char* prefix = KEY_RANGES[row].prefix;
            if (prefix[0] == first && part_starts_with(braced + start, uint16_t(length - start), prefix))
                found = uint8_t(found | 1 << row);
        }
    }
    return found;
}

// One key as the code holds it.
struct BracedKey {
    uint8_t character, scan, flags;
    uint8_t has_name;   // something is left of the text once its prefix is removed
};

// The key a braced text names by the key-range rule.
BracedKey named_key(const char* braced, uint16_t length) {
    uint8_t found = prefixes_found(braced, length);
    const KeyRange* range = &NO_PREFIX;
    for (int row = 0; row < 6; ++row)
        if (found & 1 << row) range = &KEY_RANGES[row];
    uint16_t removed = range->removed < length ? range->removed : length;
    const char* name = braced + removed;
    uint16_t name_length = uint16_t(length - removed);

    int scan = key_scan_of_name(name, name_length, range->lowest, range->highest);
    BracedKey key = {SPECIAL_KEY_MARK, uint8_t(scan < 0 ? 0 : scan), FLAG_BRACED, name_length > 0};
    if (found & 1 << ALT_ROW) key.flags |= FLAG_ALT;
    if (found & 1 << CTRL_ROW) key.flags |= FLAG_CTRL;
    if (found & 1 << SHIFT_ROW) key.flags |= FLAG_RIGHT_SHIFT | FLAG_LEFT_SHIFT;
    if (part_equals(name, name_length, "RETURN")) key.character = key_char(KEY_ENTER);
    if (part_equals(name, name_length, "TAB")) key.character = key_char(KEY_TAB);
    return key;
}

// The keys the names cannot give back (F11, Ctrl-Up, Esc with its character,
// a character above 126) carry numbers behind a "#", which no key name holds:
// {ESC#27}, {CTRL-C#3} name the key and give its character; {CTRL-#141},
// {#0#130} give the scan code and, when it is not 1, the character.
constexpr char NUMBER_MARK = '#';

// A decimal number from 0 to 255 that runs from text to end; -1 otherwise.
int byte_value(const char* text, const char* end) {
    if (text == end || end - text > 3) return -1;
    int value = 0;
    for (; text < end; ++text) {
        if (*text < '0' || *text > '9') return -1;
        value = value * 10 + (*text - '0');
    }
    return value <= 255 ? value : -1;
}

// The key of a braced text with numbers; false when the numbers are not in
// one of the two forms, and the text is then read as a name alone.
bool numbered_key(const char* braced, uint16_t length, BracedKey& key) {
    int mark = 0;
    while (mark < length && braced[mark] != NUMBER_MARK) ++mark;
    if (mark == length) return false;
    key = named_key(braced, uint16_t(mark));
    const char* first = braced + mark + 1;
    const char* end = braced + length;
    const char* second = first;
    while (second < end && *second != NUMBER_MARK) ++second;
    int number = byte_value(first, second);
    int character = second < end ? byte_value(second + 1, end) : -1;
    if (key.has_name) {
        // The name gives the scan code; the one number is the character.
        if (second < end) return false;
        character = number;
    } else {
        if (number < 0 || (second < end && character < 0)) return false;
        key.scan = uint8_t(number);
        if (second == end) character = SPECIAL_KEY_MARK;
    }
    // A character the writer puts in as itself is never a number.
    if (character <= 0 || (character >= 32 && character <= 126)) return false;
    key.character = uint8_t(character);
    return true;
}

void decode_braced_key(const char* braced, uint16_t length, KeyCode& code, int entry) {
    BracedKey key;
    if (!numbered_key(braced, length, key)) key = named_key(braced, length);
    code.text.data[entry] = char(key.character);
    code.scan_codes[entry] = key.scan;
    code.shift_flags[entry] = key.flags;
}

const char* modifier_prefix(uint8_t flags) {
    if ((flags & FLAG_CTRL) && (flags & FLAG_ALT)) return "CTRL-ALT-";
    if (flags & FLAG_CTRL) return "CTRL-";
    if (flags & FLAG_ALT) return "ALT-";
    if (flags & (FLAG_RIGHT_SHIFT | FLAG_LEFT_SHIFT)) return "SH-";
    return "";
}

// Appends one key that is not written as its character: by its prefix and
// name where the name gives its scan code back, and behind a "#" the
// character when the name gives another. F1 to F10 with a prefix stay named,
// as the reader makes them the Shift, Ctrl or Alt code of the key. Any other
// scan code the name does not give back (F11, Ctrl-Up, a code behind a
// shift key let go before it was read) goes as its number.
void append_braced_key(FileLine& text, uint8_t character, uint8_t scan, uint8_t flags) {
    text.append_char('{');
    uint16_t braced = text.length();
    text.append(modifier_prefix(flags));
    uint16_t name = text.length();
    text.append(key_name(scan));
    BracedKey named = named_key(text.data + braced, uint16_t(text.length() - braced));
    bool function_key = scan >= SCAN_F1 && scan <= SCAN_F10;
    if (named.scan != scan && !function_key) {
        text.data[name] = 0;
        text.append_char(NUMBER_MARK);
        text.append_number(scan);
        named.character = SPECIAL_KEY_MARK;
    }
    if (character != named.character) {
        text.append_char(NUMBER_MARK);
        text.append_number(character);
    }
    text.append_char('}');
}

// ---- Numbers and labels -----------------------------------------------------


// The label of index k: the digit k + 1.
char label_of(int index) { return char('1' + index); }

// A label character "1" to "9" gives its index; anything else -1.
int index_of_label(char label) { return label >= '1' && label <= '9' ? label - '1' : -1; }

const char* label_text(const char* const* labels, int count, uint8_t value) {
    return labels[value < count ? value : 0];
}

// ---- The writer -------------------------------------------------------------

// One line: indent blanks, key, labels (0, 1 or 2 characters), "=", value.
void write_setting(int indent, const char* key, int option, int choice, const char* value) {
    FileLine line;
    line.clear();
    for (int i = 0; i < indent; ++i) line.append_char(' ');
    line.append(key);
    if (option >= 0) line.append_char(label_of(option));
    if (choice >= 0) line.append_char(label_of(choice));
    line.append_char('=');
    line.append(value);
    write_line(text_output, line);
}

void write_number(int indent, const char* key, int option, int32_t value) {
    Text<12> digits;
    digits.clear();
    digits.append_number(value);
    write_setting(indent, key, option, -1, digits);
}

void write_choice(int o, int c) {
    const Choice& choice = configure.options[o].choices[c];
    write_setting(6, "Cho", o, c, choice.name);
    write_setting(9, "Show", o, c, label_text(SHOW_KIND_LABELS, 5, choice.show));
    write_setting(9, "User Input", o, c, label_text(USER_INPUT_LABELS, 2, choice.user_input));
    write_setting(9, "User Type", o, c, label_text(INPUT_TYPE_LABELS, 3, choice.input_type));
    Text<12> length;
    length.clear();
    length.append_number(choice.input_length);
    write_setting(9, "User Length", o, c, length);
    write_setting(9, "Code one", o, c, encode_key_code(choice.code_one));
    write_setting(9, "Code two", o, c, choice.code_two);
    write_setting(9, "Code three", o, c, encode_key_code(choice.code_three));
    write_setting(9, "Code Action", o, c, label_text(ACTION_LABELS, ACTION_COUNT, choice.action));
}

void write_configure() {
    int option_count = configure.option_count;
    write_line(text_output, MAGIC);
    write_number(0, "MSize", -1, option_count);
    for (int o = 0; o < option_count; ++o) write_number(2, "OSize", o, configure.options[o].choice_count);
    write_setting(0, "MKey", -1, -1, configure.option_keys);
    for (int o = 0; o < option_count; ++o) write_setting(2, "OKey", o, -1, configure.options[o].choice_keys);
    write_number(0, "SCANCODE", -1, configure.hot_key.scan_code);
    write_number(0, "KEYMASK", -1, configure.hot_key.mask);
    write_line(text_output, " ");
    write_setting(0, "MENU", -1, -1, configure.menu_name);
    for (int o = 0; o < option_count; ++o) {
        write_line(text_output, " ");
        write_setting(3, "Opt", o, -1, configure.option_names[o]);
        for (int c = 0; c < configure.options[o].choice_count; ++c) write_choice(o, c);
    }
}

// ---- Names and directories --------------------------------------------------

// Directory and file name both fit their fields.
bool names_fit(const char* name) {
    Text<NAME_CAPACITY> directory;
    const char* file_name;
    directory_of(name, directory, file_name);
    return uint16_t(file_name - name) <= NAME_CAPACITY && text_length(file_name) <= NAME_CAPACITY;
}

// ---- The reader -------------------------------------------------------------

enum Setting : uint8_t {
    SET_OPTION_COUNT, SET_CHOICE_COUNT, SET_OPTION_KEYS, SET_CHOICE_KEYS, SET_SCAN_CODE,
    SET_KEY_MASK, SET_MENU_NAME, SET_OPTION_NAME, SET_CHOICE_NAME, SET_SHOW, SET_INPUT,
    SET_TYPE, SET_LENGTH, SET_CODE_TWO, SET_ACTION, SET_CODE_ONE, SET_CODE_THREE,
};
enum Labels : uint8_t { NO_LABEL, OPTION_LABEL, CHOICE_LABEL };
struct Keyword {
    const char* text;
    Labels labels;
    Setting setting;
};
// Every row whose keyword occurs in a key applies, in this order.
constexpr Keyword KEYWORDS[] = {
    {"MSIZ", NO_LABEL, SET_OPTION_COUNT},   {"OSIZ", OPTION_LABEL, SET_CHOICE_COUNT},
    {"MKEY", NO_LABEL, SET_OPTION_KEYS},    {"OKEY", OPTION_LABEL, SET_CHOICE_KEYS},
    {"SCANCODE", NO_LABEL, SET_SCAN_CODE},  {"KEYMASK", NO_LABEL, SET_KEY_MASK},
    {"MENU", NO_LABEL, SET_MENU_NAME},      {"OPT", OPTION_LABEL, SET_OPTION_NAME},
    {"CHO", CHOICE_LABEL, SET_CHOICE_NAME}, {"SHOW", CHOICE_LABEL, SET_SHOW},
    {"INPUT", CHOICE_LABEL, SET_INPUT},     {"TYPE", CHOICE_LABEL, SET_TYPE},
    {"LEN", CHOICE_LABEL, SET_LENGTH},      {"TWO", CHOICE_LABEL, SET_CODE_TWO},
    {"ACT", CHOICE_LABEL, SET_ACTION},      {"ONE", CHOICE_LABEL, SET_CODE_ONE},
    {"THREE", CHOICE_LABEL, SET_CODE_THREE},
};

bool contains(const char* text, const char* part) { return text_find(text, part) >= 0; }

// Show rules: every rule that matches applies, the later ones winning.
void read_show(const char* upper, uint8_t& show) {
    if (contains(upper, "NO")) show = SHOW_NONE;
    if (contains(upper, "CH") || contains(upper, "NA")) show = SHOW_CHOICE_NAME;
    if (contains(upper, "1")) show = SHOW_CODE_1;
    if (contains(upper, "2")) show = SHOW_CODE_2;
    if (contains(upper, "3")) show = SHOW_CODE_3;
}

void read_type(const char* upper, uint8_t& type) {
    bool alpha = contains(upper, "A"), numeric = contains(upper, "N");
    if (alpha && !numeric) type = INPUT_ALPHA;
    if (numeric && !alpha) type = INPUT_NUMERIC;
    if (contains(upper, "B")) type = INPUT_BOTH;
}

// Action rules, from kind 0. A sum of the rules that names no kind (a text
// made of several action names) reads as None, so that no kind outside the
// action list ever reaches the model.
uint8_t read_action(const char* upper) {
    int kind = ACTION_NONE;
    if (text_equal(upper, "CODE TO PRINTER")) kind = ACTION_PRINTER;
    if (text_equal(upper, "CODE TO PRINTER AND QUIT")) kind = ACTION_PRINTER_QUIT;
    if (contains(upper, "NONE")) kind = ACTION_NONE;
    if (contains(upper, "1")) kind = ACTION_LINE_REMOVE_RETURN;
    if (contains(upper, "3")) kind = ACTION_LINES_REMOVE_RETURN;
    if (contains(upper, "HE")) kind = ACTION_HELP_REMOVE_RETURN;
    if (contains(upper, "KEY") || contains(upper, "BUF")) kind = ACTION_KEYSTROKES;
    bool dos = contains(upper, "DOS"), quit = contains(upper, "Q"), ret = contains(upper, "RET");
    bool keep = contains(upper, "KE");
    if (dos && ret) kind += ACTION_COMMAND_RETURN;
    if (dos && quit) kind += ACTION_COMMAND_QUIT;
    if (contains(upper, "REM") && quit) kind += 1;
    if (keep && ret) kind += 2;
    if (keep && quit) kind += 3;
    return uint8_t(kind < ACTION_COUNT ? kind : ACTION_NONE);
}

// ---- Fields cut at load --------------------------------------------------------

// The first field of the file that was longer than it holds, and how many were.
struct CutFields {
    uint16_t count;
    Setting setting;
    uint8_t option, choice, kept;
};
constinit CutFields cut_fields = {};

void note_cut(Setting setting, int o, int c, uint16_t kept) {
    if (cut_fields.count == 0) cut_fields = {0, setting, uint8_t(o), uint8_t(c), uint8_t(kept)};
    ++cut_fields.count;
}

// A value goes into its field whole, or is cut and noted. A line longer than
// the reader takes has lost the end of its value already.
void take_text(char* field, uint16_t capacity, const char* value, Setting setting, int o, int c) {
    text_copy(field, capacity, value);
    if (text_input.line_cut || text_length(value) > capacity) note_cut(setting, o, c, capacity);
}

void take_code(KeyCode& code, const char* value, Setting setting, int o, int c) {
    bool cut;
    code = decode_key_code(value, cut);
    if (cut || text_input.line_cut) note_cut(setting, o, c, KEY_CODE_LENGTH);
}

// "Option 2 Name", "Code 1 of 2\3": the field as the user knows it.
void append_field_name(Line& text, const CutFields& cut) {
    const char* before = "";
    const char* after = "";
    bool option = true, choice = true;
    switch (cut.setting) {
    case SET_MENU_NAME: before = "Menu Name", option = choice = false; break;
    case SET_OPTION_KEYS: before = "Menu Keys", option = choice = false; break;
    case SET_CHOICE_KEYS: before = "Option ", after = " Keys", choice = false; break;
    case SET_OPTION_NAME: before = "Option ", after = " Name", choice = false; break;
    case SET_CHOICE_NAME: before = "Choice ", after = " Name"; break;
    case SET_CODE_ONE: before = "Code 1 of "; break;
    case SET_CODE_TWO: before = "Code 2 of "; break;
    default: before = "Code 3 of "; break;
    }
    text.append(before);
    if (option) text.append_char(label_of(cut.option));
    if (choice) {
        text.append_char('\\');
        text.append_char(label_of(cut.choice));
    }
    text.append(after);
}

void apply(Setting setting, int o, int c, const char* value, const char* upper) {
    int32_t number = signed_decimal_value(value);
    Option& option = configure.options[o];
    Choice& choice = option.choices[c];
    switch (setting) {
    case SET_OPTION_COUNT:
        if (number >= 1 && number <= MAX_OPTIONS) configure.option_count = uint8_t(number);
        break;
    case SET_CHOICE_COUNT:
        if (number >= 1 && number <= MAX_CHOICES) option.choice_count = uint8_t(number);
        break;
    case SET_OPTION_KEYS:
        take_text(configure.option_keys.data, configure.option_keys.capacity, value, setting, o, c);
        break;
    case SET_CHOICE_KEYS:
        take_text(option.choice_keys.data, option.choice_keys.capacity, value, setting, o, c);
        break;
    case SET_SCAN_CODE: configure.hot_key.scan_code = uint16_t(number); break;
    case SET_KEY_MASK: configure.hot_key.mask = uint16_t(number); break;
    case SET_MENU_NAME:
        take_text(configure.menu_name.data, configure.menu_name.capacity, value, setting, o, c);
        break;
    case SET_OPTION_NAME:
        take_text(configure.option_names[o].data, configure.option_names[o].capacity, value, setting, o, c);
        break;
    case SET_CHOICE_NAME: take_text(choice.name.data, choice.name.capacity, value, setting, o, c); break;
    case SET_SHOW: read_show(upper, choice.show); break;
    case SET_INPUT:
        if (contains(upper, "N")) choice.user_input = 0;
        if (contains(upper, "Y")) choice.user_input = 1;
        break;
    case SET_TYPE: read_type(upper, choice.input_type); break;
    case SET_LENGTH:
        // The field holds 1 to 16 characters; other lengths are ignored.
        if (number >= 1 && number <= 16) choice.input_length = uint8_t(number);
        break;
    case SET_CODE_TWO: take_text(choice.code_two.data, choice.code_two.capacity, value, setting, o, c); break;
    case SET_ACTION: choice.action = read_action(upper); break;
    case SET_CODE_ONE: take_code(choice.code_one, value, setting, o, c); break;
    case SET_CODE_THREE: take_code(choice.code_three, value, setting, o, c); break;
    }
}

// Line buffers of the reader, kept out of the stack.
constinit FileLine key_text = {};
constinit FileLine upper_value = {};

void read_setting(const FileLine& line) {
    int equals = text_find_char(line, '=');
    if (equals < 0) return;
    // The key: before the first "=", without surrounding blanks, upper-cased.
    int start = 0, end = equals;
    while (start < end && line.data[start] == ' ') ++start;
    while (end > start && line.data[end - 1] == ' ') --end;
    key_text.set_part(line.data + start, uint16_t(end - start));
    text_to_upper(key_text.data);
    const char* value = line.data + equals + 1;
    upper_value.set(value);
    text_to_upper(upper_value.data);

    int length = key_text.length();
    for (const Keyword& keyword : KEYWORDS) {
        if (!contains(key_text, keyword.text)) continue;
        int o = 0, c = 0;
        if (keyword.labels == OPTION_LABEL) o = index_of_label(key_text.data[length - 1]);
        if (keyword.labels == CHOICE_LABEL) {
            o = index_of_label(key_text.data[length - 2]);
            c = index_of_label(key_text.data[length - 1]);
        }
        if (o < 0 || c < 0) continue;
        apply(keyword.setting, o, c, value, upper_value);
    }
}

}  // namespace

FileLine encode_key_code(const KeyCode& code) {
    FileLine text;
    text.clear();
    for (int i = 0; i < KEY_CODE_LENGTH && code.text.data[i] != 0; ++i) {
        uint8_t character = uint8_t(code.text.data[i]);
        if (character >= 32 && character <= 126) {
            text.append_char(char(character));
            continue;
        }
        append_braced_key(text, character, code.scan_codes[i], code.shift_flags[i]);
    }
    return text;
}

KeyCode decode_key_code(const char* value) {
    bool cut;
    return decode_key_code(value, cut);
}

KeyCode decode_key_code(const char* value, bool& cut) {
    KeyCode code;
    fill_bytes(&code, 0, sizeof code);
    int entries = 0;
    int i = 0;
    for (; value[i] != 0 && entries < KEY_CODE_LENGTH;) {
        char character = value[i];
        if (character != '{' && character != '}') {
            code.text.data[entries++] = character;
            ++i;
            continue;
        }
        // A braced key runs to the next "}"; without one, to the end of the value.
        int start = i + 1, end = start;
        while (value[end] != 0 && value[end] != '}') ++end;
        decode_braced_key(value + start, uint16_t(end - start), code, entries++);
        i = value[end] == 0 ? end : end + 1;
    }
    cut = value[i] != 0;
    return code;
}

bool directory_of(const char* name, Text<NAME_CAPACITY>& directory, const char*& file_name) {
    file_name = name;
    if (text_find(name, ":\\") < 0) return false;
    int last = -1;
    for (int i = 0; name[i] != 0; ++i)
        if (name[i] == '\\') last = i;
    file_name = name + last + 1;
    directory.set_part(name, uint16_t(last + 1));
    return true;
}

bool begin_configure_write(const char* name, PathText& path) {
    return full_path(run_state.configure_directory, name, path) && names_fit(name) &&
           begin_rewrite(text_output, path);
}

bool finish_configure_write(const PathText& path) {
    write_configure();
    return finish_rewrite(text_output, path);
}

bool open_configure_read(const char* name) {
    PathText path;
    bool opened = full_path(run_state.configure_directory, name, path) && names_fit(name) &&
                  text_open(text_input, path, FILE_READ);
    bool is_configure = false;
    // The whole first line is the magic: a NUL byte after it does not end it.
    if (opened)
        is_configure = text_equal(read_line(text_input), MAGIC) &&
                       text_input.line_length == sizeof MAGIC - 1;
    if (opened && !is_configure) text_close(text_input);
    return is_configure;
}

bool finish_configure_read() {
    cut_fields.count = 0;
    while (!text_at_end(text_input)) read_setting(read_line(text_input));
    return text_close(text_input);
}

uint16_t cut_field_count() { return cut_fields.count; }

Line cut_fields_text() {
    Line text;
    text.set("[");
    append_field_name(text, cut_fields);
    text.append("] cut to ");
    text.append_number(cut_fields.kept);
    text.append(" characters");
    if (cut_fields.count > 1) {
        text.append(", ");
        text.append_number(cut_fields.count - 1);
        text.append(cut_fields.count == 2 ? " more field cut" : " more fields cut");
    }
    return text;
}
