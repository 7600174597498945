// The first and second menus, the routing of picks, the quit and remove
// dialogs, as ordinary program and resident.
#include <gtest/gtest.h>

#include "model/model.h"
#include "menu/popup_menus.h"
#include "screen/screen.h"
#include "resident/resident.h"
#include "support/help_files.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

// Runs the first menu with the keys; true when it returned, false when it
// was still waiting for a key.
bool run_menu(ScriptedPc& pc, std::initializer_list<uint16_t> keys) {
    // Values below 100h are characters and are turned into key codes first; larger ones are taken
    // as complete key codes. The whole script is queued before the menu starts, as nothing can be
    // pressed while it waits.
    for (uint16_t k : keys) pc.host.press(k < 0x100 ? key_for_char(char(k)) : k);
    try {
        show_main_menu();
        return true;
    } catch (const OutOfKeys&) {
        // Running out of keys breaks off the wait in the middle, so the screen and run_state keep
        // what the user would be looking at, and the tests examine just that.
        return false;
    }
}

TEST(PopupMenus, NotResidentQuitUnloadAndEscAllAskFirst) {
    // A new ScriptedPc for each key also puts the model back to its defaults. For that reason the
    // tests set configure and run_state after making one, never before.
    for (uint16_t leave : {uint16_t('q'), uint16_t('u'), uint16_t(KEY_ESC)}) {
        ScriptedPc pc;
        EXPECT_FALSE(run_menu(pc, {leave})) << leave;
        EXPECT_TRUE(screen_shows(pc, "Will quit quillDeskKit.")) << leave;
        EXPECT_TRUE(screen_shows(pc, "<r> Return to quillDeskKit")) << leave;
    }
}

TEST(PopupMenus, TheQuitDialogReturnsToTheMenuOrEnds) {
    struct Case {
        const char* what;
        std::initializer_list<uint16_t> keys;
        bool ended;
    };
    // The first Esc opens the dialog, the later keys answer it. The dialog starts on its last
    // item, the return to the menu, so a hasty Return does not quit.
    const Case cases[] = {
        {"q quits", {KEY_ESC, 'q'}, true},
        {"Return on the highlighted last item goes back", {KEY_ESC, KEY_ENTER}, false},
        {"r goes back", {KEY_ESC, 'r'}, false},
        {"Esc goes back", {KEY_ESC, KEY_ESC}, false},
        {"back, then quit again", {KEY_ESC, 'r', 'q', 'q'}, true},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        EXPECT_EQ(run_menu(pc, c.keys), c.ended) << c.what;
        if (!c.ended) {
            // A menu that did not end must be on the screen again, not the dialog; the Second Menu
            // entry tells the two apart.
            EXPECT_TRUE(screen_shows(pc, "<s> (\x02) Second Menu")) << c.what;
        }
    }
}

TEST(PopupMenus, TheQuitDialogSaysWhenTheConfigureWasNotSaved) {
    ScriptedPc pc;
    // The flag alone decides on the longer message; nothing in the model has to differ.
    run_state.configure_changed = 1;
    EXPECT_FALSE(run_menu(pc, {KEY_ESC}));
    EXPECT_TRUE(screen_shows(pc, "Will quit quillDeskKit. Configure changed, but not saved."));
}

TEST(PopupMenus, ResidentQuitAndEscCloseAtOnce) {
    for (uint16_t leave : {uint16_t('q'), uint16_t(KEY_ESC)}) {
        ScriptedPc pc;
        run_state.resident = 1;
        EXPECT_TRUE(run_menu(pc, {leave}));
        // One key read means that no dialog came between. A resident copy stays in memory when its
        // menu closes, so there is nothing to confirm.
        EXPECT_EQ(pc.host.keys_read, 1);
    }
}

TEST(PopupMenus, ResidentUnloadGoesThroughTheQuitDialogToTheRemoveDialog) {
    ScriptedPc pc;
    run_state.resident = 1;
    // The q answers the quit dialog here and does not pick the menu's Quit entry. For a resident
    // copy that answer opens a second dialog, which is still waiting when the keys run out.
    EXPECT_FALSE(run_menu(pc, {'u', 'q'}));
    EXPECT_TRUE(screen_shows(pc, " quillDeskKit v1.0 "));
    EXPECT_TRUE(screen_shows(pc, "<R> Removed from memory"));
    EXPECT_TRUE(screen_shows(pc, "<L> Leave quillDeskKit in Memory"));

    // Both answers close the menu, so run_menu returns true, but no removal is asked for.
    for (uint16_t answer : {uint16_t('l'), uint16_t(KEY_ESC)}) {
        ScriptedPc leave;
        run_state.resident = 1;
        EXPECT_TRUE(run_menu(leave, {'u', 'q', answer}));
        EXPECT_EQ(run_state.remove_requested, 0);
    }
    ScriptedPc back;
    run_state.resident = 1;
    // Going back in the first of the two dialogs leads to the menu, and the remove dialog is never
    // reached.
    EXPECT_FALSE(run_menu(back, {'u', 'r'}));
    EXPECT_TRUE(screen_shows(back, "<u> (\x02) Unload"));
}

