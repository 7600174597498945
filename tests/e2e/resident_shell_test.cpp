// The resident mode on Linux as a person uses it: build/qdk with "/r" in a
// real pseudo-terminal runs a shell (sh with a plain "$ " prompt), the hot
// key pops the demo's menus up over it, a keystroke choice types into it, a
// second start inside finds the copy, removal hands F10 to the shell, and
// the shell's exit ends the program with its status and the terminal as it was.
#include <signal.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/pty_program.h"
#include "platform/bios_keys.h"
#include "platform/terminal/resident_mark.h"

using e2e::PtyProgram;

namespace {

constexpr int ROWS = 30, COLUMNS = 100;
const std::string DEMO = std::string(SAMPLES_DIRECTORY) + "/demo";

std::vector<std::string> shell_environment(const std::string& shell = "/bin/sh") {
    return {"SHELL=" + shell, "PS1=$ ", "ENV=", "QDK_RESIDENT_MARK=", "QDK_RESIDENT="};
}

// A row without the blanks that end it.
std::string row(const PtyProgram& program, int number) {
    std::string text = program.text(number);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Waits for the rows from first on to read lines.
void expect_rows(PtyProgram& program, int first, const std::vector<std::string>& lines) {
    EXPECT_TRUE(program.wait_until([&] {
        for (size_t i = 0; i < lines.size(); ++i)
            if (row(program, first + int(i)) != lines[i]) return false;
        return true;
    })) << program.screen_text();
}

bool shows(const PtyProgram& program, const std::string& text) {
    return program.screen_text().find(text) != std::string::npos;
}

// Waits for the text on the screen; the screen in the failure otherwise.
void expect_shown(PtyProgram& program, const std::string& text, int ms = 5000) {
    EXPECT_TRUE(program.wait_until([&] { return shows(program, text); }, ms))
        << "never shown: " << text << "\n" << program.screen_text();
}

// The start box answered and the shell's first prompt there.
void start_shell(PtyProgram& program) {
    expect_shown(program, "Press return  (TSR MODE Hot key--> F10)");
    program.press(KEY_ENTER);
    expect_rows(program, 0, {"$"});
}

TEST(ResidentShell, HotKeyChoiceSecondStartRemovalAndExit) {
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
    start_shell(program);
    program.type("echo before\r");
    expect_rows(program, 0, {"$ echo before", "before", "$"});

    // The menus over the shell's screen, which stays around them.
    program.press(KEY_F10);
    expect_shown(program, "Linux Desk");
    EXPECT_TRUE(program.text(0).starts_with("$ echo before")) << program.screen_text();
    EXPECT_TRUE(program.text(1).starts_with("before")) << program.screen_text();

    // Snippets, Shebang: its keys typed into the shell, the menus gone and
    // what they covered drawn again.
    program.type("51");
    expect_rows(program, 2, {"$ #!/bin/sh"});
    EXPECT_TRUE(program.wait_until([&] { return !shows(program, "Linux Desk"); }))
        << program.screen_text();
    program.type("\r");
    expect_rows(program, 3, {"$"});

    // A second start inside the resident shell finds the copy.
    const std::string start = std::string(QDK_PROGRAM) + " " + DEMO + " /r";
    program.type(start + "\r");
    expect_shown(program, "Press Return (TSR MODE already loaded) ");
    program.press(KEY_ENTER);
    EXPECT_TRUE(program.wait_until([&] { return !shows(program, "already loaded"); }))
        << program.screen_text();

    // Unload, Quit, Removed from memory: from then on F10 is the shell's.
    program.press(KEY_F10);
    expect_shown(program, "Linux Desk");
    program.type("u");
    expect_shown(program, "<q> Quit");
    program.type("q");
    expect_shown(program, "<R> Removed from memory");
    program.type("R");
    EXPECT_TRUE(program.wait_until([&] { return !shows(program, "Removed from memory"); }))
        << program.screen_text();
    program.type("od -c\r");
    program.press(KEY_F10);
    program.type("\r\x04");
    expect_shown(program, "033   [   2   1   ~  \\n");

    // After removal a new start installs a copy again.
    expect_rows(program, 8, {"$"});
    program.type(start + "\r");
    expect_shown(program, "Press return  (TSR MODE Hot key--> F10)");
    program.press(KEY_ENTER);
    // Its shell goes on where the first one's screen stands.
    expect_rows(program, 8, {"$ " + start, "$"});
    program.type("exit 3\r");
    expect_rows(program, 9, {"$ exit 3", "$"});
    // That copy's shell ended, and with it that copy, with the shell's status.
    program.type("echo status $?\r");
    expect_shown(program, "status 3");

    program.type("exit\r");
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    e2e::expect_terminal_restored(program);
}

// A keystroke choice of more keys than the PC's keyboard buffer holds (the
// demo's Find file types 21) reaches the shell whole.
TEST(ResidentShell, AKeystrokeChoiceTypesAllItsKeysIntoTheShell) {
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
    std::ofstream(program.directory() + "/a.txt") << "a\n";
    start_shell(program);
    program.press(KEY_F10);
    expect_shown(program, "Linux Desk");
    program.type("13");
    expect_shown(program, "Input:");
    program.press(KEY_ENTER);
    expect_rows(program, 0, {"$ find . -name '*.txt'", "./a.txt", "$"});
    program.type("exit\r");
    int status = program.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    e2e::expect_terminal_restored(program);
}

// A full-screen program keeps its screen under the menus and gets it back
// when they close; when it ends, the shell's screen is there again.
TEST(ResidentShell, TheMenusPopUpOverAFullScreenProgram) {
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
    start_shell(program);
    program.type("echo kept\r");
    expect_rows(program, 0, {"$ echo kept", "kept", "$"});
    program.type("printf '\\033[?1049h\\033[H\\033[2Jfull screen\\033[30;90Hcorner'; read x; "
                 "printf '\\033[?1049l'\r");
    expect_shown(program, "full screen");
    program.press(KEY_F10);
    expect_shown(program, "Linux Desk");
    EXPECT_EQ(program.text(29).substr(89, 6), "corner") << "beyond the menus' 80 x 25";
    // The hot key again while the menus show is a key for them: one Esc
    // still closes them all.
    program.press(KEY_F10);
    program.pump(100);
    program.press(KEY_ESC);
    EXPECT_TRUE(program.wait_until([&] { return !shows(program, "Linux Desk"); }))
        << program.screen_text();
    EXPECT_TRUE(program.text(0).starts_with("full screen"));
    program.type("\r");
    expect_rows(program, 0, {"$ echo kept", "kept"});
    EXPECT_NE(program.text(29).substr(89, 6), "corner") << program.screen_text();
    program.type("exit\r");
    EXPECT_EQ(program.wait_exit(), 0);
}

// The shell's size is the terminal's, and follows it, below 80 x 25 too.
TEST(ResidentShell, TheShellGetsTheTerminalsSizeAndItsChanges) {
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
    start_shell(program);
    program.type("stty size\r");
    expect_shown(program, "30 100");
    program.resize(40, 120);
    program.type("stty size\r");
    expect_shown(program, "40 120");

    // Smaller than the menus' 80 x 25: the shell goes on at that size, and
    // the menus pop up there as they fit.
    program.resize(20, 70);
    program.type("clear; stty size\r");
    expect_rows(program, 0, {"20 70"});
    program.press(KEY_F10);
    expect_shown(program, "Linux Desk");
    program.press(KEY_ESC);
    EXPECT_TRUE(program.wait_until([&] { return !shows(program, "Linux Desk"); }));
    // Larger again, a resize while they show reaches the shell once they close.
    program.resize(ROWS, COLUMNS);
    program.pump(100);
    program.press(KEY_F10);
    expect_shown(program, "Linux Desk");
    program.resize(35, 110);
    program.pump(100);
    EXPECT_TRUE(shows(program, "Linux Desk")) << program.screen_text();
    program.press(KEY_ESC);
    EXPECT_TRUE(program.wait_until([&] { return !shows(program, "Linux Desk"); }));
    program.type("clear; stty size\r");
    expect_rows(program, 0, {"35 110"});
    program.type("exit\r");
    EXPECT_EQ(program.wait_exit(), 0);
}

// Shells that fail or end at once: the program ends with their status (or
// 1 and one line when none starts), never hangs, and gives the terminal back.
TEST(ResidentShell, AShellThatCannotStartOrEndsAtOnce) {
    struct Case {
        const char* shell;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"/no/such/shell", 1, "qdk: the shell cannot be started: /no/such/shell"},
        {"/bin/true", 0, ""},
        {"/bin/false", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        PtyProgram program(ROWS, COLUMNS, shell_environment(c.shell), {DEMO, "/r"});
        expect_shown(program, "Press return  (TSR MODE Hot key--> F10)");
        program.press(KEY_ENTER);
        int status = program.wait_exit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_NE(program.output().find(c.said), std::string::npos) << program.output();
        e2e::expect_terminal_restored(program);
    }
}

// The hot key as the configure file sets it, matched on the key decoded
// from the terminal and its modifiers (Num Lock counted on, either Shift
// for the right one); a mask or scan code no terminal can give gets a line
// at the top of the shell's screen.
TEST(ResidentShell, TheHotKeyIsMatchedOnTheDecodedKeyAndItsModifiers) {
    struct Case {
        const char* what;
        int scan_code, mask;
        const char* key;
        bool pops_up;
        const char* note;
    };
    const std::string pasted_a = "\x1B[200~a\x1B[201~";
    const Case cases[] = {
        {"Ctrl-F10 set, F10 pressed", 68, 36, "\x1B[21~", false, ""},
        {"Ctrl-F10 set and pressed", 68, 36, "\x1B[21;5~", true, ""},
        {"right Shift-F10 set, Shift-F10 pressed", 68, 33, "\x1B[21;2~", true, ""},
        {"F12 set and pressed", 88, 0, "\x1B[24~", true, ""},
        {"Scroll Lock in the mask", 68, 16, "\x1B[21~", false, "needs Scroll Lock"},
        {"the A key as the hot key", 30, 0, "a", true, "is no function key"},
        {"a scan code no key sends", 200, 0, "\x1B[21~", false, "is no key"},
    };
    std::ifstream demo(DEMO + ".qdc", std::ios::binary);
    std::stringstream read;
    read << demo.rdbuf();
    const std::string text = read.str();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string directory = PtyProgram::fresh_directory();
        std::string changed = text;
        changed.replace(changed.find("SCANCODE=68"), 11, "SCANCODE=" + std::to_string(c.scan_code));
        changed.replace(changed.find("KEYMASK=0"), 9, "KEYMASK=" + std::to_string(c.mask));
        std::ofstream(directory + "/hot.qdc", std::ios::binary) << changed;
        {
            PtyProgram program(ROWS, COLUMNS, shell_environment(), {"hot", "/r"}, QDK_PROGRAM,
                               directory);
            expect_shown(program, "Press return  (TSR MODE Hot key--> F10)");
            program.press(KEY_ENTER);
            int prompt_row = *c.note ? 1 : 0;
            if (*c.note) expect_shown(program, c.note);
            expect_rows(program, prompt_row, {"$"});
            program.type(c.key);
            if (c.pops_up) {
                expect_shown(program, "Linux Desk");
                program.press(KEY_ESC);
                EXPECT_TRUE(program.wait_until([&] { return !shows(program, "Linux Desk"); }));
                // Pasted text is never the hot key.
                program.type(pasted_a);
                program.pump(300);
                EXPECT_FALSE(shows(program, "Linux Desk")) << c.what << ", pasted";
            } else {
                program.pump(300);
                EXPECT_FALSE(shows(program, "Linux Desk")) << program.screen_text();
            }
            program.type("\x15" "exit\r");   // Ctrl-U first: what the key typed goes
            EXPECT_EQ(program.wait_exit(), 0) << program.screen_text();
        }
        PtyProgram::remove_directory(directory);
    }
}

// A flood of output stops while the menus show and goes on after; a shell
// that ends while they show ends the program when they close; a signal that
// ends the program gives the terminal back.
TEST(ResidentShell, FloodsEndsWhilePoppedUpAndSignalsLeaveTheTerminalRestored) {
    {
        PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
        start_shell(program);
        program.type("yes 0123456789 | head -n 300000; echo done\r");
        program.pump(50);
        program.press(KEY_F10);
        expect_shown(program, "Linux Desk");
        std::string frozen = program.screen_text();
        program.pump(300);
        EXPECT_EQ(program.screen_text(), frozen) << "the shell's output was read under the menus";
        program.press(KEY_ESC);
        // On a fast machine the flood may have ended before the hot key, with
        // its last rows beside the menus: the menus closing is waited for, or
        // the keys typed next would follow the Esc at once and read as Alt.
        EXPECT_TRUE(program.wait_until([&] { return !shows(program, "Linux Desk"); }))
            << program.screen_text();
        expect_rows(program, ROWS - 2, {"done", "$"});
        program.type("exit 4\r");
        int status = program.wait_exit();
        ASSERT_TRUE(WIFEXITED(status)) << program.screen_text();
        EXPECT_EQ(WEXITSTATUS(status), 4);
        e2e::expect_terminal_restored(program);
    }
    {
        PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
        start_shell(program);
        program.type("sleep 0.3; exit 5\r");
        program.press(KEY_F10);
        expect_shown(program, "Linux Desk");
        program.pump(800);
        program.press(KEY_ESC);
        int status = program.wait_exit();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 5);
        e2e::expect_terminal_restored(program);
    }
    for (int number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
        start_shell(program);
        program.signal(number);
        int status = program.wait_exit();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), number);
        e2e::expect_terminal_restored(program);
    }
}

