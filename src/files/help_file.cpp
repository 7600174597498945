#include "files/help_file.h"

namespace {

constexpr const char* NEW_HELP_FILE[12] = {
    "!!qdh!!", "!!qdh!!", "||", "||qdhmark||", "||", " ", " ", "||top||", "||", " ", " ", "",
};

}  // namespace

PathText index_path_of(const PathText& help_path) {
    PathText index;
    int name_start = name_part_start(help_path);
    int length = help_path.length();
    index.set_part(help_path, uint16_t(length - name_start >= 4 ? length - 4 : length));
    index.append(".qdx");
    return index;
}

namespace {

// Offsets run to 4 GB: written unsigned.
Text<10> decimal_text(uint32_t value) {
    Text<10> text;
    text.clear();
    text_append_unsigned(text.data, text.capacity, value);
    return text;
}

}  // namespace

bool is_marker_line(const char* line) {
    // One pass over the line: this runs for every line of a help file.
    bool bars = false;
    int length = 0;
    for (; line[length] != 0; ++length)
        if (line[length] == '|' && line[length + 1] == '|') bars = true;
    return bars && length > 4;
}

PathText help_path_in(const char* directory, const char* help_file_name) {
    // A directory and a name each fit NAME_CAPACITY: the path always fits.
    PathText path;
    full_path(directory, help_file_name, path);
    return path;
}

FileLine marker_key(const char* line) {
    FileLine key;
    key.set_part(line + 2, uint16_t(text_length(line) - 4));
    return key;
}

HelpFileOpen open_help_file(TextFile& file, const char* path) {
    if (!text_open(file, path, FILE_READ))
        return path_exists(path) ? HELP_FILE_UNREADABLE : HELP_FILE_MISSING;
    FileLine header = read_line(file);
    text_to_upper(header.data);
    if (text_find(header, "!!QDH!!") >= 0) return HELP_FILE_OPENED;
    text_close(file);
    return HELP_FILE_NOT_HELP;
}

const char* help_file_problem(HelpFileOpen status) {
    static const char* const PROBLEMS[4] = {"", " Does Not Exists.", " Cannot be read.",
                                            " Is not a help files."};
    return PROBLEMS[status];
}

bool is_marker_line_read(const TextFile& file, const char* line) {
    return file.line_bar != 0 && is_marker_line(line);
}

bool create_help_file(const char* path) {
    if (!begin_rewrite(text_output, path)) return false;
    for (const char* line : NEW_HELP_FILE) write_line(text_output, line);
    return finish_rewrite(text_output, path);
}

bool begin_index(const PathText& help_path) {
    if (begin_rewrite(text_output, index_path_of(help_path))) return true;
    text_close(text_input);
    return false;
}

bool write_index(const PathText& help_path) {
    while (!text_at_end(text_input)) {
        skip_lines_without(text_input, '|');   // no marker line among them
        uint32_t offset = text_tell(text_input);
        FileLine line = read_line(text_input);
        if (!is_marker_line_read(text_input, line)) continue;
        write_line(text_output, marker_key(line));
        write_line(text_output, decimal_text(offset));
    }
    write_line(text_output, " ");
    write_line(text_output, " ");
    // An index of a help file that could not be read to its end is not put
    // in place of the old one.
    PathText index_path = index_path_of(help_path);
    if (text_close(text_input)) return finish_rewrite(text_output, index_path);
    abandon_rewrite(text_output, index_path);
    return false;
}

#ifndef QDK_REAL_MODE
bool copy_written = true;

