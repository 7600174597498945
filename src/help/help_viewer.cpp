#include "help/help_viewer.h"

#include "files/help_file.h"
#include "help/help_editing.h"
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

// The viewer borrows the program's two text file buffers: it reads the help
// file through the input one and its index through the output one, which
// no rewrite needs while the viewer runs. Both stay open to the viewer's end.
TextFile& help_reader = text_input;
TextFile& index_reader = text_output;

constexpr char SEARCHING[] = "Searching......";
constexpr char CLOSING_LINE[] = "||";
constexpr char PROGRAM_HELP_FILE[] = "qd.qdh";

// The command lines of the bottom frame. In the viewing one the arrows 10h
// and 11h stand at positions 28 and 38, after and before a line character.
constexpr char VIEW_COMMANDS[] = "i=INDEX \xB3 f=FIND \xB3 t=TOP \xB3 \xC4\x10=AGAIN \xB3 \x11\xC4=NEXT \xB3 ";
constexpr char EDIT_MODE_COMMANDS[] = " e=EDIT \xB3" "f=FIND \xB3 d=DELETE \xB3 q=QUIT";
constexpr char EDIT_WINDOW_COMMANDS[] = " Ctrl-A=Append \xB3" "Ctrl-I=INSERT \xB3 Ctrl-R=REPLACE \xB3 ESC=QUIT";
constexpr char NEW_SECTION_COMMANDS[] = " Ctrl-A=Append \xB3 ESC=QUIT";

// The first four lines of a section box double as its commands, by mode;
// a pick of any other line, or of none, continues.
enum ViewerCommand : uint8_t {
    SHOW_INDEX, FIND_WORDS, SHOW_TOP, TOGGLE_EXACT,
    EDIT_SECTION, DELETE_SECTION, QUIT_VIEWER,
    LOOK_UP_ITEM, CONTINUE_VIEWING,
};
constexpr int COMMAND_LINES = 4;
constexpr ViewerCommand COMMANDS_BY_MODE[2][COMMAND_LINES] = {
    {SHOW_INDEX, FIND_WORDS, SHOW_TOP, TOGGLE_EXACT},          // viewing
    {EDIT_SECTION, FIND_WORDS, DELETE_SECTION, QUIT_VIEWER},   // help edit mode
};

constinit const char* const HELP_LINE_TEXTS[HELP_LINE_COUNT] = {
    help_lines[0].data,  help_lines[1].data,  help_lines[2].data,  help_lines[3].data,
    help_lines[4].data,  help_lines[5].data,  help_lines[6].data,  help_lines[7].data,
    help_lines[8].data,  help_lines[9].data,  help_lines[10].data, help_lines[11].data,
    help_lines[12].data, help_lines[13].data, help_lines[14].data, help_lines[15].data,
};

// The title of the section shown, kept for the help edit window.
constinit Line section_title = {};

// Set while a viewer opened on a request for help (or since INDEX, TOP or a
// Left arrow in it): CONTINUE then reads on through the index to the next
// matching key rather than on through the help file.
constinit bool continue_by_index = false;

bool editing() { return run_state.help_edit_mode != 0; }

// The viewer's boxes: the screen's style; after a Help to Screen action that
// keeps its help, they stay on the screen.
BoxStyle viewer_style() {
    BoxStyle style = screen_style();
    style.stays = run_state.help_display == HELP_ACTION_KEEPS;
    return style;
}

EditMode field_mode() { return editing() ? EDIT_HELP_LINE : EDIT_FIELD; }

