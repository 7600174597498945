// What the shell's shadow costs alone: the resident mode's emulator fed a
// stream of text lines and a full-screen program's redraws (the streams of
// resident_relay), without a child or a terminal, in the helpings a flood
// is read in. Prints milliseconds of processor time per megabyte.
//
//   build/tests/bench/resident/shadow_feed [megabytes]
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/terminal/child_terminal.h"

namespace {

constexpr int ROWS = 30, COLUMNS = 100;
constexpr size_t HELPING = 1 << 16;

std::string lines(long bytes) {
    std::string out;
    for (long i = 0; long(out.size()) < bytes; ++i)
        out += "The quick brown fox jumps over the lazy dog, line " + std::to_string(i) + "\r\n";
    return out;
}

std::string redraws(long bytes) {
    std::string out;
    for (long n = 0; long(out.size()) < bytes; ++n) {
        out += "\x1B[H";
        for (int row = 0; row < ROWS; ++row) {
            out += "\x1B[" + std::to_string(31 + (row + n) % 7) + "m";
            for (int column = 0; column < COLUMNS - 1; ++column) out += char('a' + (row + column + n) % 26);
            out += row + 1 < ROWS ? "\r\n" : "";
        }
        out += "\x1B[0m";
    }
    return out;
}

double cpu_seconds() {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double feed(const std::string& stream) {
    terminal::ChildTerminal shadow;
    terminal::ChildTerminal::Screen size;
    size.rows = ROWS;
    size.columns = COLUMNS;
    shadow.open(size);
    double start = cpu_seconds();
    for (size_t at = 0; at < stream.size(); at += HELPING)
        shadow.draw(stream.data() + at, std::min(HELPING, stream.size() - at));
    shadow.cells();
    return cpu_seconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    int megabytes = argc > 1 ? atoi(argv[1]) : 20;
    const std::pair<const char*, std::string> streams[] = {{"lines", lines(megabytes * 1000000L)},
                                                           {"redraws", redraws(megabytes * 1000000L)}};
    for (const auto& [name, stream] : streams)
        printf("%-8s %8.2f CPU ms/MB\n", name, feed(stream) * 1000 / (double(stream.size()) / 1e6));
}
