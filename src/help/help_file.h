// The help file and its index: the status box shown while a file is worked
// on, the one-item message box of file errors, a new help file, and the
// rebuilding of the index from the help file.
#pragma once
#include "help/text_file.h"

// A one-line box in the middle of the screen (rows 12 to 14) holding message.
void show_status(const char* message);
// Removes the status box; message must be the text show_status was given.
void hide_status(const char* message);

// A message box with title and the single item "<C> Continue".
void message_box(const char* title);
// The box "[" + path + "]" followed by what.
void file_message(const char* path, const char* what);

// A marker line opens a help section: it holds "||" and is longer than 4.
bool is_marker_line(const char* line);

// Writes the twelve lines of a new help file at path. False when it could
// not be written whole (an existing file at path then stays as it was).
bool create_help_file(const char* path);

// Rebuilds the index of the help file name (no directory) in
// configure_directory. Shows its errors itself.
void reindex_help(const char* help_file_name);
