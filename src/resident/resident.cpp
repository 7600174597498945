#include "resident/resident.h"

#include "model/model.h"
#include "resident/held_keys.h"
#include "screen/screen.h"

// A memory control block header as DOS lays it out; it is read over DOS's
// own memory, so it must be byte-packed.
struct [[gnu::packed]] MemoryBlockHeader {
    uint8_t type;
    uint16_t owner;
    uint16_t size;
};
static_assert(sizeof(MemoryBlockHeader) == 5, "Don't compile with word alignment");

namespace {

constexpr uint8_t TIMER_VECTOR = 0x08, IDLE_VECTOR = 0x28, KEYBOARD_VECTOR = 0x09,
                  DISK_VECTOR = 0x13;
constexpr uint8_t BREAK_VECTOR = 0x1B, CONTROL_C_VECTOR = 0x23, CRITICAL_ERROR_VECTOR = 0x24;
constexpr uint16_t KEYBOARD_DATA_PORT = 0x60, KEYBOARD_CONTROL_PORT = 0x61,
                   INTERRUPT_CONTROLLER_PORT = 0x20;
constexpr uint8_t KEYBOARD_ACKNOWLEDGE = 0x80, END_OF_INTERRUPT = 0x20;
constexpr uint16_t PROCESS_SIGNATURE = 0x20CD;   // INT 20h, the first bytes of every PSP
constexpr uint8_t MORE_BLOCKS_FOLLOW = 'M';   // block type; anything else ends the chain
constexpr int MAX_BLOCKS = 4096;                 // a broken chain ends the walk
constexpr char SIGNATURE[4] = {'X', 'R', 'S', 'T'};

enum HookRow { HOOK_TIMER, HOOK_IDLE, HOOK_KEYBOARD, HOOK_DISK };

// The handlers of the hook table, in table order.
const InterruptHandler HOOK_HANDLERS[HOOK_COUNT] = {timer_tick_handler, dos_idle_handler,
                                                    key_event_handler, disk_handler};

constinit FarAddress busy_flag = {0, 0};
constinit FarAddress video_mode_byte = {BIOS_VIDEO_MODE_OFFSET, BIOS_DATA_SEGMENT};
constinit uint16_t first_block = 0;
constinit PopUpFunction pop_up_menus = nullptr;
constinit uint16_t interrupted_cursor = 0;

uint8_t peek_at(FarAddress address) { return peek_byte(address.segment, address.offset); }

bool same_address(FarAddress a, FarAddress b) {
    return a.segment == b.segment && a.offset == b.offset;
}

MemoryBlockHeader block_at(uint16_t segment) {
    MemoryBlockHeader header;
    copy_from_far(&header, segment, 0, sizeof header);
    return header;
}

uint16_t next_block(uint16_t segment, const MemoryBlockHeader& header) {
    return uint16_t(segment + header.size + 1);
}

// The modes in which the pop-up can draw: 80-column text. The 40-column text
// modes 0 and 1 are left alone like graphics modes, since the menu box would
// end the program in them, and in an interrupt that ends the program that
// was interrupted.
bool popup_can_show() { return select_screen_for_mode(peek_at(video_mode_byte)); }

// The hot key's scan code (a 16-bit value, so one with a high byte matches
// nothing), with every bit of its mask set in the shift state.
bool is_hot_key(uint16_t scan_code) {
    uint16_t mask = configure.hot_key.mask;
    uint16_t shift = peek_byte(BIOS_DATA_SEGMENT, BIOS_SHIFT_STATE_OFFSET);
    return scan_code == configure.hot_key.scan_code && (shift & mask) == mask;
}

// The part of the activation that runs on the program's own stack.
void run_popup_on_own_stack() {
    enable_interrupts();
    if (popup_can_show()) pop_up_menus();
    disable_interrupts();
    if (run_state.remove_requested) remove_from_memory();
    restore_dos_context(interrupted_context);
}

// Starts the activation when the hot key waits and nothing forbids it. The
// previous handler may have enabled interrupts: the test and the start of the
// activation are one stretch with interrupts disabled, so that a tick coming
// in between cannot start a second activation.
void activate_if_pending(bool busy_flag_matters) {
    disable_interrupts();
    if (resident_flags.popup_active || !resident_flags.hotkey_pending) return;
    if (busy_flag_matters && peek_at(busy_flag) != 0) return;
    if (resident_flags.disk_busy != 0) return;
    activate_popup();
}

}  // namespace

