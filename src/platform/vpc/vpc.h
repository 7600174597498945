// The virtual PC: an in-memory PC on which the program runs on Linux. It holds
// the real-mode address space (interrupt vectors, BIOS data area with the
// keyboard buffer, memory control blocks, screen memory), the BIOS cursor and
// video mode, the printer, the ports, what DOS keeps for the running program,
// standard output and the DOS view of host directories. A Host stands for the
// world outside: the real terminal, or a test that scripts keys and reads the
// screen.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <deque>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vpc {

struct KeyEvent {
    uint16_t code;    // scan code high byte, character low byte, as int 16h gives it
    uint8_t shift;    // BIOS shift-state byte while the key was pressed
};

class Host {
public:
    virtual ~Host() = default;
    // Blocks until the user presses a key.
    virtual KeyEvent wait_key() = 0;
    virtual bool key_ready() = 0;
    // The screen should be shown now: the program waits for a key or shows a status.
    virtual void present() {}
    virtual void bell() {}
    // The program ends with this exit code; never returns.
    [[noreturn]] virtual void leave(int code) = 0;
    // Runs one command of the command interpreter (the text ends before any
    // CR) and returns when it has ended; false when it could not be started.
    virtual bool run_command(const std::string& command) {
        (void)command;
        return false;
    }
    // Whether run_command works from the resident copy's menus too.
    virtual bool commands_run_while_resident() { return false; }
    // A command after which the program ends; by default run as any other.
    virtual bool run_command_at_end(const std::string& command) { return run_command(command); }
    // The printer: its int 17h status byte, and text sent to it (code page
    // 437 bytes, exactly as the program wrote them). By default the machine's
    // own printer_status and printer_output, which a test sets and reads.
    virtual uint8_t printer_status();
    virtual bool printer_write(const char* text, size_t length);
    // The program stays resident keeping this many paragraphs, then ends with
    // this code; never returns. A host without resident mode says so and ends.
    [[noreturn]] virtual void stay_resident(uint16_t paragraphs, int code) {
        (void)paragraphs;
        static const char note[] = "Resident mode is not available in this build.\n";
        write_standard_output(note, sizeof note - 1);
        leave(code);
        abort();   // a host's leave never returns
    }
};

// Offsets in the BIOS data area (segment 0040h), as the PC BIOS keeps them.
constexpr uint16_t BDA_KEYBOARD_HEAD = 0x1A;
constexpr uint16_t BDA_KEYBOARD_TAIL = 0x1C;
constexpr uint16_t BDA_KEYBOARD_BUFFER = 0x1E;   // 16 words; one always stays free
constexpr uint16_t BDA_KEYBOARD_END = 0x3E;
constexpr uint16_t BDA_CURSOR_POSITION = 0x50;   // page 0: column low byte, row high byte
constexpr uint16_t BDA_CURSOR_SHAPE = 0x60;      // end line low byte, start line high byte
constexpr int KEYBOARD_BUFFER_CAPACITY = 15;

// Memory as DOS leaves it when it starts the program: the command interpreter
// first, then the program's environment block and its own block, then free
// memory up to 640 KB. Each block is a header paragraph (type "M", or "Z" for
// the last; owner; size in paragraphs) followed by its memory. The
// environment's variables are kept in Machine::environment, not in its block.
constexpr uint16_t FIRST_MEMORY_BLOCK = 0x0100;
constexpr uint16_t INTERPRETER_SEGMENT = 0x0101;    // the command interpreter's process
constexpr uint16_t ENVIRONMENT_SEGMENT = 0x01F1;    // the program's environment block
constexpr uint16_t PROGRAM_SEGMENT = 0x0200;        // the program's process (its PSP)
constexpr uint16_t PROGRAM_PARAGRAPHS = 0x1000;
constexpr uint16_t MEMORY_END_SEGMENT = 0xA000;
// A program's code follows its PSP and its data segment follows the code, as
// in the DOS build; the stack starts at this offset in the data segment.
constexpr uint16_t PROGRAM_CODE_DISTANCE = 0x0010;
constexpr uint16_t PROGRAM_DATA_DISTANCE = 0x0480;
constexpr uint16_t PROGRAM_STACK_POINTER = 0xB000;
constexpr uint16_t ENVIRONMENT_PARAGRAPHS = PROGRAM_SEGMENT - 1 - ENVIRONMENT_SEGMENT;
// Handlers in the BIOS: vector n points at F000h:n*16 after power-on.
constexpr uint16_t ROM_SEGMENT = 0xF000;
// The segments where the handlers of other programs (add_handler) lie.
constexpr uint16_t OTHER_PROGRAMS_SEGMENT = 0x9000;
constexpr uint16_t INTERRUPT_FLAG = 0x0200;
constexpr uint16_t CARRY_FLAG = 0x0001;

