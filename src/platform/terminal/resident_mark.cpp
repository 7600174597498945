#include "platform/terminal/resident_mark.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace terminal {

namespace {

// A directory of this user that no one else may write to or enter.
bool private_directory(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return false;
    return S_ISDIR(status.st_mode) && status.st_uid == getuid() && (status.st_mode & 077) == 0;
}

// A directory of its own this process made where the usual one was taken by
// someone else ("" while there is none): it goes when the mark goes.
std::string made_directory;

std::string mark_directory() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && private_directory(runtime)) return runtime;
    if (!made_directory.empty()) return made_directory;
    const char* temporary = getenv("TMPDIR");
    std::string base = temporary && temporary[0] == '/' ? temporary : "/tmp";
    std::string own = base + "/qdk-" + std::to_string(getuid());
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return "";
    if (private_directory(own)) return own;
    // Another user made that name first: a directory of a new name, which
    // only this user can have made. The shell is told where the mark is.
    std::string pattern = own + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    made_directory = pattern;
    return made_directory;
}

// The socket address of the mark of process; false when the path does not fit.
bool mark_address(const std::string& mark_path, sockaddr_un& address, std::string& path) {
    path = mark_path;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    memcpy(address.sun_path, path.data(), path.size());
    return true;
}

constexpr char MARK_PREFIX[] = "qdk-resident-";

// Removes the marks of copies that ended without letting theirs go (killed):
// sockets nobody listens on any more.
void remove_stale_marks(const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) return;
    while (const dirent* entry = readdir(listing)) {
        if (strncmp(entry->d_name, MARK_PREFIX, sizeof MARK_PREFIX - 1) != 0) continue;
        std::string path = directory + "/" + entry->d_name;
        struct stat status;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
            path.size() >= sizeof address.sun_path)
            continue;
        memcpy(address.sun_path, path.data(), path.size());
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
            errno == ECONNREFUSED)
            unlink(path.c_str());
        close(fd);
    }
    closedir(listing);
}

}  // namespace

std::string resident_mark_path(pid_t process) {
    std::string directory = mark_directory();
    if (directory.empty()) return "";
    return directory + "/" + MARK_PREFIX + std::to_string(process);
}

int hold_resident_mark() {
    sockaddr_un address;
    std::string path;
    if (!mark_address(resident_mark_path(getpid()), address, path)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // Names left by copies that ended without letting them go, this process
    // id's among them: the directory is this user's alone.
    remove_stale_marks(path.substr(0, path.rfind('/')));
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void answer_resident_mark(int mark) {
    if (mark < 0) return;
    for (int visitor; (visitor = accept4(mark, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) close(visitor);
}

void release_resident_mark(int mark) {
    if (mark < 0) return;
    close(mark);
    sockaddr_un address;
    std::string path;
    if (mark_address(resident_mark_path(getpid()), address, path)) unlink(path.c_str());
    if (!made_directory.empty() && rmdir(made_directory.c_str()) == 0) made_directory.clear();
}

bool resident_mark_held(pid_t process, const std::string& mark_path) {
    sockaddr_un address;
    std::string path;
    if (process <= 0 || mark_path.empty() || mark_path[0] != '/' || !mark_address(mark_path, address, path))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool held = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // The holder as the kernel recorded it when it began to listen.
        struct ucred holder;
        socklen_t length = sizeof holder;
        held = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &holder, &length) == 0 &&
               holder.pid == process && holder.uid == getuid();
    }
    close(fd);
    return held;
}

}  // namespace terminal
