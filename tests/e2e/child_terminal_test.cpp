// The component that runs a child on a pseudo-terminal and draws its screen
// into PC screen memory: what a child writes lands in the right cells with
// the right colours over what was there, keys reach it in the form it asked
// for, and no child (missing, endless, flooding, left running) holds it up.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bios_keys.h"
#include "platform/terminal/child_terminal.h"

using terminal::ChildTerminal;
using terminal::SCREEN_BYTES;

namespace {

long long now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

struct Screen {
    uint8_t bytes[SCREEN_BYTES];
    uint8_t& character(int row, int column) { return bytes[(row * 80 + column) * 2]; }
    uint8_t& attribute(int row, int column) { return bytes[(row * 80 + column) * 2 + 1]; }
    void put(int row, int column, const std::string& text, uint8_t attribute_byte) {
        for (size_t i = 0; i < text.size(); ++i) {
            character(row, column + int(i)) = uint8_t(text[i]);
            attribute(row, column + int(i)) = attribute_byte;
        }
    }
    void blank_row(int row) { put(row, 0, std::string(80, ' '), 0x07); }
};

std::string row_of(const uint8_t* cells, int row) {
    std::string line;
    for (int column = 0; column < 80; ++column) line += char(cells[(row * 80 + column) * 2]);
    return line;
}

// A screen the child is to write over: letters in yellow on blue, and a few
// cells whose bytes no terminal could give back (character 0 blinking, FFh).
Screen old_screen() {
    Screen screen;
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            screen.character(row, column) = uint8_t('a' + (row + column) % 26);
            screen.attribute(row, column) = 0x1E;
        }
    screen.put(5, 7, std::string(1, '\0'), 0x9E);
    screen.put(24, 79, "\xFF", 0x4F);
    return screen;
}

// Where each cell differs, as "row r column c: got XX/YY, want XX/YY".
std::string differences(const uint8_t* got, const Screen& want) {
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < SCREEN_BYTES; i += 2) {
        if (got[i] == want.bytes[i] && got[i + 1] == want.bytes[i + 1]) continue;
        if (++shown > 12) return out + "...\n";
        char line[96];
        snprintf(line, sizeof line, "row %zu column %zu: got %02X/%02X, want %02X/%02X\n",
                 i / 160, i % 160 / 2, got[i], got[i + 1], want.bytes[i], want.bytes[i + 1]);
        out += line;
    }
    return out;
}

std::string screen_text(const uint8_t* cells) {
    std::string all;
    for (size_t i = 0; i < SCREEN_BYTES; i += 2) {
        all += char(cells[i] ? cells[i] : ' ');
        if (i % 160 == 158) all += '\n';
    }
    return all;
}

// Pumps until the child has ended or the check passes; false on time-out.
bool pump_until(ChildTerminal& child, const std::function<bool()>& done, int ms = 10000) {
    long long until = now_ms() + ms;
    while (!done()) {
        if (now_ms() > until) return false;
        struct pollfd watched = {child.fd(), POLLIN, 0};
        if (child.running()) poll(&watched, 1, 20);
        child.pump();
    }
    return true;
}
bool run_to_end(ChildTerminal& child, int ms = 10000) {
    return pump_until(child, [&] { return !child.running(); }, ms);
}

std::string temporary_file(const std::string& bytes) {
    char pattern[] = "/tmp/qdk-child-XXXXXX";
    int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    return pattern;
}

struct DrawCase {
    const char* what;
    std::string output;   // what the child writes, byte for byte
    int row, column;      // the cursor when it starts
    std::function<void(Screen&)> expect;   // the old screen as it should become
    int cursor_row, cursor_column;
};

