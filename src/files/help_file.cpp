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
// into the index, with the offset where it begins.
void take_line(const uint8_t* bytes, uint32_t length, uint32_t start, bool drop_cr) {
    if (drop_cr && length > 0 && length <= FILE_LINE_CAPACITY + 1 && bytes[length - 1] == '\r') --length;
    if (length <= 4) return;   // too short for a marker line: a closing line "||"
    if (length > FILE_LINE_CAPACITY) length = FILE_LINE_CAPACITY;
    FileLine line;
    __builtin_memcpy(line.data, bytes, length);
    line.data[length] = 0;
    if (!is_marker_line(line)) return;
    write_line(index_output, marker_key(line));
    write_line(index_output, decimal_text(start));
}

// Whether a byte of the first count of sixteen compared bytes matched (the
// bytes lie in memory from the low end of each half up).
inline bool any_byte_before(Halves16 matched, int count) {
    auto below = [](uint64_t half, int bytes) { return bytes >= 8 ? half : half & ((uint64_t(1) << bytes * 8) - 1); };
    return (below(matched[0], count) | (count > 8 ? below(matched[1], count - 8) : 0)) != 0;
}

// The first line feed or Ctrl-Z from at on (or end); bar is set when a bar
// comes before it. Most lines of a help file hold no bar: they are no marker
// lines and need no closer look.
const uint8_t* find_line_end(const uint8_t* at, const uint8_t* end, bool& bar) {
    Halves16 bars = {0, 0};
    for (; end - at >= 16; at += 16) {
        Bytes16 bytes;
        __builtin_memcpy(&bytes, at, 16);
        Halves16 stops = Halves16((bytes == '\n') | (bytes == uint8_t(CTRL_Z)));
        if (any_byte(stops)) {
            int first = stops[0] != 0 ? __builtin_ctzll(stops[0]) / 8 : 8 + __builtin_ctzll(stops[1]) / 8;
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

// A line that runs on past the end of a block is kept in taken (its first
// bytes); a line within one block is looked at where it stands, and only
// when it holds a bar.
void watch_written(const uint8_t* bytes, FileCount count) {
    if (index_copy != NO_FILE && file_write(index_copy, bytes, count) != int32_t(count)) copy_written = false;
    const uint8_t* end = bytes + count;
    for (const uint8_t* at = bytes; at < end && !taken.ended;) {
        const uint8_t* stop = find_line_end(at, end, taken.bar);
        uint32_t part = uint32_t(stop - at);
        bool runs_on = taken.length > 0 || stop == end;
        if (taken.length == 0) taken.start = taken.written + uint32_t(at - bytes);
        if (runs_on) {
            uint32_t room = FILE_LINE_CAPACITY + 1 > taken.length ? FILE_LINE_CAPACITY + 1 - taken.length : 0;
            __builtin_memcpy(taken.bytes + taken.length, at, part < room ? part : room);
            taken.length += part;
            if (stop == end) break;
        }
        taken.ended = *stop == uint8_t(CTRL_Z);
        if (taken.bar) take_line(runs_on ? taken.bytes : at, runs_on ? taken.length : part, taken.start, !taken.ended);
        taken.length = 0;
        taken.bar = false;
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
