/*
 * Writes a help file into drive C: and indexes it, runs the viewer on it with scripted keys, and
 * reads the help boxes back from logged screens. The directories are set in the global run_state
 * before indexing, which is given only the bare file name. A ScreenLog must exist before
 * run_viewer starts, or there are no screens to read back.
 */
#include "support/help_files.h"

#include <sstream>

#include "files/help_file.h"
#include "help/help_index.h"
#include "help/help_viewer.h"
#include "platform/vpc/dos_files.h"

namespace test {

std::string help_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

void use_drive_c_directories() {
    run_state.configure_directory.set("C:\\");
    run_state.program_directory.set("C:\\");
}

void write_help_file(ScriptedPc& pc, const std::string& name, const std::vector<std::string>& lines) {
    use_drive_c_directories();
    write_host_file(pc.directory + "/" + name, help_text(lines));
    reindex_help(name.c_str());
}

bool run_viewer(ScriptedPc& pc, const std::string& name, const std::vector<uint16_t>& keys, int* open_files,
                HelpOpening opening) {
    for (uint16_t key : keys) pc.host.press(key);
    try {
        show_help(name.c_str(), opening);
        if (open_files) *open_files = vpc::open_file_count();
        return true;
    } catch (const OutOfKeys&) {
        // Counted before the closing below, so that the number is that of the waiting viewer.
        if (open_files) *open_files = vpc::open_file_count();
        text_close(text_input);
        text_close(text_output);
        return false;
    }
}

std::vector<std::string> sections_shown(const ScreenLog& log) {
    std::vector<std::string> keys;
    for (const std::string& screen : log.screens) {
        std::istringstream rows(screen);
        std::string row, key;
        while (std::getline(rows, row)) {
            if (row.find("HELP on {") == std::string::npos) continue;
            // The key is on the row below the title: "{intro}" there is kept with its braces, and
            // a row without a pair leaves "".
            std::getline(rows, row);
            size_t open = row.find('{'), close = row.find('}', open);
            if (open != std::string::npos && close != std::string::npos) key = row.substr(open, close - open + 1);
            break;
        }
        keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> boxes_shown(const ScreenLog& log) {
    std::vector<std::string> boxes;
    // Blanks are skipped before comparing, so "{a}", "", "{a}", "{b}" becomes "{a}", "{b}".
    for (const std::string& key : sections_shown(log))
        if (!key.empty() && (boxes.empty() || boxes.back() != key)) boxes.push_back(key);
    return boxes;
}

}  // namespace test
