// The DOS view of host directories: drive letters mounted on host
// directories, current drive and directory, and the environment. The DOS
// path arithmetic and the command-path search are platform/common's; here a
// full DOS path is taken to a host path, its existing names found without
// regard to case.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/common/dos_paths.h"
#include "platform/platform.h"
#include "platform/vpc/dos_names.h"
#include "platform/vpc/vpc.h"

namespace vpc {

namespace {

// Letters are compared as they are, so callers pass upper case, the form mount_drives stores. The
// pointer leads into the machine's own drive list and may not survive the mounting of another
// drive.
Drive* find_drive(char letter) {
    for (Drive& drive : machine().drives)
        if (drive.letter == letter) return &drive;
    return nullptr;
}

// Empty parts are dropped, so leading, doubled and trailing separators do no harm: "\A\\B\" gives
// A and B, and a bare root gives no parts.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (is_separator(c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// The entry of a host directory that a DOS name stands for: the name itself,
// else the entry whose name equals it without regard to case, else the host
// file a short alias stands for. A name that matches nothing keeps its
// spelling (a file about to be created).
std::string matching_entry(const std::string& directory, const std::string& name) {
    std::string found = name;
    bool matched = false;
    if (DIR* dir = opendir(directory.c_str())) {
        // An exact match ends the search at once. A match that differs in case is only noted and
        // the reading goes on, since the exact name may still follow; among several such matches
        // the last one read stands.
        while (dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, name.c_str()) == 0) {
                found = name;
                matched = true;
                break;
            }
            if (strcasecmp(entry->d_name, name.c_str()) == 0) {
                found = entry->d_name;
                matched = true;
            }
        }
        closedir(dir);
    }
    // Every alias holds a "~", so other names are spared the cost of listing and sorting the whole
    // directory. Real names were tried first and win over an alias of the same text.
    if (!matched && name.find('~') != std::string::npos)
        for (const DirectoryEntry& entry : list_directory(directory))
            if (strcasecmp(entry.dos_name.c_str(), name.c_str()) == 0) return entry.host_name;
    return found;
}

// The capacity leaves out the closing zero: a text of exactly that length fits and writes one byte
// more. On false the buffer is left untouched.
bool copy_out(const std::string& text, char* out, uint16_t capacity) {
    if (text.size() > capacity) return false;
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

// Goes down from the drive's host root one part at a time, because each host directory must be
// known before the next name can be looked up in it. True does not mean that the file exists:
// unmatched parts are appended as spelled.
bool host_path_of(const std::string& dos_path, std::string& host_path) {
    char full[DOS_PATH_CAPACITY + 1];
    if (!dos_full_path(dos_path.c_str(), full, DOS_PATH_CAPACITY)) return false;
    Drive* drive = find_drive(full[0]);
    if (!drive) return false;
    Machine& m = machine();
    std::string full_text = full;
    // Skips the drive and root, as in "C:\"; for the root itself no parts remain and the result is
    // the drive's host root.
    std::vector<std::string> parts = split_path(full_text.substr(3));
    std::string path = drive->host_root;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name = matching_entry(path, parts[i]);
        // The program itself shows as QDK.EXE in its own directory.
        if (i + 1 == parts.size() && !m.program_host_path.empty() &&
            strcasecmp(parts[i].c_str(), "QDK.EXE") == 0 && !is_regular_file(path + "/" + name) &&
            upper(full_text.substr(0, full_text.rfind('\\') + 1)) == upper(m.program_dos_directory)) {
            host_path = m.program_host_path;
            return true;
        }
        path += "/" + name;
    }
    host_path = path;
    return true;
}

// C: must be mounted before this call. A directory that is given replaces the program file's own
// as the place where the program appears.
void install_program(const std::string& program_path, const std::string& directory) {
    Machine& m = machine();
    char resolved[4096];
    std::string host_file = realpath(program_path.c_str(), resolved) ? resolved : program_path;
    std::string host_dir = host_file.substr(0, host_file.rfind('/'));
    // A program directly under the host root, such as "/qdk", leaves an empty directory text.
    if (host_dir.empty()) host_dir = "/";
    if (!directory.empty()) host_dir = realpath(directory.c_str(), resolved) ? resolved : directory;
    m.program_host_path = host_file;
    // Under C: when the directory lies within it and its DOS path fits the
    // program's directory field, else on a drive of its own.
    char root_resolved[4096];
    // Both directories are compared in resolved form, so that a symbolic link in either does not
    // hide that one lies within the other.
    std::string c_root = realpath(find_drive('C')->host_root.c_str(), root_resolved)
                             ? root_resolved
                             : find_drive('C')->host_root;
    std::string dos_dir;
    // The added slash keeps a sibling out: with C: on "/srv/c", "/srv/cd/x" is not within it.
    if (host_dir == c_root || host_dir.rfind(c_root + "/", 0) == 0) {
        dos_dir = "C:\\";
        for (const std::string& part : split_path(host_dir.substr(c_root.size())))
            dos_dir += part + "\\";
    }
    if (dos_dir.empty() || dos_dir.size() > DOS_NAME_FIELD) {
        char letter = 'D';
        while (find_drive(letter)) ++letter;
        m.drives.push_back(Drive{letter, host_dir, ""});
        dos_dir = std::string(1, letter) + ":\\";
    }
    m.program_dos_directory = dos_dir;
    // "C:\QDK\" becomes "C:\QDK", but "D:\" keeps its backslash, since "D:" alone means the
    // current directory of that drive.
    std::string path_entry = dos_dir.size() > 3 ? dos_dir.substr(0, dos_dir.size() - 1) : dos_dir;
    set_environment("PATH", path_entry);
}

