#include "configure/file_dialogs.h"

#include "configure/configure_common.h"
#include "configure/save_and_load.h"
#include "files/configure_file.h"
#include "help/help_viewer.h"
#include "screen/menu_box.h"
#include "screen/message_box.h"
#include "screen/prompt.h"
#include "screen/screen.h"

namespace {

constexpr int PAGE = 9;
constexpr char DOUBLE_LINE = '\xCD';
constexpr char ARROW_UP = '\x18', ARROW_DOWN = '\x19';
// Item indexes of the lister's box after the nine names.
enum ListerItem { QUIT = 11, TOP, BOTTOM, PREVIOUS, NEXT };
const char* const LISTER_FIXED[7] = {"", "", "<Q>uit", "<T>op", "<B>ottom", "<P>revious", "<N>ext"};

ListedName listed[LISTED_NAMES];

bool has_wildcard(const char* text) {
    return text_find_char(text, '*') >= 0 || text_find_char(text, '?') >= 0;
}

void append_lines(Line& status, int count) {
    for (int i = 0; i < count; ++i) status.append_char(DOUBLE_LINE);
}

// "══[first-last]═══[↓]═══[count]═══", the arrows saying where more names lie.
Line status_line(int start, int count) {
    Line status;
    status.clear();
    if (count == 0) {
        append_lines(status, 3);
        status.append("[]");
        append_lines(status, 4);
        status.append("[]");
        append_lines(status, 4);
        status.append("[");
    } else {
        int last = start + PAGE < count ? start + PAGE : count;
        append_lines(status, 2);
        status.append("[");
        status.append_number(start + 1);
        status.append("-");
        status.append_number(last);
        bool both = start > 0 && last < count;
        status.append("]");
        append_lines(status, both ? 2 : 3);
        status.append("[");
        if (start > 0) status.append_char(ARROW_UP);
        if (start == 0 || both) status.append_char(ARROW_DOWN);
        status.append("]");
        append_lines(status, both ? 2 : 3);
        status.append("[");
    }
    status.append_number(count);
    status.append("]");
    append_lines(status, 3);
    return status;
}

void report(const char* path, const char* what) { file_message(path, what); }

constexpr int PROMPT_LENGTH = 45;
constexpr char HIDDEN_START[] = "...";
constexpr uint16_t HIDDEN_MARK_LENGTH = sizeof HIDDEN_START - 1;

// The prompt of the browsing step. A text longer than the field is shown by
// its end behind "..."; an answer that still begins with "..." is the whole
// text with its hidden start kept and the end as edited. No name is cut.
void prompt_whole(PathText& text, const char* title) {
    uint16_t length = text.length();
    if (length <= PROMPT_LENGTH) {
        text.set(prompt_text(title, PROMPT_LENGTH, "all", text));
        return;
    }
    Text<51> answer = prompt_text(title, PROMPT_LENGTH, "all", shown_end(text, PROMPT_LENGTH));
    if (text_find(answer, HIDDEN_START) != 0) {
        text.set(answer);
        return;
    }
    text.data[length - (PROMPT_LENGTH - HIDDEN_MARK_LENGTH)] = 0;
    text.append(answer.data + HIDDEN_MARK_LENGTH);
}

// The browsing step: a name with "*" or "?" opens the lister, and the name
// picked there goes back into the prompt behind the directory part.
void browse(PathText& text, const char* title) {
    for (;;) {
        if (has_wildcard(text)) {
            ListedName picked = list_files(text);
            uint16_t directory = name_part_start(text);
            if (directory + picked.length() > PATH_CAPACITY) {
                report(text, " Name too long.");
                picked.clear();
            }
            text.set_part(text, directory);
            text.append(picked);
        }
        prompt_whole(text, title);
        if (!has_wildcard(text)) return;
    }
}

// A name without a drive goes into configure_directory; one whose name part
// has no extension gets ".qdc". Only the part after the last backslash or
// colon counts: a directory may hold a full stop. False, with a box that
// says so, when there is no name part: ".qdc" alone names no configuration.
bool complete_name(PathText& text) {
    // Room for the directory in front and ".qdc" behind: a name is never cut.
    bool has_drive = text_find_char(text, ':') >= 0;
    uint32_t length = text.length() + (has_drive ? 0 : text_length(run_state.configure_directory)) + 4;
    if (length > PATH_CAPACITY) {
        report(text, " Name too long.");
        return false;
    }
    if (!has_drive) {
        PathText whole;
        whole.set(run_state.configure_directory);
        whole.append(text);
        text = whole;
    }
    const char* name = text.data + name_part_start(text);
    if (name[0] == 0) {
        report(text, " No file name given.");
        return false;
    }
    if (text_find_char(name, '.') < 0) text.append(".qdc");
    return true;
}

// A box of the file's name with Continue and Abort; true for Continue.
bool confirm(const char* before, const char* path, const char* after) {
    return continue_box(file_title(before, path, after));
}

}  // namespace

