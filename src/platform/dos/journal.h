// A record of the screen at each key read, for tests: when the environment
// variable QDK_JOURNAL names a file, every read of a key first appends the
// 4000 bytes of screen memory, then the cursor position and the cursor shape
// (two bytes each, as int 10h function 03h gives them) to that file. The file
// is appended to (made when missing), so that the programs of one test,
// a resident copy's pop-ups among them, record their screens in order.
#pragma once
#include "platform/platform.h"

constexpr unsigned JOURNAL_SCREEN_BYTES = SCREEN_COLUMNS * SCREEN_ROWS * 2;
constexpr unsigned JOURNAL_ENTRY_BYTES = JOURNAL_SCREEN_BYTES + 4;

void record_screen();