TEST(ChildTerminal, WhatTheChildWritesLandsInTheCellsOverTheOldScreen) {
    const DrawCase cases[] = {
        {"text at the cursor, the rest untouched", "AB\n", 3, 10,
         [](Screen& s) { s.put(3, 10, "AB", 0x07); }, 4, 0},
        {"colours: ANSI order to CGA, bold bright, reverse, 16 and 24-bit, blink",
         "\x1B[31mC\x1B[1;44mD\x1B[0m\x1B[7mE\x1B[0m\x1B[92mF\x1B[38;2;255;255;85mG"
         "\x1B[5;42mH\x1B[0m\x1B[38;5;196mI\x1B[0m",
         5, 20,
         [](Screen& s) {
             s.put(5, 20, "C", 0x04);
             s.put(5, 21, "D", 0x1C);
             s.put(5, 22, "E", 0x70);
             s.put(5, 23, "F", 0x0A);
             s.put(5, 24, "G", 0x0E);
             s.put(5, 25, "H", 0xAE);
             s.put(5, 26, "I", 0x04);   // FF0000 is nearest AA0000
         },
         5, 27},
        {"UTF-8 as code page 437; no glyph, a question mark",
         "\xC3\xA9\xE2\x94\x82\xE2\x98\xBA\xE2\x82\xAC\xE6\xBC\xA2x", 6, 0,
         [](Screen& s) {
             s.put(6, 0, "\x82\xB3\x01?? x", 0x07);
         },
         6, 7},
        {"escape sequences and controls are no cells: a title, a move, an erased line",
         "\x1B]0;title\x07\x01\x02\x1B[10;20HX\x1B[2KY", 0, 0,
         [](Screen& s) {
             s.blank_row(9);
             s.put(9, 20, "Y", 0x07);
         },
         9, 21},
        {"a cleared screen", "\x1B[2J\x1B[HZ", 12, 40,
         [](Screen& s) {
             for (int row = 0; row < 25; ++row) s.blank_row(row);
             s.put(0, 0, "Z", 0x07);
         },
         0, 1},
        {"scrolling at the bottom moves the old screen up, bytes and all", "one\ntwo\n", 24, 0,
         [](Screen& s) {
             Screen old = s;
             old.put(24, 0, "one", 0x07);
             for (int row = 0; row < 23; ++row)
                 for (int column = 0; column < 80; ++column) {
                     s.character(row, column) = old.character(row + 2, column);
                     s.attribute(row, column) = old.attribute(row + 2, column);
                 }
             s.blank_row(23);
             s.put(23, 0, "two", 0x07);
             s.blank_row(24);
         },
         24, 0},
        {"inserted characters push the old row right", "\x1B[3@", 2, 0,
         [](Screen& s) {
             Screen old = s;
             for (int column = 3; column < 80; ++column) {
                 s.character(2, column) = old.character(2, column - 3);
                 s.attribute(2, column) = old.attribute(2, column - 3);
             }
             s.put(2, 0, "   ", 0x07);
         },
         2, 0},
        {"a deleted line pulls the old lines below it up", "\x1B[M", 5, 0,
         [](Screen& s) {
             Screen old = s;
             for (int row = 5; row < 24; ++row)
                 for (int column = 0; column < 80; ++column) {
                     s.character(row, column) = old.character(row + 1, column);
                     s.attribute(row, column) = old.attribute(row + 1, column);
                 }
             s.blank_row(24);
         },
         5, 0},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = temporary_file(c.output);
        Screen old = old_screen();
        ChildTerminal child;
        std::string error;
        ASSERT_TRUE(child.start({"cat", file}, "", old.bytes, c.row, c.column, error)) << error;
        ASSERT_TRUE(run_to_end(child));
        Screen want = old_screen();
        c.expect(want);
        EXPECT_EQ(differences(child.cells(), want), "") << screen_text(child.cells());
        EXPECT_EQ(child.cursor_row(), c.cursor_row);
        EXPECT_EQ(child.cursor_column(), c.cursor_column);
        EXPECT_TRUE(WIFEXITED(child.wait()));
        unlink(file.c_str());
    }
}

TEST(ChildTerminal, ABellAndAHiddenCursorAreReported) {
    std::string file = temporary_file("\x07\x07\x1B[?25l");
    Screen old = old_screen();
    ChildTerminal child;
    std::string error;
    ASSERT_TRUE(child.start({"cat", file}, "", old.bytes, 0, 0, error)) << error;
    ASSERT_TRUE(run_to_end(child));
    EXPECT_EQ(child.take_bells(), 2);
    EXPECT_EQ(child.take_bells(), 0);
    EXPECT_FALSE(child.cursor_visible());
    unlink(file.c_str());
}

// The child runs where it is told, on a terminal of 80 x 25 that says it is an xterm.
TEST(ChildTerminal, TheChildSeesAnXtermOf80By25InItsDirectory) {
    Screen old = old_screen();
    ChildTerminal child;
    std::string error;
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "echo \"$TERM $(stty size) $(pwd)\""}, "/tmp",
                            old.bytes, 0, 0, error))
        << error;
    ASSERT_TRUE(run_to_end(child));
    EXPECT_EQ(row_of(child.cells(), 0).substr(0, 24),
              "xterm-256color 25 80 /tm");
}

