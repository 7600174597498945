// The DOS services (int 21h) other than files: standard output and the
// printer stream, process end, drive and directory, the environment, the
// command-path search, running programs, interrupt vectors, processes and
// memory blocks.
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

// Copies text into out when it fits capacity characters.
bool copy_out(const char* text, char* out, uint16_t capacity) {
    uint16_t length = length_of(text);
    if (length > capacity) return false;
    memcpy(out, text, length + 1);
    return true;
}

// A path being built in a fixed buffer; full once it would not fit.
struct PathBuilder {
    char text[128];
    uint16_t length = 0;
    bool fits = true;
    void add(const char* part, uint16_t count) {
        if (length + count >= sizeof text) fits = false;
        if (!fits) return;
        memcpy(text + length, part, count);
        length += count;
        text[length] = 0;
    }
    void add(const char* part) { add(part, length_of(part)); }
    void add_char(char c) { add(&c, 1); }
    bool ends_in_separator() const {
        return length > 0 && (text[length - 1] == '\\' || text[length - 1] == '/');
    }
};

// An existing file, not a directory (int 21h function 43h, get attributes).
bool file_exists(const char* path) {
    Registers in = new_registers(0x43);
    in.al = 0x00;
    in.dx = near_offset(path);
    Registers out = dos_call(in);
    return !failed(out) && (out.cx & 0x18) == 0;   // neither directory nor volume label
}

bool has_directory_part(const char* name) {
    for (const char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') return true;
    return false;
}

// Adds a path (count characters of part) made full: "C:\\DIR" stays as it
// is, "\\DIR" gets the current drive, "DIR" the current drive and directory.
void add_full_path(PathBuilder& path, const char* part, uint16_t count) {
    bool has_drive = count >= 2 && part[1] == ':';
    if (!has_drive) {
        path.add_char(current_drive());
        path.add_char(':');
    }
    if (!has_drive && part[0] != '\\' && part[0] != '/') {
        path.add_char('\\');
        char directory[65];
        if (current_directory(directory, sizeof directory - 1) && directory[0]) {
            path.add(directory);
            path.add_char('\\');
        }
    }
    path.add(part, count);
}

bool found(const PathBuilder& path, char* out, uint16_t capacity) {
    return path.fits && file_exists(path.text) && copy_out(path.text, out, capacity);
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

bool current_directory(char* out, uint16_t capacity) {
    char directory[64];   // DOS gives at most 63 characters and the zero
    Registers in = new_registers(0x47);
    in.dl = 0;   // the current drive
    in.si = near_offset(directory);
    if (failed(dos_call(in))) return false;
    return copy_out(directory, out, capacity);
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

// A plain name is looked for in the current directory, then in each
// directory of PATH. A name with a directory part is looked for only where it
// says. The path found is made full.
bool search_command_path(const char* name, char* out, uint16_t capacity) {
    PathBuilder path;
    add_full_path(path, name, length_of(name));
    if (found(path, out, capacity)) return true;
    if (has_directory_part(name)) return false;

    char directories[256];
    if (!environment_value("PATH", directories, sizeof directories - 1)) return false;
    for (const char* entry = directories; *entry;) {
        const char* end = entry;
        while (*end && *end != ';') ++end;
        if (end > entry) {
            PathBuilder candidate;
            add_full_path(candidate, entry, uint16_t(end - entry));
            if (!candidate.ends_in_separator()) candidate.add_char('\\');
            candidate.add(name);
            if (found(candidate, out, capacity)) return true;
        }
        entry = *end ? end + 1 : end;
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

// The command interpreter named by COMSPEC runs the command with /C.
bool run_command(const char* command_text) {
    char interpreter[80];
    if (!environment_value("COMSPEC", interpreter, sizeof interpreter - 1)) return false;
    PathBuilder tail;
    tail.add("/C ");
    tail.add(command_text);
    return execute_program(interpreter, tail.text);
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
    Registers in = new_registers(0x49);
    in.es = segment;
    return !failed(dos_call(in));
}

void stay_resident(uint16_t paragraphs, uint8_t code) {
    Registers in = new_registers(0x31);
    in.al = code;
    in.dx = paragraphs;
    dos_call(in);
    __builtin_unreachable();
}
