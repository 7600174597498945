// The choice menu of an option and the actions of its choices: print the
// codes, show them in a box of one or three lines, show the choice's help,
// push them into the keyboard buffer, or run them as a command.
#pragma once
#include <stdint.h>

// Shows the choices of an option, refreshes the option's shown value, asks
// for Code-2 when the choice wants it, then carries out the choice's action.
void run_choice_menu(int option);
// Carries out the action of choice c of option o.
void perform_action(int option, int choice);
// Pushes one keystroke per character of text into the BIOS keyboard buffer:
// a special key (SPECIAL_KEY_MARK) goes as character 0 with its scan code;
// with no scan codes every character goes with scan code 0. Keystrokes past
// the buffer's room are held and follow as it empties (held_keys.h). Asks
// the menus to close.
void stuff_keystrokes(const char* text, const uint8_t* scan_codes);
// True when printer 0 is ready; otherwise the bell and a warning box.
bool printer_ready();
