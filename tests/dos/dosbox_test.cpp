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
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/platform.h"
#include "shared/expected_screens.h"
#include "shared/platform_probe_expected.h"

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
    std::string machine = "";           // more configuration sections, "[dos]\nxms=false\n"

    explicit Session(const std::string& name) : folder(fs::path(DOS_RUNS_DIR) / name) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* program : {"QDK.EXE", "KEYDRV.EXE", "PROBE.EXE", "SAVETEST.EXE", "HELPTEST.EXE"})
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
               << "[cpu]\ncycles=max\n" << machine << "[autoexec]\nmount c \"" << folder.string() << "\"\nc:\n"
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

// Runs the commands in DOSBox under Xvfb and sends the real key events
// (xdotool names; +KEY for one sent without waiting for a screen).
void run_with_real_keys(Session& session, const std::string& commands, const std::vector<std::string>& keys) {
    for (const char* program : {"WAITER.EXE", "MEMCHK.EXE"})
        fs::copy_file(fs::path(DOS_BUILD_DIR) / program, session.folder / program);
    fs::path config = session.write_config(commands);
    std::string command = "timeout 150 '" REAL_KEYS_SCRIPT "' '" + session.folder.string() + "' '" + config.string() + "'";
    for (const std::string& key : keys) command += " '" + key + "'";
    command += " > '" + (session.folder / "xvfb.log").string() + "' 2>&1";
    session.dosbox_status = system(command.c_str());
    session.collect();
}

std::string characters_of(const std::string& screen) {
    std::string characters;
    for (size_t at = 0; at < SCREEN_BYTES; at += 2) characters += screen[at];
    return characters;
}

// What MEMCHK wrote: the four vectors, then the memory blocks.
struct FillRun {
    long offset, length;   // bytes from the start of the resident copy's block
};
struct MemoryRecord {
    std::string vectors;
    std::vector<std::string> blocks;   // "M owner size NAME"
    std::vector<FillRun> fills;        // the resident copy's never used stack bytes
};

std::vector<MemoryRecord> memory_records(const std::string& text) {
    std::vector<MemoryRecord> records;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("vectors ", 0) == 0)
            records.push_back({line.substr(8), {}, {}});
        else if (line.rfind("fill ", 0) == 0 && !records.empty()) {
            std::istringstream numbers(line.substr(5));
            FillRun run;
            numbers >> run.offset >> run.length;
            records.back().fills.push_back(run);
        } else if (line != "end" && !records.empty())
            // A free block (owner 0000) keeps whatever name its last owner
            // left in it: only its place and size tell.
            records.back().blocks.push_back(line.compare(2, 4, "0000") == 0 ? line.substr(0, 12) : line);
    }
    return records;
}

// The size in bytes of the resident copy's program block, 0 when there is none.
long resident_bytes(const MemoryRecord& record) {
    for (const std::string& block : record.blocks)
        if (block.size() > 12 && block.substr(12, 3) == "QDK") return std::stol(block.substr(7, 4), nullptr, 16) * 16;
    return 0;
}

// The value of a symbol the link map of QDK.EXE gives ("0x... NAME = ..."),
// -1 when it has none.
long map_symbol(const std::string& name) {
    std::istringstream map(read_file(fs::path(DOS_BUILD_DIR) / "qdk_dos.map"));
    for (std::string line; std::getline(map, line);) {
        std::istringstream words(line);
        std::string value, symbol, equals;
        if (words >> value >> symbol >> equals && symbol == name && equals == "=" && value.rfind("0x", 0) == 0)
            return std::stol(value, nullptr, 16);
    }
    return -1;
}

// The stack's deepest use, read from its fill pattern: the pop-up and, once
// resident, the interrupt handlers run on the stack that ends with the
// block; it starts after the zeroed data, and the run of the pattern there
// is the part of it never used.
struct StackUse {
    long used, never_used;
};

StackUse stack_use(const MemoryRecord& record) {
    constexpr long PSP_BYTES = 256;
    long bottom = PSP_BYTES + (map_symbol("__code_size") + 15) / 16 * 16 + map_symbol("__bss_end");
    long never_used = 0;
    for (const FillRun& run : record.fills)
        if (run.offset == bottom) never_used = run.length;
    return {resident_bytes(record) - bottom - never_used, never_used};
}

// QDK /r over programs of our own that wait for keys, with real key events:
// the hot key F10 pops the menus up over the waiting program's screen and
// never reaches it, the program's screen comes back and its next key reaches
// it; a second start finds the resident copy; Unload and "Removed from
// memory" give the vectors and the memory back (as the memory chain and the
// XMS DOS reports show), and a new start installs again.
TEST(DosResident, PopsUpOverWaitingProgramsIsFoundAgainAndIsRemoved) {
    Session session("resident");
    run_with_real_keys(session,
                       "MEMCHK MEM.TXT\nMEM > XMS.TXT\nQDK /r\nMEMCHK MEM.TXT\nMEM >> XMS.TXT\n"
                       "WAITER /D KEYS.TXT\nQDK /r\nWAITER KEYS.TXT\nMEMCHK MEM.TXT\nMEM >> XMS.TXT\n"
                       "QDK /r\nMEMCHK MEM.TXT\n",
                       {"Return", "F10", "q", "+a", "x", "Return", "F10", "u", "q", "r", "+b", "x", "Return"});
    ASSERT_EQ(session.dosbox_status, 0) << "see " << session.folder / "xvfb.log";
    ASSERT_EQ(session.screens.size(), 11u) << "see " << session.folder;
    std::vector<std::string> screens;
    for (const std::string& screen : session.screens) screens.push_back(characters_of(screen));
    auto shows = [&](size_t entry, const std::string& text) {
        return screens[entry].find(text) != std::string::npos;
    };
    EXPECT_TRUE(shows(0, "Press return  (TSR MODE Hot key--> F10)"));
    // Over console input through DOS, then over the BIOS keyboard: the first
    // menu in the middle of the program's own screen, which comes back whole.
    for (size_t waiting : {size_t(1), size_t(5)}) {
        const char* title = waiting == 1 ? "WAITER: DOS console input" : "WAITER: BIOS keyboard";
        EXPECT_TRUE(shows(waiting, title)) << waiting;
        EXPECT_TRUE(shows(waiting + 1, "<u> (\x02) Unload")) << waiting;
        EXPECT_EQ(screens[waiting + 1].substr(0, 26), screens[waiting].substr(0, 26)) << "drawn over the program";
        size_t back = waiting == 1 ? 3 : 9;
        EXPECT_EQ(session.screens[back], session.screens[waiting]) << "screen, cursor and its shape given back";
    }
    EXPECT_TRUE(shows(4, "Press Return (TSR MODE already loaded) "));
    EXPECT_TRUE(shows(7, "Will quit quillDeskKit."));
    EXPECT_TRUE(shows(8, "<R> Removed from memory"));
    EXPECT_TRUE(shows(10, "Press return  (TSR MODE Hot key--> F10)"));
    // The keys each program read: never the F10 (DOS console input gives
    // the character alone).
    EXPECT_EQ(read_file(session.folder / "KEYS.TXT"), "0061\r\n0078\r\n3062\r\n2D78\r\n");

    std::vector<MemoryRecord> records = memory_records(read_file(session.folder / "MEM.TXT"));
    ASSERT_EQ(records.size(), 4u);
    const MemoryRecord &before = records[0], &installed = records[1], &removed = records[2];
    EXPECT_EQ(resident_bytes(before), 0);
    EXPECT_EQ(installed.vectors.find("F000"), std::string::npos) << installed.vectors;
    long bytes = resident_bytes(installed);
    EXPECT_GT(bytes, 0);
    // What a program started after it is left: at most 64 KB go.
    EXPECT_LE(bytes, 64 * 1024) << "the resident image";
    std::cout << "resident image: " << bytes << " bytes\n";
    EXPECT_EQ(removed.vectors, before.vectors);
    EXPECT_EQ(removed.blocks, before.blocks);
    // The copy keeps its overlay groups in XMS, and gives that back too.
    std::vector<std::string> extended;
    std::istringstream mem(read_file(session.folder / "XMS.TXT"));
    for (std::string line; std::getline(mem, line);)
        if (line.find("free extended memory") != std::string::npos) extended.push_back(line);
    ASSERT_EQ(extended.size(), 3u);
    EXPECT_NE(extended[1], extended[0]) << "nothing in XMS while resident";
    EXPECT_EQ(extended[2], extended[0]);
    EXPECT_EQ(records[3].vectors, installed.vectors);
    EXPECT_EQ(resident_bytes(records[3]), bytes);
}

