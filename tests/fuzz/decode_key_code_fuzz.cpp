// decode_key_code on any text, and the text encode_key_code makes of the
// result, which must read back as the same keys: the same characters, scan
// codes and modifier prefixes. F1 to F10 with a modifier come back as the
// code the PC gives for that modifier with the key.
#include <string.h>

#include <string>

#include "files/configure_file.h"
#include "platform/bios_keys.h"

namespace {

// Ctrl and Alt, else Shift: the modifiers a braced key is written with.
int modifiers(uint8_t flags) {
    if (flags & 0x0C) return flags & 0x0C;
    return flags & 0x03 ? 0x03 : 0;
}

uint8_t function_key_code(uint8_t scan, uint8_t flags) {
    if (scan < SCAN_F1 || scan > SCAN_F10) return scan;
    int offset = scan - SCAN_F1;
    if (flags & 0x08) return uint8_t(SCAN_ALT_F1 + offset);
    if (flags & 0x04) return uint8_t(SCAN_CTRL_F1 + offset);
    if (flags & 0x03) return uint8_t(SCAN_SHIFT_F1 + offset);
    return scan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), size);
    KeyCode code = decode_key_code(value.c_str());
    if (code.text.data[KEY_CODE_LENGTH] != 0) __builtin_trap();
    FileLine text = encode_key_code(code);
    if (text.length() > 16 * 21) __builtin_trap();
    KeyCode again = decode_key_code(text);
    if (strcmp(again.text, code.text) != 0) __builtin_trap();
    for (int i = 0; code.text.data[i] != 0; ++i) {
        uint8_t character = uint8_t(code.text.data[i]);
        if (character >= 32 && character <= 126) continue;   // written as itself: no scan code
        if (again.scan_codes[i] != function_key_code(code.scan_codes[i], code.shift_flags[i]))
            __builtin_trap();
        if (modifiers(again.shift_flags[i]) != modifiers(code.shift_flags[i])) __builtin_trap();
    }
    return 0;
}
