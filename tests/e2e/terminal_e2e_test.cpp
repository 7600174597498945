// build/qdk as a person sees it: started in a real pseudo-terminal (xterm-256color),
// its output read back through libvterm, keys typed as the terminal sends them.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
// would be Alt with that letter. Keys typed before the program has its
// terminal (its alternate screen shows) would pass the terminal's line
// discipline, which makes Return's CR a line feed.
void walk_to(PtyProgram& program, const expected::Screen& screen, size_t keys_pressed) {
    program.wait_until([&] { return program.altscreen; });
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

TEST(TerminalEndToEnd, LargerTerminalShowsTheScreenInItsMiddle) {
    PtyProgram program(40, 120);
    walk_to(program, expected::walk()[0], 0);
    walk_to(program, expected::walk()[1], 0);
    // Nothing is drawn beyond the 80 x 25 cells, rows 7 to 31 and columns 20 to 99.
    for (int row = 0; row < 40; ++row) {
        std::string text = program.text(row);
        EXPECT_EQ(text.substr(0, 20) + text.substr(100), std::string(40, ' ')) << "row " << row;
        if (row < 7 || row >= 32) {
            EXPECT_EQ(text, std::string(120, ' ')) << "row " << row;
        }
    }
}

// A window too small at start (most open at 80 x 24): an xterm is asked to
// grow, keeping a larger width or height; the program starts once it fits.
TEST(TerminalEndToEnd, ATerminalTooSmallAtStartIsAskedToGrow) {
    struct Case {
        int rows, columns;
        const char* request;
    };
    const Case cases[] = {
        {24, 80, "\x1B[8;25;80t"},
        {20, 100, "\x1B[8;25;100t"},
        {30, 60, "\x1B[8;30;80t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request + 1);
        PtyProgram program(c.rows, c.columns);
        program.grows_on_request = true;
        walk_to(program, expected::walk()[0], 0);
        EXPECT_NE(program.output().find(c.request), std::string::npos);
        walk_to(program, expected::walk()[1], 0);
    }
}

// A terminal that does not grow (tmux, the Linux console) shows the screen
// through the view; one too small for even the start box shows what the
// program needs and what it has, and keys typed into that note are dropped:
// the Return below does not close the start box once the window fits.
TEST(TerminalEndToEnd, ATerminalTooSmallAtStartSaysWhatItNeedsAndWaits) {
    PtyProgram program(8, 30);
    EXPECT_TRUE(program.wait_until([&] {
        return program.text(0).find("needs 34 x 3, now 30 x 8") != std::string::npos &&
               program.text(1).find("q, Esc or Ctrl-C leaves") != std::string::npos;
    })) << program.screen_text();
    program.press(KEY_ENTER);
    program.pump(150);
    program.resize(25, 80);
    walk_to(program, expected::walk()[0], 0);
    program.pump(300);
    EXPECT_TRUE(program.compare(expected::walk()[0]).empty()) << "a key typed into the note was replayed";
    walk_to(program, expected::walk()[1], 0);
}

TEST(TerminalEndToEnd, LeavingTheNoteAtStartIsExitCodeOneWithBothSizes) {
    for (const char* key : {"q", "\x1B", "\x03"}) {
        SCOPED_TRACE(testing::PrintToString(key));
        PtyProgram program(8, 30);
        ASSERT_TRUE(program.wait_until([&] {
            return program.text(0).find("needs 34 x 3") != std::string::npos;
        }));
        program.type(key);
        int status = program.wait_exit();
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(program.output().find("qdk: needs a terminal of 34 x 3, this one is 30 x 8\r\n"),
                  std::string::npos)
            << program.output();
        EXPECT_EQ(program.output().find("video must be in 80 column txt mode"), std::string::npos);
        expect_terminal_restored(program);
    }
}

TEST(TerminalEndToEnd, ResizeBelowWhatTheMenuNeedsDropsKeysTypedIntoTheNote) {
    PtyProgram program(25, 80);
    walk_to(program, expected::walk()[1], 0);
    program.resize(10, 70);
    EXPECT_TRUE(program.wait_until([&] {
        return program.text(0).find("needs 25 x 15, now 70 x 10") != std::string::npos;
    })) << program.screen_text();
    EXPECT_EQ(program.text(1).find("leaves"), std::string::npos) << "no way out while running";
    program.press(KEY_ENTER);   // while too small: dropped
    program.type("q");
    program.pump(200);
    program.resize(25, 80);
    EXPECT_TRUE(program.wait_until([&] { return program.compare(expected::walk()[1]).empty(); }))
        << program.screen_text();
    program.pump(300);
    EXPECT_TRUE(program.compare(expected::walk()[1]).empty()) << program.screen_text();
    walk_to(program, expected::walk()[2], 1);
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

// Every other signal whose default action ends the program gives the
// terminal back first, then ends it by that signal; SIGPIPE and SIGXFSZ
// (a write that failed) end nothing.
TEST(TerminalEndToEnd, FatalSignalsRestoreTheTerminalAndPipeAndFileSizeSignalsAreIgnored) {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);   // the faults' default action dumps no core here
    for (int number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                       SIGPWR, SIGSYS, SIGRTMIN, SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(number));
        PtyProgram program(25, 80);
        walk_to(program, expected::walk()[1], 0);
        program.signal(number);
        if (number == SIGPIPE || number == SIGXFSZ) {
            EXPECT_EQ(program.wait_exit(300), -1) << "ended by the signal";
            std::vector<uint16_t> closing = expected::closing_keys();   // Esc, then q in the quit dialog
            program.press(closing[0]);
            EXPECT_TRUE(program.wait_until([&] { return program.compare(expected::walk()[4]).empty(); }));
            program.press(closing[1]);
        }
        int status = program.wait_exit();
        if (number == SIGPIPE || number == SIGXFSZ) {
            ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), number);
        }
        expect_terminal_restored(program);
    }
}