namespace {

// The index of the help file being written, and the line being taken from
// its bytes, as read_line would take it: the first bytes of the line (one
// more than a line holds, for the CR before its line feed), its length and
// where it begins.
uint8_t index_buffer[TEXT_BUFFER_SIZE];
TextFile index_output = over(index_buffer);
FileHandle index_copy = NO_FILE;
struct LineTaken {
    uint8_t bytes[FILE_LINE_CAPACITY + 1];
    uint32_t length;   // bytes so far, line end not counted
    uint32_t start;    // offset of its first byte
    uint32_t written;  // bytes of the file so far
    bool bar;          // a bar came in it so far
    bool ended;        // a Ctrl-Z ended the text: nothing after it is read
} taken;

// A whole line of length bytes (its first ones at bytes): at a line feed (a
// CR before it is dropped), at the end of the file (a CR at its end is
// dropped too) or at a Ctrl-Z (one before it stays). A marker line goes
// into the index, its key and the offset where it begins, exactly as
// is_marker_line and marker_key take a line read_line gives: up to its
// first NUL byte, if any, and no longer than a line holds.
void take_line(const uint8_t* bytes, uint32_t length, uint32_t start, bool drop_cr) {
    if (drop_cr && length > 0 && length <= FILE_LINE_CAPACITY + 1 && bytes[length - 1] == '\r') --length;
    if (length <= 4) return;   // too short for a marker line: a closing line "||"
    if (length > FILE_LINE_CAPACITY) length = FILE_LINE_CAPACITY;
    char line[FILE_LINE_CAPACITY + 1];
    __builtin_memcpy(line, bytes, length);
    line[length] = 0;
    if (!is_marker_line(line)) return;
    line[text_length(line) - 2] = 0;   // the key: without the two characters at each end
    write_line(index_output, line + 2);
    char digits[11];
    char* first = digits + sizeof digits - 1;
    *first = 0;
    do *--first = char('0' + start % 10);
    while ((start /= 10) != 0);
    write_line(index_output, first);
}

// Whether a byte of the first count of sixteen compared bytes matched (the
// bytes lie in memory from the low end of each half up).
inline bool any_byte_before(Halves16 matched, int count) {
    auto below = [](uint64_t half, int bytes) { return bytes >= 8 ? half : half & ((uint64_t(1) << bytes * 8) - 1); };
    return (below(matched[0], count) | (count > 8 ? below(matched[1], count - 8) : 0)) != 0;
}

// The first and the last of sixteen compared bytes that matched (one did).
inline int first_byte(Halves16 matched) {
    return matched[0] != 0 ? __builtin_ctzll(matched[0]) / 8 : 8 + __builtin_ctzll(matched[1]) / 8;
}
inline int last_byte(Halves16 matched) {
    return matched[1] != 0 ? 15 - __builtin_clzll(matched[1]) / 8 : 7 - __builtin_clzll(matched[0]) / 8;
}

inline Bytes16 sixteen_at(const uint8_t* at) {
    Bytes16 bytes;
    __builtin_memcpy(&bytes, at, 16);
    return bytes;
}

// The first line feed or Ctrl-Z from at on (or end); bar is set when a bar
// comes before it.
const uint8_t* find_line_end(const uint8_t* at, const uint8_t* end, bool& bar) {
    Halves16 bars = {0, 0};
    for (; end - at >= 16; at += 16) {
        Bytes16 bytes = sixteen_at(at);
        Halves16 stops = Halves16((bytes == '\n') | (bytes == uint8_t(CTRL_Z)));
        if (any_byte(stops)) {
            int first = first_byte(stops);
            bar = bar || any_byte(bars) || any_byte_before(Halves16(bytes == '|'), first);
            return at + first;
        }
        bars |= Halves16(bytes == '|');
    }
    bool seen = any_byte(bars);
    for (; at < end && *at != '\n' && *at != uint8_t(CTRL_Z); ++at) seen = seen || *at == '|';
    bar = bar || seen;
    return at;
}

// The first bar or Ctrl-Z from at on (or end), thirty-two bytes a turn.
// Most lines of a help file hold neither: they are passed over whole.
const uint8_t* find_bar_or_ctrl_z(const uint8_t* at, const uint8_t* end) {
    for (; end - at >= 32; at += 32) {
        Bytes16 low = sixteen_at(at), high = sixteen_at(at + 16);
        Halves16 in_low = Halves16((low == '|') | (low == uint8_t(CTRL_Z)));
        Halves16 in_high = Halves16((high == '|') | (high == uint8_t(CTRL_Z)));
        if (any_byte(in_low | in_high))
            return any_byte(in_low) ? at + first_byte(in_low) : at + 16 + first_byte(in_high);
    }
    while (at < end && *at != '|' && *at != uint8_t(CTRL_Z)) ++at;
    return at;
}

// Where the line that holds the byte before at begins: behind the last line
// feed from from up to at, or from (a line's start) when there is none.
const uint8_t* line_start_before(const uint8_t* from, const uint8_t* at) {
    for (; at - from >= 16; at -= 16) {
        Halves16 feeds = Halves16(sixteen_at(at - 16) == '\n');
        if (any_byte(feeds)) return at - 16 + last_byte(feeds) + 1;
    }
    while (at > from && at[-1] != '\n') --at;
    return at;
}

// The line from start to end runs on into the next block: its first bytes
// are kept in taken.
void keep_line(const uint8_t* start, const uint8_t* end, uint32_t offset, bool bar) {
    taken.start = offset;
    taken.length = uint32_t(end - start);
    __builtin_memcpy(taken.bytes, start, taken.length < sizeof taken.bytes ? taken.length : sizeof taken.bytes);
    taken.bar = bar;
}

// Each block of the new file as it is written: the copy gets it, and the
// index every marker line in it. Only lines that hold a bar are looked at
// closely; a line that runs on past the end of a block is kept in taken
// (its first bytes) until its end comes.
void watch_written(const uint8_t* bytes, FileCount count) {
    if (index_copy != NO_FILE && file_write(index_copy, bytes, count) != int32_t(count)) copy_written = false;
    const uint8_t* end = bytes + count;
    const uint8_t* at = bytes;
    auto offset_of = [&](const uint8_t* byte) { return taken.written + uint32_t(byte - bytes); };
    if (taken.length > 0 && !taken.ended) {
        const uint8_t* stop = find_line_end(at, end, taken.bar);
        uint32_t part = uint32_t(stop - at);
        uint32_t room = sizeof taken.bytes > taken.length ? sizeof taken.bytes - taken.length : 0;
        __builtin_memcpy(taken.bytes + taken.length, at, part < room ? part : room);
        taken.length += part;
        if (stop < end) {
            taken.ended = *stop == uint8_t(CTRL_Z);
            if (taken.bar) take_line(taken.bytes, taken.length, taken.start, !taken.ended);
            taken.length = 0;
            taken.bar = false;
            at = stop + 1;
        } else {
            at = end;
        }
    }
    while (at < end && !taken.ended) {
        const uint8_t* mark = find_bar_or_ctrl_z(at, end);
        // No bar lies between the line start and the mark.
        const uint8_t* start = line_start_before(at, mark);
        if (mark == end) {
            if (start < end) keep_line(start, end, offset_of(start), false);
            break;
        }
        if (*mark == uint8_t(CTRL_Z)) {
            taken.ended = true;
            break;
        }
        bool bar = true;
        const uint8_t* stop = find_line_end(mark, end, bar);
        if (stop == end) {
            keep_line(start, end, offset_of(start), true);
            break;
        }
        taken.ended = *stop == uint8_t(CTRL_Z);
        take_line(start, uint32_t(stop - start), offset_of(start), !taken.ended);
        at = stop + 1;
    }
    taken.written += count;
}

}  // namespace

bool start_indexing(const PathText& help_path, FileHandle copy) {
    if (!begin_rewrite(index_output, index_path_of(help_path))) return false;
    index_copy = copy;
    copy_written = true;
    taken.length = taken.start = taken.written = 0;
    taken.bar = taken.ended = false;
    text_output.on_write = watch_written;
    return true;
}

bool finish_indexing(const PathText& help_path, bool written) {
    text_output.on_write = nullptr;
    index_copy = NO_FILE;
    PathText index_path = index_path_of(help_path);
    if (!written) {
        abandon_rewrite(index_output, index_path);
        return false;
    }
    if (taken.bar && !taken.ended) take_line(taken.bytes, taken.length, taken.start, true);
    write_line(index_output, " ");
    write_line(index_output, " ");
    return finish_rewrite(index_output, index_path);
}
#endif
