// The BIOS services: video (int 10h), keyboard (int 16h) and printer status
// (int 17h).
#include "platform/dos/journal.h"
#include "platform/dos/registers.h"

// Every service here builds its request with new_registers, passes it through this one call, and
// picks its answer out of the returned copy.
static Registers bios_call(uint8_t number, Registers& in) {
    Registers out;
    intcall(number, &in, &out);
    return out;
}

void set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    Registers in = new_registers(0x01);
    in.ch = start_line;
    in.cl = end_line;
    bios_call(0x10, in);
}

void set_cursor_position(uint8_t column, uint8_t row) {
    Registers in = new_registers(0x02);
    in.dh = row;
    in.dl = column;
    bios_call(0x10, in);
}

static Registers read_cursor() {
    Registers in = new_registers(0x03);
    return bios_call(0x10, in);
}

uint16_t cursor_shape() { return read_cursor().cx; }
// Row in the high byte, column in the low: row 5, column 10 gives 050Ah.
uint16_t cursor_position() { return read_cursor().dx; }

void teletype_bell() {
    Registers in = new_registers(0x0E);
    in.al = 0x07;
    bios_call(0x10, in);
}

// Screen memory is what the display shows: nothing to do.
void show_screen() {}

uint8_t video_mode() {
    Registers in = new_registers(0x0F);
    return bios_call(0x10, in).al;
}

uint16_t read_key() {
    // Recorded before the wait, so the journal holds the screen the key answers.
    record_screen();
    Registers in = new_registers(0x00);
    return bios_call(0x16, in).ax;
}

// The BIOS sets the zero flag when its buffer is empty; a waiting key stays there for read_key.
bool key_waiting() {
    Registers in = new_registers(0x01);
    return (bios_call(0x16, in).eflags & ZERO_FLAG) == 0;
}

uint8_t shift_state() {
    Registers in = new_registers(0x02);
    return bios_call(0x16, in).al;
}

// False when the BIOS keyboard buffer is full: the key is then not stored.
bool store_keystroke(uint8_t scan_code, uint8_t character) {
    Registers in = new_registers(0x05);
    in.ch = scan_code;
    in.cl = character;
    return bios_call(0x16, in).al == 0;
}

uint8_t printer_status() {
    Registers in = new_registers(0x02);
    // The status comes back in AH, unlike the keyboard answers in AL.
    return bios_call(0x17, in).ah;
}
