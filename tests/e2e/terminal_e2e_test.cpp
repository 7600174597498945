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
#include "shared/expected_screens.h"

extern "C" int setupterm(const char*, int, int*);
extern char** environ;

namespace {

long long now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

const terminal::KeyTable& xterm_keys() {
    static const terminal::KeyTable table = [] {
        int status = 0;
        setupterm("xterm-256color", STDERR_FILENO, &status);
        return terminal::terminfo_keys();
    }();
    return table;
}

// build/qdk running in a pseudo-terminal, with a terminal emulator on the
// other end that keeps the screen, the alternate-screen state and the cursor.
class PtyProgram {
public:
    PtyProgram(int rows, int columns, std::vector<std::string> environment = {},
               std::vector<std::string> arguments = {}, const char* program = QDK_PROGRAM,
               const std::string& directory = "")
        : rows_(rows), columns_(columns), directory_(directory), owns_directory_(directory.empty()) {
        if (owns_directory_) directory_ = fresh_directory();
        struct winsize size = {uint16_t(rows), uint16_t(columns), 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (chdir(directory_.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            for (const std::string& setting : environment) putenv(strdup(setting.c_str()));
            std::vector<char*> argv = {const_cast<char*>(program)};
            for (const std::string& argument : arguments) argv.push_back(strdup(argument.c_str()));
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        static const VTermScreenCallbacks callbacks = {
            nullptr, nullptr, nullptr, &PtyProgram::on_property, nullptr, nullptr, nullptr, nullptr};
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
    }
    ~PtyProgram() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        vterm_free(vt_);
        if (owns_directory_) remove_directory(directory_);
    }
    static void remove_directory(const std::string& directory) {
        std::string command = "rm -rf '" + directory + "'";
        if (system(command.c_str()) != 0) {
        }
    }

    // A new directory. The program starts in one of its own, removed with
    // it, unless it is given one.
    static std::string fresh_directory() {
        char pattern[] = "/tmp/qdk-e2e-XXXXXX";
        return mkdtemp(pattern);
    }

    // Reads what the program wrote for up to ms milliseconds.
    void pump(int ms) {
        long long until = now_ms() + ms;
        for (;;) {
            int left = int(until - now_ms());
            struct pollfd watched = {master_, POLLIN, 0};
            if (poll(&watched, 1, left > 0 ? left : 0) <= 0) return;
            char buffer[8192];
            ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) return;   // the program has gone (EIO)
            output_.append(buffer, size_t(got));
            vterm_input_write(vt_, buffer, size_t(got));
            if (grows_on_request) answer_size_requests();
        }
    }
    // Reads until the check passes or the time is up; the check's last answer.
    bool wait_until(const std::function<bool()>& check, int ms = 5000) {
        long long until = now_ms() + ms;
        while (!check()) {
            if (now_ms() > until) return false;
            pump(20);
        }
        return true;
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void press(uint16_t code) { type(terminal::encode_key({code, 0}, xterm_keys())); }

    // Waits for the program to end (reading its output meanwhile); its wait status.
    int wait_exit(int ms = 5000) {
        long long until = now_ms() + ms;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (now_ms() > until) return -1;
            pump(20);
        }
        exited_ = true;
        pump(50);
        return status;
    }
    void resize(int rows, int columns) {
        rows_ = rows;
        columns_ = columns;
        vterm_set_size(vt_, rows, columns);
        struct winsize size = {uint16_t(rows), uint16_t(columns), 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
    }
    void signal(int number) { kill(pid_, number); }

    // A cell as the virtual PC keeps it: code page 437 character in the low
    // byte, CGA attribute in the high byte.
    uint16_t cell(int column, int row) const {
        VTermScreenCell cell;
        VTermPos position = {row, column};
        if (!vterm_screen_get_cell(screen_, position, &cell)) return 0;
        int character = cell.chars[0] ? terminal::unicode_to_cp437(cell.chars[0]) : ' ';
        if (character < 0) character = '?';
        int foreground = colour_of(cell.fg, cell.attrs.bold, 7);
        int background = colour_of(cell.bg, false, 0);
        int attribute = foreground | (background & 7) << 4 | (cell.attrs.blink ? 0x80 : 0);
        return uint16_t(character | attribute << 8);
    }
    std::string text(int row) const {
        std::string line;
        for (int column = 0; column < columns_; ++column) line += char(cell(column, row) & 0xFF);
        return line;
    }
    std::string screen_text() const {
        std::string all;
        for (int row = 0; row < rows_; ++row) all += text(row) + "\n";
        return all;
    }
    std::string compare(const expected::Screen& screen) const {
        return expected::compare(screen, [this](int column, int row) { return cell(column, row); });
    }
    struct termios modes() const {
        struct termios modes;
        tcgetattr(master_, &modes);
        return modes;
    }

    const std::string& output() const { return output_; }
    bool altscreen = false;
    bool cursor_visible = true;
    // Like xterm, the terminal takes the window-size request: Esc [ 8 ; rows ; columns t.
    bool grows_on_request = false;

private:
    void answer_size_requests() {
        for (size_t at; (at = output_.find("\x1B[8;", answered_)) != std::string::npos;) {
            int rows = 0, columns = 0;
            if (sscanf(output_.c_str() + at, "\x1B[8;%d;%dt", &rows, &columns) != 2) break;
            answered_ = at + 1;
            resize(rows, columns);
        }
    }
    size_t answered_ = 0;

    static int on_property(VTermProp property, VTermValue* value, void* self) {
        auto* program = static_cast<PtyProgram*>(self);
        if (property == VTERM_PROP_ALTSCREEN) program->altscreen = value->boolean;
        if (property == VTERM_PROP_CURSORVISIBLE) program->cursor_visible = value->boolean;
        return 1;
    }
    // The terminal's colour back to the CGA number (ANSI 1 is red, CGA 1 blue).
    static int colour_of(const VTermColor& colour, bool bold, int default_colour) {
        static const int CGA_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        if (colour.type & (VTERM_COLOR_DEFAULT_FG | VTERM_COLOR_DEFAULT_BG)) return default_colour;
        if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
        int index = colour.indexed.idx;
        return CGA_OF_ANSI[index & 7] | (index & 8) | (bold ? 8 : 0);
    }

    int rows_, columns_;
    std::string directory_;
    bool owns_directory_;
    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string output_;
};

// Presses the keys that lead from one screen of the walk to the next, each
// after the previous screen has appeared: an Esc followed at once by a letter
// would be Alt with that letter.
void walk_to(PtyProgram& program, const expected::Screen& screen, size_t keys_pressed) {
    for (size_t i = keys_pressed; i < screen.keys.size(); ++i) program.press(screen.keys[i]);
    std::string difference;
    bool shown = program.wait_until([&] { return (difference = program.compare(screen)).empty(); });
    EXPECT_TRUE(shown) << difference << "\n" << program.screen_text();
}

void expect_terminal_restored(const PtyProgram& program) {
    EXPECT_FALSE(program.altscreen) << "still on the alternate screen";
    EXPECT_TRUE(program.cursor_visible) << "cursor left hidden";
    EXPECT_NE(program.output().find("\x1B[?1049l"), std::string::npos) << "no rmcup sent";
    EXPECT_NE(program.output().find("\x1B[>4m"), std::string::npos) << "key reporting not reset";
    EXPECT_NE(program.output().find("\x1B[?2004l"), std::string::npos) << "bracketed paste left on";
    struct termios modes = program.modes();
    EXPECT_TRUE(modes.c_lflag & ICANON) << "line mode not restored";
    EXPECT_TRUE(modes.c_lflag & ECHO) << "echo not restored";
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

// A terminal that does not grow (tmux, the Linux console) shows what the
// program needs and what it has, and keys typed into that note are dropped:
// the Return below does not close the start box once the window fits.
TEST(TerminalEndToEnd, ATerminalTooSmallAtStartSaysWhatItNeedsAndWaits) {
    PtyProgram program(24, 80);
    EXPECT_TRUE(program.wait_until([&] {
        return program.text(0).find("needs 80 x 25, now 80 x 24: please make the window larger") !=
                   std::string::npos &&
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
        PtyProgram program(24, 80);
        ASSERT_TRUE(program.wait_until([&] {
            return program.text(0).find("needs 80 x 25") != std::string::npos;
        }));
        program.type(key);
        int status = program.wait_exit();
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(program.output().find("qdk: needs a terminal of 80 x 25, this one is 80 x 24\r\n"),
                  std::string::npos)
            << program.output();
        EXPECT_EQ(program.output().find("video must be in 80 column txt mode"), std::string::npos);
        expect_terminal_restored(program);
    }
}

TEST(TerminalEndToEnd, ResizeBelowTheScreenDropsKeysTypedIntoTheNote) {
    PtyProgram program(25, 80);
    walk_to(program, expected::walk()[0], 0);
    program.resize(20, 70);
    EXPECT_TRUE(program.wait_until([&] {
        return program.text(0).find("needs 80 x 25, now 70 x 20") != std::string::npos;
    })) << program.screen_text();
    EXPECT_EQ(program.text(1).find("leaves"), std::string::npos) << "no way out while running";
    program.press(KEY_ENTER);   // while too small: dropped
    program.type("q");
    program.pump(200);
    program.resize(25, 80);
    walk_to(program, expected::walk()[0], 0);
    program.pump(300);
    EXPECT_TRUE(program.compare(expected::walk()[0]).empty()) << program.screen_text();
    walk_to(program, expected::walk()[1], 0);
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

}  // namespace
