// The layout of the program file that make_exe writes and the overlay
// loader reads.
#pragma once

// The MZ header; the loaded image and the overlay groups follow it.
constexpr unsigned EXE_HEADER_BYTES = 32;