// Only the directory must exist; the name is taken as spelled, so a file about to be created works
// too. When no mounted drive serves, the directory is mounted as a new drive, which stays after
// the call.
bool dos_path_of_host(const std::string& host_path, std::string& dos_path, size_t longest) {
    size_t slash = host_path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : host_path.substr(0, slash);
    if (directory.empty()) directory = "/";
    std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (name.empty() || !realpath(directory.c_str(), resolved)) return false;
    std::string real_directory = resolved;
    Machine& m = machine();
    for (const Drive& drive : m.drives) {
        char root[PATH_MAX];
        if (!realpath(drive.host_root.c_str(), root)) continue;
        // A root of "/" already ends in the separator; adding another would match nothing.
        std::string prefix = std::string(root) == "/" ? "/" : std::string(root) + "/";
        if (real_directory != root && real_directory.rfind(prefix, 0) != 0) continue;
        std::string path = std::string(1, drive.letter) + ":\\";
        if (real_directory != root)
            for (const std::string& part : split_path(real_directory.substr(prefix.size())))
                path += part + "\\";
        path += name;
        // A drive mounted deeper in the same tree may still give a path short enough.
        if (path.size() > longest) continue;   // too deep on this drive
        dos_path = path;
        return true;
    }
    char letter = 'D';
    while (find_drive(letter)) ++letter;
    // With D to Z all in use the loop stops just past Z, and nothing is mounted.
    if (letter > 'Z') return false;
    m.drives.push_back(Drive{letter, real_directory, ""});
    dos_path = std::string(1, letter) + ":\\" + name;
    return true;
}

// Takes entries such as "C=/srv/c;D=/srv/d" from left to right. Drives mounted before a bad entry
// stay mounted, and error is written only on failure.
bool mount_drives(const std::string& setting, std::string& error) {
    size_t start = 0;
    while (start < setting.size()) {
        size_t end = setting.find(';', start);
        if (end == std::string::npos) end = setting.size();
        std::string entry = setting.substr(start, end - start);
        // After the last entry this lies past the end of the text, which ends the loop.
        start = end + 1;
        if (entry.empty()) continue;
        if (entry.size() < 3 || entry[1] != '=' || !isalpha(uint8_t(entry[0]))) {
            error = "bad drive setting \"" + entry + "\" (want LETTER=/host/dir)";
            return false;
        }
        char letter = char(toupper(uint8_t(entry[0])));
        struct stat info;
        if (stat(entry.c_str() + 2, &info) != 0 || !S_ISDIR(info.st_mode)) {
            error = std::string("drive ") + letter + ": " + entry.substr(2) + " is not a directory";
            return false;
        }
        if (find_drive(letter)) {
            error = std::string("drive ") + letter + ": is mounted already";
            return false;
        }
        machine().drives.push_back(Drive{letter, entry.substr(2), ""});
    }
    return true;
}

// Names are matched with regard to case; a changed variable keeps its place in the list.
void set_environment(const std::string& name, const std::string& value) {
    auto& environment = machine().environment;
    for (auto& entry : environment)
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    environment.emplace_back(name, value);
}

}  // namespace vpc

using namespace vpc;

char current_drive() { return machine().current_drive; }

bool drive_current_directory(char letter, char directory[DOS_DIRECTORY_CAPACITY + 1]) {
    Drive* drive = find_drive(letter);
    return drive && copy_out(drive->current, directory, DOS_DIRECTORY_CAPACITY);
}

// A value too long for the buffer gives false, just as a missing name does.
bool environment_value(const char* name, char* out, uint16_t capacity) {
    for (auto& entry : machine().environment)
        if (entry.first == name) return copy_out(entry.second, out, capacity);
    return false;
}
