#include "platform/terminal/handover.h"

#include <ctype.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/bios_keys.h"
#include "platform/terminal/cp437.h"

namespace terminal {

namespace {

struct CapName {
    const char* cap;
    const char* name;
};
constexpr CapName CAP_NAMES[] = {
    {"kcuu1", "Up"},  {"kcud1", "Down"}, {"kcub1", "Left"}, {"kcuf1", "Right"},
    {"khome", "Home"}, {"kend", "End"},  {"kpp", "PgUp"},   {"knp", "PgDn"},
    {"kich1", "Ins"},  {"kdch1", "Del"}, {"kb2", "Keypad-5"},
};

std::string modifier_prefix(uint8_t modifiers) {
    std::string prefix;
    if (modifiers & CTRL) prefix += "Ctrl-";
    if (modifiers & ALT) prefix += "Alt-";
    if (modifiers & (SHIFT | 0x01)) prefix += "Shift-";
    return prefix;
}

// The name of a key that types no character of its own; "" for one that does.
std::string name_of_key(Key key) {
    uint8_t scan = key_scan(key.code), character = key_char(key.code);
    switch (key.code) {
    case KEY_ENTER: return "Return";
    case KEY_CTRL_ENTER: return "Ctrl-Return";
    case KEY_ESC: return "Esc";
    case KEY_TAB: return "Tab";
    case KEY_SHIFT_TAB: return "Shift-Tab";
    case KEY_BACKSPACE: return "Backspace";
    case KEY_CTRL_BACKSPACE: return "Ctrl-Backspace";
    }
    if (character == 0 || character == 0xE0) {
        uint8_t implied = 0;
        if (const char* cap = special_key_of_scan(scan, &implied)) {
            std::string prefix = modifier_prefix(uint8_t(key.shift | implied));
            if (cap[0] == 'k' && cap[1] == 'f') return prefix + "F" + (cap + 2);
            for (const CapName& named : CAP_NAMES)
                if (strcmp(named.cap, cap) == 0) return prefix + named.name;
        }
        for (const TypingKey& typing : TYPING_KEYS)
            if (typing.scan == scan) return std::string("Alt-") + char(toupper(typing.plain));
        if (scan >= SCAN_ALT_1 && scan <= SCAN_ALT_1 + (SCAN_EQUALS - SCAN_1)) {
            for (const TypingKey& typing : TYPING_KEYS)
                if (typing.scan == scan - SCAN_ALT_1 + SCAN_1)
                    return std::string("Alt-") + typing.plain;
        }
        char text[24];
        snprintf(text, sizeof text, "key %02Xh", scan);
        return text;
    }
    if (character < 0x20) return std::string("Ctrl-") + char('@' + character);
    if (character == 0x7F) return "Ctrl-Backspace";
    return "";
}

// Why TIOCSTI refused, in the words of the line.
std::string refusal_reason(int fd, int error) {
    if (error == ENOTTY) return "standard input is not a terminal";
    if (tcgetsid(fd) != getsid(0))
        return "the terminal is not the program's controlling terminal, so the system refuses "
               "TIOCSTI";
    if (error == EIO)
        return "this system does not allow TIOCSTI (on Linux: sysctl dev.tty.legacy_tiocsti=0)";
    return std::string("TIOCSTI failed: ") + strerror(error);
}

}  // namespace

std::string key_names(const std::vector<Key>& keys) {
    std::string names, typed;
    auto add = [&names](const std::string& name) {
        if (!names.empty()) names += ' ';
        names += name;
    };
    auto end_typed = [&] {
        if (!typed.empty()) add("\"" + typed + "\"");
        typed.clear();
    };
    for (Key key : keys) {
        std::string name = name_of_key(key);
        if (name.empty()) {
            typed += cp437_utf8(key_char(key.code));
            continue;
        }
        end_typed();
        add(name);
    }
    end_typed();
    return names;
}

std::string hand_keys_to_terminal(int fd, const std::vector<Key>& keys, const KeyTable& table) {
    if (keys.empty()) return "";
    // Pushed without the terminal's echo: the shell's line editor shows what
    // it reads, and the line would otherwise appear twice. And without its
    // signal keys: a Ctrl-C, Ctrl-\ or Ctrl-Z of a choice is a character for
    // the shell, not a signal for this program, which is still the
    // terminal's foreground. The signals that end or stop the program wait
    // until the terminal has its own modes back.
    struct termios modes;
    bool changed = tcgetattr(fd, &modes) == 0 && (modes.c_lflag & (ECHO | ISIG));
    sigset_t held, before;
    sigemptyset(&held);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&held, number);
    if (changed) {
        sigprocmask(SIG_BLOCK, &held, &before);
        struct termios quiet = modes;
        quiet.c_lflag &= tcflag_t(~(ECHO | ISIG));
        tcsetattr(fd, TCSANOW, &quiet);
    }
    std::string refused;
    for (size_t i = 0; i < keys.size() && refused.empty(); ++i) {
        std::string bytes = encode_key(keys[i], table);
        for (char byte : bytes) {
            if (ioctl(fd, TIOCSTI, &byte) == 0) continue;
            int error = errno;
            std::vector<Key> left(keys.begin() + long(i), keys.end());
            size_t count = left.size();
            refused = "qdk: " + std::to_string(count) + (count == 1 ? " key" : " keys") +
                      " left for the shell could not be typed into the terminal: " +
                      key_names(left) + " (" + refusal_reason(fd, error) + ")";
            break;
        }
    }
    if (changed) {
        tcsetattr(fd, TCSANOW, &modes);
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    return refused;
}

}  // namespace terminal
