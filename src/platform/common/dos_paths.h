// DOS path arithmetic, written once below both platforms: the full form of a
// path and the command-path search (search_command_path and
// current_directory of platform.h are defined here). Each platform supplies
// only the primitive declared below.
//
// Freestanding like the core: fixed buffers, no heap, no library.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The longest full path handled, in characters: DOS's own path buffers hold
// 128 bytes with the closing zero. A current directory is at most 63
// characters long on DOS.
constexpr uint16_t DOS_PATH_CAPACITY = 127;
constexpr uint16_t DOS_DIRECTORY_CAPACITY = 63;

// ---- Supplied by each platform ----------------------------------------------
// The current directory of drive (an upper-case letter) without leading
// backslash ("" at the root), at most DOS_DIRECTORY_CAPACITY characters and
// the zero; false when there is no such drive or no directory that short.
bool drive_current_directory(char drive, char directory[DOS_DIRECTORY_CAPACITY + 1]);

// ---- Written once -----------------------------------------------------------
// The full form of a path as DOS makes it: drive letter (the one given, else
// the current drive) in upper case, colon, backslash, then the names, one
// backslash between each. A path without a leading separator starts at that
// drive's current directory ("C:SUB\MENU" as well as "SUB\MENU"); "." is
// dropped and ".." takes the name before it off, never going above the root.
// Either separator is taken; letters of the names keep their case. False when
// there is no such drive or the path does not fit capacity characters (out
// holds capacity + 1 bytes); nothing is ever cut.
bool dos_full_path(const char* path, char* out, uint16_t capacity);