// What the terminal sends reaches the shell as a terminal would send it to
// the shell directly: text as it came, keys in the xterm forms, a key in the
// extended form a program asked the terminal for as it came.
TEST(ResidentShell, KeysReachTheShellAsItsTerminalSendsThem) {
    struct Case {
        const char* what;
        const char* sent;
        const char* shell_reads;   // as od -c shows it
    };
    const Case cases[] = {
        {"text", "ab1", "a   b   1"},
        {"UTF-8", "\xC3\xA9", "303 251"},
        {"Up", "\x1B[A", "033   [   A"},
        {"Ctrl-Left", "\x1B[1;5D", "033   [   1   ;   5   D"},
        {"F5", "\x1B[15~", "033   [   1   5   ~"},
        {"Alt-x", "\x1B" "x", "033   x"},
        // A program that asked the terminal for the extended form gets it.
        {"Ctrl-A in the extended form", "\x1B[27;5;97~", "033   [   2   7   ;   5   ;   9   7   ~"},
        {"Tab", "\t", "\\t"},
        {"pasted, the shell not asking for marks", "\x1B[200~p\x1B[201~", "\\t   p"},
    };
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
    start_shell(program);
    // Raw, so that every byte comes as it was sent: the 33 bytes the shell
    // is to read for the keys.
    program.type("stty raw -echo; head -c 33 | od -An -c -w40; stty sane\r");
    program.pump(200);
    for (const Case& c : cases) program.type(c.sent);
    std::string line;
    program.wait_until([&] {
        for (int number = 0; number < ROWS; ++number)
            if (row(program, number).find(" a   b") != std::string::npos)
                line = program.text(number) + (number + 1 < ROWS ? row(program, number + 1) : "");
        return line.find("p") != std::string::npos;
    });
    for (const Case& c : cases)
        EXPECT_NE(line.find(c.shell_reads), std::string::npos) << c.what << "\n" << program.screen_text();
    program.type("exit\r");
    EXPECT_EQ(program.wait_exit(), 0);
}

