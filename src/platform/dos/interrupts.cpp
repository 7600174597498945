// The program's own interrupt handlers in real mode: the entry points of
// interrupts.S bound to the handlers, passing an interrupt on with the
// interrupted program's registers, and the stack the handlers and the
// pop-up run on.
#include "platform/dos/registers.h"

namespace {

constexpr int ENTRY_COUNT = 8;
// The stack of a handler entered on a stack not ours. The pop-up itself runs
// on the program's main stack, from where it was when the program went
// resident.
constexpr uint16_t INTERRUPT_STACK_BYTES = 2048;
uint8_t interrupt_stack[INTERRUPT_STACK_BYTES];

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
    // The same pattern as the main stack, so that its deepest use shows.
    if (!own_stack_free) memset(interrupt_stack, STACK_FILL, sizeof interrupt_stack);
    own_stack_free = near_offset(interrupt_stack + INTERRUPT_STACK_BYTES);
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

void call_on_stack(FarAddress stack, StackFunction function) {
    switch_stack_call(uint32_t(stack.segment) << 16 | stack.offset, function);
}

FarAddress own_data_address(const void* object, uint16_t) {
    return FarAddress{near_offset(object), data_segment};
}
