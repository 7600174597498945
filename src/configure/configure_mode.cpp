/*
 * Runs configure mode from its entry box down through the option names, the choice names and the
 * settings of one choice. Each screen is a loop that calls the next one and shows itself again
 * when that returns, so Return climbs one level at a time. The level below learns what to work on
 * from run_state.current_option and current_choice, which are set before it is called. Both list
 * screens build their rows in the shared menu_items, so each pass fills them again.
 */
#include "configure/configure_mode.h"

#include "configure/choice_settings.h"
#include "configure/configure_common.h"
#include "help/help_viewer.h"
#include "screen/menu_box.h"
#include "screen/prompt.h"
#include "screen/screen.h"

namespace {

constexpr BoxColours MASTER_SCREEN_COLOURS = {11, 6, 7};
constexpr BoxColours STEP_COLOURS = {14, 2, 7};

// The entries after the choices of the choice names screen, and what each
// does, in the same order.
enum StepAction : uint8_t { STEP_GOTO, STEP_PREVIOUS, STEP_NEXT, STEP_BACK, STEP_ON };
constexpr int STEP_ENTRY_COUNT = 5;
const char* const STEP_ENTRIES[STEP_ENTRY_COUNT] = {
    "<g> " BUILT_IN "GOTO",        "<p> " BUILT_IN "Previous Option", "<n> " BUILT_IN "Next Option",
    "<r> " BUILT_IN "Return",      "<s> " BUILT_IN "Next Step",
};


// #1a: the option's name, then its select key.
void rename_option(int o) {
    // choice_names_screen, opened straight after this, works on current_option.
    run_state.current_option = uint8_t(o);
    normal_cursor();
    set_step_tag("{CONFIGURE #1a}");
    ask_name(position_title(o, -1, " Option Name for {", configure.menu_name, option_name(o)), 19, configure.option_names[o].data, configure.option_names[o].capacity);
    ask_option_key(o);
    run_state.configure_changed = 1;
    set_step_tag("{CONFIGURE #1}");
}


// #2b: a position letter as the answer's last character picks the option;
// one not below option_count picks the first.
void goto_option() {
    set_step_tag("{CONFIGURE #2b}");
    char letter[2] = {POSITION_LETTERS[run_state.current_option], 0};
    Line title;
    title.set("Enter Option {ex:");
    title.append(letter);
    title.append("}");
    Text<51> answer = prompt_text(title, 4, "all", letter);
    if (answer.empty()) return;
    // Two kinds of miss differ: a character outside the first 15 letters changes nothing, while
    // with option_count 4 the letter of position 9 moves to option 0.
    int p = position_of(answer.data[answer.length() - 1], 15);
    if (p < 0) return;
    run_state.current_option = uint8_t(p < configure.option_count ? p : 0);
}

}  // namespace

void enter_configure_mode() {
    set_screen_tag(PRODUCT_TITLE);
    if (run_state.run_mode == RUN_CONFIGURE) {
        run_state.run_mode = RUN_NORMAL;
        return;
    }
    static const char* const items[3] = {"<m> " BUILT_IN "Master Screen", "<r> " BUILT_IN "Return",
                                         "<s> " BUILT_IN "Step by Step"};
    for (;;) {
        Pick pick = list_box("Switch to configure mode", items, EMPTY_VALUES, "mrs", 3);
        help_on_pick(pick);
        if (pick.is_item(0) || pick.is_item(2)) {
            run_state.run_mode = RUN_CONFIGURE;
            run_state.current_option = 0;
            if (pick.is_item(0)) {
                run_state.box_colours = MASTER_SCREEN_COLOURS;
                choice_settings_screen();
            } else {
                option_names_screen();
            }
            // option_names_screen has already reset this on its way out, but
            // choice_settings_screen has not. The loop then shows the entry box again, as the pick
            // was not Return.
            run_state.run_mode = RUN_NORMAL;
        }
        set_screen_tag(PRODUCT_TITLE);
        // A box that cannot be shown cannot be answered either.
        if (pick.is_item(1) || pick.kind == PICKED_ESCAPE || pick.kind == NOT_SHOWN) return;
    }
}

