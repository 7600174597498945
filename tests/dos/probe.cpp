// PROBE: a DOS program that exercises the platform operations that the
// screens do not show and writes what they returned on standard output, one
// finding a line, for the DOSBox test to compare. It reports its command
// line, then runs the part shared with the virtual PC (shared/platform_probe:
// drive and directory, environment, command-path search, files, directory
// search), then the services only DOS has here so far (those of the resident
// core and running a command). Every file it makes is in the current
// directory. "PROBE /K" probes the keyboard instead; "PROBE /B" only reads
// the keys left waiting in the BIOS keyboard buffer, by the program before it.
#include "platform/dos/registers.h"
#include "../shared/platform_probe.h"
#include "startup/program.h"

namespace {

const char* yes_no(bool value) { return value ? "yes" : "no"; }

// Not yet on the virtual PC, so DOS only for now. The services of the
// resident core: vectors, process, disk transfer area,
// Ctrl-Break checking, busy flag, memory control blocks, and running a
// command through the command interpreter.
void probe_system() {
    constexpr uint8_t USER_VECTOR = 0x60;
    FarAddress saved = get_vector(USER_VECTOR);
    set_vector(USER_VECTOR, FarAddress{0x1234, 0x5678});
    FarAddress now = get_vector(USER_VECTOR);
    set_vector(USER_VECTOR, saved);
    probe_line("vector set and read back", yes_no(now.offset == 0x1234 && now.segment == 0x5678));

    probe_line("current process is ours", yes_no(current_process() == program_segment));

    FarAddress old_area = disk_transfer_area();
    char area[128];
    set_disk_transfer_area(FarAddress{near_offset(area), data_segment});
    FarAddress new_area = disk_transfer_area();
    set_disk_transfer_area(old_area);
    probe_line("disk transfer area set and read back",
               yes_no(new_area.offset == near_offset(area) && new_area.segment == data_segment));

    uint8_t old_break = break_checking();
    set_break_checking(1);
    uint8_t on = break_checking();
    set_break_checking(0);
    uint8_t off = break_checking();
    set_break_checking(old_break);
    probe_line("break checking on, off", yes_no(on == 1 && off == 0));

    FarAddress busy = busy_flag_address();
    probe_line("busy flag clear outside DOS",
               yes_no(busy.segment != 0 && peek_byte(busy.segment, busy.offset) == 0));

    // The chain of memory control blocks: "M" blocks up to the last, "Z";
    // one of them belongs to this program.
    bool ours = false, well_formed = true;
    uint16_t block = first_memory_block();
    for (int count = 0; count < 1000; ++count) {
        uint8_t type = peek_byte(block, 0);
        if (type != 'M' && type != 'Z') {
            well_formed = false;
            break;
        }
        if (peek_word(block, 1) == program_segment) ours = true;
        if (type == 'Z') break;
        block = uint16_t(block + peek_word(block, 3) + 1);
    }
    probe_line("memory blocks chained", yes_no(well_formed));
    probe_line("memory block of ours found", yes_no(ours));

    probe_line("command run", yes_no(run_command("ECHO ran>RAN.TXT")));
    FileHandle file = file_open("RAN.TXT", FILE_READ);
    char text[8] = {};
    if (file != NO_FILE) {
        file_read(file, text, 3);
        file_close(file);
    }
    probe_line("command wrote", text);
    file_delete("RAN.TXT");
}

void say_key(uint16_t key) {
    const char* hex = "0123456789ABCDEF";
    char text[6] = {hex[key >> 12], hex[key >> 8 & 15], hex[key >> 4 & 15], hex[key & 15], ' ', 0};
    probe_say(text);
}

// The keyboard: 16 keystrokes stored into the BIOS buffer (it holds 15),
// then every key read until the buffer and the test's key script are empty.
void say_waiting_keys() {
    probe_say("keys read: ");
    while (key_waiting()) say_key(read_key());
    probe_say("\n");
}

void probe_keyboard() {
    int stored = 0;
    for (uint8_t i = 0; i < 16; ++i) stored += store_keystroke(uint8_t(0x10 + i), uint8_t('a' + i));
    probe_line("keystrokes stored of 16", stored);
    say_waiting_keys();
    probe_line("shift state", shift_state());
}

}  // namespace

int program_main(int count, const char* const* arguments) {
    if (count == 1 && arguments[0][0] == '/' && arguments[0][1] == 'K') {
        probe_keyboard();
        return 0;
    }
    if (count == 1 && arguments[0][0] == '/' && arguments[0][1] == 'B') {
        say_waiting_keys();
        return 0;
    }
    probe_line("arguments", count);
    for (int i = 0; i < count; ++i) probe_line("argument", arguments[i]);
    probe_platform();
    probe_system();
    probe_say("line one\nline two\n");
    return 0;
}
