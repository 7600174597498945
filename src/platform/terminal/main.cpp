// build/qdk: the program on the virtual PC, shown in the terminal it was
// started from.
//
// Drive C: is the current directory. The environment variable QDK_DRIVES
// mounts more drives: "D=/some/dir;E=/other/dir" (a letter, "=", a host
// directory; entries separated by ";"). The program's own directory (where
// its help file lies: beside it, or the share directory of an installation)
// gets the next free letter when it lies outside C:.
//
// Configure names are taken as a shell completes them (arguments.h); --help,
// -h and --version are answered before anything else (usage.h). --tmux PANE
// runs the menus in a tmux pop-up for that pane, --tmux-binding prints the
// line of tmux.conf that opens it (tmux_popup.h).
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/arguments.h"
#include "platform/terminal/program_home.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/tmux_popup.h"
#include "platform/terminal/usage.h"
#include "platform/vpc/vpc.h"
#include "startup/program.h"

namespace {

int fail(const std::string& message) {
    fprintf(stderr, "qdk: %s\n", message.c_str());
    return 1;
}

// False, with the reason, when TERM names no terminal that can show the screen.
bool terminal_usable(std::string& reason) {
    const char* type = getenv("TERM");
    if (!type || !*type) {
        reason = "TERM is not set";
        return false;
    }
    if (!terminal::terminfo::load(type, STDOUT_FILENO)) {
        reason = std::string("the terminal type \"") + type + "\" is not known (TERM)";
        return false;
    }
    if (terminal::terminfo::text("cup").empty() || terminal::terminfo::flag("hc")) {
        reason = std::string("the terminal \"") + type + "\" cannot place the cursor";
        return false;
    }
    return true;
}

// The front end: in a tmux pop-up, one that hands the keys to the pane.
terminal::TerminalHost& host_for(const terminal::TmuxRequest& tmux) {
    if (tmux.kind == terminal::TmuxRequest::POPUP) {
        static terminal::TmuxPopupHost popup(tmux.pane);
        return popup;
    }
    static terminal::TerminalHost host;
    return host;
}

std::string program_path() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string("qdk");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The program's own files: beside it, or in the share directory it was
    // installed with.
    std::string home = terminal::program_home("/proc/self/exe");
    if (int code; terminal::answer_option(arguments, terminal::program_help_file(home), code))
        return code;
    terminal::TmuxRequest tmux;
    std::string reason;
    if (!terminal::take_tmux_request(arguments, tmux, reason)) return fail(reason);
    if (tmux.kind == terminal::TmuxRequest::POPUP) {
        terminal::TmuxPane pane;
        reason = terminal::find_tmux_pane(tmux.pane, pane);
        if (!reason.empty()) return fail(reason);
        // The pop-up works in the pane's directory, as a program started there.
        terminal::keep_names_from_here(arguments);
        if (chdir(pane.directory.c_str()) != 0)
            return fail("cannot enter the pane's directory " + pane.directory);
    }
    if (tmux.kind != terminal::TmuxRequest::BINDING) {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
            return fail("standard input and output must be a terminal");
        // The locale's character set decides how the PC's glyphs are drawn.
        setlocale(LC_ALL, "");
        if (!terminal_usable(reason)) return fail(reason);
    }

    char directory[PATH_MAX];
    if (!getcwd(directory, sizeof directory)) return fail("cannot read the current directory");
    vpc::power_on(directory);
    if (const char* drives = getenv("QDK_DRIVES")) {
        std::string error;
        if (!vpc::mount_drives(drives, error)) return fail("QDK_DRIVES: " + error);
    }
    vpc::install_program("/proc/self/exe", home);
    // Started in the shell of a resident copy: the machine shows that copy.
    if (terminal::resident_copy_alive()) vpc::add_outside_copy();
    if (tmux.kind == terminal::TmuxRequest::BINDING)
        return terminal::print_tmux_binding(tmux.binding, program_path());

    for (std::string& argument : arguments) argument = terminal::configure_argument(argument);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());

    terminal::TerminalHost& host = host_for(tmux);
    vpc::attach_host(&host);
    // The hot key the configure file set, read when the resident shell starts.
    host.hot_key = [] { return std::pair{configure.hot_key.scan_code, configure.hot_key.mask}; };
    terminal::install_signal_handlers();
    host.wait_for_room();
    int code = program_main(int(pointers.size()), pointers.data());
    host.finish(code);
}