// A descriptor the caller left open for itself does not reach the child:
// the child's own are its terminal (0, 1, 2) and what it opens itself.
TEST(ChildTerminal, TheChildGetsNoDescriptorButItsTerminal) {
    int leaked = open("/dev/null", O_RDONLY);   // not closed at an exec
    ASSERT_GE(leaked, 3);
    Screen old = old_screen();
    ChildTerminal child;
    std::string error;
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "echo $(ls /proc/self/fd)"}, "", old.bytes, 0, 0,
                            error));
    ASSERT_TRUE(run_to_end(child));
    close(leaked);
    // ls shows its own 0, 1, 2 (the pipe to the shell) and 3 (the directory it reads).
    // The old screen's "h" follows: the line is written over, not erased.
    EXPECT_EQ(row_of(child.cells(), 0).substr(0, 8), "0 1 2 3h") << screen_text(child.cells());
}

struct KeyCase {
    const char* what;
    const char* mode;            // what the child sends its terminal first
    std::vector<uint16_t> keys;  // BIOS key codes pressed
    const char* bytes;           // what the child reads, as od prints it
};

// The child puts its terminal in raw mode and prints the bytes it reads.
TEST(ChildTerminal, KeysReachTheChildInTheFormItAskedFor) {
    const KeyCase cases[] = {
        {"Up in normal cursor mode", "", {KEY_UP}, "1b 5b 41"},
        {"Up in application cursor mode", "\\033[?1h", {KEY_UP}, "1b 4f 41"},
        {"F1", "", {KEY_F1}, "1b 4f 50"},
        {"Ctrl-Left", "", {key_code(SCAN_CTRL_LEFT)}, "1b 5b 31 3b 35 44"},
        {"Ctrl-C as its control character", "", {ctrl_letter_key('c')}, "03"},
        {"Return, Backspace, a code page 437 letter as UTF-8", "",
         {KEY_ENTER, KEY_BACKSPACE, key_code(0, 0x82)}, "0d 7f c3 a9"},
        {"Alt-X as Esc x", "", {key_code(typing_scan('x'))}, "1b 78"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        int count = int((strlen(c.bytes) + 1) / 3);
        std::string script = std::string("stty raw -echo; printf '") + c.mode +
                             "ready\\r\\n'; od -An -tx1 -N" + std::to_string(count);
        Screen old = old_screen();
        ChildTerminal child;
        std::string error;
        ASSERT_TRUE(child.start({"/bin/sh", "-c", script}, "", old.bytes, 0, 0, error)) << error;
        auto row_text = [&](int row) {
            return row_of(child.cells(), row);
        };
        ASSERT_TRUE(pump_until(child, [&] { return row_text(0).starts_with("ready"); }))
            << screen_text(child.cells());
        for (uint16_t key : c.keys) child.send_key({key, 0});
        ASSERT_TRUE(run_to_end(child)) << screen_text(child.cells());
        EXPECT_EQ(row_text(1).substr(0, strlen(c.bytes) + 1), std::string(" ") + c.bytes)
            << screen_text(child.cells());
    }
}

// The child's terminal has the settings it is given (the user's terminal's):
// here an interrupt character of Ctrl-X and UTF-8 erasing.
TEST(ChildTerminal, TheChildsTerminalHasTheSettingsGiven) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios modes;
    ASSERT_EQ(tcgetattr(slave, &modes), 0);
    close(master);
    close(slave);
    modes.c_cc[VINTR] = 0x18;
    modes.c_iflag |= IUTF8;
    Screen old = old_screen();
    ChildTerminal child;
    child.use_modes(modes);
    std::string error;
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "stty -a | tr ';' '\\n' | grep intr | tr -d ' '; "
                                          "stty -a | tr ' ' '\\n' | grep -x -e iutf8 -e -iutf8"},
                            "", old.bytes, 0, 0, error));
    ASSERT_TRUE(run_to_end(child));
    EXPECT_EQ(row_of(child.cells(), 0).substr(0, 7), "intr=^X") << screen_text(child.cells());
    EXPECT_EQ(row_of(child.cells(), 1).substr(0, 5), "iutf8") << screen_text(child.cells());
}

