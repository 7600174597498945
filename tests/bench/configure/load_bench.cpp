// Loading a full configuration (9 options of 9 choices, every code 16 keys
// of the longest form, {CTRL-ALT-RETURN}: 62 KB) beside `cat` of the same
// file, in the same run:
//
//   build/tests/bench/configure/configure_load_bench [rounds]
//
// Each round times one load_configure and one `cat FILE > /dev/null` (run
// directly, without a shell), one after the other, so that both see the
// same machine; the medians of the rounds and their ratio are printed.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "configure/save_and_load.h"
#include "files/configure_file.h"
#include "platform/bios_keys.h"
#include "full_configure.h"
#include "platform/vpc/vpc.h"

// Times loading a saved configuration against a spawned cat of the same file and prints both
// medians and their ratio. The full model is saved once and a copy kept in memory; each round then
// resets the model, loads the file, runs cat, and compares the loaded scan codes with the copy. A
// failed load or cat ends the run at once, while a mismatch is reported after the last round, in
// place of the timings.
extern char** environ;

namespace {

using bench::full_model;
using bench::ReturnHost;

// Monotonic, so setting the system clock cannot distort a span. 2 s and 500000 ns give 2000.5.
double now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool run_cat(const std::string& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened as descriptor 1 in the child only; this process keeps its own stdout for the results.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* arguments[] = {const_cast<char*>("cat"), const_cast<char*>(file.c_str()), nullptr};
    pid_t child;
    int error = posix_spawn(&child, "/bin/cat", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: child is read only when the spawn succeeded. A cat ended by a signal
    // counts as failed.
    return error == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; for an
// even count it gives the upper middle, with 400 times the one at index 200.
double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 400;
    // Text that is no number gives 0 and becomes one round, so median has at least one time.
    if (rounds < 1) rounds = 1;
    char pattern[] = "/tmp/qdk-bench-XXXXXX";
    std::string directory = mkdtemp(pattern);
    vpc::power_on(directory);
    static ReturnHost host;
    vpc::attach_host(&host);
    full_model();
    save_configure("C:\\FULL.QDC");
    std::string file = directory + "/FULL.QDC";
    // Copied before the rounds, which reset and reload configure.
    Configure saved = configure;
    uintmax_t bytes = std::filesystem::file_size(file);

    std::vector<double> loads, cats;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        init_model();
        run_state.configure_directory.set("C:\\");
        double start = now_ms();
        int result = load_configure("C:\\FULL.QDC");
        // One reading ends the load's span and starts cat's.
        double middle = now_ms();
        bool catted = run_cat(file);
        double end = now_ms();
        if (result != 0 || !catted) {
            fprintf(stderr, "round %d: %s failed\n", round, result != 0 ? "the load" : "cat");
            return 1;
        }
        // Compared after the last clock reading, so it costs neither side time. One difference
        // keeps same false for all later rounds.
        for (int o = 0; o < MAX_OPTIONS; ++o)
            for (int c = 0; c < MAX_CHOICES; ++c)
                same = same && __builtin_memcmp(&configure.options[o].choices[c].code_one.scan_codes,
                                                &saved.options[o].choices[c].code_one.scan_codes,
                                                KEY_CODE_LENGTH) == 0;
        loads.push_back(middle - start);
        cats.push_back(end - middle);
    }
    std::filesystem::remove_all(directory);
    if (!same) {
        fprintf(stderr, "the load gave other scan codes than were saved\n");
        return 1;
    }
    double load = median(loads), cat = median(cats);
    printf("configure file %ju bytes, %d rounds (medians)\n", bytes, rounds);
    printf("load_configure  %8.3f ms\n", load);
    printf("cat             %8.3f ms\n", cat);
    // Above 1 the load is slower: 6 ms against 2 ms prints 3.00x.
    printf("ratio           %8.2fx cat\n", load / cat);
    return 0;
}
