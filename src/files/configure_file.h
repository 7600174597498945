// The configure file: one whole Configure as text lines of key=value, its
// writer and its reader, and the text form of recorded key codes. The boxes
// around a save or a load are shown by configure/save_and_load.
#pragma once
#include "files/text_file.h"
#include "model/model.h"

// Each key of code as its character (32 to 126) or as a braced key name
// with a modifier prefix, such as {CTRL-ALT-F1}.
FileLine encode_key_code(const KeyCode& code);
// The key code a text of that form stands for; at most 16 keys are kept.
KeyCode decode_key_code(const char* value);
// The same; cut tells whether keys past the 16th were left out.
KeyCode decode_key_code(const char* value, bool& cut);

// The directory a name with ":\" lies in (the name up to and including its
// last backslash: for D:\MENU.QDC the root, D:\) and its file name. False
// when the name has no ":\": it lies in configure_directory, and file_name is
// the name itself.
bool directory_of(const char* name, Text<NAME_CAPACITY>& directory, const char*& file_name);

// Writing the model to name (a path that begins with a drive), in two steps
// so that the caller can show that it runs: begin_configure_write checks the
// name and begins the rewrite of path; false when the name does not fit or
// the file cannot be written. finish_configure_write writes the model and
// puts the file in place; false when it failed, the old file then being
// kept whole.
bool begin_configure_write(const char* name, PathText& path);
bool finish_configure_write(const PathText& path);

// Reading name (a bare name is looked for in configure_directory) into the
// model, in two steps: open_configure_read is true when name is a configure
// file, now open; finish_configure_read reads every setting and is false
// when a read failed part of the way (what was read is in the model). A
// value longer than its field is cut to the field: cut_field_count tells how
// many were, cut_fields_text names the first and how many more.
bool open_configure_read(const char* name);
bool finish_configure_read();
uint16_t cut_field_count();
Line cut_fields_text();
