// DISKCALL: calls the BIOS disk services (int 13h) through the vector and
// appends every register and the flags word they hand back to a file, one
// line a call, so that a test can compare the results with and without a
// handler of the resident copy in the vector: a successful call and two that
// fail (carry set, the status in AH).
//
//   DISKCALL FILE
#include "platform/dos/registers.h"
#include "startup/program.h"

namespace {

char text[512];
uint16_t length;

void put_hex(const char* name, uint16_t value) {
    const char* digits = "0123456789ABCDEF";
    while (*name) text[length++] = *name++;
    text[length++] = '=';
    for (int shift = 12; shift >= 0; shift -= 4) text[length++] = digits[(value >> shift) & 0xF];
    text[length++] = ' ';
}

struct DiskCall {
    uint16_t ax, cx, dx;
};
// Drive parameters of the first hard disk; a read from a drive that is not
// there; a function that does not exist.
const DiskCall CALLS[] = {{0x0800, 0, 0x0080}, {0x0201, 0x0001, 0x00F5}, {0xEE00, 0, 0x0080}};

}  // namespace

int program_main(int count, const char* const* arguments) {
    if (count < 1) return 2;
    static uint8_t buffer[512];
    for (const DiskCall& call : CALLS) {
        Registers in = new_registers(0);
        in.ax = call.ax;
        in.cx = call.cx;
        in.dx = call.dx;
        in.bx = near_offset(buffer);
        in.si = 0x5151;
        in.di = 0x6161;
        Registers out;
        intcall(0x13, &in, &out);
        put_hex("AX", out.ax);
        put_hex("BX", out.bx);
        put_hex("CX", out.cx);
        put_hex("DX", out.dx);
        put_hex("SI", out.si);
        put_hex("DI", out.di);
        put_hex("ES", out.es == data_segment ? 0xDA7A : out.es);
        put_hex("FLAGS", uint16_t(out.eflags));
        text[length++] = '\r';
        text[length++] = '\n';
    }
    FileHandle file = file_open(arguments[0], FILE_CREATE);
    if (file == NO_FILE) return 1;
    file_write(file, text, length);
    file_close(file);
    return 0;
}
