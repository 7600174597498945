// The DOS file operations of the virtual PC over host files: open, create,
// append, read, write, tell, seek, close, delete, rename and the directory
// search, all through the DOS view of host directories (host_path_of).
//
// Attributes: a host file this process may not write, or one that has no
// write permission for anybody, is read-only, as it would be on a DOS disk;
// the mode bits count even for root, so that a file a user marked read-only
// is not written behind their back. Such a file is neither opened for
// writing nor deleted nor replaced by a rename.
//
// Links in shared directories: in a directory with the sticky bit that
// others may write (/tmp), another user can plant a symbolic link under a
// name this program is about to read or write, pointing at the user's own
// files. Such a link is followed only when it belongs to the user who runs
// the program, to root or to the directory's owner, the rule the kernel
// applies when fs.protected_symlinks is on; it is applied here whatever that
// setting. A path through a link that may not be followed is refused: it is
// neither opened nor created, deleted or renamed onto, and its name shows as
// a read-only file. (Replacing such a link by the file is no way out: the
// sticky bit lets only its owner remove or replace it.)
//
// Modes: a file this program makes (a temporary file, qdk.qdt) is made
// readable and writable by its owner only, and given the mode of the file it
// stands for (file_take_mode) before anything is written to it, so that no
// text is ever readable by more users than the file it came from allows.
//
// Unfinished files: a file made by file_create_new is a temporary file of a
// rewrite until it is renamed or deleted. Its host path is noted in a small
// table that a signal handler can read (remove_unfinished_files), with
// catchable signals held off while a file is made or renamed and its note
// taken or dropped, so that the table and the disk always agree.
//
// Only regular host files are files here: a directory, a FIFO, a device node
// or a DOS device name (CON, NUL, PRN, ...) given as a file fails to open, so
// a reader never blocks on one or reads endless bytes.
//
// Names: a path may name any host file (long names included). The directory
// search hands back only names that fit DOS's 8.3 form, upper-cased; any
// other host name is shown by a short alias (first six characters, "~" and a
// number, the first three of the extension: MY-LON~1.QDC), numbered in name
// order within its directory and kept for the life of the program, and every
// operation here takes the alias back to that host file. A name is never
// handed back cut.
#include "platform/vpc/dos_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/vpc/dos_names.h"
#include "platform/vpc/vpc.h"

namespace vpc {

namespace {

constexpr int FIRST_HANDLE = 5;    // 0 to 4 are DOS's standard handles
constexpr int HANDLE_COUNT = 15;   // FILES=20 less the standard handles

// Writes count bytes to fd, as many as it takes; the number written, or -1
// when the first write failed (not open for writing, an I/O error).
ssize_t write_host(int fd, const uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t put = write(fd, bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && done == 0) return -1;
        if (put <= 0) break;
        done += size_t(put);
    }
    return ssize_t(done);
}

// The writes of a file written behind (file_write_behind): a thread of its
// own hands them to the kernel while the caller makes the next bytes. The
// caller's bytes are copied, as its buffer is used again at once; at most a
// few blocks wait, so that the copies hold little memory and the caller
// never runs far ahead of the writes.
class WriteBehind {
public:
    // send_on: each block is sent on to the disk once written (sync_file_range).
    WriteBehind(int fd, bool send_on) : fd_(fd), send_on_(send_on) {
        // The thread takes no signal: they all go to the program's own
        // thread, whose handlers remove unfinished files and which holds
        // them off while it makes or renames one.
        sigset_t all, saved;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved);
        thread_ = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }

    void write(const uint8_t* bytes, size_t count) {
        std::unique_lock<std::mutex> held(lock_);
        changed_.wait(held, [this] { return waiting_.size() < MOST_WAITING; });
        std::vector<uint8_t> block;
        if (!spare_.empty()) {
            block = std::move(spare_.back());
            spare_.pop_back();
        }
        held.unlock();
        block.assign(bytes, bytes + count);
        held.lock();
        waiting_.push_back(std::move(block));
        changed_.notify_all();
    }

