// The save, load and directory dialogs of the Utilities menu and the file
// lister they share.
#pragma once
#include "model/model.h"

void save_configure_dialog();
void load_configure_dialog();
void directory_dialog();

constexpr int LISTED_NAMES = 150;
typedef Text<15> ListedName;
// Shows the files and directories that match pattern, nine to a page, and
// hands back the name picked, or the empty text. A pattern with neither a
// drive nor a backslash gets the current directory in front, in pattern
// as well.
ListedName list_files(PathText& pattern);
// Reads the names that match pattern into names, in the order of the
// directory search, and stops after max of them; returns how many.
int find_names(const char* pattern, ListedName* names, int max);
