/*
 * Answers the options that ask for text instead of a run of the program. The caller hands over its
 * arguments and the path of the help file; the arguments are scanned in order, and the first one
 * recognised decides what goes to standard output and ends the scan. The result tells the caller
 * whether an answer was given, and with it comes the exit code to leave with. No state is kept
 * between calls.
 */
#include "platform/terminal/usage.h"

#include <stdio.h>

#ifndef QDK_VERSION
// Stands in when the build defines no version. A definition from outside must be a quoted string
// too, as it is printed through %s.
#define QDK_VERSION "1.0"
#endif

namespace terminal {

namespace {

constexpr char USAGE[] =
    "Usage: qdk [NAME] [/r]\n"
    "       qdk [NAME] --tmux PANE\n"
    "       qdk --tmux-binding [NAME] [KEY]\n"
    "       qdk --help | -h | --version\n"
    "\n"
    "quillDeskKit: pop-up menus in DOS text mode, in this terminal. A main menu\n"
    "of up to nine options with up to nine choices each; a choice types keys,\n"
    "prints, shows a text or its help, or runs a command. The menus are edited\n"
    "in the program (Configure) and kept in configure files NAME.qdc.\n"
    "\n"
    "  NAME   the configure file NAME.qdc to load, with its help file NAME.qdh;\n"
    "         a file name as the shell completes it (menus/work.qdc) is taken\n"
    "         as it is, and a file anywhere on the disk can be named\n"
    "  /r     resident: starts your shell ($SHELL) and pops the menus up over\n"
    "         it on the hot key (F10); exactly /r, lower case\n"
    "  Of two names the second counts; a third argument is ignored.\n"
    "  --tmux PANE   the menus in a tmux pop-up (tmux 3.2 or later) for the pane\n"
    "         PANE (#{pane_id}, as %3): keystroke choices are typed into PANE,\n"
    "         commands run in its directory\n"
    "  --tmux-binding [NAME] [KEY]   prints the line for ~/.tmux.conf that\n"
    "         binds KEY (else NAME's hot key, else F10) to that pop-up\n"
    "\n"
    "Keys in every menu:\n"
    "  a letter                 picks the entry of that letter\n"
    "  Up Down Space PgUp PgDn  move the highlight (Home, End: first, last)\n"
    "  Return                   picks the highlighted entry (Right: the last one)\n"
    "  Left                     help on the highlighted entry\n"
    "  Esc                      back; in the first menu the quit dialog (q quits)\n"
    "  s, f                     the second menu, and back to the first\n"
    "\n"
    "Settings from the environment:\n"
    "  QDK_DRIVES   more DOS drives, as \"D=/home/me/menus;E=/mnt/usb\"; drive C:\n"
    "               is the directory qdk was started in\n"
    "  QDK_PRINTER  the printer: a command that reads the text (lp when there is\n"
    "               one) or a file to append to\n"
    "  ESCDELAY     milliseconds to wait after Esc for the rest of a key's bytes\n"
    "               (default 100; less makes Esc quicker on a fast link)\n"
    "  TERM         the terminal type, from the terminfo database\n"
    "  LANG, LC_ALL a UTF-8 locale shows the PC's glyphs; any other draws the box\n"
    "               lines with the terminal's line characters, the rest in ASCII\n"
    "\n"
    "The PC's 80 x 25 screen is centred in a larger terminal; a smaller one shows\n"
    "the boxes drawn where they fit, else says the size they need. Configure and\n"
    "help files are in code page 437, as on DOS: iconv -f CP437 -t UTF-8\n"
    "converts one for an editor, iconv -f UTF-8 -t CP437 back.\n";

}  // namespace

// code is set only when the result is true; on false it keeps whatever the caller had in it. An
// empty help_file means that no help file was found.
bool answer_option(const std::vector<std::string>& arguments, const std::string& help_file,
                   int& code) {
    for (const std::string& argument : arguments) {
        // The whole word must match, case included: "--Version" or "--help=x" falls through to the
        // last branch.
        if (argument == "--version") {
            printf("qdk (quillDeskKit) %s\n", QDK_VERSION);
        } else if (argument == "--help" || argument == "-h") {
            // Written with fputs, not as a printf format: the text holds a percent sign ("as %3")
            // that printf would take for a conversion.
            fputs(USAGE, stdout);
            if (help_file.empty())
                printf("\nThe program's own help file qd.qdh is neither beside qdk nor in the\n"
                       "share directory of an installation: help on built-in entries is missing.\n");
            else
                printf("\nThe program's own help file: %s\n", help_file.c_str());
            printf("More in the manual page: man qdk\n");
        } else {
            // Passes over the flush and return below, which both answers share. So {"work",
            // "--version", "--help"} skips "work", prints the version and never reaches "--help".
            continue;
        }
        // Output may still sit in the stdio buffer, so a failed write, on a full disk for
        // instance, may first show here; it turns the exit code into 1.
        code = fflush(stdout) == 0 ? 0 : 1;
        return true;
    }
    return false;
}

}  // namespace terminal
