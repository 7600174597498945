// PROBE: a DOS program that exercises the platform operations that the
// screens do not show (arguments, drive and directory, environment,
// command-path search, files, directory search, the services of the
// resident core, running a command) and writes what they
// returned on standard output, one finding a line, for the DOSBox test to
// compare. Every file it makes is in the current directory. "PROBE /K"
// probes the keyboard instead.
#include "platform/dos/registers.h"
#include "startup/program.h"

namespace {

void say(const char* text) {
    uint16_t length = 0;
    while (text[length]) ++length;
    write_standard_output(text, length);
}

void say_number(int32_t value) {
    char digits[12];
    int at = sizeof digits;
    digits[--at] = 0;
    bool negative = value < 0;
    uint32_t magnitude = negative ? uint32_t(-value) : uint32_t(value);
    do {
        digits[--at] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative) digits[--at] = '-';
    say(digits + at);
}

void say_line(const char* label, const char* value) {
    say(label);
    say(": ");
    say(value);
    say("\n");
}

void say_line(const char* label, int32_t value) {
    say(label);
    say(": ");
    say_number(value);
    say("\n");
}

void probe_environment(const char* name, uint16_t capacity) {
    char value[64];
    say("environment ");
    say_line(name, environment_value(name, value, capacity) ? value : "(none)");
}

void probe_search(const char* name) {
    char found[80];
    say("search ");
    say_line(name, search_command_path(name, found, sizeof found - 1) ? found : "(none)");
}

void probe_files() {
    FileHandle file = file_open("F.TXT", FILE_CREATE);
    say_line("create", file != NO_FILE ? "ok" : "failed");
    say_line("write", file_write(file, "hello", 5));
    say_line("tell after write", file_tell(file));
    file_close(file);

    file = file_open("F.TXT", FILE_APPEND);
    say_line("tell after open for append", file_tell(file));
    file_write(file, " world", 6);
    file_close(file);

    file = file_open("F.TXT", FILE_READ);
    char text[16] = {};
    say_line("seek", file_seek(file, 6) ? "ok" : "failed");
    say_line("read count", file_read(file, text, sizeof text - 1));
    say_line("read text", text);
    say_line("read at end", file_read(file, text, sizeof text - 1));
    say_line("write to a file open for reading", file_write(file, "x", 1));
    file_close(file);

    file = file_open("F.TXT", FILE_CREATE);
    say_line("tell after create of an existing file", file_tell(file));
    file_write(file, "again", 5);
    file_close(file);

    say_line("rename", file_rename("F.TXT", "G.TXT") ? "ok" : "failed");
    say_line("open of the old name", file_open("F.TXT", FILE_READ) == NO_FILE ? "refused" : "opened");
    say_line("open for append of a missing file", file_open("NONE.TXT", FILE_APPEND) == NO_FILE ? "refused" : "opened");
    say_line("open of the device CON", file_open("CON", FILE_READ) == NO_FILE ? "refused" : "opened");
    say_line("create of the device NUL", file_open("NUL.TXT", FILE_CREATE) == NO_FILE ? "refused" : "opened");

    FoundFile found;
    say("find ?.TXT\n");
    for (bool more = find_first("?.TXT", 0x10, &found); more; more = find_next(&found)) {
        say("found ");
        say(found.name);
        say(found.attributes & 0x10 ? " directory " : " file ");
        say_number(int32_t(found.size));
        say("\n");
    }
    say("find DIR*.* with directories\n");
    for (bool more = find_first("DIR*.*", 0x10, &found); more; more = find_next(&found)) {
        say("found ");
        say(found.name);
        say(found.attributes & 0x10 ? " directory\n" : " file\n");
    }
    say_line("find of a missing pattern", find_first("NOTHING.*", 0x10, &found) ? "found" : "none");

    say_line("delete", file_delete("G.TXT") ? "ok" : "failed");
    say_line("delete again", file_delete("G.TXT") ? "ok" : "failed");
    say_line("read of a closed handle", file_read(file, text, 1));
}

const char* yes_no(bool value) { return value ? "yes" : "no"; }

// The services of the resident core: vectors, process, disk transfer area,
// Ctrl-Break checking, busy flag, memory control blocks, and running a
// command through the command interpreter.
void probe_system() {
    constexpr uint8_t USER_VECTOR = 0x60;
    FarAddress saved = get_vector(USER_VECTOR);
    set_vector(USER_VECTOR, FarAddress{0x1234, 0x5678});
    FarAddress now = get_vector(USER_VECTOR);
    set_vector(USER_VECTOR, saved);
    say_line("vector set and read back", yes_no(now.offset == 0x1234 && now.segment == 0x5678));

    say_line("current process is ours", yes_no(current_process() == program_segment));

    FarAddress old_area = disk_transfer_area();
    char area[128];
    set_disk_transfer_area(FarAddress{near_offset(area), data_segment});
    FarAddress new_area = disk_transfer_area();
    set_disk_transfer_area(old_area);
    say_line("disk transfer area set and read back",
             yes_no(new_area.offset == near_offset(area) && new_area.segment == data_segment));

    uint8_t old_break = break_checking();
    set_break_checking(1);
    uint8_t on = break_checking();
    set_break_checking(0);
    uint8_t off = break_checking();
    set_break_checking(old_break);
    say_line("break checking on, off", yes_no(on == 1 && off == 0));

    FarAddress busy = busy_flag_address();
    say_line("busy flag clear outside DOS", yes_no(busy.segment != 0 && peek_byte(busy.segment, busy.offset) == 0));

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
    say_line("memory blocks chained", yes_no(well_formed));
    say_line("memory block of ours found", yes_no(ours));

    say_line("command run", yes_no(run_command("ECHO ran>RAN.TXT")));
    FileHandle file = file_open("RAN.TXT", FILE_READ);
    char text[8] = {};
    if (file != NO_FILE) {
        file_read(file, text, 3);
        file_close(file);
    }
    say_line("command wrote", text);
    file_delete("RAN.TXT");
}

void say_key(uint16_t key) {
    const char* hex = "0123456789ABCDEF";
    char text[6] = {hex[key >> 12], hex[key >> 8 & 15], hex[key >> 4 & 15], hex[key & 15], ' ', 0};
    say(text);
}

// The keyboard: 16 keystrokes stored into the BIOS buffer (it holds 15),
// then every key read until the buffer and the test's key script are empty.
void probe_keyboard() {
    int stored = 0;
    for (uint8_t i = 0; i < 16; ++i) stored += store_keystroke(uint8_t(0x10 + i), uint8_t('a' + i));
    say_line("keystrokes stored of 16", stored);
    say("keys read: ");
    while (key_waiting()) say_key(read_key());
    say("\n");
    say_line("shift state", shift_state());
}

}  // namespace

int program_main(int count, const char* const* arguments) {
    if (count == 1 && arguments[0][0] == '/' && arguments[0][1] == 'K') {
        probe_keyboard();
        return 0;
    }
    say_line("arguments", count);
    for (int i = 0; i < count; ++i) say_line("argument", arguments[i]);

    char drive[2] = {current_drive(), 0};
    say_line("drive", drive);
    char directory[65];
    say_line("directory", current_directory(directory, sizeof directory - 1) ? directory : "(none)");
    say_line("directory in 3 characters", current_directory(directory, 3) ? directory : "(too long)");

    probe_environment("PATH", 63);
    probe_environment("PROBE", 63);
    probe_environment("PROBE", 3);      // longer than that
    probe_environment("PROB", 63);      // a name that is only the start of one
    probe_environment("MISSING", 63);

    probe_search("HERE.TXT");    // in the current directory and in a PATH directory
    probe_search("ONPATH.TXT");  // only in the third PATH directory
    probe_search("ROOT.TXT");    // in a PATH directory given without drive
    probe_search("MISSING.TXT");
    probe_search("DIRA");        // a directory is not a file
    probe_search("\\WORK\\HERE.TXT");

    probe_files();
    probe_system();
    say("line one\nline two\n");
    return 0;
}
