// The help file and its index: a new help file, and the rebuilding of the
// index from the help file.
#pragma once
#include "files/text_file.h"

// A marker line opens a help section: it holds "||" and is longer than 4.
bool is_marker_line(const char* line);

// Writes the twelve lines of a new help file at path. False when it could
// not be written whole (an existing file at path then stays as it was).
bool create_help_file(const char* path);

// Rebuilds the index of the help file name (no directory) in
// configure_directory. Shows its errors itself; when the index cannot be
// written, the box says not_written.
constexpr char INDEX_NOT_SAVED[] = "Error. Not saved.";
void reindex_help(const char* help_file_name, const char* not_written = INDEX_NOT_SAVED);