// A flood of Esc bytes reaches the shell whole, each Esc one key, in time
// that grows with the flood and no more.
TEST(ResidentShell, AFloodOfEscBytesReachesTheShellWithoutCrashOrStall) {
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
    start_shell(program);
    program.type("stty raw -echo; n=$(head -c 100000 | tr -cd '\\033' | wc -c); stty sane; echo $n\r");
    program.pump(200);
    long long start = e2e::now_ms();
    ASSERT_TRUE(program.type_while_reading(std::string(100000, '\x1B'), 10000)) << "input not taken";
    expect_rows(program, 1, {"100000", "$"});
    EXPECT_LT(e2e::now_ms() - start, 8000) << "ms for the flood";
    program.type("exit\r");
    EXPECT_EQ(program.wait_exit(), 0);
}

// Only what changed is sent: a character the shell echoes costs a few
// bytes, not a repaint of its screen.
TEST(ResidentShell, AnEchoedCharacterSendsOnlyThatCell) {
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
    start_shell(program);
    program.type("echo filled; seq 1 20\r");
    expect_rows(program, 21, {"20", "$"});
    program.pump(100);
    size_t before = program.output().size();
    program.type("x");
    expect_rows(program, 22, {"$ x"});
    program.pump(100);
    EXPECT_LE(program.output().size() - before, 16u)
        << "sent: " << program.output().substr(before);
    program.type("\x15" "exit\r");
    EXPECT_EQ(program.wait_exit(), 0);
}

