// What the resident shell's relay costs, beside tmux, `script` and a plain
// relay in the same run:
//
//   build/tests/bench/resident/resident_relay [megabytes] [key presses] [rounds]
//
// - throughput of two streams (megabytes each, 50 unless given): a file of
//   text lines, and a full-screen program's redraws (every row rewritten in
//   colours, frame after frame), printed by cat in /bin/sh and timed by the
//   shell itself from the start of cat to its end, so that every relay is
//   measured alike (each relay in turn, 3 rounds unless given, the medians
//   given with qdk's time against script's and its CPU against tmux's):
//   build/qdk /r in a pseudo-terminal of 100 x 30 whose
//   output this program reads and drops (the real terminal); the same
//   through `script` (a relay without an emulator); through this program's
//   own plain relay (read, write, nothing else); and inside a detached tmux
//   session of the same size;
// - processor time per megabyte of each relay process itself (qdk, script,
//   the plain relay, the tmux server), from /proc once the stream is through;
// - key delay: a byte written to the outer terminal until the program in
//   the shell has read it (a stamp taken there, on the same clock), median
//   of the presses (200 unless given), through qdk, script and nothing;
// - echo: keys 3 ms apart typed into cat, each until its echo is back on the
//   outer terminal, median, through qdk, script and the plain relay;
// - peak memory: qdk's resident set (VmHWM) and the tmux server's.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int ROWS = 30, COLUMNS = 100;

long long now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::string directory;

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

// A program in a pseudo-terminal whose output is read and dropped.
struct Outer {
    int master = -1;
    pid_t pid = -1;
    std::string seen;   // the last bytes, to wait for a prompt

    Outer(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
        struct winsize size = {ROWS, COLUMNS, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            for (const std::string& setting : environment) putenv(strdup(setting.c_str()));
            std::vector<char*> arguments;
            for (const std::string& argument : argv) arguments.push_back(strdup(argument.c_str()));
            arguments.push_back(nullptr);
            execvp(arguments[0], arguments.data());
            _exit(127);
        }
    }
    // Reads for up to ms; true once the text has come.
    bool drain_until(const std::string& text, int ms) {
        long long until = now_ns() + ms * 1000000LL;
        while (now_ns() < until) {
            if (!text.empty() && seen.find(text) != std::string::npos) return true;
            struct pollfd watched = {master, POLLIN, 0};
            if (poll(&watched, 1, 10) <= 0) continue;
            char buffer[65536];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) return text.empty();
            seen.append(buffer, size_t(got));
            if (seen.size() > 4096) seen.erase(0, seen.size() - 4096);
        }
        return text.empty();
    }
    void type(const std::string& bytes) {
        if (write(master, bytes.data(), bytes.size()) < 0) perror("write");
    }
    // Drains until the program ends; its peak resident set in KB.
    long finish() {
        int status = 0;
        struct rusage usage = {};
        while (wait4(pid, &status, WNOHANG, &usage) == 0) drain_until("", 20);
        close(master);
        return usage.ru_maxrss;
    }
};

const std::vector<std::string> SHELL_ENVIRONMENT = {"SHELL=/bin/sh", "PS1=$ ", "ENV="};

// The shell command that times cat and leaves the nanoseconds in a file.
std::string timed_cat(const std::string& file, const std::string& result) {
    return "t0=$(date +%s%N); cat " + file + "; t1=$(date +%s%N); echo $((t1 - t0)) > " + result;
}

// qdk /r: the start box answered, then the command typed at the prompt.
Outer start_qdk(const std::string& qdk) {
    Outer outer({qdk, "/r"}, SHELL_ENVIRONMENT);
    outer.drain_until("TSR MODE", 5000);
    outer.type("\r");
    outer.drain_until("$", 5000);
    return outer;
}

double megabytes_per_second(double megabytes, const std::string& result) {
    double ns = atof(read_file(result).c_str());
    return ns > 0 ? megabytes / (ns / 1e9) : 0;
}

bool file_written(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

bool wait_for_file(const std::string& path, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (file_written(path)) return true;
        usleep(10000);
    }
    return false;
}

