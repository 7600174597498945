/*
 * Sends printed text along one of two routes chosen when the object is constructed. With a file
 * set, each write opens it, appends and closes it at once. With a command set, writes only gather
 * UTF-8 in job_, and end_job passes the whole of it to a shell as standard input. At most one of
 * command_ and file_ is non-empty; when both are empty there is no printer.
 */
#include "platform/terminal/printer.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/terminal/cp437.h"

extern char** environ;

namespace terminal {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string first_word(const std::string& command) {
    size_t start = 0;
    while (start < command.size() && is_space(command[start])) ++start;
    size_t end = start;
    while (end < command.size() && !is_space(command[end])) ++end;
    return command.substr(start, end - start);
}

bool executable_file(const std::string& path) {
    struct stat status;
    // The regular-file test matters because a directory one may search also passes X_OK.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// Opens the file for appending, creating it when missing. Without waiting:
// a FIFO nobody reads from is no printer.
int open_for_appending(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    // Blocking is restored once open, so a full pipe makes later writes wait instead of failing
    // with EAGAIN, which write_everything would report as an error.
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Short writes resume at done and interrupted ones are retried; a result of zero counts as
// failure, so the loop cannot spin.
bool write_everything(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += size_t(written);
    }
    return true;
}

}  // namespace

std::string find_program(const std::string& word) {
    if (word.empty()) return "";
    if (word.find('/') != std::string::npos) return executable_file(word) ? word : "";
    const char* path = getenv("PATH");
    std::string directories = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = directories.find(':', start);
        std::string directory = directories.substr(start, end - start);
        // An empty entry means the current directory: "/bin::/usr/bin" tries /bin, then ".", then
        // /usr/bin. For the last entry end is npos, and substr cuts the oversized count to what is
        // left.
        std::string candidate = (directory.empty() ? "." : directory) + "/" + word;
        if (executable_file(candidate)) return candidate;
        if (end == std::string::npos) return "";
        start = end + 1;
    }
}

Printer::Printer(const char* setting) {
    if (!setting) {
        if (!find_program("lp").empty()) command_ = "lp";
        return;
    }
    std::string value = setting;
    if (value.starts_with('>')) {
        // For ">> out.txt" at starts at 2, moves past the space to 3, and file_ becomes "out.txt".
        size_t at = value.starts_with(">>") ? 2 : 1;
        while (at < value.size() && is_space(value[at])) ++at;
        file_ = value.substr(at);
        return;
    }
    // A blank setting leaves no printer; otherwise the whole line is kept, arguments included.
    if (!first_word(value).empty()) command_ = value;
}

// Probes the target afresh on each call; for a file this creates it when missing.
uint8_t Printer::status() const {
    if (!file_.empty()) {
        int fd = open_for_appending(file_);
        if (fd < 0) return PRINTER_NOT_READY;
        close(fd);
        return PRINTER_READY;
    }
    if (!command_.empty() && !find_program(first_word(command_)).empty()) return PRINTER_READY;
    return PRINTER_NOT_READY;
}

bool Printer::write(const char* text, size_t length) {
    std::string bytes = cp437_text_to_utf8(std::string(text, length));
    if (!file_.empty()) {
        int fd = open_for_appending(file_);
        if (fd < 0) return false;
        bool written = write_everything(fd, bytes);
        // close comes first so the descriptor is released even after a failed write, and its own
        // error also counts.
        return close(fd) == 0 && written;
    }
    if (status() != PRINTER_READY) return false;
    job_ += bytes;
    return true;
}

void Printer::end_job() {
    // Commands of earlier jobs that have ended are reaped; one still at work
    // (a slow spooler) is left alone.
    std::erase_if(started_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
    if (job_.empty()) return;
    // The job waits in memory as the command's standard input: however slowly
    // the command reads, or if it reads nothing, the program never blocks.
    int input = memfd_create("qdk-print-job", MFD_CLOEXEC);
    // The job is kept here, so the next call tries it again.
    if (input < 0) return;
    // The command's descriptor shares this file offset: without the rewind it would start at the
    // end and read nothing.
    if (write_everything(input, job_) && lseek(input, 0, SEEK_SET) == 0) {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, input, STDIN_FILENO);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        // A session of its own: keys typed at the terminal never signal it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        // Ignored and blocked signals would otherwise carry over into the command.
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        char shell[] = "/bin/sh", option[] = "-c";
        std::string command = command_;
        char* argv[] = {shell, option, command.data(), nullptr};
        pid_t pid;
        if (posix_spawn(&pid, shell, &files, &attributes, argv, environ) == 0)
            started_.push_back(pid);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    close(input);
    // Dropped even when the command could not be started, so old text never joins a later job.
    job_.clear();
}

}  // namespace terminal
