// Interrupt vectors, processes, memory control blocks, the command
// interpreter, residency, ports and the interrupt flag of the virtual PC.
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/vpc/vpc.h"

namespace vpc {

namespace {

constexpr uint16_t DOS_DATA_SEGMENT = 0x0070;   // its first byte is the busy flag

// A memory control block header: type byte, owner word, size word.
constexpr uint16_t BLOCK_TYPE = 0;
constexpr uint16_t BLOCK_OWNER = 1;
constexpr uint16_t BLOCK_SIZE = 3;

void write_block(uint16_t header, char type, uint16_t owner, uint16_t next_header) {
    poke_byte(header, BLOCK_TYPE, uint8_t(type));
    poke_word(header, BLOCK_OWNER, owner);
    poke_word(header, BLOCK_SIZE, uint16_t(next_header - header - 1));
}

// A program segment prefix begins with the instruction INT 20h and holds the
// segment of its environment at 2Ch.
void write_process(uint16_t segment, uint16_t environment) {
    poke_word(segment, 0x00, 0x20CD);
    poke_word(segment, 0x2C, environment);
}

// The header of the block whose memory starts at segment, or 0 when the
// chain has no such block.
uint16_t block_header_of(uint16_t segment) {
    uint16_t header = first_memory_block();
    for (int count = 0; count < 0x10000; ++count) {
        if (uint16_t(header + 1) == segment) return header;
        if (peek_byte(header, BLOCK_TYPE) != 'M') break;
        header = uint16_t(header + peek_word(header, BLOCK_SIZE) + 1);
    }
    return 0;
}

// Cuts the block at segment down to paragraphs; the rest becomes a free block.
void shrink_block(uint16_t segment, uint16_t paragraphs) {
    uint16_t header = block_header_of(segment);
    if (header == 0 || paragraphs >= peek_word(header, BLOCK_SIZE)) return;
    uint16_t next_header = uint16_t(header + peek_word(header, BLOCK_SIZE) + 1);
    uint16_t rest = uint16_t(segment + paragraphs);
    write_block(rest, char(peek_byte(header, BLOCK_TYPE)), 0, next_header);
    write_block(header, 'M', peek_word(header, BLOCK_OWNER), rest);
}

Host* attached_host() { return machine().host; }

// Joins free blocks that follow each other, as DOS does before it allocates.
void join_free_blocks() {
    uint16_t header = first_memory_block();
    for (int count = 0; count < 0x10000 && peek_byte(header, BLOCK_TYPE) == 'M'; ++count) {
        uint16_t next = uint16_t(header + peek_word(header, BLOCK_SIZE) + 1);
        if (peek_word(header, BLOCK_OWNER) == 0 && peek_word(next, BLOCK_OWNER) == 0) {
            uint16_t after = uint16_t(next + peek_word(next, BLOCK_SIZE) + 1);
            write_block(header, char(peek_byte(next, BLOCK_TYPE)), 0, after);
        } else {
            header = next;
        }
    }
}

// The first free block of at least paragraphs, cut to that size and given
// to owner; returns the segment of its memory, or 0 when none is free.
uint16_t allocate_block(uint16_t paragraphs, uint16_t owner) {
    join_free_blocks();
    for (const MemoryBlock& block : memory_blocks()) {
        if (block.owner != 0 || block.size < paragraphs) continue;
        uint16_t segment = uint16_t(block.header + 1);
        poke_word(block.header, BLOCK_OWNER, owner);
        shrink_block(segment, paragraphs);
        return segment;
    }
    return 0;
}

// The program's shared data in the data segment of a copy.
void write_shared_data(uint16_t program) {
    for (const SharedData& data : machine().shared_data)
        copy_to_far(uint16_t(program + PROGRAM_DATA_DISTANCE), data.offset, data.object, data.length);
}

}  // namespace

std::vector<MemoryBlock> memory_blocks() {
    std::vector<MemoryBlock> blocks;
    uint16_t header = first_memory_block();
    for (int count = 0; count < 0x10000; ++count) {
        char type = char(peek_byte(header, BLOCK_TYPE));
        blocks.push_back({header, type, peek_word(header, BLOCK_OWNER), peek_word(header, BLOCK_SIZE)});
        if (type != 'M') break;
        header = uint16_t(header + peek_word(header, BLOCK_SIZE) + 1);
    }
    return blocks;
}

uint16_t start_program() {
    Machine& m = machine();
    uint16_t environment = allocate_block(ENVIRONMENT_PARAGRAPHS, 0xFFFF);
    uint16_t program = allocate_block(PROGRAM_PARAGRAPHS, 0xFFFF);
    if (environment == 0 || program == 0) abort();   // a test that fills memory is wrong
    poke_word(uint16_t(environment - 1), BLOCK_OWNER, program);
    poke_word(uint16_t(program - 1), BLOCK_OWNER, program);
    write_process(program, environment);
    m.process = m.program_segment = program;
    m.transfer_area = FarAddress{0x0080, program};
    m.stack = FarAddress{PROGRAM_STACK_POINTER, uint16_t(program + PROGRAM_DATA_DISTANCE)};
    write_shared_data(program);
    return program;
}

uint16_t add_outside_copy() {
    Machine& m = machine();
    uint16_t copy = m.program_segment;
    // It keeps what a resident copy keeps: its block up to the top of its stack.
    shrink_block(copy, PROGRAM_DATA_DISTANCE + PROGRAM_STACK_POINTER / 16 + 1);
    write_shared_data(copy);
    m.outside_copies.push_back(copy);
    start_program();
    return copy;
}

void lay_out_dos_memory() {
    // Each vector points at a handler of its own in the BIOS, so that a
    // vector restored from the wrong place shows.
    for (int number = 0; number < 256; ++number)
        set_vector(uint8_t(number), FarAddress{uint16_t(number * 16), ROM_SEGMENT});

    write_block(FIRST_MEMORY_BLOCK, 'M', INTERPRETER_SEGMENT, ENVIRONMENT_SEGMENT - 1);
    write_process(INTERPRETER_SEGMENT, 0);
    write_block(ENVIRONMENT_SEGMENT - 1, 'M', PROGRAM_SEGMENT, PROGRAM_SEGMENT - 1);
    write_block(PROGRAM_SEGMENT - 1, 'M', PROGRAM_SEGMENT, PROGRAM_SEGMENT + PROGRAM_PARAGRAPHS);
    write_process(PROGRAM_SEGMENT, ENVIRONMENT_SEGMENT);
    write_block(PROGRAM_SEGMENT + PROGRAM_PARAGRAPHS, 'Z', 0, MEMORY_END_SEGMENT);
}

}  // namespace vpc

