// build/qdk in terminals of many sizes: the PC's 80 x 25 screen seen through
// a view. A terminal of 80 x 25 or more shows it centred; a smaller one shows
// the boxes the program drew, whole (every corner of every frame) and in its
// middle, where they fit, and otherwise the note of the size they need.
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/pty_program.h"
#include "platform/bios_keys.h"

using e2e::PtyProgram;

namespace {

const std::string DEMO = std::string(SAMPLES_DIRECTORY) + "/demo";

// A double-line frame on the terminal: its corners' rows and columns.
struct Frame {
    int top, left, bottom, right;
    int rows() const { return bottom - top + 1; }
    int columns() const { return right - left + 1; }
};

// Every whole double-line frame the terminal shows.
std::vector<Frame> frames(const PtyProgram& program, int rows, int columns) {
    auto at = [&](int row, int column) { return program.cell(column, row) & 0xFF; };
    std::vector<Frame> found;
    for (int top = 0; top < rows; ++top)
        for (int left = 0; left < columns; ++left) {
            if (at(top, left) != 0xC9) continue;   // top left corner
            int right = left + 1, bottom = top + 1;
            while (right < columns && at(top, right) != 0xBB && at(top, right) != 0xC9) ++right;
            while (bottom < rows && at(bottom, left) == 0xBA) ++bottom;
            if (right < columns && bottom < rows && at(top, right) == 0xBB &&
                at(bottom, left) == 0xC8 && at(bottom, right) == 0xBC)
                found.push_back({top, left, bottom, right});
        }
    return found;
}

struct Step {
    const char* what;
    std::vector<std::string> keys;   // typed to reach it, each after the last screen showed
};

// From the start box: the first menu, a choice menu, back, the help box on
// the first option, back, the configure screen.
const Step STEPS[] = {
    {"first menu", {"\r"}},
    {"choice menu", {"1"}},
    {"help box", {"\x1B", "\x1B[H", "\x1B[D"}},
    {"configure screen", {"\x1B", "c", "m"}},
};

// The frames of each step at 80 x 25, the screen as it is.
std::vector<std::vector<Frame>> frames_at_80_by_25() {
    std::vector<std::vector<Frame>> all;
    PtyProgram program(25, 80, {}, {DEMO});
    EXPECT_TRUE(program.wait_until([&] { return frames(program, 25, 80).size() == 1; }));
    for (const Step& step : STEPS) {
        std::vector<Frame> before = frames(program, 25, 80);
        for (const std::string& key : step.keys) {
            program.type(key);
            program.pump(150);
        }
        program.wait_until([&] { return !frames(program, 25, 80).empty(); });
        program.pump(200);
        all.push_back(frames(program, 25, 80));
        EXPECT_FALSE(all.back().empty()) << step.what << "\n" << program.screen_text();
    }
    return all;
}

// The frames as the reference, moved by rows and columns.
bool same_moved(const std::vector<Frame>& shown, const std::vector<Frame>& reference, int rows,
                int columns) {
    if (shown.size() != reference.size()) return false;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i].top != reference[i].top + rows || shown[i].left != reference[i].left + columns ||
            shown[i].rows() != reference[i].rows() || shown[i].columns() != reference[i].columns())
            return false;
    return true;
}

