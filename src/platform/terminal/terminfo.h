// The terminal's description from the terminfo database: the strings that
// move the cursor, set colours and modes, and the keys' strings. Every
// sequence the front end sends comes from here, so the terminal type decides
// the bytes.
#pragma once
#include <string>

namespace terminal::terminfo {

// Loads the description of a terminal type (null: $TERM) for the terminal on
// fd, in place of the one loaded before. False when the type is unknown.
bool load(const char* type, int fd);
// The name of the type loaded, "" before a load.
const std::string& loaded_type();

// A string capability by its short name ("cup", "sgr0"), "" when the
// terminal has none. Padding delays ("$<5>") are left out: no terminal this
// program can drive needs them.
std::string text(const char* name);
// A numeric capability, -1 when absent.
int number(const char* name);
// A boolean capability.
bool flag(const char* name);
// A parameterised string (as text gives it) with its parameters filled in.
std::string format(const std::string& capability, int first, int second = 0);

}  // namespace terminal::terminfo