// The same over the user's shell in the resident mode.
TEST(TerminalEndToEnd, AFatalSignalInTheResidentModeRestoresTheTerminal) {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (int number : {SIGSEGV, SIGUSR1}) {
        SCOPED_TRACE(strsignal(number));
        PtyProgram program(25, 80, {"SHELL=/bin/sh", "PS1=$ ", "ENV=", "QDK_RESIDENT="},
                           {std::string(SAMPLES_DIRECTORY) + "/demo", "/r"});
        ASSERT_TRUE(program.wait_until(
            [&] { return program.screen_text().find("TSR MODE Hot key") != std::string::npos; }))
            << program.screen_text();
        program.press(KEY_ENTER);
        ASSERT_TRUE(program.wait_until([&] { return program.text(0).rfind("$", 0) == 0; })) << program.screen_text();
        program.signal(number);
        int status = program.wait_exit();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), number);
        expect_terminal_restored(program);
    }
}

// Under a file-size limit a save is a write that fails: the program says
// so and goes on, the old file whole and no temporary file left behind.
TEST(TerminalEndToEnd, AFileSizeLimitIsAFailedSave) {
    std::string directory = PtyProgram::fresh_directory();
    std::ofstream(directory + "/OLD.qdc", std::ios::binary) << "old\r\n";
    {
        PtyProgram program(25, 80, {}, {"-c", "ulimit -f 0; exec " QDK_PROGRAM}, "/bin/sh", directory);
        walk_to(program, expected::walk()[0], 0);
        auto key = [&](uint16_t code) { return terminal::encode_key({code, 0}, xterm_keys()); };
        struct Step {
            std::string keys;
            const char* shows;
        };
        const Step steps[] = {
            {key(KEY_ENTER), "<s> (\x02) Second Menu"},
            {"s", "<u> (\x02) Utilities"},
            {"u", "UTILITIES"},
            {"s", "<5> Save Current Configure {* or ? = Dir}"},
            {key(KEY_DOWN) + "C:\\OLD" + key(KEY_ENTER), "[C:\\OLD.qdc] Already Exists."},
            {"c", "Error. Not saved."},
            {key(KEY_ENTER), "<u> (\x02) Utilities"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.shows);
            program.type(step.keys);
            ASSERT_TRUE(program.wait_until(
                [&] { return program.screen_text().find(step.shows) != std::string::npos; }))
                << program.screen_text();
        }
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
        EXPECT_EQ(names, (std::vector<std::string>{"OLD.qdc"}));
        std::ifstream in(directory + "/OLD.qdc", std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "old\r\n");
        program.signal(SIGTERM);
        int status = program.wait_exit();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        expect_terminal_restored(program);
    }
    PtyProgram::remove_directory(directory);
}

