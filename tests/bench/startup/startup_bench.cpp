// Time to the first screen and peak memory of build/qdk beside two programs
// that draw a box in a terminal as well: dialog --msgbox and whiptail
// --msgbox, showing the same line as qdk's start box.
//
// Each program is started in a pseudo-terminal of 80 x 25 (TERM
// xterm-256color, a UTF-8 locale) whose other end is read through a
// terminal emulator (libvterm); the time to the first screen runs from the
// fork until the box's text is on the emulated screen. The program is then
// ended with its own keys. Peak memory is the maximum resident set size that
// /usr/bin/time -v reports, from separate runs under it. The programs take
// turns, round after round, so that a busy moment of the machine falls on
// all of them alike.
//
//   build/tests/bench/startup/startup_bench             30 rounds, prints the table
//   build/tests/bench/startup/startup_bench --runs N    N rounds
//   build/tests/bench/startup/startup_bench --qdk PATH  another build of qdk
//
// Exit code 1 when a program did not show its first screen or did not end.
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

constexpr int ROWS = 25, COLUMNS = 80;
constexpr const char* LINE = "Press Return (NON-TSR MODE)";

// A key to type and the text that shows it has been taken ("" when the
// program ends on it).
struct Step {
    const char* keys;
    const char* shown;
};

struct Program {
    const char* name;
    std::vector<std::string> arguments;   // the first is the program
    std::vector<Step> ending;             // from the first screen to the end
};

std::vector<Program> programs(const char* qdk) {
    return {
        {"qdk", {qdk}, {{"\r", "Menu Name"}, {"\x1B", "Will quit"}, {"q", ""}}},
        {"dialog --msgbox", {"dialog", "--msgbox", LINE, "5", "40"}, {{"\r", ""}}},
        {"whiptail --msgbox", {"whiptail", "--msgbox", LINE, "7", "40"}, {{"\r", ""}}},
    };
}

double now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

class Terminal {
public:
    Terminal() {
        vt_ = vterm_new(ROWS, COLUMNS);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    void feed(const char* bytes, size_t length) { vterm_input_write(vt_, bytes, length); }
    bool shows(const char* text) const {
        for (int row = 0; row < ROWS; ++row) {
            std::string line;
            for (int column = 0; column < COLUMNS; ++column) {
                VTermScreenCell cell;
                vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
                uint32_t c = cell.chars[0];
                line += c >= 0x20 && c < 0x7F ? char(c) : ' ';
            }
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

struct Run {
    bool ok = false;
    double first_screen_ms = 0;
    std::string failure;
};

// Reads the program's output into the terminal until the text shows (or,
// for "", the program has gone), for up to 5 seconds.
bool read_until(int master, Terminal& terminal, const char* text) {
    double until = now_ms() + 5000;
    while (*text == 0 || !terminal.shows(text)) {
        int left = int(until - now_ms());
        if (left <= 0) return false;
        struct pollfd watched = {master, POLLIN, 0};
        if (poll(&watched, 1, left) <= 0) continue;
        char bytes[16384];
        ssize_t got = read(master, bytes, sizeof bytes);
        if (got <= 0) return *text == 0;   // the program has gone (EIO)
        terminal.feed(bytes, size_t(got));
    }
    return true;
}

// One start of the program, under /usr/bin/time -v writing to time_output
// when that is not empty.
Run run_once(const Program& program, const std::string& time_output) {
    std::vector<std::string> command;
    if (!time_output.empty()) command = {"/usr/bin/time", "-v", "-o", time_output};
    command.insert(command.end(), program.arguments.begin(), program.arguments.end());
    std::vector<char*> argv;
    for (std::string& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);

    Run run;
    Terminal terminal;
    struct winsize size = {ROWS, COLUMNS, 0, 0};
    int master = -1;
    double start = now_ms();
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        run.failure = "forkpty failed";
        return run;
    }
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (read_until(master, terminal, "Press Return")) {
        run.first_screen_ms = now_ms() - start;
        run.ok = true;
        for (const Step& step : program.ending) {
            if (write(master, step.keys, strlen(step.keys)) < 0 ||
                !read_until(master, terminal, step.shown)) {
                run.ok = false;
                run.failure = std::string("no answer to the key ") +
                              (step.keys[0] == 0x1B ? "Esc" : step.keys[0] == '\r' ? "Return" : step.keys);
                break;
            }
        }
    } else {
        run.failure = "no first screen within 5 seconds";
    }
    int status = 0;
    double until = now_ms() + 5000;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (now_ms() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.ok = false;
            if (run.failure.empty()) run.failure = "did not end";
            break;
        }
        char bytes[4096];
        struct pollfd watched = {master, POLLIN, 0};
        if (poll(&watched, 1, 20) > 0 && read(master, bytes, sizeof bytes) <= 0) usleep(1000);
    }
    close(master);
    if (run.ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        run.ok = false;
        run.failure = "ended with status " + std::to_string(status);
    }
    return run;
}

// The "Maximum resident set size (kbytes): N" of a /usr/bin/time -v report.
long peak_kilobytes(const std::string& report) {
    std::ifstream in(report);
    std::string line;
    const std::string label = "Maximum resident set size (kbytes): ";
    while (std::getline(in, line)) {
        size_t at = line.find(label);
        if (at != std::string::npos) return atol(line.c_str() + at + label.size());
    }
    return -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    std::vector<double> times;
    std::vector<double> peaks;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 30;
    const char* qdk = QDK_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc) rounds = atoi(argv[++i]);
        else if (strcmp(argv[i], "--qdk") == 0 && i + 1 < argc) qdk = argv[++i];
        else {
            fprintf(stderr, "usage: %s [--runs N] [--qdk PATH]\n", argv[0]);
            return 2;
        }
    }
    if (rounds < 1) rounds = 1;
    char pattern[] = "/tmp/qdk-startup-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string report = std::string(pattern) + "/time.txt";

