// The help viewer: finds the help section whose key matches the search words
// (help_topic) and shows it in a box, with the commands INDEX, FIND, TOP,
// AGAIN, NEXT, exact matching and CONTINUE. While help_edit_mode is set it
// offers EDIT, FIND, DELETE and QUIT instead, and the help edit window.
#pragma once
#include "model/model.h"
#include "screen/menu_box.h"

// The lines of the section shown last: line 0 "{" + key + "}", the text
// lines, the closing line. In help edit mode always 16 lines: the key line,
// 13 text lines (a line of the single character FFh stands for an empty
// one), a line of 58 blanks that sets the box width, and "||".
constexpr int HELP_LINE_COUNT = 16;
constexpr int EDIT_TEXT_LINES = 13;
typedef Text<64> HelpLine;
extern HelpLine help_lines[HELP_LINE_COUNT];
constexpr char PLACEHOLDER_LINE[] = "\xFF";

// Byte offsets in the help file of the section shown last: its marker line,
// its closing line (the last line read when the file ended first) and the
// end of that line. section_rest is where the text lines begin that the box
// could not hold, or 0 when it held them all.
extern uint32_t section_start;
extern uint32_t section_end;
extern uint32_t section_after;
extern uint32_t section_rest;
// Where the lines of the section shown last that came from the help file
// begin: the marker line (0) and the text lines held (1 up), then where the
// line after the last of them begins; section_lines_read counts those lines
// (0 for a new section, which has none in the file). section_closed: its
// closing line was found (at section_end).
extern uint32_t section_line_start[HELP_LINE_COUNT];
extern uint8_t section_lines_read;
extern uint8_t section_closed;
// The key line shown for a key: "{" + key + "}".
HelpLine key_line(const char* key);
// The help file is the program's own "qd.qdh" in program_directory.
extern uint8_t program_help;

// What help and re-indexing say when the configuration has no help file.
constexpr char NO_HELP_FILE[] = "No help file: no configure name given.";

// Help on a menu item: help_topic is the item text; its key label and the
// built-in mark are dropped, and the mark chooses the program's help file.
void help_on_topic();
// The same for the item given.
void help_on_item(const char* item);
// After a list box: help on the item when the pick asks for it. The test is
// made here, in the caller: on DOS the viewer's code is read in only for help.
inline void help_on_pick(const Pick& pick) {
    if (pick.kind == PICKED_HELP) help_on_item(pick.item);
}
// Help on an item of one of the program's own dialogs, whose items carry no
// mark (the quit and remove dialogs): from the program's help file.
void help_on_dialog_item(const char* item);
// How the viewer was opened: on a request for help, CONTINUE reads on
// through the index to the next matching key; from a Help to Screen action
// it reads on through the help file.
enum HelpOpening : uint8_t { HELP_BY_ACTION, HELP_ON_REQUEST };
// Runs the viewer on help_topic in the help file name (no directory).
void show_help(const char* help_file_name, HelpOpening opening);
// Lets the user type over lines 1 and up of help_lines in a box with that
// title, then starts the change asked for with Ctrl-A, Ctrl-I or Ctrl-R.
// A new section (after "Add help") has no place in the file yet: there
// Ctrl-I and Ctrl-R only beep and the editing goes on. True when the help
// file was changed, or a change failed past its confirmation box.
bool help_edit_window(const char* title, int line_count, bool new_section);
