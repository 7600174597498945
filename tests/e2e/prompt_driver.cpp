// The program's own prompt (prompt_text) shown through the real terminal
// front end, for the end-to-end tests of what reaches a line being edited:
// it asks for one text and prints it in brackets once the prompt closes.
#include <limits.h>
#include <locale.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminfo.h"
#include "platform/vpc/vpc.h"
#include "screen/prompt.h"
#include "screen/screen.h"

int main() {
    setlocale(LC_ALL, "");
    char directory[PATH_MAX];
    if (!terminal::terminfo::load(nullptr, STDOUT_FILENO) || !getcwd(directory, sizeof directory))
        return 2;
    vpc::power_on(directory);
    static terminal::TerminalHost host;
    vpc::attach_host(&host);
    terminal::install_signal_handlers();
    hide_cursor();
    Text<51> typed = prompt_text("Type or paste", 30, "all", "");
    std::string shown = "[" + std::string(typed.data) + "]\n";
    write_standard_output(shown.data(), uint16_t(shown.size()));
    host.finish(0);
}
