// DOS names of host files.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace vpc {

struct DirectoryEntry {
    std::string host_name;
    std::string dos_name;   // the 8.3 name, upper-cased, or an alias such as MY-LON~1.QDC
    bool directory;
};

// Helpers the DOS view and the file operations share.
inline bool is_separator(char c) { return c == '\\' || c == '/'; }
std::string upper(std::string text);
// A regular host file (not a directory, FIFO or device).
bool is_regular_file(const std::string& host_path);

// A name that fits DOS's 8.3 form ("." and ".." included).
bool is_short_name(const std::string& name);
// The entries of a host directory in name order, regular files and
// directories only, with their DOS names: a long name keeps its alias for
// the life of the program. Reads the directory without a status call for
// each entry (the file system tells regular files and directories apart).
std::vector<DirectoryEntry> list_directory(const std::string& host_directory);
// Drops every alias given so far, as when the machine is switched on.
void forget_aliases();

}  // namespace vpc
