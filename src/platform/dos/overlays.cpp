// Reading overlay groups into the overlay region (qdk.ld, overlays.S).
//
// A group is read from the program's own file, found by the path DOS gives
// the program in its environment, and checked against the sum make_exe
// wrote down, so that a different file under the same name is never run.
// Going resident (stay_resident in dos.cpp), the program copies every group
// into an XMS block when an XMS driver is there: a pop-up then reads its
// groups from there and needs neither the disk nor the file. Without one, a
// pop-up reads the file, at a moment the resident core has already judged
// safe for DOS calls, as it does for help files. XMS rather than EMS: one
// driver call copies a group, and nothing of the interrupted program's (its
// EMS page mapping) has to be saved and put back around it.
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
uint16_t xms_result_dx;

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

// An XMS call with AX, DX and SI; the AX it returned (1: done).
uint16_t xms_call(uint16_t ax, uint16_t dx, uint16_t si = 0) {
    Registers block = new_registers(0);
    block.ax = ax;
    block.dx = dx;
    block.si = si;
    far_intcall(uint32_t(code_segment()) << 16 | near_offset(xms_trampoline), &block, &block);
    xms_result_dx = block.dx;
    return block.ax;
}

// Copies the region to or from the group's place in the XMS block handle.
bool move_region(uint16_t group, bool to_xms, uint16_t handle) {
    uint32_t conventional = uint32_t(code_segment()) << 16 | region();
    uint32_t extended = xms_offset(group);
    XmsMove move = {(overlay_groups[group].bytes + 1u) & ~1u, 0, conventional, handle, extended};
    if (!to_xms) move = {move.length, handle, extended, 0, conventional};
    return xms_call(0x0B00, 0, near_offset(&move)) == 1;
}

// The same sum as make_exe's, over the group's bytes in the region.
uint16_t region_sum(uint16_t bytes) {
    uint16_t sum = 0;
    for (uint16_t at = 0; at < bytes; ++at)
        sum = uint16_t((sum << 1 | sum >> 15) + peek_byte(code_segment(), uint16_t(region() + at)));
    return sum;
}

// A DOS file call (int 21h) with AX, BX, CX and DS:DX; false when it failed.
bool file_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t ds, uint16_t dx, uint16_t& result) {
    Registers block = new_registers(0);
    block.ax = ax;
    block.bx = bx;
    block.cx = cx;
    block.ds = ds;
    block.dx = dx;
    intcall(0x21, &block, &block);
    result = block.ax;
    return !failed(block);
}

bool read_from_file(uint16_t group) {
    const OverlayGroup& g = overlay_groups[group];
    uint16_t handle, result;
    // Opened for reading, sharing with everyone.
    if (program_path[0] == 0 || !file_call(0x3D40, 0, 0, data_segment, near_offset(program_path), handle))
        return false;
    uint32_t offset = EXE_HEADER_BYTES + g.load_address;
    bool read = file_call(0x4200, handle, uint16_t(offset >> 16), 0, uint16_t(offset), result) &&
                file_call(0x3F00, handle, g.bytes, code_segment(), region(), result) && result == g.bytes;
    file_call(0x3E00, handle, 0, 0, 0, result);
    return read && region_sum(g.bytes) == g.sum;
}

void free_xms(uint16_t handle) { xms_call(0x0A00, handle); }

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

uint16_t xms_block_for_overlays() {
    uint16_t count = group_count();
    if (count < 2 || overlay_groups[1].bytes == 0) return 0;
    xms_driver = find_xms_driver();
    if (xms_driver.segment == 0 || xms_call(0x0900, uint16_t((xms_offset(count) + 1023) / 1024)) != 1) return 0;
    return xms_result_dx;
}

void copy_overlays_to_xms(uint16_t handle) {
    // The hooks are in place already: a pop-up may come in between and read
    // a group of its own into the region, which is then copied again.
    bool copied = true;
    for (uint16_t g = 1; g < group_count() && copied;) {
        uint16_t before = reads;
        overlay_loaded = OVERLAY_NONE;
        copied = read_from_file(g) && move_region(g, true, handle);
        if (reads == before) ++g;
    }
    // The group that called runs on.
    if (!read_from_file(overlay_running)) overlay_lost();
    overlay_loaded = overlay_running;
    if (copied)
        xms_handle = handle;
    else
        free_xms(handle);
}

void leave_overlay_calls() {
    overlay_running = OVERLAY_NONE;
    overlay_depth = 0;
}

void release_overlay_memory() {
    if (xms_handle) free_xms(xms_handle);
    xms_handle = 0;
}