    const std::vector<Program> all = programs(qdk);
    std::vector<Figures> figures(all.size());
    bool failed = false;
    // One start each first, so that every program is read from the page cache.
    for (const Program& program : all) run_once(program, "");
    for (int round = 0; round < rounds && !failed; ++round) {
        for (size_t p = 0; p < all.size(); ++p) {
            Run timed = run_once(all[p], "");
            Run measured = run_once(all[p], report);
            long peak = peak_kilobytes(report);
            for (const Run& run : {timed, measured}) {
                if (!run.ok) {
                    fprintf(stderr, "%s: %s\n", all[p].name, run.failure.c_str());
                    failed = true;
                }
            }
            if (peak < 0) {
                fprintf(stderr, "%s: no figure from /usr/bin/time -v\n", all[p].name);
                failed = true;
            }
            figures[p].times.push_back(timed.first_screen_ms);
            figures[p].peaks.push_back(double(peak));
        }
    }
    unlink(report.c_str());
    rmdir(pattern);
    if (failed) return 1;

    printf("%d rounds in an 80 x 25 pseudo-terminal (TERM=xterm-256color, LC_ALL=C.UTF-8)\n\n", rounds);
    printf("%-20s %14s %14s %16s %10s %10s\n", "program", "first screen", "fastest", "peak memory",
           "time", "memory");
    printf("%-20s %14s %14s %16s %10s %10s\n", "", "(median, ms)", "(ms)", "(median, kB)", "/ dialog",
           "/ dialog");
    double dialog_time = median(figures[1].times), dialog_peak = median(figures[1].peaks);
    for (size_t p = 0; p < all.size(); ++p) {
        double time = median(figures[p].times), peak = median(figures[p].peaks);
        double fastest = *std::min_element(figures[p].times.begin(), figures[p].times.end());
        printf("%-20s %14.2f %14.2f %16.0f %9.2fx %9.2fx\n", all[p].name, time, fastest, peak,
               time / dialog_time, peak / dialog_peak);
    }
    return 0;
}
