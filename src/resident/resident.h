// The resident core: hot key, safe activation, residency and removal.
#pragma once
#include <stdint.h>

#include "platform/platform.h"

// What the hot key shows: the pop-up menus live above the resident core, so
// start-up hands them over as a function when it sets the core up.
typedef void (*PopUpFunction)();

// Records the busy flag, the first memory block and the video-mode byte.
void resident_startup(PopUpFunction pop_up);
// Another process in memory carries this program's signature.
bool is_already_loaded();
// Hooks the four vectors and stays resident; does not return.
[[noreturn]] void install_resident();
// Each hooked vector still points at its own handler.
bool vectors_unchanged();

// One hooked vector: its number, the own handler, and the handler it had
// before installation, to which every event is passed on.
struct HookEntry {
    uint16_t vector;
    FarAddress own_handler;
    FarAddress previous_handler;
};
constexpr int HOOK_COUNT = 4;
extern HookEntry hook_table[HOOK_COUNT];

// The state swapped at every activation.
struct DosContext {
    uint16_t stack_segment;
    uint16_t stack_pointer;
    uint16_t process;
    FarAddress transfer_area;
    FarAddress break_vector;            // 1Bh
    FarAddress control_c_vector;        // 23h
    FarAddress critical_error_vector;   // 24h
    uint16_t cursor_shape;              // start line high byte, end line low byte
    uint16_t cursor_position;           // row high byte, column low byte
    uint8_t video_page;
    uint8_t break_checking;
};
extern DosContext resident_context;
extern DosContext interrupted_context;
void save_dos_context(DosContext& context);
void restore_dos_context(const DosContext& context);

// Flags shared between the interrupt handlers and the activation; the remove
// request is run_state.remove_requested.
struct ResidentFlags {
    uint8_t popup_active;
    uint8_t hotkey_pending;
    uint16_t disk_busy;
};
extern ResidentFlags resident_flags;

// "XRST" at a fixed place of the program's data; zero once removed.
extern char resident_signature[4];

// The handlers, and what the timer and idle handlers start.
void timer_tick_handler();
void dos_idle_handler();
void key_event_handler();
void disk_handler();
void ignore_break_handler();
void critical_error_handler();
void activate_popup();
void remove_from_memory();
