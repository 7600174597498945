#include "help/help_viewer.h"

#include "files/help_file.h"
#include "help/help_editing.h"
#include "screen/line_editor.h"
#include "screen/menu_box.h"
#include "screen/message_box.h"
#include "screen/prompt.h"
#include "screen/screen.h"
#include "screen/status_box.h"

constinit HelpLine help_lines[HELP_LINE_COUNT] = {};
constinit uint32_t section_start = 0;
constinit uint32_t section_end = 0;
constinit uint32_t section_after = 0;
constinit uint32_t section_rest = 0;
constinit uint32_t section_line_start[HELP_LINE_COUNT] = {};
constinit uint8_t section_lines_read = 0;
constinit uint8_t section_closed = 0;
constinit uint8_t program_help = 0;

namespace {

// The viewer reads the help file through text_input and its index through
// text_output; both stay open from its start to its end.
TextFile& help_file = text_input;
TextFile& index_file = text_output;

constexpr char SEARCHING[] = "Searching......";
constexpr char CLOSING_LINE[] = "||";
constexpr char PROGRAM_HELP_FILE[] = "qd.qdh";

// The command lines of the bottom frame. In the viewing one the arrows 10h
// and 11h stand at positions 28 and 38, after and before a line character.
constexpr char VIEW_COMMANDS[] = "i=INDEX \xB3 f=FIND \xB3 t=TOP \xB3 \xC4\x10=AGAIN \xB3 \x11\xC4=NEXT \xB3 ";
constexpr char EDIT_MODE_COMMANDS[] = " e=EDIT \xB3" "f=FIND \xB3 d=DELETE \xB3 q=QUIT";
constexpr char EDIT_WINDOW_COMMANDS[] = " Ctrl-A=Append \xB3" "Ctrl-I=INSERT \xB3 Ctrl-R=REPLACE \xB3 ESC=QUIT";
constexpr char NEW_SECTION_COMMANDS[] = " Ctrl-A=Append \xB3 ESC=QUIT";

constexpr int PICK_INDEX = 0, PICK_FIND = 1, PICK_TOP = 2, PICK_EXACT = 3;

constinit const char* const HELP_LINE_TEXTS[HELP_LINE_COUNT] = {
    help_lines[0].data,  help_lines[1].data,  help_lines[2].data,  help_lines[3].data,
    help_lines[4].data,  help_lines[5].data,  help_lines[6].data,  help_lines[7].data,
    help_lines[8].data,  help_lines[9].data,  help_lines[10].data, help_lines[11].data,
    help_lines[12].data, help_lines[13].data, help_lines[14].data, help_lines[15].data,
};

// The title of the section shown, kept for the help edit window.
constinit Line section_title = {};

void close_files() {
    hide_status(SEARCHING);
    text_close(help_file);
    text_close(index_file);
}

// An offset line: decimal digits after any leading blanks; 0 without
// digits. An offset past 4 GB stays past the end of any file.
uint32_t offset_value(const char* line) {
    while (*line == ' ') ++line;
    uint32_t value = 0;
    for (; *line >= '0' && *line <= '9'; ++line)
        value = value > 429496728u ? 0xFFFFFFFFu : value * 10 + uint32_t(*line - '0');
    return value;
}

HelpLine upper_words() {
    HelpLine words = run_state.help_topic;
    text_to_upper(words.data);
    return words;
}

// Whether a key (or an index line), in capitals, matches the search words in
// capitals (words_length characters): equal with exact matching, else
// contained in the words. The key itself is left as it is; this runs for
// every line of an index.
bool matches(const char* words, uint16_t words_length, const char* key, bool exact) {
    uint16_t length = text_length(key);
    if (exact ? length != words_length : length > words_length) return false;
    if (length == 0) return true;
    char first = upper_char(key[0]);
    for (uint16_t start = 0; start + length <= words_length; ++start) {
        if (words[start] != first) continue;
        uint16_t i = 1;
        while (i < length && upper_char(key[i]) == words[start + i]) ++i;
        if (i == length) return true;
    }
    return false;
}

// Reads on in the index to the first line that matches, then moves the help
// file to the offset on the line after it. False when the index ended first.
bool look_up_index(bool exact) {
    HelpLine words = upper_words();
    uint16_t words_length = words.length();
    while (!text_at_end(index_file)) {
        FileLine line = read_line(index_file);
        if (!matches(words, words_length, line, exact)) continue;
        text_seek(help_file, offset_value(read_line(index_file)));
        return true;
    }
    return false;
}

}  // namespace

HelpLine key_line(const char* key) {
    HelpLine line;
    line.set("{");
    line.append(key);
    line.append("}");
    return line;
}