TEST(ChildTerminal, AnInteractiveProgramGetsItsLine) {
    Screen old = old_screen();
    ChildTerminal child;
    std::string error;
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "printf 'name? '; read line; echo \"got:$line\""},
                            "", old.bytes, 0, 0, error));
    auto row_text = [&](int row) { return row_of(child.cells(), row); };
    ASSERT_TRUE(pump_until(child, [&] { return row_text(0).starts_with("name? "); }));
    for (char c : std::string("abc")) child.send_key({typed_key(c), 0});
    child.send_key({KEY_ENTER, 0});
    ASSERT_TRUE(run_to_end(child));
    EXPECT_EQ(row_text(0).substr(0, 9), "name? abc");   // echoed by the terminal
    EXPECT_EQ(row_text(1).substr(0, 7), "got:abc");
}

TEST(ChildTerminal, AMillionLinesEndWithTheLastScreenfulShown) {
    Screen old = old_screen();
    ChildTerminal child;
    std::string error;
    ASSERT_TRUE(child.start({"seq", "1", "1000000"}, "", old.bytes, 0, 0, error));
    long long started = now_ms();
    ASSERT_TRUE(run_to_end(child, 60000));
    EXPECT_EQ(row_of(child.cells(), 0).substr(0, 7), "999977 ");
    EXPECT_EQ(row_of(child.cells(), 23), "1000000" + std::string(73, ' '));
    EXPECT_EQ(row_of(child.cells(), 24), std::string(80, ' '));
    EXPECT_EQ(child.cursor_row(), 24);
    RecordProperty("milliseconds", int(now_ms() - started));
}

TEST(ChildTerminal, AMissingProgramDoesNotStartAndAMissingCommandIsTheShellsMessage) {
    Screen old = old_screen();
    {
        ChildTerminal child;
        std::string error;
        EXPECT_FALSE(child.start({"/no/such/program"}, "", old.bytes, 0, 0, error));
        EXPECT_EQ(error, "/no/such/program: No such file or directory");
        EXPECT_FALSE(child.running());
    }
    ChildTerminal child;
    std::string error;
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "no-such-command-anywhere"}, "", old.bytes, 3, 0,
                            error));
    ASSERT_TRUE(run_to_end(child));
    EXPECT_NE(row_of(child.cells(), 3).find("not found"),
              std::string::npos)
        << screen_text(child.cells());
    int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 127);
}

// A command that runs long ends with Ctrl-C typed to it; one still running
// when the caller gives up is hung up; one that leaves a program behind on
// the terminal is not waited for.
TEST(ChildTerminal, NoCommandHoldsTheCallerUp) {
    Screen old = old_screen();
    {
        ChildTerminal child;
        std::string error;
        // Started means running: start returns once the program is in place.
        ASSERT_TRUE(child.start({"sleep", "30"}, "", old.bytes, 0, 0, error));
        child.send_key({ctrl_letter_key('c'), 0});
        long long sent = now_ms();
        ASSERT_TRUE(run_to_end(child, 5000));
        EXPECT_LT(now_ms() - sent, 2000);
        EXPECT_TRUE(WIFSIGNALED(child.wait()));
    }
    {
        ChildTerminal child;
        std::string error;
        ASSERT_TRUE(child.start({"sleep", "30"}, "", old.bytes, 0, 0, error));
        long long asked = now_ms();
        int status = child.wait();
        EXPECT_LT(now_ms() - asked, 3000);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    {
        ChildTerminal child;
        std::string error;
        ASSERT_TRUE(child.start({"/bin/sh", "-c", "sleep 30 & echo done"}, "", old.bytes, 0, 0,
                                error));
        long long started = now_ms();
        ASSERT_TRUE(run_to_end(child, 5000));
        EXPECT_LT(now_ms() - started, 2000);
        EXPECT_EQ(row_of(child.cells(), 0).substr(0, 4), "done");
    }
}

}  // namespace

