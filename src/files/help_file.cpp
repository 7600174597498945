#include "files/help_file.h"

#include "screen/message_box.h"
#include "screen/status_box.h"

namespace {

constexpr const char* NEW_HELP_FILE[12] = {
    "!!qdh!!", "!!qdh!!", "||", "||qdhmark||", "||", " ", " ", "||top||", "||", " ", " ", "",
};

// The index file of a help path: its last 4 characters (".qdh") become ".qdx".
// A name shorter than that gets ".qdx" appended, so the index stays beside it.
PathText index_path_of(const PathText& help_path) {
    PathText index;
    int name_start = 0;
    for (int i = 0; help_path.data[i] != 0; ++i)
        if (help_path.data[i] == '\\' || help_path.data[i] == ':') name_start = i + 1;
    int length = help_path.length();
    index.set_part(help_path, uint16_t(length - name_start >= 4 ? length - 4 : length));
    index.append(".qdx");
    return index;
}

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

bool create_help_file(const char* path) {
    if (!begin_rewrite(text_output, path)) return false;
    for (const char* line : NEW_HELP_FILE) write_line(text_output, line);
    return finish_rewrite(text_output, path);
}

void reindex_help(const char* help_file_name, const char* not_written) {
    static const char STATUS[] = "Re-Indexing......";
    PathText help_path;
    bool fits = text_length(run_state.configure_directory) + text_length(help_file_name) <=
                PATH_CAPACITY;
    if (fits) {
        help_path.set(run_state.configure_directory);
        help_path.append(help_file_name);
    }
    if (!fits || !text_open(text_input, help_path, FILE_READ)) {
        uint8_t attributes;
        bool exists = fits && file_attributes(help_path, &attributes);
        file_message(fits ? help_path.c_str() : help_file_name,
                     exists ? " Cannot be read." : " Does Not Exists.");
        run_state.help_requested = 0;
        return;
    }
    FileLine header = read_line(text_input);
    text_to_upper(header.data);
    if (text_find(header, "!!QDH!!") < 0) {
        text_close(text_input);
        file_message(help_path, " Is not a help files.");
        run_state.help_requested = 0;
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
        if (!is_marker_line(line)) continue;
        FileLine key;
        key.set_part(line.data + 2, uint16_t(line.length() - 4));
        write_line(text_output, key);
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
