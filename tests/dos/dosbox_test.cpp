// QDK.EXE in DOSBox: KEYDRV.EXE runs it with scripted keys, QDK.EXE records
// the screen at each key read (QDK_JOURNAL), and the screens are compared
// with the same table of expected screens as the tests on Linux. PROBE.EXE
// reports what the platform operations behind the screens return. DOSBox
// runs headless; every run is bounded in time so that a hang fails the test.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/platform.h"
#include "shared/expected_screens.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t SCREEN_BYTES = SCREEN_COLUMNS * SCREEN_ROWS * 2;
constexpr size_t ENTRY_BYTES = SCREEN_BYTES + 4;   // screen, cursor position, cursor shape

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// One DOSBox session in a folder of its own, mounted as C:.
struct Session {
    fs::path folder;
    std::vector<std::string> screens;   // journal entries, each ENTRY_BYTES long
    std::string exit_code;              // as KEYDRV wrote it, "" when it did not
    std::string output;                 // the standard output of the program run
    int dosbox_status = -1;

    explicit Session(const std::string& name) : folder(fs::path(DOS_RUNS_DIR) / name) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* program : {"QDK.EXE", "KEYDRV.EXE", "PROBE.EXE"})
            fs::copy_file(fs::path(DOS_BUILD_DIR) / program, folder / program);
    }

    void write_keys(const std::vector<uint16_t>& keys) {
        std::string bytes;
        for (uint16_t key : keys) {
            bytes += char(key & 0xFF);
            bytes += char(key >> 8);
        }
        write_file(folder / "KEYS.BIN", bytes);
    }

    // The configuration: no sound, fastest CPU, C: on the folder, the
    // commands (lines) run with the journal on, and the end of DOSBox.
    fs::path write_config(const std::string& commands) {
        std::ostringstream config;
        config << "[sdl]\noutput=surface\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
               << "[cpu]\ncycles=max\n[autoexec]\nmount c \"" << folder.string() << "\"\nc:\n"
               << "set QDK_JOURNAL=C:\\JOURNAL.BIN\n"
               << commands << "exit\n";
        fs::path path = folder / "dosbox.conf";
        write_file(path, config.str());
        return path;
    }

    void collect() {
        std::string journal = read_file(folder / "JOURNAL.BIN");
        for (size_t at = 0; at + ENTRY_BYTES <= journal.size(); at += ENTRY_BYTES)
            screens.push_back(journal.substr(at, ENTRY_BYTES));
        exit_code = read_file(folder / "EXIT.TXT");
        output = read_file(folder / "OUTPUT.TXT");
    }

    // Runs KEYDRV (with its options) on QDK.EXE headless, at most a minute.
    void run(const std::string& driver_options, const std::vector<uint16_t>& keys) {
        write_keys(keys);
        run_commands("KEYDRV.EXE " + driver_options + " KEYS.BIN EXIT.TXT QDK.EXE > OUTPUT.TXT\n");
    }

    void run_commands(const std::string& commands) {
        fs::path config = write_config(commands);
        std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf '" +
                              config.string() + "' -noconsole > '" + (folder / "dosbox.log").string() +
                              "' 2>&1";
        dosbox_status = system(command.c_str());
        collect();
    }

    expected::CellReader cells(size_t entry) const {
        const std::string& screen = screens.at(entry);
        return [&screen](int column, int row) {
            size_t at = size_t((row * SCREEN_COLUMNS + column) * 2);
            return uint16_t(uint8_t(screen[at]) | uint8_t(screen[at + 1]) << 8);
        };
    }
};

std::vector<uint16_t> walk_keys() {
    std::vector<uint16_t> keys;
    for (const expected::Screen& screen : expected::walk())
        if (screen.keys.size() > keys.size()) keys = screen.keys;
    for (uint16_t key : expected::closing_keys()) keys.push_back(key);
    return keys;
}

bool starts_with(const std::vector<uint16_t>& all, const std::vector<uint16_t>& prefix) {
    return prefix.size() <= all.size() && std::equal(prefix.begin(), prefix.end(), all.begin());
}

// The walk through the start box and both menus, in the colour text mode
// (screen memory at B800h) and in the monochrome one (B000h).
struct Walk {
    const char* name;
    const char* driver_options;
};

void PrintTo(const Walk& walk, std::ostream* out) { *out << walk.name; }

class DosWalk : public testing::TestWithParam<Walk> {};

