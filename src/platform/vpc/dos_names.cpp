// DOS names of host files: the 8.3 names DOS can show, and the short aliases
// (MY-LON~1.QDC) that stand for every other host name, numbered in name
// order within their directory and kept for the life of the program. The
// DOS view takes an alias back to its host file wherever a path is looked
// up, so a name is never handed back cut.
#include "platform/vpc/dos_names.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace vpc {

std::string upper(std::string text) {
    for (char& c : text) c = char(toupper(uint8_t(c)));
    return text;
}

bool is_regular_file(const std::string& host_path) {
    struct stat info;
    return stat(host_path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Characters DOS allows in a short name besides letters and digits.
static bool short_name_char(char c) {
    uint8_t u = uint8_t(c);
    return isalnum(u) || strchr("!#$%&'()-@^_`{}~", c) != nullptr || u >= 128;
}

bool is_short_name(const std::string& name) {
    if (name == "." || name == "..") return true;
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (dot != std::string::npos && extension.empty()) return false;
    for (char c : base + extension)
        if (!short_name_char(c)) return false;
    return true;
}

namespace {

// The aliases of one host directory for the life of the program: once a
// host name has an alias it keeps it, whatever is listed, created or
// deleted there later, and an alias once given never stands for another
// name, so a name seen in one listing still opens the same file after the
// next. Only a real 8.3 name that later appears with the very text of an
// alias takes it over; the long name then gets a new one.
struct Aliases {
    std::unordered_map<std::string, std::string> of_host_name;
    std::unordered_set<std::string> given;
    // For the first six characters and the extension that an alias is
    // made of, the first number not yet tried: many long names alike do not
    // try every number again.
    std::unordered_map<std::string, int> next_number;
};

// Keyed by the directory's device and inode: one table for the directory,
// whatever path leads to it.
std::map<std::pair<dev_t, ino_t>, Aliases> aliases_by_directory;

// The first free alias of host_name (first six characters, "~" and a
// number, the first three of the extension: MY-LON~1.QDC). taken holds the
// 8.3 names present with a "~", the only ones an alias can meet.
std::string new_alias(Aliases& aliases, const std::string& name, const std::unordered_set<std::string>& taken) {
    size_t dot = name.rfind('.');
    if (dot == 0) dot = std::string::npos;
    std::string base, extension;
    for (char c : upper(name.substr(0, dot)))
        if (short_name_char(c) && c != '~') base += c;
    if (dot != std::string::npos)
        for (char c : upper(name.substr(dot + 1)))
            if (short_name_char(c) && extension.size() < 3) extension += c;
    if (base.empty()) base = "_";
    int& number = aliases.next_number[base.substr(0, 6) + "." + extension];
    for (number = std::max(number, 1);; ++number) {
        std::string tail = "~" + std::to_string(number);
        std::string alias = base.substr(0, 8 - tail.size()) + tail;
        if (!extension.empty()) alias += "." + extension;
        if (taken.count(alias) == 0 && aliases.given.insert(alias).second) {
            ++number;
            return aliases.of_host_name[name] = alias;
        }
    }
}

// Whether a directory entry is a regular file or a directory, and which:
// from the entry's own type where the file system gives it, else (a
// symbolic link, an unknown type) from the file it names.
bool listed_kind(const std::string& host_directory, const dirent& item, bool& directory) {
    if (item.d_type == DT_REG || item.d_type == DT_DIR) {
        directory = item.d_type == DT_DIR;
        return true;
    }
    if (item.d_type != DT_LNK && item.d_type != DT_UNKNOWN) return false;   // FIFO, socket, device
    struct stat info;
    if (stat((host_directory + "/" + item.d_name).c_str(), &info) != 0) return false;
    directory = S_ISDIR(info.st_mode);
    return S_ISREG(info.st_mode) || directory;
}

}  // namespace

// The entries of a host directory in name order, regular files and
// directories only, with their DOS names. Only a symbolic link or an entry
// of unknown type costs a status call.
std::vector<DirectoryEntry> list_directory(const std::string& host_directory) {
    std::vector<DirectoryEntry> entries;
    DIR* dir = opendir(host_directory.c_str());
    if (!dir) return entries;
    struct stat info;
    if (fstat(dirfd(dir), &info) != 0) {
        closedir(dir);
        return entries;
    }
    Aliases& aliases = aliases_by_directory[{info.st_dev, info.st_ino}];
    while (dirent* item = readdir(dir)) {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0) continue;
        bool directory;
        if (listed_kind(host_directory, *item, directory)) entries.push_back(DirectoryEntry{item->d_name, "", directory});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.host_name < b.host_name; });
    std::unordered_set<std::string> taken;
    for (DirectoryEntry& entry : entries)
        if (is_short_name(entry.host_name)) {
            entry.dos_name = upper(entry.host_name);
            if (entry.dos_name.find('~') != std::string::npos) taken.insert(entry.dos_name);
        }
    // New aliases are numbered in name order, after the ones given before.
    for (DirectoryEntry& entry : entries) {
        if (!entry.dos_name.empty()) continue;
        auto known = aliases.of_host_name.find(entry.host_name);
        entry.dos_name = known != aliases.of_host_name.end() && taken.count(known->second) == 0
                             ? known->second
                             : new_alias(aliases, entry.host_name, taken);
    }
    return entries;
}

void forget_aliases() { aliases_by_directory.clear(); }

}  // namespace vpc