namespace {

// The help edit mode layout behind the text lines: placeholders up to line
// 13, the line of 58 blanks and the closing line.
int fill_edit_layout(int text_lines) {
    for (int i = text_lines + 1; i <= EDIT_TEXT_LINES; ++i) help_lines[i].set(PLACEHOLDER_LINE);
    fill_bytes(help_lines[14].data, ' ', 58);
    help_lines[14].data[58] = 0;
    help_lines[15].set(CLOSING_LINE);
    return HELP_LINE_COUNT;
}

// Reads the section whose marker line was just read into help_lines; the
// number of lines to show. Lines past what the box holds are passed over
// up to the closing line, which stays the last line.
int read_section(const char* marker) {
    bool editing = run_state.help_edit_mode != 0;
    int held = editing ? EDIT_TEXT_LINES : HELP_LINE_COUNT - 2;
    help_lines[0] = key_line(marker_key(marker));
    int count = 1, text_lines = 0;
    section_rest = 0;
    section_closed = 0;
    section_line_start[0] = section_start;
    section_line_start[1] = text_tell(help_file);
    while (!text_at_end(help_file)) {
        section_end = text_tell(help_file);
        FileLine line = read_line(help_file);
        bool closing = text_find(line, CLOSING_LINE) >= 0;
        if (closing || text_lines < held) {
            help_lines[count++].set(line);
            if (!closing) section_line_start[++text_lines + 1] = text_tell(help_file);
        } else if (section_rest == 0) {
            section_rest = section_end;
        }
        section_closed = closing;
        if (closing) break;
    }
    section_lines_read = uint8_t(text_lines + 1);
    section_after = text_tell(help_file);
    return editing ? fill_edit_layout(text_lines) : count;
}

void set_view_commands() {
    Text<67>& tag = run_state.screen_tag;
    tag.set(VIEW_COMMANDS);
    if (run_state.help_display != 0) {
        tag.append("C=CONTINUE");
    } else {
        tag.append("x=");
        tag.append(run_state.exact_help ? "(ON)" : "(OFF)");
    }
}

int show_section(int count) {
    bool editing = run_state.help_edit_mode != 0;
    section_title.set(editing ? "Edit HELP on {" : "HELP on {");
    section_title.append(run_state.help_topic);
    section_title.append("}");
    if (editing)
        run_state.screen_tag.set(EDIT_MODE_COMMANDS);
    else
        set_view_commands();
    hide_status(SEARCHING);
    return menu_box(section_title, HELP_LINE_TEXTS, EMPTY_VALUES,
                    editing ? "efdqccccccccccc" : "iftxccccccccccccc", count, BOX_CENTRE, BOX_CENTRE,
                    BOX_FRAMED);
}

// Acts on a pick of the section box; false when the viewer has ended (its
// files closed), true when it goes on scanning from the help file's place.
bool act_on_pick(int pick, int count) {
    bool editing = run_state.help_edit_mode != 0;
    HelpLine& topic = run_state.help_topic;
    if (pick == PICK_EXACT) {
        if (editing) {
            pick = PICK_CANCEL;   // QUIT
        } else {
            run_state.exact_help = run_state.exact_help ? 0 : 1;
            pick = PICK_HELP;
        }
    }
    if (pick == PICK_CANCEL) {
        close_files();
        return false;
    }
    if (pick == PICK_TOP) {
        if (editing) {
            if (alter_help(ALTER_DELETE)) return false;
        } else {
            topic.set("top");
            run_state.help_requested = 1;
            pick = PICK_HELP;
        }
    }
    if (pick == PICK_FIND) {
        topic.clear();
        run_state.screen_tag.set("SEARCH");
        topic.set(prompt_text("Enter SEARCH WORDS", 35, "all", ""));
        pick = PICK_HELP;
    }
    if (pick == PICK_INDEX) {
        if (editing) {
            run_state.screen_tag.set(EDIT_WINDOW_COMMANDS);
            if (help_edit_window(section_title, count, false)) return false;
        } else {
            topic.set("index");
            run_state.help_requested = 1;
            pick = PICK_HELP;
        }
    }
    // The Left arrow on a closing line asks for the next section of the index.
    bool next = text_equal(topic, CLOSING_LINE);
    if (pick == PICK_HELP) {
        text_seek(help_file, 0);
        if (!next) text_seek(index_file, 0);
    }
    if (pick != PICK_INDEX && (run_state.help_requested || pick == PICK_HELP) && !next) {
        show_status(SEARCHING);
        if (!look_up_index(false)) {
            close_files();
            return false;
        }
    }
    if (next && !text_at_end(index_file)) {
        topic.set(read_line(index_file));
        text_seek(help_file, offset_value(read_line(index_file)));
    }
    return true;
}

// No section matches in help edit mode: offers to add one under the search
// words, in capitals as the scan compared them.
void offer_new_section() {
    HelpLine& topic = run_state.help_topic;
    text_to_upper(topic.data);
    Line title;
    title.set("No help on {");
    title.append(topic);
    title.append("}");
    run_state.screen_tag.set(" No Help");
    static const char* const items[2] = {"<a> (\x02) Add help", "<r> (\x02) Return"};
    int pick = menu_box(title, items, EMPTY_VALUES, "ar", 2, BOX_CENTRE, BOX_CENTRE, BOX_FRAMED);
    if (pick == 0) {
        help_lines[0] = key_line(topic);
        section_start = section_end = section_after = section_rest = 0;
        section_lines_read = 0;
        run_state.screen_tag.set(NEW_SECTION_COMMANDS);
        help_edit_window(title, fill_edit_layout(0), true);
    }
    run_state.help_requested = 0;
}

// Drops the first four characters of the search words.
void drop_label(HelpLine& topic) {
    if (topic.length() <= 4)
        topic.clear();
    else
        topic.set(topic.data + 4);
}

// The viewer itself; show_help below.
void view_help(const char* help_file_name) {
    section_start = section_end = 0;
    if (help_file_name[0] == 0) {
        // Without a configure name the configuration has no help file.
        message_box(NO_HELP_FILE);
        run_state.help_requested = 0;
        return;
    }
    PathText help_path =
        help_path_in(program_help ? run_state.program_directory : run_state.configure_directory, help_file_name);
    if (!open_help_file(help_file, help_path)) return;
    if (!text_open(index_file, index_path_of(help_path), FILE_READ)) {
        text_close(help_file);
        return;
    }
    show_status(SEARCHING);
    bool editing = run_state.help_edit_mode != 0;
    bool found = false;
    // Without a matching key the scan runs only in help edit mode, from
    // behind the header line through the whole file.
    if (look_up_index(run_state.exact_help != 0) || editing) {
        while (!text_at_end(help_file)) {
            section_start = text_tell(help_file);
            FileLine line = read_line(help_file);
            if (!is_marker_line_read(help_file, line)) continue;
            FileLine key = marker_key(line);
            HelpLine words = upper_words();
            if (!matches(words, words.length(), key, run_state.exact_help != 0)) continue;
            found = true;
            int count = read_section(line);
            if (!act_on_pick(show_section(count), count)) return;
        }
    }
    close_files();
    if (!found && editing) offer_new_section();
}

// Shows help on the search words from the program's help file or the
// configuration's. The choice of file lasts for this help only: a Help to
// Screen action afterwards reads the configuration's help file again.
void show_help_on(bool program) {
    program_help = program ? 1 : 0;
    show_help(program ? PROGRAM_HELP_FILE : run_state.help_file_name.c_str());
    program_help = 0;
    run_state.screen_tag.set(PRODUCT_TITLE);
}

}  // namespace