TEST_P(DosWalk, ShowsTheExpectedScreensAndEndsWithExitCodeZero) {
    Session session(std::string("walk_") + GetParam().name);
    std::vector<uint16_t> keys = walk_keys();
    session.run(GetParam().driver_options, keys);

    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    EXPECT_EQ(session.output, "");
    // One screen per key read: the program read every key and no more.
    ASSERT_EQ(session.screens.size(), keys.size());
    for (const expected::Screen& screen : expected::walk()) {
        ASSERT_TRUE(starts_with(keys, screen.keys)) << screen.name;
        EXPECT_EQ(expected::compare(screen, session.cells(screen.keys.size())), "");
    }
}

INSTANTIATE_TEST_SUITE_P(VideoModes, DosWalk,
                         testing::Values(Walk{"colour", ""}, Walk{"monochrome", "/M7"}),
                         [](const testing::TestParamInfo<Walk>& info) { return info.param.name; });

// Not an 80-column text mode: one line on standard output (CR LF ended, as
// DOS writes lines), exit code 1, and no key is read.
TEST(DosVideoMode, FortyColumnsEndsTheProgramWithItsMessage) {
    Session session("forty_columns");
    session.run("/M1", walk_keys());
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "1\r\n");
    EXPECT_EQ(session.output, "video must be in 80 column txt mode\r\n");
    EXPECT_TRUE(session.screens.empty());
}

// Real key events, sent by xdotool into the DOSBox window under Xvfb, reach
// the program through the BIOS keyboard path (no hook of int 16h).
TEST(DosRealKeys, ReturnEscapeAndQReachTheProgram) {
    Session session("real_keys");
    fs::path config = session.write_config("KEYDRV.EXE - EXIT.TXT QDK.EXE\n");
    std::string command = "timeout 120 '" REAL_KEYS_SCRIPT "' '" +
                          session.folder.string() + "' '" + config.string() + "' > '" +
                          (session.folder / "xvfb.log").string() + "' 2>&1";
    session.dosbox_status = system(command.c_str());
    session.collect();

    ASSERT_EQ(session.dosbox_status, 0) << "see " << session.folder / "xvfb.log";
    EXPECT_EQ(session.exit_code, "0\r\n");
    ASSERT_EQ(session.screens.size(), 3u);   // before Return, before Esc, before q
    const std::vector<expected::Screen>& walk = expected::walk();
    auto screen = [&walk](const char* name) {
        for (const expected::Screen& s : walk)
            if (std::string(s.name) == name) return s;
        ADD_FAILURE() << "no expected screen " << name;
        return walk.front();
    };
    EXPECT_EQ(expected::compare(screen("start box"), session.cells(0)), "");
    EXPECT_EQ(expected::compare(screen("first menu"), session.cells(1)), "");
    EXPECT_EQ(expected::compare(screen("quit dialog"), session.cells(2)), "");
}

// The text with its runs of "found " lines sorted: a directory search gives
// the entries in the order of the host's directory.
std::string entries_sorted(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    for (size_t start = 0; start < lines.size(); ++start) {
        size_t end = start;
        while (end < lines.size() && lines[end].rfind("found ", 0) == 0) ++end;
        std::sort(lines.begin() + long(start), lines.begin() + long(end));
        start = end;
    }
    std::string sorted;
    for (const std::string& line : lines) sorted += line;
    return sorted;
}

