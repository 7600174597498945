// Bytes the terminal front end sends to draw what the program changed,
// beside the cells that changed and those cells' own bytes (the UTF-8 of
// their glyphs: the least any terminal needs to be told).
//
// The program runs on the virtual PC with scripted keys; at every wait for a
// key the real drawing code draws into a pseudo-terminal of 80 x 25, and the
// bytes arriving at the other end are counted.
//
//   build/tests/bench/terminal/terminal_bytes           prints the table
//   build/tests/bench/terminal/terminal_bytes --check   also fails (exit 1) when a step
//                                              costs more than 2 x its cells' own
//                                              bytes, or moving the highlight one
//                                              row costs as much as a whole screen
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/platform.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/vpc/vpc.h"
#include "startup/program.h"

namespace {

struct Step {
    const char* what;
    uint16_t key;   // the key that leads to the screen measured; 0 for none
};

// From the start box: open the first menu, move the highlight up one row and
// down again, leave the menu for the quit dialog, close that dialog (back to
// the menu), then quit: the last draw shows the quit dialog closing.
const Step STEPS[] = {
    {"first screen (start box)", 0},
    {"open the first menu", KEY_ENTER},
    {"move the highlight one row up", KEY_UP},
    {"move the highlight one row down", KEY_DOWN},
    {"close the menu, open the quit dialog", KEY_ESC},
    {"close the quit dialog, open the menu", typed_key('r')},
    {"close the menu, open the quit dialog", KEY_ESC},
    {"close the quit dialog (program ends)", typed_key('q')},
};
constexpr int STEP_COUNT = sizeof STEPS / sizeof STEPS[0];

struct Figure {
    size_t sent = 0, cells = 0, cell_bytes = 0;
};

struct Exit {
    int code;
};

class MeasuringHost : public vpc::Host {
public:
    MeasuringHost(terminal::TerminalScreen& screen, int master) : screen_(screen), master_(master) {
        for (int i = 1; i < STEP_COUNT; ++i) keys_.push_back(STEPS[i].key);
    }
    vpc::KeyEvent wait_key() override {
        if (keys_.empty()) throw Exit{-1};
        uint16_t key = keys_.front();
        keys_.pop_front();
        return {key, 0};
    }
    bool key_ready() override { return !keys_.empty(); }
    void present() override { measure(); }
    [[noreturn]] void leave(int code) override { throw Exit{code}; }

    // Draws the screen and records what it cost against what changed.
    void measure() {
        const uint8_t* cells = vpc::screen_memory();
        Figure figure;
        for (int i = 0; i < SCREEN_COLUMNS * SCREEN_ROWS; ++i) {
            if (have_previous_ && cells[2 * i] == previous_[2 * i] &&
                cells[2 * i + 1] == previous_[2 * i + 1])
                continue;
            ++figure.cells;
            figure.cell_bytes += terminal::cp437_utf8(cells[2 * i]).size();
        }
        memcpy(previous_, cells, sizeof previous_);
        have_previous_ = true;
        screen_.draw(cells, cursor_position(), cursor_shape());
        figure.sent = drain();
        figures.push_back(figure);
    }
    // The bytes that have arrived at the terminal's end since the last call.
    size_t drain() {
        size_t total = 0;
        char buffer[4096];
        struct pollfd watched = {master_, POLLIN, 0};
        while (poll(&watched, 1, 50) > 0) {
            ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) break;
            total += size_t(got);
        }
        return total;
    }

    std::vector<Figure> figures;

private:
    terminal::TerminalScreen& screen_;
    int master_;
    std::deque<uint16_t> keys_;
    uint8_t previous_[SCREEN_COLUMNS * SCREEN_ROWS * 2];
    bool have_previous_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    bool check = argc > 1 && strcmp(argv[1], "--check") == 0;
    setlocale(LC_ALL, "C.UTF-8");
    struct winsize size = {SCREEN_ROWS, SCREEN_COLUMNS, 0, 0};
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        perror("openpty");
        return 2;
    }
    FILE* out = fdopen(slave, "w");
    FILE* in = fdopen(dup(slave), "r");
    terminal::TerminalScreen screen;
    std::string error;
    if (!screen.start("xterm-256color", out, in, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    MeasuringHost host(screen, master);
    host.drain();   // what starting the terminal sends is not part of any step

    vpc::power_on("/tmp");
    vpc::attach_host(&host);
    int code = -1;
    try {
        code = program_main(0, nullptr);
    } catch (const Exit& exit) {
        code = exit.code;
    }
    host.measure();   // the screen the program leaves behind
    screen.stop();
    vpc::attach_host(nullptr);
    if (code != 0 || int(host.figures.size()) != STEP_COUNT) {
        fprintf(stderr, "the program ended with %d after %zu screens, expected 0 after %d\n", code,
                host.figures.size(), STEP_COUNT);
        return 2;
    }

    printf("%-40s %10s %8s %12s %7s\n", "step (xterm-256color, 80 x 25)", "bytes sent", "cells",
           "cells' bytes", "ratio");
    for (int i = 0; i < STEP_COUNT; ++i) {
        const Figure& f = host.figures[i];
        printf("%-40s %10zu %8zu %12zu %7.2f\n", STEPS[i].what, f.sent, f.cells, f.cell_bytes,
               f.cell_bytes ? double(f.sent) / double(f.cell_bytes) : 0.0);
    }
    if (!check) return 0;
    size_t whole_screen = host.figures[0].sent;
    bool failed = false;
    for (int i = 0; i < STEP_COUNT; ++i) {
        const Figure& f = host.figures[i];
        bool one_row = i == 2 || i == 3;   // the highlight moves
        if (f.sent > 2 * f.cell_bytes || (one_row && f.sent >= whole_screen)) {
            fprintf(stderr, "FAIL: %s sent %zu bytes for %zu cells of %zu bytes (whole screen %zu)\n",
                    STEPS[i].what, f.sent, f.cells, f.cell_bytes, whole_screen);
            failed = true;
        }
    }
    return failed ? 1 : 0;
}
