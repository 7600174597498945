// Help files for the tests of the help viewer and help editing: written from
// lines into drive C: and indexed by the program's own re-indexing, and the
// sections a run of the viewer showed, read back from the screens.
#pragma once
#include <string>
#include <vector>

#include "help/help_viewer.h"
#include "support/scripted_pc.h"

namespace test {

// The lines, each followed by CR LF.
std::string help_text(const std::vector<std::string>& lines);
// Writes the lines as the help file name in C:\ (the configure directory)
// and re-indexes it.
void write_help_file(ScriptedPc& pc, const std::string& name, const std::vector<std::string>& lines);
// The configure and program directories on C:\, as start-up sets them.
void use_drive_c_directories();

// Runs show_help on the help file name with the keys; true when the viewer
// ended, false when it was still waiting for a key. A viewer still waiting
// has its files open: their number goes to open_files, then they are closed.
bool run_viewer(ScriptedPc& pc, const std::string& name, const std::vector<uint16_t>& keys,
                int* open_files = nullptr, HelpOpening opening = HELP_ON_REQUEST);

// The key line ("{key}") of the help box on each screen the log holds, in
// order; "" for a screen without a help box.
std::vector<std::string> sections_shown(const ScreenLog& log);
// The same, with the screens without a help box and repeats of one box left out.
std::vector<std::string> boxes_shown(const ScreenLog& log);

}  // namespace test
