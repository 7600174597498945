// The DOS services (int 21h) other than files: standard output and the
// printer stream, process end, drive and directory, the environment, running
// programs, interrupt vectors, processes and memory blocks. The path
// arithmetic and the command-path search are platform/common's, over the
// current directory of a drive and the file test given here.
#include "platform/common/dos_paths.h"
#include "platform/dos/registers.h"

namespace {

constexpr FileHandle STANDARD_OUTPUT = 1;
constexpr FileHandle STANDARD_PRINTER = 4;
constexpr uint16_t ENVIRONMENT_SEGMENT_OFFSET = 0x2C;   // in the program segment prefix

uint16_t length_of(const char* text) {
    uint16_t length = 0;
    while (text[length]) ++length;
    return length;
}

}  // namespace

void write_standard_output(const char* text, uint16_t length) {
    // DOS ends lines with CR LF: each line feed goes out as both.
    uint16_t start = 0;
    for (uint16_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '\n') continue;
        if (i > start) file_write(STANDARD_OUTPUT, text + start, uint16_t(i - start));
        if (i < length) file_write(STANDARD_OUTPUT, "\r\n", 2);
        start = uint16_t(i + 1);
    }
}

bool printer_write(const char* text, uint16_t length) {
    return file_write(STANDARD_PRINTER, text, length) == length;
}

void exit_program(uint8_t code) {
    Registers in = new_registers(0x4C);
    in.al = code;
    dos_call(in);
    __builtin_unreachable();
}

char current_drive() {
    Registers in = new_registers(0x19);
    return char('A' + dos_call(in).al);
}

bool drive_current_directory(char drive, char directory[DOS_DIRECTORY_CAPACITY + 1]) {
    Registers in = new_registers(0x47);
    in.dl = uint8_t(drive - 'A' + 1);
    in.si = near_offset(directory);
    return !failed(dos_call(in));
}

// The environment is a list of "NAME=value" texts, each ending in a zero, and
// an empty text after the last.
bool environment_value(const char* name, char* out, uint16_t capacity) {
    uint16_t segment = peek_word(program_segment, ENVIRONMENT_SEGMENT_OFFSET);
    if (segment == 0) return false;
    uint16_t name_length = length_of(name);
    uint16_t at = 0;
    while (peek_byte(segment, at) != 0) {
        bool match = true;
        for (uint16_t i = 0; i < name_length && match; ++i)
            match = peek_byte(segment, uint16_t(at + i)) == uint8_t(name[i]);
        if (match && peek_byte(segment, uint16_t(at + name_length)) == '=') {
            at = uint16_t(at + name_length + 1);
            for (uint16_t i = 0;; ++i) {
                if (i > capacity) return false;
                out[i] = char(peek_byte(segment, uint16_t(at + i)));
                if (out[i] == 0) return true;
            }
        }
        while (peek_byte(segment, at) != 0) ++at;
        ++at;
    }
    return false;
}

bool execute_program(const char* path, const char* tail) {
    // The command tail: a length byte, a blank, the text, CR.
    char command_tail[128];
    uint16_t length = 0;
    command_tail[1] = ' ';
    while (tail[length] && tail[length] != '\r' && length < 125) {
        command_tail[2 + length] = tail[length];
        ++length;
    }
    command_tail[0] = char(length + 1);
    command_tail[2 + length] = '\r';

    struct [[gnu::packed]] ParameterBlock {
        uint16_t environment;   // 0: a copy of ours
        FarAddress command_tail;
        FarAddress first_fcb, second_fcb;
    } block = {0, {near_offset(command_tail), data_segment}, {0x5C, program_segment},
               {0x6C, program_segment}};
    Registers in = new_registers(0x4B);
    in.al = 0x00;
    in.dx = near_offset(path);
    in.bx = near_offset(&block);
    return !failed(dos_call(in));
}

uint8_t child_exit_code() {
    Registers in = new_registers(0x4D);
    return dos_call(in).al;
}

// The command interpreter cannot be entered again from a pop-up.
bool commands_run_while_resident() { return false; }

// The screen stays as it is when the program ends.
void keep_screen_at_end() {}

bool run_command_at_end(const char* command_text) { return run_command(command_text); }

// The command interpreter named by COMSPEC runs the command with /C.
bool run_command(const char* command_text) {
    char interpreter[80];
    if (!environment_value("COMSPEC", interpreter, sizeof interpreter - 1)) return false;
    char tail[128];
    tail[0] = '/';
    tail[1] = 'C';
    tail[2] = ' ';
    char* at = tail + 3;
    while (*command_text && at < tail + sizeof tail - 1) *at++ = *command_text++;
    *at = 0;
    return execute_program(interpreter, tail);
}

FarAddress get_vector(uint8_t number) {
    Registers in = new_registers(0x35);
    in.al = number;
    Registers out = dos_call(in);
    return FarAddress{out.bx, out.es};
}

void set_vector(uint8_t number, FarAddress handler) {
    Registers in = new_registers(0x25);
    in.al = number;
    in.ds = handler.segment;
    in.dx = handler.offset;
    dos_call(in);
}

uint16_t current_process() {
    Registers in = new_registers(0x51);
    return dos_call(in).bx;
}

void set_current_process(uint16_t segment) {
    Registers in = new_registers(0x50);
    in.bx = segment;
    dos_call(in);
}

FarAddress disk_transfer_area() {
    Registers in = new_registers(0x2F);
    Registers out = dos_call(in);
    return FarAddress{out.bx, out.es};
}

void set_disk_transfer_area(FarAddress address) {
    Registers in = new_registers(0x1A);
    in.ds = address.segment;
    in.dx = address.offset;
    dos_call(in);
}

uint8_t break_checking() {
    Registers in = new_registers(0x33);
    in.al = 0x00;
    return dos_call(in).dl;
}

void set_break_checking(uint8_t on) {
    Registers in = new_registers(0x33);
    in.al = 0x01;
    in.dl = on;
    dos_call(in);
}

FarAddress busy_flag_address() {
    Registers in = new_registers(0x34);
    Registers out = dos_call(in);
    return FarAddress{out.bx, out.es};
}

uint16_t first_memory_block() {
    Registers in = new_registers(0x52);
    Registers out = dos_call(in);
    return peek_word(out.es, uint16_t(out.bx - 2));
}

bool free_memory_block(uint16_t segment) {
    // The program's XMS goes with its own memory.
    if (segment == program_segment) release_overlay_memory();
    Registers in = new_registers(0x49);
    in.es = segment;
    return !failed(dos_call(in));
}

// Start-up runs this from the start-up overlay group. The int 21h call is
// not through intcall: it never returns, and intcall would leave its stack
// position for our interrupt handlers (own_stack_free) pointing into the
// stack the pop-up runs on. From now on a handler entered on a stack not
// ours starts at the top of the memory that stays (see interrupts.cpp).
void stay_resident(uint16_t paragraphs, uint8_t code) {
    uint16_t handle = xms_block_for_overlays();
    if (handle) copy_overlays_to_xms(handle);
    disable_interrupts();
    leave_overlay_calls();
    own_stack_free = uint16_t((program_segment + paragraphs - data_segment) * 16 - 2);
    asm volatile("int $0x21" : : "a"(uint16_t(0x3100 | code)), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}
