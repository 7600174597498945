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
    uint64_t size;
};

// A name that fits DOS's 8.3 form ("." and ".." included).
bool is_short_name(const std::string& name);
// The entries of a host directory in name order, regular files and
// directories only, with their DOS names.
std::vector<DirectoryEntry> list_directory(const std::string& host_directory);

}  // namespace vpc
