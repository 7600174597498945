#include "menu/choice_actions.h"

#include "help/help_viewer.h"
#include "model/model.h"
#include "platform/platform.h"
#include "resident/held_keys.h"
#include "screen/menu_box.h"
#include "screen/prompt.h"
#include "screen/screen.h"

namespace {

// The colours of a choice menu and of what its actions show.
constexpr BoxColours CHOICE_MENU_COLOURS = {11, 1, 3};

// Printer status bits of int 17h.
constexpr uint8_t PRINTER_FAULTS = 0x01 | 0x08 | 0x20;   // time-out, I/O error, out of paper
constexpr uint8_t PRINTER_ONLINE = 0x80 | 0x10;          // not busy, selected

// The marker box that waits after a command, in the bottom right corner.
constexpr int MARKER_COLUMN = 77, MARKER_ROW = 22;

enum Effect : uint8_t { NOTHING, PRINT, ONE_LINE, THREE_LINES, HELP, KEYSTROKES, COMMAND };
struct ActionRow {
    uint8_t effect;
    bool keep;   // the box stays on screen
    bool quit;   // the menus close afterwards
};
// What each action kind does, in action order.
constexpr ActionRow ACTIONS[ACTION_COUNT] = {
    {NOTHING, false, false},
    {PRINT, false, false},       {PRINT, false, true},
    {ONE_LINE, false, false},    {ONE_LINE, false, true},
    {ONE_LINE, true, false},     {ONE_LINE, true, true},
    {THREE_LINES, false, false}, {THREE_LINES, false, true},
    {THREE_LINES, true, false},  {THREE_LINES, true, true},
    {HELP, false, false},        {HELP, false, true},
    {HELP, true, false},         {HELP, true, true},
    {KEYSTROKES, false, true},
    {COMMAND, false, false},     {COMMAND, false, true},
};

// The bell, then a box of two lines that the user answers.
void warning_box(const char* what) {
    sound_bell();
    const char* const items[2] = {what, "press <RETURN> to continue."};
    list_box(" Warning ", items, EMPTY_VALUES, "cc", 2);
}

// Code 1, code 2 and code 3 one after the other: at most 48 characters.
Line all_codes(const Choice& choice) {
    Line codes;
    codes.set(choice.code_one.text);
    codes.append(choice.code_two);
    codes.append(choice.code_three.text);
    return codes;
}

void print_codes(const Choice& choice) {
    if (!printer_ready()) return;
    Line codes = all_codes(choice);
    // A printer that takes fewer bytes than it was given has lost the text:
    // say so, as for a printer that was not ready.
    if (!codes.empty() && !printer_write(codes, codes.length())) warning_box("Printer Not ready.");
}

void show_codes(const Choice& choice, int lines, bool keep) {
    if (lines == 1) {
        set_menu_value(0, all_codes(choice));
    } else {
        set_menu_value(0, choice.code_one.text);
        set_menu_value(1, choice.code_two);
        set_menu_value(2, choice.code_three.text);
    }
    BoxStyle style = screen_style();
    style.stays = keep;
    list_box(choice.name, MENU_VALUE_TEXTS, EMPTY_VALUES, "ccc", lines, style);
}

void show_choice_help(const Choice& choice, bool keep) {
    run_state.help_display = keep ? HELP_ACTION_KEEPS : HELP_ACTION_REMOVES;
    run_state.exact_help = 1;
    run_state.help_topic.set(choice.name);
    show_help(run_state.help_file_name, HELP_BY_ACTION);
    run_state.help_display = HELP_NOT_FROM_ACTION;
    run_state.exact_help = 0;
    set_screen_tag(PRODUCT_TITLE);
}

// Runs the codes as a command; false when the interpreter could not start.
// A command after which the program ends may run once it has ended.
bool run_codes(const Choice& choice, bool ending) {
    // The command writes over the screen as it stands; a command that asks
    // for input shows where it is typed.
    normal_cursor();
    Line codes = all_codes(choice);
    bool started = ending ? run_command_at_end(codes) : run_command(codes);
    hide_cursor();
    if (!started) warning_box("Command Not Started.");
    return started;
}

}  // namespace