void help_on_topic() {
    HelpLine& topic = run_state.help_topic;
    if (text_find_char(topic, '>') >= 0) drop_label(topic);
    bool marked = text_find(topic, "(\x02) ") >= 0 || text_find(topic, "(\x01)") >= 0;
    if (marked) drop_label(topic);
    show_help_on(marked);
}

void help_on_dialog_item() {
    HelpLine& topic = run_state.help_topic;
    if (text_find_char(topic, '>') >= 0) drop_label(topic);
    show_help_on(true);
    run_state.help_requested = 0;
}

void show_help(const char* help_file_name) {
    view_help(help_file_name);
    // The viewer's own INDEX and TOP requests end with it: the menu a Help
    // to Screen action returns to must not take them for a help request.
    run_state.help_requested = 0;
}

bool help_edit_window(const char* title, int line_count, bool new_section) {
    int width = text_length(title) + 4;
    for (int i = 0; i < line_count; ++i)
        if (help_lines[i].length() + 5 > width) width = help_lines[i].length() + 5;
    BoxEdges box;
    if (!place_box(width, line_count, BOX_CENTRE, BOX_CENTRE, false, box)) return false;
    save_rect(box.left, box.right + 1, box.top, box.bottom + 1);
    draw_frame(box.left, box.top, box.right, box.bottom);
    draw_box_contents(title, width, HELP_LINE_TEXTS, EMPTY_VALUES, line_count, box.left, box.top);
    // The field runs up to the right frame, and holds no more than a help line.
    int field = width - 2 < HelpLine::capacity ? width - 2 : HelpLine::capacity;
    edit_exit = EDIT_DONE;
    int i = 1;
    while (i < line_count && edit_exit != EDIT_ESCAPE && edit_exit != EDIT_CTRL_R &&
           edit_exit != EDIT_CTRL_A && edit_exit != EDIT_CTRL_I) {
        normal_cursor();
        set_cursor(box.left + 2, box.top + i + 1);
        help_lines[i].set(edit_line(field, "all", help_lines[i]));
        if (new_section && (edit_exit == EDIT_CTRL_I || edit_exit == EDIT_CTRL_R)) {
            // A new section has no place to insert at or to replace.
            sound_bell();
            edit_exit = EDIT_DONE;
            continue;
        }
        if (edit_exit == EDIT_UP) {
            if (i > 0 && --i == 0) sound_bell();   // the key line
        } else if (i < line_count - 3) {
            ++i;
        }
    }
    restore_rect(box.left, box.right + 1, box.top, box.bottom + 1);
    hide_cursor();
    int exit = edit_exit;
    edit_exit = EDIT_DONE;
    if (exit == EDIT_CTRL_A) return alter_help(ALTER_APPEND);
    if (exit == EDIT_CTRL_I) return alter_help(ALTER_INSERT);
    if (exit == EDIT_CTRL_R) return alter_help(ALTER_REPLACE);
    return false;
}
