// The one way the real-mode layer reaches the BIOS and DOS: a block of
// registers goes in, the software interrupt runs, and the registers it leaves
// (flags included) come back in a second block. Every service of the layer is
// a few lines over intcall.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

// The block operations the compiler calls; memory.cpp has them.
extern "C" {
void* memcpy(void* destination, const void* source, size_t length);
void* memset(void* destination, int value, size_t length);
void* memmove(void* destination, const void* source, size_t length);
}

// The order of the general registers is the order in which the 386
// instruction popad loads them; intcall relies on it.
struct Registers {
    union { uint32_t edi; uint16_t di; };
    union { uint32_t esi; uint16_t si; };
    union { uint32_t ebp; uint16_t bp; };
    uint32_t unused_esp;
    union { uint32_t ebx; uint16_t bx; struct { uint8_t bl, bh; }; };
    union { uint32_t edx; uint16_t dx; struct { uint8_t dl, dh; }; };
    union { uint32_t ecx; uint16_t cx; struct { uint8_t cl, ch; }; };
    union { uint32_t eax; uint16_t ax; struct { uint8_t al, ah; }; };
    uint16_t es, ds;
    uint32_t eflags;
};
static_assert(sizeof(Registers) == 40, "intcall copies the block as ten double words");

constexpr uint32_t CARRY_FLAG = 0x0001;
constexpr uint32_t ZERO_FLAG = 0x0040;
constexpr uint32_t INTERRUPT_FLAG = 0x0200;

// Runs software interrupt number with the registers of in; the registers it
// returns go to out (which may be null).
extern "C" void intcall(uint8_t number, const Registers* in, Registers* out);
// The same for the handler at a far address (segment high word, offset low).
extern "C" void far_intcall(uint32_t handler, const Registers* in, Registers* out);

// The byte the start-up code fills the stacks with, so that their deepest
// use can be read from memory.
constexpr uint8_t STACK_FILL = 0x5A;

// The segment of the program segment prefix, and the program's data segment
// (DS = ES = SS), both set by the start-up code.
extern uint16_t program_segment;
extern uint16_t data_segment;

// The program's code segment: the segment of its interrupt handlers.
inline uint16_t code_segment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// A block with every register zero but DS = ES = the data segment, so that
// near pointers work as DS:offset, and interrupts enabled.
Registers new_registers(uint8_t ah);

// The offset of a near pointer into the data segment.
inline uint16_t near_offset(const void* pointer) { return uint16_t(uintptr_t(pointer)); }

// int 21h with function ah: the registers it returned, carry set on failure.
Registers dos_call(Registers& in);
inline bool failed(const Registers& out) { return (out.eflags & CARRY_FLAG) != 0; }

// Runs a program (int 21h function 4Bh) with a command tail (the text after
// the program name, without the leading blank or the closing CR); false when
// it could not be started.
bool execute_program(const char* path, const char* tail);
// The return code of the program that ended last (int 21h function 4Dh).
uint8_t child_exit_code();

// Overlay groups (overlays.cpp): the program's path noted at the start; on
// going resident an XMS block for the groups (0: none) and the groups
// copied into it, the group that called then back in its region, and no call
// into a group left open; that XMS given back.
void note_program_path();
uint16_t xms_block_for_overlays();
void copy_overlays_to_xms(uint16_t handle);
void leave_overlay_calls();
void release_overlay_memory();
// The top of the interrupt handlers' own stack (interrupts.cpp).
extern "C" uint16_t own_stack_free;
