#include "files/help_file.h"

#include "screen/message_box.h"
#include "screen/status_box.h"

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
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Text<10> text;
    text.clear();
    while (count > 0) text.append_char(digits[--count]);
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
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(line);
    uint16_t length = file.line_length, i = 0;
    for (; i + 4 <= length; i = uint16_t(i + 4)) {
        uint32_t word;
        __builtin_memcpy(&word, bytes + i, 4);
        word ^= 0x7C7C7C7Cu;   // a bar becomes a zero byte
        if (((word - 0x01010101u) & ~word & 0x80808080u) != 0) break;
    }
    while (i < length && bytes[i] != '|') ++i;
    return i < length && is_marker_line(line);
}

bool create_help_file(const char* path) {
    if (!begin_rewrite(text_output, path)) return false;
    for (const char* line : NEW_HELP_FILE) write_line(text_output, line);
    return finish_rewrite(text_output, path);
}

void reindex_help(const char* help_file_name, const char* not_written) {
    static const char STATUS[] = "Re-Indexing......";
    PathText help_path = help_path_in(run_state.configure_directory, help_file_name);
    HelpFileOpen opened = open_help_file(text_input, help_path);
    if (opened != HELP_FILE_OPENED) {
        file_message(help_path, help_file_problem(opened));
        return;
    }
    PathText index_path = index_path_of(help_path);
    if (!begin_rewrite(text_output, index_path)) {
        text_close(text_input);
        message_box(not_written);
        return;
    }
    show_status(STATUS);
    while (!text_at_end(text_input)) {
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
    bool written = false;
    if (text_close(text_input))
        written = finish_rewrite(text_output, index_path);
    else
        abandon_rewrite(text_output, index_path);
    hide_status(STATUS);
    if (!written) message_box(not_written);
}
