/*
 * Builds the program's short messages from list boxes of one or two items, and shortens long paths
 * so that they fit in a title.
 */
#include "screen/message_box.h"

#include "model/model.h"
#include "screen/menu_box.h"

void message_box(const char* title, const BoxStyle& style) {
    static const char* const items[1] = {"<C> Continue"};
    list_box(title, items, EMPTY_VALUES, "c", 1, style);
}

void message_box(const char* title) { message_box(title, screen_style()); }

bool continue_box(const char* title) {
    static const char* const items[2] = {"<C> Continue", "<A> Abort"};
    // Only Continue gives true; Esc, Left and a box that could not be placed count as Abort. Abort
    // is highlighted first, so Return alone gives false.
    return list_box(title, items, EMPTY_VALUES, "ca", 2).is_item(0);
}

Line shown_end(const char* text, int room) {
    int length = text_length(text);
    Line shown;
    shown.clear();
    // With room 13, "C:\DATA\REPORT.TXT" (18 characters) becomes "...REPORT.TXT". With room 3 or
    // less the text stays whole.
    if (length > room && room > 3) {
        shown.set("...");
        text += length - (room - 3);
    }
    shown.append(text);
    return shown;
}

Line file_title(const char* before, const char* path, const char* after) {
    Line title;
    title.set(before);
    title.append("[");
    // The 2 is for the brackets.
    title.append(shown_end(path, WIDEST_TITLE - text_length(before) - text_length(after) - 2));
    title.append("]");
    title.append(after);
    return title;
}

void file_message(const char* path, const char* what, const BoxStyle& style) {
    message_box(file_title("", path, what), style);
}

void file_message(const char* path, const char* what) { file_message(path, what, screen_style()); }
