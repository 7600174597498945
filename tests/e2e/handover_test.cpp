// The keys left for the shell: their names in the line that says which could
// not be handed over, and that line when the terminal refuses them.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bios_keys.h"
#include "platform/terminal/handover.h"

using terminal::Key;

namespace {

std::vector<Key> typed(const std::string& text) {
    std::vector<Key> keys;
    for (char c : text) keys.push_back({typed_key(c), 0});
    return keys;
}

TEST(Handover, KeysAreNamedAsAPersonReadsThem) {
    struct Case {
        std::vector<Key> keys;
        const char* names;
    };
    std::vector<Key> echo_hi = typed("echo hi");
    echo_hi.push_back({KEY_ENTER, 0});
    const Case cases[] = {
        {echo_hi, "\"echo hi\" Return"},
        // A special key recorded in a code: character 0 with its scan code.
        {{{KEY_F1, 0}, {key_code(SCAN_SHIFT_F1 + 1), 0}, {key_code(SCAN_ALT_F11 + 1), 0}},
         "F1 Shift-F2 Alt-F12"},
        {{{key_code(SCAN_CTRL_LEFT), 0}, {KEY_UP, 0}, {KEY_PGDN, 0}, {KEY_DEL, 0}},
         "Ctrl-Left Up PgDn Del"},
        {{{key_code(typing_scan('x')), 0}, {key_code(SCAN_ALT_1 + 2), 0}}, "Alt-X Alt-3"},
        {{{ctrl_letter_key('c'), 0}, {KEY_ESC, 0}, {KEY_TAB, 0}, {KEY_BACKSPACE, 0}},
         "Ctrl-C Esc Tab Backspace"},
        // Code-2 characters come with scan code 0; code page 437 shows as UTF-8.
        {{{key_code(0, 'a'), 0}, {key_code(0, 0x82), 0}, {key_code(0, ' '), 0}, {KEY_F10, 0},
          {key_code(0, 'b'), 0}},
         "\"a\xC3\xA9 \" F10 \"b\""},
        {{{key_code(0x01), 0}}, "key 01h"},   // Alt-Esc: no terminal names it
    };
    for (const Case& c : cases) EXPECT_EQ(terminal::key_names(c.keys), c.names);
}

// Standard input that is no terminal takes no keys: the line names them all.
TEST(Handover, AnInputThatIsNoTerminalGetsTheLine) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<Key> keys = typed("ls");
    keys.push_back({KEY_ENTER, 0});
    EXPECT_EQ(terminal::hand_keys_to_terminal(fds[0], keys, {}),
              "qdk: 3 keys left for the shell could not be typed into the terminal: \"ls\" Return "
              "(standard input is not a terminal)");
    EXPECT_EQ(terminal::hand_keys_to_terminal(fds[0], {}, {}), "");   // nothing to hand over
    close(fds[0]);
    close(fds[1]);
}

// A terminal that is not the program's controlling one: the system types
// into it only for a process allowed to administer it (root here), else the
// line says why it refused.
TEST(Handover, KeysGoIntoATerminalsInputAsItsOwnBytesOrTheLineSaysWhyNot) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios modes;
    tcgetattr(slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
    std::vector<Key> keys = typed("hi");
    keys.push_back({KEY_F1, 0});
    keys.push_back({KEY_ENTER, 0});
    std::string line = terminal::hand_keys_to_terminal(slave, keys, {});
    if (line.empty()) {
        fcntl(slave, F_SETFL, O_NONBLOCK);
        char bytes[32];
        ssize_t got = read(slave, bytes, sizeof bytes);
        ASSERT_GT(got, 0);
        EXPECT_EQ(std::string(bytes, size_t(got)), "hi\x1BOP\r");
    } else {
        EXPECT_EQ(line,
                  "qdk: 4 keys left for the shell could not be typed into the terminal: \"hi\" F1 "
                  "Return (the terminal is not the program's controlling terminal, so the system "
                  "refuses TIOCSTI)");
    }
    close(master);
    close(slave);
}

// Ctrl-C, Ctrl-\ and Ctrl-Z of a choice reach the shell as characters: the
// program that types them is the terminal's foreground, and a signal key
// would stop or end it instead. Afterwards the terminal has its signal keys
// and its echo back.
TEST(Handover, ControlKeysAreTypedAsCharactersAndTheModesComeBack) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The terminal's foreground: its controlling terminal, cooked.
        setsid();
        if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(3);
        struct termios modes;
        tcgetattr(slave, &modes);
        modes.c_lflag |= ISIG | ICANON | ECHO;
        tcsetattr(slave, TCSANOW, &modes);
        std::vector<Key> keys = typed("a");
        for (uint16_t key : {ctrl_letter_key('c'), key_code(typing_scan('\\'), 0x1C), ctrl_letter_key('z')})
            keys.push_back({key, 0});
        keys.push_back({typed_key('b'), 0});
        keys.push_back({KEY_ENTER, 0});
        std::string line = terminal::hand_keys_to_terminal(slave, keys, {});
        char bytes[32];
        ssize_t got = line.empty() ? read(slave, bytes, sizeof bytes) : 0;
        tcgetattr(slave, &modes);
        std::string said = line + "|" + std::string(bytes, size_t(got > 0 ? got : 0)) + "|" +
                           ((modes.c_lflag & ISIG) ? "signals" : "") + ((modes.c_lflag & ECHO) ? " echo" : "");
        if (write(report[1], said.data(), said.size()) != ssize_t(said.size())) _exit(4);
        _exit(0);
    }
    close(report[1]);
    std::string said;
    char bytes[256];
    for (ssize_t got; (got = read(report[0], bytes, sizeof bytes)) > 0;) said.append(bytes, size_t(got));
    int status = 0;
    waitpid(pid, &status, 0);
    close(report[0]);
    close(master);
    close(slave);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(said, "|a\x03\x1C\x1A" "b\n|signals echo");
}

}  // namespace