// A process that only waits, whose id a fake mark is named by.
struct WaitingProcess {
    pid_t pid = fork();
    WaitingProcess() {
        if (pid == 0) {
            pause();
            _exit(0);
        }
    }
    ~WaitingProcess() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// A socket bound at an address: a datagram socket in the abstract namespace
// when the name starts with a zero byte, else a listening one at a path.
int bound_socket(const std::string& name) {
    bool abstract = name[0] == '\0';
    int fd = socket(AF_UNIX, abstract ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, name.data(), std::min(name.size(), sizeof address.sun_path - 1));
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || (!abstract && listen(fd, 4) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The name an earlier copy held, which any local user could take.
std::string abstract_mark(pid_t pid) {
    return std::string(1, '\0') + "quilldeskkit-resident-" + std::to_string(pid);
}

// The user nobody holds a socket of its own process id in the abstract
// namespace; the id, or -1 when this cannot be set up (not root).
// With a path, the socket is there instead.
pid_t mark_of_another_user(int& ready_pipe, const std::string& path = "") {
    int ends[2];
    if (getuid() != 0 || pipe(ends) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        int fd = bound_socket(path.empty() ? abstract_mark(getpid()) : path);
        char ok = fd >= 0 ? 'y' : 'n';
        if (write(ends[1], &ok, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    close(ends[1]);
    char ok = 'n';
    if (read(ends[0], &ok, 1) != 1 || ok != 'y') {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ready_pipe = ends[0];
    return pid;
}

// Connections to the mark of process id made by the user uid: how many were taken.
int look_at_mark(pid_t id, uid_t uid, int times) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        if (uid != getuid() && (setgid(65534) != 0 || setuid(uid) != 0)) _exit(1);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::string path = terminal::resident_mark_path(id);
        memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
        char taken = 0;
        for (int i = 0; i < times; ++i) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) ++taken;
            close(fd);
        }
        if (write(ends[1], &taken, 1) != 1) _exit(1);
        _exit(0);
    }
    close(ends[1]);
    char taken = -1;
    if (read(ends[0], &taken, 1) != 1) taken = -1;
    close(ends[0]);
    waitpid(child, nullptr, 0);
    return taken;
}

// The real copy's mark: looked at more often than its queue holds, it still
// says "already loaded"; another user cannot reach it at all.
TEST(ResidentShell, TheMarkAnswersEveryLookAndNoOtherUser) {
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
    start_shell(program);
    program.type("echo copy $QDK_RESIDENT\r");
    pid_t id = 0;
    EXPECT_TRUE(program.wait_until([&] { return sscanf(row(program, 1).c_str(), "copy %d", &id) == 1; }))
        << program.screen_text();
    ASSERT_GT(id, 0);
    EXPECT_EQ(look_at_mark(id, getuid(), 100), 100);
    if (getuid() == 0) {
        EXPECT_EQ(look_at_mark(id, 65534, 10), 0) << "the user nobody reached the mark";
    }
    program.pump(300);
    program.type(std::string(QDK_PROGRAM) + " " + DEMO + " /r\r");
    expect_shown(program, "Press Return (TSR MODE already loaded) ");
    program.press(KEY_ENTER);
    EXPECT_TRUE(program.wait_until([&] { return !shows(program, "already loaded"); }))
        << program.screen_text();
    program.type("exit\r");
    EXPECT_EQ(program.wait_exit(), 0);
}

// A directory a temporary one for tests, open to every user as /tmp is.
std::string shared_directory() {
    char name[] = "/tmp/qdk-mark-test-XXXXXX";
    if (!mkdtemp(name) || chmod(name, 01777) != 0) return "";
    return name;
}

// Where another user made the mark's directory first, the copy makes one of
// its own and tells the shell: a second start still finds it, and the
// directory goes with the copy.
TEST(ResidentShell, AMarkDirectoryAnotherUserMadeFirstNeitherStopsNorFakesTheMark) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to make a directory of another user";
    std::string base = shared_directory();
    ASSERT_FALSE(base.empty());
    std::string taken = base + "/qdk-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(taken.c_str(), 0777), 0);
    ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
    std::vector<std::string> environment = shell_environment();
    environment.insert(environment.begin(), "TMPDIR=" + base);
    PtyProgram program(ROWS, COLUMNS, environment, {DEMO, "/r"});
    start_shell(program);
    program.type("echo mark $QDK_RESIDENT_MARK\r");
    std::string mark_prefix = "mark " + taken + "-";
    EXPECT_TRUE(program.wait_until([&] { return row(program, 1).rfind(mark_prefix, 0) == 0; }))
        << program.screen_text();
    program.type(std::string(QDK_PROGRAM) + " " + DEMO + " /r\r");
    expect_shown(program, "Press Return (TSR MODE already loaded) ");
    program.press(KEY_ENTER);
    EXPECT_TRUE(program.wait_until([&] { return !shows(program, "already loaded"); }))
        << program.screen_text();
    program.type("exit\r");
    EXPECT_EQ(program.wait_exit(), 0);
    rmdir(taken.c_str());
    EXPECT_EQ(rmdir(base.c_str()), 0) << "the copy left its own directory in " << base;
}

// A mark at the path the shell names, held by another user's process of
// the id it names, is no copy.
TEST(ResidentShell, AMarkAnotherUserHoldsAtTheNamedPathIsNoCopy) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to hold a mark as another user";
    std::string base = shared_directory();
    ASSERT_FALSE(base.empty());
    std::string path = base + "/qdk-resident-mark";
    int ready = -1;
    pid_t nobody = mark_of_another_user(ready, path);
    ASSERT_GT(nobody, 0);
    std::vector<std::string> environment = shell_environment();
    environment[environment.size() - 2] = "QDK_RESIDENT_MARK=" + path;
    environment.back() = "QDK_RESIDENT=" + std::to_string(nobody);
    PtyProgram program(ROWS, COLUMNS, environment, {DEMO, "/r"});
    expect_shown(program, "Press return  (TSR MODE Hot key--> F10)");
    EXPECT_FALSE(shows(program, "already loaded")) << program.screen_text();
    program.press(KEY_ENTER);
    expect_rows(program, 0, {"$"});
    program.type("exit\r");
    EXPECT_EQ(program.wait_exit(), 0);
    kill(nobody, SIGKILL);
    waitpid(nobody, nullptr, 0);
    close(ready);
    unlink(path.c_str());
    rmdir(base.c_str());
}

// A mark counts only when this user's process of its id holds it: a mark of
// a process that holds nothing, or held by another process or another user,
// is no copy, and a new resident shell starts ("already loaded" for the real
// copy is in HotKeyChoiceSecondStartRemovalAndExit).
TEST(ResidentShell, AMarkNotHeldByThisUsersProcessOfItsIdIsNoCopy) {
    WaitingProcess waiting;
    struct Case {
        const char* what;
        pid_t id;
        std::string held_at;   // "" for nothing held
    };
    std::vector<Case> cases = {
        {"a process that holds nothing", waiting.pid, ""},
        {"the id's old name held by another process", waiting.pid, abstract_mark(waiting.pid)},
        {"the id's mark held by another process", waiting.pid,
         terminal::resident_mark_path(waiting.pid)},
    };
    int nobody_pipe = -1;
    pid_t nobody = mark_of_another_user(nobody_pipe);
    if (nobody > 0) cases.push_back({"another user's process holding its id's old name", nobody, ""});
    else fprintf(stderr, "not root: no mark of another user tried\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fake = c.held_at.empty() ? -2 : bound_socket(c.held_at);
        ASSERT_NE(fake, -1) << "cannot hold " << c.held_at.substr(1);
        std::vector<std::string> environment = shell_environment();
        environment.back() = "QDK_RESIDENT=" + std::to_string(c.id);
        PtyProgram program(ROWS, COLUMNS, environment, {DEMO, "/r"});
        expect_shown(program, "Press return  (TSR MODE Hot key--> F10)");
        EXPECT_FALSE(shows(program, "already loaded")) << program.screen_text();
        program.press(KEY_ENTER);
        expect_rows(program, 0, {"$"});
        program.type("exit\r");
        EXPECT_EQ(program.wait_exit(), 0);
        if (fake >= 0) close(fake);
        if (c.held_at[0] == '/') unlink(c.held_at.c_str());
    }
    if (nobody > 0) {
        kill(nobody, SIGKILL);
        waitpid(nobody, nullptr, 0);
        close(nobody_pipe);
    }
}

}  // namespace

