// The screen code of the command and shell pseudo-terminal, with the
// emulator, on any output of a child and any resizes: nothing may write
// outside the cells, hang, or let the answers to a child that never reads
// grow. The input is the child's output, cut by marks:
//   FF FE r c   the screen becomes r x c (0 counts as 1)
//   FF FD k     the key k (a BIOS scan code) is pressed
// The first byte chooses the screen: even, a command's 80 x 25 over old
// cells; odd, a shell's of (byte / 2 % 64 + 1) rows and 80 columns, whose
// shadow must end cell for cell where libvterm's own screen ends when fed
// the same.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/bios_keys.h"
#include "platform/terminal/child_terminal.h"
#include "support/libvterm_screen.h"

using terminal::ChildTerminal;

namespace {

void check(const ChildTerminal& child, size_t keys, bool every_cell = false) {
    int rows = child.rows(), columns = child.columns();
    if (rows < 1 || rows > 255 || columns < 1 || columns > 255) __builtin_trap();
    if (child.cursor_row() < 0 || child.cursor_row() >= rows) __builtin_trap();
    if (child.cursor_column() < 0 || child.cursor_column() >= columns) __builtin_trap();
    // What waits for the child: the keys (none is longer than 16 bytes) and at
    // most the bound of answers.
    if (child.bytes_to_write() > ChildTerminal::MOST_WAITING_ANSWERS + keys * 16) __builtin_trap();
    if (!every_cell) return;
    // Every cell is read (a shell's are made from its screen then), so that
    // one outside what was made is caught.
    const uint8_t* cells = child.cells();
    unsigned sum = 0;
    for (size_t i = 0; i < size_t(rows * columns * 2); ++i) sum += cells[i];
    if (sum == 0xFFFFFFFFu) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ChildTerminal child;
    bool shell = data[0] & 1;
    shadow_check::Reference reference(data[0] / 2 % 64 + 1, SCREEN_COLUMNS);
    if (shell) {
        ChildTerminal::Screen screen;
        screen.rows = data[0] / 2 % 64 + 1;
        child.open(screen);
    } else {
        uint8_t cells[terminal::SCREEN_BYTES];
        for (size_t i = 0; i < sizeof cells; ++i) cells[i] = uint8_t(i * 7);
        child.open(cells, data[0] % 25, data[0] % 80);
    }
    size_t at = 1, keys = 0;
    while (at < size) {
        const uint8_t* mark = static_cast<const uint8_t*>(memchr(data + at, 0xFF, size - at));
        size_t end = mark ? size_t(mark - data) : size;
        child.draw(reinterpret_cast<const char*>(data + at), end - at);
        if (shell) reference.feed(std::string(reinterpret_cast<const char*>(data + at), end - at));
        check(child, keys);
        at = end;
        if (!mark) break;
        if (at + 1 < size && data[at + 1] == 0xFE && at + 3 < size) {
            child.resize(data[at + 2], data[at + 3]);
            if (shell) reference.resize(data[at + 2], data[at + 3]);
            at += 4;
        } else if (at + 1 < size && data[at + 1] == 0xFD && at + 2 < size) {
            child.send_key({uint16_t(data[at + 2] << 8), 0});
            ++keys;
            at += 3;
        } else {
            child.draw("\xFF", 1);
            if (shell) reference.feed("\xFF");
            at += 1;
        }
        check(child, keys);
    }
    check(child, keys, true);
    if (shell && !shadow_check::difference(child, reference).empty()) __builtin_trap();
    return 0;
}
