#include "configure/save_and_load.h"

#include "files/configure_file.h"
#include "files/help_file.h"
#include "help/help_index.h"
#include "screen/message_box.h"
#include "screen/status_box.h"

namespace {

constexpr char SAVING[] = "Saving Configure....";
constexpr char LOADING[] = "Loading Configure....";
constexpr char NOT_SAVED[] = "Error. Not saved.";
// The configure file is in place; only its help index could not be made.
constexpr char INDEX_NOT_REBUILT[] = "Configure saved. Help index not rebuilt.";
// The question before a save of fields the last load cut.
constexpr char CUT_FIELDS_SAVED[] = "Fields were cut at load. Continue saves them cut.";

// Directory rule 2: a name with drive and directory moves configure_directory.
void follow_directory(const char* name) {
    Text<NAME_CAPACITY> directory;
    const char* file_name;
    if (directory_of(name, directory, file_name)) run_state.configure_directory = directory;
}

}  // namespace

void take_configure_name(const char* file_name) {
    run_state.configure_file_name.set(file_name);
    run_state.help_file_name = run_state.configure_file_name;
    uint16_t length = run_state.help_file_name.length();
    if (length > 0) run_state.help_file_name.data[length - 1] = 'h';
}

void save_configure(const char* name) {
    if (run_state.fields_cut && !continue_box(CUT_FIELDS_SAVED)) return;
    PathText path;
    if (!begin_configure_write(name, path)) {
        message_box(NOT_SAVED);
        return;
    }
    show_status(SAVING);
    bool written = finish_configure_write(path);
    hide_status(SAVING);
    if (!written) {
        message_box(NOT_SAVED);
        return;
    }
    follow_directory(name);
    Text<NAME_CAPACITY> directory;
    const char* file_name;
    directory_of(name, directory, file_name);
    take_configure_name(file_name);

    // The help file lives beside the configure file, where re-indexing and
    // the help viewer look for it.
    PathText help_path;
    help_path.set(run_state.configure_directory);
    help_path.append(run_state.help_file_name);
    // Only a help file that is not there is made new: one that exists but
    // cannot be read is the user's, and re-indexing reports it.
    if (!path_exists(help_path)) create_help_file(help_path);
    reindex_help(run_state.help_file_name, INDEX_NOT_REBUILT);
    run_state.configure_changed = 0;
    run_state.fields_cut = 0;
}

int load_configure(const char* name) {
    if (!open_configure_read(name)) {
        file_message(name, " Not a Configure");
        return -1;
    }
    follow_directory(name);
    show_status(LOADING);
    bool read = finish_configure_read();
    hide_status(LOADING);
    run_state.fields_cut = cut_field_count() > 0;
    if (!read) {
        // A read error part of the way: what was read is in the model, which
        // now matches no file.
        run_state.configure_changed = 1;
        file_message(name, " Not a Configure");
        return -1;
    }
    run_state.configure_changed = 0;
    if (run_state.fields_cut) message_box(cut_fields_text());
    return 0;
}
