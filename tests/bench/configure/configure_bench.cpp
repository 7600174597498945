// The file lister's search on a directory of 10,000 files:
//
//   build/tests/bench/configure/configure_bench
//
// FindNames150Of10000 is what the lister does: it keeps the first 150 names
// and stops asking for more. WalkAll10000 asks for every entry, the cost the
// lister would have if it read the whole directory. Both include the
// directory search's own start (find first), which on the virtual PC reads
// the host directory once.
//
// FirstPageOf100000BesideLs opens the lister on a directory of 100,000 files
// (Esc closes it) beside `ls | head -150` on the same directory, in turns:
// its counters are the two medians and their ratio. LongNames does the same
// where every name is too long for DOS and is shown by its short alias.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "beside.h"
#include "configure/file_dialogs.h"
#include "platform/bios_keys.h"
#include "platform/vpc/vpc.h"

namespace {

class ReturnHost : public vpc::Host {
public:
    vpc::KeyEvent wait_key() override { return {KEY_ESC, 0}; }
    bool key_ready() override { return true; }
    [[noreturn]] void leave(int code) override { exit(code); }
};

// count empty files named by format (a printf format of one number) in
// directory.
void make_files(const std::string& directory, const char* format, int count) {
    std::filesystem::create_directories(directory);
    for (int i = 0; i < count; ++i) {
        char name[64];
        snprintf(name, sizeof name, format, i);
        FILE* file = fopen((directory + "/" + name).c_str(), "w");
        if (file) fclose(file);
    }
}

std::string made_directory;

const std::string& prepare() {
    static std::string path = [] {
        char pattern[] = "/tmp/qdk-bench-XXXXXX";
        std::string made = mkdtemp(pattern);
        make_files(made, "F%05d.QDC", 10000);
        make_files(made + "/BIG", "F%06d.QDC", 100000);
        make_files(made + "/LONG", "menu number %06d.qdc", 100000);
        vpc::power_on(made);
        static ReturnHost host;
        vpc::attach_host(&host);
        init_model();
        made_directory = made;
        return made;
    }();
    return path;
}

void FindNames150Of10000(benchmark::State& state) {
    prepare();
    static ListedName names[LISTED_NAMES];
    for (auto _ : state) benchmark::DoNotOptimize(find_names("C:\\*.QDC", names, LISTED_NAMES));
}
BENCHMARK(FindNames150Of10000)->Unit(benchmark::kMillisecond);

void WalkAll10000(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        FoundFile found;
        int count = 0;
        for (bool more = find_first("C:\\*.QDC", ATTRIBUTE_DIRECTORY, &found); more; more = find_next(&found))
            ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(WalkAll10000)->Unit(benchmark::kMillisecond);

// The lister on directory (under C:) beside `ls | head -150` there.
void first_page_beside_ls(benchmark::State& state, const char* directory) {
    std::string host_directory = prepare() + "/" + directory;
    std::string pattern_text = std::string("C:\\") + directory + "\\*.*";
    std::string peer = "ls " + host_directory + " | head -150 > " + prepare() + "/ls.out";
    bench::run_beside(
        state,
        [&] {
            PathText pattern;
            pattern.set(pattern_text.c_str());
            list_files(pattern);
            return true;
        },
        [&] { return system(peer.c_str()) == 0; });
}

void FirstPageOf100000BesideLs(benchmark::State& state) { first_page_beside_ls(state, "BIG"); }
BENCHMARK(FirstPageOf100000BesideLs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void LongNamesFirstPageOf100000BesideLs(benchmark::State& state) { first_page_beside_ls(state, "LONG"); }
BENCHMARK(LongNamesFirstPageOf100000BesideLs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!made_directory.empty()) std::filesystem::remove_all(made_directory);
    return 0;
}