using namespace vpc;

FarAddress get_vector(uint8_t number) {
    return FarAddress{peek_word(0, uint16_t(number * 4)), peek_word(0, uint16_t(number * 4 + 2))};
}

void set_vector(uint8_t number, FarAddress handler) {
    poke_word(0, uint16_t(number * 4), handler.offset);
    poke_word(0, uint16_t(number * 4 + 2), handler.segment);
}

uint16_t current_process() { return machine().process; }
void set_current_process(uint16_t segment) { machine().process = segment; }
FarAddress disk_transfer_area() { return machine().transfer_area; }
void set_disk_transfer_area(FarAddress address) { machine().transfer_area = address; }
uint8_t break_checking() { return machine().break_checking; }
void set_break_checking(uint8_t on) { machine().break_checking = on ? 1 : 0; }

FarAddress busy_flag_address() { return FarAddress{0x0000, DOS_DATA_SEGMENT}; }
uint16_t first_memory_block() { return FIRST_MEMORY_BLOCK; }

// As DOS does, the segment is that of the block's memory, one paragraph
// after its header; the block becomes free (owner 0) and stays in the chain.
bool free_memory_block(uint16_t segment) {
    uint16_t header = block_header_of(segment);
    if (header == 0) return false;
    poke_word(header, BLOCK_OWNER, 0);
    return true;
}

// The command ends at its first CR and holds at most the 126 characters of
// a DOS command line, as it would on DOS.
static std::string dos_command_line(const char* command_text) {
    constexpr size_t COMMAND_LINE_CHARACTERS = 126;
    std::string command(command_text);
    return command.substr(0, std::min(command.find('\r'), COMMAND_LINE_CHARACTERS));
}

bool commands_run_while_resident() {
    return attached_host() && attached_host()->commands_run_while_resident();
}

bool run_command(const char* command_text) {
    return attached_host() && attached_host()->run_command(dos_command_line(command_text));
}

bool run_command_at_end(const char* command_text) {
    return attached_host() && attached_host()->run_command_at_end(dos_command_line(command_text));
}

void keep_screen_at_end() { machine().screen_kept = true; }

// DOS keeps the given paragraphs of the program's block and frees the rest
// before the program leaves.
// What the resident copy's data holds from now on is what it held now.
// All the code is in memory here: nothing is ever missing.
void set_missing_code_report(MissingCodeReport) {}

void stay_resident(uint16_t paragraphs, uint8_t code) {
    shrink_block(current_process(), paragraphs);
    write_shared_data(current_process());
    if (attached_host()) attached_host()->stay_resident(paragraphs, code);
    exit(code);
}

uint8_t port_in(uint16_t port) {
    auto& ports = machine().ports;
    auto found = ports.find(port);
    return found == ports.end() ? 0xFF : found->second;
}

void port_out(uint16_t port, uint8_t value) {
    machine().ports[port] = value;
    machine().port_writes.emplace_back(port, value);
}

void disable_interrupts() { machine().interrupts_enabled = false; }
void enable_interrupts() { machine().interrupts_enabled = true; }
