// The one-item message box of errors and reports: the title says what
// happened, the single item "<C> Continue" closes it.
#pragma once
#include "model/text.h"
#include "screen/menu_box.h"

// The longest title a box can carry and still fit the screen.
constexpr uint16_t WIDEST_TITLE = 75;

// A message box with title and the single item "<C> Continue", in the
// style given or the style of the screen in use.
void message_box(const char* title, const BoxStyle& style);
void message_box(const char* title);
// A box with title and the items "<C> Continue" and "<A> Abort": true for
// Continue; Abort, Esc or anything else is false. A help request in it
// opens no help.
bool continue_box(const char* title);
// The box "[" + path + "]" followed by what.
void file_message(const char* path, const char* what, const BoxStyle& style);
void file_message(const char* path, const char* what);
// The text, or when it is longer than room "..." and its end, to fill room.
Line shown_end(const char* text, int room);
// before + "[" + path + "]" + after; a path that would make the title
// wider than the screen is shown by its end, after "...".
Line file_title(const char* before, const char* path, const char* after);
