// What the resident shell's relay costs, beside tmux and a plain `script`
// in the same run:
//
//   build/tests/bench/resident/resident_relay [megabytes] [key presses]
//
// - throughput: a file of text lines (50 MB unless given) printed by cat in
//   /bin/sh, timed by the shell itself from the start of cat to its end, so
//   that every relay is measured alike: build/qdk /r in a pseudo-terminal of
//   100 x 30 whose output this program reads and drops (the real terminal);
//   the same through `script` (a relay without an emulator); and inside a
//   detached tmux session of the same size;
// - key delay: a byte written to the outer terminal until the program in
//   the shell has read it (a stamp taken there, on the same clock), median
//   of the presses (200 unless given), through qdk, script and nothing;
// - peak memory: qdk's resident set (its own, through wait4) and the tmux
//   server's (VmHWM), each after its throughput run.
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

long tmux_server_peak(const std::string& socket) {
    std::string command = "tmux -L " + socket + " display -p '#{pid}'";
    FILE* pipe = popen(command.c_str(), "r");
    char line[64] = {};
    if (pipe) {
        if (!fgets(line, sizeof line, pipe)) line[0] = 0;
        pclose(pipe);
    }
    std::string status = read_file(std::string("/proc/") + strtok(line, "\n ") + "/status");
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : atol(status.c_str() + at + 6);
}

bool wait_for_file(const std::string& path, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && info.st_size > 0) return true;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "--stamp") == 0) return stamp_keys(argv[2], atoi(argv[3]));
    int megabytes = argc > 1 ? atoi(argv[1]) : 50;
    int presses = argc > 2 ? atoi(argv[2]) : 200;
    char pattern[] = "/tmp/qdk-relay-XXXXXX";
    directory = mkdtemp(pattern);
    std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    char own[4096] = {};
    if (readlink("/proc/self/exe", own, sizeof own - 1) > 0) self = own;
    std::string file = directory + "/lines.txt";
    {
        std::ofstream out(file);
        std::string line = "The quick brown fox jumps over the lazy dog, line ";
        for (long i = 0; long(out.tellp()) < megabytes * 1000000L; ++i) out << line << i << '\n';
    }
    printf("%d MB of text lines, terminal %d x %d\n", megabytes, COLUMNS, ROWS);

    // Through qdk.
    std::string result = directory + "/qdk.ns";
    Outer qdk = start_qdk(QDK_PROGRAM);
    qdk.type(timed_cat(file, result) + "; exit\r");
    long qdk_peak = qdk.finish();
    printf("qdk /r    %8.1f MB/s   peak memory %ld KB (qdk)\n",
           megabytes_per_second(megabytes, result), qdk_peak);

    // Through script.
    result = directory + "/script.ns";
    Outer script({"script", "-qec", "sh -c '" + timed_cat(file, result) + "'", "/dev/null"},
                 SHELL_ENVIRONMENT);
    script.finish();
    printf("script    %8.1f MB/s\n", megabytes_per_second(megabytes, result));

    // Inside tmux, detached, of the same size.
    result = directory + "/tmux.ns";
    std::string socket = "qdk-relay-" + std::to_string(getpid());
    std::string start = "tmux -L " + socket + " -f /dev/null new-session -d -x " +
                        std::to_string(COLUMNS) + " -y " + std::to_string(ROWS) + " '" +
                        timed_cat(file, result) + "; sleep 30'";
    if (system(start.c_str()) == 0 && wait_for_file(result, 300)) {
        long peak = tmux_server_peak(socket);
        printf("tmux      %8.1f MB/s   peak memory %ld KB (tmux server)\n",
               megabytes_per_second(megabytes, result), peak);
    }
    if (system(("tmux -L " + socket + " kill-server 2>/dev/null").c_str()) != 0) {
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
    through_script.type("exit\r");
    through_script.finish();
    fresh_fifo();
    Outer through_qdk = start_qdk(QDK_PROGRAM);
    long long by_qdk = key_delay(through_qdk, self, presses, true);
    through_qdk.type("exit\r");
    through_qdk.finish();
    printf("key delay (median of %d): direct %.3f ms, script %.3f ms (+%.3f), qdk /r %.3f ms (+%.3f)\n",
           presses, none / 1e6, by_script / 1e6, (by_script - none) / 1e6, by_qdk / 1e6,
           (by_qdk - none) / 1e6);

    if (system(("rm -rf '" + directory + "'").c_str()) != 0) {
    }
    return 0;
}