TEST(TerminalView, TheMenusShowWholeAndCentredWhereTheyFitAndTheNoteWhereNot) {
    const std::vector<std::vector<Frame>> reference = frames_at_80_by_25();
    ASSERT_EQ(reference.size(), std::size(STEPS));
    struct Size {
        int rows, columns;
    };
    for (Size size : {Size{24, 80}, Size{22, 72}, Size{20, 60}, Size{40, 120}, Size{60, 200},
                      Size{16, 50}}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        PtyProgram program(size.rows, size.columns, {}, {DEMO});
        bool made_larger = false;   // after a note: the next keys are typed at 80 x 25
        EXPECT_TRUE(program.wait_until([&] { return !frames(program, size.rows, size.columns).empty(); }))
            << "no start box\n" << program.screen_text();
        for (size_t i = 0; i < std::size(STEPS); ++i) {
            const Step& step = STEPS[i];
            SCOPED_TRACE(step.what);
            // What the step's frames take on the PC's screen.
            const std::vector<Frame>& expected = reference[i];
            Frame extent = expected[0];
            for (const Frame& frame : expected) {
                extent.top = std::min(extent.top, frame.top);
                extent.left = std::min(extent.left, frame.left);
                extent.bottom = std::max(extent.bottom, frame.bottom);
                extent.right = std::max(extent.right, frame.right);
            }
            for (const std::string& key : step.keys) {
                program.type(key);
                program.pump(150);
            }
            if (made_larger) program.resize(size.rows, size.columns);
            made_larger = false;
            bool larger = size.rows >= 25 && size.columns >= 80;
            if (larger) {
                // Centred: the 80 x 25 screen moved to the middle as a whole.
                int down = (size.rows - 25) / 2, right = (size.columns - 80) / 2;
                EXPECT_TRUE(program.wait_until([&] {
                    return same_moved(frames(program, size.rows, size.columns), expected, down, right);
                })) << program.screen_text();
            } else if (extent.rows() <= size.rows && extent.columns() <= size.columns) {
                // Whole, in the terminal's middle.
                std::vector<Frame> shown;
                EXPECT_TRUE(program.wait_until([&] {
                    shown = frames(program, size.rows, size.columns);
                    return !shown.empty() &&
                           same_moved(shown, expected, shown[0].top - expected[0].top,
                                      shown[0].left - expected[0].left);
                })) << program.screen_text();
                if (shown.empty()) continue;
                int top = extent.top + shown[0].top - expected[0].top;
                int left = extent.left + shown[0].left - expected[0].left;
                EXPECT_LE(std::abs(top - (size.rows - extent.rows()) / 2), 1) << program.screen_text();
                EXPECT_LE(std::abs(left - (size.columns - extent.columns()) / 2), 1)
                    << program.screen_text();
            } else {
                std::string note = "needs " + std::to_string(extent.columns()) + " x " +
                                   std::to_string(extent.rows()) + ", now " +
                                   std::to_string(size.columns) + " x " + std::to_string(size.rows);
                EXPECT_TRUE(program.wait_until([&] {
                    return program.text(0).find(note) != std::string::npos;
                })) << note << "\n" << program.screen_text();
                // Made large enough, the terminal shows the screen.
                program.resize(25, 80);
                EXPECT_TRUE(program.wait_until([&] {
                    return same_moved(frames(program, 25, 80), expected, 0, 0);
                })) << program.screen_text();
                made_larger = true;
            }
        }
    }
}

// A line being edited keeps its cursor in view: the help viewer's search
// prompt in a small terminal.
TEST(TerminalView, TheCursorOfALineBeingEditedIsInView) {
    PtyProgram program(20, 60, {}, {DEMO});
    EXPECT_TRUE(program.wait_until([&] { return !frames(program, 20, 60).empty(); }));
    for (const char* key : {"\r", "\x1B[H", "\x1B[D", "f", "G", "i"}) {
        program.type(key);
        program.pump(150);
    }
    EXPECT_TRUE(program.wait_until([&] {
        return program.screen_text().find("Enter SEARCH WORDS") != std::string::npos;
    })) << program.screen_text();
    program.pump(200);
    EXPECT_TRUE(program.cursor_visible);
    auto [row, column] = program.cursor();
    EXPECT_GE(column, 2);
    EXPECT_EQ(program.text(row).substr(size_t(column - 2), 2), "Gi") << program.screen_text();
}