void option_names_screen() {
    run_state.box_colours = STEP_COLOURS;
    for (;;) {
        set_step_tag("{CONFIGURE #1}");
        int option_count = configure.option_count;
        for (int i = 0; i < option_count; ++i)
            set_keyed_item(i, configure.option_keys, i, option_name(i));
        menu_items[option_count].set("<r> " BUILT_IN "Return");
        menu_items[option_count + 1].set("<s> " BUILT_IN "Next Step");
        Line keys;
        // The keys run in item order: Return and Next Step are items option_count and option_count
        // + 1, just as "rs" follows the option keys.
        build_key_string(keys, configure.option_keys, option_count, "rs");
        Line title;
        title.set("{} Option Names for {");
        title.append(configure.menu_name);
        title.append("}");
        hide_cursor();
        Pick pick = list_box(title, MENU_ITEM_TEXTS, EMPTY_VALUES, keys, option_count + 2);
        help_on_pick(pick);
        if (pick.is_item(option_count + 1)) {
            // Next Step renames nothing and goes on with the option already current.
            choice_names_screen();
        } else if (pick.is_item_below(option_count)) {
            rename_option(pick.index);
            choice_names_screen();
        } else if (pick.kind != PICKED_HELP) {
            // Return, Escape and a box that could not be shown all end here; a help request just
            // shows the list again.
            run_state.run_mode = RUN_NORMAL;
            set_screen_tag(PRODUCT_TITLE);
            return;
        }
    }
}

void choice_names_screen() {
    for (;;) {
        set_step_tag("{CONFIGURE #2}");
        // Read at each pass, so a move made by the entries below takes effect when the box is
        // shown again.
        int o = run_state.current_option;
        const Option& option = configure.options[o];
        int choice_count = option.choice_count;
        for (int j = 0; j < choice_count; ++j) set_keyed_item(j, option.choice_keys, j, choice_name(o, j));
        for (int k = 0; k < STEP_ENTRY_COUNT; ++k) menu_items[choice_count + k].set(STEP_ENTRIES[k]);
        Line keys;
        build_key_string(keys, option.choice_keys, choice_count, "gpnrs");
        Line title = position_title(o, -1, " Choice Name for {", option_name(o), nullptr);
        hide_cursor();
        Pick pick = list_box(title, MENU_ITEM_TEXTS, EMPTY_VALUES, keys, choice_count + STEP_ENTRY_COUNT);
        help_on_pick(pick);
        if (pick.is_item_below(choice_count)) {
            // rename_choice is given its position, but choice_settings_screen reads
            // current_choice, so it has to be set first.
            run_state.current_choice = uint8_t(pick.index);
            normal_cursor();
            set_step_tag("{CONFIGURE #2a}");
            rename_choice(o, pick.index);
            set_step_tag("{CONFIGURE #2}");
            run_state.configure_changed = 1;
            choice_settings_screen();
            continue;
        }
        if (pick.kind == PICKED_HELP) continue;
        // The entries follow the choices: with 4 choices, Return is item 7, and 7 - 4 gives 3,
        // STEP_BACK. Escape and a box not shown count as Return, so the loop cannot go on without
        // an answer.
        StepAction action = pick.kind == PICKED_ITEM ? StepAction(pick.index - choice_count) : STEP_BACK;
        switch (action) {
        case STEP_GOTO: goto_option(); break;
        case STEP_PREVIOUS: step_position(run_state.current_option, configure.option_count, -1); break;
        case STEP_NEXT: step_position(run_state.current_option, configure.option_count, 1); break;
        case STEP_ON: choice_settings_screen(); break;
        case STEP_BACK: return;
        }
    }
}
