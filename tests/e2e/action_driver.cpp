// Stands in for the program's choice actions in a real terminal: the
// terminal front end and the virtual PC of build/qdk, driven through the
// platform operations an action calls, so that the Linux side of printing,
// commands and keystrokes is tried end to end on its own.
//
//   action_driver command TEXT   paints a known screen, runs TEXT through the
//                                command interpreter, then shows "*" at column
//                                77, row 22 and waits for a key
//   action_driver keys TEXT [NAME...]
//                                leaves TEXT's characters, then the keys named
//                                (Return, F1), in the keyboard buffer and ends
//   action_driver print TEXT     sends TEXT to the printer when it is ready
//   action_driver shift          waits for a key
//   action_driver rewrite NAME   begins a rewrite of the file NAME (a DOS
//                                path), writes a line to its temporary file,
//                                paints the screen and waits for a key; then
//                                puts the new file in place
//
// Each ends by writing what it saw to standard output ("command started",
// "printer status 90", "shift 20 20": before and after the key).
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "files/text_file.h"
#include "platform/bios_keys.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminfo.h"
#include "platform/vpc/vpc.h"

namespace {

void say(const std::string& text) { write_standard_output(text.data(), uint16_t(text.size())); }

std::string hex(int value) {
    char text[8];
    snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Row r: "row NN " and letters, in yellow on blue; the cursor on row 2.
void paint_screen() {
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        char text[SCREEN_COLUMNS + 1];
        snprintf(text, sizeof text, "row %02d ", row);
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            char c = column < 7 ? text[column] : char('a' + (row + column) % 26);
            poke_word(COLOUR_SCREEN_SEGMENT, uint16_t((row * SCREEN_COLUMNS + column) * 2),
                      uint16_t(uint8_t(c) | 0x1E << 8));
        }
    }
    set_cursor_position(0, 2);
}

uint16_t named_key(const std::string& name) {
    if (name == "Return") return KEY_ENTER;
    if (name == "F1") return KEY_F1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setlocale(LC_ALL, "");
    if (argc < 2 || !terminal::terminfo::load(nullptr, STDOUT_FILENO)) return 2;
    char directory[PATH_MAX];
    if (!getcwd(directory, sizeof directory)) return 2;
    vpc::power_on(directory);
    static terminal::TerminalHost host;
    vpc::attach_host(&host);
    terminal::install_signal_handlers();
    std::string action = argv[1];
    if (action == "command" && argc == 3) {
        paint_screen();
        bool started = run_command(argv[2]);
        // As the program's marker box does: the command has ended.
        poke_word(COLOUR_SCREEN_SEGMENT, uint16_t((22 * SCREEN_COLUMNS + 77) * 2), 0x4F00 | '*');
        read_key();
        say(std::string("command ") + (started ? "started" : "not started") + "\n");
    } else if (action == "keys" && argc >= 3) {
        for (const char* c = argv[2]; *c; ++c) store_keystroke(typing_scan(*c), uint8_t(*c));
        for (int i = 3; i < argc; ++i) {
            uint16_t key = named_key(argv[i]);
            store_keystroke(key_scan(key), key_char(key));
        }
    } else if (action == "print" && argc == 3) {
        uint8_t status = printer_status();
        say("printer status " + hex(status) + "\n");
        if (status == vpc::PRINTER_SELECTED + vpc::PRINTER_NOT_BUSY)
            printer_write(argv[2], uint16_t(strlen(argv[2])));
    } else if (action == "shift") {
        uint8_t before = shift_state();
        read_key();
        say("shift " + hex(before) + " " + hex(shift_state()) + "\n");
    } else if (action == "rewrite" && argc == 3) {
        if (!begin_rewrite(text_output, argv[2])) return 3;
        write_line(text_output, "new");
        paint_screen();
        read_key();
        say(finish_rewrite(text_output, argv[2]) ? "rewritten\n" : "not rewritten\n");
    } else {
        return 2;
    }
    exit_program(0);
}
