/*
 * Prepares and inspects host files through POSIX calls and the shell. The two scope classes undo
 * in their destructors what their constructors did, so a SmallDisk made before an AsOrdinaryUser
 * is unmounted as root again. A failed user change or unmount is recorded as a test failure; a
 * failed mount shows only in mounted().
 */
#include "support/host_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace test {

std::vector<std::string> files_in(const std::string& directory) {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool plant_link(const std::string& target, const std::string& link, uid_t owner) {
    return symlink(target.c_str(), link.c_str()) == 0 && lchown(link.c_str(), owner, owner) == 0;
}

AsOrdinaryUser::AsOrdinaryUser() : was_root_(geteuid() == 0) {
    // Only the effective user is given up, so the destructor can take root back.
    if (was_root_ && seteuid(65534) != 0) ADD_FAILURE() << "cannot become an ordinary user";
}

AsOrdinaryUser::~AsOrdinaryUser() {
    if (was_root_ && seteuid(0) != 0) ADD_FAILURE() << "cannot become root again";
}

SmallDisk::SmallDisk(const std::string& directory, int kilobytes, int inodes) : directory_(directory) {
    std::filesystem::create_directories(directory);
    std::string command = "mount -t tmpfs -o size=" + std::to_string(kilobytes) + "k,nr_inodes=" +
                          std::to_string(inodes) + " tmpfs '" + directory + "' 2> /dev/null";
    mounted_ = geteuid() == 0 && system(command.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    if (mounted_ && system(("umount '" + directory_ + "'").c_str()) != 0) ADD_FAILURE() << "umount failed";
}

void SmallDisk::fill() {
    std::ofstream filler(directory_ + "/FILLER", std::ios::binary);
    // Each block is flushed at once so that a full disk ends the loop; empty files then use up the
    // inodes until one cannot be created. Call this only when mounted() is true, or it fills the
    // host's own disk.
    std::string block(512, 'x');
    while (filler.write(block.data(), block.size())) filler.flush();
    filler.close();
    for (int n = 0;; ++n) {
        std::ofstream more(directory_ + "/FILL" + std::to_string(n), std::ios::binary);
        if (!more) break;
    }
}

}  // namespace test
