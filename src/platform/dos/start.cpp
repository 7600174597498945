// The C++ side of the start: the command tail of the program segment prefix
// split into arguments, the program run, and its result handed to DOS.
#include "platform/dos/registers.h"
#include "startup/program.h"

uint16_t program_segment;
uint16_t data_segment;

namespace {

constexpr uint16_t COMMAND_TAIL_OFFSET = 0x80;   // length byte, then the text, then CR
extern "C" char __stack_top[];                   // the end of the image (qdk.ld)
constexpr int MAX_ARGUMENTS = 64;
constexpr uint16_t TAIL_BYTES = 128;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits the command tail at blanks and tabs, in place, as DOS hands it over:
// no quoting, the case as typed.
int split_command_tail(char (&tail)[TAIL_BYTES], const char* (&arguments)[MAX_ARGUMENTS]) {
    copy_from_far(tail, program_segment, COMMAND_TAIL_OFFSET, TAIL_BYTES);
    uint8_t length = uint8_t(tail[0]);
    if (length > TAIL_BYTES - 2) length = TAIL_BYTES - 2;
    char* text = tail + 1;
    text[length] = 0;
    for (char* c = text; *c; ++c)
        if (*c == '\r') *c = 0;
    int count = 0;
    char* c = text;
    while (*c && count < MAX_ARGUMENTS) {
        while (is_blank(*c)) *c++ = 0;
        if (!*c) break;
        arguments[count++] = c;
        while (*c && !is_blank(*c)) ++c;
    }
    return count;
}

// DOS gives a program the memory its header asks for, or all there is when
// the header (or the loader) says so. Everything past the image's end is
// given back, so that a program started from here, the command interpreter
// above all, has room.
void keep_only_the_image() {
    Registers in = new_registers(0x4A);
    in.es = program_segment;
    in.bx = uint16_t(data_segment - program_segment + (uint32_t(near_offset(__stack_top)) + 15) / 16);
    dos_call(in);
}

}  // namespace

Registers new_registers(uint8_t ah) {
    Registers registers;
    memset(&registers, 0, sizeof registers);
    registers.ah = ah;
    registers.ds = data_segment;
    registers.es = data_segment;
    registers.eflags = INTERRUPT_FLAG | 0x0002;   // bit 1 is always set
    return registers;
}

Registers dos_call(Registers& in) {
    Registers out;
    intcall(0x21, &in, &out);
    return out;
}

// Called by _start with the segment of the program segment prefix. The
// command tail and the arguments live on the stack, above what stays
// resident.
extern "C" [[noreturn]] void dos_main(uint32_t psp) {
    program_segment = uint16_t(psp);
    asm("movw %%ds, %0" : "=r"(data_segment));
    keep_only_the_image();
    note_program_path();
    char tail[TAIL_BYTES];
    const char* arguments[MAX_ARGUMENTS];
    int count = split_command_tail(tail, arguments);
    exit_program(uint8_t(program_main(count, arguments)));
}