TEST(PopupMenus, SecondMenuAndBack) {
    ScriptedPc pc;
    EXPECT_FALSE(run_menu(pc, {'s'}));
    // Level 1 is the second menu and level 0 the first. The box colours change with the level and
    // must change back on the way out.
    EXPECT_EQ(run_state.menu_level, 1);
    EXPECT_TRUE(screen_shows(pc, "<h> (\x02) Hot Key"));
    EXPECT_EQ(run_state.box_colours.foreground, 1);

    // Esc in the second menu goes up one level and does not open the quit dialog, as it would in
    // the first menu.
    for (uint16_t back : {uint16_t('f'), uint16_t(KEY_ESC)}) {
        ScriptedPc again;
        EXPECT_FALSE(run_menu(again, {'s', back}));
        EXPECT_EQ(run_state.menu_level, 0);
        EXPECT_TRUE(screen_shows(again, "<s> (\x02) Second Menu"));
        EXPECT_EQ(run_state.box_colours.foreground, 14);
        EXPECT_EQ(run_state.box_colours.background, 1);
        EXPECT_EQ(run_state.box_colours.highlight, 3);
    }
}

TEST(PopupMenus, TheUnloadEntryShowsNoValueButHotKeyShowsItsName) {
    ScriptedPc pc;
    // Both menus have an entry at position 11, Unload in the first and Hot Key in the second, and
    // they share this one shown value. The first menu must leave it out, or Unload would seem to
    // have F10 as its value.
    configure.shown_values[11].set("F10");
    // Thirteen entries, centred: top (24 - 13) / 2 = 5; entry 11 on row 17.
    EXPECT_FALSE(run_menu(pc, {}));
    EXPECT_EQ(row_showing(pc, "<u> (\x02) Unload\xFF\xFF"), 17);
    EXPECT_FALSE(screen_shows(pc, "[F10]"));
    ScriptedPc second;
    EXPECT_FALSE(run_menu(second, {'s'}));
    EXPECT_EQ(row_showing(second, "<h> (\x02) Hot Key\xFF[F10]"), 17);
}

TEST(PopupMenus, FiveOptionsMoveTheFixedEntriesAndTheirLetters) {
    ScriptedPc pc;
    configure.option_count = 5;
    EXPECT_FALSE(run_menu(pc, {}));
    // 9 rows of entries, centred: top (24 - 9) / 2 = 7; items from row 8.
    const char* expected[] = {"<1> Opt-1", "<2> Opt-2", "<3> Opt-3", "<4> Opt-4", "<5> Opt-5",
                              "<c> (\x02) Configure", "<q> (\x02) Quit", "<u> (\x02) Unload",
                              "<s> (\x02) Second Menu"};
    // The top border is on row 7, so entry i is on row 8 + i. Configure follows the fifth option
    // at once, without a gap for the four unused ones.
    for (int i = 0; i < 9; ++i)
        EXPECT_NE(pc.row(8 + i).find(expected[i]), std::string::npos) << i;
    // The hot key's name sits at position option count + 2 of a default model:
    // with five options the Hot Key entry shows what that position holds.
    ScriptedPc second;
    // Set again, because making the second ScriptedPc brought back nine options.
    configure.option_count = 5;
    EXPECT_FALSE(run_menu(second, {'s'}));
    EXPECT_FALSE(screen_shows(second, "[F10]"));
    EXPECT_EQ(configure.hot_key.scan_code, 68);
}

TEST(PopupMenus, AnOptionLetterEqualToAFixedLetterWins) {
    ScriptedPc pc;
    // The fixed letter c belongs to Configure. Lower-cased, the first option's letter is the same,
    // and the options are looked through first, so the pick gives 0 and not 9.
    configure.option_keys.set("C23456789");   // upper case: matched lower-cased
    EXPECT_FALSE(run_menu(pc, {'c'}));
    EXPECT_EQ(run_state.current_option, 0);
    ScriptedPc fixed;
    EXPECT_FALSE(run_menu(fixed, {'c'}));
    EXPECT_EQ(run_state.current_option, 9);   // Configure: its position is recorded
}

