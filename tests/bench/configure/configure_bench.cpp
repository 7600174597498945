// The file lister's search on a directory of 10,000 files:
//
//   build/tests/bench/configure/configure_bench
//
// FindNames150Of10000 is what the lister does: it keeps the first 150 names
// and stops asking for more. WalkAll10000 asks for every entry, the cost the
// lister would have if it read the whole directory. Both include the
// directory search's own start (find first), which on the virtual PC reads
// the host directory once.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "configure/file_dialogs.h"
#include "platform/bios_keys.h"
#include "platform/vpc/vpc.h"

namespace {

class ReturnHost : public vpc::Host {
public:
    vpc::KeyEvent wait_key() override { return {KEY_ENTER, 0}; }
    bool key_ready() override { return true; }
    [[noreturn]] void leave(int code) override { exit(code); }
};

void prepare() {
    static bool done = [] {
        char pattern[] = "/tmp/qdk-bench-XXXXXX";
        std::string path = mkdtemp(pattern);
        for (int i = 0; i < 10000; ++i) {
            char name[32];
            snprintf(name, sizeof name, "/F%05d.QDC", i);
            FILE* file = fopen((path + name).c_str(), "w");
            if (file) fclose(file);
        }
        vpc::power_on(path);
        static ReturnHost host;
        vpc::attach_host(&host);
        init_model();
        return true;
    }();
    (void)done;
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

}  // namespace

BENCHMARK_MAIN();