// DOSBox's DOS never sets its busy flag, so WAITER plays DOS itself: the
// flag set while it waits, calling the idle interrupt (/I) or not (/B).
// With idle calls F10 pops up at once; without, F10 pops up only after the
// flag is clear again (the waiter has read "x" and ended; PAUSE waits next).
// A keystroke choice picked in the pop-up types into the program underneath
// once the pop-up has closed: the demo's "Wide list" over WAITER, which
// reads DIR /W and Return from the BIOS, then the x typed after them.
TEST(DosResident, AKeystrokeChoiceTypesIntoTheProgramUnderneath) {
    Session session("resident-keystrokes");
    fs::path samples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "samples" / "dos";
    for (const char* name : {"DEMO.QDC", "DEMO.QDH", "DEMO.QDX"}) fs::copy_file(samples / name, session.folder / name);
    run_with_real_keys(session, "QDK DEMO /r\nWAITER KEYS.TXT\n", {"Return", "F10", "1", "1", "+x"});
    ASSERT_EQ(session.dosbox_status, 0) << "see " << session.folder / "xvfb.log";
    EXPECT_EQ(read_file(session.folder / "KEYS.TXT"),
              "0044\r\n0049\r\n0052\r\n0020\r\n002F\r\n0057\r\n1C0D\r\n2D78\r\n");
}

// A keystroke choice of 48 keys, picked in the pop-up over WAITER: the BIOS
// buffer holds 15, the resident copy's timer tick tops it up as WAITER reads
// it empty, and WAITER reads every key once, in order, up to the x at the end.
TEST(DosResident, AKeystrokeChoiceOfMoreKeysThanTheBufferHoldsArrivesWhole) {
    Session session("resident-long-keystrokes");
    const std::string keys = "abcdefghijklmnopABCDEFGHIJKLMNOP012345678901234x";
    std::string config = "!!qdc!!\r\nMSize=1\r\n  OSize1=1\r\nMKey=123456789\r\n  OKey1=123456789\r\n"
                         "SCANCODE=68\r\nKEYMASK=0\r\n \r\nMENU=Long keys\r\n \r\n   Opt1=Keys\r\n"
                         "      Cho11=All keys\r\n         Show11=None\r\n         User Input11=No\r\n"
                         "         User Type11=Alpha\r\n         User Length11=16\r\n"
                         "         Code one11=" + keys.substr(0, 16) + "\r\n         Code two11=" +
                         keys.substr(16, 16) + "\r\n         Code three11=" + keys.substr(32) +
                         "\r\n         Code Action11=Keystrokes to Keyboard Buffer\r\n";
    write_file(session.folder / "LONG.QDC", config);
    run_with_real_keys(session, "QDK LONG /r\nWAITER KEYS.TXT\n", {"Return", "F10", "1", "1"});
    ASSERT_EQ(session.dosbox_status, 0) << "see " << session.folder / "xvfb.log";
    std::string expected;
    for (char key : keys) {
        char line[8];
        snprintf(line, sizeof line, "00%02X\r\n", key);
        expected += line;
    }
    EXPECT_EQ(read_file(session.folder / "KEYS.TXT"), expected);
}

TEST(DosResident, WhileDosIsBusyThePopUpWaitsForAnIdleCallOrForDosToBeLeft) {
    Session session("resident_busy");
    run_with_real_keys(session, "QDK /r\nWAITER /I IDLE.TXT\nWAITER /B BUSY.TXT\nPAUSE\n",
                       {"Return", "F10", "q", "+a", "x", "F10", "+x", "q", "+Return"});
    ASSERT_EQ(session.dosbox_status, 0) << "see " << session.folder / "xvfb.log";
    ASSERT_EQ(session.screens.size(), 6u) << "see " << session.folder;
    std::vector<bool> menu;
    for (const std::string& screen : session.screens)
        menu.push_back(characters_of(screen).find("<u> (\x02) Unload") != std::string::npos);
    EXPECT_EQ(menu, (std::vector<bool>{false, false, true, false, false, true}));
    EXPECT_NE(characters_of(session.screens[2]).find("WAITER: busy, idle calls"), std::string::npos);
    EXPECT_EQ(read_file(session.folder / "IDLE.TXT"), "1E61\r\n2D78\r\n");
    EXPECT_EQ(read_file(session.folder / "BUSY.TXT"), "2D78\r\n") << "F10 neither reached it nor popped up";
}

