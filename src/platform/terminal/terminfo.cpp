#include "platform/terminal/terminfo.h"

#include <stdlib.h>

// Last: its capability macros (lines, columns, bell, ...) would clash with
// ordinary names in other headers.
#include <term.h>

namespace terminal::terminfo {

namespace {

std::string loaded;

// Drops "$<...>" padding: a delay in milliseconds that only hardware
// terminals of long ago needed.
std::string without_padding(const char* value) {
    std::string out;
    for (const char* p = value; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (*end && *end != '>') ++end;
            if (*end == '>') {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

}  // namespace

bool load(const char* type, int fd) {
    if (!type) type = getenv("TERM");
    if (!type || !*type) return false;
    TERMINAL* previous = cur_term;
    int status = 0;
    if (setupterm(type, fd, &status) != 0) return false;   // 0 is OK
    if (previous && previous != cur_term) del_curterm(previous);
    loaded = type;
    return true;
}

const std::string& loaded_type() { return loaded; }

std::string text(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
    return without_padding(value);
}

int number(const char* name) {
    int value = tigetnum(name);
    return value < 0 ? -1 : value;
}

bool flag(const char* name) { return tigetflag(name) > 0; }

std::string format(const std::string& capability, int first, int second) {
    if (capability.empty()) return "";
    char* value = tiparm(capability.c_str(), first, second);
    return value ? std::string(value) : std::string();
}

}  // namespace terminal::terminfo