TEST(PopupMenus, MissingOptionLettersKeepTheFixedLettersInPlace) {
    ScriptedPc pc;
    configure.option_count = 5;
    configure.option_keys.set("12");
    // Two letters for five options leave three places blank. If the fixed letters followed
    // directly after "12", c would stand at index 2 and pick the third option. The Esc leaves what
    // Configure opened, so that the menu can be examined again.
    EXPECT_FALSE(run_menu(pc, {'c', KEY_ESC}));
    EXPECT_EQ(run_state.current_option, 5);   // Configure, not the third option
    EXPECT_EQ(row_showing(pc, "< > Opt-3"), 10);   // nine entries from row 8: the third option's row
    ScriptedPc second;
    configure.option_count = 5;
    configure.option_keys.set("12");
    EXPECT_FALSE(run_menu(second, {'s'}));
    EXPECT_EQ(run_state.menu_level, 1);
}

TEST(PopupMenus, PicksRecordTheCurrentOptionInBothMenus) {
    ScriptedPc pc;
    EXPECT_FALSE(run_menu(pc, {'4'}));
    // The letters count from 1 and the index from 0, so 4 gives 3. The second menu below counts in
    // the same way.
    EXPECT_EQ(run_state.current_option, 3);
    ScriptedPc second;
    EXPECT_FALSE(run_menu(second, {'s', '7'}));
    EXPECT_EQ(run_state.current_option, 6);
    EXPECT_EQ(run_state.menu_level, 1);
}

TEST(PopupMenus, LeftAsksForHelpAndTheSameMenuComesBack) {
    // Without a configure name the configuration has no help file: the box
    // says so, and Return gives the menu back.
    ScriptedPc pc;
    ScreenLog log(pc);
    // Home puts the highlight on the first entry, so Left asks for help on Opt-1. Return closes
    // the message.
    EXPECT_FALSE(run_menu(pc, {KEY_HOME, KEY_LEFT, KEY_ENTER}));
    // The log takes a screen at each wait for a key: three for the keys given and a fourth for the
    // wait that found none. Screen 2 is thus what Return answered, the message box.
    ASSERT_EQ(log.screens.size(), 4u);
    EXPECT_NE(log.screens[2].find("No help file: no configure name given."), std::string::npos);
    EXPECT_STREQ(run_state.help_topic, "Opt-1");   // the label goes
    EXPECT_EQ(pc.host.keys_read, 3);
    EXPECT_TRUE(screen_shows(pc, "<s> (\x02) Second Menu"));
}

TEST(PopupMenus, HelpInTheQuitAndRemoveDialogsComesFromTheProgramsHelpAndTheDialogAsksAgain) {
    struct Case {
        const char* what;
        bool resident;
        std::initializer_list<uint16_t> keys;   // up to the dialog, then Left, Esc and the answer
        const char* help;
        const char* dialog;
    };
    const Case cases[] = {
        {"quit dialog", false, {KEY_ESC, KEY_LEFT, KEY_ESC, 'q'}, "Back to the menu.", "Will quit quillDeskKit."},
        {"remove dialog", true, {'u', 'q', KEY_LEFT, KEY_ESC, 'l'}, "Stays in memory.", "<R> Removed from memory"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        // The topics are the texts of the last items of the two dialogs, where the highlight
        // starts, so Left alone finds them. A topic runs from its name between bars to the next
        // line of two bars.
        write_help_file(pc, "qd.qdh", {"!!qdh!!", "||Return to quillDeskKit||", "Back to the menu.", "||",
                                       "||Leave quillDeskKit in Memory||", "Stays in memory.", "||"});
        run_state.resident = c.resident;
        ScreenLog log(pc);
        EXPECT_TRUE(run_menu(pc, c.keys)) << c.what;
        ASSERT_EQ(log.screens.size(), c.keys.size()) << c.what;
        // Screen i is the one that key i answered. With the four keys of the quit dialog this is
        // 2: screen 2 shows the help, and screen 3 the dialog asking again before the q.
        size_t help_key = c.keys.size() - 2;   // the Esc that closes the help
        EXPECT_NE(log.screens[help_key].find(c.help), std::string::npos) << c.what;
        EXPECT_NE(log.screens[help_key + 1].find(c.dialog), std::string::npos) << c.what << ": asked again";
        EXPECT_EQ(run_state.remove_requested, 0);
    }
}

TEST(PopupMenus, TheMenuShowsTheModelsNamesAndShownValues) {
    ScriptedPc pc;
    configure.menu_name.set("Tools");
    configure.option_names[0].set("Editors");
    configure.shown_values[0].set("vim");
    EXPECT_FALSE(run_menu(pc, {}));
    // With thirteen entries the top border is on row 5, and the name is written into it; the first
    // entry follows on row 6.
    EXPECT_EQ(row_showing(pc, "Tools"), 5);   // on the top border
    EXPECT_EQ(row_showing(pc, "<1> Editors\xFF[vim]"), 6);
}

}  // namespace
