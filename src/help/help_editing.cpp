#include "help/help_editing.h"

#include "files/help_file.h"
#include "help/help_index.h"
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

// Writes line i of the section shown (0: its marker line) as it stands in
// the old help file (open in text_input), line end and all, when the window
// left it as it was shown: a line longer than the window or with a NUL byte
// in it goes on whole. False, with nothing written, when it was changed or
// is no line of the file.
bool copy_unchanged_line(int i) {
    if (i >= section_lines_read || !text_seek(text_input, section_line_start[i])) return false;
    FileLine line = read_line(text_input);
    HelpLine shown;
    if (i > 0) shown.set(line);
    else if (is_marker_line(line)) shown = key_line(marker_key(line));
    else return false;
    if (!text_equal(shown, help_lines[i]) || !text_seek(text_input, section_line_start[i])) return false;
    if (copy_text_bytes(text_input, text_output, section_line_start[i + 1]) != '\n') write_line(text_output, "");
    return true;
}

// The new section from help_lines: the marker line made of the key line
// without its braces, the text lines but empty and placeholder ones, and
// (unless the old section's closing line or unshown lines follow) the
// closing line; the lines the window left as they were come from the old
// file as they stand there. An append adds two lines of one blank.
void write_section(bool closing, bool blank_lines) {
    const HelpLine& key = help_lines[0];
    if (!copy_unchanged_line(0)) {
        FileLine marker;
        marker.set("||");
        if (key.length() > 2) marker.append(mid_text(key, 2, key.length() - 2));
        marker.append("||");
        write_line(text_output, marker);
    }
    for (int i = 1; i <= EDIT_TEXT_LINES; ++i)
        if (!help_lines[i].empty() && !text_equal(help_lines[i], PLACEHOLDER_LINE) && !copy_unchanged_line(i))
            write_line(text_output, help_lines[i]);
    if (closing) write_line(text_output, "||");
    if (blank_lines) {
        write_line(text_output, " ");
        write_line(text_output, " ");
    }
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
    switch (kind) {
    case ALTER_DELETE: return {section_start, section_after, false, false};
    // Text lines the box could not hold follow the edited ones unchanged,
    // then the old closing line as it stands; without one, a new one.
    case ALTER_REPLACE:
        if (section_rest != 0) return {section_start, section_rest, true, false};
        if (section_closed) return {section_start, section_end, true, false};
        return {section_start, section_after, true, true};
    case ALTER_INSERT:
        if (answer == INSERT_AFTER) return {section_after, section_after, true, true};
        return {section_start, section_start, true, true};
    default: return {TEXT_END, TEXT_END, true, true};
    }
}

// Writes the new help file from the old one (open in text_input) into the
// rewrite begun in text_output; false when it did not reach the disk whole,
// the old one then staying as it was.
bool rewrite_help_file(const char* help_path, const Cut& cut, bool blank_lines) {
    int last = copy_text_bytes(text_input, text_output, cut.keep_to);
    if (cut.section) {
        if (last >= 0 && last != '\n') write_line(text_output, "");
        write_section(cut.closing, blank_lines);
    }
    // An append has nothing after its section.
    if (cut.skip_to != TEXT_END && text_seek(text_input, cut.skip_to))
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
    // Every change writes the whole new file beside the old one, an append
    // too; an append has messages of its own and keeps no copy in qdk.qdt.
    bool append = kind == ALTER_APPEND;
    const char* failed = append ? " Operation failed." : " Operation Failed";
    if (!text_open(text_input, help_path, FILE_READ)) {
        fail(help_path, append ? failed : " Does Not Exists.");
        return true;
    }
    // The new file's place first: where it cannot be had, nothing is
    // touched, qdk.qdt included.
    if (!begin_rewrite(text_output, help_path)) {
        text_close(text_input);
        fail(help_path, failed);
        return true;
    }
#ifndef QDK_REAL_MODE
    // The new help file, and its copy with it, go to the disk in large
    // blocks: a help file may be many megabytes.
    text_output.write_block = TEXT_BUFFER_SIZE;
    file_write_behind(text_output.handle);
#endif
    PathText temporary_path;
    temporary_path.set(run_state.configure_directory);
    temporary_path.append(TEMPORARY_NAME);
    FileHandle copy = NO_FILE;
    if (!append) {
#ifndef QDK_REAL_MODE
        // The old copy is written over where it may be: a large one is
        // neither freed nor made anew.
        copy = file_reuse(temporary_path);
#endif
        if (copy == NO_FILE) {
            file_delete(temporary_path);
            copy = file_open(temporary_path, FILE_CREATE);
        }
        if (copy == NO_FILE) {
            abandon_rewrite(text_output, help_path);
            text_close(text_input);
            fail(temporary_path, " unable to create.");
            return true;
        }
        // A copy of the help file is readable by those who may read the help file.
        file_take_mode(copy, help_path);
#ifndef QDK_REAL_MODE
        // The copy is written while the new help file is made.
        file_write_behind(copy);
#endif
    }

    // The copy and the index come from the bytes of the new file as they
    // are written; where the index cannot be rewritten, the copy is made
    // afterwards and re-indexing says what failed.
    bool watched = start_indexing(help_path, copy);
    show_status(status);
    bool rewritten = rewrite_help_file(help_path, cut_for(kind, answer.index), append);
    bool indexed = watched && finish_indexing(help_path, rewritten);
    bool copied = append;
    if (!append) {
        copied = file_close(copy) && copy_written;
        if (!watched) copied = rewritten && copy_to_temporary(help_path, temporary_path);
        // A change that failed leaves no part of its new file in the copy.
        else if (!rewritten) file_close(file_open(temporary_path, FILE_CREATE));
    }
    hide_status(status);
    if (!rewritten) {
        fail(help_path, failed);
        return true;
    }
    if (!copied) fail(temporary_path, " Operation Failed");
    if (!indexed) reindex_help(run_state.help_file_name);
    return true;
}