// The registers an interrupt is raised with and hands back.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
    uint16_t flags = INTERRUPT_FLAG;
};
bool operator==(const Registers& a, const Registers& b);

// Code that runs when an interrupt reaches a far address: a handler of the
// program's own bound by interrupt_entry, or one a test puts there.
typedef std::function<void()> Handler;

// Bytes of the program's own data that another copy of the program looks
// at (own_data_address): written into the running copy's data segment when
// first asked for, when a copy starts and when it stays resident, so that
// another copy finds there what that copy held.
struct SharedData {
    const uint8_t* object;
    uint16_t offset;
    uint16_t length;
};

// The longest file name or directory, drive included, that the program's
// name fields hold.
constexpr size_t DOS_NAME_FIELD = 44;

// Printer status bits of int 17h that a ready printer shows.
constexpr uint8_t PRINTER_SELECTED = 0x10;
constexpr uint8_t PRINTER_NOT_BUSY = 0x80;

struct Drive {
    char letter;
    std::string host_root;        // host directory the drive shows
    std::string current;          // current directory, DOS form without leading backslash
};

// Memory that starts out zero without being written: calloc takes fresh
// pages from the system, so only the pages the program touches count
// towards its resident size.
template <typename T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(size_t count) {
        if (void* room = calloc(count, sizeof(T))) return static_cast<T*>(room);
        abort();
    }
    void deallocate(T* room, size_t) { free(room); }
    // An element made without a value stays the zero calloc gave it.
    template <typename U>
    void construct(U*) {}
    template <typename U, typename... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(static_cast<Arguments&&>(arguments)...);
    }
    bool operator==(const ZeroedAllocator&) const { return true; }
};

struct Machine {
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> memory =
        std::vector<uint8_t, ZeroedAllocator<uint8_t>>(0x100000);
    std::string standard_output;  // everything the program wrote there
    std::string printer_output;   // everything sent to the printer
    bool screen_kept = false;     // what the screen shows stays after the end (keep_screen_at_end)
    uint8_t printer_status = PRINTER_SELECTED | PRINTER_NOT_BUSY;   // what int 17h reports

    // What DOS keeps for the running program, and the processor's interrupt flag.
    uint16_t process = PROGRAM_SEGMENT;
    FarAddress transfer_area = {0x0080, PROGRAM_SEGMENT};   // where DOS puts it for a new program
    uint8_t break_checking = 0;
    bool interrupts_enabled = true;

    // The copy of the program that runs now (its PSP), and the stack in use (SS:SP).
    uint16_t program_segment = PROGRAM_SEGMENT;
    FarAddress stack = {PROGRAM_STACK_POINTER, PROGRAM_SEGMENT + PROGRAM_DATA_DISTANCE};
    std::vector<SharedData> shared_data;
    // Copies of the program that run outside the machine (another host
    // process) and show in it as resident copies (add_outside_copy).
    std::vector<uint16_t> outside_copies;

    // Far addresses that run code (keyed by segment << 16 | offset), and the
    // registers of each interrupt being handled, innermost last.
    std::map<uint32_t, Handler> handlers;
    std::deque<Registers> interrupt_frames;   // a deque: a handler keeps a reference while others nest
    // What the BIOS disk service does with a call (int 13h); without one it
    // succeeds: AH 0, carry clear.
    std::function<void(Registers&)> disk_service;
    uint16_t key_code = 0;   // what the BIOS keyboard handler stores for the key at port 60h

    // What port_in reads from a port (FFh, as from an empty bus, when not set
    // here): port_out stores the byte written. Every write is logged in order.
    std::map<uint16_t, uint8_t> ports;
    std::vector<std::pair<uint16_t, uint8_t>> port_writes;

