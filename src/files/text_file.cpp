#include "files/text_file.h"

// The buffers lie apart from the records, so that they start zeroed and take
// no room in the DOS program file.
namespace {
uint8_t input_buffer[TEXT_BUFFER_SIZE];
uint8_t output_buffer[TEXT_BUFFER_SIZE];
}  // namespace


constinit TextFile text_input = over(input_buffer);
constinit TextFile text_output = over(output_buffer);

namespace {

#ifdef QDK_REAL_MODE
constinit PathText one_temporary = {};
PathText& temporary_of(TextFile&) { return one_temporary; }
void watch(TextFile&) {}
#else
PathText& temporary_of(TextFile& file) { return file.temporary; }
void watch(TextFile& file) {
    if (file.on_write) file.on_write(file.buffer, file.filled);
}
#endif

// Reads the next block; false (and the file ended) when nothing more comes.
bool refill(TextFile& file) {
    file.buffer_start += file.filled;
    file.position = 0;
    file.filled = 0;
    int32_t count = file_read(file.handle, file.buffer, FILE_BLOCK_BYTES);
    if (count <= 0) {
        if (count < 0) file.failed = 1;
        file.ended = 1;
        return false;
    }
    file.filled = FileCount(count);
    return true;
}

// Writing, buffer_start counts the bytes handed to the disk so far.
void flush(TextFile& file) {
    if (file.filled == 0) return;
    watch(file);
    if (file_write(file.handle, file.buffer, file.filled) != int32_t(file.filled))
        file.failed = 1;
    file.buffer_start += file.filled;
    file.filled = 0;
}

void write_bytes(TextFile& file, const uint8_t* bytes, FileCount count) {
    while (count > 0) {
        FileCount block = write_block_of(file);
        if (file.filled >= block) flush(file);
        FileCount part = block - file.filled;
        if (part > count) part = count;
        __builtin_memcpy(file.buffer + file.filled, bytes, part);
        file.filled += part;
        bytes += part;
        count -= part;
    }
}

// Temporary and backup files lie beside the target, so that a rename stays
// on its drive, under names of their own (QDK00000.TMP, QDK00001.TMP ...)
// that are taken only where nothing exists: a user's file that stands beside
// the target is never written over or deleted. Names left by a run that was
// killed cannot be told from a user's files of the same name, so they are
// passed over, never removed; the search goes on through the whole range of
// names, so that any number of them never stops a later rewrite.
constexpr uint32_t SPARE_NAME_COUNT = 100000;
constexpr char SPARE_NAME[] = "QDK00000.TMP";

// The spare name number n in the directory of path; false when it does not fit.
bool spare_name(const char* path, uint32_t n, PathText& spare) {
    uint16_t directory_length = name_part_start(path);
    if (directory_length + sizeof SPARE_NAME - 1 > PATH_CAPACITY) return false;
    spare.set_part(path, directory_length);
    uint16_t end = spare.length();
    spare.append(SPARE_NAME);
    for (uint16_t digit = 7; n != 0; --digit, n /= 10) spare.data[end + digit] = char('0' + n % 10);
    return true;
}

// Sets file up over handle (NO_FILE: a file that did not open).
bool start_file(TextFile& file, FileHandle handle, bool writing) {
    file.handle = handle;
    file.buffer_start = 0;
    file.position = 0;
    file.filled = 0;
    file.ended = handle == NO_FILE;
    file.failed = 0;
    file.line_cut = 0;
    file.writing = writing;
#ifndef QDK_REAL_MODE
    file.on_write = nullptr;
    file.write_block = FILE_BLOCK_BYTES;
#endif
    return handle != NO_FILE;
}

// Takes the first spare name beside path that can be had: the temporary
// file is made there for file or, without one, path is renamed to it (the
// backup of a replace). False, with nothing made, when none can be had. A
// name where something exists (a file, a directory, even a dangling link)
// is passed over; where nothing exists and the name still cannot be taken,
// the directory takes no new name (it cannot be written, or the disk is
// full) and the search ends there.
bool take_spare_name(const char* path, PathText& spare, TextFile* file) {
    for (uint32_t n = 0; n < SPARE_NAME_COUNT && spare_name(path, n, spare); ++n) {
        bool taken = file ? start_file(*file, file_create_new(spare), true)
                          : !path_exists(spare) && file_rename(path, spare);
        if (taken) return true;
        if (!path_exists(spare)) return false;
    }
    return false;
}

// Puts the temporary file in place of path. Where a rename replaces an
// existing file in one step (the virtual PC on Linux) the first rename does
// it all. DOS refuses to rename onto an existing file: the old file is then
// first renamed to a spare name, the new one renamed into place, and the
// old one deleted; if the second rename fails the old one is renamed back.
// At every moment the old file exists whole under its own or the spare name.
bool replace_file(const char* temporary, const char* path) {
    if (file_rename(temporary, path)) return true;
    PathText backup;
    if (!take_spare_name(path, backup, nullptr)) {
        file_delete(temporary);
        return false;
    }
    if (!file_rename(temporary, path)) {
        file_rename(backup, path);
        file_delete(temporary);
        return false;
    }
    file_delete(backup);
    return true;
}

// Whether the directory entry of path gives it this length.
bool has_length_on_disk(const char* path, uint32_t length) {
    FoundFile found;
    return find_first(path, 0, &found) && found.size == length;
}

bool needs_look(uint8_t byte) { return byte == '\n' || byte == '\r' || byte == uint8_t(CTRL_Z); }

// The scans below take a word of the machine at a time (8 bytes on Linux, 4
// in real mode) and test all its bytes at once. For a byte b below 80h,
// b - v borrows (sets the top bit) exactly when b is below v, and b ^ m - 1
// exactly when b is m; bytes from 80h up are masked off by ~w. A borrow runs
// on only behind a byte that matched, so the test is exact for "any byte".
typedef size_t Word;
constexpr Word LOW_BITS = Word(-1) / 0xFF;
constexpr Word HIGH_BITS = LOW_BITS * 0x80;

// Nonzero when some byte of word is below 1Bh or is mark (mark below 80h).
inline Word low_or_mark(Word word, Word marks) {
    return ((word - LOW_BITS * 0x1B) | ((word ^ marks) - LOW_BITS)) & ~word & HIGH_BITS;
}

// The first byte from at on that is below 1Bh (a line feed, a CR, a Ctrl-Z,
// a tab ...) or is mark; end when there is none. Text bytes are hardly ever
// below 1Bh and marks are rare: this loop is where a large help file spends
// its time.
const uint8_t* next_low_or(const uint8_t* at, const uint8_t* end, uint8_t mark) {
    const Word marks = LOW_BITS * mark;
    while (size_t(end - at) >= sizeof(Word)) {
        Word word;
        __builtin_memcpy(&word, at, sizeof word);
        // The lowest byte the test marks is the first that matched (the
        // bytes of a word lie in memory from the low end up).
        if (Word found = low_or_mark(word, marks)) return at + __builtin_ctzl(found) / 8;
        at += sizeof word;
    }
    while (at < end && *at >= 0x1B && *at != mark) ++at;
    return at;
}

// The first byte from at on that is a line feed, a CR or a Ctrl-Z (or end);
// bar becomes 1 when a "|" lies before it.
const uint8_t* skip_plain_bytes(const uint8_t* at, const uint8_t* end, uint8_t& bar) {
    for (;; ++at) {
        at = next_low_or(at, end, '|');
        if (at == end || needs_look(*at)) return at;
        if (*at == '|') bar = 1;
    }
}

// The first Ctrl-Z from at on (or end), sixteen bytes at a time on Linux and
// four in real mode: a copy of a large help file runs through here.
const uint8_t* find_ctrl_z(const uint8_t* at, const uint8_t* end) {
#ifndef QDK_REAL_MODE
    for (; end - at >= 16; at += 16) {
        Bytes16 bytes;
        __builtin_memcpy(&bytes, at, 16);
        if (any_byte(Halves16(bytes == uint8_t(CTRL_Z)))) break;
    }
#else
    while (end - at >= 4) {
        uint32_t word;
        __builtin_memcpy(&word, at, 4);
        word ^= 0x1A1A1A1Au;
        if (((word - 0x01010101u) & ~word & 0x80808080u) != 0) break;
        at += 4;
    }
#endif
    while (at < end && *at != uint8_t(CTRL_Z)) ++at;
    return at;
}

}  // namespace