namespace {

ChildTerminal::Screen shell_screen(int rows, int columns) {
    ChildTerminal::Screen screen;
    screen.rows = rows;
    screen.columns = columns;
    return screen;
}

// A row of a screen of any width, without the blanks that end it.
std::string grid_row(const ChildTerminal& child, int row) {
    std::string line;
    for (int column = 0; column < child.columns(); ++column)
        line += char(child.cells()[(row * child.columns() + column) * 2]);
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

}  // namespace

// A shell's screen: of the size asked for, with the variables given, an
// alternate screen that gives the main one back, and a resize that keeps
// the cursor's row the last one in view.
TEST(ChildTerminal, AShellsScreenHasItsSizeAnAlternateScreenAndFollowsResizes) {
    ChildTerminal child;
    std::string error;
    ChildTerminal::Screen screen = shell_screen(6, 30);
    screen.environment = {{"QDK_MARK", "here"}};
    const std::string script =
        "echo \"$(stty size) $QDK_MARK\"; echo two; echo three; echo four; "
        "printf '\\033[?1049h\\033[HALTERNATE'; read x; printf '\\033[?1049l'; read y; stty size";
    ASSERT_TRUE(child.start({"/bin/sh", "-c", script}, screen, error)) << error;
    ASSERT_TRUE(pump_until(child, [&] { return grid_row(child, 0) == "ALTERNATE"; }))
        << grid_row(child, 0);
    EXPECT_EQ(grid_row(child, 1), "");
    child.send_bytes("\r", 1);
    ASSERT_TRUE(pump_until(child, [&] { return grid_row(child, 0) == "6 30 here"; }))
        << grid_row(child, 0);
    EXPECT_EQ(grid_row(child, 3), "four");
    EXPECT_EQ(child.cursor_row(), 4);

    child.resize(3, 20);
    EXPECT_EQ(child.rows(), 3);
    EXPECT_EQ(child.columns(), 20);
    EXPECT_EQ(grid_row(child, 0), "three") << "the rows above the cursor's moved up";
    EXPECT_EQ(grid_row(child, 1), "four");
    EXPECT_EQ(child.cursor_row(), 2);
    child.send_bytes("\r", 1);
    ASSERT_TRUE(run_to_end(child));
    EXPECT_EQ(grid_row(child, 1), "3 20") << "the child's terminal has the new size";
}

namespace {

// One step of a child's output or of the screen around it.
struct Step {
    std::string output;        // drawn as the child's output
    int rows = 0, columns = 0;  // then, when not 0, the screen's new size
};

void run_steps(ChildTerminal& child, const std::vector<Step>& steps) {
    child.open(shell_screen(25, 80));
    for (const Step& step : steps) {
        child.draw(step.output.data(), step.output.size());
        if (step.rows) child.resize(step.rows, step.columns);
    }
}

// Runs the steps on a shell's screen of 25 x 80 in a process of its own, so
// that a crash or an endless loop is a failure and not the end of the tests;
// true when they all ended within the time.
bool survives(const std::vector<Step>& steps, int ms = 5000) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(unsigned(ms / 1000 + 1));
        ChildTerminal child;
        run_steps(child, steps);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct HostileCase {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> rows;   // the screen's first rows afterwards
    int cursor_row, cursor_column;
};

}  // namespace

// Output that would corrupt the emulator's memory or hang it: each is drawn
// in a process of its own (it must end, in time), then again here for what it
// left on the screen.
TEST(ChildTerminal, NoOutputCrashesOrHangsTheScreen) {
    const std::string colons = "\x1B[" + std::string(17, ':') + "mhello\r\n";
    std::string parameters = "\x1B[";
    for (int i = 1; i <= 20; ++i) parameters += std::to_string(i) + ";";
    const HostileCase cases[] = {
        {"17 colons in a sequence: dropped, the text after it shown", {{colons}}, {"hello"}, 1, 0},
        {"20 parameters: dropped", {{parameters + "mhello"}}, {"hello"}, 0, 5},
        {"16 parameters: the most the emulator holds, still done",
         {{"\x1B[3;4;1;1;1;1;1;1;1;1;1;1;1;1;1;1Hx"}}, {"", "", "   x"}, 2, 4},
        {"a parameter of many digits counts as the largest",
         {{"\x1B[99999999999999999999999;3Hx"}}, {}, 24, 3},
        {"repeat with nothing printed before it: nothing", {{"\x1B[bX\x1B[3b"}}, {"XXXX"}, 0, 4},
        {"repeat after a control: nothing", {{"A\r\n\x1B[5bB"}}, {"A", "B"}, 1, 1},
        {"repeat after a character: as many copies as printed, at most a row's width",
         {{"A\x1B[3bB\x1B[999b\r\n"}}, {"AAAA" + std::string(76, 'B'), "BBBBB"}, 2, 0},
        {"repeat after a C1 control written as UTF-8: the replacement character",
         {{"\xC2\x85\x1B[2b"}}, {"???"}, 0, 3},
        // (A shell's screen is 2 columns wide at least.)
        {"a cursor saved on a large screen, restored on 1 x 1", {{"\x1B[20;5H\x1B" "7", 1, 1}, {"\x1B" "8Z"}},
         {" Z"}, 0, 1},
        {"the same, then erasing", {{"\x1B[20;5H\x1B" "7", 1, 1}, {"\x1B" "8\x1B[K\x1B[1JY", 3, 1}}, {" Y"}, 0, 1},
        {"scrolling margins beyond the screen after it shrank to 3 x 1",
         {{"\x1B[5;10r\x1B[10;70H", 3, 1}, {"\n\n\n\x1B" "M\x1B[L\x1B[M\x1B[@\x1B[Pq"}}, {"", " q", ""}, 1, 1},
        {"a resize inside a sequence: the sequence dropped, its line feeds done on the new margins",
         {{"\x1B[5;9r\x1B[9;1H\x1B[", 3, 10}, {"\n\n1Hq"}}, {"", "", "q"}, 2, 1},
        {"the main screen's cursor, from a larger screen, back on 1 x 1",
         {{"\x1B[20;5H\x1B[?1049h", 1, 1}, {"\x1B[?1049lV"}}, {" V"}, 0, 1},
        {"a double-width line on a screen 1 wide", {{"", 1, 1}, {"\x1B#6\x1B[KW"}}, {"W"}, 0, 0},
        {"a status request the emulator does not know: no answer, no crash",
         {{"\x1BP$qx\x1B\\ok"}}, {"ok"}, 0, 2},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        bool survived = survives(c.steps);
        EXPECT_TRUE(survived);
        if (!survived) continue;
        ChildTerminal child;
        run_steps(child, c.steps);
        for (size_t row = 0; row < c.rows.size(); ++row) EXPECT_EQ(grid_row(child, int(row)), c.rows[row]);
        EXPECT_EQ(child.cursor_row(), c.cursor_row);
        EXPECT_EQ(child.cursor_column(), c.cursor_column);
    }
}

// The worst of each kind, megabytes of it, drawn in bounded time: repeats,
// combining marks on one character, sequences at their limits, resizes.
TEST(ChildTerminal, ALongHostileOutputIsDrawnInBoundedTime) {
    std::string flood;
    for (int i = 0; i < 200000; ++i) flood += "A\x1B[999b";
    flood += "e";
    for (int i = 0; i < 200000; ++i) flood += "\xCC\x81\x1B[m";   // a mark, then a sequence
    for (int i = 0; i < 20000; ++i) flood += "\x1B[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m";
    for (int i = 0; i < 20000; ++i) flood += "\x1B" "7\x1B[5;20r\x1B" "8\n";
    long long started = now_ms();
    std::vector<Step> steps;
    for (size_t at = 0; at < flood.size(); at += 65536)
        steps.push_back({flood.substr(at, 65536), at % 3 == 0 ? 3 : 25, at % 3 == 0 ? 1 : 80});
    EXPECT_TRUE(survives(steps, 20000));
    RecordProperty("milliseconds", int(now_ms() - started));
    EXPECT_LT(now_ms() - started, 20000) << flood.size() << " bytes";
}

// A child that asks the terminal where the cursor is, over and over, and
// never reads the answers: at most a bound of them wait; keys never drop.
TEST(ChildTerminal, AnswersToAChildThatNeverReadsAreBounded) {
    ChildTerminal child;
    child.open(shell_screen(25, 80));
    std::string queries;
    for (int i = 0; i < 100000; ++i) queries += "\x1B[6n";
    child.draw(queries.data(), queries.size());
    EXPECT_LE(child.bytes_to_write(), ChildTerminal::MOST_WAITING_ANSWERS);
    EXPECT_GT(child.bytes_to_write(), 0u);
    size_t answers = child.bytes_to_write();
    for (int i = 0; i < 2000; ++i) child.send_key({KEY_UP, 0});
    EXPECT_EQ(child.bytes_to_write(), answers + 2000 * 3);
}

// A key's echo is drawn as soon as the child's output has been read to its
// end; only a flood waits for the next frame.
TEST(FramePacer, AnEchoIsDrawnAtOnceAFloodOnceAFrame) {
    terminal::FramePacer pacer;
    pacer.drawn(1000);
    EXPECT_TRUE(pacer.due(1, true, 1003)) << "an echo 3 ms after the last draw";
    pacer.drawn(1003);
    EXPECT_FALSE(pacer.due(65536, false, 1005)) << "more is waiting";
    EXPECT_FALSE(pacer.due(100, true, 1008)) << "read to the end, but after a flood";
    EXPECT_TRUE(pacer.due(0, false, 1003 + terminal::FramePacer::FRAME_MS)) << "a frame has passed";
    pacer.drawn(1020);
    EXPECT_TRUE(pacer.due(2, true, 1021)) << "the flood is over";
}

namespace {

// The cells of a libvterm screen fed every byte, as ChildTerminal::shadow_cell gives them.
std::vector<std::string> reference_cells(const std::string& bytes, int rows, int columns) {
    ChildTerminal reference;
    reference.open(shell_screen(rows, columns));
    std::vector<std::string> cells;
    // Byte by byte: no run of lines is ever whole in one helping.
    for (char c : bytes) reference.draw(&c, 1);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) cells.push_back(reference.shadow_cell(row, column));
    cells.push_back(std::to_string(reference.cursor_row()) + "," + std::to_string(reference.cursor_column()));
    return cells;
}

}  // namespace

