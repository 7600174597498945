// The help file and its index: a new help file, and the rebuilding of the
// index from the help file.
#pragma once
#include "files/text_file.h"

// A marker line opens a help section: it holds "||" and is longer than 4.
bool is_marker_line(const char* line);
// The same for the line just read from file, faster: the line reader tells
// whether the line holds a bar at all, which most lines of a help file do not.
bool is_marker_line_read(const TextFile& file, const char* line);

// The path of a help file: the directory followed by the name, or the name
// alone when it has a drive and directory of its own (a configure name given
// with its directory on the command line).
PathText help_path_in(const char* directory, const char* help_file_name);

// The key of a marker line: the line without its first two and last two
// characters.
FileLine marker_key(const char* line);

// The index file of a help path: its last 4 characters (".qdh") become
// ".qdx". A name shorter than that gets ".qdx" appended, so the index stays
// beside it.
PathText index_path_of(const PathText& help_path);

// Opens the help file at path for reading and reads its header line. For a
// file that is missing or cannot be read, or whose first line lacks
// "!!QDH!!", nothing stays open.
enum HelpFileOpen : uint8_t {
    HELP_FILE_OPENED,
    HELP_FILE_MISSING,
    HELP_FILE_UNREADABLE,
    HELP_FILE_NOT_HELP,
};
HelpFileOpen open_help_file(TextFile& file, const char* path);
// What the box after a failed open says behind the file's path.
const char* help_file_problem(HelpFileOpen status);

// Writes the twelve lines of a new help file at path. False when it could
// not be written whole (an existing file at path then stays as it was).
bool create_help_file(const char* path);

// Rebuilding the index of the help file at help_path, opened in text_input
// by open_help_file, in two steps so that the caller can show that it runs:
// begin_index begins the rewrite of the index, false when it cannot be
// rewritten (the help file is closed then); write_index reads the help file
// through and puts the index in place, false when the help file could not
// be read to its end or the index not written (the old index then stays).
bool begin_index(const PathText& help_path);
bool write_index(const PathText& help_path);

// A help edit writes the new help file once and gets its copy and its index
// from the same bytes, so that the old file is read once: start_indexing
// begins the rewrite of the index of help_path and watches what text_output
// writes from then on, each block also going to copy (NO_FILE: none). False
// when the index cannot be rewritten (nothing is watched then).
// finish_indexing ends the watch: with written, the help file reached its
// place and the index, with the same entries write_index makes, is put in
// place; false when it was not (the old index then stays). The copy went
// whole when copy_written.
// In real mode the resident copy keeps every buffer of the program, and a
// third file buffer would not fit its budget; DOS help files are small. There
// the copy and the index are made from the new file after it was written.
#ifndef QDK_REAL_MODE
bool start_indexing(const PathText& help_path, FileHandle copy);
bool finish_indexing(const PathText& help_path, bool written);
extern bool copy_written;
#else
inline bool start_indexing(const PathText&, FileHandle) { return false; }
inline bool finish_indexing(const PathText&, bool) { return false; }
constexpr bool copy_written = true;
#endif
