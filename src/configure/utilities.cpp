/*
 * Runs a boxed menu whose picks open the file dialogs, change the option and choice counts in the
 * shared model, or re-index the help file. The menu handles its help switch itself and hands any
 * other picked item to a dispatcher by index. Both count screens ask through one digits prompt and
 * write to the model only after a valid answer.
 */
#include "configure/utilities.h"

#include "configure/configure_common.h"
#include "configure/file_dialogs.h"
#include "files/help_file.h"
#include "help/help_index.h"
#include "help/help_viewer.h"
#include "screen/menu_box.h"
#include "screen/message_box.h"
#include "screen/prompt.h"
#include "screen/screen.h"

namespace {

constexpr BoxColours UTILITY_COLOURS = {14, 3, 7};
constexpr int EXACT_HELP = 3;
// Position ties three places together: the key string "dsleocir", the cases of run_utility and
// EXACT_HELP. "c" is the sixth key, so it picks index 5, the choice counts. Moving an item means
// changing all of them.
const char* const UTILITY_ITEMS[8] = {
    "<d> " BUILT_IN "Directory",       "<s> " BUILT_IN "Save Configure",
    "<l> " BUILT_IN "Load Configure",  "<e> " BUILT_IN "Exact Help (OFF)",
    "<o> " BUILT_IN "Size (Options)",  "<c> " BUILT_IN "Size (Choices)",
    "<i> " BUILT_IN "Re-Index HELP",   "<r> " BUILT_IN "Return",
};

// Asks for a count of 1 to 9 with a digits-only prompt; -1 for any other answer.
int ask_count(const char* title, int count) {
    Text<4> initial;
    initial.clear();
    initial.append_number(count);
    int value = int(decimal_value(prompt_text(title, 3, "n", initial)));
    // An answer such as 0 or 12 gives the same -1 as no number, so callers can't tell them apart.
    return value >= 1 && value <= 9 ? value : -1;
}

}  // namespace

void utilities_menu() {
    for (;;) {
        const char* items[8];
        for (int i = 0; i < 8; ++i) {
            items[i] = UTILITY_ITEMS[i];
            set_menu_value(i, "");
        }
        if (run_state.exact_help) items[EXACT_HELP] = "<e> " BUILT_IN "Exact Help (ON)";
        PathText path;
        path.set(run_state.configure_directory);
        path.append(run_state.configure_file_name);
        set_menu_value(1, path);
        run_state.box_colours = UTILITY_COLOURS;
        hide_cursor();
        Pick pick = list_box("UTILITIES", items, MENU_VALUE_TEXTS, "dsleocir", 8);
        if (pick.is_item(EXACT_HELP)) {
            // The switch redraws the menu with its new state; any other pick ends the menu after
            // one action.
            run_state.exact_help = !run_state.exact_help;
            continue;
        }
        // Return is index 7, which has no case in run_utility, so it simply falls through to the
        // exit.
        if (pick.kind == PICKED_ITEM) run_utility(pick.index);
        help_on_pick(pick);
        run_state.box_colours = START_COLOURS;
        return;
    }
}

void run_utility(int item) {
    switch (item) {
    case 0: directory_dialog(); break;
    case 1: save_configure_dialog(); break;
    case 2: load_configure_dialog(); break;
    case 4: set_option_count(); break;
    case 5: edit_choice_counts(); break;
    case 6:
        // Without a configure name the configuration has no help file.
        if (run_state.help_file_name.empty())
            message_box(NO_HELP_FILE);
        else
            reindex_help(run_state.help_file_name);
        break;
    }
}

void set_option_count() {
    set_screen_tag("{SIZE #1}");
    int count = ask_count("Enter Number of Desired Options", configure.option_count);
    set_screen_tag(PRODUCT_TITLE);
    // Going from 5 options to 3 leaves the last two in the model, but a save writes only the first
    // three.
    if (count > 0) configure.option_count = uint8_t(count);
}

void edit_choice_counts() {
    for (;;) {
        set_screen_tag("{SIZE #2}");
        // Rows are rebuilt on each pass so that the count just entered shows.
        int option_count = configure.option_count;
        for (int i = 0; i < option_count; ++i) {
            set_keyed_item(i, POSITION_LETTERS, i, option_name(i));
            Text<4> value;
            value.clear();
            value.append_number(configure.options[i].choice_count);
            set_menu_value(i, value);
        }
        menu_items[option_count].set("<r> " BUILT_IN "Return");
        set_menu_value(option_count, "");
        Line keys;
        build_key_string(keys, "123456789ab", option_count, "r");
        hide_cursor();
        Pick pick = list_box("{} Edit Number of Choices for Options ", MENU_ITEM_TEXTS, MENU_VALUE_TEXTS,
                             keys, option_count + 1);
        help_on_pick(pick);
        // Return sits at index option_count, just past the options, so picking it leaves the loop.
        if (!pick.is_item_below(option_count)) break;
        int o = pick.index;
        run_state.current_option = uint8_t(o);
        normal_cursor();
        Line title;
        title.set("Enter Number of Options for {");
        title.append(option_name(o));
        title.append("}");
        int count = ask_count(title, configure.options[o].choice_count);
        // A rejected answer closes the whole screen and keeps the old count.
        if (count < 0) break;
        configure.options[o].choice_count = uint8_t(count);
    }
    set_screen_tag(PRODUCT_TITLE);
}