// The operations behind the screens, as PROBE.EXE reports them: the command
// tail split at blanks, drive and directory, environment values, the
// command-path search, files, the directory search, and the services of the
// resident core.
TEST(DosPlatform, OperationsGiveWhatTheProgramReliesOn) {
    Session session("platform");
    for (const char* directory : {"WORK/SUB/DIRA", "BIN1", "BIN2", "ROOTDIR"})
        fs::create_directories(session.folder / directory);
    for (const char* file : {"WORK/SUB/HERE.TXT", "WORK/SUB/DIRB.TXT", "WORK/HERE.TXT", "BIN1/HERE.TXT",
                             "BIN1/DIRA", "BIN2/ONPATH.TXT", "ROOTDIR/ROOT.TXT"})
        write_file(session.folder / file, "x");
    session.run_commands(
        "cd \\WORK\\SUB\n"
        "set PATH=C:\\NOPE;C:\\BIN1;;C:\\BIN2\\;\\ROOTDIR\n"
        "set PROBE=some value\n"
        "C:\\PROBE.EXE  one   /r  Three > C:\\OUTPUT.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;

    const char* expected =
        "arguments: 3\r\n"
        "argument: one\r\n"
        "argument: /r\r\n"
        "argument: Three\r\n"
        "drive: C\r\n"
        "directory: WORK\\SUB\r\n"
        "directory in 3 characters: (too long)\r\n"
        "environment PATH: C:\\NOPE;C:\\BIN1;;C:\\BIN2\\;\\ROOTDIR\r\n"
        "environment PROBE: some value\r\n"
        "environment PROBE: (none)\r\n"
        "environment PROB: (none)\r\n"
        "environment MISSING: (none)\r\n"
        // The current directory comes before the PATH.
        "search HERE.TXT: C:\\WORK\\SUB\\HERE.TXT\r\n"
        "search ONPATH.TXT: C:\\BIN2\\ONPATH.TXT\r\n"
        "search ROOT.TXT: C:\\ROOTDIR\\ROOT.TXT\r\n"
        "search MISSING.TXT: (none)\r\n"
        "search DIRA: C:\\BIN1\\DIRA\r\n"
        "search \\WORK\\HERE.TXT: C:\\WORK\\HERE.TXT\r\n"
        "create: ok\r\n"
        "write: 5\r\n"
        "tell after write: 5\r\n"
        "tell after open for append: 5\r\n"
        "seek: ok\r\n"
        "read count: 5\r\n"
        "read text: world\r\n"
        "read at end: 0\r\n"
        "write to a file open for reading: -1\r\n"
        "tell after create of an existing file: 0\r\n"
        "rename: ok\r\n"
        "open of the old name: refused\r\n"
        "open for append of a missing file: refused\r\n"
        "open of the device CON: refused\r\n"
        "create of the device NUL: refused\r\n"
        "find ?.TXT\r\n"
        "found G.TXT file 5\r\n"
        "find DIR*.* with directories\r\n"
        "found DIRA directory\r\n"
        "found DIRB.TXT file\r\n"
        "find of a missing pattern: none\r\n"
        "delete: ok\r\n"
        "delete again: failed\r\n"
        "read of a closed handle: -1\r\n"
        "vector set and read back: yes\r\n"
        "current process is ours: yes\r\n"
        "disk transfer area set and read back: yes\r\n"
        "break checking on, off: yes\r\n"
        "busy flag clear outside DOS: yes\r\n"
        "memory blocks chained: yes\r\n"
        "memory block of ours found: yes\r\n"
        "command run: yes\r\n"
        "command wrote: ran\r\n"
        "line one\r\n"
        "line two\r\n";
    EXPECT_EQ(entries_sorted(session.output), expected);
}

// Keystrokes stored into the BIOS buffer come before the typed ones (here the
// key script of KEYDRV), and the buffer holds 15.
TEST(DosKeyboard, StoredKeystrokesComeFirstAndTheBufferHoldsFifteen) {
    Session session("keyboard");
    session.write_keys({KEY_ENTER, KEY_F1});
    session.run_commands("KEYDRV.EXE KEYS.BIN EXIT.TXT PROBE.EXE /K > OUTPUT.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    EXPECT_EQ(session.output,
              "keystrokes stored of 16: 15\r\n"
              "keys read: 1061 1162 1263 1364 1465 1566 1667 1768 1869 196A 1A6B 1B6C 1C6D 1D6E 1E6F "
              "1C0D 3B00 \r\n"
              "shift state: 0\r\n");
}

}  // namespace

// QDK DEMO loads the DOS demo configuration (DEMO.QDC beside its help file
// and index) at start-up: the first menu shows its name and options.
TEST(DosConfigure, TheDemoConfigurationShowsItsMenuNameAndOptions) {
    Session session("demo");
    fs::path samples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "samples" / "dos";
    for (const char* name : {"DEMO.QDC", "DEMO.QDH", "DEMO.QDX"})
        fs::copy_file(samples / name, session.folder / name);
    session.write_keys({KEY_ENTER, KEY_ESC, typed_key('q')});   // start box, Esc, quit dialog
    session.run_commands("KEYDRV.EXE KEYS.BIN EXIT.TXT QDK.EXE DEMO > OUTPUT.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    ASSERT_EQ(session.screens.size(), 3u) << "no box may come before the start box";
    std::string menu;
    for (size_t at = 0; at < SCREEN_BYTES; at += 2) menu += session.screens[1][at];
    for (const char* text : {"DOS Desk", "<1> Files", "<2> System", "<3> Time", "<4> Help"})
        EXPECT_NE(menu.find(text), std::string::npos) << text;
    // Loading changes no file of the configuration.
    EXPECT_EQ(read_file(session.folder / "DEMO.QDC"), read_file(samples / "DEMO.QDC"));
}