// ---- Key delay ----------------------------------------------------------------

// In the shell: reads bytes in raw mode and writes the time of each to the FIFO.
int stamp_keys(const char* fifo, int count) {
    struct termios modes;
    tcgetattr(STDIN_FILENO, &modes);
    struct termios raw = modes;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    int out = open(fifo, O_WRONLY);
    for (int i = 0; i < count; ++i) {
        char byte;
        if (read(STDIN_FILENO, &byte, 1) != 1) break;
        long long stamp = now_ns();
        if (write(out, &stamp, sizeof stamp) != sizeof stamp) break;
    }
    close(out);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    return 0;
}

// Median nanoseconds from a byte written to the outer terminal to its stamp.
long long key_delay(Outer& outer, const std::string& self, int presses, bool typed) {
    std::string fifo = directory + "/keys";
    std::string command = self + " --stamp " + fifo + " " + std::to_string(presses);
    if (typed) outer.type(command + "\r");
    int in = open(fifo.c_str(), O_RDONLY);
    outer.drain_until("", 300);   // the stamper in raw mode
    std::vector<long long> delays;
    for (int i = 0; i < presses; ++i) {
        long long sent = now_ns();
        outer.type("x");
        long long stamp = 0;
        if (read(in, &stamp, sizeof stamp) != sizeof stamp) break;
        delays.push_back(stamp - sent);
        outer.drain_until("", 2);
    }
    close(in);
    std::sort(delays.begin(), delays.end());
    return delays.empty() ? -1 : delays[delays.size() / 2];
}

// ---- Processes ----------------------------------------------------------------

// A process's own processor time in seconds, and its peak resident set in KB.
double cpu_seconds(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = end + 2; i <= stat.size(); ++i) {
        if (i == stat.size() || stat[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += stat[i];
        }
    }
    // utime and stime are the 14th and 15th fields; the first two are before ')'.
    if (fields.size() < 13) return 0;
    return (atof(fields[11].c_str()) + atof(fields[12].c_str())) / double(sysconf(_SC_CLK_TCK));
}

long peak_kb(pid_t pid) {
    std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : atol(status.c_str() + at + 6);
}

pid_t tmux_server(const std::string& socket) {
    std::string command = "tmux -L " + socket + " display -p '#{pid}'";
    FILE* pipe = popen(command.c_str(), "r");
    char line[64] = {};
    if (pipe) {
        if (!fgets(line, sizeof line, pipe)) line[0] = 0;
        pclose(pipe);
    }
    return pid_t(atol(line));
}

// ---- The plain relay ----------------------------------------------------------

// A shell on a pseudo-terminal, its bytes copied both ways and nothing else:
// the least a relay can cost.
int plain_relay() {
    struct winsize size = {ROWS, COLUMNS, 0, 0};
    struct termios modes;
    bool terminal = tcgetattr(STDIN_FILENO, &modes) == 0;
    int master;
    pid_t pid = forkpty(&master, nullptr, terminal ? &modes : nullptr, &size);
    if (pid == 0) {
        execlp("sh", "sh", nullptr);
        _exit(127);
    }
    if (terminal) {
        struct termios raw = modes;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char buffer[65536];
    for (;;) {
        struct pollfd watched[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) continue;
        if (watched[0].revents) {
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                ssize_t written = write(STDOUT_FILENO, buffer + at, size_t(got - at));
                if (written <= 0) break;
                at += written;
            }
        }
        if (watched[1].revents) {
            ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) break;
            if (write(master, buffer, size_t(got)) < 0) break;
        }
    }
    if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    int status = 0;
    waitpid(pid, &status, 0);
    return 0;
}

// ---- Echo ---------------------------------------------------------------------