int find_names(const char* pattern, ListedName* names, int max) {
    FoundFile found;
    int count = 0;
    for (bool more = find_first(pattern, ATTRIBUTE_DIRECTORY, &found); more && count < max;
         more = count < max && find_next(&found)) {
        ListedName& name = names[count++];
        name.set(found.name);
        if (found.attributes == ATTRIBUTE_DIRECTORY) {
            text_to_upper(name.data);
            name.append("\\");
        } else {
            text_to_lower(name.data);
        }
    }
    return count;
}

ListedName list_files(PathText& pattern) {
    // A pattern with a drive or a directory keeps it.
    if (name_part_start(pattern) == 0) {
        Text<NAME_CAPACITY> directory = current_directory_text();
        if (directory.length() + pattern.length() > PATH_CAPACITY) {
            report(pattern, " Name too long.");
            ListedName none;
            none.clear();
            return none;
        }
        PathText whole;
        whole.set(directory);
        whole.append(pattern);
        pattern = whole;
    }
    int count = find_names(pattern, listed, LISTED_NAMES);
    Line title = shown_end(pattern, WIDEST_TITLE);
    text_to_upper(title.data);
    ListedName none;
    none.clear();
    for (int start = 0;;) {
        if (start + PAGE > count) start = count - PAGE;
        if (start < 0) start = 0;
        for (int row = 0; row < PAGE; ++row) {
            char* item = menu_values[row];
            item[0] = '<';
            item[1] = char('1' + row);
            item[2] = 0;
            text_append(item, 79, "> ");
            if (start + row < count) text_append(item, 79, listed[start + row]);
        }
        for (int k = 0; k < 7; ++k) text_copy(menu_values[PAGE + k], 79, LISTER_FIXED[k]);
        text_copy(menu_values[PAGE + 1], 79, status_line(start, count));
        Pick pick = list_box(title, MENU_VALUE_TEXTS, EMPTY_VALUES, "123456789xxqtbpn", 16);
        if (pick.is_item_below(PAGE)) return start + pick.index < count ? listed[start + pick.index] : none;
        if (pick.is_item(QUIT) || pick.kind == PICKED_ESCAPE || pick.kind == NOT_SHOWN) return none;
        if (pick.is_item(TOP)) start = 0;
        if (pick.is_item(BOTTOM)) start = count - PAGE;
        if (pick.is_item(PREVIOUS)) start -= PAGE;
        if (pick.is_item(NEXT)) start += PAGE;
        help_on_pick(pick);
    }
}

void save_configure_dialog() {
    PathText text;
    text.set(run_state.configure_directory);
    text.append(run_state.configure_file_name);
    browse(text, "<5> Save Current Configure {* or ? = Dir}");
    if (!complete_name(text)) return;
    bool overwriting = path_exists(text);
    if (overwriting) sound_bell();
    if (overwriting ? confirm("", text, " Already Exists. Continue will overwrite.")
                    : confirm("Save Configure as ", text, ""))
        save_configure(text);
}

void load_configure_dialog() {
    PathText text;
    text.set(run_state.configure_directory);
    browse(text, "<4> Load Configure {* or ? = Dir}");
    if (!complete_name(text)) return;
    if (!path_exists(text)) {
        report(text, " Does Not Exists.");
        return;
    }
    if (!confirm("Load Configure from ", text, "")) return;
    if (load_configure(text) != 0) return;
    take_configure_name(text.data + name_part_start(text));
    report(text, " Configure loaded.");
}

void directory_dialog() {
    Text<51> answer = prompt_text("Directory {* or ? = List Files}", 35, "all", "");
    PathText pattern;
    pattern.set(answer.empty() ? "*.*" : answer.c_str());
    list_files(pattern);
}
