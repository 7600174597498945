// How soon the menus show in tmux: from the key pressed at a tmux client to
// the first menu drawn on it, for the pop-up that qdk --tmux-binding binds
// and, in the same run and in turn with it, for tmux's own display-menu of
// the same entries.
//
//   build/tests/bench/tmux/popup_latency [presses]
//
// A private tmux server (its own socket, no user configuration) has one
// session; a client is attached in a pseudo-terminal of 100 x 31 whose
// output is read through libvterm. Each press writes the key's bytes to the
// client and waits until its screen shows the menu's last entry, then
// q closes the menu and the next press waits until it has gone. The figures
// are the median, the 90th percentile and the fastest of the presses (40
// each unless given).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <vterm.h>

namespace {

constexpr int ROWS = 31, COLUMNS = 100;
// The configuration's menu: one option, then the first menu's own entries.
constexpr char LAST_ENTRY[] = "Second Menu";
constexpr char POPUP_KEY[] = "\x1B[24;5~";   // Ctrl-F12, the configuration's hot key
constexpr char MENU_KEY[] = "\x1B[23;5~";    // Ctrl-F11, bound to display-menu
constexpr char SHELL_KEY[] = "\x1B[21;5~";   // Ctrl-F10, a pop-up of sh printing the entries
// What the pane shows on every row, where the menus cover it.
constexpr char PANE_LINE[] = "pane-pane-pane-pane-pane-pane-pane-pane-pane-pane-pane-pane";

long long now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::string socket_name;

// Runs tmux; its output in `output` when asked for. A command that starts
// the server is not asked: the server keeps what it was given open.
int tmux(std::vector<std::string> arguments, std::string* output = nullptr) {
    arguments.insert(arguments.begin(), {"tmux", "-L", socket_name});
    int out[2] = {-1, -1};
    if (output && pipe(out) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int target = output ? out[1] : open("/dev/null", O_WRONLY);
        dup2(target, STDOUT_FILENO);
        if (output) close(out[0]);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp("tmux", argv.data());
        _exit(127);
    }
    if (output) {
        close(out[1]);
        char bytes[4096];
        ssize_t got;
        while ((got = read(out[0], bytes, sizeof bytes)) > 0) output->append(bytes, size_t(got));
        close(out[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends the server and removes the socket it leaves behind.
void stop_server() {
    std::string socket_path;
    tmux({"display-message", "-p", "#{socket_path}"}, &socket_path);
    tmux({"kill-server"});
    if (!socket_path.empty()) unlink(socket_path.substr(0, socket_path.find('\n')).c_str());
}

// The attached client, its screen kept by libvterm.
struct Client {
    int master = -1;
    pid_t pid = -1;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;

    Client() {
        struct winsize size = {ROWS, COLUMNS, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            execlp("tmux", "tmux", "-L", socket_name.c_str(), "attach", (char*)nullptr);
            _exit(127);
        }
        vt = vterm_new(ROWS, COLUMNS);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
    }
    ~Client() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(master);
        vterm_free(vt);
    }
    void dump() {
        char row[COLUMNS * 4 + 1];
        for (int r = 0; r < ROWS; ++r) {
            VTermRect rect = {r, r + 1, 0, COLUMNS};
            size_t length = vterm_screen_get_text(screen, row, sizeof row - 1, rect);
            row[length] = 0;
            fprintf(stderr, "|%s\n", row);
        }
    }
    // Whether a row shows text; row -1: any row.
    bool shows(const char* text, int only = -1) {
        char row[COLUMNS * 4 + 1];
        for (int r = 0; r < ROWS; ++r) {
            if (only >= 0 && r != only) continue;
            VTermRect rect = {r, r + 1, 0, COLUMNS};
            size_t length = vterm_screen_get_text(screen, row, sizeof row - 1, rect);
            row[length] = 0;
            if (strstr(row, text)) return true;
        }
        return false;
    }
    // Reads until the screen shows (or no longer shows) text; false after 5 s.
    bool wait_for(const char* text, bool shown, int row = -1) {
        long long until = now_ns() + 5000000000LL;
        while (shows(text, row) != shown) {
            if (now_ns() > until) return false;
            struct pollfd watched = {master, POLLIN, 0};
            if (poll(&watched, 1, 100) <= 0) continue;
            char bytes[65536];
            ssize_t got = read(master, bytes, sizeof bytes);
            if (got <= 0) return false;
            vterm_input_write(vt, bytes, size_t(got));
        }
        return true;
    }
    void type(const char* bytes) {
        if (write(master, bytes, strlen(bytes)) < 0) perror("write");
    }
};

struct Figures {
    double median, p90, fastest;
};
Figures figures(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 9 / 10], times.front()};
}

}  // namespace

int main(int argc, char** argv) {
    int presses = argc > 1 ? atoi(argv[1]) : 40;
    if (presses < 1) presses = 1;
    char pattern[] = "/tmp/qdk-popup-bench-XXXXXX";
    std::string directory = mkdtemp(pattern);
    socket_name = "qdk-popup-bench-" + std::to_string(getpid());
    std::string configure = directory + "/menus.qdc";
    std::ofstream(configure) << "!!qdc!!\nMSize=1\n  OSize1=1\nMKey=123456789\n  OKey1=123456789\n"
                                "SCANCODE=88\nKEYMASK=36\n \nMENU=Pane Menu\n \n   Opt1=Pane\n"
                                "      Cho11=Type a line\n         Code one11=ls{RETURN}\n"
                                "         Code Action11=Keystrokes to Keyboard Buffer\n";
    // The popup's binding as qdk prints it.
    std::string binding;
    {
        std::string command =
            std::string("'") + QDK_PROGRAM + "' --tmux-binding '" + configure + "'";
        FILE* printed = popen(command.c_str(), "r");
        char line[4096];
        while (printed && fgets(line, sizeof line, printed)) binding += line;
        if (!printed || pclose(printed) != 0 || binding.empty()) {
            fprintf(stderr, "popup_latency: qdk --tmux-binding failed\n");
            return 1;
        }
    }
    // tmux's own menu of the same entries; every pick does nothing.
    std::string conf = directory + "/tmux.conf";
    std::ofstream(conf) << binding
                        << "bind-key -n C-F11 display-menu -T 'Pane Menu' '<1> Pane' 1 '' "
                           "'<c> (\xe2\x98\xbb) Configure' c '' '<q> (\xe2\x98\xbb) Quit' q '' "
                           "'<u> (\xe2\x98\xbb) Unload' u '' '<s> (\xe2\x98\xbb) Second Menu' s ''\n"
                        // What any pop-up costs: sh printing the entries, ended by a key.
                        << "bind-key -n C-F10 display-popup -EE -B -w 80 -h 25 -- /bin/sh -c "
                           "'printf \"Pane Menu\\\\n<1> Pane\\\\n<s> Second Menu\\\\n\"; stty raw; "
                           "head -c1 >/dev/null'\n";
    int status = tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(COLUMNS), "-y",
                       std::to_string(ROWS - 1), "-c", directory,
                       std::string("i=0; while [ $i -lt ") + std::to_string(ROWS - 2) +
                           " ]; do echo " + PANE_LINE + "; i=$((i+1)); done; exec cat"});
    if (status != 0 || tmux({"source-file", conf}) != 0) {
        fprintf(stderr, "popup_latency: tmux did not start\n");
        return 1;
    }
    std::vector<double> popup, menu, shell;
    {
        Client client;
        std::string clients;
        for (int i = 0; i < 100 && clients.find("/dev/") == std::string::npos; ++i) {
            usleep(20000);
            clients.clear();
            tmux({"list-clients"}, &clients);
        }
        client.wait_for("[0]", true);   // the status line
        for (int press = 0; press < presses; ++press) {
            struct Kind {
                const char* key;
                std::vector<double>* times;
            } kinds[] = {{POPUP_KEY, &popup}, {MENU_KEY, &menu}, {SHELL_KEY, &shell}};
            for (const Kind& kind : kinds) {
                long long start = now_ns();
                client.type(kind.key);
                if (!client.wait_for(LAST_ENTRY, true)) {
                    fprintf(stderr, "popup_latency: the menu never showed:\n");
                    client.dump();
                    std::string messages;
                    tmux({"show-messages"}, &messages);
                    fprintf(stderr, "%s\n", messages.c_str());
                    stop_server();
                    return 1;
                }
                kind.times->push_back((now_ns() - start) / 1e6);
                // q closes both (qdk's Quit entry): Esc would wait for tmux's escape-time.
                client.type("q");
                // Closed when the pane's own lines show again where the menu was:
                // a pop-up whose program has gone shows blank until it closes.
                if (!client.wait_for(PANE_LINE, true, ROWS / 2)) {
                    fprintf(stderr, "popup_latency: the menu never closed\n");
                    stop_server();
                    return 1;
                }
            }
        }
    }
    stop_server();
    std::string remove = "rm -rf '" + directory + "'";
    if (system(remove.c_str()) != 0) {
    }
    Figures p = figures(popup), m = figures(menu), sh = figures(shell);
    printf("from the key at the client to the first menu drawn, %d presses each\n", presses);
    printf("%-28s %12s %12s %12s %10s\n", "", "median (ms)", "p90 (ms)", "fastest (ms)", "/ menu");
    printf("%-28s %12.2f %12.2f %12.2f %9.2fx\n", "qdk pop-up (display-popup)", p.median, p.p90,
           p.fastest, p.median / m.median);
    printf("%-28s %12.2f %12.2f %12.2f %9.2fx\n", "tmux display-menu", m.median, m.p90, m.fastest,
           1.0);
    printf("%-28s %12.2f %12.2f %12.2f %9.2fx\n", "display-popup of sh", sh.median, sh.p90,
           sh.fastest, sh.median / m.median);
    return 0;
}
