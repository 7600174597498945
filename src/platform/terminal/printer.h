// The printer of build/qdk, named by the environment variable QDK_PRINTER:
//
//   unset            the command "lp", when it is on the PATH; else no printer
//   ">FILE"          the text is appended to FILE (created when missing);
//                    ">>FILE" is the same, and spaces after the ">" are skipped
//   ""               no printer
//   anything else    a command, run by /bin/sh, that reads the text on its
//                    standard input: "lp -d office", "lpr -P laser"
//
// The printer is ready when the file can be opened for appending, or when the
// command's first word is a program that can be started (a path to an
// executable file, or a name found on the PATH). Otherwise int 17h reports an
// I/O error, and the program says the printer is not ready.
//
// The program's text is in code page 437: it reaches the printer as UTF-8,
// each code above 7Fh as its glyph; the codes below 80h (line ends, form feed
// and the other controls included) go as they are. Text for a command is
// gathered and handed over as one job when the program next waits for a key
// (or ends), so that one print action is one job; the command's own messages
// ("request id is ...") are dropped, so they never scribble on the screen.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace terminal {

// The int 17h status bytes: selected and not busy, or an I/O error.
constexpr uint8_t PRINTER_READY = 0x90;
constexpr uint8_t PRINTER_NOT_READY = 0x08;

class Printer {
public:
    // The setting's value, null when it is not set.
    explicit Printer(const char* setting);

    uint8_t status() const;
    // Code page 437 text into the current job; false when it cannot be
    // printed (no printer, the file cannot be written).
    bool write(const char* text, size_t length);
    // Hands the text written since the last job to the printer command.
    void end_job();

    // What the setting names, for the tests: a command line or a file, or nothing.
    const std::string& command() const { return command_; }
    const std::string& file() const { return file_; }

private:
    std::string command_;   // run by /bin/sh; "" for none
    std::string file_;      // appended to; "" for none
    std::string job_;       // UTF-8 text waiting for the command
    std::vector<pid_t> started_;   // commands not yet reaped
};

// The program a command's first word names, as the shell would find it: the
// word itself when it holds a slash, else the first executable file of that
// name in a directory of PATH. "" when there is none.
std::string find_program(const std::string& word);

}  // namespace terminal
