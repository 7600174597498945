// decode_key_code on any text, and the text encode_key_code makes of the result.
#include <string.h>

#include <string>

#include "files/configure_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), size);
    KeyCode code = decode_key_code(value.c_str());
    if (code.text.data[KEY_CODE_LENGTH] != 0) __builtin_trap();
    FileLine text = encode_key_code(code);
    if (text.length() > 16 * 17) __builtin_trap();
    return 0;
}
