// KEYDRV: the DOS side of the DOSBox tests. It runs a program with keys from
// a script and writes the program's return code to a file:
//
//   KEYDRV [/Mn] KEYS EXITFILE PROGRAM [ARGUMENTS...]
//
// KEYS holds BIOS key codes (scan code high byte, character low byte), two
// bytes each, low byte first; while the program runs, int 16h answers its key
// reads from them. With "-" for KEYS no hook is set and the program reads the
// real keyboard. An entry FFxxh sets the BIOS shift-state byte to xx for
// the keys after it. /Mn sets video mode n (decimal) first. EXITFILE gets the
// return code as decimal digits and CR LF.
#include "platform/dos/registers.h"
#include "startup/program.h"

constexpr uint16_t MAX_SCRIPT_KEYS = 256;
constexpr uint8_t KEYBOARD_INTERRUPT = 0x16;

// Read by key_hook: the keys, and the byte offsets of the next and the end.
extern "C" {
uint16_t script_keys[MAX_SCRIPT_KEYS];
uint16_t script_next;
uint16_t script_end;
void key_hook();
void key_hook_prepare(uint32_t previous_handler);
}

namespace {

void say(const char* text) {
    uint16_t length = 0;
    while (text[length]) ++length;
    write_standard_output(text, length);
}

bool load_script(const char* path) {
    FileHandle file = file_open(path, FILE_READ);
    if (file == NO_FILE) return false;
    int32_t bytes = file_read(file, script_keys, sizeof script_keys);
    file_close(file);
    if (bytes < 0) return false;
    script_next = 0;
    script_end = uint16_t(bytes & ~1);
    return true;
}

void set_video_mode(uint8_t mode) {
    Registers in = new_registers(0x00);
    in.al = mode;
    intcall(0x10, &in, nullptr);
}

uint8_t decimal(const char* text) {
    uint8_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = uint8_t(value * 10 + (*text - '0'));
    return value;
}

bool write_exit_code(const char* path, uint8_t code) {
    char text[5];
    int length = 0;
    if (code >= 100) text[length++] = char('0' + code / 100);
    if (code >= 10) text[length++] = char('0' + code / 10 % 10);
    text[length++] = char('0' + code % 10);
    text[length++] = '\r';
    text[length++] = '\n';
    FileHandle file = file_open(path, FILE_CREATE);
    if (file == NO_FILE) return false;
    bool written = file_write(file, text, uint16_t(length)) == length;
    return file_close(file) && written;
}

}  // namespace

int program_main(int count, const char* const* arguments) {
    int at = 0;
    if (at < count && arguments[at][0] == '/' && (arguments[at][1] | 0x20) == 'm')
        set_video_mode(decimal(arguments[at++] + 2));
    if (count - at < 3) {
        say("usage: KEYDRV [/Mn] KEYS EXITFILE PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const char* keys = arguments[at];
    const char* exit_file = arguments[at + 1];
    const char* program = arguments[at + 2];

    // The rest of the arguments, joined by blanks, become the program's tail.
    char tail[126];
    uint16_t length = 0;
    for (int i = at + 3; i < count; ++i) {
        if (i > at + 3 && length < sizeof tail - 1) tail[length++] = ' ';
        for (const char* c = arguments[i]; *c && length < sizeof tail - 1; ++c) tail[length++] = *c;
    }
    tail[length] = 0;

    bool hooked = !(keys[0] == '-' && keys[1] == 0);
    if (hooked && !load_script(keys)) {
        say("KEYDRV: cannot read the key script\n");
        return 2;
    }
    FarAddress previous = get_vector(KEYBOARD_INTERRUPT);
    if (hooked) {
        key_hook_prepare(uint32_t(previous.segment) << 16 | previous.offset);
        set_vector(KEYBOARD_INTERRUPT, FarAddress{uint16_t(uintptr_t(&key_hook)), code_segment()});
    }
    bool started = execute_program(program, tail);
    if (hooked) set_vector(KEYBOARD_INTERRUPT, previous);
    if (!started) {
        say("KEYDRV: cannot run the program\n");
        return 2;
    }
    if (!write_exit_code(exit_file, child_exit_code())) {
        say("KEYDRV: cannot write the exit file\n");
        return 2;
    }
    return 0;
}
