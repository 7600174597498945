#include "support/scripted_pc.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "startup/program.h"

namespace test {

uint16_t key_for_char(char c) {
    static const char row_keys[] = "1234567890-=";
    static const char shifted_digits[] = "!@#$%^&*()_+";
    static const char letters[] = "qwertyuiop" "asdfghjkl" "zxcvbnm";
    static const uint8_t letter_scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                           0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                           0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    uint8_t ch = uint8_t(c);
    for (int i = 0; letters[i]; ++i)
        if (letters[i] == (c | 0x20) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return uint16_t(letter_scans[i] << 8 | ch);
    for (int i = 0; row_keys[i]; ++i)
        if (row_keys[i] == c || shifted_digits[i] == c) return uint16_t((0x02 + i) << 8 | ch);
    switch (c) {
    case ' ': return KEY_SPACE;
    case '\r': return KEY_ENTER;
    case '.': case '>': return uint16_t(0x34 << 8 | ch);
    case ',': case '<': return uint16_t(0x33 << 8 | ch);
    case '/': case '?': return uint16_t(0x35 << 8 | ch);
    case '\\': case '|': return uint16_t(0x2B << 8 | ch);
    default: return uint16_t(0x00 << 8 | ch);   // a character typed by Alt and the keypad
    }
}

vpc::KeyEvent ScriptedHost::wait_key() {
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
    char pattern[] = "/tmp/qdk-test-XXXXXX";
    directory = mkdtemp(pattern);
    vpc::power_on(directory);
    vpc::attach_host(&host);
    init_model();
}

ScriptedPc::~ScriptedPc() {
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
    return uint8_t(vpc::screen_cell_at(column, row) >> 8);
}

uint8_t ScriptedPc::character(int column, int row) const {
    return uint8_t(vpc::screen_cell_at(column, row));
}

int ScriptedPc::attribute_of_range(int column, int row, int length) const {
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
    bytes << in.rdbuf();
    return bytes.str();
}

ScreenLog::ScreenLog(ScriptedPc& pc) {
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

}  // namespace test