bool text_open(TextFile& file, const char* path, FileMode mode) {
    if (!start_file(file, file_open(path, mode), mode != FILE_READ)) return false;
    if (mode == FILE_APPEND) {
        int32_t end = file_tell(file.handle);
        file.buffer_start = end < 0 ? 0 : uint32_t(end);
    }
    return true;
}

bool text_at_end(TextFile& file) {
    if (file.ended) return true;
    if (file.position == file.filled && !refill(file)) return true;
    if (file.buffer[file.position] == uint8_t(CTRL_Z)) file.ended = 1;
    return file.ended != 0;
}

uint32_t text_tell(const TextFile& file) { return file.buffer_start + file.position; }

bool text_seek(TextFile& file, uint32_t offset) {
    file.buffer_start = offset;
    file.position = 0;
    file.filled = 0;
    file.ended = 0;
    if (file_seek(file.handle, offset)) return true;
    file.ended = 1;
    return false;
}

bool text_close(TextFile& file) {
    if (file.handle == NO_FILE) return false;
    if (file.writing) flush(file);
    bool closed = file_close(file.handle);
    file.handle = NO_FILE;
    file.filled = 0;
    file.position = 0;
    file.ended = 1;
    return closed && file.failed == 0;
}

FileLine read_line(TextFile& file) {
    FileLine line;
    uint16_t length = 0;
    file.line_cut = 0;
    file.line_bar = 0;
    // Appends bytes from..to, as many as there is room for.
    auto keep = [&](const uint8_t* from, const uint8_t* to) {
        uint16_t count = uint16_t(to - from);
        if (count > FILE_LINE_CAPACITY - length) {
            count = uint16_t(FILE_LINE_CAPACITY - length);
            file.line_cut = 1;
        }
        __builtin_memcpy(line.data + length, from, count);
        length = uint16_t(length + count);
    };
    static const uint8_t CR = '\r';
    while (!file.ended) {
        if (file.position == file.filled && !refill(file)) break;
        // The plain bytes of the buffer, up to the next byte that needs a look.
        const uint8_t* start = file.buffer + file.position;
        const uint8_t* end = file.buffer + file.filled;
        const uint8_t* at = skip_plain_bytes(start, end, file.line_bar);
        keep(start, at);
        file.position = FileCount(at - file.buffer);
        if (at == end) continue;
        uint8_t byte = *at;
        if (byte == uint8_t(CTRL_Z)) {
            file.ended = 1;
            break;
        }
        ++file.position;
        if (byte == '\n') break;
        // A CR: dropped before a line feed and at the end of the file, kept elsewhere.
        if (file.position == file.filled && !refill(file)) break;
        if (file.buffer[file.position] == '\n') {
            ++file.position;
            break;
        }
        keep(&CR, &CR + 1);
    }
    line.data[length] = 0;
    file.line_length = length;
    return line;
}

