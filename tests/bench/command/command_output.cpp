// What a command's output costs: `seq 1 200000` run through the pseudo-
// terminal and emulator into the screen, against the same command in tmux
// (detached, 80 x 25) in the same run; and the bytes the real terminal gets
// while the output fills the screen.
//
//   build/tests/bench/command/command_output [lines] [runs]
//
// Each figure is the median of the runs (5 unless given), the three kinds
// taking turns so that the machine's load falls on all alike:
// - child terminal: the component alone, from start to the last line in
//   screen memory (the command run by /bin/sh -c, as a choice's command is);
// - front end: build/qdk's front end in a pseudo-terminal of 80 x 25 (the
//   action driver), from the program's start to the last line on the
//   terminal at the other end; with the bytes it sent for the command;
// - tmux: from asking the running server for a window with the command
//   until its pane shows the last line (tmux's own client, as a user runs it;
//   its client calls count too, a few milliseconds each).
// Beside the wall times, the processor time of the emulator alone: this
// process while the child terminal runs, and the tmux server's.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vterm.h>

#include "platform/terminal/child_terminal.h"

namespace {

long long now_us() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

std::string row_of(const uint8_t* cells, int row) {
    std::string line;
    for (int column = 0; column < 80; ++column) line += char(cells[(row * 80 + column) * 2]);
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

// ---- The component alone ---------------------------------------------------

long long child_terminal_run(const std::string& command, const std::string& last) {
    uint8_t blank[terminal::SCREEN_BYTES];
    for (size_t i = 0; i < sizeof blank; i += 2) {
        blank[i] = ' ';
        blank[i + 1] = 0x07;
    }
    long long start = now_us();
    terminal::ChildTerminal child;
    std::string error;
    if (!child.start({"/bin/sh", "-c", command}, "", blank, 0, 0, error)) {
        fprintf(stderr, "child terminal: %s\n", error.c_str());
        exit(2);
    }
    while (child.pump()) {
        struct pollfd watched = {child.fd(), POLLIN, 0};
        poll(&watched, 1, 50);
    }
    long long elapsed = now_us() - start;
    if (row_of(child.cells(), 23) != last) {
        fprintf(stderr, "child terminal: row 23 is \"%s\"\n", row_of(child.cells(), 23).c_str());
        exit(2);
    }
    return elapsed;
}

// ---- The front end in a terminal ---------------------------------------------

struct FrontEndFigure {
    long long elapsed_us;   // from the program's start to the last line shown
    size_t bytes;           // sent to the terminal by then
};

std::string vterm_row(VTermScreen* screen, int row) {
    char text[4 * 80 + 1];
    VTermRect rect = {row, row + 1, 0, 80};
    size_t length = vterm_screen_get_text(screen, text, sizeof text - 1, rect);
    std::string line(text, length);
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

// The driver shows "*" at column 77, row 22 once the command has ended.
bool command_ended(VTermScreen* screen) {
    VTermScreenCell cell;
    return vterm_screen_get_cell(screen, VTermPos{22, 77}, &cell) && cell.chars[0] == '*';
}

// Runs the action driver with the command; measures until row 23 shows
// last ("" for: until the command has ended).
FrontEndFigure front_end_run(const std::string& command, const std::string& last) {
    long long start = now_us();
    int master;
    struct winsize size = {25, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("COMSPEC", "", 1);
        setenv("SHELL", "/bin/sh", 1);
        execl(ACTION_DRIVER, ACTION_DRIVER, "command", command.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    FrontEndFigure figure = {0, 0};
    size_t total = 0;
    char buffer[65536];
    // Reads until the check passes; false when the program went quiet.
    auto read_until = [&](auto done) {
        while (!done()) {
            struct pollfd watched = {master, POLLIN, 0};
            if (poll(&watched, 1, 30000) <= 0) return false;
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) return false;
            vterm_input_write(vt, buffer, size_t(got));
            total += size_t(got);
        }
        return true;
    };
    bool shown = read_until([&] {
        return last.empty() ? command_ended(screen) : vterm_row(screen, 23) == last;
    });
    figure.elapsed_us = now_us() - start;
    figure.bytes = total;
    if (!shown || !read_until([&] { return command_ended(screen); })) {
        fprintf(stderr, "front end: row 23 is \"%s\"\n", vterm_row(screen, 23).c_str());
        exit(2);
    }
    if (write(master, "\r", 1) != 1) {
    }
    read_until([] { return false; });   // to the program's end
    waitpid(pid, nullptr, 0);
    close(master);
    vterm_free(vt);
    return figure;
}

// ---- tmux ---------------------------------------------------------------------

std::string tmux_socket() { return "/tmp/qdk-bench-" + std::to_string(getpid()) + ".tmux"; }
std::string tmux_command() { return "tmux -S " + tmux_socket() + " -f /dev/null "; }

std::string capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

long long tmux_run(const std::string& command, const std::string& last, int number) {
    std::string tmux = tmux_command();
    std::string window = "run" + std::to_string(number);
    std::string pane_last_line = tmux + "capture-pane -p -t bench:" + window + " | sed -n 24p";
    long long start = now_us();
    std::string ask = tmux + "new-window -d -n " + window + " -t bench '" + command +
                      "; tmux -S " + tmux_socket() +
                      " wait-for -S done; exec sleep 100' && " + tmux + "wait-for done";
    if (system(ask.c_str()) != 0) {
        fprintf(stderr, "tmux: could not run the command\n");
        exit(2);
    }
    // The command has ended; the server may still be reading its output.
    while (capture(pane_last_line) != last + "\n") {
        if (now_us() - start > 60000000) {
            fprintf(stderr, "tmux: the pane never showed %s\n", last.c_str());
            exit(2);
        }
    }
    long long elapsed = now_us() - start;
    capture(tmux + "kill-window -t bench:" + window);
    return elapsed;
}

// Processor time, user and system, in microseconds: of this process, or of
// another from /proc (in clock ticks there).
long long own_cpu_us() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}
long long process_cpu_us(const std::string& pid) {
    std::string stat = capture("cat /proc/" + pid + "/stat");
    size_t at = stat.rfind(')');
    if (at == std::string::npos) return 0;
    std::vector<std::string> fields;
    size_t start = at + 2;
    while (start < stat.size()) {
        size_t end = stat.find(' ', start);
        fields.push_back(stat.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (fields.size() < 13) return 0;   // utime and stime are fields 14 and 15 of the line
    return (atoll(fields[11].c_str()) + atoll(fields[12].c_str())) * 1000000LL /
           sysconf(_SC_CLK_TCK);
}

double median_ms(std::vector<long long> values) {
    std::sort(values.begin(), values.end());
    return double(values[values.size() / 2]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 200000;
    int runs = argc > 2 ? atoi(argv[2]) : 5;
    if (lines < 30 || runs < 1) {
        fprintf(stderr, "usage: %s [lines >= 30] [runs]\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string command = "seq 1 " + std::to_string(lines);
    std::string last = std::to_string(lines);

    std::string tmux = tmux_command();
    if (system((tmux + "new-session -d -x 80 -y 25 -s bench 'exec sleep 1000'").c_str()) != 0) {
        fprintf(stderr, "tmux: no server\n");
        return 2;
    }
    std::string version = capture("tmux -V");
    version = version.substr(0, version.find('\n'));
    std::string server = capture(tmux + "display-message -p -t bench '#{pid}'");
    server = server.substr(0, server.find('\n'));

    // What the first screen costs the terminal: the program's start, the
    // painted screen and the marker, around a command that writes nothing.
    size_t screen_bytes = front_end_run("true", "").bytes;
    std::vector<long long> child, front, multiplexer;
    std::vector<size_t> bytes;
    long long child_cpu = 0, tmux_cpu = 0;
    for (int run = 0; run < runs; ++run) {
        long long before = own_cpu_us();
        child.push_back(child_terminal_run(command, last));
        child_cpu += own_cpu_us() - before;
        FrontEndFigure figure = front_end_run(command, last);
        front.push_back(figure.elapsed_us);
        bytes.push_back(figure.bytes > screen_bytes ? figure.bytes - screen_bytes : 0);
        before = process_cpu_us(server);
        multiplexer.push_back(tmux_run(command, last, run));
        tmux_cpu += process_cpu_us(server) - before;
    }
    capture(tmux + "kill-server");
    unlink(tmux_socket().c_str());

    std::sort(bytes.begin(), bytes.end());
    size_t median_bytes = bytes[bytes.size() / 2];
    double front_ms = median_ms(front);
    double frames = front_ms / 16.0;
    printf("`%s` into an 80 x 25 screen, median of %d runs (wall time)\n", command.c_str(), runs);
    printf("  %-44s %9.1f ms\n", "child terminal into screen memory", median_ms(child));
    printf("  %-44s %9.1f ms\n", "front end (program start to last line shown)", front_ms);
    printf("  %-44s %9.1f ms\n", (version + ", detached, 80 x 25").c_str(), median_ms(multiplexer));
    printf(
        "processor time of the emulator alone, mean of the runs (the command's own not counted)\n");
    printf("  %-44s %9.1f ms\n", "child terminal (this process)", child_cpu / 1000.0 / runs);
    printf("  %-44s %9.1f ms\n", "tmux server", tmux_cpu / 1000.0 / runs);
    printf("bytes sent to the terminal while the output filled the screen: %zu (%.3f a line)\n",
           median_bytes, double(median_bytes) / lines);
    printf("  over %.0f ms: at most %.0f frames of 16 ms, %.0f bytes a frame (the changed cells\n"
           "  only; the program's first whole screen cost %zu bytes)\n",
           front_ms, frames + 1, double(median_bytes) / (frames + 1), screen_bytes);
    return 0;
}