// A flood of lines reaches the shadow without the lines that only scroll off;
// its screen, cursor and pen end as they would with every line drawn.
TEST(ChildTerminal, AFloodOfLinesEndsInTheShadowAsIfEveryLineWereDrawn) {
    std::string lines, short_lines;
    for (int i = 0; i < 3000; ++i) short_lines += std::to_string(i) + "\r\n";
    for (int i = 0; i < 3000; ++i) lines += "line " + std::to_string(i) + (i % 7 ? "" : " \xE4\xB8\xAD\xE6\x96\x87 wide and long enough to wrap at thirty") + "\r\n";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short lines", short_lines},
        {"plain lines after colours", "\x1B[31;44mred\x1B[0m\r\n" + lines + "\x1B[1mlast"},
        {"lines with a bare line feed among them", lines.substr(0, 5000) + "bare\n" + lines},
        {"lines in a scrolling region", "\x1B[3;8r\x1B[8;1H" + lines + "\x1B[r"},
        {"lines on the alternate screen", "\x1B[?1049h" + lines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildTerminal child;
        child.open(shell_screen(12, 30));
        child.draw(c.bytes.data(), c.bytes.size());
        std::vector<std::string> want = reference_cells(c.bytes, 12, 30), got;
        for (int row = 0; row < 12; ++row)
            for (int column = 0; column < 30; ++column) got.push_back(child.shadow_cell(row, column));
        got.push_back(std::to_string(child.cursor_row()) + "," + std::to_string(child.cursor_column()));
        EXPECT_EQ(got, want);
    }
}

