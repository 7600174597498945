// DOS names of host files: the 8.3 names DOS can show, and the short aliases
// (MY-LON~1.QDC) that stand for every other host name, numbered in name
// order within their directory. The DOS view takes an alias back to its host
// file wherever a path is looked up, so a name is never handed back cut.
#include "platform/vpc/dos_names.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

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

// The entries of a host directory in name order, regular files and
// directories only, with their DOS names.
std::vector<DirectoryEntry> list_directory(const std::string& host_directory) {
    std::vector<DirectoryEntry> entries;
    DIR* dir = opendir(host_directory.c_str());
    if (!dir) return entries;
    while (dirent* item = readdir(dir)) {
        std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        struct stat info;
        if (stat((host_directory + "/" + name).c_str(), &info) != 0) continue;
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
        entries.push_back(DirectoryEntry{name, "", S_ISDIR(info.st_mode), uint64_t(info.st_size)});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.host_name < b.host_name; });
    std::set<std::string> taken;
    for (DirectoryEntry& entry : entries)
        if (is_short_name(entry.host_name)) taken.insert(entry.dos_name = upper(entry.host_name));
    for (DirectoryEntry& entry : entries) {
        if (!entry.dos_name.empty()) continue;
        const std::string& name = entry.host_name;
        size_t dot = name.rfind('.');
        if (dot == 0) dot = std::string::npos;
        std::string base, extension;
        for (char c : upper(name.substr(0, dot)))
            if (short_name_char(c) && c != '~') base += c;
        if (dot != std::string::npos)
            for (char c : upper(name.substr(dot + 1)))
                if (short_name_char(c) && extension.size() < 3) extension += c;
        if (base.empty()) base = "_";
        for (int number = 1;; ++number) {
            std::string tail = "~" + std::to_string(number);
            std::string alias = base.substr(0, 8 - tail.size()) + tail;
            if (!extension.empty()) alias += "." + extension;
            if (taken.insert(alias).second) {
                entry.dos_name = alias;
                break;
            }
        }
    }
    return entries;
}

}  // namespace vpc