// A flood of Esc bytes (a key held down, a stuck program writing into the
// terminal) is read one Esc at a time, in time that grows with the flood and
// no more. It comes while the window is too small, where keys are read and
// dropped: once the window fits again the menu is as it was and the program
// ends as ever.
TEST(TerminalEndToEnd, AFloodOfEscBytesIsReadWithoutCrashOrStall) {
    PtyProgram program(25, 80);
    walk_to(program, expected::walk()[1], 0);
    program.resize(10, 40);
    ASSERT_TRUE(program.wait_until([&] { return program.text(0).find("needs") != std::string::npos; }))
        << program.screen_text();
    long long start = now_ms();
    ASSERT_TRUE(program.type_while_reading(std::string(100000, '\x1B'), 10000)) << "input not taken";
    EXPECT_TRUE(program.wait_until([&] { return program.unread_input() == 0; }, 10000))
        << program.unread_input() << " bytes not read";
    EXPECT_LT(now_ms() - start, 8000) << "ms for the flood";
    program.pump(300);   // the escape delay passes while the window is small
    program.resize(25, 80);
    EXPECT_TRUE(program.wait_until([&] { return program.compare(expected::walk()[1]).empty(); }))
        << program.screen_text();
    program.pump(300);
    EXPECT_TRUE(program.compare(expected::walk()[1]).empty()) << program.screen_text();
    program.press(KEY_ESC);
    EXPECT_TRUE(program.wait_until([&] { return program.compare(expected::walk()[4]).empty(); }));
    program.type("q");
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_terminal_restored(program);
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
        std::ofstream(far + "/work.qdc", std::ios::binary | std::ios::trunc) << "!!qdc!!\r\nMSize=2\r\nMENU=Far Away\r\n";
        PtyProgram program(25, 80, {}, {argument});
        walk_to(program, expected::walk()[0], 0);
        program.press(KEY_ENTER);
        EXPECT_TRUE(program.wait_until([&] {
            return program.screen_text().find("Far Away") != std::string::npos;
        })) << program.screen_text();
        EXPECT_NE(program.screen_text().find("<2> Opt-2"), std::string::npos);
        // Save with its initial text writes over that same file.
        auto shows = [&](const char* text) {
            return program.wait_until([&] { return program.screen_text().find(text) != std::string::npos; });
        };
        program.type("s");
        ASSERT_TRUE(shows("<u> (\x02) Utilities")) << program.screen_text();
        program.type("u");
        ASSERT_TRUE(shows("UTILITIES")) << program.screen_text();
        program.type("s");
        ASSERT_TRUE(shows("<5> Save Current Configure")) << program.screen_text();
        program.press(KEY_ENTER);
        ASSERT_TRUE(shows("] Already Exists. Continue will overwrite.")) << program.screen_text();
        program.type("c");
        ASSERT_TRUE(shows("<u> (\x02) Utilities")) << program.screen_text();
        std::ifstream in(far + "/work.qdc", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(bytes.find("MENU=Far Away\r\n"), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("  OSize2=9\r\n"), std::string::npos) << bytes;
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

// What the program writes to standard output and error when neither is a
// terminal, and its wait status.
struct Ran {
    int status;
    std::string output;
};
Ran run_without_terminal(const std::vector<std::string>& arguments) {
    int output_pipe[2];
    if (pipe(output_pipe) != 0) return {-1, ""};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, output_pipe[0]);
    std::vector<char*> argv = {const_cast<char*>(QDK_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, QDK_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output_pipe[1]);
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(output_pipe[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(got));
    close(output_pipe[0]);
    int status = -1;
    if (spawned == 0) waitpid(pid, &status, 0);
    return {status, output};
}

// --help, -h and --version work without a terminal (qdk --help | less);
// only these exact words are options.
TEST(TerminalEndToEnd, HelpAndVersionOptions) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<const char*> shown;
    };
    const std::vector<const char*> usage = {
        "Usage: qdk [NAME] [/r]", "NAME.qdc", "Left", "Esc", "QDK_DRIVES", "QDK_PRINTER",
        "ESCDELAY", "default 100", "80 x 25", "iconv -f CP437 -t UTF-8",
        "The program's own help file: "};
    const Case cases[] = {
        {{"--help"}, usage},
        {{"-h"}, usage},
        {{"work", "--help"}, usage},
        {{"--version"}, {"qdk (quillDeskKit) 1.0\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        Ran ran = run_without_terminal(c.arguments);
        ASSERT_TRUE(WIFEXITED(ran.status));
        EXPECT_EQ(WEXITSTATUS(ran.status), 0);
        for (const char* text : c.shown) EXPECT_NE(ran.output.find(text), std::string::npos) << text;
    }
    // The program's help file, as the build puts it beside the program.
    std::string program = QDK_PROGRAM;
    std::string beside = program.substr(0, program.rfind('/')) + "/qd.qdh";
    EXPECT_NE(run_without_terminal({"--help"}).output.find(beside), std::string::npos);
    for (const char* name : {"--HELP", "-help", "--helpme", "-H", "/h"}) {
        Ran ran = run_without_terminal({name});
        EXPECT_EQ(ran.output, "qdk: standard input and output must be a terminal\n") << name;
    }
}

// Configure files named as a shell completes them: with their extension in
// any case, in a directory so deep that its DOS path would not fit the
// program's name fields, and both.
TEST(TerminalEndToEnd, ConfigureFilesNamedAsTheShellCompletesThem) {
    const std::string deep = "a-directory-of-menus/with-a-rather-long-name/and-one-more";
    struct Case {
        std::string file;       // made below the start directory
        std::string argument;
    };
    const Case cases[] = {
        {"work.qdc", "work.qdc"},
        {"menus/Work.QDC", "menus/Work.QDC"},
        {deep + "/work.qdc", deep + "/work"},
        {deep + "/work.qdc", deep + "/work.qdc"},
        {deep + "/work.qdc", "./" + deep + "/../and-one-more/work.qdc"},
        {"menus/my-menus-for-the-whole-office-and-the-shop.qdc",
         "menus/my-menus-for-the-whole-office-and-the-shop.qdc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        std::string directory = PtyProgram::fresh_directory();
        std::string file = directory + "/" + c.file;
        std::string command = "mkdir -p '" + file.substr(0, file.rfind('/')) + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        FILE* out = fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fputs("!!qdc!!\r\nMSize=2\r\nMENU=Found It\r\n", out);
        fclose(out);
        {
            PtyProgram program(25, 80, {}, {c.argument}, QDK_PROGRAM, directory);
            walk_to(program, expected::walk()[0], 0);
            program.press(KEY_ENTER);
            EXPECT_TRUE(program.wait_until([&] {
                return program.screen_text().find("Found It") != std::string::npos;
            })) << program.screen_text();
        }
        PtyProgram::remove_directory(directory);
    }
}

TEST(TerminalEndToEnd, TheDemoOpensAsTheShellCompletesItsName) {
    std::string samples = SAMPLES_DIRECTORY;
    PtyProgram from_top(25, 80, {}, {"samples/demo.qdc"}, QDK_PROGRAM,
                        samples.substr(0, samples.rfind('/')));
    walk_to(from_top, expected::walk()[0], 0);
    from_top.press(KEY_ENTER);
    EXPECT_TRUE(from_top.wait_until([&] {
        return from_top.screen_text().find("Linux Desk") != std::string::npos;
    })) << from_top.screen_text();
    from_top.press(KEY_ESC);
    from_top.wait_until([&] { return from_top.screen_text().find("Will quit") != std::string::npos; });
    from_top.type("q");
    EXPECT_EQ(from_top.wait_exit(), 0);
}

// With a locale that is not UTF-8 the boxes are drawn with the terminal's
// line characters and every other glyph in ASCII: no byte beyond ASCII.
TEST(TerminalEndToEnd, WithoutUtf8TheBoxesUseTheTerminalsLineCharacters) {
    for (const char* locale : {"LC_ALL=C", "LC_ALL=POSIX"}) {
        SCOPED_TRACE(locale);
        PtyProgram program(25, 80, {locale});
        const expected::Screen& start = expected::walk()[0];
        ASSERT_TRUE(program.wait_until([&] {
            return program.text(start.top + 1).find("Press Return") != std::string::npos;
        })) << program.screen_text();
        // Double lines drawn as the single lines the line set has.
        std::string top = program.text(start.top).substr(start.left, 6);
        EXPECT_EQ(top, "\xDA\xC4\xC4\xC4\xC4\xC4") << program.screen_text();
        program.press(KEY_ENTER);
        EXPECT_TRUE(program.wait_until([&] {
            return program.screen_text().find("<c> (*) Configure") != std::string::npos;
        })) << program.screen_text();
        for (char byte : program.output()) ASSERT_LT(uint8_t(byte), 0x80) << "a byte beyond ASCII";
    }
}

// Over a slow link the bytes of a cursor key arrive apart: within the escape
// delay they are still one key. ESCDELAY sets the delay.
TEST(TerminalEndToEnd, TheEscapeDelayHoldsACursorKeyWhoseBytesArriveApart) {
    struct Case {
        const char* setting;
        bool one_key;
    };
    const Case cases[] = {{"ESCDELAY=", true}, {"ESCDELAY=10", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        PtyProgram program(25, 80, {c.setting});
        walk_to(program, expected::walk()[0], 0);
        walk_to(program, expected::walk()[1], 0);
        for (const char* part : {"\x1B", "[", "A"}) {
            program.type(part);
            program.pump(40);
        }
        // The highlight moves from the last entry up to Unload.
        const expected::Screen& menu = expected::walk()[1];
        auto highlighted = [&](int item) {
            return (program.cell(menu.left + 3, menu.top + 1 + item) >> 8) == menu.highlight;
        };
        bool moved = program.wait_until([&] { return highlighted(11) && !highlighted(12); }, 500);
        bool quit_dialog = program.screen_text().find("Will quit") != std::string::npos;
        EXPECT_EQ(moved && !quit_dialog, c.one_key) << program.screen_text();
        EXPECT_EQ(quit_dialog, !c.one_key) << program.screen_text();
    }
}

// A paste cannot pick menu entries or quit: "qqq" into the first menu does
// nothing (typed, it would quit). Into a prompt it is typed, without the
// line ends and escape sequences in it.
TEST(TerminalEndToEnd, APasteIsTypedIntoAPromptAndIgnoredByTheMenus) {
    {
        PtyProgram program(25, 80);
        walk_to(program, expected::walk()[0], 0);
        walk_to(program, expected::walk()[1], 0);
        EXPECT_NE(program.output().find("\x1B[?2004h"), std::string::npos) << "no bracketed paste";
        program.type("\x1B[200~qqq\x1B[201~");
        program.pump(400);
        EXPECT_TRUE(program.compare(expected::walk()[1]).empty()) << program.screen_text();
        EXPECT_EQ(program.wait_exit(100), -1) << "the program ended";
        walk_to(program, expected::walk()[2], 1);   // typed keys still work
    }
    struct Case {
        std::vector<std::string> pieces;   // written one after the other
        const char* typed;
    };
    const Case cases[] = {
        {{"\x1B[200~qqq\x1B[201~"}, "[qqq]"},
        {{"\x1B[200~ab\r\nc\x1B[Ad\tf\x1B[201~"}, "[abc[Adf]"},
        // Split anywhere; an é between, which this field does not take.
        {{"\x1B[2", "00~q", "\xC3", "\xA9q\x1B[2", "01~"}, "[qq]"},
        {{"x\x1B[200~y\x1B[201~z"}, "[xyz]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        PtyProgram program(25, 80, {}, {}, PROMPT_DRIVER);
        ASSERT_TRUE(program.wait_until([&] {
            return program.screen_text().find("Type or paste") != std::string::npos;
        })) << program.screen_text();
        for (const std::string& piece : c.pieces) {
            program.type(piece);
            program.pump(30);
        }
        program.pump(200);
        program.press(KEY_ENTER);
        int status = program.wait_exit();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(program.output().find(std::string(c.typed) + "\r\n"), std::string::npos)
            << program.output();
    }
}

// Without an alternate screen the terminal is cleared on the way out, so
// that the last box does not stay above the shell's prompt.
TEST(TerminalEndToEnd, ATerminalWithoutAnAlternateScreenIsClearedOnTheWayOut) {
    for (const char* type : {"TERM=vt100", "TERM=linux"}) {
        SCOPED_TRACE(type);
        PtyProgram program(25, 80, {type});
        auto shows = [&](const char* text) {
            return program.wait_until(
                [&] { return program.screen_text().find(text) != std::string::npos; });
        };
        ASSERT_TRUE(shows("Press Return")) << program.screen_text();
        program.type("\r");
        ASSERT_TRUE(shows("Menu Name")) << program.screen_text();
        program.type("\x1B");
        ASSERT_TRUE(shows("Will quit")) << program.screen_text();
        program.type("q");
        int status = program.wait_exit();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(program.altscreen);
        std::string screen = program.screen_text();
        EXPECT_EQ(screen.find_first_not_of(" \n"), std::string::npos) << screen;
    }
}

// Help as a person meets it in the terminal: the program's own help beside
// build/qdk, found from any start directory with or without a configure
// name; the demo's help on its options, and the viewer's commands.
std::string source_root() {
    std::string file = __FILE__;
    return file.substr(0, file.rfind("/tests/"));
}

bool shows(const PtyProgram& program, const std::string& text) {
    return program.screen_text().find(text) != std::string::npos;
}

// Presses a key, then waits for the text to show.
void press_for(PtyProgram& program, uint16_t key, const std::string& text) {
    program.press(key);
    EXPECT_TRUE(program.wait_until([&] { return shows(program, text); })) << text << "\n" << program.screen_text();
}

TEST(TerminalHelp, TheProgramsHelpOnConfigureWithAndWithoutAConfigureName) {
    std::string demo = source_root() + "/samples/demo";
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, std::vector<std::string>{demo}}) {
        SCOPED_TRACE(arguments.empty() ? "no configure name" : demo);
        PtyProgram program(25, 80, {}, arguments);
        walk_to(program, expected::walk()[0], 0);
        press_for(program, KEY_ENTER, "(\x02) Second Menu");
        for (int i = 0; i < 3; ++i) program.press(KEY_UP);   // to Configure
        press_for(program, KEY_LEFT, "HELP on {Configure}");
        EXPECT_TRUE(shows(program, "Edits your menus: names, select keys")) << program.screen_text();
        press_for(program, KEY_ESC, "(\x02) Second Menu");
        EXPECT_FALSE(shows(program, "HELP on"));
        press_for(program, KEY_ESC, "Will quit quillDeskKit.");
        program.press(typed_key('q'));
        int status = program.wait_exit();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(TerminalHelp, TheDemosHelpAndTheViewersCommands) {
    PtyProgram program(25, 80, {}, {source_root() + "/samples/demo"});
    walk_to(program, expected::walk()[0], 0);
    press_for(program, KEY_ENTER, "Linux Desk");
    program.press(KEY_HOME);
    press_for(program, KEY_LEFT, "HELP on {Files}");
    EXPECT_TRUE(shows(program, "\xC4\x10=AGAIN \xB3 \x11\xC4=NEXT \xB3 x=(OFF)")) << program.screen_text();
    press_for(program, typed_key('x'), "x=(ON)");
    EXPECT_TRUE(shows(program, "HELP on {Files}"));
    press_for(program, typed_key('x'), "x=(OFF)");
    press_for(program, typed_key('i'), "{index}");
    // Left on a line of the index: the section it names.
    program.press(KEY_UP);
    press_for(program, KEY_LEFT, "{Snippets}");
    // Left on the closing line: the next section of the index.
    press_for(program, KEY_LEFT, "{Shebang}");
    press_for(program, typed_key('t'), "{top}");
    press_for(program, typed_key('f'), "Enter SEARCH WORDS");
    for (char c : std::string("Git")) program.press(typed_key(c));
    press_for(program, KEY_ENTER, "{Git}");
    // Right: no further section for these words, so the viewer closes.
    program.press(KEY_RIGHT);
    EXPECT_TRUE(program.wait_until([&] { return !shows(program, "HELP on"); })) << program.screen_text();
    EXPECT_TRUE(shows(program, "Linux Desk"));
    press_for(program, KEY_ESC, "Will quit quillDeskKit.");
    program.press(typed_key('q'));
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Bytes of a help file are shown as their glyphs: none of them reaches the
// terminal as a control of its own.
TEST(TerminalHelp, ControlBytesOfAHelpFileAreShownNeverSentAsControls) {
    char pattern[] = "/tmp/qdk-help-e2e-XXXXXX";
    std::string directory = mkdtemp(pattern);
    auto write = [&](const char* name, const std::string& bytes) {
        FILE* file = fopen((directory + "/" + name).c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    };
    write("work.qdc", "!!qdc!!\r\nMSize=1\r\nMENU=Controls\r\n   Opt1=Odd\r\n");
    std::string odd = "\x1B[?1049l\x1B[2J\x07\x1B]0;title\x07\x9B" "31m";
    write("work.qdh", "!!qdh!!\r\n||Odd||\r\n" + odd + "\r\n||\r\n");
    write("work.qdx", "Odd\r\n9\r\n \r\n \r\n");
    PtyProgram program(25, 80, {}, {directory + "/work"});
    walk_to(program, expected::walk()[0], 0);
    press_for(program, KEY_ENTER, "Controls");
    program.press(KEY_HOME);
    press_for(program, KEY_LEFT, "HELP on {Odd}");
    EXPECT_TRUE(shows(program, "\x1B[?1049l\x1B[2J\x07\x1B]0;title\x07\x9B" "31m")) << program.screen_text();
    EXPECT_TRUE(program.altscreen) << "the alternate screen was left";
    press_for(program, KEY_ESC, "Controls");
    std::string command = "rm -rf " + directory;
    if (system(command.c_str()) != 0) {
    }
}

}  // namespace

// A menu built in configure mode, keys as an xterm sends them: Shift-Backspace
// in the modifyOtherKeys form the program asks for. Saved through Utilities,
// the file is the one the file format prescribes, and a new start shows it.
TEST(TerminalEndToEnd, AMenuBuiltInConfigureModeWithRecordedReturnIsSaved) {
    const std::string SHIFT_BACKSPACE = "\x1B[27;2;127~";
    PtyProgram program(25, 80);
    walk_to(program, expected::walk()[0], 0);
    auto key = [&](uint16_t code) { return terminal::encode_key({code, 0}, xterm_keys()); };
    // Each step's keys, then a text the screen shows once they are taken.
    struct Step {
        std::string keys;
        const char* shows;
    };
    std::string enter = key(KEY_ENTER), down = key(KEY_DOWN);
    const Step steps[] = {
        {enter, "<s> (\x02) Second Menu"},
        {"c", "Switch to configure mode"},
        {"s", "{} Option Names for {Menu Name}"},
        {"1", "{1} Option Name for {Menu Name\\Opt-1}"},
        {down + "Mail" + enter, "Select key for {Mail}"},
        {down + "m" + enter, "{1} Choice Name for {Mail}"},
        {"1", "Choice Name for {Mail\\Cho1-1}"},
        {down + "Dir" + enter, "Select key {Mail\\Dir}"},
        {down + "d" + enter, "{1\\1} Settings for {Mail\\Dir}"},
        {"1", "Enter Name for Main Menu-"},
        {down + "Tools" + enter, "[Tools]"},
        {"5", "Turn special keys ON"},
        {"dir" + SHIFT_BACKSPACE, "Turn special keys OFF"},
        {enter + SHIFT_BACKSPACE, "Turn special keys ON "},
        {enter, "Enter Code-1\xFF[dir\x0d]"},
        {"a", "Keystrokes to Keyboard Buffer"},
        {"g", "[Keystrokes to Keyboard Buffer]"},
        {"rrr", "Switch to configure mode"},
        {"r", "<s> (\x02) Second Menu"},
        {"s", "<u> (\x02) Utilities"},
        {"u", "UTILITIES"},
        {"o", "Enter Number of Desired Options"},
        {down + "1" + enter, "<u> (\x02) Utilities"},
        {"u", "UTILITIES"},
        {"c", "{} Edit Number of Choices for Options "},
        {"1", "Enter Number of Options for {Mail}"},
        {down + "1" + enter, "<1> Mail\xFF[1]"},
        {"r", "<u> (\x02) Utilities"},
        {"u", "UTILITIES"},
        {"s", "<5> Save Current Configure {* or ? = Dir}"},
        {down + "C:\\MYMENU" + enter, "Save Configure as [C:\\MYMENU.qdc]"},
        {"c", "<u> (\x02) Utilities"},
        {"f", "<q> (\x02) Quit"},
        {key(KEY_ESC), "Will quit quillDeskKit."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shows);
        program.type(step.keys);
        ASSERT_TRUE(program.wait_until([&] { return program.screen_text().find(step.shows) != std::string::npos; }))
            << program.screen_text();
    }
    EXPECT_EQ(program.screen_text().find("not saved"), std::string::npos);
    program.type("q");
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string saved = program.directory() + "/MYMENU.qdc";
    std::ifstream in(saved, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes,
              "!!qdc!!\r\nMSize=1\r\n  OSize1=1\r\nMKey=m23456789\r\n  OKey1=d23456789\r\n"
              "SCANCODE=68\r\nKEYMASK=0\r\n \r\nMENU=Tools\r\n \r\n   Opt1=Mail\r\n      Cho11=Dir\r\n"
              "         Show11=None\r\n         User Input11=No\r\n         User Type11=Alpha\r\n"
              "         User Length11=11\r\n         Code one11=dir{RETURN}\r\n         Code two11=\r\n"
              "         Code three11=\r\n         Code Action11=Keystrokes to Keyboard Buffer\r\n");

    // A new start with the saved file shows the new menu, option and choice.
    PtyProgram again(25, 80, {}, {program.directory() + "/MYMENU"});
    walk_to(again, expected::walk()[0], 0);
    again.type(enter);
    EXPECT_TRUE(again.wait_until([&] { return again.screen_text().find("<m> Mail") != std::string::npos; }))
        << again.screen_text();
    EXPECT_NE(again.screen_text().find("Tools"), std::string::npos);
    again.type("m");
    EXPECT_TRUE(again.wait_until([&] { return again.screen_text().find("<d> Dir") != std::string::npos; }))
        << again.screen_text();
}