// Output that crashed or hung the emulator, printed by commands in the
// resident shell: the shell goes on, and the menus still pop up over it.
TEST(ResidentShell, NoOutputOfTheShellCrashesOrHangsTheRelay) {
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
    start_shell(program);
    const char* outputs[] = {
        "\\033[:::::::::::::::::mone\\n",   // more parameters than the emulator holds
        "\\033[btwo\\n",                     // repeat with nothing before it
        "\\302\\205\\033[3bthree\\n",        // repeat after a C1 control as UTF-8
    };
    for (const char* output : outputs) program.type(std::string("printf '") + output + "'\r");
    program.type("echo al\"\"ive\r");
    expect_shown(program, "alive");
    program.press(KEY_F10);
    expect_shown(program, "Linux Desk");
    program.press(KEY_ESC);
    EXPECT_TRUE(program.wait_until([&] { return !shows(program, "Linux Desk"); }))
        << program.screen_text();
    program.type("exit\r");
    int status = program.wait_exit();
    EXPECT_TRUE(WIFEXITED(status)) << status;
}

// The shell's terminal starts with the settings of the user's terminal, not
// the kernel's defaults: an interrupt character set before, UTF-8 erasing
// (so that Backspace after a two-byte letter removes all of it).
TEST(ResidentShell, TheShellsTerminalHasTheUsersSettings) {
    const std::string start = "stty iutf8 intr ^X; exec " + std::string(QDK_PROGRAM) + " " + DEMO + " /r";
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {"-c", start}, "/bin/sh");
    start_shell(program);
    program.type("stty -a | tr ';' '\\n' | grep -e intr -e utf8\r");
    expect_shown(program, "intr = ^X");
    EXPECT_TRUE(program.wait_until([&] { return shows(program, "iutf8"); }, 2000)) << program.screen_text();
    EXPECT_FALSE(shows(program, "-iutf8")) << program.screen_text();
    program.type("cat > /dev/null\r");
    program.type("exit\r");
}

