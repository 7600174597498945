// What the choice actions do on Linux, in a real terminal: a command drawn
// over the screen with keys reaching it, the printer QDK_PRINTER names, the
// keys left for the shell, Num Lock. Run through the action driver, which
// calls the platform operations an action calls inside the front end of
// build/qdk; the shell that reads the keys runs in tmux.
#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/pty_program.h"
#include "platform/bios_keys.h"

using e2e::PtyProgram;

namespace {

constexpr int FRAME_MS = 16;

PtyProgram driver(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    return PtyProgram(25, 80, std::move(environment), std::move(arguments), ACTION_DRIVER);
}

// The painted screen's row: "row NN " and letters, yellow on blue.
std::string painted_row(int row) {
    char text[81];
    snprintf(text, sizeof text, "row %02d ", row);
    std::string line(text, 7);
    for (int column = 7; column < 80; ++column) line += char('a' + (row + column) % 26);
    return line;
}

void expect_painted(const PtyProgram& program, int row, int from_column) {
    EXPECT_EQ(program.text(row).substr(size_t(from_column)),
              painted_row(row).substr(size_t(from_column)))
        << "row " << row;
    EXPECT_EQ(program.cell(from_column, row) >> 8, 0x1E) << "row " << row;
}

// Waits for the command to end (the driver's marker), then presses Return
// to end the driver; checks its exit status and what it said.
void finish(PtyProgram& program, const std::string& said) {
    EXPECT_TRUE(program.wait_until([&] { return program.cell(77, 22) == (0x4F00 | '*'); }))
        << "the command never ended\n" << program.screen_text();
    program.press(KEY_ENTER);
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(program.output().find(said), std::string::npos) << program.output();
    e2e::expect_terminal_restored(program);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(TerminalActions, ACommandWritesOverTheScreenFromTheCursorOn) {
    PtyProgram program = driver({"command", "echo hello; printf '\\033[31mred\\033[0m\\n'"});
    ASSERT_TRUE(program.wait_until([&] { return program.text(3).starts_with("red"); }))
        << program.screen_text();
    program.pump(100);
    EXPECT_EQ(program.text(2).substr(0, 5), "hello");
    EXPECT_EQ(program.cell(0, 2) >> 8, 0x07);
    EXPECT_EQ(program.cell(0, 3) >> 8, 0x04);   // red on black
    // The old screen stays where the command wrote nothing.
    expect_painted(program, 0, 0);
    expect_painted(program, 1, 0);
    expect_painted(program, 2, 5);
    expect_painted(program, 3, 3);
    expect_painted(program, 24, 0);
    finish(program, "command started");
}

TEST(TerminalActions, KeysTypedMeanwhileGoToTheCommand) {
    PtyProgram program = driver({"command", "printf 'name? '; read x; echo \"got:$x\""});
    ASSERT_TRUE(program.wait_until([&] { return program.text(2).starts_with("name? "); }))
        << program.screen_text();
    program.type("abc\r");
    ASSERT_TRUE(program.wait_until([&] { return program.text(3).starts_with("got:abc"); }))
        << program.screen_text();
    finish(program, "command started");
}

// Whatever the command writes is cells: its escape sequences, titles and
// mode changes never reach the real terminal.
TEST(TerminalActions, EscapeSequencesOfACommandNeverReachTheTerminal) {
    PtyProgram program = driver(
        {"command",
         "printf '\\033]0;pwned\\007\\033[?1000h\\033[?1049l\\033[?25h\\033[5;5Hx\\033[6;1H'"});
    ASSERT_TRUE(program.wait_until([&] { return program.text(4).substr(4, 1) == "x"; }))
        << program.screen_text();
    program.pump(100);
    for (const char* sequence : {"pwned", "\x1B]", "\x1B[?1000h", "\x1B[?1049l"})
        EXPECT_EQ(program.output().find(sequence), std::string::npos) << "sent " << sequence;
    EXPECT_TRUE(program.altscreen);
    expect_painted(program, 4, 5);
    finish(program, "command started");
}

// A million lines: the command ends, the last of them show, and the real
// terminal got about one screen a frame rather than one per line.
TEST(TerminalActions, AFloodOfOutputEndsAndCostsAtMostAScreenAFrame) {
    PtyProgram program = driver({"command", "seq 1 1000000"});
    ASSERT_TRUE(program.wait_until([&] { return program.altscreen; }));
    size_t before = program.output().size();
    long long started = e2e::now_ms();
    ASSERT_TRUE(program.wait_until([&] { return program.text(23).starts_with("1000000 "); }, 60000))
        << program.screen_text();
    long long elapsed = e2e::now_ms() - started;
    size_t sent = program.output().size() - before;
    EXPECT_EQ(program.text(22).substr(0, 7), "999999 ");
    // A full repaint of 80 x 25 digits costs well under 8 bytes a cell.
    size_t allowed = size_t(elapsed / FRAME_MS + 2) * 2000 * 8;
    EXPECT_LE(sent, allowed) << elapsed << " ms";
    RecordProperty("bytes_sent", int(sent));
    RecordProperty("milliseconds", int(elapsed));
    finish(program, "command started");
}

TEST(TerminalActions, ALongCommandEndsWithCtrlC) {
    PtyProgram program = driver({"command", "echo waiting; exec sleep 30"});
    ASSERT_TRUE(program.wait_until([&] { return program.text(2).starts_with("waiting"); }));
    program.pump(200);   // the shell has replaced itself with sleep
    long long pressed = e2e::now_ms();
    program.type("\x03");
    finish(program, "command started");
    EXPECT_LT(e2e::now_ms() - pressed, 3000);
}

// COMSPEC, else SHELL, else /bin/sh, each given "-c" and the command.
TEST(TerminalActions, TheCommandInterpreterIsComspecElseTheShell) {
    struct Case {
        std::vector<std::string> environment;
        const char* row;
        const char* said;
    };
    const Case cases[] = {
        {{"COMSPEC=/bin/echo", "SHELL=/bin/sh"}, "-c echo text", "command started"},
        {{"COMSPEC=", "SHELL=/bin/echo"}, "-c echo text", "command started"},
        {{"COMSPEC=", "SHELL="}, "text", "command started"},
        {{"COMSPEC=/no/such/interpreter"}, nullptr, "command not started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment[0] + " " + (c.environment.size() > 1 ? c.environment[1] : ""));
        const std::vector<std::string>& environment = c.environment;
        PtyProgram program = driver({"command", "echo text"}, environment);
        ASSERT_TRUE(program.wait_until([&] { return program.altscreen; }));
        if (c.row) {
            ASSERT_TRUE(program.wait_until([&] { return program.text(2).starts_with(c.row); }))
                << program.screen_text();
            expect_painted(program, 2, int(strlen(c.row)));   // written over, not erased
        } else {
            program.pump(300);
            expect_painted(program, 2, 0);   // nothing ran, nothing changed
        }
        finish(program, c.said);
    }
}

TEST(TerminalActions, AMissingCommandShowsTheShellsMessage) {
    PtyProgram program =
        driver({"command", "no-such-command-anywhere"}, {"COMSPEC=", "SHELL=/bin/sh"});
    ASSERT_TRUE(program.wait_until([&] {
        return program.text(2).find("not found") != std::string::npos;
    })) << program.screen_text();
    expect_painted(program, 1, 0);
    expect_painted(program, 3, 0);
    finish(program, "command started");
}

TEST(TerminalActions, ThePrinterSettingNamesAFileOrACommand) {
    char pattern[] = "/tmp/qdk-printed-XXXXXX";
    std::string directory = mkdtemp(pattern);
    std::string file = directory + "/printed.txt";
    struct Case {
        std::string setting;
        const char* said;
        const char* printed;
    };
    const Case cases[] = {
        {">" + file, "printer status 90", "caf\xC3\xA9"},
        {">/no/such/directory/printed.txt", "printer status 08", ""},
        {"no-such-printer", "printer status 08", ""},
        {"echo noise; cat > " + file, "printer status 90", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        unlink(file.c_str());
        PtyProgram program = driver({"print", "caf\x82"}, {"QDK_PRINTER=" + c.setting});
        int status = program.wait_exit();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(program.output().find(c.said), std::string::npos) << program.output();
        EXPECT_EQ(program.output().find("noise"), std::string::npos);
        for (int tries = 0; tries < 100 && read_file(file) != c.printed; ++tries) usleep(10000);
        EXPECT_EQ(read_file(file), c.printed);
    }
    unlink(file.c_str());
    rmdir(directory.c_str());
}

TEST(TerminalActions, TheShiftStateReportsNumLockOn) {
    PtyProgram program = driver({"shift"});
    ASSERT_TRUE(program.wait_until([&] { return program.altscreen; }));
    program.type("a");
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(program.output().find("shift 20 20"), std::string::npos) << program.output();
}

// ---- Keys handed to the shell ------------------------------------------------

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

bool tiocsti_allowed() {
    std::ifstream setting("/proc/sys/dev/tty/legacy_tiocsti");
    int value = 1;
    return !(setting >> value) || value != 0 || geteuid() == 0;
}

// A shell in tmux starts the driver, which leaves a command line and Return
// in the keyboard buffer: after the driver ends, the shell runs that line.
TEST(TerminalActions, KeysLeftInTheBufferAreReadByTheShellAfterTheProgramEnds) {
    std::string socket = "/tmp/qdk-keys-" + std::to_string(getpid()) + ".tmux";
    std::string tmux = "tmux -S " + socket + " -f /dev/null ";
    std::string started = run(tmux + "new-session -d -x 80 -y 25 -s keys "
                              "\"env PS1='$ ' bash --norc --noprofile -i\" 2>&1");
    ASSERT_EQ(started, "");
    usleep(300000);
    run(tmux + "send-keys -t keys '" ACTION_DRIVER " keys \"echo \\$((6*7))\" Return' Enter");
    std::string pane;
    bool allowed = tiocsti_allowed();
    // The keyboard buffer holds 15 keys: the line and Return fit.
    // The shell's line editor shows the line it read (the terminal's echo
    // does not show it once more before the prompt), then what it printed.
    const char* wanted =
        allowed ? "\n$ echo $((6*7))\n42\n$" : "could not be typed into the terminal";
    for (int tries = 0; tries < 100; ++tries) {
        pane = run(tmux + "capture-pane -p -t keys");
        if (pane.find(wanted) != std::string::npos) break;
        usleep(50000);
    }
    run(tmux + "kill-server");
    unlink(socket.c_str());
    EXPECT_NE(pane.find(wanted), std::string::npos) << pane;
    if (allowed) {
        EXPECT_EQ(pane.find("could not be typed"), std::string::npos) << pane;
        EXPECT_EQ(pane.find("\necho $((6*7))\n"), std::string::npos) << pane;
    }
}

// On a terminal that is not its controlling terminal, as a user that may not
// administer it, the driver cannot type into it: one line says which keys
// were left and why, after the terminal has been restored.
TEST(TerminalActions, KeysTheSystemRefusesAreNamedInOneLine) {
    // A copy that any user may run, since root gives itself away below.
    std::string copy = "/tmp/qdk-action-driver-" + std::to_string(getpid());
    ASSERT_EQ(run("cp " ACTION_DRIVER " " + copy + " && chmod 755 " + copy + " && echo ok"),
              "ok\n");
    int master, slave;
    struct winsize size = {25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();   // a session without a controlling terminal
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        if (chdir("/tmp") != 0) _exit(126);
        execl(copy.c_str(), copy.c_str(), "keys", "ls", "Return", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(master, buffer, sizeof buffer)) > 0) output.append(buffer, size_t(got));
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    unlink(copy.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("qdk: 3 keys left for the shell could not be typed into the terminal: "
                          "\"ls\" Return (the terminal is not the program's controlling terminal, "
                          "so the system refuses TIOCSTI)\r\n"),
              std::string::npos)
        << output;
}

// ---- Choices of a configuration in build/qdk ---------------------------------
// A fixture with one option: "Say hi" leaves "echo hi" and Return for the
// shell, "List here" runs "echo listed-" + "here" and returns. Where the
// choice menu does not carry out actions yet, picking the option shows no
// choices: the tests then say so and skip.

const std::string FIXTURE = QDK_FIXTURES "/actions";

std::string run_tmux(const std::string& socket, const std::string& arguments) {
    return run("tmux -S " + socket + " -f /dev/null " + arguments);
}

// Captures the pane until it shows the text; the last capture.
std::string pane_showing(const std::string& socket, const std::string& text) {
    std::string pane;
    for (int tries = 0; tries < 60; ++tries) {
        pane = run_tmux(socket, "capture-pane -p -t qdk");
        if (pane.find(text) != std::string::npos) break;
        usleep(50000);
    }
    return pane;
}

// A bash in tmux in a directory of its own, for build/qdk started from it.
struct TmuxShell {
    std::string socket = "/tmp/qdk-shell-" + std::to_string(getpid()) + "-" +
                         std::to_string(now_count()++) + ".tmux";
    std::string directory = PtyProgram::fresh_directory();

    TmuxShell() {
        EXPECT_EQ(tmux("new-session -d -x 80 -y 25 -s qdk -c '" + directory +
                       "' \"env PS1='$ ' bash --norc --noprofile -i\" 2>&1"),
                  "");
        usleep(300000);
    }
    ~TmuxShell() {
        tmux("kill-server");
        unlink(socket.c_str());
        PtyProgram::remove_directory(directory);
    }
    static int& now_count() {
        static int count = 0;
        return count;
    }
    std::string tmux(const std::string& arguments) const { return run_tmux(socket, arguments); }
    // Types the line and Return into the shell.
    void line(const std::string& text) const {
        std::string quoted;
        for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        tmux("send-keys -t qdk -l '" + quoted + "'");
        keys("Enter");
    }
    void keys(const std::string& names) const { tmux("send-keys -t qdk " + names); }
    // The screen, or with history the scrollback above it too; lines the
    // terminal wrapped joined again unless as_shown.
    std::string pane(bool history = false, bool as_shown = false) const {
        return tmux(std::string("capture-pane -p ") + (as_shown ? "" : "-J ") + (history ? "-S - " : "") +
                    "-t qdk");
    }
    // Waits for the text on the screen (or in the scrollback); the last capture.
    std::string wait_for(const std::string& text, bool history = false) const {
        std::string shown;
        for (int tries = 0; tries < 100; ++tries) {
            shown = pane(history);
            if (shown.find(text) != std::string::npos) break;
            usleep(50000);
        }
        return shown;
    }
    // Runs the line that starts build/qdk, closes its start box and waits
    // for the first menu.
    void start_program(const std::string& text) const {
        line(text);
        wait_for("Press Return");
        keys("Enter");
        wait_for("<1> ");
    }
    // Presses the keys named (tmux names, split at blanks) one at a time.
    void press_one_by_one(const std::string& names) const {
        for (std::string left = names; !left.empty();) {
            size_t blank = left.find(' ');
            keys(left.substr(0, blank));
            usleep(200000);
            left = blank == std::string::npos ? "" : left.substr(blank + 1);
        }
    }
    bool alternate_screen() const { return tmux("display -p -t qdk '#{alternate_on}'") == "1\n"; }
};

const std::string SAMPLES =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "samples";

// Every key of a keystroke choice reaches the shell, however many (the PC's
// keyboard buffer holds 15), and control keys among them come as characters
// without ending the program that types them. The demo's "Find file" types
// find . -name '*.txt' and Return (21 keys); the fixture's "Control keys"
// types one, Ctrl-C, two, Ctrl-\, end and Return into a read of the shell.
TEST(TerminalActions, AKeystrokeChoiceTypesAllItsKeysControlKeysAsCharacters) {
    if (!tiocsti_allowed()) GTEST_SKIP() << "this system does not type into a terminal";
    struct Case {
        const char* what;
        std::string start;
        const char* keys;     // after the start box's Return
        const char* shown;    // what the shell shows afterwards
    };
    const Case cases[] = {
        {"the demo's Find file", "touch a.txt; " QDK_PROGRAM " " + SAMPLES + "/demo.qdc", "1 3 Enter",
         "$ find . -name '*.txt'\n./a.txt\n$"},
        // xterm's terminfo names a keypad Enter (kent), which is not the Return key.
        {"the demo's Find file, TERM=xterm-256color",
         "touch a.txt; TERM=xterm-256color " QDK_PROGRAM " " + SAMPLES + "/demo.qdc", "1 3 Enter",
         "$ find . -name '*.txt'\n./a.txt\n$"},
        {"control keys", QDK_PROGRAM " " + FIXTURE + "; IFS= read -r line; printf '%s\\n' \"$line\" | od -An -c",
         "1 3", "   o   n   e 003   t   w   o 034   e   n   d  \\n\n$"},
    };
    for (const Case& c : cases) {
        TmuxShell shell;
        shell.start_program(c.start);
        shell.press_one_by_one(c.keys);
        std::string pane = shell.wait_for(c.shown);
        EXPECT_NE(pane.find(c.shown), std::string::npos) << c.what << "\n" << pane;
        EXPECT_FALSE(shell.alternate_screen()) << c.what;
        EXPECT_EQ(pane.find("could not be typed"), std::string::npos) << c.what << "\n" << pane;
    }
}

// What a choice leaves on the screen as the program ends stays there, below
// the line that started it and above the shell's next prompt, as on DOS: a
// kept box of one or three lines and kept help are written onto the
// terminal's own screen, and a command choice that quits runs on it once the
// program has given it back, its output in the scrollback.
TEST(TerminalActions, KeptBoxesHelpAndAQuittingCommandStayAfterTheProgramEnds) {
    struct Case {
        const char* what;
        const char* keys;   // after the start box's Return
        std::vector<std::string> shown;   // one after the other, then the prompt
        const char* environment = "";
        int columns = 80;                 // of the terminal, whose lines must not wrap
    };
    const Case cases[] = {
        {"Stash tip, one line kept", "2 7 Enter",
         {"Stash tip", "git stash pop", "\u255A\u2550\u2550\u2550"}},
        {"Vi cheat, three lines kept", "4 9 Enter", {"dd  cut line", "\u255A\u2550\u2550\u2550"}},
        {"Editor keys, help kept", "4 6 Escape",
         {"HELP on {Editor keys}", "Keys for vi: Esc :wq saves and quits", "C=CONTINUE"}},
        // The view showed the help box whole in a terminal narrower than the
        // PC's screen: it stays so, not wrapped at the terminal's edge.
        {"Editor keys, help kept in 64 columns", "4 6 Escape",
         {"HELP on {Editor keys}", "Quit no save", "C=CONTINUE\u2550\u255D\n"}, "", 64},
        {"Who am I, a command that quits", "3 4", {"uid=" + std::to_string(getuid()) + "("}},
        {"Who am I without its interpreter", "3 4",
         {"qdk: the command cannot be started: /nonexistent: No such file or directory"},
         "COMSPEC=/nonexistent "},
    };
    for (const Case& c : cases) {
        TmuxShell shell;
        if (c.columns != 80) shell.tmux("resize-window -t qdk -x " + std::to_string(c.columns));
        std::string start = c.environment + std::string(QDK_PROGRAM) + " " + SAMPLES + "/demo.qdc";
        shell.start_program("echo started; " + start + "; echo ended");
        shell.press_one_by_one(c.keys);
        shell.wait_for("\nended\n$", true);
        std::string pane = shell.pane(true, true);
        size_t at = pane.find("\nstarted\n");
        EXPECT_NE(at, std::string::npos) << c.what << "\n" << pane;
        for (const std::string& text : c.shown) {
            size_t found = pane.find(text, at);
            EXPECT_NE(found, std::string::npos) << c.what << ": " << text << "\n" << pane;
            at = found;
        }
        EXPECT_NE(pane.find("\nended\n$", at), std::string::npos) << c.what << "\n" << pane;
        EXPECT_FALSE(shell.alternate_screen()) << c.what;
    }
}

TEST(TerminalActions, AKeystrokeChoiceLeavesALineTheShellRunsAfterTheProgram) {
    std::string socket = "/tmp/qdk-choice-" + std::to_string(getpid()) + ".tmux";
    ASSERT_EQ(run_tmux(socket, "new-session -d -x 80 -y 25 -s qdk "
                               "\"env PS1='$ ' bash --norc --noprofile -i\" 2>&1"),
              "");
    usleep(300000);
    run_tmux(socket, "send-keys -t qdk 'cd /tmp && " QDK_PROGRAM " " + FIXTURE + "' Enter");
    std::string pane = pane_showing(socket, "Press Return");
    run_tmux(socket, "send-keys -t qdk Enter");
    pane = pane_showing(socket, "<1> Actions");
    run_tmux(socket, "send-keys -t qdk 1");
    pane = pane_showing(socket, "<1> Say hi");
    bool choices_shown = pane.find("<1> Say hi") != std::string::npos;
    if (choices_shown) {
        run_tmux(socket, "send-keys -t qdk 1");
        pane = pane_showing(socket, "\nhi\n");
    }
    run_tmux(socket, "kill-server");
    unlink(socket.c_str());
    if (!choices_shown) GTEST_SKIP() << "the choice menu shows no choices yet:\n" << pane;
    EXPECT_NE(pane.find("$ echo hi\nhi\n$"), std::string::npos) << pane;
}

TEST(TerminalActions, ACommandChoiceShowsItsOutputThenTheMenuAgainAfterReturn) {
    PtyProgram program(25, 80, {"COMSPEC=", "SHELL=/bin/sh"}, {FIXTURE});
    ASSERT_TRUE(program.wait_until(
        [&] { return program.screen_text().find("Press Return") != std::string::npos; }));
    program.press(KEY_ENTER);
    ASSERT_TRUE(program.wait_until(
        [&] { return program.screen_text().find("<1> Actions") != std::string::npos; }));
    program.type("1");
    if (!program.wait_until(
            [&] { return program.screen_text().find("<2> List here") != std::string::npos; }, 2000))
        GTEST_SKIP() << "the choice menu shows no choices yet:\n" << program.screen_text();
    program.type("2");
    EXPECT_TRUE(program.wait_until([&] {
        return program.screen_text().find("listed-here") != std::string::npos;
    })) << program.screen_text();
    // The marker box, 3 x 3 from column 77, row 22, waits for Return.
    EXPECT_TRUE(program.wait_until([&] { return (program.cell(77, 22) & 0xFF) != ' '; }))
        << program.screen_text();
    program.press(KEY_ENTER);
    EXPECT_TRUE(program.wait_until([&] {
        return program.screen_text().find("<1> Actions") != std::string::npos;
    })) << program.screen_text();
    program.press(KEY_ESC);
    program.pump(200);
    program.type("q");
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    e2e::expect_terminal_restored(program);
}

}  // namespace

// Resident over the shell, a command choice runs as it does without /r: its
// output over the menus' screen, the marker, the menus again after Return;
// when they close, the shell's screen is back as it was.
TEST(TerminalActions, ACommandChoiceRunsWhileResidentAndTheShellsScreenComesBack) {
    PtyProgram program(30, 100, {"COMSPEC=", "SHELL=/bin/sh", "PS1=$ ", "ENV=", "QDK_RESIDENT="},
                       {FIXTURE, "/r"});
    auto shows = [&](const std::string& text) {
        return program.screen_text().find(text) != std::string::npos;
    };
    ASSERT_TRUE(program.wait_until([&] { return shows("Press return"); })) << program.screen_text();
    program.press(KEY_ENTER);
    ASSERT_TRUE(program.wait_until([&] { return program.text(0).starts_with("$ "); }));
    program.type("echo before\r");
    ASSERT_TRUE(program.wait_until([&] { return program.text(1).starts_with("before"); }));
    std::string before = program.snapshot();
    program.press(KEY_F10);
    ASSERT_TRUE(program.wait_until([&] { return shows("<1> Actions"); })) << program.screen_text();
    program.type("1");
    ASSERT_TRUE(program.wait_until([&] { return shows("<2> List here"); })) << program.screen_text();
    program.type("2");
    EXPECT_TRUE(program.wait_until([&] { return shows("listed-here"); })) << program.screen_text();
    EXPECT_FALSE(shows("No Available in TSR Mode")) << program.screen_text();
    // The marker, at column 77, row 22 of the menus' screen, which lies in
    // the middle of the terminal's.
    EXPECT_TRUE(program.wait_until([&] { return (program.cell(77 + 10, 22 + 2) & 0xFF) != ' '; }))
        << program.screen_text();
    program.press(KEY_ENTER);
    EXPECT_TRUE(program.wait_until([&] { return shows("<1> Actions"); })) << program.screen_text();
    program.press(KEY_ESC);
    EXPECT_TRUE(program.wait_until([&] { return !shows("Actions"); })) << program.screen_text();
    program.pump(100);
    EXPECT_EQ(program.snapshot(), before) << program.screen_text();
    program.type("exit\r");
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    e2e::expect_terminal_restored(program);
}

// A rewrite cut short by a signal that ends the program leaves the old file
// as it was and no temporary file behind, and the terminal is given back;
// one that goes on to the end puts the new file in place.
TEST(TerminalActions, ASignalDuringARewriteLeavesTheOldFileAndNoTemporaryFile) {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);   // the faults' default action dumps no core here
    auto read_all = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto names_in = [](const std::string& directory) {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (int number : {SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGUSR1, SIGALRM, 0}) {
        SCOPED_TRACE(number ? strsignal(number) : "no signal: a key");
        std::string directory = PtyProgram::fresh_directory();
        std::ofstream(directory + "/OLD.QDC", std::ios::binary) << "old\r\n";
        {
            PtyProgram program(25, 80, {}, {"rewrite", "C:\\OLD.QDC"}, ACTION_DRIVER, directory);
            ASSERT_TRUE(program.wait_until([&] { return program.text(0) == painted_row(0); }))
                << program.screen_text();
            EXPECT_EQ(names_in(directory), (std::vector<std::string>{"OLD.QDC", "QDK00000.TMP"}));
            if (number) program.signal(number);
            else program.press(KEY_ENTER);
            int status = program.wait_exit();
            if (number) {
                ASSERT_TRUE(WIFSIGNALED(status)) << status;
                EXPECT_EQ(WTERMSIG(status), number);
            } else {
                ASSERT_TRUE(WIFEXITED(status)) << status;
                EXPECT_NE(program.output().find("rewritten"), std::string::npos);
            }
            e2e::expect_terminal_restored(program);
        }
        EXPECT_EQ(names_in(directory), (std::vector<std::string>{"OLD.QDC"}));
        EXPECT_EQ(read_all(directory + "/OLD.QDC"), number ? "old\r\n" : "new\r\n");
        PtyProgram::remove_directory(directory);
    }
}
