/*
 * Shows the settings of one choice as a box of rows and changes them row by row.
 * choice_settings_screen loops: show_settings builds the rows afresh from configure, list_box
 * gives back the row picked, and act_on_row opens the dialog for it or moves to another option or
 * choice. The choice meant is held in run_state.current_option and current_choice, so a move is
 * just a change of these, seen at the next pass. The dialogs that change settings write into
 * configure and set run_state.configure_changed.
 */
#include "configure/choice_settings.h"

#include "configure/code_capture.h"
#include "configure/configure_common.h"
#include "help/help_viewer.h"
#include "screen/menu_box.h"
#include "screen/prompt.h"
#include "screen/screen.h"

namespace {

constexpr int ROW_COUNT = 18;
const char* const ROW_TEXTS[ROW_COUNT] = {
    "<1> " BUILT_IN "Menu Name",          "<2> " BUILT_IN "Option Name/<Key>",
    "<3> " BUILT_IN "Choice Name/<Key>",  "<4> " BUILT_IN "Show in Main Menu",
    "<5> " BUILT_IN "Enter Code-1",       "<6> " BUILT_IN "User input Code-2",
    "<7> " BUILT_IN "User input type",    "<8> " BUILT_IN "User input length",
    "<9> " BUILT_IN "Enter Code-3",       "<a> " BUILT_IN "Action",
    "<b> " BUILT_IN "Option Help Screen", "<c> " BUILT_IN "Choice Help Screen",
    "<g> " BUILT_IN "GOTO",               "<v> " BUILT_IN "Previous Option",
    "<o> " BUILT_IN "Next Option",        "<p> " BUILT_IN "Previous Choice",
    "<n> " BUILT_IN "Next Choice",        "<r> " BUILT_IN "Return",
};
// Rows 7 and 8 while User input is No.
const char CODE_TWO_ROW[] = "<7> " BUILT_IN "Enter Code-2";
// Row 8 then has an empty value, and picking it does nothing, because act_on_row asks for a length
// only while user_input is set.
const char LENGTH_ROW_OFF[] = "<8> (\x01" ") User input length";

// The values are indexes into ROW_TEXTS and into the key string of show_settings, so a row added
// or moved must change in all three places. GOTO, for example, is 12: ROW_TEXTS[12] is the "<g>"
// row and the thirteenth key is 'g'.
enum Row { MENU_NAME, OPTION_NAME, CHOICE_NAME, SHOW, CODE_ONE, USER_INPUT, INPUT_TYPE,
           INPUT_LENGTH, CODE_THREE, ACTION, OPTION_HELP, CHOICE_HELP, GOTO, PREVIOUS_OPTION,
           NEXT_OPTION, PREVIOUS_CHOICE, NEXT_CHOICE, RETURN };

// The value lists of rows 4, 6 and 7: items, keys, and how many of the
// items are values (the rest leave the setting as it was).
struct ValueList {
    const char* tag;
    const char* label;
    const char* const* items;
    const char* keys;
    // The values come first in items, so an index below values can be stored as it is. SHOW_LIST
    // has count 6 and values 5: item 4 is stored as 4, while item 5, "<6> Abort", stores nothing.
    uint8_t count, values;
};
const char* const SHOW_ITEMS[6] = {"<1> None", "<2> Choice Name", "<3> Code 1",
                                   "<4> Code 2", "<5> Code 3", "<6> Abort"};
// No comes before Yes because the index itself is stored: user_input becomes 0 or 1 and is then
// tested as a truth value.
const char* const USER_INPUT_ITEMS[3] = {"<n> No", "<y> Yes", "<r> Return"};
const char* const TYPE_ITEMS[4] = {"<a> Alpha", "<n> Numeric", "<b> Both", "<r> Return"};
const ValueList SHOW_LIST = {"{CONFIGURE #3d}", "Show in Main Menu", SHOW_ITEMS, "123456", 6, 5};
const ValueList USER_INPUT_LIST = {"{CONFIGURE #3f}", "User input Code-2", USER_INPUT_ITEMS, "nyr", 3, 2};
const ValueList TYPE_LIST = {"{CONFIGURE #3g}", "Code-2 type", TYPE_ITEMS, "anbr", 4, 3};

int option_shown() { return run_state.current_option; }
int choice_shown() { return run_state.current_choice; }
Choice& choice_being_set() { return configure.options[option_shown()].choices[choice_shown()]; }

void mark_configure_changed() { run_state.configure_changed = 1; }

// "{o\c} option\choice │ " + label.
Line sub_title(const char* label) {
    Line title;
    title.clear();
    append_position(title, option_shown(), choice_shown());
    title.append(" ");
    append_names(title, option_name(option_shown()), choice_name(option_shown(), choice_shown()));
    title.append(" \xB3 ");
    title.append(label);
    return title;
}

// The index picked becomes the setting, so field must be numbered in the order of the list.
// configure_changed is set only when a value was picked, not for Return or Abort.
void pick_value(const ValueList& list, uint8_t& field) {
    set_step_tag(list.tag);
    // Help is not offered in these lists.
    Pick pick = list_box(sub_title(list.label), list.items, EMPTY_VALUES, list.keys, list.count);
    if (pick.is_item_below(list.values)) {
        field = uint8_t(pick.index);
        mark_configure_changed();
    }
}

void pick_action() {
    set_step_tag("{CONFIGURE #3j}");
    // The action texts are longer than the scratch items: they are built in
    // the value texts and shown as items.
    for (int k = 0; k < ACTION_COUNT; ++k) {
        // The letters shown come from POSITION_LETTERS, while the keys that answer are in the
        // string passed to list_box, so the two must agree in order. Return takes the last key, at
        // index ACTION_COUNT, just past the actions.
        set_keyed_text(menu_values[k], 79, POSITION_LETTERS[k], BUILT_IN);
        text_append(menu_values[k], 79, ACTION_LABELS[k]);
    }
    text_copy(menu_values[ACTION_COUNT], 79, "<r> " BUILT_IN "Return");
    Pick pick = list_box(sub_title("Action"), MENU_VALUE_TEXTS, EMPTY_VALUES,
                         "123456789abcdefghir", ACTION_COUNT + 1);
    help_on_pick(pick);
    if (pick.is_item_below(ACTION_COUNT)) {
        choice_being_set().action = uint8_t(pick.index);
        mark_configure_changed();
    }
}

void record_code(const char* tag, const char* label, KeyCode& code) {
    set_step_tag(tag);
    // The old code goes in and the edited one comes back in its place. There is no cancelled
    // result to test for, so configure_changed is set after every capture.
    code = capture_code(sub_title(label), KEY_CODE_LENGTH, code);
    mark_configure_changed();
}

void ask_length() {
    set_step_tag("{CONFIGURE #3h}");
    Text<4> initial;
    initial.clear();
    initial.append_number(choice_being_set().input_length);
    Text<51> answer = prompt_text(sub_title("Code-2 max. length"), 3, "n", initial);
    int value = int(decimal_value(answer));
    // The range test comes before the cast, as 300 would become 44 in a uint8_t. An answer outside
    // 1 to KEY_CODE_LENGTH keeps the old length.
    if (value >= 1 && value <= KEY_CODE_LENGTH) choice_being_set().input_length = uint8_t(value);
    mark_configure_changed();
}

// #3k: the answer's first character may name an option, its last a choice
// of the option then current.
void goto_choice() {
    set_step_tag("{CONFIGURE #3k}");
    char letters[3] = {POSITION_LETTERS[option_shown()], POSITION_LETTERS[choice_shown()], 0};
    Line title;
    title.set("Enter Option and Choice to Goto {ex:");
    title.append(letters);
    title.append("}");
    Text<51> answer = prompt_text(title, 4, "all", letters);
    if (answer.empty()) return;
    // An answer of one character is both first and last, so it may move the option and the choice
    // together. A character that names no position below the count leaves that part as it was.
    int o = position_of(answer.data[0], configure.option_count);
    if (o >= 0) run_state.current_option = uint8_t(o);
    int c = position_of(answer.data[answer.length() - 1], configure.options[option_shown()].choice_count);
    if (c >= 0) run_state.current_choice = uint8_t(c);
}


void help_screen(const char* name) {
    // exact_help has to stay on through the whole of edit_help_for, which runs both the prompt and
    // the viewer before it returns. It is cleared afterwards so that later help calls do not find
    // it set.
    run_state.exact_help = 1;
    edit_help_for(name);
    run_state.exact_help = 0;
}

// Shows the screen's box; its answer is the row picked.
Pick show_settings() {
    const Choice& c = choice_being_set();
    bool asks = c.user_input != 0;
    const char* items[ROW_COUNT];
    for (int i = 0; i < ROW_COUNT; ++i) {
        items[i] = ROW_TEXTS[i];
        // MENU_VALUE_TEXTS also serves pick_action as its item texts, so each row is emptied
        // first. Rows without a value of their own, such as GOTO, would otherwise show what was
        // left there.
        set_menu_value(i, "");
    }
    if (!asks) {
        items[INPUT_TYPE] = CODE_TWO_ROW;
        items[INPUT_LENGTH] = LENGTH_ROW_OFF;
    }
    Line value;
    set_menu_value(MENU_NAME, configure.menu_name);
    set_keyed_text(value.data, value.capacity, key_at(configure.option_keys, option_shown()),
                   option_name(option_shown()));
    set_menu_value(OPTION_NAME, value);
    set_keyed_text(value.data, value.capacity,
                   key_at(configure.options[option_shown()].choice_keys, choice_shown()), c.name);
    set_menu_value(CHOICE_NAME, value);
    // A stored number outside the list shows the first label instead of reading past the labels;
    // the setting itself is not changed. The limits 5 here and 3 for the input type equal the
    // values counts of SHOW_LIST and TYPE_LIST.
    set_menu_value(SHOW, SHOW_KIND_LABELS[c.show < 5 ? c.show : 0]);
    set_menu_value(CODE_ONE, c.code_one.text);
    set_menu_value(USER_INPUT, USER_INPUT_LABELS[asks ? 1 : 0]);
    if (asks) {
        set_menu_value(INPUT_TYPE, INPUT_TYPE_LABELS[c.input_type < 3 ? c.input_type : 0]);
        value.clear();
        value.append_number(c.input_length);
        set_menu_value(INPUT_LENGTH, value);
    } else {
        set_menu_value(INPUT_TYPE, c.code_two);
    }
    set_menu_value(CODE_THREE, c.code_three.text);
    set_menu_value(ACTION, ACTION_LABELS[c.action < ACTION_COUNT ? c.action : 0]);
    Line title = position_title(option_shown(), choice_shown(), " Settings for {", option_name(option_shown()), c.name);
    hide_cursor();
    return list_box(title, items, MENU_VALUE_TEXTS, "123456789abcgvopnr", ROW_COUNT);
}

void act_on_row(int row) {
    Choice& c = choice_being_set();
    int o = option_shown();
    switch (row) {
    case MENU_NAME:
        set_step_tag("{CONFIGURE #3a}");
        ask_name("Enter Name for Main Menu-", 14, configure.menu_name.data, configure.menu_name.capacity);
        mark_configure_changed();
        break;
    case OPTION_NAME:
        set_step_tag("{CONFIGURE #3b}");
        ask_name(position_title(o, choice_shown(), " Option Name for {", option_name(o), nullptr), 19,
                 configure.option_names[o].data, configure.option_names[o].capacity);
        ask_option_key(o);
        mark_configure_changed();
        break;
    case CHOICE_NAME:
        set_step_tag("{CONFIGURE #3c}");
        rename_choice(o, choice_shown());
        mark_configure_changed();
        break;
    case SHOW: pick_value(SHOW_LIST, c.show); break;
    case CODE_ONE: record_code("{CONFIGURE #3e}", "Enter Code-1", c.code_one); break;
    case USER_INPUT: pick_value(USER_INPUT_LIST, c.user_input); break;
    case INPUT_TYPE:
        // One row with two dialogs: this test must match the one in show_settings, which names the
        // row by user_input.
        if (c.user_input) {
            pick_value(TYPE_LIST, c.input_type);
        } else {
            set_step_tag("{CONFIGURE #3g}");
            ask_name(sub_title("Enter Code-2"), 15, c.code_two.data, c.code_two.capacity);
            mark_configure_changed();
        }
        break;
    case INPUT_LENGTH:
        if (c.user_input) ask_length();
        break;
    case CODE_THREE: record_code("{CONFIGURE #3i}", "Enter Code-3", c.code_three); break;
    case ACTION: pick_action(); break;
    case OPTION_HELP: help_screen(option_name(o)); break;
    case CHOICE_HELP: help_screen(c.name); break;
    case GOTO: goto_choice(); break;
    case PREVIOUS_OPTION:
    case NEXT_OPTION:
        step_position(run_state.current_option, configure.option_count, row == NEXT_OPTION ? 1 : -1);
        break;
    case PREVIOUS_CHOICE:
    case NEXT_CHOICE:
        step_position(run_state.current_choice, configure.options[o].choice_count, row == NEXT_CHOICE ? 1 : -1);
        break;
    }
    set_step_tag("{CONFIGURE #3}");
}

}  // namespace

void choice_settings_screen() {
    for (;;) {
        set_step_tag("{CONFIGURE #3}");
        Pick pick = show_settings();
        // NOT_SHOWN has to end the loop too: a box that cannot be shown gives no answer, and the
        // loop would go round without end.
        if (pick.is_item(RETURN) || pick.kind == PICKED_ESCAPE || pick.kind == NOT_SHOWN) return;
        help_on_pick(pick);
        if (pick.kind == PICKED_ITEM) act_on_row(pick.index);
    }
}

void edit_help_for(const char* name) {
    // help_topic carries the words both ways: it gives the prompt its starting text, then takes
    // the answer before help_on_topic is called. help_edit_mode is on for both steps and is
    // cleared once the viewer returns.
    run_state.help_topic.set(name);
    run_state.help_edit_mode = 1;
    EditField field = {35, "all", run_state.help_topic, EDIT_HELP_LINE};
    PromptText words;
    prompt_box("Enter SEARCH WORDS", field, screen_style(), words);
    run_state.help_topic.set(words);
    help_on_topic();
    run_state.help_edit_mode = 0;
}