// Median nanoseconds from a key typed into cat (3 ms after the one before)
// until its echo is back on the outer terminal.
long long echo_delay(Outer& outer, int presses) {
    outer.type("cat > /dev/null\r");
    outer.drain_until("", 300);
    std::vector<long long> delays;
    for (int i = 0; i < presses; ++i) {
        char key = char('a' + i % 26);
        outer.seen.clear();
        long long sent = now_ns();
        outer.type(std::string(1, key));
        if (!outer.drain_until(std::string(1, key), 1000)) break;
        delays.push_back(now_ns() - sent);
        long long next = sent + 3000000;
        while (now_ns() < next) outer.drain_until("", 1);
    }
    outer.type("\r\x04");
    outer.drain_until("", 200);
    std::sort(delays.begin(), delays.end());
    return delays.empty() ? -1 : delays[delays.size() / 2];
}

// A full-screen program's output: every row rewritten in colours, frame
// after frame, to about this many bytes.
void write_redraws(const std::string& path, long bytes) {
    std::ofstream out(path);
    std::string frame;
    for (long n = 0; long(out.tellp()) < bytes; ++n) {
        frame = "\x1B[H";
        for (int row = 0; row < ROWS; ++row) {
            frame += "\x1B[" + std::to_string(31 + (row + n) % 7) + "m";
            for (int column = 0; column < COLUMNS - 1; ++column) frame += char('a' + (row + column + n) % 26);
            frame += row + 1 < ROWS ? "\r\n" : "";
        }
        out << frame << "\x1B[0m";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "--stamp") == 0) return stamp_keys(argv[2], atoi(argv[3]));
    if (argc == 2 && strcmp(argv[1], "--relay") == 0) return plain_relay();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int megabytes = argc > 1 ? atoi(argv[1]) : 50;
    int presses = argc > 2 ? atoi(argv[2]) : 200;
    int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    char pattern[] = "/tmp/qdk-relay-XXXXXX";
    directory = mkdtemp(pattern);
    std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    char own[4096] = {};
    if (readlink("/proc/self/exe", own, sizeof own - 1) > 0) self = own;
    const std::string streams[2][2] = {{"lines", directory + "/lines.txt"},
                                       {"redraws", directory + "/redraws.txt"}};
    {
        std::ofstream out(streams[0][1]);
        std::string line = "The quick brown fox jumps over the lazy dog, line ";
        for (long i = 0; long(out.tellp()) < megabytes * 1000000L; ++i) out << line << i << '\n';
    }
    write_redraws(streams[1][1], megabytes * 1000000L);
    printf("%d MB of each stream, terminal %d x %d, medians of %d rounds (peak memory: the largest)\n",
           megabytes, COLUMNS, ROWS, rounds);
    printf("%-8s %-8s %10s %12s %14s\n", "stream", "relay", "MB/s", "CPU ms/MB", "peak memory");

    // Each relay in turn, round after round, so that a busy machine weighs
    // on all alike; the medians of the rounds are given.
    struct Relay {
        const char* name;
        std::vector<std::string> argv;
    };
    const Relay relays[] = {
        {"qdk /r", {QDK_PROGRAM, "/r"}},
        {"script", {"script", "-qec", "sh", "/dev/null"}},
        {"relay", {self, "--relay"}},
        {"tmux", {}},
    };
    struct Run {
        double mb_per_second = 0, cpu_ms_per_mb = 0;
        long peak = 0;
    };
    auto run = [&](const Relay& relay, const std::string& stream, const std::string& file) {
        Run got;
        std::string result = directory + "/" + stream + "-" + relay.name[0] + ".ns";
        unlink(result.c_str());
        if (relay.argv.empty()) {   // inside tmux, detached, of the same size
            std::string socket = "qdk-relay-" + std::to_string(getpid());
            std::string start = "tmux -L " + socket + " -f /dev/null new-session -d -x " +
                                std::to_string(COLUMNS) + " -y " + std::to_string(ROWS) + " '" +
                                timed_cat(file, result) + "; sleep 30'";
            if (system(start.c_str()) == 0 && wait_for_file(result, 300)) {
                pid_t server = tmux_server(socket);
                got = {megabytes_per_second(megabytes, result), cpu_seconds(server) * 1000 / megabytes,
                       peak_kb(server)};
            }
            if (system(("tmux -L " + socket + " kill-server 2>/dev/null").c_str()) != 0) {
            }
            return got;
        }
        // The relay process is looked at once the stream is through, before it ends.
        Outer outer(relay.argv, SHELL_ENVIRONMENT);
        if (relay.argv[0] == QDK_PROGRAM) {
            outer.drain_until("TSR MODE", 5000);
            outer.type("\r");
        }
        outer.drain_until("$", 5000);
        outer.type(timed_cat(file, result) + "\r");
        for (long long until = now_ns() + 300000000000LL; !file_written(result) && now_ns() < until;)
            outer.drain_until("", 20);
        got.cpu_ms_per_mb = cpu_seconds(outer.pid) * 1000 / megabytes;
        got.peak = relay.argv[0] == QDK_PROGRAM ? peak_kb(outer.pid) : 0;
        outer.type("exit\r");
        outer.finish();
        got.mb_per_second = megabytes_per_second(megabytes, result);
        return got;
    };
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    for (const auto& [stream, file] : streams) {
        std::vector<Run> runs[4];
        // Each round starts with another relay, so that none always runs first.
        for (int round = 0; round < rounds; ++round)
            for (int turn = 0; turn < 4; ++turn) {
                int i = (round + turn) % 4;
                runs[i].push_back(run(relays[i], stream, file));
            }
        double speed[4], cpu[4];
        for (int i = 0; i < 4; ++i) {
            std::vector<double> speeds, cpus, peaks;
            for (const Run& r : runs[i]) {
                speeds.push_back(r.mb_per_second);
                cpus.push_back(r.cpu_ms_per_mb);
                peaks.push_back(double(r.peak));
            }
            speed[i] = median(speeds);
            cpu[i] = median(cpus);
            printf("%-8s %-8s %10.1f %12.2f", stream.c_str(), relays[i].name, speed[i], cpu[i]);
            if (peaks.back() > 0) printf(" %11.0f KB", *std::max_element(peaks.begin(), peaks.end()));
            printf("\n");
        }
        printf("%-8s qdk /r: time %.2fx script's, CPU per MB %.2fx tmux's\n", stream.c_str(),
               speed[0] > 0 ? speed[1] / speed[0] : 0, cpu[3] > 0 ? cpu[0] / cpu[3] : 0);
    }

    // One key: nothing between, script, qdk.
    auto fresh_fifo = [] {
        std::string fifo = directory + "/keys";
        unlink(fifo.c_str());
        mkfifo(fifo.c_str(), 0600);
    };
    fresh_fifo();
    Outer direct({self, "--stamp", directory + "/keys", std::to_string(presses)}, {});
    long long none = key_delay(direct, self, presses, false);
    direct.finish();
    fresh_fifo();
    Outer through_script({"script", "-qec", "sh", "/dev/null"}, SHELL_ENVIRONMENT);
    through_script.drain_until("$", 3000);
    long long by_script = key_delay(through_script, self, presses, true);
    long long script_echo = echo_delay(through_script, presses);
    through_script.type("exit\r");
    through_script.finish();
    fresh_fifo();
    Outer through_qdk = start_qdk(QDK_PROGRAM);
    long long by_qdk = key_delay(through_qdk, self, presses, true);
    long long qdk_echo = echo_delay(through_qdk, presses);
    through_qdk.type("exit\r");
    through_qdk.finish();
    Outer through_relay({self, "--relay"}, SHELL_ENVIRONMENT);
    through_relay.drain_until("$", 3000);
    long long relay_echo = echo_delay(through_relay, presses);
    through_relay.type("exit\r");
    through_relay.finish();
    printf("key delay (median of %d): direct %.3f ms, script %.3f ms (+%.3f), qdk /r %.3f ms (+%.3f)\n",
           presses, none / 1e6, by_script / 1e6, (by_script - none) / 1e6, by_qdk / 1e6,
           (by_qdk - none) / 1e6);
    printf("echo at 3 ms between keys (median of %d): script %.3f ms, relay %.3f ms, qdk /r %.3f ms\n",
           presses, script_echo / 1e6, relay_echo / 1e6, qdk_echo / 1e6);

    if (system(("rm -rf '" + directory + "'").c_str()) != 0) {
    }
    return 0;
}