    // Waits until every block is written and ends the thread; false when
    // some block was not written whole.
    bool finish() {
        {
            std::lock_guard<std::mutex> held(lock_);
            ending_ = true;
            changed_.notify_all();
        }
        thread_.join();
        return !failed_;
    }

private:
    static constexpr size_t MOST_WAITING = 4;

    void run() {
        std::unique_lock<std::mutex> held(lock_);
        for (;;) {
            changed_.wait(held, [this] { return !waiting_.empty() || ending_; });
            if (waiting_.empty()) return;
            std::vector<uint8_t> block = std::move(waiting_.front());
            waiting_.pop_front();
            changed_.notify_all();
            held.unlock();
            bool whole = write_host(fd_, block.data(), block.size()) == ssize_t(block.size());
            if (send_on_) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
            held.lock();
            if (!whole) failed_ = true;
            spare_.push_back(std::move(block));
        }
    }

    int fd_;
    bool send_on_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> waiting_;
    std::vector<std::vector<uint8_t>> spare_;
    bool ending_ = false;
    bool failed_ = false;
    std::thread thread_;
};

struct OpenFile {
    int fd = -1;
    // A temporary file of a rewrite is committed before it is put in place.
    // What is written to it is sent on to the disk at once (by the thread
    // that writes it, if any), while the rest is still being made, so that
    // the commit has little left to wait for.
    bool sent_on = false;
    // Written behind: the thread that takes its writes (none: null), and
    // whether a write it took failed.
    WriteBehind* behind = nullptr;
    bool behind_failed = false;
    // Written over in place (file_reuse): cut behind its last byte written
    // when it is closed.
    bool cut_at_close = false;
};
OpenFile open_files[HANDLE_COUNT];
int64_t disk_space = -1;
int64_t readable_bytes = -1;
bool dos_rename = false;
bool lose_writes = false;
int calls_before_failure[3] = {0, 0, 0};   // by FailingCall; 0: none armed

// Counts a call of that kind; true for the one armed to fail.
bool failing_call(FailingCall call) {
    int& left = calls_before_failure[int(call)];
    return left != 0 && --left == 0;
}

// A host file whose status is info: read-only when nobody may write it or
// this process may not.
bool read_only(const std::string& host_path, const struct stat& info) {
    return (info.st_mode & 0222) == 0 || faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS) != 0;
}

bool read_only_host_file(const std::string& host_path) {
    struct stat info;
    return stat(host_path.c_str(), &info) == 0 && read_only(host_path, info);
}

// A device of DOS under any extension: CON, CON.TXT, nul, LPT1 ...
bool is_device_name(const std::string& name) {
    static const char* const devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1",  "COM2",
                                          "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    std::string base = upper(name.substr(0, name.find('.')));
    for (const char* device : devices)
        if (base == device) return true;
    return false;
}

// The names of a host path, last first, without empty ones and ".".
void push_names(const std::string& path, std::vector<std::string>& names) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    names.insert(names.end(), parts.rbegin(), parts.rend());
}

// Whether a link in directory (a host path, "" for the root) may be
// followed: anywhere but in a shared sticky directory, and there when its
// owner is this user, root or the directory's owner.
bool may_follow(const std::string& directory, const struct stat& link) {
    struct stat info;
    if (stat(directory.empty() ? "/" : directory.c_str(), &info) != 0) return false;
    bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == 0 || link.st_uid == info.st_uid;
}

// Whether every symbolic link on the way to host_path (an absolute path)
// may be followed, walked name by name as the kernel walks it.
bool links_may_be_followed(const std::string& host_path) {
    std::vector<std::string> names;
    push_names(host_path, names);
    std::string walked;   // the real path so far; "" is the root
    for (int links = 0; !names.empty();) {
        std::string name = names.back();
        names.pop_back();
        if (name == "..") {
            walked.erase(std::min(walked.size(), walked.rfind('/')));
            continue;
        }
        std::string next = walked + "/" + name;
        struct stat info;
        if (lstat(next.c_str(), &info) != 0) return true;   // nothing more there to follow
        if (!S_ISLNK(info.st_mode)) {
            walked = next;
            continue;
        }
        char target[PATH_MAX];
        ssize_t length = readlink(next.c_str(), target, sizeof target - 1);
        if (!may_follow(walked, info) || ++links > 40 || length <= 0) return false;
        target[length] = 0;
        if (target[0] == '/') walked.clear();
        push_names(target, names);
    }
    return true;
}

