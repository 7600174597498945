// Load and save of a full configuration (9 options of 9 choices, every code
// 16 braced keys with the longest prefix and name), and reindex_help on a
// 50 MB help file beside `grep -b -F '||'` on the same file.
//
//   build/tests/bench/files/files_bench
//
// Reindex50MB and Grep50MB read the same file from the page cache; the
// counter peak_rss_growth_kb tells how much the process grew while
// re-indexing: the reader streams the file, so it stays flat.
// Reindex50MBBesideGrep runs the two in turns and gives their medians and
// the ratio, the figure to watch.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "help/help_index.h"
#include "configure/save_and_load.h"
#include "beside.h"
#include "files/configure_file.h"
#include "files/help_file.h"
#include "platform/bios_keys.h"
#include "full_configure.h"
#include "platform/vpc/vpc.h"

namespace {

using bench::full_model;
using bench::ReturnHost;

const std::string& directory() {
    static std::string made = [] {
        char pattern[] = "/tmp/qdk-bench-XXXXXX";
        std::string path = mkdtemp(pattern);
        vpc::power_on(path);
        static ReturnHost host;
        vpc::attach_host(&host);
        init_model();
        run_state.configure_directory.set("C:\\");
        return path;
    }();
    return made;
}

void BM_SaveFullConfigure(benchmark::State& state) {
    directory();
    full_model();
    for (auto _ : state) save_configure("C:\\FULL.QDC");
    state.counters["bytes"] = double(std::filesystem::file_size(directory() + "/FULL.QDC"));
}
BENCHMARK(BM_SaveFullConfigure)->Unit(benchmark::kMillisecond);

void BM_LoadFullConfigure(benchmark::State& state) {
    directory();
    full_model();
    save_configure("C:\\FULL.QDC");
    for (auto _ : state) {
        if (load_configure("C:\\FULL.QDC") != 0) state.SkipWithError("not loaded");
    }
}
BENCHMARK(BM_LoadFullConfigure)->Unit(benchmark::kMillisecond);

constexpr size_t HELP_BYTES = 50u << 20;

// A help file of sections of twelve 64-character lines, written in pieces.
const std::string& big_help_file() {
    static std::string path = [] {
        std::string file = directory() + "/BIG.QDH";
        FILE* out = fopen(file.c_str(), "wb");
        fputs("!!qdh!!\r\n", out);
        std::string text(64, 'x');
        size_t written = 9;
        for (int section = 0; written < HELP_BYTES; ++section) {
            std::string block = "||section " + std::to_string(section) + "||\r\n";
            for (int i = 0; i < 12; ++i) block += text + "\r\n";
            block += "||\r\n \r\n \r\n";
            fwrite(block.data(), 1, block.size(), out);
            written += block.size();
        }
        fclose(out);
        return file;
    }();
    return path;
}

long peak_rss_kb() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_Reindex50MB(benchmark::State& state) {
    big_help_file();
    reindex_help("BIG.QDH");   // warm the page cache
    long before = peak_rss_kb();
    for (auto _ : state) reindex_help("BIG.QDH");
    state.counters["peak_rss_growth_kb"] = double(peak_rss_kb() - before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(HELP_BYTES));
}
BENCHMARK(BM_Reindex50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// To a file, not /dev/null: GNU grep stops at the first match when its
// output goes nowhere.
std::string grep_command() {
    return "grep -b -F '||' " + big_help_file() + " > " + directory() + "/grep.out";
}

void BM_Grep50MB(benchmark::State& state) {
    std::string command = grep_command();
    for (auto _ : state)
        if (system(command.c_str()) != 0) state.SkipWithError("grep failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(HELP_BYTES));
}
BENCHMARK(BM_Grep50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reindex50MBBesideGrep(benchmark::State& state) {
    std::string command = grep_command();
    reindex_help("BIG.QDH");
    bench::run_beside(
        state,
        [] {
            reindex_help("BIG.QDH");
            return true;
        },
        [&] { return system(command.c_str()) == 0; });
}
BENCHMARK(BM_Reindex50MBBesideGrep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(directory());
    return 0;
}
