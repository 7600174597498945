// DOS files through handles (int 21h functions 3Ch to 42h, 56h, 5Bh, 68h),
// their attributes (43h) and the directory search (4Eh, 4Fh). Bytes pass unchanged.
#include "platform/dos/registers.h"

namespace {

Registers path_call(uint8_t function, const char* path) {
    Registers in = new_registers(function);
    in.dx = near_offset(path);
    return dos_call(in);
}

// Moves the file pointer (function 42h) by a 32-bit distance from the start
// (method 0), the current place (1) or the end (2); -1 on failure.
int32_t move_pointer(FileHandle file, uint8_t method, uint32_t distance) {
    Registers in = new_registers(0x42);
    in.al = method;
    in.bx = uint16_t(file);
    in.cx = uint16_t(distance >> 16);
    in.dx = uint16_t(distance);
    Registers out = dos_call(in);
    if (failed(out)) return -1;
    return int32_t(uint32_t(out.dx) << 16 | out.ax);
}

int32_t transfer(uint8_t function, FileHandle file, const void* buffer, uint16_t length) {
    Registers in = new_registers(function);
    in.bx = uint16_t(file);
    in.cx = length;
    in.dx = near_offset(buffer);
    Registers out = dos_call(in);
    return failed(out) ? -1 : out.ax;
}

// The disk transfer area as find first and find next fill it.
struct [[gnu::packed]] SearchRecord {
    uint8_t state[21];
    uint8_t attributes;
    uint16_t time, date;
    uint32_t size;
    char name[13];
};
static_assert(sizeof(SearchRecord) == 43, "DOS's layout of a search record");

// Runs find first or find next with the record as the disk transfer area,
// and gives the caller's disk transfer area back afterwards.
bool search(Registers& in, FoundFile* found) {
    SearchRecord record;
    memcpy(record.state, found->search_state, sizeof record.state);
    FarAddress saved = disk_transfer_area();
    set_disk_transfer_area(FarAddress{near_offset(&record), data_segment});
    bool ok = !failed(dos_call(in));
    set_disk_transfer_area(saved);
    if (!ok) return false;
    memcpy(found->search_state, record.state, sizeof record.state);
    memcpy(found->name, record.name, sizeof found->name);
    found->name[sizeof found->name - 1] = 0;
    found->attributes = record.attributes;
    found->size = record.size;
    return true;
}

// A handle on a character device (CON, NUL, PRN ...) rather than a disk file:
// int 21h function 44h, subfunction 00h, sets bit 7 of the device word.
bool is_device(FileHandle file) {
    Registers in = new_registers(0x44);
    in.al = 0x00;
    in.bx = uint16_t(file);
    Registers out = dos_call(in);
    return failed(out) || (out.dx & 0x80) != 0;
}

}  // namespace

// Only disk files open: a device name given as a file would make a reader
// wait on the keyboard (CON) or read nothing for ever.
FileHandle file_open(const char* path, FileMode mode) {
    Registers in = new_registers(mode == FILE_CREATE ? 0x3C : 0x3D);
    in.al = mode == FILE_APPEND ? 0x02 : 0x00;   // read and write for appending, else read
    in.cx = 0;                                   // attributes of a created file
    in.dx = near_offset(path);
    Registers out = dos_call(in);
    if (failed(out)) return NO_FILE;
    FileHandle file = FileHandle(out.ax);
    if (is_device(file) || (mode == FILE_APPEND && move_pointer(file, 2, 0) < 0)) {
        file_close(file);
        return NO_FILE;
    }
    return file;
}

int32_t file_read(FileHandle file, void* buffer, FileCount length) {
    return transfer(0x3F, file, buffer, length);
}

int32_t file_write(FileHandle file, const void* buffer, FileCount length) {
    return transfer(0x40, file, buffer, length);
}

int32_t file_tell(FileHandle file) { return move_pointer(file, 1, 0); }

bool file_seek(FileHandle file, uint32_t offset) { return move_pointer(file, 0, offset) >= 0; }

bool file_close(FileHandle file) {
    Registers in = new_registers(0x3E);
    in.bx = uint16_t(file);
    return !failed(dos_call(in));
}

bool file_delete(const char* path) { return !failed(path_call(0x41, path)); }

bool file_rename(const char* from, const char* to) {
    Registers in = new_registers(0x56);
    in.dx = near_offset(from);
    in.di = near_offset(to);
    return !failed(dos_call(in));
}

FileHandle file_create_new(const char* path) {
    Registers in = new_registers(0x5B);
    in.cx = 0;
    in.dx = near_offset(path);
    Registers out = dos_call(in);
    if (failed(out)) return NO_FILE;
    FileHandle file = FileHandle(out.ax);
    if (is_device(file)) {
        file_close(file);
        return NO_FILE;
    }
    return file;
}

void file_take_mode(FileHandle, const char*) {}

FileHandle file_reuse(const char*) { return NO_FILE; }

void file_write_behind(FileHandle) {}

bool file_commit(FileHandle file) {
    Registers in = new_registers(0x68);
    in.bx = uint16_t(file);
    return !failed(dos_call(in));
}

bool file_attributes(const char* path, uint8_t* attributes) {
    Registers in = new_registers(0x43);
    in.al = 0x00;
    in.dx = near_offset(path);
    Registers out = dos_call(in);
    if (failed(out)) return false;
    *attributes = out.cl;
    return true;
}

bool find_first(const char* pattern, uint8_t attributes, FoundFile* found) {
    Registers in = new_registers(0x4E);
    in.cx = attributes;
    in.dx = near_offset(pattern);
    return search(in, found);
}

bool find_next(FoundFile* found) {
    Registers in = new_registers(0x4F);
    return search(in, found);
}
