// The virtual PC: an in-memory PC on which the program runs on Linux. It holds
// the real-mode address space (screen memory, BIOS data area with the keyboard
// buffer), the BIOS cursor and video mode, standard output and the DOS view of
// host directories. A Host stands for the world outside: the real terminal, or
// a test that scripts keys and reads the screen.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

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
};

// Offsets in the BIOS data area (segment 0040h), as the PC BIOS keeps them.
constexpr uint16_t BDA_KEYBOARD_HEAD = 0x1A;
constexpr uint16_t BDA_KEYBOARD_TAIL = 0x1C;
constexpr uint16_t BDA_KEYBOARD_BUFFER = 0x1E;   // 16 words; one always stays free
constexpr uint16_t BDA_KEYBOARD_END = 0x3E;
constexpr uint16_t BDA_CURSOR_POSITION = 0x50;   // page 0: column low byte, row high byte
constexpr uint16_t BDA_CURSOR_SHAPE = 0x60;      // end line low byte, start line high byte
constexpr int KEYBOARD_BUFFER_CAPACITY = 15;

struct Drive {
    char letter;
    std::string host_root;        // host directory the drive shows
    std::string current;          // current directory, DOS form without leading backslash
};

struct Machine {
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x100000);
    std::string standard_output;  // everything the program wrote there
    std::string printer_output;
    std::vector<Drive> drives;
    char current_drive = 'C';
    std::vector<std::pair<std::string, std::string>> environment;
    std::string program_host_path;    // the host file shown as QDK.EXE
    std::string program_dos_directory;
    Host* host = nullptr;
};

Machine& machine();

// Powers the machine on: memory cleared, video mode 3, cursor at the top left,
// an empty keyboard buffer, drive C: on host_directory.
void power_on(const std::string& host_directory);
void attach_host(Host* host);
// Shows the host file program_path as QDK.EXE in the DOS view and puts its
// directory on the PATH (on a drive of its own when it lies outside C:).
void install_program(const std::string& program_path);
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
// directory that does): on the drive whose directory holds it, or on a new
// drive mounted on its directory. False when its directory does not exist.
bool dos_path_of_host(const std::string& host_path, std::string& dos_path);

// The host path a DOS path names: drive, directories and name looked up
// without regard to case; a missing last part keeps the spelling given.
bool host_path_of(const std::string& dos_path, std::string& host_path);

}  // namespace vpc
