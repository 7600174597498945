// Reading overlay groups into the overlay region (qdk.ld, overlays.S).
//
// A group is read from the program's own file, found by the path DOS gives
// the program in its environment, and checked against the sum make_exe
// wrote down, so that a different file under the same name is never run.
// Going resident, the program copies every group into an XMS block when an
// XMS driver is there: a pop-up then reads its groups from there and needs
// neither the disk nor the file. Without one, a pop-up reads the file, at a
// moment the resident core has already judged safe for DOS calls, as it
// does for help files.
#include "platform/dos/exe_layout.h"
#include "platform/dos/registers.h"

namespace {

constexpr uint8_t OVERLAY_NONE = 0xFF;
constexpr uint16_t PATH_CAPACITY = 80;
constexpr uint16_t ENVIRONMENT_SEGMENT_OFFSET = 0x2C;   // in the program segment prefix

struct OverlayGroup {
    uint32_t load_address;   // from the end of the file's header
    uint16_t bytes;
    uint16_t sum;
};

struct [[gnu::packed]] XmsMove {
    uint32_t length;          // even
    uint16_t source_handle;   // 0: conventional memory, the offset then segment:offset
    uint32_t source_offset;
    uint16_t target_handle;
    uint32_t target_offset;
};

char program_path[PATH_CAPACITY];
MissingCodeReport missing_code_report = nullptr;
uint16_t xms_handle = 0;   // 0: the groups are read from the file
uint16_t reads = 0;        // groups read into the region so far

}  // namespace

extern "C" {
extern const OverlayGroup overlay_groups[];       // qdk.ld
extern const OverlayGroup overlay_groups_end[];
extern char __overlay_region[];                   // an offset in the code segment
extern uint8_t overlay_running, overlay_loaded;   // overlays.S
extern uint16_t overlay_depth;
extern char xms_trampoline[];
FarAddress xms_driver;
bool overlay_load(uint32_t group);
void overlay_report_failure();
[[noreturn]] void overlay_lost();
}

namespace {

uint16_t group_count() { return uint16_t(overlay_groups_end - overlay_groups); }
uint16_t region() { return near_offset(__overlay_region); }

uint32_t xms_offset(uint16_t group) {
    uint32_t offset = 0;
    for (uint16_t g = 1; g < group; ++g) offset += (overlay_groups[g].bytes + 1u) & ~1u;
    return offset;
}

Registers xms_call(Registers& in) {
    Registers out;
    far_intcall(uint32_t(code_segment()) << 16 | near_offset(xms_trampoline), &in, &out);
    return out;
}

bool xms_move(XmsMove& move) {
    Registers in = new_registers(0x0B);
    in.si = near_offset(&move);
    return xms_call(in).ax == 1;
}

// Copies the region to or from the group's place in the XMS block handle.
bool move_region(uint16_t group, bool to_xms, uint16_t handle) {
    uint32_t conventional = uint32_t(code_segment()) << 16 | region();
    XmsMove move = {(overlay_groups[group].bytes + 1u) & ~1u, 0, conventional, handle, xms_offset(group)};
    if (!to_xms) {
        move.source_handle = handle;
        move.source_offset = xms_offset(group);
        move.target_handle = 0;
        move.target_offset = conventional;
    }
    return xms_move(move);
}

// The same sum as make_exe's, over the group's bytes in the region.
uint16_t region_sum(uint16_t bytes) {
    uint16_t sum = 0;
    for (uint16_t at = 0; at < bytes; ++at)
        sum = uint16_t((sum << 1 | sum >> 15) + peek_byte(code_segment(), uint16_t(region() + at)));
    return sum;
}

bool read_from_file(uint16_t group) {
    const OverlayGroup& g = overlay_groups[group];
    Registers in = new_registers(0x3D);
    in.al = 0x40;   // reading, sharing with everyone
    in.dx = near_offset(program_path);
    Registers out = dos_call(in);
    if (failed(out) || program_path[0] == 0) return false;
    uint16_t handle = out.ax;
    uint32_t offset = EXE_HEADER_BYTES + g.load_address;
    in = new_registers(0x42);
    in.bx = handle;
    in.cx = uint16_t(offset >> 16);
    in.dx = uint16_t(offset);
    bool read = !failed(dos_call(in));
    if (read) {
        in = new_registers(0x3F);
        in.bx = handle;
        in.cx = g.bytes;
        in.ds = code_segment();
        in.dx = region();
        out = dos_call(in);
        read = !failed(out) && out.ax == g.bytes;
    }
    in = new_registers(0x3E);
    in.bx = handle;
    dos_call(in);
    return read && region_sum(g.bytes) == g.sum;
}

void free_xms(uint16_t handle) {
    Registers in = new_registers(0x0A);
    in.dx = handle;
    xms_call(in);
}

FarAddress find_xms_driver() {
    Registers in = new_registers(0);
    in.ax = 0x4300;
    Registers out;
    intcall(0x2F, &in, &out);
    if (out.al != 0x80) return FarAddress{0, 0};
    in.ax = 0x4310;
    intcall(0x2F, &in, &out);
    return FarAddress{out.bx, out.es};
}

}  // namespace

