// WAITER: a program for the resident tests to run underneath the resident
// copy. It fills the screen with its own text, then waits for keys until it
// reads "x", and appends each key it read to a file as four hex digits and
// CR LF. It waits through the BIOS (int 16h function 00h), or with /D
// through DOS console input (int 21h function 08h, extended keys as a zero
// and then the scan code). With /I it waits as DOS itself does inside a
// console read: the busy flag set, calling the idle interrupt (28h) until a
// key comes; with /B the busy flag is set and nothing else is called. /Mn
// sets video mode n (one digit) first and waits through the BIOS. Before
// each wait it records the screen in the journal, as QDK.EXE does.
//
//   WAITER [/D | /I | /B | /Mn] KEYFILE
#include "platform/dos/journal.h"
#include "platform/dos/registers.h"
#include "startup/program.h"

namespace {

void append_key(const char* path, uint16_t key) {
    char line[6];
    const char* digits = "0123456789ABCDEF";
    for (int i = 0; i < 4; ++i) line[i] = digits[(key >> (12 - 4 * i)) & 0xF];
    line[4] = '\r';
    line[5] = '\n';
    FileHandle file = file_open(path, FILE_APPEND);
    if (file == NO_FILE) file = file_open(path, FILE_CREATE);
    if (file == NO_FILE) return;
    file_write(file, line, sizeof line);
    file_close(file);
}

uint16_t dos_console_key() {
    record_screen();
    Registers in = new_registers(0x08);
    return dos_call(in).al;
}

// A BIOS key read with the busy flag set, calling int 28h while no key waits
// when idle is set.
// The flag is set before the screen is recorded: a test sends the next key
// as soon as the journal shows the wait.
uint16_t busy_key(bool idle) {
    FarAddress busy = busy_flag_address();
    poke_byte(busy.segment, busy.offset, 1);
    record_screen();
    while (!key_waiting())
        if (idle) {
            Registers in = new_registers(0);
            intcall(0x28, &in, nullptr);
        }
    poke_byte(busy.segment, busy.offset, 0);
    Registers in = new_registers(0x00);
    Registers out;
    intcall(0x16, &in, &out);
    return out.ax;
}

}  // namespace

int program_main(int count, const char* const* arguments) {
    char mode = count > 0 && arguments[0][0] == '/' ? char(arguments[0][1] | 0x20) : 0;
    if (count < (mode ? 2 : 1)) return 2;
    const char* key_file = arguments[mode ? 1 : 0];
    if (mode == 'm') {
        Registers in = new_registers(0x00);
        in.al = uint8_t(arguments[0][2] - '0');
        intcall(0x10, &in, nullptr);
    }
    const char* title = mode == 'd'   ? "WAITER: DOS console input "
                        : mode == 'i' ? "WAITER: busy, idle calls  "
                        : mode == 'b' ? "WAITER: busy              "
                                      : "WAITER: BIOS keyboard     ";
    uint16_t segment = video_mode() == 7 ? MONO_SCREEN_SEGMENT : COLOUR_SCREEN_SEGMENT;
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            poke_word(segment, uint16_t((row * SCREEN_COLUMNS + column) * 2),
                      uint16_t(0x1700 | uint8_t(title[column % 26])));
    set_cursor_position(5, 20);
    for (;;) {
        uint16_t key = mode == 'd' ? dos_console_key()
                       : mode == 'i' || mode == 'b' ? busy_key(mode == 'i')
                                                    : read_key();
        append_key(key_file, key);
        if ((key & 0xFF) == 'x') return 0;
    }
}