// The terminal's own output settings never touch the shell's bytes: with
// tabs set to be expanded on the user's terminal, a program in the shell
// that turned its own output processing off writes a tab, and the terminal
// gets the tab, as it would without the program.
TEST(ResidentShell, TheShellsBytesReachTheTerminalWhateverItsOutputSettings) {
    const std::string start = "stty tab3; exec " + std::string(QDK_PROGRAM) + " " + DEMO + " /r";
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {"-c", start}, "/bin/sh");
    start_shell(program);
    program.type("stty -opost; printf 'A\\tB|'; stty opost\r");
    EXPECT_TRUE(program.wait_until([&] { return program.output().find("A\tB|") != std::string::npos; }, 3000))
        << "the tab did not come as it was: "
        << program.output().substr(std::min(program.output().rfind('A'), program.output().size()));
    program.type("exit\r");
    EXPECT_EQ(program.wait_exit(), 0);
}

namespace {

// The first lines where two snapshots differ, side by side.
std::string snapshot_differences(const std::string& got, const std::string& want) {
    std::istringstream a(got), b(want);
    std::string line_a, line_b, out;
    int shown = 0;
    while (std::getline(a, line_a) && std::getline(b, line_b))
        if (line_a != line_b && ++shown <= 8) out += "qdk:   " + line_a + "\nplain: " + line_b + "\n";
    return out;
}

}  // namespace

