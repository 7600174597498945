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

#include <fstream>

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
               std::vector<std::string> arguments = {})
        : rows_(rows), columns_(columns) {
        char pattern[] = "/tmp/qdk-e2e-XXXXXX";
        directory_ = mkdtemp(pattern);
        struct winsize size = {uint16_t(rows), uint16_t(columns), 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (chdir(directory_.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            for (const std::string& setting : environment) putenv(strdup(setting.c_str()));
            std::vector<char*> argv = {const_cast<char*>(QDK_PROGRAM)};
            for (const std::string& argument : arguments) argv.push_back(strdup(argument.c_str()));
            argv.push_back(nullptr);
            execv(QDK_PROGRAM, argv.data());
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
        std::string command = "rm -rf " + directory_;
        if (system(command.c_str()) != 0) {
        }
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
    const std::string& directory() const { return directory_; }
    bool altscreen = false;
    bool cursor_visible = true;

private:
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
    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    std::string directory_;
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
