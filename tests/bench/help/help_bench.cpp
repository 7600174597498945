// The help viewer and help editing on a 50 MB help file:
//
//   build/tests/bench/help/help_bench
//
// IndexLookup50MB shows a section near the end of the file through its
// index; PlainScan50MB shows the same section when the index knows no key
// (only its two closing blank lines, which words with a blank match) and
// the viewer scans the file from its start. ReplaceSection50MB replaces that
// section through the viewer's edit mode (the new file written whole beside
// the old one, committed and put in its place, its copy in qdk.qdt, and the
// re-index); Copy50MB is `cp` of the file, and CopySync50MB `cp` followed by
// `sync` of the copy, the same commit to the disk that the edit makes.
// IndexLookup50MBBesideGrep runs the lookup in turns with a grep for the
// same key, without regard to case, in the same index, and gives their
// medians and the ratio.
// ReplaceAgainstCopySync/25, /50 and /100 run the edit of a help file of that
// many MB in turns with `cp && sync` of the file it edits, on the same disk,
// and give their medians and the ratio (the goal: at most 1.5, the time
// growing with the file as the copy's does).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <deque>
#include <map>
#include <filesystem>
#include <string>

#include "help/help_index.h"
#include "beside.h"
#include "files/help_file.h"
#include "help/help_viewer.h"
#include "platform/bios_keys.h"
#include "platform/vpc/vpc.h"

namespace {

// Keys from a queue; Esc when it is empty, which closes any box.
class QueueHost : public vpc::Host {
public:
    std::deque<uint16_t> keys;
    vpc::KeyEvent wait_key() override {
        if (keys.empty()) return {KEY_ESC, 0};
        uint16_t key = keys.front();
        keys.pop_front();
        return {key, 0};
    }
    bool key_ready() override { return true; }
    [[noreturn]] void leave(int code) override { exit(code); }
};

QueueHost host;

const std::string& directory() {
    static std::string made = [] {
        char pattern[] = "/tmp/qdk-help-bench-XXXXXX";
        std::string path = mkdtemp(pattern);
        vpc::power_on(path);
        vpc::attach_host(&host);
        init_model();
        return path;
    }();
    return made;
}

constexpr size_t HELP_BYTES = 50u << 20;
std::map<std::string, int> section_counts;   // by file name

// The key of section n: "section " and its number in the letters a to j
// ("section bc." is section 12). No other key is contained in it, and
// neither is any offset line of the index, which the lookup tests as well: a
// number such as "section 19." would match the offset 9 of the first section
// and send the viewer on a scan of the whole file.
std::string section_key(int n) {
    std::string key = "section ";
    for (char digit : std::to_string(n)) key += char('a' + (digit - '0'));
    return key + ".";
}

// Sections of twelve 64-character lines under those keys.
void write_big_help_file(const std::string& name, size_t bytes) {
    FILE* out = fopen((directory() + "/" + name).c_str(), "wb");
    fputs("!!qdh!!\r\n", out);
    std::string text(64, 'x');
    size_t written = 9;
    int section = 0;
    for (; written < bytes; ++section) {
        std::string block = "||" + section_key(section) + "||\r\n";
        for (int i = 0; i < 12; ++i) block += text + "\r\n";
        block += "||\r\n \r\n \r\n";
        fwrite(block.data(), 1, block.size(), out);
        written += block.size();
    }
    fclose(out);
    section_counts[name] = section;
}

void prepare(const char* name, bool full_index, size_t bytes = HELP_BYTES) {
    directory();
    init_model();
    run_state.configure_directory.set("C:\\");
    run_state.help_file_name.set(name);
    if (!std::filesystem::exists(directory() + "/" + name)) write_big_help_file(name, bytes);
    if (full_index) {
        reindex_help(name);
    } else {
        std::string index = directory() + "/" + std::string(name).substr(0, std::string(name).size() - 4) + ".qdx";
        FILE* out = fopen(index.c_str(), "wb");
        fputs(" \r\n \r\n", out);
        fclose(out);
    }
}

std::string near_the_end(const char* name) { return section_key(section_counts[name] - 10); }

// Runs the viewer on the section near the end; false when it did not show it.
bool show_near_the_end(const char* name) {
    run_state.help_topic.set(near_the_end(name).c_str());
    bool shown = false;
    host.keys.clear();
    show_help(name, HELP_ON_REQUEST);
    shown = std::string(help_lines[0].c_str()) == "{" + near_the_end(name) + "}";
    return shown;
}

void BM_IndexLookup50MB(benchmark::State& state) {
    prepare("INDEXED.QDH", true);
    for (auto _ : state)
        if (!show_near_the_end("INDEXED.QDH")) state.SkipWithError("not shown");
}
BENCHMARK(BM_IndexLookup50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IndexLookup50MBBesideGrep(benchmark::State& state) {
    prepare("INDEXED.QDH", true);
    std::string command = "grep -b -i -F '" + near_the_end("INDEXED.QDH") + "' " + directory() + "/INDEXED.qdx > " +
                          directory() + "/grep.out";
    bench::run_beside(
        state, [] { return show_near_the_end("INDEXED.QDH"); },
        [&] { return system(command.c_str()) == 0; });
}
BENCHMARK(BM_IndexLookup50MBBesideGrep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_PlainScan50MB(benchmark::State& state) {
    prepare("SCANNED.QDH", false);
    for (auto _ : state)
        if (!show_near_the_end("SCANNED.QDH")) state.SkipWithError("not shown");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(HELP_BYTES));
}
BENCHMARK(BM_PlainScan50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// One replace of the section near the end; false when it did not run.
bool replace_near_the_end(const char* name) {
    run_state.help_edit_mode = 1;
    run_state.help_topic.set(near_the_end(name).c_str());
    // EDIT, type over the first text line, Ctrl-R (REPLACE), Continue.
    host.keys = {typed_key('e'), typed_key('y'), KEY_CTRL_R, typed_key('c')};
    show_help(name, HELP_ON_REQUEST);
    run_state.help_edit_mode = 0;
    return host.keys.empty();
}

void BM_ReplaceSection50MB(benchmark::State& state) {
    prepare("EDITED.QDH", true);
    for (auto _ : state)
        if (!replace_near_the_end("EDITED.QDH")) state.SkipWithError("the edit did not run");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(HELP_BYTES));
}
BENCHMARK(BM_ReplaceSection50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The argument: the size of the help file in MB.
void BM_ReplaceAgainstCopySync(benchmark::State& state) {
    std::string name = "EDITED" + std::to_string(state.range(0)) + ".QDH";
    prepare(name.c_str(), true, size_t(state.range(0)) << 20);
    std::string command = "cp " + directory() + "/" + name + " " + directory() + "/COPY.QDH && sync " +
                          directory() + "/COPY.QDH";
    bench::run_beside(
        state, [&] { return replace_near_the_end(name.c_str()); },
        [&] { return system(command.c_str()) == 0; });
}
BENCHMARK(BM_ReplaceAgainstCopySync)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100);

void copy(benchmark::State& state, const char* then) {
    prepare("COPIED.QDH", false);
    std::string command = "cp " + directory() + "/COPIED.QDH " + directory() + "/COPY.QDH" + then;
    for (auto _ : state)
        if (system(command.c_str()) != 0) state.SkipWithError("cp failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(HELP_BYTES));
}

void BM_Copy50MB(benchmark::State& state) { copy(state, ""); }
BENCHMARK(BM_Copy50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopySync50MB(benchmark::State& state) {
    copy(state, (" && sync " + directory() + "/COPY.QDH").c_str());
}
BENCHMARK(BM_CopySync50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(directory());
    return 0;
}
