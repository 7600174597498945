// The program entry: command line, file names, directories, the default
// model, the configure file named on the command line and the run paths.
#pragma once
#include "files/text_file.h"   // current_directory_text
#include "model/model.h"
#include "resident/held_keys.h"   // top_up_keyboard_buffer, for a front end that hands keys on

// arguments are the command-line arguments after the program name.
// Returns the exit code.
int program_main(int argument_count, const char* const* arguments);

struct CommandLine {
    const char* configure_name;   // "" when none was given
    bool resident;
};
CommandLine read_command_line(int argument_count, const char* const* arguments);

// configure_directory from the help file found along the command path.
void locate_configure_directory();
// For a configure name that came with its directory: the help file's name
// in upper case when it lies in configure_directory, as the search gives it.
void locate_help_beside_configure();
// program_directory: where QDK.EXE is found along the command path.
void locate_program_directory();
