// The one interface between the program and the machine: DOS, the PC BIOS,
// screen memory and the hardware ports. Each build links exactly one
// implementation: the virtual PC on Linux (platform/vpc) or real mode
// (platform/dos). Everything above this file calls only these functions.
//
// Only <stdint.h> and <stddef.h> are used here so that the header compiles
// freestanding for real mode as well as for Linux.
#pragma once
#include <stddef.h>
#include <stdint.h>

// A real-mode address: segment and offset.
struct FarAddress {
    uint16_t offset;
    uint16_t segment;
};

// ---- Memory of the real-mode address space --------------------------------
// Screen memory (segment B800h or B000h), the BIOS data area (segment 0040h),
// memory control blocks and other programs' memory are reached through these.
uint8_t peek_byte(uint16_t segment, uint16_t offset);
uint16_t peek_word(uint16_t segment, uint16_t offset);
void poke_byte(uint16_t segment, uint16_t offset, uint8_t value);
void poke_word(uint16_t segment, uint16_t offset, uint16_t value);
// Block copies between the program's own data and any segment.
void copy_from_far(void* destination, uint16_t segment, uint16_t offset, uint16_t length);
void copy_to_far(uint16_t segment, uint16_t offset, const void* source, uint16_t length);

constexpr uint16_t COLOUR_SCREEN_SEGMENT = 0xB800;
constexpr uint16_t MONO_SCREEN_SEGMENT = 0xB000;
// The text screen in cells of a character and an attribute byte.
constexpr int SCREEN_COLUMNS = 80, SCREEN_ROWS = 25;
constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr uint16_t BIOS_SHIFT_STATE_OFFSET = 0x0017;
constexpr uint16_t BIOS_VIDEO_MODE_OFFSET = 0x0049;

// ---- BIOS video (int 10h) ---------------------------------------------------
void set_cursor_shape(uint8_t start_line, uint8_t end_line);   // 01h
void set_cursor_position(uint8_t column, uint8_t row);         // 02h, page 0
// 03h, page 0: shape (start line high byte, end line low byte) and position
// (row high byte, column low byte).
uint16_t cursor_shape();
uint16_t cursor_position();
void teletype_bell();                                          // 0Eh with 07h
uint8_t video_mode();                                          // 0Fh
// Makes what screen memory holds visible now, for a status shown while the
// program works. On a PC screen memory is the screen; a front end that
// draws it elsewhere draws it here as well as whenever a key is awaited.
void show_screen();

// ---- BIOS keyboard (int 16h) ------------------------------------------------
uint16_t read_key();        // 00h: waits; scan code high byte, character low byte
bool key_waiting();         // 01h
uint8_t shift_state();      // 02h
bool store_keystroke(uint8_t scan_code, uint8_t character);   // 05h; false when full

// ---- BIOS printer (int 17h) and the DOS printer stream ----------------------
uint8_t printer_status();   // 02h, printer 0
bool printer_write(const char* text, uint16_t length);         // handle 4

// ---- Standard output and process end ----------------------------------------
void write_standard_output(const char* text, uint16_t length);
[[noreturn]] void exit_program(uint8_t code);                 // 4Ch
// What the screen shows now stays after the program ends. DOS leaves its
// screen as it is; a front end that shows the screen on a screen of its own
// writes it onto the one it gives back.
void keep_screen_at_end();

// ---- Current drive and directory, environment, command path -----------------
char current_drive();       // upper-case letter
// The current directory of the current drive without leading backslash
// ("" at the root). Returns false when it does not fit.
bool current_directory(char* out, uint16_t capacity);
// The value of an environment variable; false when unset or when it does not fit.
bool environment_value(const char* name, char* out, uint16_t capacity);
// Searches the current directory first, then each directory of PATH, for a
// file name. On success writes the full path (drive, colon, backslash, ...).
bool search_command_path(const char* name, char* out, uint16_t capacity);

// ---- DOS files (int 21h), binary: line ends are the caller's business -------
// The bytes a text file is read in at a time, and written in at most. In
// real mode the buffers stay in memory with the resident copy, so they are
// small, and DOS moves at most 64 KB per call. On Linux a help file of many
// megabytes is read and copied through them: the kernel takes a write of a
// megabyte into the page cache in far fewer, larger pieces than 32 writes of
// 32 KB, and frees them as much faster when the file is replaced.
#ifdef QDK_REAL_MODE
typedef uint16_t FileCount;
constexpr FileCount FILE_BLOCK_BYTES = 1024;
constexpr FileCount FILE_WRITE_BYTES = FILE_BLOCK_BYTES;
#else
typedef uint32_t FileCount;
constexpr FileCount FILE_BLOCK_BYTES = 32768;
constexpr FileCount FILE_WRITE_BYTES = 1u << 20;
#endif

