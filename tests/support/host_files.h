// Host-side fixtures for the tests of files the program rewrites: what a
// directory holds, a file's mode, an ordinary user where the tests run as
// root, and a small disk that can be filled.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

// The names in a host directory, sorted.
std::vector<std::string> files_in(const std::string& directory);
// The permission bits of a host file (0 when there is none).
mode_t mode_of(const std::string& path);

// A symbolic link at link to target owned by the user owner (lchown; only
// root may give a link to another user). False when it cannot be made so.
bool plant_link(const std::string& target, const std::string& link, uid_t owner);
// The user a planted link belongs to: nobody.
constexpr uid_t OTHER_USER = 65534;

// Runs the rest of a scope as an ordinary user where the tests run as root,
// for whom permissions would not count: the effective user becomes nobody,
// and is root again when this goes.
class AsOrdinaryUser {
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();

private:
    bool was_root_;
};

// A small disk of its own (a tmpfs of a few blocks and inodes) mounted on a
// new directory and unmounted after; only root can mount one.
class SmallDisk {
public:
    SmallDisk(const std::string& directory, int kilobytes, int inodes);
    ~SmallDisk();
    bool mounted() const { return mounted_; }
    // Fills what is left of its blocks and of its inodes: no new file can
    // be made there, and no file grow.
    void fill();

private:
    std::string directory_;
    bool mounted_ = false;
};

}  // namespace test
