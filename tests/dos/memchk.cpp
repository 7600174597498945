// MEMCHK: appends to a file what the resident tests look at in memory: the
// four vectors the resident copy hooks, then every memory control block as
// its type, owner and size (hex) with the name DOS keeps in it, and "end".
//
//   MEMCHK FILE
#include "platform/dos/registers.h"
#include "startup/program.h"

namespace {

char text[1024];
uint16_t length;

void put(const char* part) {
    while (*part && length < sizeof text) text[length++] = *part++;
}

void put_hex(uint16_t value) {
    const char* digits = "0123456789ABCDEF";
    char four[5] = {digits[value >> 12], digits[(value >> 8) & 0xF], digits[(value >> 4) & 0xF],
                    digits[value & 0xF], 0};
    put(four);
}

}  // namespace

int program_main(int count, const char* const* arguments) {
    if (count < 1) return 2;
    put("vectors");
    static const uint8_t HOOKED[4] = {0x08, 0x28, 0x09, 0x13};
    for (uint8_t number : HOOKED) {
        FarAddress vector = get_vector(number);
        put(" ");
        put_hex(vector.segment);
        put(":");
        put_hex(vector.offset);
    }
    put("\r\n");
    uint16_t segment = first_memory_block();
    for (int blocks = 0; blocks < 100; ++blocks) {
        char type = char(peek_byte(segment, 0));
        put(type == 'M' ? "M " : "Z ");
        put_hex(peek_word(segment, 1));
        put(" ");
        put_hex(peek_word(segment, 3));
        put(" ");
        char name[9];
        for (int i = 0; i < 8; ++i) {
            char c = char(peek_byte(segment, uint16_t(8 + i)));
            name[i] = c >= ' ' && c < 127 ? c : 0;
        }
        name[8] = 0;
        put(name);
        put("\r\n");
        if (type != 'M') break;
        segment = uint16_t(segment + peek_word(segment, 3) + 1);
    }
    put("end\r\n");
    FileHandle file = file_open(arguments[0], FILE_APPEND);
    if (file == NO_FILE) file = file_open(arguments[0], FILE_CREATE);
    if (file == NO_FILE) return 1;
    file_write(file, text, length);
    file_close(file);
    return 0;
}
