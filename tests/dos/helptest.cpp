// HELPTEST NAME WORDS: runs the help viewer in help edit mode on the help
// file NAME in C:\ for the search words WORDS, as the configure screens do
// for an option's or a choice's help. Its boxes wait for keys as in the
// program, so KEYDRV runs it.
#include "help/help_viewer.h"
#include "platform/platform.h"
#include "startup/program.h"

int program_main(int argument_count, const char* const* arguments) {
    if (argument_count != 2) {
        write_standard_output("usage: HELPTEST NAME WORDS\n", 27);
        return 2;
    }
    init_model();
    run_state.configure_directory.set("C:\\");
    run_state.help_file_name.set(arguments[0]);
    run_state.help_topic.set(arguments[1]);
    run_state.help_edit_mode = 1;
    show_help(arguments[0], HELP_ON_REQUEST);
    return 0;
}
