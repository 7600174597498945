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

// What a pick of one of the two menus asks for.
enum MenuAction : uint8_t {
    RUN_OPTION,
    OPEN_CONFIGURE,
    QUIT_MENUS,
    UNLOAD,
    OPEN_SECOND_MENU,
    OPEN_UTILITIES,
    SET_HOT_KEY,
    BACK_TO_FIRST_MENU,
    HELP_ON_ENTRY,
    LEAVE_BY_ESCAPE,
    NO_ANSWER,   // the menu could not be shown
};

// The four entries after the options: item, key letter and action.
struct FixedEntry {
    const char* item;
    char letter;
    MenuAction action;
};
constexpr int FIXED_COUNT = 4;
constexpr FixedEntry FIXED_ENTRIES[2][FIXED_COUNT] = {
    {{"<c> " BUILT_IN "Configure", 'c', OPEN_CONFIGURE},
     {"<q> " BUILT_IN "Quit", 'q', QUIT_MENUS},
     {"<u> " BUILT_IN "Unload", 'u', UNLOAD},
     {"<s> " BUILT_IN "Second Menu", 's', OPEN_SECOND_MENU}},
    {{"<c> " BUILT_IN "Configure", 'c', OPEN_CONFIGURE},
     {"<u> " BUILT_IN "Utilities", 'u', OPEN_UTILITIES},
     {"<h> " BUILT_IN "Hot Key", 'h', SET_HOT_KEY},
     {"<f> " BUILT_IN "First Menu", 'f', BACK_TO_FIRST_MENU}},
};

// The colours of each menu's boxes.
constexpr BoxColours MENU_COLOURS[2] = {{14, 1, 3}, {1, 3, 7}};

Text<MENU_POSITIONS> menu_letters;

// Fills the scratch tables and the key letters for one of the two menus.
void build_menu(MenuKind kind) {
    int option_count = configure.option_count;
    menu_letters.clear();
    for (int p = 0; p < option_count; ++p) {
        // An option whose key letter is missing (a short MKey line) shows a
        // blank and takes a letter no key types, so that the letters after it
        // keep their positions.
        menu_letters.append_char(set_keyed_item(p, configure.option_keys, p, configure.option_names[p]));
    }
    for (int i = 0; i < FIXED_COUNT; ++i) {
        const FixedEntry& entry = FIXED_ENTRIES[kind][i];
        menu_items[option_count + i].set(entry.item);
        menu_letters.append_char(entry.letter);
        // The first menu's Unload entry shows no value.
        bool valueless = entry.action == UNLOAD;
        set_menu_value(option_count + i, valueless ? "" : configure.shown_values[option_count + i].c_str());
    }
    text_to_lower(menu_letters.data);
    for (int p = 0; p < option_count; ++p) set_menu_value(p, configure.shown_values[p]);
}

Pick show_menu(MenuKind kind) {
    build_menu(kind);
    return list_box(configure.menu_name, MENU_ITEM_TEXTS, MENU_VALUE_TEXTS, menu_letters,
                    configure.option_count + FIXED_COUNT);
}

MenuAction action_of(MenuKind kind, const Pick& pick) {
    switch (pick.kind) {
    case PICKED_HELP: return HELP_ON_ENTRY;
    case PICKED_ESCAPE: return LEAVE_BY_ESCAPE;
    case NOT_SHOWN: return NO_ANSWER;
    default: break;
    }
    int fixed = pick.index - configure.option_count;
    return fixed < 0 ? RUN_OPTION : FIXED_ENTRIES[kind][fixed].action;
}

// Asks one of the program's own dialogs. Their items carry no built-in mark:
// help on one comes from the program's help file, and then the dialog asks
// again rather than taking the help request for an answer.
Pick ask_dialog(const char* title, const char* const* items, const char* keys) {
    for (;;) {
        Pick answer = list_box(title, items, EMPTY_VALUES, keys, 2);
        if (answer.kind != PICKED_HELP) return answer;
        help_on_dialog_item(answer.item);
    }
}

// True when the user asks to stay in the menus.
bool stays_after_quit_dialog() {
    Line title;
    title.set("Will quit quillDeskKit.");
    if (run_state.configure_changed) title.append(" Configure changed, but not saved.");
    static const char* const items[2] = {"<q> Quit", "<r> Return to quillDeskKit"};
    Pick answer = ask_dialog(title, items, "qr");
    return answer.is_item(1) || answer.kind == PICKED_ESCAPE;
}

void remove_dialog() {
    static const char* const items[2] = {"<R> Removed from memory",
                                         "<L> Leave quillDeskKit in Memory"};
    Pick answer = ask_dialog(" quillDeskKit v1.0 ", items, "rl");
    if (answer.is_item(0)) run_state.remove_requested = vectors_unchanged() ? 1 : 0;
}

// Runs what an option or a fixed entry of a menu asks for.
void run_entry(MenuAction action) {
    switch (action) {
    case OPEN_SECOND_MENU: show_second_menu(); return;
    case OPEN_CONFIGURE: enter_configure_mode(); return;
    case OPEN_UTILITIES: utilities_menu(); return;
    case SET_HOT_KEY: set_hot_key(); return;
    case RUN_OPTION:
        // In configure mode an option opens the step by step screens first.
        if (run_state.run_mode == RUN_CONFIGURE) option_names_screen();
        if (run_state.run_mode == RUN_NORMAL) run_choice_menu(run_state.current_option);
        return;
    default: return;
    }
}

}  // namespace

void show_main_menu() {
    for (;;) {
        run_state.menu_level = 0;
        run_state.box_colours = MENU_COLOURS[FIRST_MENU];
        hide_cursor();
        Pick pick = show_menu(FIRST_MENU);
        MenuAction action = action_of(FIRST_MENU, pick);
        if (action == RUN_OPTION || action == OPEN_CONFIGURE || action == OPEN_SECOND_MENU) {
            run_state.current_option = uint8_t(pick.index);
            run_entry(action);
        }
        if (run_state.quit_requested) {
            run_state.quit_requested = 0;
            return;
        }
        help_on_pick(pick);
        bool leaving = action == QUIT_MENUS || action == UNLOAD || action == LEAVE_BY_ESCAPE;
        if (!leaving) continue;
        // Not resident, Unload and Esc behave as Quit; resident, only Unload
        // asks, and then the remove dialog follows.
        if (!run_state.resident || action == UNLOAD) {
            if (stays_after_quit_dialog()) continue;
        }
        if (run_state.resident && action == UNLOAD) remove_dialog();
        return;
    }
}

void show_second_menu() {
    for (;;) {
        run_state.menu_level = 1;
        run_state.box_colours = MENU_COLOURS[SECOND_MENU];
        hide_cursor();
        Pick pick = show_menu(SECOND_MENU);
        run_state.box_colours = MENU_COLOURS[FIRST_MENU];
        MenuAction action = action_of(SECOND_MENU, pick);
        if (pick.kind == PICKED_ITEM && action != BACK_TO_FIRST_MENU) {
            run_state.current_option = uint8_t(pick.index);
            run_entry(action);
        }
        if (run_state.quit_requested) return;
        help_on_pick(pick);
        if (action == BACK_TO_FIRST_MENU || action == LEAVE_BY_ESCAPE) return;
    }
}
