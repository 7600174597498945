// Keystrokes of a choice that the BIOS keyboard buffer had no room for (it
// holds 15): held in order and moved into the buffer as it empties. The
// resident copy's timer tick does that underneath the program the keys are
// for; a front end that hands the buffer on to a shell empties it and tops
// it up until nothing is held. An ordinary DOS run ends with them unsent:
// nothing of the program runs after its end.
#pragma once
#include <stdint.h>

// The three codes of a choice, 16 keys each.
constexpr int HELD_KEYS_CAPACITY = 48;

// Into the keyboard buffer when it has room and nothing is held before it;
// otherwise held behind the keys held already.
void type_keystroke(uint8_t scan_code, uint8_t character);
// Moves held keystrokes into the buffer, oldest first, while it takes them.
// True when some are still held.
bool top_up_keyboard_buffer();
// Forgets what is still held (a new pop-up starts afresh).
void drop_held_keystrokes();