void close_files() {
    hide_status(SEARCHING);
    text_close(help_reader);
    text_close(index_reader);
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
    while (!text_at_end(index_reader)) {
        FileLine line = read_line(index_reader);
        if (!matches(words, words_length, line, exact)) continue;
        text_seek(help_reader, decimal_value(read_line(index_reader)));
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
    int held = editing() ? EDIT_TEXT_LINES : HELP_LINE_COUNT - 2;
    help_lines[0] = key_line(marker_key(marker));
    int count = 1, text_lines = 0;
    section_rest = 0;
    section_closed = 0;
    section_line_start[0] = section_start;
    section_line_start[1] = text_tell(help_reader);
    while (!text_at_end(help_reader)) {
        section_end = text_tell(help_reader);
        FileLine line = read_line(help_reader);
        bool closing = text_find(line, CLOSING_LINE) >= 0;
        if (closing || text_lines < held) {
            help_lines[count++].set(line);
            if (!closing) section_line_start[++text_lines + 1] = text_tell(help_reader);
        } else if (section_rest == 0) {
            section_rest = section_end;
        }
        section_closed = closing;
        if (closing) break;
    }
    section_lines_read = uint8_t(text_lines + 1);
    section_after = text_tell(help_reader);
    return editing() ? fill_edit_layout(text_lines) : count;
}

void set_view_commands() {
    set_screen_tag(VIEW_COMMANDS);
    Text<67>& tag = run_state.screen_tag;
    if (run_state.help_display != HELP_NOT_FROM_ACTION) {
        tag.append("C=CONTINUE");
    } else {
        tag.append("x=");
        tag.append(run_state.exact_help ? "(ON)" : "(OFF)");
    }
}

Pick show_section(int count) {
    section_title.set(editing() ? "Edit HELP on {" : "HELP on {");
    section_title.append(run_state.help_topic);
    section_title.append("}");
    if (editing())
        set_screen_tag(EDIT_MODE_COMMANDS);
    else
        set_view_commands();
    hide_status(SEARCHING);
    return list_box(section_title, HELP_LINE_TEXTS, EMPTY_VALUES,
                    editing() ? "efdqccccccccccc" : "iftxccccccccccccc", count, viewer_style());
}

ViewerCommand command_of(const Pick& pick) {
    switch (pick.kind) {
    case PICKED_ESCAPE: return QUIT_VIEWER;
    case PICKED_HELP: return LOOK_UP_ITEM;
    case PICKED_ITEM:
        if (pick.index < COMMAND_LINES) return COMMANDS_BY_MODE[editing() ? 1 : 0][pick.index];
        return CONTINUE_VIEWING;
    default: return CONTINUE_VIEWING;
    }
}

// Acts on a pick of the section box; false when the viewer has ended (its
// files closed), true when it goes on scanning from the help file's place.
bool act_on_pick(const Pick& pick, int count) {
    HelpLine& topic = run_state.help_topic;
    ViewerCommand command = command_of(pick);
    if (command == QUIT_VIEWER) {
        close_files();
        return false;
    }
    // TOGGLE_EXACT, SHOW_TOP, SHOW_INDEX, LOOK_UP_ITEM and FIND_WORDS search
    // again from the start of the help file and its index.
    bool search_again = command <= TOGGLE_EXACT || command == LOOK_UP_ITEM;
    if (command == TOGGLE_EXACT) {
        run_state.exact_help = run_state.exact_help ? 0 : 1;
    } else if (command == FIND_WORDS) {
        topic.clear();
        set_screen_tag("SEARCH");
        EditField field = {35, "all", "", field_mode()};
        PromptText words;
        prompt_box("Enter SEARCH WORDS", field, viewer_style(), words);
        topic.set(words);
    } else if (search_again) {
        topic.set(command == SHOW_TOP ? "top" : command == SHOW_INDEX ? "index" : pick.item);
        continue_by_index = true;
    } else if (command == DELETE_SECTION) {
        if (alter_help(ALTER_DELETE)) return false;
    } else if (command == EDIT_SECTION) {
        set_screen_tag(EDIT_WINDOW_COMMANDS);
        if (help_edit_window(section_title, count, false)) return false;
    }
    // The Left arrow on a closing line asks for the next section of the index.
    bool next = text_equal(topic, CLOSING_LINE);
    if (search_again) {
        text_seek(help_reader, 0);
        if (!next) text_seek(index_reader, 0);
    }
    // After the edit window the scan reads on through the help file.
    bool by_index = search_again || (continue_by_index && command != EDIT_SECTION);
    if (by_index && !next) {
        show_status(SEARCHING);
        if (!look_up_index(false)) {
            close_files();
            return false;
        }
    }
    if (next && !text_at_end(index_reader)) {
        topic.set(read_line(index_reader));
        text_seek(help_reader, decimal_value(read_line(index_reader)));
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
    set_screen_tag(" No Help");
    static const char* const items[2] = {"<a> (\x02) Add help", "<r> (\x02) Return"};
    if (list_box(title, items, EMPTY_VALUES, "ar", 2, viewer_style()).is_item(0)) {
        help_lines[0] = key_line(topic);
        section_start = section_end = section_after = section_rest = 0;
        section_lines_read = 0;
        set_screen_tag(NEW_SECTION_COMMANDS);
        help_edit_window(title, fill_edit_layout(0), true);
    }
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
        message_box(NO_HELP_FILE, viewer_style());
        return;
    }
    PathText help_path =
        help_path_in(program_help ? run_state.program_directory : run_state.configure_directory, help_file_name);
    HelpFileOpen opened = open_help_file(help_reader, help_path);
    if (opened != HELP_FILE_OPENED) {
        file_message(help_path, help_file_problem(opened), viewer_style());
        return;
    }
    if (!text_open(index_reader, index_path_of(help_path), FILE_READ)) {
        text_close(help_reader);
        return;
    }
    show_status(SEARCHING);
    bool found = false;
    // Without a matching key the scan runs only in help edit mode, from
    // behind the header line through the whole file.
    if (look_up_index(run_state.exact_help != 0) || editing()) {
        while (!text_at_end(help_reader)) {
            section_start = text_tell(help_reader);
            FileLine line = read_line(help_reader);
            if (!is_marker_line_read(help_reader, line)) continue;
            FileLine key = marker_key(line);
            HelpLine words = upper_words();
            if (!matches(words, words.length(), key, run_state.exact_help != 0)) continue;
            found = true;
            int count = read_section(line);
            if (!act_on_pick(show_section(count), count)) return;
        }
    }
    close_files();
    if (!found && editing()) offer_new_section();
}

// Shows help on the search words from the program's help file or the
// configuration's. The choice of file lasts for this help only: a Help to
// Screen action afterwards reads the configuration's help file again.
void show_help_on(bool program) {
    program_help = program ? 1 : 0;
    show_help(program ? PROGRAM_HELP_FILE : run_state.help_file_name.c_str(), HELP_ON_REQUEST);
    program_help = 0;
    set_screen_tag(PRODUCT_TITLE);
}

}  // namespace

