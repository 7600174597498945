// build/qdk: the program on the virtual PC, shown in the terminal it was
// started from.
//
// Drive C: is the current directory. The environment variable QDK_DRIVES
// mounts more drives: "D=/some/dir;E=/other/dir" (a letter, "=", a host
// directory; entries separated by ";"). The directory of the program itself
// gets the next free letter when it lies outside C:.
//
// A configure name given as a host path that the DOS view cannot reach from
// C: (an absolute path, or one that climbs with "..") is handed to the
// program as the DOS path of that file, on a drive mounted on its directory
// when no drive holds it: build/qdk /home/me/menus/work reads D:\work.qdc.
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminfo.h"
#include "platform/vpc/vpc.h"
#include "startup/program.h"

namespace {

int fail(const std::string& message) {
    fprintf(stderr, "qdk: %s\n", message.c_str());
    return 1;
}

// The glyphs go out as UTF-8 whatever the user's locale says of its charset.
void use_utf8_locale() {
    setlocale(LC_ALL, "");
    const char* charset = nl_langinfo(CODESET);
    if (charset && strcmp(charset, "UTF-8") == 0) return;
    if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "en_US.UTF-8");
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

bool screen_too_small() {
    struct winsize size;
    int height = 0, width = 0;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row && size.ws_col) {
        height = size.ws_row;
        width = size.ws_col;
    } else {
        height = terminal::terminfo::number("lines");
        width = terminal::terminfo::number("cols");
    }
    return height < SCREEN_ROWS || width < SCREEN_COLUMNS;
}

// Whether an argument is a host path that C: cannot name: "/R" and "/r" are
// the program's own (a name at the root of C:, and the resident switch).
bool needs_host_path(const std::string& argument) {
    if (argument.rfind("../", 0) == 0 || argument.find("/../") != std::string::npos) return true;
    return argument.size() > 1 && argument[0] == '/' && argument.find('/', 1) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return fail("standard input and output must be a terminal");
    use_utf8_locale();
    std::string reason;
    if (!terminal_usable(reason)) return fail(reason);

    char directory[PATH_MAX];
    if (!getcwd(directory, sizeof directory)) return fail("cannot read the current directory");
    vpc::power_on(directory);
    if (const char* drives = getenv("QDK_DRIVES")) {
        std::string error;
        if (!vpc::mount_drives(drives, error)) return fail("QDK_DRIVES: " + error);
    }
    vpc::install_program("/proc/self/exe");
    // A terminal smaller than 80 x 25 is no 80-column text mode: the program
    // says so at its first box, as it does for 40-column video modes.
    if (screen_too_small()) vpc::set_video_mode(1);

    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (std::string& argument : arguments) {
        std::string dos_path;
        if (needs_host_path(argument) && vpc::dos_path_of_host(argument, dos_path))
            argument = dos_path;
    }
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());

    static terminal::TerminalHost host;
    vpc::attach_host(&host);
    terminal::install_signal_handlers();
    int code = program_main(int(pointers.size()), pointers.data());
    host.finish(code);
}
