// MEMCHK: appends to a file what the resident tests look at in memory: the
// four vectors the resident copy hooks, then every memory control block as
// its type, owner and size (hex) with the name DOS keeps in it, and "end".
// For the program block of QDK, the runs of at least 64 bytes of the stack
// fill pattern come after its line, as "fill OFFSET LENGTH" (decimal bytes
// from the block's start): the parts of its stacks never used.
//
//   MEMCHK FILE
#include "platform/dos/registers.h"
#include "startup/program.h"

namespace {

char text[2048];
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

void put_decimal(uint32_t value) {
    char digits[11];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    char shown[12];
    for (int i = 0; i < count; ++i) shown[i] = digits[count - 1 - i];
    shown[count] = 0;
    put(shown);
}

// The runs of the fill pattern in the block of paragraphs at segment.
void put_fill_runs(uint16_t segment, uint16_t paragraphs) {
    constexpr uint32_t SHORTEST = 64;
    uint32_t bytes = uint32_t(paragraphs) * 16, run = 0;
    for (uint32_t at = 0; at <= bytes; ++at) {
        bool fill = at < bytes && peek_byte(uint16_t(segment + (at >> 4)), uint16_t(at & 15)) == STACK_FILL;
        if (fill) {
            ++run;
            continue;
        }
        if (run >= SHORTEST) {
            put("fill ");
            put_decimal(at - run);
            put(" ");
            put_decimal(run);
            put("\r\n");
        }
        run = 0;
    }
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
        uint16_t owner = peek_word(segment, 1);
        if (owner == segment + 1 && name[0] == 'Q' && name[1] == 'D' && name[2] == 'K' && name[3] == 0)
            put_fill_runs(owner, peek_word(segment, 3));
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