bool is_link(const std::string& host_path) {
    struct stat info;
    return lstat(host_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The parts of a DOS path after its drive, and whether any is unusable: a
// DOS device, or a character DOS refuses in names.
bool usable_dos_path(const std::string& path) {
    if (path.empty()) return false;
    size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    std::string part;
    for (size_t i = start; i <= path.size(); ++i) {
        char c = i < path.size() ? path[i] : '\\';
        if (is_separator(c)) {
            if (!part.empty() && is_device_name(part)) return false;
            part.clear();
            continue;
        }
        if (uint8_t(c) < 32 || strchr("\"*:<>?|", c) != nullptr) return false;
        part += c;
    }
    return true;
}

// The host path of a DOS path that names no device and has no character DOS
// refuses in names.
bool resolve(const char* dos_path, std::string& host_path) {
    return usable_dos_path(dos_path) && host_path_of(dos_path, host_path);
}

// The same for a path to read, write, delete or rename: false as well when
// the way there goes through a link that may not be followed.
bool resolve_to_follow(const char* dos_path, std::string& host_path) {
    return resolve(dos_path, host_path) && links_may_be_followed(host_path);
}

OpenFile* file_of(FileHandle handle) {
    int index = handle - FIRST_HANDLE;
    if (index < 0 || index >= HANDLE_COUNT || open_files[index].fd < 0) return nullptr;
    return &open_files[index];
}

// The drive letter a DOS path names, or the current drive.
char drive_of(const char* path) {
    return path[0] != 0 && path[1] == ':' ? char(toupper(uint8_t(path[0]))) : machine().current_drive;
}

// Eleven characters of a name as DOS matches them: base in 8, extension in 3,
// blanks after each; in a pattern "*" fills the rest of its part with "?".
std::string fcb_form(const std::string& name) {
    if (name == "." || name == "..") return name + std::string(11 - name.size(), ' ');
    size_t dot = name.rfind('.');
    std::string parts[2] = {name.substr(0, dot), dot == std::string::npos ? "" : name.substr(dot + 1)};
    std::string form;
    const size_t widths[2] = {8, 3};
    for (int p = 0; p < 2; ++p) {
        std::string field;
        for (char c : parts[p]) {
            if (field.size() == widths[p]) break;
            if (c == '*') {
                field.append(widths[p] - field.size(), '?');
                break;
            }
            field += char(toupper(uint8_t(c)));
        }
        field.append(widths[p] - field.size(), ' ');
        form += field;
    }
    return form;
}

bool pattern_matches(const std::string& pattern_form, const std::string& name) {
    std::string form = fcb_form(name);
    for (size_t i = 0; i < 11; ++i)
        if (pattern_form[i] != '?' && pattern_form[i] != form[i]) return false;
    return true;
}

// Searches in progress: FoundFile's search state holds a slot number and the
// position of the next entry. A search keeps the names that match, in name
// order, and looks at each file (directory or not, size, read-only) only
// when it hands it out, so that the first names of a large directory come
// without a status call for every entry.
struct Search {
    std::string host_directory;
    std::vector<DirectoryEntry> matches;
    bool directories = false;   // directories are asked for
    uint32_t serial = 0;
};
constexpr int SEARCH_SLOTS = 8;
Search searches[SEARCH_SLOTS];
uint32_t search_serial = 0;

void put_state(FoundFile* found, uint32_t slot_serial, uint32_t position) {
    memcpy(found->search_state, &slot_serial, 4);
    memcpy(found->search_state + 4, &position, 4);
}

// The entry as find first/next shows it; false when it is gone, or is no
// longer of a kind the search asked for.
bool found_entry(const Search& search, const DirectoryEntry& entry, FoundFile* found) {
    uint8_t attributes = ATTRIBUTE_DIRECTORY;
    uint64_t size = 0;
    if (entry.host_name != "." && entry.host_name != "..") {
        std::string host_path = search.host_directory + "/" + entry.host_name;
        struct stat info;
        if (stat(host_path.c_str(), &info) != 0) return false;
        if (S_ISREG(info.st_mode))
            attributes = read_only(host_path, info) ? ATTRIBUTE_READ_ONLY : 0x20;
        else if (!S_ISDIR(info.st_mode) || !search.directories)
            return false;
        size = uint64_t(info.st_size);
    }
    memset(found->name, 0, sizeof found->name);
    memcpy(found->name, entry.dos_name.c_str(), std::min<size_t>(entry.dos_name.size(), 12));
    found->attributes = attributes;
    found->size = uint32_t(std::min<uint64_t>(size, UINT32_MAX));
    return true;
}

bool next_match(FoundFile* found) {
    uint32_t serial, position;
    memcpy(&serial, found->search_state, 4);
    memcpy(&position, found->search_state + 4, 4);
    Search& search = searches[serial % SEARCH_SLOTS];
    if (search.serial != serial) return false;
    while (position < search.matches.size())
        if (found_entry(search, search.matches[position++], found)) {
            put_state(found, serial, position);
            return true;
        }
    put_state(found, serial, position);
    return false;
}

// The unfinished files, in fixed arrays a signal handler may read: a slot
// counts once its path is whole.
constexpr int UNFINISHED_SLOTS = 8;
struct UnfinishedFile {
    volatile sig_atomic_t used;
    char path[PATH_MAX];
};
UnfinishedFile unfinished_files[UNFINISHED_SLOTS];
volatile pid_t unfinished_owner = 0;

// Holds off every catchable signal for its lifetime.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

// Notes host_path as unfinished; false when the table is full or the path
// does not fit (the file is then not kept). A slot whose file has gone by
// other means than ours is free again.
bool note_unfinished(const std::string& host_path) {
    static bool at_exit = false;
    if (!at_exit) at_exit = atexit(remove_unfinished_files) == 0;
    if (host_path.size() >= PATH_MAX) return false;
    for (UnfinishedFile& file : unfinished_files) {
        struct stat info;
        if (file.used && lstat(file.path, &info) == 0) continue;
        file.used = 0;
        memcpy(file.path, host_path.c_str(), host_path.size() + 1);
        unfinished_owner = getpid();
        file.used = 1;
        return true;
    }
    return false;
}

void forget_unfinished(const std::string& host_path) {
    for (UnfinishedFile& file : unfinished_files)
        if (file.used && host_path == file.path) file.used = 0;
}

}  // namespace

void remove_unfinished_files() {
    if (unfinished_owner != getpid()) return;
    for (UnfinishedFile& file : unfinished_files) {
        if (!file.used) continue;
        unlink(file.path);
        file.used = 0;
    }
}

int unfinished_file_count() {
    int count = 0;
    struct stat info;
    for (const UnfinishedFile& file : unfinished_files) count += file.used && lstat(file.path, &info) == 0;
    return count;
}

void set_disk_space(int64_t bytes) { disk_space = bytes; }
void set_read_failure_after(int64_t bytes) { readable_bytes = bytes; }
void set_dos_rename(bool refuses_existing_target) { dos_rename = refuses_existing_target; }
void set_lost_writes(bool lost) { lose_writes = lost; }
void fail_nth_call(FailingCall call, int nth) { calls_before_failure[int(call)] = nth; }
bool call_failure_pending(FailingCall call) { return calls_before_failure[int(call)] != 0; }

int open_file_count() {
    int count = 0;
    for (const OpenFile& file : open_files) count += file.fd >= 0;
    return count;
}

std::string dos_name_of(const std::string& host_directory, const std::string& host_name) {
    for (const DirectoryEntry& entry : list_directory(host_directory))
        if (entry.host_name == host_name) return entry.dos_name;
    return "";
}

}  // namespace vpc

