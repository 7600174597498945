// Interrupts of the virtual PC. A vector holds a far address, as on a PC;
// what runs at an address is a C++ function kept in a table under that
// address: the program's own handlers, bound by interrupt_entry to entry
// points in its code segment, and handlers of other programs that tests put
// into memory. An address found nowhere in the table but in the BIOS segment
// runs the BIOS's own service for the vector its offset belongs to.
#include <stdlib.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/vpc/vpc.h"

namespace vpc {

namespace {

constexpr uint16_t TIMER_TICKS_OFFSET = 0x006C;   // BIOS data area: ticks since midnight
constexpr uint16_t ENTRY_SIZE = 16;               // bytes between entry points
constexpr uint16_t SHARED_DATA_START = 0x0010;    // offset 0 holds no object, as on DOS

uint32_t key_of(FarAddress address) { return uint32_t(address.segment) << 16 | address.offset; }

void end_hardware_interrupt() { port_out(0x20, 0x20); }

void bios_service(uint8_t number) {
    Registers& registers = interrupt_registers();
    switch (number) {
    case 0x08: {
        uint16_t low = peek_word(BIOS_DATA_SEGMENT, TIMER_TICKS_OFFSET);
        poke_word(BIOS_DATA_SEGMENT, TIMER_TICKS_OFFSET, uint16_t(low + 1));
        if (low == 0xFFFF)
            poke_word(BIOS_DATA_SEGMENT, TIMER_TICKS_OFFSET + 2,
                      uint16_t(peek_word(BIOS_DATA_SEGMENT, TIMER_TICKS_OFFSET + 2) + 1));
        end_hardware_interrupt();
        break;
    }
    case 0x09: {
        uint8_t scan_code = port_in(0x60);
        uint16_t code = machine().key_code;
        if (scan_code < 0x80) store_keystroke(uint8_t(code >> 8), uint8_t(code));
        end_hardware_interrupt();
        break;
    }
    case 0x13:
        if (machine().disk_service) {
            machine().disk_service(registers);
        } else {
            registers.ax &= 0x00FF;
            registers.flags &= uint16_t(~CARRY_FLAG);
        }
        break;
    default:
        break;
    }
}

// Runs what lies at address, as a far call with interrupts disabled.
void run_at(FarAddress address) {
    Machine& m = machine();
    m.interrupts_enabled = false;
    auto found = m.handlers.find(key_of(address));
    if (found != m.handlers.end()) {
        Handler handler = found->second;   // a handler may change the table
        handler();
    } else if (address.segment == ROM_SEGMENT) {
        bios_service(uint8_t(address.offset / ENTRY_SIZE));
    }
}

}  // namespace

bool operator==(const Registers& a, const Registers& b) {
    return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.si == b.si &&
           a.di == b.di && a.bp == b.bp && a.ds == b.ds && a.es == b.es && a.flags == b.flags;
}

Registers raise_interrupt(uint8_t number, Registers registers) {
    Machine& m = machine();
    m.interrupt_frames.push_back(registers);
    run_at(get_vector(number));
    Registers out = m.interrupt_frames.back();
    m.interrupt_frames.pop_back();
    // The handler's IRET loads the flags it hands back.
    m.interrupts_enabled = (out.flags & INTERRUPT_FLAG) != 0;
    return out;
}

void key_event(uint8_t scan_code, uint8_t shift_state, uint16_t key_code) {
    poke_byte(BIOS_DATA_SEGMENT, BIOS_SHIFT_STATE_OFFSET, shift_state);
    machine().ports[0x60] = scan_code;
    machine().key_code = key_code != 0 ? key_code : uint16_t(scan_code << 8);
    raise_interrupt(0x09);
}

FarAddress add_handler(Handler handler) {
    Machine& m = machine();
    FarAddress address = {0, uint16_t(OTHER_PROGRAMS_SEGMENT + m.handlers.size())};
    m.handlers[key_of(address)] = std::move(handler);
    return address;
}

Registers& interrupt_registers() {
    Machine& m = machine();
    if (m.interrupt_frames.empty()) abort();   // only a handler asks
    return m.interrupt_frames.back();
}

}  // namespace vpc

using namespace vpc;

// Entry point n of the running copy lies at n * 16 of its code segment; a
// handler bound once keeps its entry point.
FarAddress interrupt_entry(InterruptHandler handler) {
    Machine& m = machine();
    uint16_t code_segment = uint16_t(m.program_segment + PROGRAM_CODE_DISTANCE);
    uint16_t entry = 0;
    for (;; ++entry) {
        FarAddress address = {uint16_t(entry * ENTRY_SIZE), code_segment};
        auto found = m.handlers.find(key_of(address));
        if (found == m.handlers.end()) {
            m.handlers[key_of(address)] = handler;
            return address;
        }
        InterruptHandler* bound = found->second.target<InterruptHandler>();
        if (bound && *bound == handler) return address;
    }
}

// The handler at address works on the same registers: what it leaves is what
// the interrupted program gets back, and its IRET loads the flags pushed.
void pass_interrupt_on(FarAddress address) {
    run_at(address);
    machine().interrupts_enabled = (interrupt_registers().flags & INTERRUPT_FLAG) != 0;
}

void answer_interrupt(uint8_t value) {
    Registers& registers = interrupt_registers();
    registers.ax = uint16_t((registers.ax & 0xFF00) | value);
}

FarAddress current_stack() { return machine().stack; }

void call_on_stack(FarAddress stack, StackFunction function) {
    Machine& m = machine();
    FarAddress in_use = m.stack;
    m.stack = stack;
    function();
    m.stack = in_use;
}

// Each object gets its place at its first use, in the data segment of the
// running copy, and its bytes are written there.
FarAddress own_data_address(const void* object, uint16_t length) {
    Machine& m = machine();
    auto* bytes = static_cast<const uint8_t*>(object);
    uint16_t offset = SHARED_DATA_START;
    uint16_t data_segment = uint16_t(m.program_segment + PROGRAM_DATA_DISTANCE);
    for (const SharedData& data : m.shared_data) {
        if (data.object == bytes) {
            copy_to_far(data_segment, data.offset, bytes, data.length);
            return FarAddress{data.offset, data_segment};
        }
        offset = std::max<uint16_t>(offset, uint16_t(data.offset + data.length));
    }
    m.shared_data.push_back({bytes, offset, length});
    copy_to_far(data_segment, offset, bytes, length);
    for (uint16_t copy : m.outside_copies)
        copy_to_far(uint16_t(copy + PROGRAM_DATA_DISTANCE), offset, bytes, length);
    return FarAddress{offset, data_segment};
}