void skip_lines_without(TextFile& file, uint8_t mark) {
    if (text_at_end(file)) return;
    const uint8_t* end = file.buffer + file.filled;
    for (const uint8_t* at = file.buffer + file.position;; ++at) {
        at = next_low_or(at, end, mark);
        // A mark, a Ctrl-Z or the end of the buffer: read_line takes it from
        // the start of its line.
        if (at == end || *at == mark || *at == uint8_t(CTRL_Z)) return;
        if (*at == '\r' && end - at > 1 && at[1] == '\n') ++at;   // CR LF, the usual line end
        if (*at == '\n') file.position = FileCount(at + 1 - file.buffer);
    }
}

void write_line(TextFile& file, const char* text) {
    write_bytes(file, reinterpret_cast<const uint8_t*>(text), text_length(text));
    write_bytes(file, reinterpret_cast<const uint8_t*>("\r\n"), 2);
}

namespace {

#ifndef QDK_REAL_MODE
// Copying into a file that gathers large blocks, once the bytes read into
// from's buffer are used up: the next ones, as many as the block has room
// for (up to end), are read straight into to's buffer, so that a large help
// file is copied in a few large reads and never through from's buffer. At a
// Ctrl-Z the text of from ends there. False when too little is left for it.
bool read_straight_into(TextFile& from, TextFile& to, uint32_t end, int& last) {
    if (from.ended || from.position != from.filled || to.write_block < 2 * FILE_BLOCK_BYTES) return false;
    if (to.filled >= to.write_block) flush(to);
    FileCount room = to.write_block - to.filled;
    uint32_t left = end - text_tell(from);
    if (left < room) room = FileCount(left);
    if (room < FILE_BLOCK_BYTES) return false;
    from.buffer_start += from.filled;
    from.position = from.filled = 0;
    uint8_t* start = to.buffer + to.filled;
    int32_t count = file_read(from.handle, start, room);
    if (count <= 0) {
        if (count < 0) from.failed = 1;
        from.ended = 1;
        return true;
    }
    const uint8_t* stop = find_ctrl_z(start, start + count);
    FileCount kept = FileCount(stop - start);
    if (kept > 0) last = stop[-1];
    to.filled += kept;
    from.buffer_start += kept;
    if (kept < FileCount(count)) from.ended = 1;
    return true;
}
#endif

}  // namespace

