/*
 * Holds the menu model as global tables of fixed size, fills it with defaults, and turns key scan
 * codes into names and back. init_model zeroes the configuration and the run state before it
 * writes any default, so a field it does not name starts at zero. Menu texts go into the scratch
 * tables through set_menu_value and set_keyed_item and are read back through fixed pointer arrays.
 * The search by key name depends on an index that was sorted with the same comparison the search
 * uses.
 */
#include "model/model.h"

#include "platform/bios_keys.h"

const char PRODUCT_TITLE[] = "quillDeskKit v1.0";
const char POSITION_LETTERS[] = "123456789abcdefghi.";

constinit Configure configure = {};
constinit RunState run_state = {};

constinit Text<25> menu_items[SCRATCH_ENTRIES] = {};
constinit char menu_values[SCRATCH_ENTRIES][80];
// Rows are 80 bytes, so 79 is the largest capacity that leaves room for the closing zero.
const uint8_t MENU_VALUE_CAPACITY[SCRATCH_ENTRIES] = {79, 79, 24, 24, 24, 24, 24, 24, 24, 39,
                                                      24, 24, 24, 24, 24, 24, 24, 24, 24};

// Cuts the text to its row's capacity: row 2 keeps 24 characters, row 9 keeps 39. The index is not
// checked and must be 0 to 18.
void set_menu_value(int index, const char* text) {
    text_copy(menu_values[index], MENU_VALUE_CAPACITY[index], text);
}

// Addresses known when the program is linked: no code runs to set these up.
#define ENTRIES_OF(table, field)                                                               \
    {                                                                                          \
        table[0] field, table[1] field, table[2] field, table[3] field, table[4] field,        \
            table[5] field, table[6] field, table[7] field, table[8] field, table[9] field,    \
            table[10] field, table[11] field, table[12] field, table[13] field,                \
            table[14] field, table[15] field, table[16] field, table[17] field, table[18] field \
    }
// The pointers are fixed but the texts are not: whatever is written to the scratch tables later is
// seen through them at once.
constinit const char* const MENU_ITEM_TEXTS[SCRATCH_ENTRIES] = ENTRIES_OF(menu_items, .data);
// The field argument is empty here, so each entry is the row itself, which becomes a pointer to
// its first character.
constinit const char* const MENU_VALUE_TEXTS[SCRATCH_ENTRIES] = ENTRIES_OF(menu_values, );
#undef ENTRIES_OF
const char* const EMPTY_VALUES[20] = {"", "", "", "", "", "", "", "", "", "",
                                      "", "", "", "", "", "", "", "", "", ""};

const char* const SHOW_KIND_LABELS[5] = {"None", "Choice Name", "Code 1", "Code 2", "Code 3"};
const char* const USER_INPUT_LABELS[2] = {"No", "Yes"};
const char* const INPUT_TYPE_LABELS[3] = {"Alpha", "Numeric", "Both"};
const char* const INPUT_TYPE_CODES[3] = {"a", "n", "all"};
// Indexed by ActionKind, so the order must match the enum; a label missing at the end would leave
// a null pointer.
const char* const ACTION_LABELS[ACTION_COUNT] = {
    "None",
    "Code to Printer",
    "Code to Printer and Quit",
    "Code to 1 Screen Line (remove & return)",
    "Code to 1 Screen Line (remove & quit)",
    "Code to 1 Screen Line (keep & return)",
    "Code to 1 Screen Line (keep & quit)",
    "Code to 3 Screen Lines (remove & return)",
    "Code to 3 Screen Lines (remove & quit)",
    "Code to 3 Screen Lines (keep & return)",
    "Code to 3 Screen Lines (keep & quit)",
    "Help to Screen (remove & return)",
    "Help to Screen (remove & quit)",
    "Help to Screen (keep & return)",
    "Help to Screen (keep & quit)",
    "Keystrokes to Keyboard Buffer",
    "Code as DOS Command (return)",
    "Code as DOS Command (quit)",
};