// A command's terminal is the view's size (80 x 25 in a terminal that large)
// and the box that waits after it shows with its output.
TEST(TerminalView, ACommandGetsTheViewsSizeAndItsOutputAndBoxShow) {
    struct Case {
        int rows, columns;
        const char* size;   // as the command's stty reports it
        int box_top, box_left;
    };
    const Case cases[] = {
        {20, 60, "20 60", 17, 57},
        {24, 80, "24 80", 21, 77},
        {40, 120, "25 80", 7 + 22, 20 + 77},
    };
    std::ifstream fixture(QDK_FIXTURES "/actions.qdc", std::ios::binary);
    std::string configuration((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = configuration.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        configuration.replace(at, from.size(), to);
    };
    replace("Code one12=echo listed-", "Code one12=stty size");
    replace("Code two12=here", "Code two12=");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string directory = PtyProgram::fresh_directory();
        std::ofstream(directory + "/size.qdc", std::ios::binary) << configuration;
        PtyProgram program(c.rows, c.columns, {}, {"size"}, QDK_PROGRAM, directory);
        EXPECT_TRUE(program.wait_until([&] { return !frames(program, c.rows, c.columns).empty(); }));
        for (const char* key : {"\r", "1", "2"}) {
            program.type(key);
            program.pump(200);
        }
        std::vector<Frame> shown;
        EXPECT_TRUE(program.wait_until([&] {
            shown = frames(program, c.rows, c.columns);
            return program.screen_text().find(c.size) != std::string::npos && shown.size() == 1 &&
                   shown[0].rows() == 3 && shown[0].columns() == 3;
        })) << program.screen_text();
        if (shown.size() == 1) {
            EXPECT_EQ(shown[0].top, c.box_top);
            EXPECT_EQ(shown[0].left, c.box_left);
        }
        PtyProgram::remove_directory(directory);
    }
}

// Resident: the hot key pops the menus up over the shell where they fit,
// centred over a larger shell's screen; in a terminal that cannot hold them a
// line on the shell's screen says so and the shell goes on.
TEST(TerminalView, ResidentMenusPopUpWhereTheyFitElseOneLineSaysWhy) {
    struct Case {
        int rows, columns;
        int menu_top, menu_left;   // the first menu's top left corner; -1: no room
    };
    // The first menu's frame is 11 x 25 with its corner at row 7, column 28
    // of the PC's screen.
    const Case cases[] = {
        {24, 80, -2, -2},           // whole, wherever the view puts it
        {40, 120, 7 + 7, 28 + 20},  // the PC's screen in the middle
        {25, 80, 7, 28},
        {10, 30, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        // Where the start box does not fit, it is answered at 80 x 25 and
        // the terminal then made smaller.
        bool room = c.menu_top != -1;
        PtyProgram program(room ? c.rows : 25, room ? c.columns : 80,
                           {"SHELL=/bin/sh", "PS1=$ ", "ENV=", "QDK_RESIDENT="}, {DEMO, "/r"});
        EXPECT_TRUE(program.wait_until([&] {
            return program.screen_text().find("Press return  (TSR MODE Hot key--> F10)") != std::string::npos;
        })) << program.screen_text();
        program.press(KEY_ENTER);
        EXPECT_TRUE(program.wait_until([&] { return program.text(0).starts_with("$"); }));
        program.resize(c.rows, c.columns);
        program.type("clear\r");
        program.pump(300);
        program.press(KEY_F10);
        if (c.menu_top == -1) {
            // The line, as the terminal wraps it.
            EXPECT_TRUE(program.wait_until([&] {
                std::string text = program.screen_text();
                std::erase(text, '\n');
                return text.find("qdk: the menus need 25 x 11, the terminal is 30 x 10") != std::string::npos;
            })) << program.screen_text();
            program.pump(200);
            EXPECT_EQ(program.screen_text().find("Linux Desk"), std::string::npos);
            program.type("echo still\r");
            EXPECT_TRUE(program.wait_until([&] {
                return program.screen_text().find("\nstill") != std::string::npos;
            })) << program.screen_text();
        } else {
            std::vector<Frame> shown;
            EXPECT_TRUE(program.wait_until([&] {
                shown = frames(program, c.rows, c.columns);
                return shown.size() == 1 && shown[0].rows() == 11 && shown[0].columns() == 25;
            })) << program.screen_text();
            if (c.menu_top >= 0 && shown.size() == 1) {
                EXPECT_EQ(shown[0].top, c.menu_top);
                EXPECT_EQ(shown[0].left, c.menu_left);
            }
            program.press(KEY_ESC);
            EXPECT_TRUE(program.wait_until([&] { return frames(program, c.rows, c.columns).empty(); }))
                << program.screen_text();
        }
        program.type("exit\r");
        EXPECT_EQ(program.wait_exit(), 0);
    }
}

}  // namespace
