#include "menu/popup_menus.h"

#include "configure/configure_mode.h"
#include "configure/utilities.h"
#include "help/help_viewer.h"
#include "menu/choice_actions.h"
#include "menu/hot_key.h"
#include "model/model.h"
#include "screen/menu_box.h"
#include "screen/screen.h"
#include "resident/resident.h"

namespace {

enum MenuKind { FIRST_MENU, SECOND_MENU };

struct FixedEntries {
    const char* items[4];
    const char* letters;
};

// The four entries after the options, with their key letters.
const FixedEntries FIXED_ENTRIES[2] = {
    {{"<c> (\x02" ") Configure", "<q> (\x02" ") Quit", "<u> (\x02" ") Unload",
      "<s> (\x02" ") Second Menu"},
     "cqus"},
    {{"<c> (\x02" ") Configure", "<u> (\x02" ") Utilities", "<h> (\x02" ") Hot Key",
      "<f> (\x02" ") First Menu"},
     "cuhf"},
};

constexpr char NO_KEY_LETTER = char(0xFF);

// A pick that is none of the quitting positions: keeps the first menu going.
constexpr int KEEP_GOING = 100;

Text<MENU_POSITIONS> menu_letters;

// Fills the scratch tables and the key letters for one of the two menus.
void build_menu(MenuKind kind) {
    int n = configure.option_count;
    menu_letters.clear();
    int keys_given = configure.option_keys.length();
    for (int p = 0; p < n; ++p) {
        // An option whose key letter is missing (a short MKey line) shows a
        // blank and takes a letter no key types, so that the letters after it
        // keep their positions.
        char key = p < keys_given ? configure.option_keys.data[p] : 0;
        menu_items[p].set("<");
        menu_items[p].append_char(key != 0 ? key : ' ');
        menu_items[p].append("> ");
        menu_items[p].append(configure.option_names[p]);
        menu_letters.append_char(key != 0 ? key : NO_KEY_LETTER);
    }
    for (int i = 0; i < 4; ++i) menu_items[n + i].set(FIXED_ENTRIES[kind].items[i]);
    menu_letters.append(FIXED_ENTRIES[kind].letters);
    text_to_lower(menu_letters.data);
    for (int p = 0; p < n + 4; ++p) set_menu_value(p, configure.shown_values[p]);
    // The first menu's Unload entry shows no value.
    if (kind == FIRST_MENU) set_menu_value(n + 2, "");
}

int show_menu(MenuKind kind) {
    build_menu(kind);
    return menu_box(configure.menu_name, MENU_ITEM_TEXTS, MENU_VALUE_TEXTS, menu_letters,
                    configure.option_count + 4, BOX_CENTRE, BOX_CENTRE, BOX_FRAMED);
}

void show_help_if_requested(int pick) {
    if (run_state.help_requested && pick != PICK_CANCEL) {
        help_on_topic();
        run_state.help_requested = 0;
    }
}

// Asks one of the program's own dialogs. Their items carry no built-in mark:
// help on one comes from the program's help file, and then the dialog asks
// again rather than taking the help request for an answer.
int ask_dialog(const char* title, const char* const* items, const char* keys) {
    for (;;) {
        int answer = menu_box(title, items, EMPTY_VALUES, keys, 2, BOX_CENTRE, BOX_CENTRE, BOX_FRAMED);
        if (answer != PICK_HELP) return answer;
        help_on_dialog_item();
    }
}

int quit_dialog() {
    Line title;
    title.set("Will quit quillDeskKit.");
    if (run_state.configure_changed) title.append(" Configure changed, but not saved.");
    static const char* const items[2] = {"<q> Quit", "<r> Return to quillDeskKit"};
    return ask_dialog(title, items, "qr");
}

int remove_dialog() {
    static const char* const items[2] = {"<R> Removed from memory",
                                         "<L> Leave quillDeskKit in Memory"};
    int answer = ask_dialog(" quillDeskKit v1.0 ", items, "rl");
    if (answer == 0) run_state.remove_requested = vectors_unchanged() ? 1 : 0;
    return answer;
}

}  // namespace

void show_main_menu() {
    for (;;) {
        int n = configure.option_count;
        int quit = n + 1, unload = n + 2;
        run_state.menu_level = 0;
        set_menu_colours(14, 1, 3);
        run_state.help_requested = 0;
        hide_cursor();
        int r = show_menu(FIRST_MENU);
        if (r >= 0 && r <= n + 3 && r != quit && r != unload) {
            run_state.current_option = uint8_t(r);
            dispatch_pick(r);
        }
        if (run_state.quit_requested) {
            run_state.quit_requested = 0;
            return;
        }
        show_help_if_requested(r);
        bool leaving = r == quit || r == unload || r == PICK_CANCEL;
        if ((!run_state.resident && leaving) || (run_state.resident && r == unload)) {
            // Not resident, Unload and Esc behave as Quit.
            if (!run_state.resident) r = quit;
            int answer = quit_dialog();
            if (answer == 1 || answer == PICK_CANCEL) r = KEEP_GOING;
        }
        if (r != quit && r != unload && r != PICK_CANCEL) continue;
        if (r == unload) r = remove_dialog();
        show_help_if_requested(r);
        return;
    }
}

void show_second_menu() {
    for (;;) {
        int n = configure.option_count;
        run_state.menu_level = 1;
        set_menu_colours(1, 3, 7);
        run_state.help_requested = 0;
        hide_cursor();
        int r = show_menu(SECOND_MENU);
        set_menu_colours(14, 1, 3);
        if (r >= 0 && r <= n + 2) {
            run_state.current_option = uint8_t(r);
            dispatch_pick(r);
        }
        if (run_state.quit_requested) return;
        show_help_if_requested(r);
        if (r == n + 3 || r == PICK_CANCEL) return;
    }
}

void dispatch_pick(int pick) {
    int n = configure.option_count;
    int level = run_state.menu_level;
    if (pick == n + 3 && level == 0) {
        show_second_menu();
        return;
    }
    bool handled = true;
    if (pick == n && level <= 2)
        enter_configure_mode();
    else if (pick == n + 1 && level == 1)
        utilities_menu();
    else if (pick == n + 2 && level == 1)
        set_hot_key();
    else
        handled = false;
    if (pick <= n + 2 && !handled && run_state.run_mode == RUN_CONFIGURE) option_names_screen();
    if (pick > n + 2 || handled || run_state.run_mode != RUN_NORMAL) return;
    run_choice_menu(run_state.current_option);
}
