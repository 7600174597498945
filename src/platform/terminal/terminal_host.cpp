#include "platform/terminal/terminal_host.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/bios_keys.h"
#include "platform/platform.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/handover.h"
#include "startup/program.h"

namespace terminal {

namespace {

// What a signal handler needs to give the terminal back and take it again,
// kept where it can reach it without calling anything that is not
// async-signal-safe.
volatile sig_atomic_t terminal_taken = 0;
char restore_bytes[512], enter_bytes[512];
size_t restore_length = 0, enter_length = 0;
struct termios saved_modes, raw_modes;
bool modes_saved = false;
int wake_pipe[2] = {-1, -1};   // SIGWINCH and SIGCONT write here to end a wait

void wake() {
    if (wake_pipe[1] >= 0) {
        ssize_t ignored = write(wake_pipe[1], "w", 1);
        (void)ignored;
    }
}

void restore_from_signal() {
    if (!terminal_taken) return;
    write_all(STDOUT_FILENO, restore_bytes, restore_length);
    if (modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    terminal_taken = 0;
}

// A signal that ends the program: the terminal is given back and the
// temporary files of a rewrite cut short are removed, then the signal ends
// the program with its default action, as it would have without us (a
// fault such as SIGSEGV comes back when the faulting instruction runs again).
void on_ending_signal(int number) {
    restore_from_signal();
    vpc::remove_unfinished_files();
    signal(number, SIG_DFL);
    raise(number);   // delivered with the default action once this returns
}

// Signals whose default action ends the program, besides SIGINT, SIGTERM,
// SIGHUP and SIGQUIT (the real-time signals too). SIGPIPE and SIGXFSZ are
// not among them: they stand for a write that failed, and are ignored so
// that the write reports its failure like any other.
constexpr int OTHER_ENDING_SIGNALS[] = {SIGABRT, SIGALRM, SIGBUS,    SIGFPE,  SIGILL,  SIGIO,
                                        SIGPROF, SIGPWR,  SIGSEGV,   SIGSYS,  SIGTRAP, SIGUSR1,
                                        SIGUSR2, SIGVTALRM, SIGXCPU, SIGSTKFLT};

// The handler of a fault runs on a stack of its own, so that a stack that
// overflowed still gives the terminal back.
alignas(16) char signal_stack[64 * 1024];

void on_stop_signal(int number);

void install_stop_handler() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
}

// Stopped (kill -TSTP; the key Ctrl-Z reaches the program as a key): the
// terminal is given back for the time of the stop, taken again on SIGCONT
// and repainted in full, at whatever size it has by then.
void on_stop_signal(int number) {
    int saved_errno = errno;
    bool taken = terminal_taken;
    restore_from_signal();
    signal(number, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, number);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(number);   // stops here until continued
    install_stop_handler();
    if (taken) {
        if (modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes);
        write_all(STDOUT_FILENO, enter_bytes, enter_length);
        terminal_taken = 1;
        wake();
    }
    errno = saved_errno;
}

void on_resize_signal(int) {
    int saved_errno = errno;
    wake();
    errno = saved_errno;
}

}  // namespace

std::vector<uint16_t> take_keys_left() {
    std::vector<uint16_t> keys;
    for (bool more = true; more;) {
        for (uint16_t key : vpc::keyboard_buffer()) keys.push_back(key);
        poke_word(BIOS_DATA_SEGMENT, vpc::BDA_KEYBOARD_HEAD,
                  peek_word(BIOS_DATA_SEGMENT, vpc::BDA_KEYBOARD_TAIL));
        top_up_keyboard_buffer();
        more = !vpc::keyboard_buffer().empty();
    }
    return keys;
}

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0) {
        for (int fd : wake_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        for (int fd : wake_pipe) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    stack_t stack;
    memset(&stack, 0, sizeof stack);
    stack.ss_sp = signal_stack;
    stack.ss_size = sizeof signal_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigfillset(&action.sa_mask);   // one ending at a time
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_ONSTACK;
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
    // The others only where they would end the program: one the program
    // was started with ignored stays ignored.
    auto install_where_default = [&](int number) {
        struct sigaction now;
        if (sigaction(number, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) sigaction(number, &action, nullptr);
    };
    for (int number : OTHER_ENDING_SIGNALS) install_where_default(number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) install_where_default(number);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_resize_signal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    // Only where stopping is the default: a shell without job control
    // ignores it for its children.
    struct sigaction stop;
    if (sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler == SIG_DFL) install_stop_handler();
}

int wake_descriptor() { return wake_pipe[0]; }

std::string cp437_text_to_ascii(const std::string& text) {
    std::string out;
    for (char c : text) out += uint8_t(c) < 0x80 ? c : cp437_ascii(uint8_t(c)).ascii;
    return out;
}

TerminalHost::TerminalHost() {
    // Num Lock is on from the start, as a PC usually starts; every key read
    // reports it as well.
    poke_byte(BIOS_DATA_SEGMENT, BIOS_SHIFT_STATE_OFFSET, NUM_LOCK);
    if (const char* delay = getenv("ESCDELAY")) {
        int value = atoi(delay);
        if (value > 0 && value < 10000) escape_delay_ms_ = value;
    }
}

void TerminalHost::take_over() {
    if (screen_.started()) return;
    std::string error;
    if (!screen_.start(nullptr, stdout, stdin, error)) {
        fprintf(stderr, "qdk: %s\n", error.c_str());
        exit(1);
    }
    keep_signal_bytes();
    terminal_taken = 1;
    follow_resize();
}

// What a signal handler writes and sets to give the terminal back and take it again.
void TerminalHost::keep_signal_bytes() {
    auto keep = [](const std::string& bytes, char* room, size_t size, size_t& length) {
        length = bytes.size() < size ? bytes.size() : 0;
        memcpy(room, bytes.data(), length);
    };
    keep(screen_.restore_sequence(), restore_bytes, sizeof restore_bytes, restore_length);
    keep(screen_.enter_sequence(), enter_bytes, sizeof enter_bytes, enter_length);
    modes_saved = screen_.modes_saved();
    saved_modes = screen_.saved_modes();
    raw_modes = screen_.raw_modes();
}

void TerminalHost::give_back() {
    if (!screen_.started()) return;
    terminal_taken = 0;
    screen_.stop();
}

void TerminalHost::follow_resize() {
    int rows, columns;
    if (terminal_size(rows, columns)) {
        screen_.resize(rows, columns);
        if (shell_) shell_->resize(rows, columns);
    }
    present();
}

void TerminalHost::present() {
    take_over();
    if (shell_) {
        draw_shell();
        return;
    }
    screen_.draw(vpc::screen_memory(), cursor_position(), cursor_shape(), leave_keys_watched_);
    if (!screen_.too_small()) leave_keys_watched_ = false;   // the program shows: no way out here
}

void TerminalHost::bell() {
    take_over();
    screen_.bell();
}

void TerminalHost::decode_pending(bool complete) {
    while (!pending_.empty()) {
        std::vector<Key> pasted;
        if (size_t taken = paste_.take(pending_, complete, pasted)) {
            for (const Key& key : pasted) queue_key(key, true);
            pending_.erase(0, taken);
            continue;
        }
        if (paste_.active()) return;   // the rest of the paste is on its way
        DecodeResult result = decode_key(pending_, screen_.keys(), complete);
        if (result.status == Decoded::MORE) return;
        if (result.status == Decoded::KEY) queue_key(result.key, false);
        pending_.erase(0, result.length ? result.length : 1);
    }
}

void TerminalHost::queue_key(const Key& key, bool pasted) {
    if (!screen_.too_small()) {
        keys_.push_back({{key.code, uint8_t(key.shift | NUM_LOCK)}, pasted});
        return;
    }
    uint8_t character = uint8_t(key.code);
    if (leave_keys_watched_ && !pasted &&
        (character == 'q' || character == 'Q' || character == 0x1B || character == 0x03))
        leave_asked_ = true;
}

bool TerminalHost::key_for_program() {
    bool editing = !(cursor_shape() & CURSOR_HIDDEN);
    while (!keys_.empty() && keys_.front().pasted && !editing) keys_.pop_front();
    return !keys_.empty() && !screen_.too_small();
}

void TerminalHost::read_input(int timeout_ms) {
    struct pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int count = poll(watched, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (count < 0) return;   // interrupted by a signal: the caller looks again
    bool relaying = shell_ && !popped_up_;
    if (count == 0) {
        if (relaying) relay_pending(true);
        else decode_pending(true);   // the escape delay has passed
        return;
    }
    if (watched[1].revents & POLLIN) {
        char drained[64];
        while (read(wake_pipe[0], drained, sizeof drained) > 0) {
        }
        follow_resize();
    }
    if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char bytes[512];
        ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            // The terminal has gone: nobody is left to answer the program.
            terminal_taken = 0;
            screen_.stop();
            vpc::remove_unfinished_files();
            _exit(1);
        }
        if (got > 0) pending_.append(bytes, size_t(got));
        if (relaying) relay_pending(false);
        else decode_pending(false);
    }
}

vpc::KeyEvent TerminalHost::wait_key() {
    take_over();
    printer_.end_job();   // what the program printed before it waits is one job
    for (;;) {
        if (leave_asked_) leave_too_small();
        if (refusing_pop_up_) {
            // Menus that do not fit are closed as a user would close them;
            // should they not close, the note shows as for a terminal made smaller.
            if (refusal_escapes_++ < 4) return {KEY_ESC, NUM_LOCK};
            refusing_pop_up_ = false;
            menus_shown_ = true;
            present();
        }
        if (key_for_program()) {
            vpc::KeyEvent key = keys_.front().key;
            keys_.pop_front();
            return key;
        }
        read_input(pending_.empty() ? -1 : escape_delay_ms_);
    }
}

bool TerminalHost::key_ready() {
    // A program that polls for a key shows what it drew meanwhile; the short
    // wait keeps such a loop from spinning.
    present();
    if (leave_asked_) leave_too_small();
    if (refusing_pop_up_) return true;
    if (!key_for_program()) read_input(pending_.empty() ? 10 : escape_delay_ms_);
    return key_for_program();
}

std::string TerminalHost::hand_over_keys(const std::vector<Key>& keys, const KeyTable& table,
                                         int&) {
    return hand_keys_to_terminal(STDIN_FILENO, keys, table);
}

void TerminalHost::finish(int code) {
    printer_.end_job();
    std::vector<Key> keys;
    for (uint16_t key : take_keys_left()) keys.push_back({key, 0});
    KeyTable table = screen_.started() ? screen_.keys() : terminfo_keys();
    bool shown = screen_.started();
    give_back();
    bool kept = shown && vpc::machine().screen_kept;
    if (kept) screen_.write_kept_rows(vpc::screen_memory());
    bool left_on_screen = kept || !closing_command_.empty();
    run_closing_command();
    std::string refused = hand_over_keys(keys, table, code);
    if (!refused.empty()) fprintf(stderr, "%s\n", refused.c_str());
    const std::string& text = vpc::machine().standard_output;
    std::string output = locale_is_utf8() ? cp437_text_to_utf8(text) : cp437_text_to_ascii(text);
    fwrite(output.data(), 1, output.size(), stdout);
    fflush(stdout);
    before_exit(left_on_screen);
    exit(code);
}

}  // namespace terminal