#define FUNCTION_KEYS "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"
// The index is the scan code. Names repeat: "5" stands at 06h, 4Ch and 7Ch, so a search by name
// needs a range to choose between them.
constexpr const char* KEY_NAMES[KEY_NAME_COUNT] = {
    "-0-", "ESC", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "BKSP", "TAB",
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "RETURN", "CTRL", "A", "S",
    "D", "F", "G", "H", "J", "K", "L", ";", "'", "~", "LSH", "\\", "Z", "X", "C", "V",
    "B", "N", "M", "<", ">", "/", "RSH", "*", "ALT", "SP", "CAP", FUNCTION_KEYS, "NUM", "SCR",
    "HM", "UP", "PGUP", "-?-", "LEFT", "5", "RIGHT", "+", "END", "DOWN", "PGDN", "INS", "DEL",
    FUNCTION_KEYS, FUNCTION_KEYS, FUNCTION_KEYS,
    "-1-", "LEFT", "RIGHT", "END", "PGDN", "HM", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
    "-", "=", "PGUP", "-4-", "-5-", "-6-", "-8-", "-9-", "-a-", "-b-",
};
#undef FUNCTION_KEYS

const char* key_name(uint16_t scan_code) {
    return scan_code < KEY_NAME_COUNT ? KEY_NAMES[scan_code] : "";
}

// The same names looked up the other way: the scan codes in the order of
// their names (compared without regard to case), the highest scan code first
// among those of one name. Sorted when the program is built.
// Orders a text of length characters against a zero-ended name: below 0,
// 0 or above 0, as the text comes before, equals or follows the name.
constexpr int compare_name(const char* text, uint16_t length, const char* name) {
    // The text counts as ending at length, so it needs no terminator there. A shorter text comes
    // first: F1 against F10 meets 0 against '0' at place 2 and gives -1.
    for (uint16_t i = 0;; ++i) {
        char a = i < length ? upper_ascii(text[i]) : 0, b = upper_ascii(name[i]);
        // Compared as unsigned bytes, so characters above 127 sort after ASCII whether or not char
        // is signed.
        if (a != b) return uint8_t(a) < uint8_t(b) ? -1 : 1;
        if (a == 0) return 0;
    }
}

constexpr bool sorts_before(uint8_t a, uint8_t b) {
    // Both names end in a zero, which stops the comparison long before the length 0xFFFF.
    int order = compare_name(KEY_NAMES[a], 0xFFFF, KEY_NAMES[b]);
    return order < 0 || (order == 0 && a > b);
}

struct ScansByName {
    uint8_t scans[KEY_NAME_COUNT];
};
// An insertion sort: each scan code moves left past the entries it sorts before. The four codes
// named F1 end up as 68h, 5Eh, 54h, 3Bh.
constexpr ScansByName sort_by_name() {
    ScansByName sorted = {};
    for (int i = 0; i < KEY_NAME_COUNT; ++i) {
        int at = i;
        for (; at > 0 && sorts_before(uint8_t(i), sorted.scans[at - 1]); --at)
            sorted.scans[at] = sorted.scans[at - 1];
        sorted.scans[at] = uint8_t(i);
    }
    return sorted;
}
constinit const ScansByName SCANS_BY_NAME = sort_by_name();

// Bisects to the name's first row, then steps down its scan codes to the first one in range. F1
// with a range of 0 to 53h passes 68h, 5Eh and 54h and returns 3Bh.
int key_scan_of_name(const char* name, uint16_t length, uint8_t lowest, uint8_t highest) {
    // The first row of the sorted table whose name is not below the name.
    int low = 0, high = KEY_NAME_COUNT;
    // Rows before low sort below the name and rows from high on do not. If every name sorts below
    // it, low ends at KEY_NAME_COUNT and the next loop does not run.
    while (low < high) {
        int middle = (low + high) / 2;
        if (compare_name(name, length, KEY_NAMES[SCANS_BY_NAME.scans[middle]]) > 0)
            low = middle + 1;
        else
            high = middle;
    }
    // Its rows run from the highest scan code down.
    for (; low < KEY_NAME_COUNT; ++low) {
        uint8_t scan = SCANS_BY_NAME.scans[low];
        // Within one name the codes only fall, so the first one below lowest ends the search.
        if (compare_name(name, length, KEY_NAMES[scan]) != 0 || scan < lowest) return -1;
        if (scan <= highest) return scan;
    }
    return -1;
}

