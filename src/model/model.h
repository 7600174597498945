// The menu model: the configuration a configure file stores, the run state
// beside it, the menu scratch tables and the tables of names. All of it is
// plain global data of fixed capacity, set to its defaults once at start.
#pragma once
#include "model/text.h"

constexpr int MAX_OPTIONS = 9;
constexpr int MAX_CHOICES = 9;
constexpr int MENU_POSITIONS = MAX_OPTIONS + 4;   // options and the four fixed entries
constexpr int KEY_CODE_LENGTH = 16;
constexpr char SPECIAL_KEY_MARK = 1;               // a key that gives no character

extern const char PRODUCT_TITLE[];                 // "quillDeskKit v1.0"
// The mark of the program's own items ("(" + the character 2 + ") "): help on
// one comes from the program's help file.
#define BUILT_IN "(\x02" ") "
// The key letter of an item whose key is missing: no key types it.
constexpr char NO_KEY_LETTER = char(0xFF);
// The 19 labels "1".."9", "a".."i", "." that number options and choices.
extern const char POSITION_LETTERS[];

enum ShowKind : uint8_t { SHOW_NONE, SHOW_CHOICE_NAME, SHOW_CODE_1, SHOW_CODE_2, SHOW_CODE_3 };
enum InputType : uint8_t { INPUT_ALPHA, INPUT_NUMERIC, INPUT_BOTH };
enum ActionKind : uint8_t {
    ACTION_NONE,
    ACTION_PRINTER,
    ACTION_PRINTER_QUIT,
    ACTION_LINE_REMOVE_RETURN,
    ACTION_LINE_REMOVE_QUIT,
    ACTION_LINE_KEEP_RETURN,
    ACTION_LINE_KEEP_QUIT,
    ACTION_LINES_REMOVE_RETURN,
    ACTION_LINES_REMOVE_QUIT,
    ACTION_LINES_KEEP_RETURN,
    ACTION_LINES_KEEP_QUIT,
    ACTION_HELP_REMOVE_RETURN,
    ACTION_HELP_REMOVE_QUIT,
    ACTION_HELP_KEEP_RETURN,
    ACTION_HELP_KEEP_QUIT,
    ACTION_KEYSTROKES,
    ACTION_COMMAND_RETURN,
    ACTION_COMMAND_QUIT,
    ACTION_COUNT
};

// A recorded key sequence: entry i of scan_codes and shift_flags belongs to
// character i of text.
struct KeyCode {
    Text<KEY_CODE_LENGTH> text;
    uint8_t scan_codes[KEY_CODE_LENGTH + 1];
    uint8_t shift_flags[KEY_CODE_LENGTH + 1];
};

struct Choice {
    Text<12> name;
    uint8_t show;           // ShowKind
    uint8_t user_input;     // 0 no, 1 yes
    uint8_t input_type;     // InputType
    uint8_t input_length;   // 1..16
    KeyCode code_one;
    Text<16> code_two;
    KeyCode code_three;
    uint8_t action;         // ActionKind
};

struct Option {
    uint8_t choice_count;
    Text<MAX_CHOICES> choice_keys;
    Choice choices[MAX_CHOICES];
};

struct HotKey {
    uint16_t scan_code;     // raw key-down scan code
    uint16_t mask;          // bits that must be set in the BIOS shift state
};

struct Configure {
    Text<20> menu_name;
    uint8_t option_count;
    Text<14> option_keys;
    Text<20> option_names[MAX_OPTIONS + 1];
    Text<16> shown_values[MENU_POSITIONS];
    Option options[MAX_OPTIONS];
    HotKey hot_key;
};

enum RunMode : uint8_t { RUN_NORMAL, RUN_CONFIGURE };

// The colours of a screen's boxes: the items, their background and the
// highlighted item's background. Each screen sets its own on entry; the
// prompts, messages and status boxes it opens take them.
struct BoxColours {
    uint8_t foreground;
    uint8_t background;
    uint8_t highlight;
};
constexpr BoxColours START_COLOURS = {14, 1, 3};