typedef int16_t FileHandle;
constexpr FileHandle NO_FILE = -1;
enum FileMode : uint8_t {
    FILE_READ,      // existing file, from its start
    FILE_CREATE,    // created, or cut to zero
    FILE_APPEND,    // existing file, positioned at its end
};
FileHandle file_open(const char* path, FileMode mode);
// Bytes read (0 at the end), or -1 on failure.
int32_t file_read(FileHandle file, void* buffer, FileCount length);
// Bytes written, or -1 on failure; fewer than asked means the disk is full.
int32_t file_write(FileHandle file, const void* buffer, FileCount length);
int32_t file_tell(FileHandle file);
bool file_seek(FileHandle file, uint32_t offset);
bool file_close(FileHandle file);
bool file_delete(const char* path);
bool file_rename(const char* from, const char* to);
// Creates a file that does not exist yet (5Bh): NO_FILE when a file of that
// name exists already, as well as when none can be made there.
FileHandle file_create_new(const char* path);
// Makes DOS write what it holds of the file to the disk (68h).
bool file_commit(FileHandle file);
// Gives a file just made the owner and access mode of the file at model,
// or where there is none the mode any new file gets, before anything is
// written to it. DOS files have neither: there it does nothing.
void file_take_mode(FileHandle file, const char* model);
// Linux: opens a file of this user's own to write it over from its start,
// the host's cache of its old bytes used again (no file made or removed);
// what lies behind the last byte written is cut off at its close. NO_FILE
// where it cannot be had that way: no such file, one that is read-only,
// another user's, a link or a file of more than one name. DOS: always NO_FILE.
FileHandle file_reuse(const char* path);
// Linux: the writes to file go to the disk in the background from now on,
// while the caller makes the next bytes; each still counts as written
// whole, and one that fails there makes file_close fail. Any other
// operation on file waits for them first. DOS writes as it is asked: there
// it does nothing.
void file_write_behind(FileHandle file);

constexpr uint8_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint8_t ATTRIBUTE_DIRECTORY = 0x10;
// The attributes of a file or directory (43h/00h); false when there is
// nothing of that name.
bool file_attributes(const char* path, uint8_t* attributes);

struct FoundFile {
    char name[13];          // 8.3 name with dot, zero-terminated
    uint8_t attributes;     // 10h: directory, 01h: read-only
    uint32_t size;
    uint8_t search_state[21];   // the platform's own; kept between calls
};
bool find_first(const char* pattern, uint8_t attributes, FoundFile* found);
bool find_next(FoundFile* found);

// ---- Command interpreter ----------------------------------------------------
// Runs one command through the command interpreter; false when it could not start.
bool run_command(const char* command_text);
// The same for a command after which the program ends: DOS runs it at once,
// over the screen; a front end that shows the screen on a screen of its own
// runs it once it has given that back, so that its output stays.
bool run_command_at_end(const char* command_text);
// Whether a command may run from the menus of the resident copy. On DOS the
// interpreter cannot be entered again from a pop-up; on Linux the command
// gets a terminal of its own over the screen.
bool commands_run_while_resident();

// ---- Interrupts, processes and memory (the resident core) ------------------
FarAddress get_vector(uint8_t number);                  // 35h
void set_vector(uint8_t number, FarAddress handler);    // 25h
uint16_t current_process();                             // 51h
void set_current_process(uint16_t segment);             // 50h
FarAddress disk_transfer_area();                        // 2Fh
void set_disk_transfer_area(FarAddress address);        // 1Ah
uint8_t break_checking();                               // 33h/00h
void set_break_checking(uint8_t on);                    // 33h/01h
FarAddress busy_flag_address();                         // 34h
uint16_t first_memory_block();                          // 52h, word before the list
bool free_memory_block(uint16_t segment);               // 49h
[[noreturn]] void stay_resident(uint16_t paragraphs, uint8_t code);   // 31h
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void disable_interrupts();
void enable_interrupts();

// ---- Interrupt handlers of the program's own (the resident core) ----------
// A handler is a plain function. It runs as the processor enters an
// interrupt (interrupts disabled), on the program's own stack with its own
// data; the interrupted program gets all its registers back when it returns,
// except what pass_interrupt_on and answer_interrupt hand back.
typedef void (*InterruptHandler)();
// The far address to put into a vector so that the interrupt runs handler:
// one of the platform's entry points in the program's code, bound to it.
FarAddress interrupt_entry(InterruptHandler handler);
// Inside a handler: calls the handler at address as the interrupt would
// (flags pushed, far call) with the interrupted program's registers; the
// registers and flags it leaves are what the interrupted program gets back.
void pass_interrupt_on(FarAddress address);
// Inside a handler: the interrupted program gets value in AL.
void answer_interrupt(uint8_t value);
// The stack in use (SS:SP), and a call of function on another stack in the
// program's own data that comes back to the stack in use.
typedef void (*StackFunction)();
FarAddress current_stack();
void call_on_stack(FarAddress stack, StackFunction function);
// Where length bytes of the program's own data at object lie in the address
// space; another copy of the program holds the same bytes at the same
// distance from its own process segment.
FarAddress own_data_address(const void* object, uint16_t length);

// ---- Code read in on use ----------------------------------------------------
// The DOS build keeps the code of configure mode and help out of memory until
// it is called. When it cannot be read (the program file renamed or gone),
// the platform calls report with the file's path and " Cannot be read.", and
// the call that went into that code from below returns at once.
typedef void (*MissingCodeReport)(const char* path, const char* what);
void set_missing_code_report(MissingCodeReport report);

// memcpy, memset and memmove come from every platform as well (the C library
// on Linux, platform/dos in real mode): the compiler calls them for copies of
// records even where the code does not.
