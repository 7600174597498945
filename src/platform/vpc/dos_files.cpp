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
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "platform/vpc/dos_names.h"
#include "platform/vpc/vpc.h"

namespace vpc {

namespace {

constexpr int FIRST_HANDLE = 5;    // 0 to 4 are DOS's standard handles
constexpr int HANDLE_COUNT = 15;   // FILES=20 less the standard handles

struct OpenFile {
    int fd = -1;
};
OpenFile open_files[HANDLE_COUNT];
int64_t disk_space = -1;
int64_t readable_bytes = -1;
bool dos_rename = false;
bool lose_writes = false;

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

}  // namespace

void set_disk_space(int64_t bytes) { disk_space = bytes; }
void set_read_failure_after(int64_t bytes) { readable_bytes = bytes; }
void set_dos_rename(bool refuses_existing_target) { dos_rename = refuses_existing_target; }
void set_lost_writes(bool lost) { lose_writes = lost; }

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
    // cannot hold the program; the check after the open refuses it.
    int fd = open(host_path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return NO_FILE;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return NO_FILE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    open_files[slot].fd = fd;
    return FileHandle(FIRST_HANDLE + slot);
}

}  // namespace

FileHandle file_open(const char* path, FileMode mode) {
    std::string host_path;
    if (!resolve(path, host_path)) return NO_FILE;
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
    if (!resolve(path, host_path)) return NO_FILE;
    return open_handle(host_path, O_WRONLY | O_CREAT | O_EXCL);
}

bool file_commit(FileHandle handle) {
    OpenFile* file = file_of(handle);
    return file && fsync(file->fd) == 0;
}

bool file_attributes(const char* path, uint8_t* attributes) {
    std::string host_path;
    struct stat info;
    if (!resolve(path, host_path) || stat(host_path.c_str(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode))
        *attributes = ATTRIBUTE_DIRECTORY;
    else if (S_ISREG(info.st_mode))
        *attributes = read_only_host_file(host_path) ? ATTRIBUTE_READ_ONLY : 0x20;
    else
        return false;   // a FIFO or device node is no file of the DOS view
    return true;
}

int32_t file_read(FileHandle handle, void* buffer, uint16_t length) {
    OpenFile* file = file_of(handle);
    if (!file) return -1;
    if (readable_bytes == 0) return -1;   // a disk error, as the test asked
    if (readable_bytes > 0 && readable_bytes < length) length = uint16_t(readable_bytes);
    uint16_t done = 0;
    while (done < length) {
        ssize_t count = read(file->fd, static_cast<uint8_t*>(buffer) + done, length - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return done > 0 ? done : -1;
        if (count == 0) break;
        done = uint16_t(done + count);
    }
    if (readable_bytes > 0) readable_bytes -= done;
    return done;
}

int32_t file_write(FileHandle handle, const void* buffer, uint16_t length) {
    OpenFile* file = file_of(handle);
    if (!file) return -1;
    uint16_t allowed = length;
    if (disk_space >= 0 && disk_space < length) allowed = uint16_t(disk_space);
    if (lose_writes) return allowed;   // reported as written, never stored
    uint16_t done = 0;
    while (done < allowed) {
        ssize_t count = write(file->fd, static_cast<const uint8_t*>(buffer) + done, allowed - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && done == 0) return -1;   // not open for writing, or an I/O error
        if (count <= 0) break;
        done = uint16_t(done + count);
    }
    if (disk_space >= 0) disk_space -= done;
    return done;
}

int32_t file_tell(FileHandle handle) {
    OpenFile* file = file_of(handle);
    if (!file) return -1;
    off_t offset = lseek(file->fd, 0, SEEK_CUR);
    return offset < 0 || offset > INT32_MAX ? -1 : int32_t(offset);
}

bool file_seek(FileHandle handle, uint32_t offset) {
    OpenFile* file = file_of(handle);
    return file && lseek(file->fd, off_t(offset), SEEK_SET) == off_t(offset);
}

bool file_close(FileHandle handle) {
    OpenFile* file = file_of(handle);
    if (!file) return false;
    int result = close(file->fd);
    file->fd = -1;
    return result == 0;
}

bool file_delete(const char* path) {
    std::string host_path;
    return resolve(path, host_path) && is_regular_file(host_path) && !read_only_host_file(host_path) &&
           unlink(host_path.c_str()) == 0;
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
    std::string host_from, host_to;
    if (!resolve(from, host_from) || !resolve(to, host_to) || !is_regular_file(host_from)) return false;
    if (drive_of(from) != drive_of(to)) return false;
    struct stat info;
    if (stat(host_to.c_str(), &info) != 0) return rename(host_from.c_str(), host_to.c_str()) == 0;
    // Never onto a directory or a read-only file; onto a file only where a
    // rename replaces one.
    if (dos_rename || !S_ISREG(info.st_mode) || read_only_host_file(host_to)) return false;
    char target[PATH_MAX];
    if (!realpath(host_to.c_str(), target)) return false;
    chmod(host_from.c_str(), info.st_mode & 07777);
    if (chown(host_from.c_str(), info.st_uid, info.st_gid) != 0) {
        // Only root may give a file away; the mode is kept all the same.
    }
    if (rename(host_from.c_str(), target) == 0) return true;
    return errno == EXDEV && copy_over(host_from, target);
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
