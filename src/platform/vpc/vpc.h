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
    // The printer: its int 17h status byte, and text sent to it (code page
    // 437 bytes, exactly as the program wrote them). By default the machine's
    // own printer_status and printer_output, which a test sets and reads.
    virtual uint8_t printer_status();
    virtual bool printer_write(const char* text, size_t length);
    // The program stays resident keeping this many paragraphs, then ends with
    // this code; never returns. Without resident mode it simply ends.
    [[noreturn]] virtual void stay_resident(uint16_t paragraphs, int code) {
        (void)paragraphs;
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
    uint8_t printer_status = PRINTER_SELECTED | PRINTER_NOT_BUSY;   // what int 17h reports

    // What DOS keeps for the running program, and the processor's interrupt flag.
    uint16_t process = PROGRAM_SEGMENT;
    FarAddress transfer_area = {0x0080, PROGRAM_SEGMENT};   // where DOS puts it for a new program
    uint8_t break_checking = 0;
    bool interrupts_enabled = true;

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

// The keystrokes waiting in the BIOS keyboard buffer, oldest first.
std::vector<uint16_t> keyboard_buffer();

// The DOS path of a host path (a file that may not exist yet, in a host
// directory that does): on the first drive whose directory holds it within
// `longest` characters, or else on a new drive mounted on its directory.
// False when its directory does not exist.
bool dos_path_of_host(const std::string& host_path, std::string& dos_path,
                      size_t longest = std::string::npos);

// The host path a DOS path names: drive, directories and name looked up
// without regard to case; a missing last part keeps the spelling given.
bool host_path_of(const std::string& dos_path, std::string& host_path);

}  // namespace vpc
