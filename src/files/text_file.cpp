#include "files/text_file.h"

constinit TextFile text_input = {NO_FILE, 0, 0, 0, 0, 0, 0, 0, 0, {}};
constinit TextFile text_output = {NO_FILE, 0, 0, 0, 0, 0, 0, 0, 0, {}};

namespace {

// Reads the next block; false (and the file ended) when nothing more comes.
bool refill(TextFile& file) {
    file.buffer_start += file.filled;
    file.position = 0;
    file.filled = 0;
    int32_t count = file_read(file.handle, file.buffer, TEXT_BUFFER_SIZE);
    if (count <= 0) {
        if (count < 0) file.failed = 1;
        file.ended = 1;
        return false;
    }
    file.filled = uint16_t(count);
    return true;
}

void flush(TextFile& file) {
    if (file.filled == 0) return;
    if (file_write(file.handle, file.buffer, file.filled) != int32_t(file.filled))
        file.failed = 1;
    file.filled = 0;
}

void write_bytes(TextFile& file, const char* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        if (file.filled == TEXT_BUFFER_SIZE) flush(file);
        file.buffer[file.filled++] = uint8_t(bytes[i]);
    }
}

// The path with its last character replaced by mark, so that the file lies
// in the same directory (a rename stays on the drive). When the path already
// ends in mark, '_' is used instead, so that the sibling never is the path.
PathText sibling_path(const char* path, char mark) {
    PathText sibling;
    sibling.set(path);
    uint16_t length = sibling.length();
    if (length > 0) {
        char& last = sibling.data[length - 1];
        last = last == mark ? '_' : mark;
    }
    return sibling;
}

constexpr char TEMPORARY_MARK = '$';
constexpr char BACKUP_MARK = '~';

// Puts the temporary file in place of path. Where a rename replaces an
// existing file in one step (the virtual PC on Linux) the first rename does
// it all. DOS refuses to rename onto an existing file: the old file is then
// first renamed to a backup name, the new one renamed into place, and the
// backup deleted; if the second rename fails the backup is renamed back. At
// every moment the old file exists whole under its own or the backup name.
bool replace_file(const char* temporary, const char* path) {
    if (file_rename(temporary, path)) return true;
    PathText backup = sibling_path(path, BACKUP_MARK);
    file_delete(backup);
    if (!file_rename(path, backup)) {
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

bool needs_look(uint8_t byte) { return byte == '\n' || byte == '\r' || byte == uint8_t(CTRL_Z); }

// The first byte from at on that is a line feed, a CR or a Ctrl-Z (or end).
// Four bytes at a time while none of them is below 1Bh, which text bytes
// hardly ever are: this loop is where a large help file spends its time.
const uint8_t* skip_plain_bytes(const uint8_t* at, const uint8_t* end) {
    for (;;) {
        while (end - at >= 4) {
            uint32_t word;
            __builtin_memcpy(&word, at, 4);
            if (((word - 0x1B1B1B1Bu) & ~word & 0x80808080u) != 0) break;
            at += 4;
        }
        // A low byte among the next four (a tab, say): look at them one by one.
        const uint8_t* stop = end - at > 4 ? at + 4 : end;
        for (; at < stop; ++at)
            if (needs_look(*at)) return at;
        if (at == end) return at;
    }
}

}  // namespace

bool text_open(TextFile& file, const char* path, FileMode mode) {
    file.handle = file_open(path, mode);
    file.buffer_start = 0;
    file.position = 0;
    file.filled = 0;
    file.ended = 0;
    file.failed = 0;
    file.line_cut = 0;
    file.writing = mode != FILE_READ;
    if (file.handle == NO_FILE) {
        file.ended = 1;
        return false;
    }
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
        const uint8_t* at = skip_plain_bytes(start, end);
        keep(start, at);
        file.position = uint16_t(at - file.buffer);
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

void write_line(TextFile& file, const char* text) {
    write_bytes(file, text, text_length(text));
    write_bytes(file, "\r\n", 2);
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
    return text_open(file, sibling_path(path, TEMPORARY_MARK), FILE_CREATE);
}

bool finish_rewrite(TextFile& file, const char* path) {
    PathText temporary = sibling_path(path, TEMPORARY_MARK);
    if (!text_close(file)) {
        file_delete(temporary);
        return false;
    }
    return replace_file(temporary, path);
}

void abandon_rewrite(TextFile& file, const char* path) {
    text_close(file);
    file_delete(sibling_path(path, TEMPORARY_MARK));
}
