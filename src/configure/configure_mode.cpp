#include "configure/configure_mode.h"

#include "configure/choice_settings.h"
#include "configure/configure_common.h"
#include "screen/menu_box.h"
#include "screen/prompt.h"
#include "screen/screen.h"

namespace {

void set_tag(const char* tag) { run_state.screen_tag.set(tag); }

// #1a: the option's name, then its select key.
void rename_option(int o) {
    run_state.current_option = uint8_t(o);
    normal_cursor();
    set_tag("{CONFIGURE #1a}");
    ask_name(position_title(o, -1, " Option Name for {", configure.menu_name, option_name(o)), 19, configure.option_names[o].data, configure.option_names[o].capacity);
    ask_option_key(o);
    run_state.configure_changed = 1;
    set_tag("{CONFIGURE #1}");
}


// #2b: a position letter as the answer's last character picks the option;
// one not below option_count picks the first.
void goto_option() {
    set_tag("{CONFIGURE #2b}");
    char letter[2] = {POSITION_LETTERS[run_state.current_option], 0};
    Line title;
    title.set("Enter Option {ex:");
    title.append(letter);
    title.append("}");
    Text<51> answer = prompt_text(title, 4, "all", letter);
    if (answer.empty()) return;
    int p = position_of(answer.data[answer.length() - 1], 15);
    if (p < 0) return;
    run_state.current_option = uint8_t(p < configure.option_count ? p : 0);
}

}  // namespace

void enter_configure_mode() {
    set_tag(PRODUCT_TITLE);
    if (run_state.run_mode == RUN_CONFIGURE) {
        run_state.run_mode = RUN_NORMAL;
        return;
    }
    static const char* const items[3] = {"<m> " BUILT_IN "Master Screen", "<r> " BUILT_IN "Return",
                                         "<s> " BUILT_IN "Step by Step"};
    for (;;) {
        run_state.help_requested = 0;
        int pick = menu_box("Switch to configure mode", items, EMPTY_VALUES, "mrs", 3, BOX_CENTRE,
                            BOX_CENTRE, BOX_FRAMED);
        help_after_list(pick);
        if (pick == 0 || pick == 2) {
            run_state.run_mode = RUN_CONFIGURE;
            run_state.current_option = 0;
            if (pick == 0) {
                set_menu_colours(11, 6, 7);
                choice_settings_screen();
            } else {
                option_names_screen();
            }
            run_state.run_mode = RUN_NORMAL;
        }
        set_tag(PRODUCT_TITLE);
        // A box that cannot be shown cannot be answered either.
        if (pick == 1 || pick == PICK_CANCEL || pick == PICK_ERROR) return;
    }
}

void option_names_screen() {
    set_menu_colours(14, 2, 7);
    for (;;) {
        set_tag("{CONFIGURE #1}");
        int n = configure.option_count;
        for (int i = 0; i < n; ++i)
            set_keyed_item(i, key_at(configure.option_keys, i), option_name(i));
        menu_items[n].set("<r> " BUILT_IN "Return");
        menu_items[n + 1].set("<s> " BUILT_IN "Next Step");
        Line keys;
        build_key_string(keys, configure.option_keys, n, "rs");
        Line title;
        title.set("{} Option Names for {");
        title.append(configure.menu_name);
        title.append("}");
        hide_cursor();
        run_state.help_requested = 0;
        int pick = menu_box(title, MENU_ITEM_TEXTS, EMPTY_VALUES, keys, n + 2, BOX_CENTRE,
                            BOX_CENTRE, BOX_FRAMED);
        help_after_list(pick);
        if (pick == n + 1) {
            choice_names_screen();
        } else if (pick >= 0 && pick < n) {
            rename_option(pick);
            choice_names_screen();
        } else if (pick != PICK_HELP) {
            run_state.run_mode = RUN_NORMAL;
            set_tag(PRODUCT_TITLE);
            return;
        }
    }
}

void choice_names_screen() {
    for (;;) {
        set_tag("{CONFIGURE #2}");
        int o = run_state.current_option;
        const Option& option = configure.options[o];
        int n = option.choice_count;
        for (int j = 0; j < n; ++j) set_keyed_item(j, key_at(option.choice_keys, j), choice_name(o, j));
        static const char* const fixed[5] = {"<g> " BUILT_IN "GOTO", "<p> " BUILT_IN "Previous Option",
                                             "<n> " BUILT_IN "Next Option", "<r> " BUILT_IN "Return",
                                             "<s> " BUILT_IN "Next Step"};
        for (int k = 0; k < 5; ++k) menu_items[n + k].set(fixed[k]);
        Line keys;
        build_key_string(keys, option.choice_keys, n, "gpnrs");
        Line title = position_title(o, -1, " Choice Name for {", option_name(o), nullptr);
        hide_cursor();
        run_state.help_requested = 0;
        int pick = menu_box(title, MENU_ITEM_TEXTS, EMPTY_VALUES, keys, n + 5, BOX_CENTRE,
                            BOX_CENTRE, BOX_FRAMED);
        help_after_list(pick);
        if (pick >= 0 && pick < n) {
            run_state.current_choice = uint8_t(pick);
            normal_cursor();
            set_tag("{CONFIGURE #2a}");
            rename_choice(o, pick);
            set_tag("{CONFIGURE #2}");
            run_state.configure_changed = 1;
            choice_settings_screen();
        } else if (pick == n) {
            goto_option();
        } else if (pick == n + 1 || pick == n + 2) {
            step_position(run_state.current_option, configure.option_count, pick == n + 1 ? -1 : 1);
        } else if (pick == n + 4) {
            choice_settings_screen();
        } else if (pick != PICK_HELP) {
            return;
        }
    }
}