// In a mode the menus cannot be drawn in, graphics or 40-column text, F10
// shows nothing, is used up and leaves the program running; in text mode
// again F10 pops up as before.
TEST(DosResident, InAModeWithoutEightyColumnTextTheHotKeyShowsNothing) {
    Session session("resident_modes");
    run_with_real_keys(session, "QDK /r\nWAITER /M4 GRAPHICS.TXT\nWAITER /M1 FORTY.TXT\nWAITER /M3 TEXT.TXT\n",
                       {"Return", "F10", "+x", "F10", "+x", "F10", "q", "+x"});
    ASSERT_EQ(session.dosbox_status, 0) << "see " << session.folder / "xvfb.log";
    ASSERT_EQ(session.screens.size(), 5u) << "start box, three waits, the menus; see " << session.folder;
    EXPECT_NE(characters_of(session.screens[4]).find("<u> (\x02) Unload"), std::string::npos);
    for (const char* file : {"GRAPHICS.TXT", "FORTY.TXT", "TEXT.TXT"})
        EXPECT_EQ(read_file(session.folder / file), "2D78\r\n") << file;
}

// Over the DOSBox command prompt: F10 pops the menus up over it, and once
// they are closed the prompt takes commands again.
TEST(DosResident, PopsUpOverTheDosboxPromptWhichGoesOnTakingCommands) {
    Session session("resident_prompt");
    session.write_config("");
    fs::path config = session.folder / "dosbox.conf";
    std::string text = read_file(config);
    write_file(config, text.substr(0, text.rfind("exit\n")) + "QDK /r\n");
    for (const char* program : {"MEMCHK.EXE"})
        fs::copy_file(fs::path(DOS_BUILD_DIR) / program, session.folder / program);
    std::string command = "timeout 150 '" REAL_KEYS_SCRIPT "' '" + session.folder.string() + "' '" +
                          config.string() + "' Return +F10 q '+m e m c h k space m e m Return' "
                          "'+e x i t Return' > '" + (session.folder / "xvfb.log").string() + "' 2>&1";
    session.dosbox_status = system(command.c_str());
    session.collect();
    ASSERT_EQ(session.dosbox_status, 0) << "the prompt took no exit; see " << session.folder / "xvfb.log";
    ASSERT_EQ(session.screens.size(), 2u);
    std::string menu = characters_of(session.screens[1]);
    EXPECT_NE(menu.find("<u> (\x02) Unload"), std::string::npos);
    EXPECT_NE(menu.find("C:\\>QDK /r"), std::string::npos) << "drawn over the prompt";
    std::vector<MemoryRecord> records = memory_records(read_file(session.folder / "MEM"));
    ASSERT_EQ(records.size(), 1u) << "the command typed after the pop-up ran";
    EXPECT_GT(resident_bytes(records[0]), 0);
}