// How a help display opened by a choice's action ends: the help boxes are
// put away as usual, or they stay on the screen afterwards.
enum HelpDisplay : uint8_t { HELP_NOT_FROM_ACTION, HELP_ACTION_REMOVES, HELP_ACTION_KEEPS };
constexpr uint16_t NAME_CAPACITY = 44;   // file names and directories
// A directory and a name in it, each up to NAME_CAPACITY characters.
constexpr uint16_t PATH_CAPACITY = 2 * NAME_CAPACITY;
typedef Text<PATH_CAPACITY> PathText;

struct RunState {
    uint8_t run_mode;
    uint8_t menu_level;
    uint8_t current_option;
    uint8_t current_choice;
    uint8_t quit_requested;
    Text<64> help_topic;
    uint8_t resident;
    uint8_t configure_changed;
    uint8_t exact_help;
    uint8_t help_display;   // HelpDisplay
    // The footer of the boxes; on the configure steps it blinks.
    Text<67> screen_tag;
    uint8_t screen_tag_blinks;
    BoxColours box_colours;
    Text<NAME_CAPACITY> configure_file_name;
    Text<NAME_CAPACITY> help_file_name;
    Text<NAME_CAPACITY> program_directory;
    Text<NAME_CAPACITY> configure_directory;
    // Set while the help viewer edits a section: its fields start at the
    // beginning and end on Up, Down and four Ctrl keys.
    uint8_t help_edit_mode;
    // Set by the remove dialog; the resident core acts on it when the pop-up
    // has closed.
    uint8_t remove_requested;
    // The last load cut a field of its file to what the field holds: the
    // next save asks before it writes the cut fields.
    uint8_t fields_cut;
};

extern Configure configure;
extern RunState run_state;

// Menu scratch tables: every menu is built here before it is shown.
constexpr int SCRATCH_ENTRIES = 19;
extern Text<25> menu_items[SCRATCH_ENTRIES];
extern char menu_values[SCRATCH_ENTRIES][80];
extern const uint8_t MENU_VALUE_CAPACITY[SCRATCH_ENTRIES];
void set_menu_value(int index, const char* text);
// "<" + key + "> " + name into the scratch item at index, the key being the
// one at position in keys, or a blank when keys is shorter. The letter that
// picks the item comes back: NO_KEY_LETTER for a missing key.
char set_keyed_item(int index, const char* keys, int position, const char* name);
// The same text into a buffer of that capacity (at least 4).
void set_keyed_text(char* text, uint16_t capacity, char key, const char* name);
// Pointers to the scratch entries, in the form menu_box takes.
extern const char* const MENU_ITEM_TEXTS[SCRATCH_ENTRIES];
extern const char* const MENU_VALUE_TEXTS[SCRATCH_ENTRIES];
// The values column of menus without bracketed values: 20 empty texts.
extern const char* const EMPTY_VALUES[20];

// Names of the value lists, in value order.
extern const char* const SHOW_KIND_LABELS[5];
extern const char* const USER_INPUT_LABELS[2];
extern const char* const INPUT_TYPE_LABELS[3];
extern const char* const INPUT_TYPE_CODES[3];   // FieldType codes for the line editor
extern const char* const ACTION_LABELS[ACTION_COUNT];

// Names of keyboard scan codes 00h to 8Bh; the name of a higher code is empty.
constexpr int KEY_NAME_COUNT = 0x8C;
const char* key_name(uint16_t scan_code);
// The highest scan code from lowest to highest whose name is the text of
// length characters, compared without regard to case; -1 when none is.
int key_scan_of_name(const char* name, uint16_t length, uint8_t lowest, uint8_t highest);

// The footer tag of the boxes; a configure step's tag blinks in configure mode.
void set_screen_tag(const char* tag);
void set_step_tag(const char* tag);

// The hot key's display name: it is shown as the value of the second
// menu's Hot Key entry, three places after the last option.
inline Text<16>& hot_key_name() { return configure.shown_values[configure.option_count + 2]; }

// Every text empty, then every default of the model and the run state.
void init_model();
// The default name of option i and of choice c of option o.
void default_option_name(int option, char* out, uint16_t capacity);
void default_choice_name(int option, int choice, char* out, uint16_t capacity);
