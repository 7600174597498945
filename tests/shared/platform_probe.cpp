#include "platform_probe.h"

#include "platform/platform.h"

namespace {

void say_number(int32_t value) {
    char digits[12];
    int at = sizeof digits;
    digits[--at] = 0;
    bool negative = value < 0;
    uint32_t magnitude = negative ? uint32_t(-value) : uint32_t(value);
    do {
        digits[--at] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative) digits[--at] = '-';
    probe_say(digits + at);
}

void probe_environment(const char* name, uint16_t capacity) {
    char value[64];
    probe_say("environment ");
    probe_line(name, environment_value(name, value, capacity) ? value : "(none)");
}

// Names the command-path search is asked for, with the capacity it is given.
struct Search {
    const char* name;
    uint16_t capacity;
};
constexpr uint16_t WIDE = 79;
constexpr Search SEARCHES[] = {
    {"HERE.TXT", WIDE},              // in the current directory and in a PATH directory
    {"here.txt", WIDE},              // found as DOS names it
    {"HERE.TXT", 19},                // the one in the current directory does not fit
    {"HERE.TXT", 20},
    {"ONPATH.TXT", WIDE},            // only in the fourth PATH directory
    {"ROOT.TXT", WIDE},              // in a PATH directory given without drive
    {"MENU.QDC", WIDE},              // in the current directory of D:, a PATH entry "D:"
    {"MISSING.TXT", WIDE},
    {"DIRA", WIDE},                  // a directory is not a file
    {"\\WORK\\HERE.TXT", WIDE},      // from the root of the current drive
    {"\\ROOTDIR\\ROOT.TXT", WIDE},
    {"C:\\ROOTDIR\\ROOT.TXT", WIDE},
    {"c:/rootdir/root.txt", WIDE},
    {"\\..\\ROOTDIR\\ROOT.TXT", WIDE},   // never above the root
    {"C:HERE.TXT", WIDE},            // in the current directory of C:
    {"C:..\\HERE.TXT", WIDE},
    {"..\\HERE.TXT", WIDE},
    {".\\DIRB.TXT", WIDE},
    {"DIRA\\..\\DIRB.TXT", WIDE},
    {"..\\ONPATH.TXT", WIDE},        // a directory part: not along the PATH
    {"C:ONPATH.TXT", WIDE},          // a drive: not along the PATH
    {"D:MENU.QDC", WIDE},            // in the current directory of D:
    {"D:..\\TOP.QDC", WIDE},
    {"D:\\MENUS\\MENU.QDC", WIDE},
    {"E:X.TXT", WIDE},               // no such drive
};

void probe_search(const Search& search) {
    char found[WIDE + 1];
    probe_say("search ");
    probe_say(search.name);
    if (search.capacity != WIDE) {
        probe_say(" in ");
        say_number(search.capacity);
        probe_say(" characters");
    }
    probe_line("", search_command_path(search.name, found, search.capacity) ? found : "(none)");
}

void probe_files() {
    FileHandle file = file_open("F.TXT", FILE_CREATE);
    probe_line("create", file != NO_FILE ? "ok" : "failed");
    probe_line("write", file_write(file, "hello", 5));
    probe_line("tell after write", file_tell(file));
    file_close(file);

    file = file_open("F.TXT", FILE_APPEND);
    probe_line("tell after open for append", file_tell(file));
    file_write(file, " world", 6);
    file_close(file);

    file = file_open("F.TXT", FILE_READ);
    char text[16] = {};
    probe_line("seek", file_seek(file, 6) ? "ok" : "failed");
    probe_line("read count", file_read(file, text, sizeof text - 1));
    probe_line("read text", text);
    probe_line("read at end", file_read(file, text, sizeof text - 1));
    probe_line("write to a file open for reading", file_write(file, "x", 1));
    file_close(file);

    file = file_open("F.TXT", FILE_CREATE);
    probe_line("tell after create of an existing file", file_tell(file));
    file_write(file, "again", 5);
    file_close(file);

    probe_line("rename", file_rename("F.TXT", "G.TXT") ? "ok" : "failed");
    probe_line("open of the old name", file_open("F.TXT", FILE_READ) == NO_FILE ? "refused" : "opened");
    probe_line("open for append of a missing file",
               file_open("NONE.TXT", FILE_APPEND) == NO_FILE ? "refused" : "opened");
    probe_line("open of the device CON", file_open("CON", FILE_READ) == NO_FILE ? "refused" : "opened");
    probe_line("create of the device NUL",
               file_open("NUL.TXT", FILE_CREATE) == NO_FILE ? "refused" : "opened");

    FoundFile found;
    probe_say("find ?.TXT\n");
    for (bool more = find_first("?.TXT", 0x10, &found); more; more = find_next(&found)) {
        probe_say("found ");
        probe_say(found.name);
        probe_say(found.attributes & 0x10 ? " directory " : " file ");
        say_number(int32_t(found.size));
        probe_say("\n");
    }
    probe_say("find DIR*.* with directories\n");
    for (bool more = find_first("DIR*.*", 0x10, &found); more; more = find_next(&found)) {
        probe_say("found ");
        probe_say(found.name);
        probe_say(found.attributes & 0x10 ? " directory\n" : " file\n");
    }
    probe_line("find of a missing pattern", find_first("NOTHING.*", 0x10, &found) ? "found" : "none");

    probe_line("delete", file_delete("G.TXT") ? "ok" : "failed");
    probe_line("delete again", file_delete("G.TXT") ? "ok" : "failed");
    probe_line("read of a closed handle", file_read(file, text, 1));
}

}  // namespace

void probe_say(const char* text) {
    uint16_t length = 0;
    while (text[length]) ++length;
    write_standard_output(text, length);
}

void probe_line(const char* label, const char* value) {
    probe_say(label);
    probe_say(": ");
    probe_say(value);
    probe_say("\n");
}

void probe_line(const char* label, int32_t value) {
    probe_say(label);
    probe_say(": ");
    say_number(value);
    probe_say("\n");
}

void probe_platform() {
    char drive[2] = {current_drive(), 0};
    probe_line("drive", drive);
    char directory[65];
    probe_line("directory", current_directory(directory, sizeof directory - 1) ? directory : "(none)");
    probe_line("directory in 3 characters", current_directory(directory, 3) ? directory : "(too long)");

    probe_environment("PATH", 63);
    probe_environment("PROBE", 63);
    probe_environment("PROBE", 3);      // longer than that
    probe_environment("PROB", 63);      // a name that is only the start of one
    probe_environment("MISSING", 63);

    for (const Search& search : SEARCHES) probe_search(search);
    probe_files();
}
