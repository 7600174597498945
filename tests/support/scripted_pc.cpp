/*
 * Runs the program against a virtual PC whose keyboard is a queue filled beforehand. When the
 * program wants a key the queue cannot give, or asks to leave, an exception unwinds it back to the
 * test, and run turns either one into a number. The virtual screen and machine are reached through
 * free functions, not through the ScriptedPc, so only one should be alive at a time.
 */
#include "support/scripted_pc.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/vpc/dos_files.h"
#include "screen/screen.h"
#include "startup/program.h"

namespace test {

uint16_t key_for_char(char c) {
    if (c == ' ') return KEY_SPACE;
    if (c == '\r') return KEY_ENTER;
    return typed_key(c);
}

vpc::KeyEvent ScriptedHost::wait_key() {
    // Called before the queue is checked, so the wait that ends in OutOfKeys is seen too: with two
    // keys queued and a third wanted, the callback gets 0, 1 and 2.
    if (on_key_read) on_key_read(keys_read);
    if (keys.empty()) throw OutOfKeys{};
    ++keys_read;
    vpc::KeyEvent event = keys.front();
    keys.pop_front();
    return event;
}

void ScriptedHost::type(const std::string& text) {
    for (char c : text) press(key_for_char(c));
}

ScriptedPc::ScriptedPc() {
    // mkdtemp writes the name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/qdk-test-XXXXXX";
    directory = mkdtemp(pattern);
    vpc::power_on(directory);
    vpc::attach_host(&host);
    init_model();
    drop_held_keystrokes();
    for (vpc::FailingCall call : {vpc::FailingCall::WRITE, vpc::FailingCall::COMMIT, vpc::FailingCall::RENAME})
        vpc::fail_nth_call(call, 0);
}

ScriptedPc::~ScriptedPc() {
    // Detached first, because the host is a member and goes away with this object.
    vpc::attach_host(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

int ScriptedPc::run(const std::vector<std::string>& arguments) {
    std::vector<const char*> pointers;
    for (auto& argument : arguments) pointers.push_back(argument.c_str());
    try {
        return program_main(int(pointers.size()), pointers.data());
    } catch (const ProgramExit& exit) {
        return exit.code;
    } catch (const OutOfKeys&) {
        return -1;
    }
}

std::string ScriptedPc::text(int column, int row, int length) const {
    return vpc::screen_row(row).substr(column, length);
}

uint8_t ScriptedPc::attribute(int column, int row) const {
    // A cell holds its attribute in the high byte and its character in the low one: 0x1B41 is
    // attribute 0x1B and character 0x41.
    return uint8_t(vpc::screen_cell_at(column, row) >> 8);
}

uint8_t ScriptedPc::character(int column, int row) const {
    return uint8_t(vpc::screen_cell_at(column, row));
}

int ScriptedPc::attribute_of_range(int column, int row, int length) const {
    // Held as an int so that -1 differs from every attribute, 0 to 255.
    int shared = attribute(column, row);
    for (int i = 1; i < length; ++i)
        if (attribute(column + i, row) != shared) return -1;
    return shared;
}

void write_host_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    // A file that cannot be opened gives "", just as an empty one does.
    bytes << in.rdbuf();
    return bytes.str();
}

ScreenLog::ScreenLog(ScriptedPc& pc) {
    // This replaces any callback set earlier and holds a pointer to the log, so the log must stay
    // in place and alive while keys are still read.
    pc.host.on_key_read = [this](int) {
        std::string screen;
        for (int r = 0; r < 25; ++r) screen += vpc::screen_row(r) + "\n";
        screens.push_back(screen);
    };
}

bool ScreenLog::showed(const std::string& text) const {
    for (auto& screen : screens)
        if (screen.find(text) != std::string::npos) return true;
    return false;
}

bool screen_shows(ScriptedPc& pc, const std::string& text) { return row_showing(pc, text) >= 0; }

int row_showing(ScriptedPc& pc, const std::string& text) {
    for (int row = 0; row < 25; ++row)
        if (pc.row(row).find(text) != std::string::npos) return row;
    return -1;
}

std::vector<uint16_t> typed(const std::string& text) {
    std::vector<uint16_t> keys;
    for (char c : text) keys.push_back(key_for_char(c));
    return keys;
}

std::vector<uint16_t> joined(std::initializer_list<std::vector<uint16_t>> parts) {
    std::vector<uint16_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

void answer(ScriptedPc& pc, const std::string& text, size_t max_length) {
    pc.host.press(KEY_DOWN);
    pc.host.type(text);
    // With a max_length of 11, "123" queues Down, three keys and Return, while eleven digits queue
    // no Return, which would otherwise be left for whatever reads next.
    if (text.size() < max_length) pc.host.press(KEY_ENTER);
}

}  // namespace test
