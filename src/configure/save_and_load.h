// Saving and loading a configure file as the user sees it: the status box
// while it runs, the boxes when it fails, and what the configuration is
// called afterwards.
#pragma once

// Writes the model to name (a path that begins with a drive), makes sure the
// help file exists and re-indexes it. Shows "Error. Not saved." on failure,
// leaving the old file and every name as they were.
void save_configure(const char* name);
// Reads name (a bare name is looked for in configure_directory) into the
// model. Returns 0, or -1 when it is no configure file (the box was shown).
// A value longer than its field is cut to the field; one box then names the
// first such field and how many were cut, and the next save asks first.
int load_configure(const char* name);
// The configuration is now file_name (no directory): its help file name is
// the same with the last letter made "h".
void take_configure_name(const char* file_name);
