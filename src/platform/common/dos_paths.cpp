// DOS path arithmetic over the current directory of a drive, which each
// platform supplies, and the file attributes of platform.h.
#include "platform/common/dos_paths.h"

#include "platform/platform.h"

namespace {

// An existing file, not a directory or volume label.
bool dos_file_exists(const char* full_path) {
    uint8_t attributes;
    return file_attributes(full_path, &attributes) && (attributes & 0x18) == 0;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

char upper_case(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Copies text into out when it fits capacity characters.
bool copy_out(const char* text, char* out, uint16_t capacity) {
    uint16_t length = 0;
    while (text[length]) ++length;
    if (length > capacity) return false;
    __builtin_memcpy(out, text, length + 1);
    return true;
}

// Adds the names of path to a full path that ends at "at" and whose names
// start at root (just after "D:\"), one backslash between each: "." is
// skipped, ".." takes the last name off, never the root. The new end, or
// null when a name would go past limit.
char* add_names(char* root, char* at, const char* limit, const char* path) {
    for (const char* name = path; *name;) {
        const char* end = name;
        while (*end && !is_separator(*end)) ++end;
        if (end - name == 2 && name[0] == '.' && name[1] == '.') {
            while (at > root && *--at != '\\') {
            }
        } else if (end > name && !(end - name == 1 && name[0] == '.')) {
            if (at > root) *at++ = '\\';
            if (end - name > limit - at) return nullptr;
            while (name < end) *at++ = *name++;
        }
        *at = 0;
        name = *end ? end + 1 : end;
    }
    return at;
}

// The full form of path in out (see dos_full_path): its end, or null.
char* full_path(const char* path, char* out, uint16_t capacity) {
    char drive = current_drive();
    if (path[0] != 0 && path[1] == ':') {
        drive = upper_case(path[0]);
        path += 2;
    }
    if (capacity < 3) return nullptr;
    out[0] = drive;
    out[1] = ':';
    out[2] = '\\';
    out[3] = 0;
    char* root = out + 3;
    char* at = root;
    char directory[DOS_DIRECTORY_CAPACITY + 1];
    if (!drive_current_directory(drive, directory)) return nullptr;   // no such drive
    if (!is_separator(path[0])) at = add_names(root, at, out + capacity, directory);
    return at ? add_names(root, at, out + capacity, path) : nullptr;
}

// The full form of directory with name added, in full, when a file exists
// there.
bool exists_at(const char* directory, const char* name, char* full) {
    char* at = full_path(directory, full, DOS_PATH_CAPACITY);
    return at && add_names(full + 3, at, full + DOS_PATH_CAPACITY, name) && dos_file_exists(full);
}

// The full path of the first file the command-path search finds: the name as
// given first. A name with a drive or a directory part is looked for only
// there, as DOS does; a plain name then in each directory of PATH in order,
// empty entries skipped. An entry is a directory with or without a closing
// backslash, or a drive alone ("D:", that drive's current directory).
bool first_found(const char* name, char* full) {
    if (exists_at(name, "", full)) return true;
    for (const char* c = name; *c; ++c)
        if (is_separator(*c) || *c == ':') return false;

    char directories[256];
    if (!environment_value("PATH", directories, sizeof directories - 1)) return false;
    for (char* entry = directories;;) {
        char* end = entry;
        while (*end && *end != ';') ++end;
        bool last = *end == 0;
        *end = 0;
        if (*entry && exists_at(entry, name, full)) return true;
        if (last) return false;
        entry = end + 1;
    }
}

}  // namespace

bool dos_full_path(const char* path, char* out, uint16_t capacity) {
    return full_path(path, out, capacity) != nullptr;
}

bool current_directory(char* out, uint16_t capacity) {
    char directory[DOS_DIRECTORY_CAPACITY + 1];
    return drive_current_directory(current_drive(), directory) && copy_out(directory, out, capacity);
}

// The file found is given in upper case, as DOS names it. One that does not
// fit is not found: the search never goes on to a file further along.
bool search_command_path(const char* name, char* out, uint16_t capacity) {
    char full[DOS_PATH_CAPACITY + 1];
    if (!first_found(name, full) || !copy_out(full, out, capacity)) return false;
    for (char* c = out; *c; ++c) *c = upper_case(*c);
    return true;
}
