// The one-item message box of errors and reports: the title says what
// happened, the single item "<C> Continue" closes it.
#pragma once

// A message box with title and the single item "<C> Continue".
void message_box(const char* title);
// The box "[" + path + "]" followed by what.
void file_message(const char* path, const char* what);
