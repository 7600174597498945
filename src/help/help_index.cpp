/*
 * Opens the help file, begins its index and writes it; the first step to fail ends the work with a
 * message box.
 */
#include "help/help_index.h"

#include "files/help_file.h"
#include "screen/message_box.h"
#include "screen/status_box.h"

void reindex_help(const char* help_file_name, const char* not_written) {
    static const char STATUS[] = "Re-Indexing......";
    PathText help_path = help_path_in(run_state.configure_directory, help_file_name);
    HelpFileOpen opened = open_help_file(text_input, help_path);
    if (opened != HELP_FILE_OPENED) {
        file_message(help_path, help_file_problem(opened));
        return;
    }
    if (!begin_index(help_path)) {
        message_box(not_written);
        return;
    }
    show_status(STATUS);
    bool written = write_index(help_path);
    // The status box goes on success and failure alike, before a failure box can open.
    hide_status(STATUS);
    if (!written) message_box(not_written);
}
