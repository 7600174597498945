// The walk through the start box and both menus on the virtual PC, against
// the table of screens the terminal and DOS tests check as well.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "shared/expected_screens.h"
#include "support/scripted_pc.h"

namespace {

TEST(Walk, EveryScreenOfTheWalkShowsItsCells) {
    for (const expected::Screen& screen : expected::walk()) {
        test::ScriptedPc pc;
        for (uint16_t key : screen.keys) pc.host.press(key);
        EXPECT_EQ(pc.run({}), -1) << screen.name << ": the program should wait for a key";
        EXPECT_EQ(expected::compare(screen, vpc::screen_cell_at), "");
    }
}

TEST(Walk, QuitFromTheWalkEndsWithCodeZeroAndTheCursorBack) {
    test::ScriptedPc pc;
    set_cursor_position(7, 3);
    for (uint16_t key : expected::walk().back().keys) pc.host.press(key);
    for (uint16_t key : expected::closing_keys()) pc.host.press(key);
    EXPECT_EQ(pc.run({}), 0);
    EXPECT_EQ(cursor_position(), 0x0307);
    EXPECT_EQ(cursor_shape(), 0x0608);
    // Every box gave back the screen under it.
    for (int row = 0; row < 25; ++row) EXPECT_EQ(pc.row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(pc.host.keys_read, 7);
}

}  // namespace