    std::vector<Drive> drives;
    char current_drive = 'C';
    std::vector<std::pair<std::string, std::string>> environment;
    std::string program_host_path;    // the host file shown as QDK.EXE
    std::string program_dos_directory;
    Host* host = nullptr;
};

Machine& machine();

// Powers the machine on: every vector pointing into the BIOS, video mode 3,
// cursor at the top left, an empty keyboard buffer, the memory blocks above,
// the program as current process, the printer ready, drive C: on
// host_directory. The host stays attached.
void power_on(const std::string& host_directory);
// The vectors and memory blocks of power_on.
void lay_out_dos_memory();
void attach_host(Host* host);
// Shows the host file program_path as QDK.EXE in the DOS view, in its own
// directory or in the host directory given (where an installed program keeps
// its help file), and puts that directory on the PATH (on a drive of its own
// when it lies outside C:).
void install_program(const std::string& program_path, const std::string& directory = "");
// Mounts more drives from a setting of the form "D=/some/dir;E=/other".
bool mount_drives(const std::string& setting, std::string& error);
void set_environment(const std::string& name, const std::string& value);
void set_video_mode(uint8_t mode);

// Screen memory of the current video mode, for the front end and the tests.
const uint8_t* screen_memory();
uint16_t screen_cell_at(int column, int row);
// Row as text (code page 437 bytes), and the attribute bytes of a row.
std::string screen_row(int row);
std::string screen_attributes(int row);

// ---- Interrupts (interrupts.cpp) ----
// Raises interrupt number as the INT instruction or the hardware does: the
// handler its vector names runs with interrupts disabled and these
// registers; returns the registers and flags it hands back, and the
// interrupt flag comes back from them. A vector into the BIOS runs the
// BIOS's own service: 08h counts the tick, 09h puts the key code of a key
// going down (key_event's) into the keyboard buffer, 13h is disk_service;
// every BIOS handler of a hardware interrupt ends it at port 20h.
Registers raise_interrupt(uint8_t number, Registers registers = {});
// A key going down or up: its scan code at port 60h, the shift state in the
// BIOS data area, then interrupt 09h; the BIOS keeps key_code (scan code and
// character; without one, the scan code alone) for a key going down. What a
// keyboard front end calls for every key it decodes.
void key_event(uint8_t scan_code, uint8_t shift_state, uint16_t key_code = 0);
// Puts a handler of another program into memory; returns its address.
FarAddress add_handler(Handler handler);
// The registers of the interrupt being handled now (the innermost).
Registers& interrupt_registers();
// DOS starts another copy of the program: an environment block and a program
// block from free memory, its PSP the current process and the running copy.
uint16_t start_program();
// A copy of the program running outside the machine, in another host
// process, shows in the memory chain as a copy that stayed resident before
// this one started: its blocks below the running copy's, which becomes a new
// process. Its data cannot be read from here; being alive, it holds what the
// running copy holds at start-up, so its data segment gets the same shared
// bytes. Returns its process segment.
uint16_t add_outside_copy();
// The memory blocks as (header segment, type, owner, size), first to last.
struct MemoryBlock {
    uint16_t header;
    char type;
    uint16_t owner;
    uint16_t size;
};
std::vector<MemoryBlock> memory_blocks();

// The keystrokes waiting in the BIOS keyboard buffer, oldest first.
std::vector<uint16_t> keyboard_buffer();

// The DOS path of a host path (a file that may not exist yet, in a host
// directory that does): on the first drive whose directory holds it within
// `longest` characters, or else on a new drive mounted on its directory.
// False when its directory does not exist.
bool dos_path_of_host(const std::string& host_path, std::string& dos_path,
                      size_t longest = std::string::npos);

// Removes the temporary files this process made (file_create_new) and has
// not yet renamed or deleted: a rewrite that was cut short. Async-signal-safe
// (it only unlinks names kept in fixed arrays), so that the front end's
// handler of a fatal signal calls it; it also runs at every exit. Does
// nothing in a child process of the one that made them.
void remove_unfinished_files();

// The host path a DOS path names: drive, directories and name looked up
// without regard to case; a missing last part keeps the spelling given.
bool host_path_of(const std::string& dos_path, std::string& host_path);

}  // namespace vpc
