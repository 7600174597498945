// The virtual PC driven by a script of keys, for unit and scenario tests.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/vpc/vpc.h"

namespace test {

// Thrown when the program ends (exit_program) or when the script runs out of
// keys while the program still waits for one.
struct ProgramExit {
    int code;
};
struct OutOfKeys {};

// The BIOS code a typed character gives on a US keyboard; a character of no
// typing key comes without a scan code, as typed with Alt and the keypad.
uint16_t key_for_char(char c);

class ScriptedHost : public vpc::Host {
public:
    vpc::KeyEvent wait_key() override;
    bool key_ready() override { return !keys.empty(); }
    void bell() override { ++bells; }
    void present() override {
        ++presents;
        if (on_present) on_present();
    }
    [[noreturn]] void leave(int code) override { throw ProgramExit{code}; }
    bool run_command(const std::string& command) override {
        commands.push_back(command);
        return command_starts;
    }
    bool commands_run_while_resident() override { return resident_commands; }
    bool run_command_at_end(const std::string& command) override {
        commands_at_end.push_back(command);
        return run_command(command);
    }
    [[noreturn]] void stay_resident(uint16_t paragraphs, int code) override {
        resident_paragraphs = paragraphs;
        throw ProgramExit{code};
    }

    void press(uint16_t code, uint8_t shift = 0) { keys.push_back({code, shift}); }
    void type(const std::string& text);
    // Called before each key is handed out, with the number of keys read so far.
    std::function<void(int)> on_key_read;
    // Called whenever the program asks for the screen to be shown.
    std::function<void()> on_present;

    std::deque<vpc::KeyEvent> keys;
    int keys_read = 0;
    int bells = 0;
    int presents = 0;
    std::vector<std::string> commands;   // every command the program ran, in order
    std::vector<std::string> commands_at_end;   // those of them it ran as its last act
    bool command_starts = true;          // what run_command answers
    bool resident_commands = false;      // commands run from the resident menus (Linux)
    int resident_paragraphs = -1;        // kept by stay_resident; -1 until it is called
};

// A fresh virtual PC with drive C: on a new empty temporary directory.
class ScriptedPc {
public:
    ScriptedPc();
    ~ScriptedPc();
    ScriptedHost host;
    std::string directory;   // host directory of drive C:

    // Runs the program with these arguments until it ends or runs out of keys;
    // returns the exit code, or -1 when it was still waiting for a key.
    int run(const std::vector<std::string>& arguments);

    std::string row(int r) const { return vpc::screen_row(r); }
    // The text of cells column..column+length-1 of a row.
    std::string text(int column, int row, int length) const;
    uint8_t attribute(int column, int row) const;
    uint8_t character(int column, int row) const;
    // Attribute shared by every cell of the range, or -1 when they differ.
    int attribute_of_range(int column, int row, int length) const;
};

// Host files as bytes, for fixtures and for checking what the program wrote.
void write_host_file(const std::string& path, const std::string& bytes);
std::string read_host_file(const std::string& path);

// The screen rows at every key the program waited for.
struct ScreenLog {
    std::vector<std::string> screens;
    explicit ScreenLog(ScriptedPc& pc);
    bool showed(const std::string& text) const;
};

// Whether any row of the screen holds text.
bool screen_shows(ScriptedPc& pc, const std::string& text);
// The first row of the screen that holds text, or -1: for checks where the
// place of a text matters.
int row_showing(ScriptedPc& pc, const std::string& text);

// The BIOS codes of typed text, and several key lists one after another.
std::vector<uint16_t> typed(const std::string& text);
std::vector<uint16_t> joined(std::initializer_list<std::vector<uint16_t>> parts);

// Keys that clear a prompt's field, type text and end it with Return; a text
// as long as the field ends the edit by itself, without Return.
void answer(ScriptedPc& pc, const std::string& text, size_t max_length);
inline void press_char(ScriptedPc& pc, char c) { pc.host.press(typed_key(c)); }

// Runs a screen to the end of its keys; true when it returned by itself
// with every key taken.
template <class F>
bool run_screen(ScriptedPc& pc, F screen) {
    try {
        screen();
    } catch (const OutOfKeys&) {
        return false;
    }
    return pc.host.keys.empty();
}

}  // namespace test