// Passed through to a terminal (here a pipe), the shell's output can be
// held at the first point between two sequences, so that bytes of our own
// never land inside one; a sequence that never ends is cut: the terminal
// gets CAN, and the rest of it reaches neither the terminal nor the shadow.
TEST(ChildTerminal, PassedThroughOutputIsHeldBetweenSequencesAndAnOpenOneIsCut) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    auto terminal_got = [&] {
        char buffer[256];
        ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, size_t(got)) : std::string();
    };
    ChildTerminal::Screen screen = shell_screen(5, 20);
    screen.pass_through = pipe_ends[1];
    ChildTerminal child;
    child.open(screen);

    child.draw("ab\x1B[3", 5);
    EXPECT_EQ(terminal_got(), "ab\x1B[3") << "bytes pass as they come";
    EXPECT_FALSE(child.at_boundary());
    child.hold_at_boundary(true);
    child.draw("1mcd", 4);
    EXPECT_EQ(terminal_got(), "1m") << "held right after the sequence's end";
    EXPECT_TRUE(child.at_boundary());

    ChildTerminal open_title;
    open_title.open(screen);
    open_title.draw("x\x1B]0;a title that never ends", 27);
    terminal_got();
    std::string cut;
    open_title.cut_sequence(cut);
    EXPECT_EQ(cut, "\x18");
    EXPECT_TRUE(open_title.at_boundary());
    open_title.draw(" still the title\x07y", 18);
    EXPECT_EQ(terminal_got(), "y") << "the rest of the title is dropped";
    EXPECT_EQ(grid_row(open_title, 0), "xy");
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}
