#include "help/help_editing.h"

#include "files/help_file.h"
#include "help/help_viewer.h"
#include "screen/menu_box.h"
#include "screen/message_box.h"
#include "screen/prompt.h"
#include "screen/status_box.h"

namespace {

constexpr char TEMPORARY_NAME[] = "qdk.qdt";

// What each kind of change asks and shows, by kind - 1.
struct Change {
    const char* title_start;
    const char* title_end;
    const char* status;
};
constexpr Change CHANGES[4] = {
    {"Delete {", "} from Help File", "Removing from Help File...."},
    {"Replace {", "} in Help File", "Replacing Text in Help File...."},
    {"Insert {", "} in Help File", "Inserting Text in Help File...."},
    {"Append {", "} to Help File", "Appending to Help File...."},
};

constexpr int INSERT_AFTER = 0, INSERT_BEFORE = 1;

// The confirmation box: item 0 goes on (for an insert: after the section
// shown), item 1 goes on before it for an insert; anything else stops.
Pick confirm(int kind) {
    static const char* const CONTINUE_ABORT[2] = {"<C> Continue", "<A> Abort"};
    static const char* const INSERT_PLACES[3] = {"<a> After current Help", "<b> Before current Help",
                                                 "<q> Quit without inserting"};
    const Change& change = CHANGES[kind - 1];
    Line title;
    title.set(change.title_start);
    title.append(run_state.help_topic);
    title.append(change.title_end);
    bool insert = kind == ALTER_INSERT;
    return list_box(title, insert ? INSERT_PLACES : CONTINUE_ABORT, EMPTY_VALUES, insert ? "abq" : "ca",
                    insert ? 3 : 2);
}

void fail(const char* path, const char* what) { file_message(path, what); }

// The new section from help_lines: the marker line made of the key line
// without its braces, the text lines but empty and placeholder ones, and
// (unless the old section's unshown lines follow) the closing line. An
// append adds two lines of one blank.
void write_section(TextFile& file, bool closing, bool blank_lines) {
    const HelpLine& key = help_lines[0];
    FileLine marker;
    marker.set("||");
    if (key.length() > 2) marker.append(mid_text(key, 2, key.length() - 2));
    marker.append("||");
    write_line(file, marker);
    for (int i = 1; i <= EDIT_TEXT_LINES; ++i)
        if (!help_lines[i].empty() && !text_equal(help_lines[i], PLACEHOLDER_LINE))
            write_line(file, help_lines[i]);
    if (closing) write_line(file, "||");
    if (blank_lines) {
        write_line(file, " ");
        write_line(file, " ");
    }
}

// The last byte of the file at path; -1 when it is empty or cannot be read.
int last_byte_of(const char* path) {
    FoundFile found;
    if (!find_first(path, 0, &found) || found.size == 0) return -1;
    FileHandle file = file_open(path, FILE_READ);
    if (file == NO_FILE) return -1;
    uint8_t byte = 0;
    bool read = file_seek(file, found.size - 1) && file_read(file, &byte, 1) == 1;
    file_close(file);
    return read ? byte : -1;
}

// Appends the new section to the end of the help file in place. A file
// whose last line has no line end gets one first, so the marker starts a
// line of its own.
bool append_in_place(const char* help_path, int last_byte) {
    if (!text_open(text_output, help_path, FILE_APPEND)) return false;
    if (last_byte >= 0 && last_byte != '\n') write_line(text_output, "");
    write_section(text_output, true, true);
    return text_close(text_output);
}

// The part of the old help file a change keeps: bytes up to keep_to, then
// (after the new section, if any) from skip_to on.
struct Cut {
    uint32_t keep_to;
    uint32_t skip_to;
    bool section;
    bool closing;
};

Cut cut_for(int kind, int answer) {
    uint32_t rest = section_rest != 0 ? section_rest : section_after;
    switch (kind) {
    case ALTER_DELETE: return {section_start, section_after, false, false};
    // Text lines the box could not hold follow the edited ones unchanged,
    // with the old closing line.
    case ALTER_REPLACE: return {section_start, rest, true, section_rest == 0};
    case ALTER_INSERT:
        if (answer == INSERT_AFTER) return {section_after, section_after, true, true};
        return {section_start, section_start, true, true};
    default: return {TEXT_END, TEXT_END, true, true};
    }
}

// Writes the new help file from the old one (open in text_input) through
// the rewrite path; false when it did not reach the disk whole, the old one
// then staying as it was.
bool rewrite_help_file(const char* help_path, const Cut& cut, bool blank_lines) {
    if (!begin_rewrite(text_output, help_path)) {
        text_close(text_input);
        return false;
    }
    int last = copy_text_bytes(text_input, text_output, cut.keep_to);
    if (cut.section) {
        if (last >= 0 && last != '\n') write_line(text_output, "");
        write_section(text_output, cut.closing, blank_lines);
    }
    if (cut.skip_to != cut.keep_to) text_seek(text_input, cut.skip_to);
    copy_text_bytes(text_input, text_output, TEXT_END);
    if (!text_close(text_input)) {
        abandon_rewrite(text_output, help_path);
        return false;
    }
    return finish_rewrite(text_output, help_path);
}

// The temporary file gets a copy of the new help file.
bool copy_to_temporary(const char* help_path, const char* temporary_path) {
    if (!text_open(text_input, help_path, FILE_READ)) return false;
    if (!text_open(text_output, temporary_path, FILE_CREATE)) {
        text_close(text_input);
        return false;
    }
    copy_text_bytes(text_input, text_output, TEXT_END);
    bool read = text_close(text_input);
    return text_close(text_output) && read;
}

}  // namespace

bool alter_help(int kind) {
    set_screen_tag("Alter Help");
    Pick answer = confirm(kind);
    if (!answer.is_item(0) && !(kind == ALTER_INSERT && answer.is_item(INSERT_BEFORE))) return false;
    // The viewer's files: the change reads and writes the help file itself.
    text_close(text_input);
    text_close(text_output);

    PathText help_path = help_path_in(run_state.configure_directory, run_state.help_file_name);
    const char* status = CHANGES[kind - 1].status;
    // A Ctrl-Z at the end of the file ends its text: a section appended
    // behind it would never be read, so it is written in front of it.
    int last_byte = kind == ALTER_APPEND ? last_byte_of(help_path) : -1;
    if (kind == ALTER_APPEND && last_byte != CTRL_Z) {
        show_status(status);
        bool appended = append_in_place(help_path, last_byte);
        hide_status(status);
        if (!appended) {
            fail(help_path, " Operation failed.");
            return true;
        }
        reindex_help(run_state.help_file_name);
        return true;
    }

    if (!text_open(text_input, help_path, FILE_READ)) {
        fail(help_path, " Does Not Exists.");
        return true;
    }
    PathText temporary_path;
    temporary_path.set(run_state.configure_directory);
    temporary_path.append(TEMPORARY_NAME);
    file_delete(temporary_path);
    FileHandle temporary = file_open(temporary_path, FILE_CREATE);
    if (temporary == NO_FILE) {
        text_close(text_input);
        fail(temporary_path, " unable to create.");
        return true;
    }
    file_close(temporary);

    show_status(status);
    bool rewritten = rewrite_help_file(help_path, cut_for(kind, answer.index), kind == ALTER_APPEND);
    bool copied = rewritten && copy_to_temporary(help_path, temporary_path);
    hide_status(status);
    if (!rewritten) {
        fail(help_path, " Operation Failed");
        return true;
    }
    if (!copied) fail(temporary_path, " Operation Failed");
    reindex_help(run_state.help_file_name);
    return true;
}