// A negative first leaves out the letter before the dash: option 0 gives Opt-1, option 0 with
// choice 2 gives Cho1-3.
static void name_with_letters(const char* prefix, int first, int second, char* out,
                              uint16_t capacity) {
    text_copy(out, capacity, prefix);
    if (first >= 0) text_append_char(out, capacity, POSITION_LETTERS[first]);
    text_append_char(out, capacity, '-');
    text_append_char(out, capacity, POSITION_LETTERS[second]);
}

void default_option_name(int option, char* out, uint16_t capacity) {
    name_with_letters("Opt", -1, option, out, capacity);
}

void default_choice_name(int option, int choice, char* out, uint16_t capacity) {
    name_with_letters("Cho", option, choice, out, capacity);
}

static void init_choice(Choice& choice, int option, int index) {
    // Zero is the default for the rest: show nothing, no user input, alpha input, no action and
    // empty codes.
    fill_bytes(&choice, 0, sizeof choice);
    default_choice_name(option, index, choice.name.data, choice.name.capacity);
    choice.input_length = 11;
}

void init_model() {
    fill_bytes(&configure, 0, sizeof configure);
    configure.menu_name.set("Menu Name");
    configure.option_count = MAX_OPTIONS;
    configure.option_keys.set("123456789");
    // Fills one name more than there are options; the last, at position 9, is Opt-a.
    for (int i = 0; i <= MAX_OPTIONS; ++i)
        default_option_name(i, configure.option_names[i].data, configure.option_names[i].capacity);
    // hot_key_name finds its entry through option_count, so the count must be set first; with 9
    // options it is shown_values[11].
    hot_key_name().set("F10");
    for (int o = 0; o < MAX_OPTIONS; ++o) {
        Option& option = configure.options[o];
        option.choice_count = MAX_CHOICES;
        option.choice_keys.set("123456789");
        for (int c = 0; c < MAX_CHOICES; ++c) init_choice(option.choices[c], o, c);
    }
    configure.hot_key = {SCAN_F10, 0};   // F10 sends its BIOS scan code as its key-down code

    fill_bytes(&run_state, 0, sizeof run_state);
    // The 64 blanks stop short of the text's last byte, which the zero fill has already made the
    // terminator.
    fill_bytes(run_state.help_topic.data, ' ', run_state.help_topic.capacity);
    run_state.screen_tag.set(PRODUCT_TITLE);
    run_state.box_colours = START_COLOURS;
    for (auto& item : menu_items) item.clear();
    for (auto& value : menu_values) value[0] = 0;
}

void set_screen_tag(const char* tag) {
    run_state.screen_tag.set(tag);
    run_state.screen_tag_blinks = 0;
}

void set_step_tag(const char* tag) {
    // This call turns blinking off, so the flag has to be set after it.
    set_screen_tag(tag);
    run_state.screen_tag_blinks = 1;
}

void set_keyed_text(char* text, uint16_t capacity, char key, const char* name) {
    // The first five bytes are written without checking capacity. The name gets what is left, 21
    // characters in a scratch item of 25.
    text[0] = '<';
    text[1] = key;
    text[2] = '>';
    text[3] = ' ';
    text[4] = 0;
    text_append(text, capacity, name);
}

char set_keyed_item(int index, const char* keys, int position, const char* name) {
    // With keys "12", position 2 shows a blank between the brackets but returns NO_KEY_LETTER, so
    // the space bar does not become the item's key.
    bool given = position < int(text_length(keys));
    char key = given ? keys[position] : ' ';
    set_keyed_text(menu_items[index].data, menu_items[index].capacity, key, name);
    return given ? key : NO_KEY_LETTER;
}
