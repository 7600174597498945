// The platform operations of the virtual PC: memory, BIOS video, keyboard,
// printer, standard output and process end.
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/vpc/dos_names.h"
#include "platform/vpc/vpc.h"

namespace vpc {

// Built on the first call, so code that runs before main can already use it.
Machine& machine() {
    static Machine the_machine;
    return the_machine;
}

// The mask wraps addresses at 1 MB, as on a PC with 20 address lines: FFFF:0010 gives 0x100000,
// which becomes 0. It also keeps every result inside the 0x100000 bytes of memory.
static uint32_t linear(uint16_t segment, uint16_t offset) {
    return (uint32_t(segment) * 16 + offset) & 0xFFFFF;
}

static uint16_t bda_word(uint16_t offset) { return peek_word(BIOS_DATA_SEGMENT, offset); }
static void set_bda_word(uint16_t offset, uint16_t value) {
    poke_word(BIOS_DATA_SEGMENT, offset, value);
}

void power_on(const std::string& host_directory) {
    Machine& m = machine();
    Host* host = m.host;
    // A fresh Machine drops memory, logs, handlers and shared data at once, and would drop the
    // host pointer too, hence the copy taken before. Whatever writes to memory has to come after
    // this.
    m = Machine{};
    m.host = host;
    m.drives = {Drive{'C', host_directory, ""}};
    forget_aliases();
    lay_out_dos_memory();
    // Equal head and tail mean an empty buffer. Two zeros would also look empty, but the first
    // keystroke would then be stored at offset 0, outside the ring.
    set_bda_word(BDA_KEYBOARD_HEAD, BDA_KEYBOARD_BUFFER);
    set_bda_word(BDA_KEYBOARD_TAIL, BDA_KEYBOARD_BUFFER);
    set_bda_word(BDA_CURSOR_SHAPE, 0x0607);
    set_video_mode(3);
    // A blank screen in light grey on black, as DOS leaves it.
    for (int i = 0; i < SCREEN_COLUMNS * SCREEN_ROWS; ++i)
        poke_word(COLOUR_SCREEN_SEGMENT, uint16_t(i * 2), 0x0720);
}

// The pointer is only borrowed, so the host must outlive its use here; null detaches it.
void attach_host(Host* host) { machine().host = host; }

void set_video_mode(uint8_t mode) { poke_byte(BIOS_DATA_SEGMENT, BIOS_VIDEO_MODE_OFFSET, mode); }

// Points straight into the machine's memory, so fetch it again after power_on or a change of video
// mode.
const uint8_t* screen_memory() {
    uint16_t segment = video_mode() == 7 ? MONO_SCREEN_SEGMENT : COLOUR_SCREEN_SEGMENT;
    return machine().memory.data() + linear(segment, 0);
}

uint16_t screen_cell_at(int column, int row) {
    const uint8_t* cell = screen_memory() + (row * SCREEN_COLUMNS + column) * 2;
    return uint16_t(cell[0] | cell[1] << 8);
}

std::string screen_row(int row) {
    std::string text;
    for (int column = 0; column < SCREEN_COLUMNS; ++column)
        text += char(screen_cell_at(column, row) & 0xFF);
    return text;
}

std::string screen_attributes(int row) {
    std::string attributes;
    for (int column = 0; column < SCREEN_COLUMNS; ++column)
        attributes += char(screen_cell_at(column, row) >> 8);
    return attributes;
}

// Walks from head to tail without moving either, so read_key still finds the same keys.
std::vector<uint16_t> keyboard_buffer() {
    std::vector<uint16_t> keys;
    for (uint16_t at = bda_word(BDA_KEYBOARD_HEAD); at != bda_word(BDA_KEYBOARD_TAIL);) {
        keys.push_back(bda_word(at));
        // From the last word, 3Ch, the next offset would be 3Eh, the end, so it goes back to 1Eh.
        at = uint16_t(at + 2 == BDA_KEYBOARD_END ? BDA_KEYBOARD_BUFFER : at + 2);
    }
    return keys;
}

// Dereferences the pointer, so a host must be attached.
static Host& host() { return *machine().host; }

uint8_t Host::printer_status() { return machine().printer_status; }

bool Host::printer_write(const char* text, size_t length) {
    machine().printer_output.append(text, length);
    return true;
}

}  // namespace vpc

using namespace vpc;

