#include "startup/program.h"

#include "configure/save_and_load.h"
#include "menu/popup_menus.h"
#include "platform/common/dos_paths.h"
#include "platform/platform.h"
#include "screen/menu_box.h"
#include "screen/message_box.h"
#include "screen/screen.h"
#include "resident/resident.h"

namespace {

constexpr char RESIDENT_SWITCH[] = "/r";
constexpr char PROGRAM_FILE_NAME[] = "QDK.EXE";
constexpr uint16_t SEARCH_CAPACITY = 128;

// The longer path a search can give, before it is cut to its directory.
typedef Text<SEARCH_CAPACITY> SearchPath;

bool found_along_path(const char* name, SearchPath& found) {
    if (!search_command_path(name, found.data, found.capacity)) return false;
    text_to_upper(found.data);
    return true;
}

// The directory of a found path that ends in name, if it fits a directory field.
void take_directory(const SearchPath& found, const char* name, Text<NAME_CAPACITY>& directory) {
    if (text_find(found, name) < 0) return;
    uint16_t length = found.length() - text_length(name);
    if (length <= directory.capacity) directory.set_part(found, length);
}

// A configure name with a drive or a directory in it ("C:\SUB\MENU",
// "..\MENUS\WORK", "A:MENU") lies where DOS finds it: its directory, made
// full against that drive's current directory, becomes configure_directory,
// and the configure name is the name part alone. False when the name has no
// directory or the directory cannot be made full (no such drive, too long):
// the name is then taken as it was typed.
bool take_configure_directory(const char* name, Text<NAME_CAPACITY>& directory) {
    uint16_t start = name_part_start(name);
    if (start == 0) return false;
    Text<DOS_PATH_CAPACITY> part, full;
    part.set_part(name, start);
    if (!dos_full_path(part, full.data, full.capacity)) return false;
    uint16_t length = full.length();
    if (full.data[length - 1] != '\\') full.append_char('\\');
    if (full.length() > directory.capacity) return false;
    directory.set(full);
    return true;
}

void start_box(const char* item) {
    const char* const items[1] = {item};
    list_box(PRODUCT_TITLE, items, EMPTY_VALUES, "c", 1);
}

}  // namespace

CommandLine read_command_line(int argument_count, const char* const* arguments) {
    CommandLine line = {"", false};
    for (int i = 0; i < argument_count && i < 2; ++i) {
        const char* argument = arguments[i];
        if (text_equal(argument, RESIDENT_SWITCH))
            line.resident = true;
        else if (argument[0] != 0)
            line.configure_name = argument;
    }
    return line;
}

void locate_configure_directory() {
    SearchPath found;
    if (found_along_path(run_state.help_file_name, found)) {
        text_to_upper(run_state.help_file_name.data);
        take_directory(found, run_state.help_file_name, run_state.configure_directory);
    }
}

void locate_help_beside_configure() {
    SearchPath help, found;
    help.set(run_state.configure_directory);
    help.append(run_state.help_file_name);
    if (found_along_path(help, found)) text_to_upper(run_state.help_file_name.data);
}

void locate_program_directory() {
    SearchPath found;
    if (found_along_path(PROGRAM_FILE_NAME, found))
        take_directory(found, PROGRAM_FILE_NAME, run_state.program_directory);
}

int program_main(int argument_count, const char* const* arguments) {
    record_start_cursor();
    set_missing_code_report(file_message);
    resident_startup(show_main_menu);
    init_model();
    run_state.program_directory = current_directory_text();
    if (run_state.program_directory.empty()) {
        print_line("Current directory too long\n");
        return 1;
    }
    run_state.configure_directory = run_state.program_directory;
    set_screen_tag(PRODUCT_TITLE);

    CommandLine line = read_command_line(argument_count, arguments);
    if (line.configure_name[0] != 0) {
        const char* name = line.configure_name;
        bool has_directory = take_configure_directory(name, run_state.configure_directory);
        if (has_directory) name += name_part_start(name);
        // The extensions are appended even to a name that has one.
        if (text_length(name) + 4 > NAME_CAPACITY) {
            print_line("Configure name too long\n");
            return 1;
        }
        run_state.help_file_name.set(name);
        run_state.help_file_name.append(".qdh");
        run_state.configure_file_name.set(name);
        run_state.configure_file_name.append(".qdc");
        if (has_directory)
            locate_help_beside_configure();
        else
            locate_configure_directory();
    }
    // The program's own help lies in its directory, which is needed with or
    // without a configure name.
    locate_program_directory();
    // The configure file named on the command line; a failure is shown in a
    // box and the program goes on with the model as it is.
    if (line.configure_name[0] != 0) load_configure(run_state.configure_file_name);

    if (line.resident) {
        hide_cursor();
        if (is_already_loaded()) {
            start_box("Press Return (TSR MODE already loaded) ");
            restore_start_cursor();
            return 0;
        }
        run_state.resident = 1;
        // The box names F10 whatever hot key the configure file set.
        start_box("Press return  (TSR MODE Hot key--> F10)");
        restore_start_cursor();
        install_resident();
    }

    hide_cursor();
    start_box("Press Return (NON-TSR MODE) ");
    show_main_menu();
    restore_start_cursor();
    return 0;
}
