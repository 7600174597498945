// Far memory, ports and the interrupt flag, and the block operations the
// compiler calls. A far access loads the segment into FS, which the compiled
// code never uses, so nothing has to be restored.
#include "platform/dos/registers.h"

uint8_t peek_byte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "b"(offset));
    return value;
}

uint16_t peek_word(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(value) : "r"(segment), "b"(offset));
    return value;
}

void poke_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(segment), "b"(offset), "q"(value));
}

void poke_word(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)" : : "r"(segment), "b"(offset), "r"(value));
}

// Counts and offsets go in as 32-bit values with a zero high half, so the
// string instructions work whichever address size the assembler picks.
void copy_from_far(void* destination, uint16_t segment, uint16_t offset, uint16_t length) {
    uint32_t from = offset, to = near_offset(destination), count = length;
    asm volatile("pushw %%ds\n\tmovw %3, %%ds\n\trep movsb\n\tpopw %%ds"
                 : "+S"(from), "+D"(to), "+c"(count)
                 : "r"(segment)
                 : "memory");
}

void copy_to_far(uint16_t segment, uint16_t offset, const void* source, uint16_t length) {
    uint32_t from = near_offset(source), to = offset, count = length;
    asm volatile("pushw %%es\n\tmovw %3, %%es\n\trep movsb\n\tpopw %%es"
                 : "+S"(from), "+D"(to), "+c"(count)
                 : "r"(segment)
                 : "memory");
}

uint8_t port_in(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
    return value;
}

void port_out(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "d"(port)); }

void disable_interrupts() { asm volatile("cli" : : : "memory"); }
void enable_interrupts() { asm volatile("sti" : : : "memory"); }

extern "C" {

void* memcpy(void* destination, const void* source, size_t length) {
    uint32_t to = near_offset(destination), from = near_offset(source), count = length;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t length) {
    uint32_t to = near_offset(destination), count = length;
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return destination;
}

// Overlapping blocks are copied from the end when the destination lies above
// the source.
void* memmove(void* destination, const void* source, size_t length) {
    uint32_t to = near_offset(destination), from = near_offset(source), count = length;
    if (to <= from || to >= from + count) return memcpy(destination, source, length);
    to += count - 1;
    from += count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return destination;
}

}  // extern "C"