void set_missing_code_report(MissingCodeReport report) { missing_code_report = report; }

void note_program_path() {
    uint16_t segment = peek_word(program_segment, ENVIRONMENT_SEGMENT_OFFSET);
    program_path[0] = 0;
    if (segment == 0) return;
    // The texts of the environment end in an empty one; then come a count
    // (1) and the program's path.
    uint16_t at = 0;
    while (peek_byte(segment, at) != 0 || peek_byte(segment, uint16_t(at + 1)) != 0) ++at;
    at = uint16_t(at + 2);
    if (peek_word(segment, at) != 1) return;
    at = uint16_t(at + 2);
    for (uint16_t i = 0; i < PATH_CAPACITY; ++i) {
        program_path[i] = char(peek_byte(segment, uint16_t(at + i)));
        if (program_path[i] == 0) return;
    }
    program_path[0] = 0;   // too long to be a DOS path
}

bool overlay_load(uint32_t group) {
    overlay_loaded = OVERLAY_NONE;
    ++reads;
    bool loaded = group < group_count() && (xms_handle && group != 0 ? move_region(uint16_t(group), false, xms_handle)
                                                                     : read_from_file(uint16_t(group)));
    if (loaded) overlay_loaded = uint8_t(group);
    return loaded;
}

void overlay_report_failure() {
    if (missing_code_report) missing_code_report(program_path, " Cannot be read.");
}

void overlay_lost() {
    static const char message[] = "Program file cannot be read\r\n";
    write_standard_output(message, sizeof message - 1);
    exit_program(1);
}

void keep_overlays_in_xms() {
    overlay_running = OVERLAY_NONE;
    overlay_depth = 0;
    uint16_t count = group_count();
    if (count < 2 || overlay_groups[1].bytes == 0) return;
    xms_driver = find_xms_driver();
    if (xms_driver.segment == 0) return;
    Registers in = new_registers(0x09);
    in.dx = uint16_t((xms_offset(count) + 1023) / 1024);
    Registers out = xms_call(in);
    if (out.ax != 1) return;
    uint16_t handle = out.dx;
    // The hooks are in place already: a pop-up may come in between and read
    // a group of its own into the region, which is then copied again.
    bool copied = true;
    for (uint16_t g = 1; g < count && copied;) {
        uint16_t before = reads;
        overlay_loaded = OVERLAY_NONE;
        copied = read_from_file(g) && move_region(g, true, handle);
        if (reads == before) ++g;
    }
    overlay_loaded = OVERLAY_NONE;
    if (copied)
        xms_handle = handle;
    else
        free_xms(handle);
}

void release_overlay_memory() {
    if (xms_handle) free_xms(xms_handle);
    xms_handle = 0;
}