// The data a resident copy is recognised by; its place in the data is fixed
// because it is defined here, once, for every copy of the same program file.
char resident_signature[4] = {'X', 'R', 'S', 'T'};

constinit HookEntry hook_table[HOOK_COUNT] = {
    {TIMER_VECTOR, {0, 0}, {0, 0}},
    {IDLE_VECTOR, {0, 0}, {0, 0}},
    {KEYBOARD_VECTOR, {0, 0}, {0, 0}},
    {DISK_VECTOR, {0, 0}, {0, 0}},
};
constinit DosContext resident_context = {};
constinit DosContext interrupted_context = {};
constinit ResidentFlags resident_flags = {};

void resident_startup(PopUpFunction pop_up) {
    pop_up_menus = pop_up;
    busy_flag = busy_flag_address();
    first_block = first_memory_block();
    video_mode_byte = FarAddress{BIOS_VIDEO_MODE_OFFSET, BIOS_DATA_SEGMENT};
    // A platform that does not load the data afresh for each start (the
    // virtual PC) would otherwise keep the zeros of a removed copy.
    for (int i = 0; i < 4; ++i) resident_signature[i] = SIGNATURE[i];
}

// While popped up every key goes to the BIOS, which the pop-up menus read.
void key_event_handler() {
    if (resident_flags.popup_active || !is_hot_key(port_in(KEYBOARD_DATA_PORT))) {
        pass_interrupt_on(hook_table[HOOK_KEYBOARD].previous_handler);
        return;
    }
    resident_flags.hotkey_pending = 1;
    uint8_t control = port_in(KEYBOARD_CONTROL_PORT);
    port_out(KEYBOARD_CONTROL_PORT, uint8_t(control | KEYBOARD_ACKNOWLEDGE));
    port_out(KEYBOARD_CONTROL_PORT, control);
    port_out(INTERRUPT_CONTROLLER_PORT, END_OF_INTERRUPT);
}

// Every tick also moves keys a choice left into the keyboard buffer as the
// program underneath reads it empty; not while the menus show or are about
// to, since they read the buffer too and forget those keys.
void timer_tick_handler() {
    pass_interrupt_on(hook_table[HOOK_TIMER].previous_handler);
    disable_interrupts();
    if (!resident_flags.popup_active && !resident_flags.hotkey_pending) top_up_keyboard_buffer();
    activate_if_pending(true);
}

void dos_idle_handler() {
    pass_interrupt_on(hook_table[HOOK_IDLE].previous_handler);
    activate_if_pending(false);
}

void disk_handler() {
    ++resident_flags.disk_busy;
    pass_interrupt_on(hook_table[HOOK_DISK].previous_handler);
    --resident_flags.disk_busy;
}

void ignore_break_handler() {}

void critical_error_handler() { answer_interrupt(0); }

void save_dos_context(DosContext& context) {
    context.process = current_process();
    context.transfer_area = disk_transfer_area();
    context.break_checking = break_checking();
    context.critical_error_vector = get_vector(CRITICAL_ERROR_VECTOR);
    context.control_c_vector = get_vector(CONTROL_C_VECTOR);
    context.break_vector = get_vector(BREAK_VECTOR);
    context.cursor_shape = cursor_shape();
    context.cursor_position = cursor_position();
    context.video_page = 0;
}

void restore_dos_context(const DosContext& context) {
    set_current_process(context.process);
    set_disk_transfer_area(context.transfer_area);
    set_break_checking(context.break_checking);
    set_vector(CRITICAL_ERROR_VECTOR, context.critical_error_vector);
    set_vector(CONTROL_C_VECTOR, context.control_c_vector);
    set_vector(BREAK_VECTOR, context.break_vector);
    set_cursor_shape(uint8_t(context.cursor_shape >> 8), uint8_t(context.cursor_shape));
    set_cursor_position(uint8_t(context.cursor_position), uint8_t(context.cursor_position >> 8));
}