using namespace vpc;

namespace {

// Opens host_path with flags into a free handle; only a regular file.
FileHandle open_handle(const std::string& host_path, int flags) {
    int slot = 0;
    while (slot < HANDLE_COUNT && open_files[slot].fd >= 0) ++slot;
    if (slot == HANDLE_COUNT) return NO_FILE;
    // Non-blocking while opening, so that a FIFO put in place meanwhile
    // cannot hold the program; the check after the open refuses it. A name
    // that was no link when it was looked at must be none now: a link
    // planted since fails to open.
    if (!is_link(host_path)) flags |= O_NOFOLLOW;
    int fd = open(host_path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return NO_FILE;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return NO_FILE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    open_files[slot] = OpenFile{};
    open_files[slot].fd = fd;
    return FileHandle(FIRST_HANDLE + slot);
}

// Waits for the writes of a file written behind and writes it as any other
// file from then on; a write that failed is kept for its close.
OpenFile* settled(OpenFile* file) {
    if (file && file->behind) {
        if (!file->behind->finish()) file->behind_failed = true;
        delete file->behind;
        file->behind = nullptr;
    }
    return file;
}

}  // namespace

FileHandle file_open(const char* path, FileMode mode) {
    std::string host_path;
    if (!resolve_to_follow(path, host_path)) return NO_FILE;
    struct stat info;
    bool exists = stat(host_path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return NO_FILE;
    if (!exists && mode != FILE_CREATE) return NO_FILE;
    if (exists && mode != FILE_READ && read_only_host_file(host_path)) return NO_FILE;
    int flags = mode == FILE_READ     ? O_RDONLY
                : mode == FILE_CREATE ? O_WRONLY | O_CREAT | O_TRUNC
                                      : O_WRONLY;
    FileHandle file = open_handle(host_path, flags);
    if (file != NO_FILE && mode == FILE_APPEND) lseek(file_of(file)->fd, 0, SEEK_END);
    return file;
}

FileHandle file_create_new(const char* path) {
    std::string host_path;
    if (!resolve_to_follow(path, host_path)) return NO_FILE;
    SignalsHeld held;
    FileHandle file = open_handle(host_path, O_WRONLY | O_CREAT | O_EXCL);
    if (file != NO_FILE && !note_unfinished(host_path)) {
        file_close(file);
        unlink(host_path.c_str());
        return NO_FILE;
    }
    if (file != NO_FILE) file_of(file)->sent_on = true;
    return file;
}

void file_take_mode(FileHandle handle, const char* model) {
    OpenFile* file = file_of(handle);
    if (!file) return;
    std::string host_model;
    struct stat info;
    if (resolve_to_follow(model, host_model) && stat(host_model.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (fchown(file->fd, info.st_uid, info.st_gid) != 0) {
            // Only root may give a file away; the mode is taken all the same.
        }
        fchmod(file->fd, info.st_mode & 07777);
        return;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(file->fd, 0666 & ~mask);
}

namespace {

// Whether the program has the host file of that status open.
bool is_open(const struct stat& info) {
    struct stat opened;
    for (const OpenFile& file : open_files)
        if (file.fd >= 0 && fstat(file.fd, &opened) == 0 && opened.st_ino == info.st_ino && opened.st_dev == info.st_dev)
            return true;
    return false;
}

}  // namespace

FileHandle file_reuse(const char* path) {
    std::string host_path;
    struct stat info;
    if (!resolve_to_follow(path, host_path) || lstat(host_path.c_str(), &info) != 0) return NO_FILE;
    // A file the program reads or writes meanwhile (the help file itself,
    // were it of that name) is never written over.
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != geteuid() || read_only(host_path, info) ||
        is_open(info))
        return NO_FILE;
    FileHandle handle = open_handle(host_path, O_WRONLY | O_NOFOLLOW);
    OpenFile* file = file_of(handle);
    struct stat opened;
    // The file opened is the one looked at, and still has no other name.
    if (file && (fstat(file->fd, &opened) != 0 || opened.st_ino != info.st_ino || opened.st_dev != info.st_dev ||
                 opened.st_nlink != 1)) {
        file_close(handle);
        return NO_FILE;
    }
    if (file) file->cut_at_close = true;
    return handle;
}

void file_write_behind(FileHandle handle) {
    OpenFile* file = file_of(handle);
    if (file && !file->behind) file->behind = new WriteBehind(file->fd, file->sent_on);
}

bool file_commit(FileHandle handle) {
    OpenFile* file = settled(file_of(handle));
    return file && !failing_call(FailingCall::COMMIT) && fsync(file->fd) == 0;
}

// A name is there when anything at all is there, as lstat sees it: a
// dangling symbolic link, a FIFO or a device node is no file of the DOS view
// (it is never opened), but the name is taken. Such a name shows as a
// read-only file, so that nothing is written through it or put in its place,
// and a spare name is never one where something stands.
bool file_attributes(const char* path, uint8_t* attributes) {
    std::string host_path;
    struct stat info;
    if (!resolve(path, host_path)) return false;
    if (!links_may_be_followed(host_path)) {
        if (lstat(host_path.c_str(), &info) != 0) return false;
        *attributes = ATTRIBUTE_READ_ONLY;
        return true;
    }
    if (stat(host_path.c_str(), &info) != 0 && lstat(host_path.c_str(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode))
        *attributes = ATTRIBUTE_DIRECTORY;
    else if (S_ISREG(info.st_mode))
        *attributes = read_only_host_file(host_path) ? ATTRIBUTE_READ_ONLY : 0x20;
    else
        *attributes = ATTRIBUTE_READ_ONLY;
    return true;
}

int32_t file_read(FileHandle handle, void* buffer, FileCount length) {
    OpenFile* file = file_of(handle);
    if (!file) return -1;
    if (readable_bytes == 0) return -1;   // a disk error, as the test asked
    if (readable_bytes > 0 && readable_bytes < length) length = FileCount(readable_bytes);
    FileCount done = 0;
    while (done < length) {
        ssize_t count = read(file->fd, static_cast<uint8_t*>(buffer) + done, length - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return done > 0 ? int32_t(done) : -1;
        if (count == 0) break;
        done += FileCount(count);
    }
    if (readable_bytes > 0) readable_bytes -= done;
    return done;
}

int32_t file_write(FileHandle handle, const void* buffer, FileCount length) {
    OpenFile* file = file_of(handle);
    if (!file || failing_call(FailingCall::WRITE)) return -1;
    FileCount allowed = length;
    if (disk_space >= 0 && disk_space < length) allowed = FileCount(disk_space);
    if (lose_writes) return int32_t(allowed);   // reported as written, never stored
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    FileCount done = allowed;
    if (file->behind) {
        file->behind->write(bytes, allowed);
    } else {
        ssize_t written = write_host(file->fd, bytes, allowed);
        if (written < 0) return -1;
        done = FileCount(written);
    }
    if (disk_space >= 0) disk_space -= done;
    // Writing back starts for the pages not yet on their way; none is waited for.
    if (done > 0 && file->sent_on && !file->behind) sync_file_range(file->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return done;
}

int32_t file_tell(FileHandle handle) {
    OpenFile* file = settled(file_of(handle));
    if (!file) return -1;
    off_t offset = lseek(file->fd, 0, SEEK_CUR);
    return offset < 0 || offset > INT32_MAX ? -1 : int32_t(offset);
}

bool file_seek(FileHandle handle, uint32_t offset) {
    OpenFile* file = settled(file_of(handle));
    return file && lseek(file->fd, off_t(offset), SEEK_SET) == off_t(offset);
}

bool file_close(FileHandle handle) {
    OpenFile* file = settled(file_of(handle));
    if (!file) return false;
    bool cut = true;
    if (file->cut_at_close) {
        off_t end = lseek(file->fd, 0, SEEK_CUR);
        cut = end >= 0 && ftruncate(file->fd, end) == 0;
    }
    int result = close(file->fd);
    file->fd = -1;
    return result == 0 && cut && !file->behind_failed;
}

bool file_delete(const char* path) {
    std::string host_path;
    if (!resolve_to_follow(path, host_path) || !is_regular_file(host_path) || read_only_host_file(host_path))
        return false;
    SignalsHeld held;
    if (unlink(host_path.c_str()) != 0) return false;
    forget_unfinished(host_path);
    return true;
}

namespace {

// Copies the bytes of host file from over those of to, for a rename whose
// target lies on another host file system (a symbolic link elsewhere).
bool copy_over(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool copied = out >= 0;
    char buffer[65536];
    while (copied) {
        ssize_t count = read(in, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            copied = count == 0;
            break;
        }
        for (ssize_t done = 0; copied && done < count;) {
            ssize_t put = write(out, buffer + done, size_t(count - done));
            if (put < 0 && errno == EINTR) continue;
            copied = put > 0;
            done += put;
        }
    }
    if (out >= 0) copied = fsync(out) == 0 && close(out) == 0 && copied;
    close(in);
    return copied && unlink(from.c_str()) == 0;
}

}  // namespace

// A rename onto an existing file stands for putting new contents in its
// place: the host file keeps its mode and owner, and a symbolic link stays a
// link, its target getting the new file.
bool file_rename(const char* from, const char* to) {
    if (failing_call(FailingCall::RENAME)) return false;
    std::string host_from, host_to;
    if (!resolve_to_follow(from, host_from) || !resolve_to_follow(to, host_to) || !is_regular_file(host_from))
        return false;
    if (drive_of(from) != drive_of(to)) return false;
    struct stat info;
    SignalsHeld held;
    bool renamed;
    if (stat(host_to.c_str(), &info) != 0) {
        renamed = rename(host_from.c_str(), host_to.c_str()) == 0;
    } else {
        // Never onto a directory or a read-only file; onto a file only where
        // a rename replaces one.
        if (dos_rename || !S_ISREG(info.st_mode) || read_only_host_file(host_to)) return false;
        char target[PATH_MAX];
        if (!realpath(host_to.c_str(), target)) return false;
        chmod(host_from.c_str(), info.st_mode & 07777);
        if (chown(host_from.c_str(), info.st_uid, info.st_gid) != 0) {
            // Only root may give a file away; the mode is kept all the same.
        }
        renamed = rename(host_from.c_str(), target) == 0 || (errno == EXDEV && copy_over(host_from, target));
    }
    if (renamed) forget_unfinished(host_from);
    return renamed;
}

bool find_first(const char* pattern, uint8_t attributes, FoundFile* found) {
    std::string text = pattern;
    size_t cut = text.find_last_of("\\/");
    if (cut == std::string::npos && text.size() >= 2 && text[1] == ':') cut = 1;
    std::string directory = cut == std::string::npos ? "" : text.substr(0, cut + 1);
    std::string name_pattern = cut == std::string::npos ? text : text.substr(cut + 1);
    if (name_pattern.empty()) return false;
    // The directory part is a path like any other, without wildcards; none
    // means the current directory.
    std::string host_directory;
    bool located = directory.empty() ? host_path_of("", host_directory)
                                     : resolve(directory.c_str(), host_directory);
    if (!located) return false;
    struct stat info;
    if (stat(host_directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;

    Search& search = searches[++search_serial % SEARCH_SLOTS];
    search.serial = search_serial;
    search.host_directory = host_directory;
    search.directories = (attributes & 0x10) != 0;
    search.matches.clear();
    std::string form = fcb_form(name_pattern);
    // DOS lists "." and ".." in every directory but a drive's root.
    char resolved_root[4096], resolved_directory[4096];
    std::string root = machine().drives.empty() ? "/" : machine().drives[0].host_root;
    for (const Drive& drive : machine().drives)
        if (drive.letter == drive_of(pattern)) root = drive.host_root;
    bool at_root = realpath(root.c_str(), resolved_root) &&
                   realpath(host_directory.c_str(), resolved_directory) &&
                   strcmp(resolved_root, resolved_directory) == 0;
    if (search.directories && !at_root)
        for (const char* dots : {".", ".."})
            if (pattern_matches(form, dots)) search.matches.push_back(DirectoryEntry{dots, dots, true});
    for (DirectoryEntry& entry : list_directory(host_directory))
        if ((!entry.directory || search.directories) && pattern_matches(form, entry.dos_name))
            search.matches.push_back(std::move(entry));
    put_state(found, search.serial, 0);
    return next_match(found);
}

bool find_next(FoundFile* found) { return next_match(found); }
