/*
 * Queues keystrokes in a ring behind the BIOS keyboard buffer: once one has to wait, later ones
 * line up after it until top_up_keyboard_buffer moves them over in order.
 */
#include "resident/held_keys.h"

#include "platform/platform.h"

namespace {

// A ring of BIOS key codes: scan code high byte, character low byte.
constinit uint16_t held_keys[HELD_KEYS_CAPACITY] = {};
constinit uint8_t first_held = 0, held_count = 0;

}  // namespace

void type_keystroke(uint8_t scan_code, uint8_t character) {
    if (held_count == 0 && store_keystroke(scan_code, character)) return;
    if (held_count == HELD_KEYS_CAPACITY) return;
    // With first_held 46 and held_count 3, the slot is 49 % 48 = 1.
    held_keys[(first_held + held_count) % HELD_KEYS_CAPACITY] = uint16_t(scan_code << 8 | character);
    ++held_count;
}

bool top_up_keyboard_buffer() {
    while (held_count > 0) {
        uint16_t key = held_keys[first_held];
        // A refused key is still in the ring, so nothing is lost.
        if (!store_keystroke(uint8_t(key >> 8), uint8_t(key))) return true;
        first_held = uint8_t((first_held + 1) % HELD_KEYS_CAPACITY);
        --held_count;
    }
    return false;
}

void drop_held_keystrokes() {
    first_held = 0;
    held_count = 0;
}