void activate_popup() {
    disable_interrupts();
    resident_flags.popup_active = 1;
    resident_flags.hotkey_pending = 0;
    // Keys an earlier choice left unsent are not typed after this pop-up's.
    drop_held_keystrokes();
    interrupted_cursor = cursor_position();

    FarAddress stack = current_stack();
    interrupted_context.stack_segment = stack.segment;
    interrupted_context.stack_pointer = stack.offset;
    save_dos_context(interrupted_context);
    restore_dos_context(resident_context);
    // The platform comes back to the interrupted stack when the call returns.
    call_on_stack(FarAddress{resident_context.stack_pointer, resident_context.stack_segment},
                  run_popup_on_own_stack);
    // Only now, on the interrupted stack again: the DOS calls that give the
    // interrupted context back let interrupts in, and a hot key and a tick
    // then must not start an activation on the stack still in use.
    resident_flags.popup_active = 0;
    enable_interrupts();
    set_cursor_position(uint8_t(interrupted_cursor), uint8_t(interrupted_cursor >> 8));
}

bool is_already_loaded() {
    uint16_t own = current_process();
    FarAddress signature = own_data_address(resident_signature, sizeof resident_signature);
    uint16_t data_distance = uint16_t(signature.segment - own);
    uint16_t segment = first_block;
    for (int count = 0; count < MAX_BLOCKS; ++count) {
        MemoryBlockHeader header = block_at(segment);
        uint16_t owner = header.owner;
        if (owner != 0 && owner != own && peek_word(owner, 0) == PROCESS_SIGNATURE) {
            char found[4];
            copy_from_far(found, uint16_t(owner + data_distance), signature.offset, sizeof found);
            bool same = true;
            for (int i = 0; i < 4; ++i) same = same && found[i] == SIGNATURE[i];
            if (same) return true;
        }
        if (header.type != MORE_BLOCKS_FOLLOW) return false;
        segment = next_block(segment, header);
    }
    return false;
}

void install_resident() {
    FarAddress stack = current_stack();
    resident_context.stack_segment = stack.segment;
    resident_context.stack_pointer = stack.offset;
    resident_context.process = current_process();
    resident_context.transfer_area = disk_transfer_area();
    FarAddress ignore = interrupt_entry(ignore_break_handler);
    resident_context.break_vector = ignore;
    resident_context.control_c_vector = ignore;
    resident_context.critical_error_vector = interrupt_entry(critical_error_handler);
    resident_context.cursor_shape = 11 << 8 | 12;
    resident_context.cursor_position = 1 << 8 | 2;
    resident_context.video_page = 0;
    resident_context.break_checking = 0;

    for (int i = 0; i < HOOK_COUNT; ++i) {
        HookEntry& hook = hook_table[i];
        hook.own_handler = interrupt_entry(HOOK_HANDLERS[i]);
        hook.previous_handler = get_vector(uint8_t(hook.vector));
        set_vector(uint8_t(hook.vector), hook.own_handler);
    }
    normal_cursor();
    uint16_t paragraphs =
        uint16_t(stack.offset / 16 + (stack.segment - resident_context.process) + 1);
    stay_resident(paragraphs, 0);
}

bool vectors_unchanged() {
    for (const HookEntry& hook : hook_table)
        if (!same_address(get_vector(uint8_t(hook.vector)), hook.own_handler)) return false;
    return true;
}

void remove_from_memory() {
    for (const HookEntry& hook : hook_table) set_vector(uint8_t(hook.vector), hook.previous_handler);
    uint16_t own = current_process();
    uint16_t segment = first_block;
    for (int count = 0; count < MAX_BLOCKS; ++count) {
        MemoryBlockHeader header = block_at(segment);
        if (header.owner == own) free_memory_block(uint16_t(segment + 1));
        if (header.type != MORE_BLOCKS_FOLLOW) break;
        segment = next_block(segment, header);
    }
    for (char& c : resident_signature) c = 0;
    run_state.remove_requested = 0;
}