void stuff_keystrokes(const char* text, const uint8_t* scan_codes) {
    for (int i = 0; text[i] != 0; ++i) {
        uint8_t character = text[i] == SPECIAL_KEY_MARK ? 0 : uint8_t(text[i]);
        // What the buffer has no room for is held and follows as it empties.
        type_keystroke(scan_codes ? scan_codes[i] : 0, character);
    }
    run_state.quit_requested = 1;
}

bool printer_ready() {
    uint8_t status = printer_status();
    if ((status & PRINTER_FAULTS) == 0 && (status & PRINTER_ONLINE) == PRINTER_ONLINE) return true;
    warning_box("Printer Not ready.");
    return false;
}

void perform_action(int o, int c) {
    const Choice& choice = configure.options[o].choices[c];
    const ActionRow& row = ACTIONS[choice.action < ACTION_COUNT ? choice.action : uint8_t(ACTION_NONE)];
    switch (row.effect) {
    case PRINT: print_codes(choice); break;
    case ONE_LINE: show_codes(choice, 1, row.keep); break;
    case THREE_LINES: show_codes(choice, 3, row.keep); break;
    case HELP:
        show_choice_help(choice, row.keep);
        if (row.quit) set_cursor(1, 24);
        break;
    case KEYSTROKES:
        stuff_keystrokes(choice.code_one.text, choice.code_one.scan_codes);
        stuff_keystrokes(choice.code_two, nullptr);
        stuff_keystrokes(choice.code_three.text, choice.code_three.scan_codes);
        break;
    case COMMAND:
        if (run_state.resident && !commands_run_while_resident()) {
            // Nothing runs, and the menus stay up.
            static const char* const items[1] = {"<C> Press RETURN"};
            list_box("No Available in TSR Mode", items, EMPTY_VALUES, "c", 1);
            return;
        }
        if (run_codes(choice, row.quit) && !row.quit)
            marker_box(MARKER_COLUMN, MARKER_ROW, screen_style());
        break;
    default: break;
    }
    if (row.quit) run_state.quit_requested = 1;
    // A box or help kept on the screen stays there after the program ends.
    if (row.keep && row.quit && !run_state.resident) keep_screen_at_end();
}

void run_choice_menu(int o) {
    Option& option = configure.options[o];
    int count = option.choice_count;
    Text<MAX_CHOICES + 1> letters;
    letters.clear();
    // A choice whose key letter is missing shows a blank and takes a letter
    // no key types.
    for (int k = 0; k < count; ++k)
        letters.append_char(set_keyed_item(k, option.choice_keys, k, option.choices[k].name));
    menu_items[count].set("<r> Return");
    letters.append_char('r');
    text_to_lower(letters.data);

    run_state.box_colours = CHOICE_MENU_COLOURS;
    hide_cursor();
    Pick pick = list_box(configure.option_names[o], MENU_ITEM_TEXTS, EMPTY_VALUES, letters, count + 1);
    // Return, the Right arrow and a help request pick no choice.
    bool chosen = pick.is_item_below(count);
    if (chosen) run_state.current_choice = uint8_t(pick.index);

    // The shown value follows the current choice on every way out.
    const Choice& current = option.choices[run_state.current_choice];
    const char* const shown[5] = {"", current.name, current.code_one.text, current.code_two,
                                  current.code_three.text};
    configure.shown_values[o].set(current.show < 5 ? shown[current.show] : "");
    help_on_pick(pick);
    if (!chosen) return;

    int c = run_state.current_choice;
    Choice& choice = option.choices[c];
    if (choice.user_input) {
        Line title;
        title.set("{");
        title.append_char(POSITION_LETTERS[o]);
        title.append_char('\\');
        title.append_char(POSITION_LETTERS[c]);
        title.append("} ");
        title.append(configure.option_names[o]);
        title.append_char('\\');
        title.append(choice.name);
        title.append(" \xB3 Input:");
        // The typed text stays in the model as the choice's Code-2.
        choice.code_two.set(prompt_text(title, choice.input_length,
                                        INPUT_TYPE_CODES[choice.input_type], choice.code_two));
    }
    perform_action(o, c);
}
