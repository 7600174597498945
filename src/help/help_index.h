// Re-indexing a help file, with the boxes the user sees while it runs and
// when it fails.
#pragma once

// Rebuilds the index of the help file name (no directory) in
// configure_directory. Shows its errors itself; when the index cannot be
// written, the box says not_written.
constexpr char INDEX_NOT_SAVED[] = "Error. Not saved.";
void reindex_help(const char* help_file_name, const char* not_written = INDEX_NOT_SAVED);
