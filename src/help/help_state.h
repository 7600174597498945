// State the help viewer shares with the screen kit.
#pragma once
#include <stdint.h>

// Set while the help viewer edits a section: the line editor then starts at
// the beginning of the field and ends on Up, Down and four Ctrl keys.
extern uint8_t help_edit_mode;
