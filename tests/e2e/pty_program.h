// A program as a person sees it in a terminal: started in a real
// pseudo-terminal (xterm-256color), its output read back through libvterm,
// keys typed as the terminal sends them. QDK_PROGRAM names build/qdk.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vterm.h>

#include "platform/terminal/cp437.h"
#include "platform/terminal/emulator_guard.h"
#include "platform/terminal/keys.h"
#include "shared/expected_screens.h"

extern "C" int setupterm(const char*, int, int*);
extern char** environ;

namespace e2e {

inline long long now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

inline const terminal::KeyTable& xterm_keys() {
    static const terminal::KeyTable table = [] {
        int status = 0;
        setupterm("xterm-256color", STDERR_FILENO, &status);
        return terminal::terminfo_keys();
    }();
    return table;
}

// A program (build/qdk unless another is named) running in a
// pseudo-terminal, with a terminal emulator on the other end that keeps the screen, the alternate-screen state and the cursor.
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
            // The terminal here is libvterm too: what the shell's output may
            // hold must not crash it either.
            guarded_.clear();
            guard_.filter(buffer, size_t(got), guarded_);
            vterm_input_write(vt_, guarded_.data(), guarded_.size());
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
    // Types many bytes, reading the program's output meanwhile so that
    // neither side waits for the other; false when they were not all taken in ms.
    bool type_while_reading(const std::string& bytes, int ms = 30000) {
        long long until = now_ms() + ms;
        int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        size_t sent = 0;
        while (sent < bytes.size() && now_ms() <= until) {
            struct pollfd watched = {master_, POLLIN | POLLOUT, 0};
            if (poll(&watched, 1, 20) <= 0) continue;
            if (watched.revents & POLLIN) pump(0);
            if (!(watched.revents & POLLOUT)) continue;
            size_t piece = std::min<size_t>(bytes.size() - sent, 256);
            ssize_t wrote = write(master_, bytes.data() + sent, piece);
            if (wrote > 0) sent += size_t(wrote);
        }
        fcntl(master_, F_SETFL, flags);
        return sent == bytes.size();
    }
    // Bytes typed that the program has not read yet.
    int unread_input() const {
        int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
        int count = -1;
        if (slave >= 0 && ioctl(slave, FIONREAD, &count) != 0) count = -1;
        if (slave >= 0) close(slave);
        return count;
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
    // The PC's screen as a terminal of 80 x 25 or more shows it: in its middle.
    std::string compare(const expected::Screen& screen) const {
        int top = rows_ >= 25 && columns_ >= 80 ? (rows_ - 25) / 2 : 0;
        int left = rows_ >= 25 && columns_ >= 80 ? (columns_ - 80) / 2 : 0;
        return expected::compare(
            screen, [this, top, left](int column, int row) { return cell(column + left, row + top); });
    }
    struct termios modes() const {
        struct termios modes;
        tcgetattr(master_, &modes);
        return modes;
    }

    // The whole screen as the terminal keeps it, every cell at full fidelity
    // (characters, width, attributes, colours), and its modes, as text:
    // two terminals that show the same give the same text.
    std::string snapshot() const {
        std::string all;
        char text[160];
        for (int row = 0; row < rows_; ++row)
            for (int column = 0; column < columns_; ++column) {
                VTermScreenCell cell;
                vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
                std::string characters;
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) {
                    snprintf(text, sizeof text, "%X,", cell.chars[i]);
                    characters += text;
                }
                auto colour = [](const VTermColor& c) {
                    char out[32];
                    if (VTERM_COLOR_IS_INDEXED(&c))
                        snprintf(out, sizeof out, "i%d/%d", c.indexed.idx, c.type);
                    else
                        snprintf(out, sizeof out, "%d.%d.%d/%d", c.rgb.red, c.rgb.green, c.rgb.blue, c.type);
                    return std::string(out);
                };
                snprintf(text, sizeof text, "%d,%d [%s] w%d b%d u%d i%d k%d r%d s%d f%d %s %s\n", row,
                         column, characters.c_str(), cell.width, cell.attrs.bold, cell.attrs.underline,
                         cell.attrs.italic, cell.attrs.blink, cell.attrs.reverse, cell.attrs.strike,
                         cell.attrs.font, colour(cell.fg).c_str(), colour(cell.bg).c_str());
                all += text;
            }
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
        snprintf(text, sizeof text, "cursor %d,%d visible %d blink %d shape %d alternate %d mouse %d title [%s]\n",
                 cursor.row, cursor.col, cursor_visible, cursor_blink, cursor_shape, altscreen, mouse,
                 title.c_str());
        return all + text;
    }

    // Where the terminal's cursor is: row, column.
    std::pair<int, int> cursor() const {
        VTermPos position;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
        return {position.row, position.col};
    }
    const std::string& output() const { return output_; }
    const std::string& directory() const { return directory_; }
    bool altscreen = false;
    bool cursor_visible = true;
    bool cursor_blink = false;
    int cursor_shape = 0, mouse = 0;
    std::string title;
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
        if (property == VTERM_PROP_CURSORBLINK) program->cursor_blink = value->boolean;
        if (property == VTERM_PROP_CURSORSHAPE) program->cursor_shape = value->number;
        if (property == VTERM_PROP_MOUSE) program->mouse = value->number;
        if (property == VTERM_PROP_TITLE) program->title = value->string;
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
    terminal::EmulatorGuard guard_;
    std::string guarded_;
};

inline void expect_terminal_restored(const PtyProgram& program) {
    EXPECT_FALSE(program.altscreen) << "still on the alternate screen";
    EXPECT_TRUE(program.cursor_visible) << "cursor left hidden";
    EXPECT_NE(program.output().find("\x1B[?1049l"), std::string::npos) << "no rmcup sent";
    EXPECT_NE(program.output().find("\x1B[>4m"), std::string::npos) << "key reporting not reset";
    EXPECT_NE(program.output().find("\x1B[?2004l"), std::string::npos) << "bracketed paste left on";
    struct termios modes = program.modes();
    EXPECT_TRUE(modes.c_lflag & ICANON) << "line mode not restored";
    EXPECT_TRUE(modes.c_lflag & ECHO) << "echo not restored";
}

}  // namespace e2e