int copy_text_bytes(TextFile& from, TextFile& to, uint32_t end) {
    int last = -1;
    while (text_tell(from) < end) {
#ifndef QDK_REAL_MODE
        if (read_straight_into(from, to, end, last)) continue;
#endif
        if (text_at_end(from)) break;
        const uint8_t* start = from.buffer + from.position;
        uint32_t left = end - text_tell(from);
        FileCount count = from.filled - from.position;
        if (count > left) count = FileCount(left);
        const uint8_t* stop = find_ctrl_z(start, start + count);
        count = FileCount(stop - start);
        if (count == 0) break;   // a Ctrl-Z: text_at_end ends the file there
        write_bytes(to, start, count);
        last = stop[-1];
        from.position += count;
    }
    return last;
}

Text<NAME_CAPACITY> current_directory_text() {
    Text<NAME_CAPACITY> result;
    result.clear();
    char directory[NAME_CAPACITY + 1];
    if (!current_directory(directory, NAME_CAPACITY)) return result;
    uint16_t length = text_length(directory);
    // Drive, colon and backslash, the directory and its closing backslash:
    // a directory that does not fit whole gives the empty text, never a cut one.
    if (3 + length + (length > 0 ? 1 : 0) > NAME_CAPACITY) return result;
    result.append_char(current_drive());
    result.append(":\\");
    if (length > 0) {
        result.append(directory);
        result.append_char('\\');
    }
    return result;
}

uint16_t name_part_start(const char* path) {
    uint16_t start = 0;
    for (uint16_t i = 0; path[i] != 0; ++i)
        if (path[i] == '\\' || path[i] == ':') start = uint16_t(i + 1);
    return start;
}

bool path_exists(const char* path) {
    uint8_t attributes;
    return file_attributes(path, &attributes);
}

bool full_path(const char* directory, const char* name, PathText& path) {
    path.clear();
    bool has_directory = text_find(name, ":\\") >= 0;
    uint32_t length = text_length(name) + (has_directory ? 0 : text_length(directory));
    if (length > PATH_CAPACITY) return false;
    if (!has_directory) path.set(directory);
    path.append(name);
    return true;
}

bool begin_rewrite(TextFile& file, const char* path) {
    uint8_t attributes;
    bool target_exists = file_attributes(path, &attributes);
    if (target_exists && (attributes & (ATTRIBUTE_READ_ONLY | ATTRIBUTE_DIRECTORY)) != 0) return false;
    // Never in place: where no temporary file can be made the rewrite fails
    // and the old file stays as it is.
    if (!take_spare_name(path, temporary_of(file), &file)) return false;
    file_take_mode(file.handle, path);
    return true;
}

bool finish_rewrite(TextFile& file, const char* path) {
    // What DOS holds back is committed and the length on disk compared with
    // what was written: a drive that buffers writes can report a write as
    // done that never reaches a full disk.
    if (file.handle != NO_FILE) {
        flush(file);
        if (!file_commit(file.handle)) file.failed = 1;
    }
    uint32_t written = file.buffer_start;
    PathText& temporary = temporary_of(file);
    if (!text_close(file) || !has_length_on_disk(temporary, written)) {
        file_delete(temporary);
        return false;
    }
    return replace_file(temporary, path);
}

void abandon_rewrite(TextFile& file, const char*) {
#ifndef QDK_REAL_MODE
    file.on_write = nullptr;
#endif
    text_close(file);
    file_delete(temporary_of(file));
}