namespace {

// Help on help_topic as an item: its key label goes; an item of the
// program's own dialogs, or one with the built-in mark (which goes too),
// gets the program's help file.
void help_on_topic_of(bool dialog) {
    HelpLine& topic = run_state.help_topic;
    if (text_find_char(topic, '>') >= 0) drop_label(topic);
    bool program = dialog;
    if (!dialog && (text_find(topic, BUILT_IN) >= 0 || text_find(topic, "(\x01)") >= 0)) {
        drop_label(topic);
        program = true;
    }
    show_help_on(program);
}

}  // namespace

void help_on_topic() { help_on_topic_of(false); }

void help_on_item(const char* item) {
    run_state.help_topic.set(item);
    help_on_topic_of(false);
}

void help_on_dialog_item(const char* item) {
    run_state.help_topic.set(item);
    help_on_topic_of(true);
}

void show_help(const char* help_file_name, HelpOpening opening) {
    continue_by_index = opening == HELP_ON_REQUEST;
    view_help(help_file_name);
}

bool help_edit_window(const char* title, int line_count, bool new_section) {
    int width = text_length(title) + 4;
    for (int i = 0; i < line_count; ++i)
        if (help_lines[i].length() + 5 > width) width = help_lines[i].length() + 5;
    BoxEdges box;
    if (!place_box(width, line_count, BOX_CENTRE, BOX_CENTRE, box)) return false;
    BoxStyle style = viewer_style();
    open_frame(box, style.colours);
    draw_box_contents(title, width, HELP_LINE_TEXTS, EMPTY_VALUES, line_count, box.left, box.top, style);
    // The field runs up to the right frame, and holds no more than a help line.
    int field = width - 2 < HelpLine::capacity ? width - 2 : HelpLine::capacity;
    EditEnd end = EDIT_DONE;
    int i = 1;
    while (i < line_count && end != EDIT_ESCAPE && end != EDIT_CTRL_R && end != EDIT_CTRL_A &&
           end != EDIT_CTRL_I) {
        normal_cursor();
        set_cursor(box.left + 2, box.top + i + 1);
        EditField line = {field, "all", help_lines[i], EDIT_HELP_LINE};
        Line edited;
        end = edit_line(line, edited);
        help_lines[i].set(edited);
        if (new_section && (end == EDIT_CTRL_I || end == EDIT_CTRL_R)) {
            // A new section has no place to insert at or to replace.
            sound_bell();
            end = EDIT_DONE;
            continue;
        }
        if (end == EDIT_UP) {
            if (i > 0 && --i == 0) sound_bell();   // the key line
        } else if (i < line_count - 3) {
            ++i;
        }
    }
    restore_rect(box.left, box.right + 1, box.top, box.bottom + 1);
    hide_cursor();
    if (end == EDIT_CTRL_A) return alter_help(ALTER_APPEND);
    if (end == EDIT_CTRL_I) return alter_help(ALTER_INSERT);
    if (end == EDIT_CTRL_R) return alter_help(ALTER_REPLACE);
    return false;
}
