// Help editing: deletes the section the viewer shows, replaces it with the
// lines as edited, inserts them as a new section after or before it, or
// appends them at the end of the configuration's help file; then re-indexes.
#pragma once

enum AlterKind : int {
    ALTER_DELETE = 1,
    ALTER_REPLACE = 2,
    ALTER_INSERT = 3,
    ALTER_APPEND = 4,
};

// Asks for confirmation, makes the change and re-indexes. Delete, replace
// and insert (and an append to a file whose text ends in a Ctrl-Z) write the
// new help file whole to "qdk.qdt" in configure_directory, then through the
// safe rewrite path in place of the old one: a failure at any step leaves
// the old help file whole. The viewer's open files are closed once the
// change goes ahead. True when the viewer must end: the file was changed or
// a step past the confirmation box failed; false when the user stopped.
bool alter_help(int kind);