// BIOS disk calls hand back the same registers and flags (carry and the
// status in AH included) whether they go straight to the BIOS or through the
// resident copy's disk handler.
TEST(DosResident, DiskCallsGiveTheSameResultsThroughTheResidentCopy) {
    Session session("resident_disk");
    for (const char* program : {"DISKCALL.EXE", "MEMCHK.EXE"})
        fs::copy_file(fs::path(DOS_BUILD_DIR) / program, session.folder / program);
    session.write_keys({KEY_ENTER});
    session.run_commands("DISKCALL DIRECT.TXT\nKEYDRV.EXE KEYS.BIN EXIT.TXT QDK.EXE /r\n"
                         "MEMCHK MEM.TXT\nDISKCALL THROUGH.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    std::vector<MemoryRecord> records = memory_records(read_file(session.folder / "MEM.TXT"));
    ASSERT_EQ(records.size(), 1u);
    ASSERT_GT(resident_bytes(records[0]), 0) << "resident while the second calls ran";
    std::string direct = read_file(session.folder / "DIRECT.TXT");
    EXPECT_NE(direct.find("FLAGS=0203"), std::string::npos) << "a call that fails, carry set:\n" << direct;
    EXPECT_EQ(read_file(session.folder / "THROUGH.TXT"), direct);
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
// line, then the part shared with the virtual PC (drive, directory,
// environment, command-path search, files) against the same table as there,
// then the services of the resident core and running a command.
TEST(DosPlatform, OperationsGiveWhatTheProgramReliesOn) {
    Session session("platform");
    fs::path d_root = session.folder / "DRIVE_D";
    probe::make_tree(session.folder, d_root);
    session.run_commands("mount d \"" + d_root.string() + "\"\n"
                         "d:\ncd \\" + probe::D_DIRECTORY + "\nc:\n"
                         "cd \\" + probe::C_DIRECTORY + "\n"
                         "set PATH=" + probe::PATH + "\n"
                         "set PROBE=" + probe::PROBE_VALUE + "\n"
                         "C:\\PROBE.EXE  one   /r  Three > C:\\OUTPUT.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;

    const std::vector<std::string> arguments = {
        "arguments: 3", "argument: one", "argument: /r", "argument: Three",
    };
    const std::vector<std::string> system = {
        "vector set and read back: yes",
        "current process is ours: yes",
        "disk transfer area set and read back: yes",
        "break checking on, off: yes",
        "busy flag clear outside DOS: yes",
        "memory blocks chained: yes",
        "memory block of ours found: yes",
        "command run: yes",
        "command wrote: ran",
        "line one",
        "line two",
    };
    EXPECT_EQ(entries_sorted(session.output), probe::joined(arguments, "\r\n") +
                                                  probe::joined(probe::EXPECTED, "\r\n") +
                                                  probe::joined(system, "\r\n"));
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

// The choices of a small configuration act in DOSBox: keystrokes (a plain
// character, F1, a typed number and Return) stay in the BIOS keyboard buffer
// for the program run next; a command of the three codes writes over the
// screen, and the marker box waits in the bottom right corner; a PC without
// a printer gets the warning.
const char ACTIONS_QDC[] =
    "!!qdc!!\r\nMSize=1\r\n  OSize1=3\r\nMKey=1\r\n  OKey1=123\r\nMENU=Actions\r\n"
    "   Opt1=Do\r\n"
    "      Cho11=Keys\r\n         User Input11=Yes\r\n         User Type11=Numeric\r\n"
    "         User Length11=4\r\n         Code one11=A{F1}\r\n         Code three11={RETURN}\r\n"
    "         Code Action11=Keystrokes to Keyboard Buffer\r\n"
    "      Cho12=Echo\r\n         Code one12=ECHO quill\r\n         Code two12=-\r\n"
    "         Code three12=ran\r\n         Code Action12=Code as DOS Command (return)\r\n"
    "      Cho13=Print\r\n         Code one13=paper\r\n         Code Action13=Code to Printer\r\n";

// The characters of a journal screen, row by row.
std::vector<std::string> rows_of(const std::string& screen) {
    std::vector<std::string> rows;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        std::string text;
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            text += screen[size_t((row * SCREEN_COLUMNS + column) * 2)];
        rows.push_back(text);
    }
    return rows;
}

bool has_row_with(const std::string& screen, const std::vector<std::string>& parts) {
    for (const std::string& row : rows_of(screen)) {
        bool all = true;
        for (const std::string& part : parts) all &= row.find(part) != std::string::npos;
        if (all) return true;
    }
    return false;
}

TEST(DosActions, KeystrokesStayInTheBufferForTheProgramRunNext) {
    Session session("actions_keystrokes");
    write_file(session.folder / "ACTIONS.QDC", ACTIONS_QDC);
    // Start box, the option, the choice, then 42 and Return for Code-2.
    session.write_keys({KEY_ENTER, typed_key('1'), typed_key('1'), typed_key('4'), typed_key('2'), KEY_ENTER});
    // The journal stays QDK's: PROBE reads keys too.
    session.run_commands("KEYDRV.EXE KEYS.BIN EXIT.TXT QDK.EXE ACTIONS > OUTPUT.TXT\n"
                         "set QDK_JOURNAL=\n"
                         "PROBE.EXE /B > BUFFER.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    EXPECT_EQ(session.screens.size(), 6u);
    // A special key is character 0 with its scan code; Code-2 characters
    // and plain characters of a configure file have scan code 0.
    EXPECT_EQ(read_file(session.folder / "BUFFER.TXT"), "keys read: 0041 3B00 0034 0032 1C0D \r\n");
}

// The program as built, and with a header that asks DOS for all the memory
// there is: the command interpreter must find room either way.
struct Image {
    const char* name;
    bool asks_for_all_memory;
};

void PrintTo(const Image& image, std::ostream* out) { *out << image.name; }

class DosCommand : public testing::TestWithParam<Image> {};

TEST_P(DosCommand, WritesOverTheScreenAndTheMarkerBoxWaits) {
    Session session(std::string("actions_command_") + GetParam().name);
    write_file(session.folder / "ACTIONS.QDC", ACTIONS_QDC);
    if (GetParam().asks_for_all_memory) {
        std::string exe = read_file(session.folder / "QDK.EXE");
        exe[0x0C] = exe[0x0D] = '\xFF';   // most extra paragraphs
        write_file(session.folder / "QDK.EXE", exe);
    }
    session.write_keys({KEY_ENTER, typed_key('1'), typed_key('2'), KEY_ENTER, KEY_ESC, typed_key('q')});
    // Standard output is the screen here, as the command's output should be.
    session.run_commands("KEYDRV.EXE KEYS.BIN EXIT.TXT QDK.EXE ACTIONS\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    // Start box, first menu, choice menu, marker, first menu, quit dialog.
    ASSERT_EQ(session.screens.size(), 6u);
    const std::string& marker = session.screens[3];
    EXPECT_TRUE(has_row_with(marker, {"quill-ran"})) << "the command's output is on the screen";
    EXPECT_FALSE(has_row_with(session.screens[2], {"quill-ran"}));
    expected::CellReader cell = session.cells(3);
    EXPECT_EQ(cell(77, 22) & 0xFF, 201);
    EXPECT_EQ(cell(79, 24) & 0xFF, 188);
    EXPECT_EQ(cell(78, 23), 0x1B02) << "the face of code 2, light cyan on blue";
    EXPECT_EQ(session.cells(4)(78, 23) & 0xFF, session.cells(2)(78, 23) & 0xFF)
        << "the marker gives its cells back";
}

INSTANTIATE_TEST_SUITE_P(Images, DosCommand,
                         testing::Values(Image{"as_built", false}, Image{"all_memory", true}),
                         [](const testing::TestParamInfo<Image>& info) { return info.param.name; });

TEST(DosActions, APrinterChoiceOnAPcWithoutAPrinterWarns) {
    Session session("actions_printer");
    write_file(session.folder / "ACTIONS.QDC", ACTIONS_QDC);
    session.write_keys({KEY_ENTER, typed_key('1'), typed_key('3'), KEY_ENTER, KEY_ESC, typed_key('q')});
    session.run_commands("KEYDRV.EXE KEYS.BIN EXIT.TXT QDK.EXE ACTIONS > OUTPUT.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    ASSERT_EQ(session.screens.size(), 6u);
    EXPECT_TRUE(has_row_with(session.screens[3], {" Warning "}));
    EXPECT_TRUE(has_row_with(session.screens[3], {"Printer Not ready."}));
    EXPECT_TRUE(has_row_with(session.screens[3], {"press <RETURN> to continue."}));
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

// The demo's "List here" runs DIR /W: the listing of the current directory
// is on the screen under the marker box.
TEST(DosConfigure, TheDemosListHereShowsTheDirectory) {
    Session session("demo_list_here");
    fs::path samples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "samples" / "dos";
    for (const char* name : {"DEMO.QDC", "DEMO.QDH", "DEMO.QDX"})
        fs::copy_file(samples / name, session.folder / name);
    session.write_keys({KEY_ENTER, typed_key('1'), typed_key('5'), KEY_ENTER, KEY_ESC, typed_key('q')});
    session.run_commands("KEYDRV.EXE KEYS.BIN EXIT.TXT QDK.EXE DEMO\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    ASSERT_EQ(session.screens.size(), 6u);
    EXPECT_TRUE(has_row_with(session.screens[3], {"DEMO", "QDC"}));
    EXPECT_TRUE(has_row_with(session.screens[3], {"KEYDRV", "EXE"}));
    EXPECT_EQ(session.cells(3)(78, 23), 0x1B02);
}

// Saving in DOSBox with the core's own code (SAVETEST.EXE loads a configure
// file and saves it under its name): files beside it, a read-only file on a
// FAT disk image, and a full host disk whose last writes DOSBox reports done
// but loses.
namespace {

const fs::path DOS_SAMPLES = fs::path(__FILE__).parent_path().parent_path().parent_path() / "samples" / "dos";

// The demo configuration as MENU.QDC with its help file and index.
void put_menu(const fs::path& directory) {
    for (const char* extension : {"QDC", "QDH", "QDX"})
        fs::copy_file(DOS_SAMPLES / (std::string("DEMO.") + extension),
                      directory / (std::string("MENU.") + extension), fs::copy_options::overwrite_existing);
}

bool showed(const Session& session, const std::string& text) {
    for (const std::string& screen : session.screens) {
        std::string characters;
        for (size_t at = 0; at < SCREEN_BYTES; at += 2) characters += screen[at];
        if (characters.find(text) != std::string::npos) return true;
    }
    return false;
}

// Saves the menu at dos_path, answering any box with "C" (Continue).
void save_menu(Session& session, const std::string& mounts, const std::string& dos_path) {
    session.write_keys({typed_key('c'), typed_key('c')});
    session.run_commands(mounts + "KEYDRV.EXE KEYS.BIN EXIT.TXT SAVETEST.EXE " + dos_path + " > OUTPUT.TXT\n");
}

std::vector<std::string> names_in(const fs::path& directory) {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The output of a shell command, or "" when it fails.
std::string command_output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    for (size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, count);
    return pclose(pipe) == 0 ? output : "";
}

}  // namespace

TEST(DosSave, FilesOfTheUserBesideTheTargetStayAsTheyAre) {
    Session session("save-neighbours");
    put_menu(session.folder);
    const char* const neighbours[] = {"MENU.QD$", "MENU.QD~", "QDK00000.TMP"};
    for (const char* name : neighbours) write_file(session.folder / name, name);
    std::vector<std::string> before = names_in(session.folder);
    save_menu(session, "", "C:\\MENU.QDC");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.output, "saved\r\n");
    for (const char* name : neighbours) EXPECT_EQ(read_file(session.folder / name), name);
    EXPECT_EQ(read_file(session.folder / "MENU.QDC"), read_file(DOS_SAMPLES / "DEMO.QDC"));
    EXPECT_EQ(read_file(session.folder / "MENU.QDX"), read_file(DOS_SAMPLES / "DEMO.QDX"));
    // Nothing is left but what the run itself writes (no box came, so no journal).
    for (const char* written : {"dosbox.conf", "dosbox.log", "EXIT.TXT", "KEYS.BIN", "OUTPUT.TXT"})
        before.push_back(written);
    std::sort(before.begin(), before.end());
    before.erase(std::unique(before.begin(), before.end()), before.end());
    EXPECT_EQ(names_in(session.folder), before);
}

TEST(DosSave, AReadOnlyFileOnAFatDiskIsNotReplaced) {
    Session session("save-read-only");
    fs::path image = session.folder / "floppy.img";
    fs::path files = session.folder / "files";
    fs::create_directories(files);
    put_menu(files);
    std::string i = "-i '" + image.string() + "' ";
    ASSERT_EQ(system(("mkfs.fat -C '" + image.string() + "' 1440 > /dev/null").c_str()), 0);
    ASSERT_EQ(system(("mcopy " + i + "'" + (files / "MENU.QDC").string() + "' '" + (files / "MENU.QDH").string() +
                      "' '" + (files / "MENU.QDX").string() + "' ::").c_str()),
              0);
    ASSERT_EQ(system(("mattrib " + i + "+r ::MENU.QDC").c_str()), 0);
    save_menu(session, "imgmount a \"" + image.string() + "\" -t floppy\n", "A:\\MENU.QDC");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.output, "not saved\r\n");
    EXPECT_TRUE(showed(session, "Error. Not saved."));
    EXPECT_EQ(command_output("mtype " + i + "::MENU.QDC"), read_file(DOS_SAMPLES / "DEMO.QDC"));
    EXPECT_EQ(command_output("mdir -b " + i + "::"), "::/MENU.QDC\n::/MENU.QDH\n::/MENU.QDX\n");
}

// A menu name longer than its field, added by hand to the demo: the load
// names it, and the save asks before it writes it cut (Abort, then Continue).
TEST(DosSave, AFieldCutAtLoadIsNamedAndTheSaveAsksBeforeItWritesIt) {
    const std::string long_name = "MENU=A menu name that is far too long\r\n";
    for (uint16_t answer : {typed_key('a'), typed_key('c')}) {
        Session session(answer == typed_key('a') ? "save-cut-abort" : "save-cut-continue");
        put_menu(session.folder);
        std::string edited = read_file(session.folder / "MENU.QDC") + long_name;
        write_file(session.folder / "MENU.QDC", edited);
        session.write_keys({typed_key('c'), answer});
        session.run_commands("KEYDRV.EXE KEYS.BIN EXIT.TXT SAVETEST.EXE C:\\MENU.QDC > OUTPUT.TXT\n");
        ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
        EXPECT_TRUE(showed(session, "[Menu Name] cut to 20 characters"));
        EXPECT_TRUE(showed(session, "Fields were cut at load. Continue saves them cut."));
        std::string saved = read_file(session.folder / "MENU.QDC");
        if (answer == typed_key('a')) {
            EXPECT_EQ(session.output, "not saved\r\n");
            EXPECT_EQ(saved, edited);
        } else {
            EXPECT_EQ(session.output, "saved\r\n");
            EXPECT_NE(saved.find("MENU=A menu name that is \r\n"), std::string::npos);
            EXPECT_EQ(saved.find("far too long"), std::string::npos);
        }
    }
}

// A small host disk of its own, mounted for the test and unmounted after.
struct SmallHostDisk {
    fs::path directory;
    bool mounted = false;
    explicit SmallHostDisk(const fs::path& at) : directory(at) {
        fs::create_directories(directory);
        mounted = system(("mount -t tmpfs -o size=16k tmpfs '" + directory.string() + "' 2> /dev/null").c_str()) == 0;
    }
    ~SmallHostDisk() {
        if (mounted) system(("umount '" + directory.string() + "'").c_str());
    }
    // Fills what is left of the disk.
    void fill() {
        std::ofstream filler(directory / "FILLER", std::ios::binary);
        std::string block(512, 'x');
        while (filler.write(block.data(), block.size())) filler.flush();
    }
};

TEST(DosSave, WritesThatNeverReachAFullHostDiskReplaceNothing) {
    Session session("save-full-disk");
    SmallHostDisk disk(session.folder / "full");
    if (!disk.mounted) GTEST_SKIP() << "a small disk cannot be mounted here (mount needs root)";
    put_menu(disk.directory);
    disk.fill();
    save_menu(session, "mount d \"" + disk.directory.string() + "\"\n", "D:\\MENU.QDC");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.output, "not saved\r\n");
    EXPECT_TRUE(showed(session, "Error. Not saved."));
    EXPECT_EQ(read_file(disk.directory / "MENU.QDC"), read_file(DOS_SAMPLES / "DEMO.QDC"));
    EXPECT_EQ(names_in(disk.directory), (std::vector<std::string>{"FILLER", "MENU.QDC", "MENU.QDH", "MENU.QDX"}));
}

// Help in DOSBox: the Left arrow on an option of the demo shows the demo's
// help, on Configure the program's own help beside QDK.EXE, also when the
// program is started from another directory without a configure name; and
// one edit of a help section, rewritten through DOS's own rename rule.
namespace {


void put_program_help(const fs::path& directory) {
    fs::copy_file(fs::path(DOS_BUILD_DIR) / "QD.QDH", directory / "QD.QDH");
    fs::copy_file(fs::path(DOS_BUILD_DIR) / "QD.QDX", directory / "QD.QDX");
}

// The host file of a DOS name in directory, whatever case DOS gave it.
fs::path host_file(const fs::path& directory, const std::string& dos_name) {
    for (auto& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename();
        for (char& c : name) c = char(toupper(c));
        if (name == dos_name) return entry.path();
    }
    return directory / dos_name;
}

// The index the program writes for a help file: each marker line's key and
// the offset of its line, then two lines of one blank.
std::string index_of(const std::string& help) {
    std::string index;
    size_t offset = help.find('\n') + 1;
    while (offset < help.size()) {
        size_t end = help.find('\n', offset);
        std::string line = help.substr(offset, end - offset - 1);
        if (line.find("||") != std::string::npos && line.size() > 4)
            index += line.substr(2, line.size() - 4) + "\r\n" + std::to_string(offset) + "\r\n";
        offset = end + 1;
    }
    return index + " \r\n \r\n";
}

}  // namespace

TEST(DosHelp, LeftArrowShowsTheDemosHelpAndTheProgramsOwn) {
    Session session("help-view");
    for (const char* name : {"DEMO.QDC", "DEMO.QDH", "DEMO.QDX"})
        fs::copy_file(DOS_SAMPLES / name, session.folder / name);
    put_program_help(session.folder);
    // Start box; Home and Left on "<1> Files"; Esc; Up three times to
    // Configure and Left; i (INDEX), t (TOP), Esc; Esc and q.
    session.write_keys({KEY_ENTER, KEY_HOME, KEY_LEFT, KEY_ESC, KEY_UP, KEY_UP, KEY_UP, KEY_LEFT, typed_key('i'),
                        typed_key('t'), KEY_ESC, KEY_ESC, typed_key('q')});
    session.run_commands("KEYDRV.EXE KEYS.BIN EXIT.TXT QDK.EXE DEMO > OUTPUT.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    ASSERT_EQ(session.screens.size(), 13u);
    struct Shown {
        size_t screen;
        const char* texts[2];
    };
    const Shown shown[] = {
        {3, {"HELP on {Files}", "DIR, TYPE and EDIT for the files"}},
        {8, {"HELP on {Configure}", "Edits your menus: names, select keys"}},
        {9, {"HELP on {index}", "Guide: settings screen"}},
        {10, {"HELP on {top}", "quillDeskKit pops up menus over"}},
        {11, {"DOS Desk", "<s> (\x02) Second Menu"}},
    };
    for (const Shown& s : shown)
        for (const char* text : s.texts)
            EXPECT_NE(characters_of(session.screens[s.screen]).find(text), std::string::npos)
                << "screen " << s.screen << ": " << text;
    // The arrows of the command line stand in the bottom frame.
    EXPECT_NE(characters_of(session.screens[3]).find("\xC4\x10=AGAIN \xB3 \x11\xC4=NEXT"), std::string::npos);
}

TEST(DosHelp, TheProgramsHelpIsFoundFromAnotherDirectoryWithoutAConfigureName) {
    Session session("help-elsewhere");
    put_program_help(session.folder);
    fs::create_directories(session.folder / "SUB");
    // Start box; Up three times to Configure and Left; Esc; Esc and q.
    session.write_keys({KEY_ENTER, KEY_UP, KEY_UP, KEY_UP, KEY_LEFT, KEY_ESC, KEY_ESC, typed_key('q')});
    session.run_commands("set PATH=C:\\\ncd \\SUB\nC:\\KEYDRV.EXE C:\\KEYS.BIN C:\\EXIT.TXT C:\\QDK.EXE > C:\\OUTPUT.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    ASSERT_EQ(session.screens.size(), 8u);
    EXPECT_NE(characters_of(session.screens[5]).find("HELP on {Configure}"), std::string::npos)
        << characters_of(session.screens[5]);
}

TEST(DosHelp, AnEditOfASectionReplacesTheHelpFileWholeAndReindexesIt) {
    Session session("help-edit");
    for (const char* name : {"DEMO.QDH", "DEMO.QDX"}) fs::copy_file(DOS_SAMPLES / name, session.folder / name);
    // EDIT; Down twice to the first empty line; type; Ctrl-R (REPLACE); Continue.
    std::vector<uint16_t> keys = {typed_key('e'), KEY_DOWN, KEY_DOWN};
    for (char c : std::string("Added on DOS.")) keys.push_back(c == ' ' ? KEY_SPACE : typed_key(c));
    keys.push_back(KEY_CTRL_R);
    keys.push_back(typed_key('c'));
    session.write_keys(keys);
    session.run_commands("KEYDRV.EXE KEYS.BIN EXIT.TXT HELPTEST.EXE DEMO.QDH Memory > OUTPUT.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    EXPECT_EQ(session.output, "");
    ASSERT_EQ(session.screens.size(), keys.size());
    EXPECT_NE(characters_of(session.screens.back()).find("Replace {Memory} in Help File"), std::string::npos);

    std::string old_help = read_file(DOS_SAMPLES / "DEMO.QDH");
    std::string line = "Esc afterwards brings the menu back.\r\n";
    std::string expected = old_help;
    expected.insert(expected.find(line) + line.size(), "Added on DOS.\r\n");
    EXPECT_EQ(read_file(host_file(session.folder, "DEMO.QDH")), expected);
    EXPECT_EQ(read_file(host_file(session.folder, "DEMO.QDX")), index_of(expected));
    EXPECT_EQ(read_file(host_file(session.folder, "QDK.QDT")), expected);
    for (const std::string& name : names_in(session.folder))
        EXPECT_EQ(name.find(".TMP"), std::string::npos) << name;
}

// DOSBox opens a read-only file for writing all the same: an append checks
// the attribute itself, as every rewrite does, and changes nothing.
TEST(DosHelp, AnAppendToAReadOnlyHelpFileOnAFatDiskChangesNothing) {
    Session session("help-append-read-only");
    fs::path image = session.folder / "floppy.img";
    std::string i = "-i '" + image.string() + "' ";
    ASSERT_EQ(system(("mkfs.fat -C '" + image.string() + "' 1440 > /dev/null").c_str()), 0);
    ASSERT_EQ(system(("mcopy " + i + "'" + (DOS_SAMPLES / "DEMO.QDH").string() + "' '" +
                      (DOS_SAMPLES / "DEMO.QDX").string() + "' ::").c_str()),
              0);
    ASSERT_EQ(system(("mattrib " + i + "+r ::DEMO.QDH").c_str()), 0);
    // EDIT; Ctrl-A (APPEND); Continue; Continue in the error box.
    session.write_keys({typed_key('e'), KEY_CTRL_A, typed_key('c'), typed_key('c')});
    session.run_commands("imgmount a \"" + image.string() +
                         "\" -t floppy\nKEYDRV.EXE KEYS.BIN EXIT.TXT HELPTEST.EXE A:\\DEMO.QDH Memory > OUTPUT.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    EXPECT_TRUE(showed(session, "[A:\\DEMO.QDH] Operation failed."));
    EXPECT_EQ(command_output("mtype " + i + "::DEMO.QDH"), read_file(DOS_SAMPLES / "DEMO.QDH"));
    EXPECT_EQ(command_output("mdir -b " + i + "::"), "::/DEMO.QDH\n::/DEMO.QDX\n");
}

// A menu built in configure mode from no configure file, saved through
// Utilities, then used after a new start: the same way as on the virtual PC.
namespace {

constexpr uint16_t shift_entry(uint8_t shift) { return uint16_t(0xFF00 | shift); }

struct ScriptKeys {
    std::vector<uint16_t> keys;
    ScriptKeys& pick(const std::string& letters) {
        for (char c : letters) keys.push_back(c == ' ' ? KEY_SPACE : typed_key(c));
        return *this;
    }
    ScriptKeys& answer(const std::string& text, size_t max_length) {
        keys.push_back(KEY_DOWN);
        pick(text);
        if (text.size() < max_length) keys.push_back(KEY_ENTER);
        return *this;
    }
    ScriptKeys& key(uint16_t code) {
        keys.push_back(code);
        return *this;
    }
    // Shift-Backspace: the left Shift bit held for that one key.
    ScriptKeys& shift_backspace() { return key(shift_entry(0x02)).key(KEY_BACKSPACE).key(shift_entry(0)); }
};

}  // namespace

TEST(DosConfigure, AMenuBuiltInConfigureModeIsSavedAndWorksAfterANewStart) {
    Session session("configure_scenario");
    ScriptKeys build;
    build.key(KEY_ENTER).pick("cs1").answer("Mail", 19).answer("m", 2);
    build.pick("1").answer("Dir", 11).answer("d", 2);
    build.pick("1").answer("Tools", 14);
    build.pick("5").pick("dir").shift_backspace().key(KEY_ENTER).shift_backspace().key(KEY_ENTER);
    build.pick("a").pick("g").pick("rrrr");
    build.pick("su").pick("o").answer("1", 3);
    build.pick("u").pick("c").pick("1").answer("1", 3).pick("r");
    build.pick("u").pick("s").answer("C:\\MYMENU", 45).pick("c");
    build.pick("f").key(KEY_ESC).pick("q");
    session.write_keys(build.keys);
    ScriptKeys use;
    use.key(KEY_ENTER).pick("md");
    write_file(session.folder / "USE.BIN", [&] {
        std::string bytes;
        for (uint16_t key : use.keys) bytes += std::string{char(key & 0xFF), char(key >> 8)};
        return bytes;
    }());
    // The journal holds the screens of the first run.
    session.run_commands("KEYDRV.EXE KEYS.BIN EXIT.TXT QDK.EXE > OUTPUT.TXT\n"
                         "set QDK_JOURNAL=C:\\JOURNAL2.BIN\n"
                         "KEYDRV.EXE USE.BIN EXIT2.TXT QDK.EXE MYMENU > OUTPUT2.TXT\n"
                         "set QDK_JOURNAL=\n"
                         "PROBE.EXE /B > BUFFER.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    EXPECT_EQ(read_file(session.folder / "EXIT2.TXT"), "0\r\n");
    EXPECT_TRUE(showed(session, "Save Configure as [C:\\MYMENU.qdc]"));
    EXPECT_TRUE(showed(session, "<5> (\x02) Enter Code-1\xFF[dir\x0d]"));
    EXPECT_TRUE(showed(session, "{CONFIGURE #3e}"));
    EXPECT_EQ(read_file(session.folder / "MYMENU.QDC"),
              "!!qdc!!\r\nMSize=1\r\n  OSize1=1\r\nMKey=m23456789\r\n  OKey1=d23456789\r\n"
              "SCANCODE=68\r\nKEYMASK=0\r\n \r\nMENU=Tools\r\n \r\n   Opt1=Mail\r\n      Cho11=Dir\r\n"
              "         Show11=None\r\n         User Input11=No\r\n         User Type11=Alpha\r\n"
              "         User Length11=11\r\n         Code one11=dir{RETURN}\r\n         Code two11=\r\n"
              "         Code three11=\r\n         Code Action11=Keystrokes to Keyboard Buffer\r\n");
    EXPECT_TRUE(fs::exists(session.folder / "MYMENU.QDH"));
    EXPECT_EQ(read_file(session.folder / "BUFFER.TXT"), "keys read: 0064 0069 0072 1C0D \r\n");
}

// QDK started with a directory in the configure name, also one against the
// drive's current directory (C:SUB\MENU from C:\OTHER): Save with its
// initial text writes over that file. The file on disk has a line the
// reader skips, so that the one the save writes is the demo itself.
TEST(DosConfigure, ANameWithItsDirectoryIsSavedBackOverItself) {
    struct Case {
        const char* session;
        const char* commands;
        const char* shown;
        const char* folder;
    };
    const Case cases[] = {
        {"configure_name_directory", "KEYDRV.EXE KEYS.BIN EXIT.TXT QDK.EXE C:\\SUB\\MENU > OUTPUT.TXT\n",
         "[C:\\SUB\\MENU.qdc] Already Exists.", "SUB"},
        {"configure_name_drive_relative",
         "cd OTHER\nC:\\KEYDRV.EXE C:\\KEYS.BIN C:\\EXIT.TXT C:\\QDK.EXE C:SUB\\MENU > C:\\OUTPUT.TXT\n",
         "[C:\\OTHER\\SUB\\MENU.qdc] Already Exists.", "OTHER/SUB"},
    };
    fs::path samples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "samples" / "dos";
    for (const Case& c : cases) {
        Session session(c.session);
        fs::path folder = session.folder / c.folder;
        fs::create_directories(folder);
        for (const char* extension : {"QDH", "QDX"})
            fs::copy_file(samples / (std::string("DEMO.") + extension), folder / (std::string("MENU.") + extension));
        write_file(folder / "MENU.QDC", read_file(samples / "DEMO.QDC") + "a line without an equals sign\r\n");
        ScriptKeys keys;
        keys.key(KEY_ENTER).pick("sus").key(KEY_ENTER).pick("c").pick("rf").key(KEY_ESC).pick("q");
        session.write_keys(keys.keys);
        session.run_commands(c.commands);
        ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
        EXPECT_EQ(session.exit_code, "0\r\n") << c.session;
        EXPECT_TRUE(showed(session, c.shown)) << c.session;
        EXPECT_FALSE(showed(session, "Error. Not saved.")) << c.session;
        EXPECT_EQ(read_file(folder / "MENU.QDC"), read_file(samples / "DEMO.QDC")) << c.session;
    }
}

// The file lister on DOS: the names come from find first and find next.
TEST(DosConfigure, TheDirectoryDialogListsTheFilesAPageAtATime) {
    Session session("configure_lister");
    for (int i = 1; i <= 12; ++i) {
        char name[16];
        snprintf(name, sizeof name, "F%02d.QDC", i);
        write_file(session.folder / name, "x");
    }
    fs::create_directory(session.folder / "SUB.QDC");
    ScriptKeys keys;
    keys.key(KEY_ENTER).pick("sud").pick("*.QDC").key(KEY_ENTER).pick("n").pick("q");
    keys.pick("f").key(KEY_ESC).pick("q");
    session.write_keys(keys.keys);
    session.run_commands("KEYDRV.EXE KEYS.BIN EXIT.TXT QDK.EXE > OUTPUT.TXT\n");
    ASSERT_EQ(session.dosbox_status, 0) << "DOSBox failed or timed out; see " << session.folder;
    EXPECT_EQ(session.exit_code, "0\r\n");
    EXPECT_TRUE(showed(session, "C:\\*.QDC"));
    EXPECT_TRUE(showed(session, "\xCD\xCD[1-9]\xCD\xCD\xCD[\x19]\xCD\xCD\xCD[13]\xCD\xCD\xCD"));
    EXPECT_TRUE(showed(session, "\xCD\xCD[5-13]\xCD\xCD\xCD[\x18]\xCD\xCD\xCD[13]\xCD\xCD\xCD"));
    EXPECT_TRUE(showed(session, "> f01.qdc"));
    EXPECT_TRUE(showed(session, "> f12.qdc"));
    EXPECT_TRUE(showed(session, "> SUB.QDC\\"));
}

// From the pop-up over a waiting program: a help box, then configure mode
// down its deepest path (the settings screen, the code capture editor, a
// help edit replacing a section), back to the menu and out; the program
// underneath gets its next key. The stack keeps a margin on that path.
TEST(DosResident, ConfigureModeAHelpBoxAndAHelpEditWorkFromThePopUp) {
    Session session("resident-configure");
    for (const char* name : {"DEMO.QDC", "DEMO.QDH", "DEMO.QDX"}) fs::copy_file(DOS_SAMPLES / name, session.folder / name);
    run_with_real_keys(session, "QDK DEMO /r\nWAITER KEYS.TXT\nMEMCHK MEM.TXT\n",
                       {"Return", "F10", "Home", "Left", "Escape", "c", "m", "5", "d", "i", "r", "Return", "b",
                        "Return", "e", "x", "ctrl+r", "c", "Escape", "r", "r", "q", "+x"});
    ASSERT_EQ(session.dosbox_status, 0) << "see " << session.folder / "xvfb.log";
    for (const char* text : {"HELP on {Files}", "{1\\1} Settings for {Files\\Wide list}", "Enter Code-1",
                             "Edit HELP on {Files}", "Replace {Files} in Help File"})
        EXPECT_TRUE(showed(session, text)) << text;
    EXPECT_EQ(read_file(session.folder / "KEYS.TXT"), "2D78\r\n");
    std::string help = read_file(DOS_SAMPLES / "DEMO.QDH");
    help.replace(help.find("DIR, TYPE and EDIT"), 1, "x");
    EXPECT_EQ(read_file(host_file(session.folder, "DEMO.QDH")), help);

    std::vector<MemoryRecord> records = memory_records(read_file(session.folder / "MEM.TXT"));
    ASSERT_EQ(records.size(), 1u);
    StackUse use = stack_use(records[0]);
    std::cout << "stack: " << use.used << " bytes used, " << use.never_used << " never used\n";
    EXPECT_GE(use.never_used, 512) << "the stack's margin";
}

// Once resident, the copy needs no program file where it keeps its code in
// XMS: with QDK.EXE renamed, configure mode and help still come up. Without
// XMS it reads that code from QDK.EXE: renamed, configure mode and help show
// the box that says so and the menu comes back; a keystroke choice still
// types into the program underneath.
struct RenamedCase {
    const char* name;
    const char* machine;
    bool code_in_memory;
};

void PrintTo(const RenamedCase& c, std::ostream* out) { *out << c.name; }

class DosResidentRenamed : public testing::TestWithParam<RenamedCase> {};

TEST_P(DosResidentRenamed, ThePopUpGoesOnWithQdkExeRenamedAfterInstalling) {
    const RenamedCase& c = GetParam();
    Session session(std::string("resident-renamed-") + c.name);
    session.machine = c.machine;
    for (const char* name : {"DEMO.QDC", "DEMO.QDH", "DEMO.QDX"}) fs::copy_file(DOS_SAMPLES / name, session.folder / name);
    // Left on the first option for its help, then Esc or Continue; c for
    // configure mode, then Return (configure mode's own menu) or Continue;
    // then the first option's first choice, which types DIR /W.
    std::vector<std::string> keys = {"Return", "F10", "Home", "Left", c.code_in_memory ? "Escape" : "c",
                                     "c", c.code_in_memory ? "r" : "c", "1", "1", "+x"};
    run_with_real_keys(session, "QDK DEMO /r\nREN QDK.EXE QDK.BAK\nWAITER KEYS.TXT\n", keys);
    ASSERT_EQ(session.dosbox_status, 0) << "see " << session.folder / "xvfb.log";
    const char* box = "[C:\\QDK.EXE] Cannot be read.";
    EXPECT_EQ(showed(session, box), !c.code_in_memory);
    EXPECT_EQ(showed(session, "HELP on {Files}"), c.code_in_memory);
    EXPECT_EQ(showed(session, "Switch to configure mode"), c.code_in_memory);
    EXPECT_EQ(read_file(session.folder / "KEYS.TXT"),
              "0044\r\n0049\r\n0052\r\n0020\r\n002F\r\n0057\r\n1C0D\r\n2D78\r\n");
}

INSTANTIATE_TEST_SUITE_P(Memory, DosResidentRenamed,
                         testing::Values(RenamedCase{"xms", "", true},
                                         RenamedCase{"no_xms", "[dos]\nxms=false\nems=false\numb=false\n", false}),
                         [](const testing::TestParamInfo<RenamedCase>& info) { return info.param.name; });