// The shell's output reaches the terminal as it would without the program:
// byte streams of every kind, printed once in the shell under qdk /r and once
// in the same shell on a plain pseudo-terminal, leave both terminals equal
// cell for cell, attributes, colours and modes; and again after the menus
// popped up over them and closed.
TEST(ResidentShell, TheTerminalShowsTheShellAsWithoutTheProgramBeforeAndAfterAPopUp) {
    struct Stream {
        const char* what;
        std::string bytes;
    };
    const Stream corpus[] = {
        {"colours of every kind, default colours",
         "\x1B[31mred\x1B[91mbright\x1B[38;5;200mindexed\x1B[38;2;10;200;30mrgb\x1B[48;2;1;2;3mbg"
         "\x1B[39mfg-default\x1B[49mbg-default\x1B[44;33mpair\x1B[0m plain\r\n"},
        {"attributes", "\x1B[1mbold\x1B[0m \x1B[3mitalic\x1B[23m \x1B[4munder\x1B[21mdouble\x1B[24m "
                       "\x1B[5mblink\x1B[25m \x1B[7mreverse\x1B[27m \x1B[9mstrike\x1B[0m\r\n"},
        {"UTF-8 of widths 0, 1 and 2",
         "e\xCC\x81 \xC3\xA9 \xE2\x9C\x93 \xE2\x80\x94 \xE2\x82\xAC \xC5\x91 \xE4\xB8\xAD\xE6\x96\x87 "
         "\xF0\x9F\x98\x80 a\xCC\x81\xCC\xA7\r\n"},
        {"cursor movement and erasing",
         "\x1B[5;10Hhere\x1B[2;3Hthere\x1B[K\x1B[1;1H\x1B[2Cx\x1B[10;1H\x1B[41m\x1B[2K\x1B[0m\r\n"},
        {"a scrolling region", "\x1B[3;6r\x1B[6;1Hone\ntwo\nthree\nfour\x1B[r\x1B[12;1H"},
        {"a title, mouse modes and a cursor shape",
         "\x1B]0;a title\x07\x1B[?1000h\x1B[?1006h\x1B[5 q\x1B[?25l"},
        {"a full-screen program on the alternate screen",
         "\x1B[?1049h\x1B[H\x1B[2J\x1B[44m\x1B[2Ktop bar\x1B[0m\x1B[15;20H\xE2\x94\x8C\xE2\x94\x80"
         "\xE2\x94\x90\x1B[30;1H\x1B[7mstatus line\x1B[0m\x1B[16;21H"},
        {"the alternate screen left again", "\x1B[?1049l\x1B[?1000l\x1B[?1006l\x1B[0 q\x1B[?25h"},
    };
    std::string directory = PtyProgram::fresh_directory();
    PtyProgram qdk(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
    PtyProgram plain(ROWS, COLUMNS, shell_environment(), {}, "/bin/sh");
    start_shell(qdk);
    expect_rows(plain, 0, {"$"});
    int number = 0;
    for (const Stream& stream : corpus) {
        SCOPED_TRACE(stream.what);
        std::string file = directory + "/" + std::to_string(++number);
        std::ofstream(file) << stream.bytes;
        std::string command = "cat " + file + "; echo; echo done" + std::to_string(number) + "\r";
        for (PtyProgram* program : {&qdk, &plain}) {
            program->type(command);
            EXPECT_TRUE(program->wait_until([&] {
                return shows(*program, "\ndone" + std::to_string(number)) ||
                       program->screen_text().find("done" + std::to_string(number) + " ") !=
                           std::string::npos;
            })) << program->screen_text();
            program->pump(100);
        }
        EXPECT_EQ(snapshot_differences(qdk.snapshot(), plain.snapshot()), "") << "before a pop-up";
        qdk.press(KEY_F10);
        expect_shown(qdk, "Linux Desk");
        qdk.press(KEY_ESC);
        EXPECT_TRUE(qdk.wait_until([&] { return !shows(qdk, "Linux Desk"); })) << qdk.screen_text();
        qdk.pump(100);
        EXPECT_EQ(snapshot_differences(qdk.snapshot(), plain.snapshot()), "") << "after a pop-up";
    }
    PtyProgram::remove_directory(directory);
}

// A sequence the shell's output leaves open (a title not yet ended) holds
// the menus up for a moment only: they show; the terminal's sequence is
// ended for them, and the rest of it, when it comes, is dropped, so that the
// terminal and its shadow go on alike.
TEST(ResidentShell, AnOpenSequenceHoldsThePopUpForAMomentOnly) {
    PtyProgram program(ROWS, COLUMNS, shell_environment(), {DEMO, "/r"});
    start_shell(program);
    program.type("printf '\\033]0;a title'; sleep 2; printf ' go''es on\\007'; echo af''ter\r");
    program.pump(300);
    long long pressed = e2e::now_ms();
    program.press(KEY_F10);
    expect_shown(program, "Linux Desk", 1500);
    EXPECT_LT(e2e::now_ms() - pressed, 1500);
    program.press(KEY_ESC);
    EXPECT_TRUE(program.wait_until([&] { return !shows(program, "Linux Desk"); })) << program.screen_text();
    expect_shown(program, "\nafter", 4000);
    EXPECT_FALSE(shows(program, "goes on")) << program.screen_text();
    program.type("exit\r");
    EXPECT_TRUE(WIFEXITED(program.wait_exit()));
}
