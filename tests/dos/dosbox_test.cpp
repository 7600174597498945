// QDK.EXE in DOSBox: KEYDRV.EXE runs it with scripted keys, QDK.EXE records
// the screen at each key read (QDK_JOURNAL), and the screens are compared
// with the same table of expected screens as the tests on Linux. DOSBox runs
// headless; every run is bounded in time so that a hang fails the test.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "shared/expected_screens.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t SCREEN_BYTES = 4000;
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
    std::string output;                 // QDK's standard output
    int dosbox_status = -1;

    explicit Session(const std::string& name) : folder(fs::path(DOS_RUNS_DIR) / name) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* program : {"QDK.EXE", "KEYDRV.EXE"})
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
    // command line run with the journal on, and the end of DOSBox.
    fs::path write_config(const std::string& command) {
        std::ostringstream config;
        config << "[sdl]\noutput=surface\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
               << "[cpu]\ncycles=max\n[autoexec]\nmount c \"" << folder.string() << "\"\nc:\n"
               << "set QDK_JOURNAL=C:\\JOURNAL.BIN\n"
               << command << " > OUTPUT.TXT\nexit\n";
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
        fs::path config = write_config("KEYDRV.EXE " + driver_options + " KEYS.BIN EXIT.TXT QDK.EXE");
        std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf '" +
                              config.string() + "' -noconsole > '" + (folder / "dosbox.log").string() +
                              "' 2>&1";
        dosbox_status = system(command.c_str());
        collect();
    }

    expected::CellReader cells(size_t entry) const {
        const std::string& screen = screens.at(entry);
        return [&screen](int column, int row) {
            size_t at = size_t(row * 160 + column * 2);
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
    fs::path config = session.write_config("KEYDRV.EXE - EXIT.TXT QDK.EXE");
    std::string command = "timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' '" REAL_KEYS_SCRIPT "' '" +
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

}  // namespace
