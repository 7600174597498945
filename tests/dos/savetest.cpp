// SAVETEST NAME: loads the configure file NAME (a full path) and saves it
// again under that name, as the Save of configure mode does, then reports
// on standard output whether the save went through. Boxes it shows wait for
// keys as in the program, so KEYDRV runs it.
#include "configure/save_and_load.h"
#include "files/configure_file.h"
#include "startup/program.h"

namespace {

void say(const char* text) { write_standard_output(text, text_length(text)); }

}  // namespace

int program_main(int argument_count, const char* const* arguments) {
    if (argument_count != 1) {
        say("usage: SAVETEST NAME\n");
        return 2;
    }
    init_model();
    run_state.configure_directory.set("C:\\");
    if (load_configure(arguments[0]) != 0) {
        say("not loaded\n");
        return 1;
    }
    run_state.configure_changed = 1;
    save_configure(arguments[0]);
    say(run_state.configure_changed ? "not saved\n" : "saved\n");
    return 0;
}