uint8_t peek_byte(uint16_t segment, uint16_t offset) {
    return machine().memory[linear(segment, offset)];
}
// The second offset wraps within the segment: a word at FFFFh takes its high byte from offset 0 of
// the same segment.
uint16_t peek_word(uint16_t segment, uint16_t offset) {
    return uint16_t(peek_byte(segment, offset) | peek_byte(segment, uint16_t(offset + 1)) << 8);
}
void poke_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    machine().memory[linear(segment, offset)] = value;
}
void poke_word(uint16_t segment, uint16_t offset, uint16_t value) {
    poke_byte(segment, offset, uint8_t(value));
    poke_byte(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}
// Copies bytewise so that offset and address wrap just as in peek_byte; one block copy would run
// on past the segment's end.
void copy_from_far(void* destination, uint16_t segment, uint16_t offset, uint16_t length) {
    auto* to = static_cast<uint8_t*>(destination);
    for (uint16_t i = 0; i < length; ++i) to[i] = peek_byte(segment, uint16_t(offset + i));
}
void copy_to_far(uint16_t segment, uint16_t offset, const void* source, uint16_t length) {
    auto* from = static_cast<const uint8_t*>(source);
    for (uint16_t i = 0; i < length; ++i) poke_byte(segment, uint16_t(offset + i), from[i]);
}

void set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    set_bda_word(BDA_CURSOR_SHAPE, uint16_t(start_line << 8 | end_line));
}
void set_cursor_position(uint8_t column, uint8_t row) {
    set_bda_word(BDA_CURSOR_POSITION, uint16_t(row << 8 | column));
}
uint16_t cursor_shape() { return bda_word(BDA_CURSOR_SHAPE); }
uint16_t cursor_position() { return bda_word(BDA_CURSOR_POSITION); }
void teletype_bell() {
    if (machine().host) host().bell();
}
void show_screen() {
    if (machine().host) host().present();
}

uint8_t video_mode() { return peek_byte(BIOS_DATA_SEGMENT, BIOS_VIDEO_MODE_OFFSET); }

// Buffered keys come first; the host is asked only when the buffer is empty, and its key is
// returned without passing through the buffer.
uint16_t read_key() {
    uint16_t head = bda_word(BDA_KEYBOARD_HEAD);
    if (head != bda_word(BDA_KEYBOARD_TAIL)) {
        uint16_t key = bda_word(head);
        head = uint16_t(head + 2 == BDA_KEYBOARD_END ? BDA_KEYBOARD_BUFFER : head + 2);
        set_bda_word(BDA_KEYBOARD_HEAD, head);
        return key;
    }
    // Shown before the wait blocks, so that the user sees what the key is for.
    host().present();
    KeyEvent event = host().wait_key();
    // Keeps shift_state in step with the key returned; a buffered key leaves that byte alone.
    poke_byte(BIOS_DATA_SEGMENT, BIOS_SHIFT_STATE_OFFSET, event.shift);
    return event.code;
}

bool key_waiting() {
    return bda_word(BDA_KEYBOARD_HEAD) != bda_word(BDA_KEYBOARD_TAIL) || host().key_ready();
}

uint8_t shift_state() { return peek_byte(BIOS_DATA_SEGMENT, BIOS_SHIFT_STATE_OFFSET); }

bool store_keystroke(uint8_t scan_code, uint8_t character) {
    uint16_t tail = bda_word(BDA_KEYBOARD_TAIL);
    uint16_t next = uint16_t(tail + 2 == BDA_KEYBOARD_END ? BDA_KEYBOARD_BUFFER : tail + 2);
    // One word stays free, since a full ring would otherwise look empty. With head 1Eh and tail
    // 3Ch, 15 keys are waiting, next wraps to 1Eh and the key is refused with nothing changed.
    if (next == bda_word(BDA_KEYBOARD_HEAD)) return false;
    set_bda_word(tail, uint16_t(scan_code << 8 | character));
    set_bda_word(BDA_KEYBOARD_TAIL, next);
    return true;
}

uint8_t printer_status() {
    return machine().host ? host().printer_status() : machine().printer_status;
}

bool printer_write(const char* text, uint16_t length) {
    if (machine().host) return host().printer_write(text, length);
    machine().printer_output.append(text, length);
    return true;
}

void write_standard_output(const char* text, uint16_t length) {
    machine().standard_output.append(text, length);
}

void exit_program(uint8_t code) {
    if (machine().host) host().leave(code);
    // Reached only without a host, because leave does not return.
    exit(code);
}
