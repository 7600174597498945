// The program's own interrupt handlers in real mode: the entry points of
// interrupts.S bound to the handlers, passing an interrupt on with the
// interrupted program's registers, and the stack the handlers and the
// pop-up run on.
//
// One stack serves both. A handler entered on a stack not ours switches to
// own_stack_free. While the program runs, that is set below its frames by
// every call that leaves the program (intcall); once resident, it is the top
// of the resident memory, where the pop-up's stack starts too (stay_resident
// in dos.cpp). A pop-up started by a handler thus goes on down the stack the
// handler runs on (call_on_stack).
#include "platform/dos/registers.h"

namespace {

constexpr int ENTRY_COUNT = 8;

}  // namespace

extern "C" {
// Read and written by interrupts.S and intcall.S.
extern uint16_t interrupt_data_segment;   // in the code segment
extern const uint16_t interrupt_entry_offsets[ENTRY_COUNT];
InterruptHandler interrupt_handlers[ENTRY_COUNT];
FarAddress interrupt_frame;
uint16_t own_stack_free;
void switch_stack_call(uint32_t stack, StackFunction function);
}

FarAddress interrupt_entry(InterruptHandler handler) {
    poke_word(code_segment(), near_offset(&interrupt_data_segment), data_segment);
    // Until the program stays resident, a handler can come in on a stack not
    // ours only during a call that leaves the program, which sets the
    // position itself; this value is never used.
    if (!own_stack_free) own_stack_free = current_stack().offset;
    int entry = 0;
    while (entry < ENTRY_COUNT - 1 && interrupt_handlers[entry] && interrupt_handlers[entry] != handler)
        ++entry;
    interrupt_handlers[entry] = handler;
    return FarAddress{interrupt_entry_offsets[entry], code_segment()};
}

void pass_interrupt_on(FarAddress address) {
    Registers block;
    copy_from_far(&block, interrupt_frame.segment, interrupt_frame.offset, sizeof block);
    far_intcall(uint32_t(address.segment) << 16 | address.offset, &block, &block);
    copy_to_far(interrupt_frame.segment, interrupt_frame.offset, &block, sizeof block);
}

void answer_interrupt(uint8_t value) {
    poke_byte(interrupt_frame.segment, uint16_t(interrupt_frame.offset + offsetof(Registers, eax)), value);
}

FarAddress current_stack() {
    FarAddress stack;
    asm volatile("movw %%sp, %0\n\tmovw %%ss, %1" : "=r"(stack.offset), "=r"(stack.segment));
    return stack;
}

// A handler that starts the pop-up runs on the top of the stack the pop-up
// is to run on: it goes on below the handler's frames rather than over them.
void call_on_stack(FarAddress stack, StackFunction function) {
    FarAddress now = current_stack();
    if (now.segment == stack.segment && now.offset < stack.offset) {
        function();
        return;
    }
    switch_stack_call(uint32_t(stack.segment) << 16 | stack.offset, function);
}

FarAddress own_data_address(const void* object, uint16_t) {
    return FarAddress{near_offset(object), data_segment};
}
