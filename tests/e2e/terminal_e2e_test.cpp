// build/qdk as a person sees it: started in a real pseudo-terminal (xterm-256color),
// its output read back through libvterm, keys typed as the terminal sends them.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vterm.h>

#include "platform/bios_keys.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/keys.h"
#include "e2e/pty_program.h"
#include "shared/expected_screens.h"

namespace {

using namespace e2e;

// Presses the keys that lead from one screen of the walk to the next, each
// after the previous screen has appeared: an Esc followed at once by a letter
// would be Alt with that letter.
void walk_to(PtyProgram& program, const expected::Screen& screen, size_t keys_pressed) {
    for (size_t i = keys_pressed; i < screen.keys.size(); ++i) program.press(screen.keys[i]);
    std::string difference;
    bool shown = program.wait_until([&] { return (difference = program.compare(screen)).empty(); });
    EXPECT_TRUE(shown) << difference << "\n" << program.screen_text();
}

TEST(TerminalEndToEnd, WalkThroughTheMenusAndQuit) {
    PtyProgram program(25, 80);
    ASSERT_TRUE(program.wait_until([&] { return program.altscreen; })) << "no alternate screen";
    size_t pressed = 0;
    for (const expected::Screen& screen : expected::walk()) {
        SCOPED_TRACE(screen.name);
        walk_to(program, screen, pressed);
        pressed = screen.keys.size();
    }
    std::vector<uint16_t> closing = expected::closing_keys();   // Esc, then q in the quit dialog
    program.press(closing[0]);
    const expected::Screen& quit_dialog = expected::walk()[4];
    EXPECT_TRUE(program.wait_until([&] { return program.compare(quit_dialog).empty(); }));
    for (size_t i = 1; i < closing.size(); ++i) program.press(closing[i]);
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_terminal_restored(program);
}

TEST(TerminalEndToEnd, LargerTerminalShowsTheScreenInItsTopLeftCorner) {
    PtyProgram program(40, 120);
    walk_to(program, expected::walk()[0], 0);
    walk_to(program, expected::walk()[1], 0);
    // Nothing is drawn beyond the 80 x 25 cells.
    for (int row = 0; row < 40; ++row)
        EXPECT_EQ(program.text(row).substr(80), std::string(40, ' ')) << "row " << row;
}

TEST(TerminalEndToEnd, SmallTerminalIsNoTextModeAndSaysSoAfterRestoring) {
    PtyProgram program(24, 80);
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(program.output().find("video must be in 80 column txt mode"), std::string::npos)
        << program.output();
    EXPECT_EQ(program.output().find("\x1B[?1049h"), std::string::npos)
        << "the alternate screen was entered for nothing";
    EXPECT_FALSE(program.altscreen);
}

TEST(TerminalEndToEnd, ResizeBelowTheScreenHoldsKeysUntilItFitsAgain) {
    PtyProgram program(25, 80);
    walk_to(program, expected::walk()[0], 0);
    program.resize(20, 70);
    EXPECT_TRUE(program.wait_until([&] {
        return program.text(0).find("needs a terminal of 80 x 25") != std::string::npos;
    })) << program.screen_text();
    program.press(KEY_ENTER);   // while too small: held, not lost
    program.pump(200);
    EXPECT_EQ(program.text(0).find("Menu Name"), std::string::npos);
    program.resize(25, 80);
    walk_to(program, expected::walk()[1], 1);
}

TEST(TerminalEndToEnd, SignalsRestoreTheTerminal) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        PtyProgram program(25, 80);
        walk_to(program, expected::walk()[1], 0);
        program.signal(number);
        int status = program.wait_exit();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), number);
        expect_terminal_restored(program);
    }
}

TEST(TerminalEndToEnd, AConfigureNameGivenAsAHostPathOutsideTheStartDirectory) {
    char pattern[] = "/tmp/qdk-far-XXXXXX";
    std::string far = mkdtemp(pattern);
    FILE* file = fopen((far + "/work.qdc").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("!!qdc!!\r\nMSize=2\r\nMENU=Far Away\r\n", file);
    fclose(file);
    std::string name = far.substr(far.rfind('/') + 1);
    for (const std::string& argument : {far + "/work", "../" + name + "/work"}) {
        SCOPED_TRACE(argument);
        PtyProgram program(25, 80, {}, {argument});
        walk_to(program, expected::walk()[0], 0);
        program.press(KEY_ENTER);
        EXPECT_TRUE(program.wait_until([&] {
            return program.screen_text().find("Far Away") != std::string::npos;
        })) << program.screen_text();
        EXPECT_NE(program.screen_text().find("<2> Opt-2"), std::string::npos);
    }
    std::string command = "rm -rf " + far;
    if (system(command.c_str()) != 0) {
    }
}

TEST(TerminalEndToEnd, BadDriveSettingIsOneLineAndExitCodeOne) {
    PtyProgram program(25, 80, {"QDK_DRIVES=nonsense"});
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(program.output().find("qdk: QDK_DRIVES: "), std::string::npos) << program.output();
    EXPECT_FALSE(program.altscreen);
}

TEST(TerminalEndToEnd, UnknownTerminalTypeIsOneLineAndExitCodeOne) {
    PtyProgram program(25, 80, {"TERM=no-such-terminal-type"});
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(program.output().find("qdk: the terminal type \"no-such-terminal-type\""),
              std::string::npos)
        << program.output();
}

// Without a terminal on standard input: one line on standard error, exit code 1.
TEST(TerminalEndToEnd, StandardInputNotATerminal) {
    int error_pipe[2];
    ASSERT_EQ(pipe(error_pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, error_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, error_pipe[0]);
    char* argv[] = {const_cast<char*>(QDK_PROGRAM), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, QDK_PROGRAM, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(error_pipe[1]);
    std::string error;
    char buffer[512];
    ssize_t got;
    while ((got = read(error_pipe[0], buffer, sizeof buffer)) > 0) error.append(buffer, size_t(got));
    close(error_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(error, "qdk: standard input and output must be a terminal\n");
}

}  // namespace
