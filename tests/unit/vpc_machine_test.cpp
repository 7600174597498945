// The virtual PC's interrupt vectors, processes, memory blocks, printer,
// command interpreter, residency and ports, as the resident core and the
// choice actions see them.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "platform/platform.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

struct Block {
    uint16_t header;
    char type;
    uint16_t owner;
    uint16_t size;
    bool operator==(const Block&) const = default;
};

// The memory control blocks from the first, as the resident core walks them.
std::vector<Block> memory_blocks() {
    std::vector<Block> blocks;
    uint16_t header = first_memory_block();
    for (int count = 0; count < 100; ++count) {
        blocks.push_back({header, char(peek_byte(header, 0)), peek_word(header, 1),
                          peek_word(header, 3)});
        if (blocks.back().type != 'M') break;
        header = uint16_t(header + blocks.back().size + 1);
    }
    return blocks;
}

const Block* block_of(const std::vector<Block>& blocks, uint16_t segment) {
    for (const Block& block : blocks)
        if (block.header + 1 == segment) return &block;
    return nullptr;
}

// Everything of the machine that power_on sets, as one comparable text.
std::string machine_state() {
    vpc::Machine& m = vpc::machine();
    std::ostringstream state;
    for (int number = 0; number < 256; ++number) {
        FarAddress vector = get_vector(uint8_t(number));
        state << vector.segment << ':' << vector.offset << ' ';
    }
    for (const Block& block : memory_blocks())
        state << block.header << block.type << block.owner << '/' << block.size << ' ';
    FarAddress area = disk_transfer_area();
    state << "\nprocess " << current_process() << " area " << area.segment << ':' << area.offset
          << " break " << int(break_checking()) << " interrupts " << m.interrupts_enabled
          << " printer " << int(printer_status()) << ' ' << m.printer_output << " ports";
    for (auto& [port, value] : m.ports) state << ' ' << port << '=' << int(value);
    state << " writes " << m.port_writes.size();
    return state.str();
}

TEST(VpcMachine, VectorsAreTheTableAtAddressZero) {
    ScriptedPc pc;
    // Every vector starts at a handler of its own, so a vector restored from
    // the wrong entry shows.
    std::set<std::pair<uint16_t, uint16_t>> handlers;
    for (int number = 0; number < 256; ++number) {
        FarAddress vector = get_vector(uint8_t(number));
        EXPECT_NE(vector.segment, 0) << number;
        handlers.insert({vector.segment, vector.offset});
    }
    EXPECT_EQ(handlers.size(), 256u);

    for (uint8_t number : {0x00, 0x09, 0x1B, 0x28, 0xFF}) {
        SCOPED_TRACE(int(number));
        FarAddress before = get_vector(uint8_t(number - 1)), after = get_vector(uint8_t(number + 1));
        set_vector(number, FarAddress{0x1234, 0xABCD});
        // Offset, then segment, low bytes first, as a program peeking the table reads them.
        uint8_t bytes[4];
        copy_from_far(bytes, 0x0000, uint16_t(number * 4), 4);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB}));
        // A vector written straight into the table is what get_vector gives.
        poke_word(0x0000, uint16_t(number * 4), 0x5678);
        EXPECT_EQ(get_vector(number).offset, 0x5678);
        EXPECT_EQ(get_vector(number).segment, 0xABCD);
        // Its neighbours are untouched (0 and FFh wrap to the other end of the table).
        EXPECT_EQ(get_vector(uint8_t(number - 1)).offset, before.offset);
        EXPECT_EQ(get_vector(uint8_t(number + 1)).segment, after.segment);
        set_vector(uint8_t(number - 1), before);
        set_vector(uint8_t(number + 1), after);
    }
}

TEST(VpcMachine, PowerOnPutsBackEveryPieceOfState) {
    ScriptedPc pc;
    const std::string fresh = machine_state();
    EXPECT_EQ(current_process(), vpc::PROGRAM_SEGMENT);
    EXPECT_EQ(disk_transfer_area().segment, vpc::PROGRAM_SEGMENT);
    EXPECT_EQ(disk_transfer_area().offset, 0x0080);
    EXPECT_EQ(break_checking(), 0);
    EXPECT_TRUE(vpc::machine().interrupts_enabled);
    EXPECT_EQ(printer_status(), 0x90);   // selected and not busy: ready
    EXPECT_EQ(port_in(0x60), 0xFF);      // a port nobody set reads as an empty bus

    const std::pair<const char*, std::function<void()>> changes[] = {
        {"vector", [] { set_vector(0x28, FarAddress{1, 2}); }},
        {"memory block", [] { free_memory_block(vpc::ENVIRONMENT_SEGMENT); }},
        {"process", [] { set_current_process(0x1234); }},
        {"disk transfer area", [] { set_disk_transfer_area(FarAddress{0x10, 0x2000}); }},
        {"break checking", [] { set_break_checking(1); }},
        {"interrupts", [] { disable_interrupts(); }},
        {"printer status", [] { vpc::machine().printer_status = 0x28; }},
        {"printer output", [] { printer_write("x", 1); }},
        {"ports", [] { port_out(0x61, 0x80); }},
        {"port set by a test", [] { vpc::machine().ports[0x60] = 0x44; }},
    };
    for (auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        ASSERT_NE(machine_state(), fresh);
        vpc::power_on(pc.directory);
        EXPECT_EQ(machine_state(), fresh);
    }
    EXPECT_EQ(vpc::machine().host, &pc.host);   // the host stays attached
}

TEST(VpcMachine, MemoryBlocksChainFromTheFirstToTheEndOfMemory) {
    ScriptedPc pc;
    std::vector<Block> blocks = memory_blocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().type, 'Z');
    EXPECT_EQ(blocks.back().header + blocks.back().size + 1, vpc::MEMORY_END_SEGMENT);

    // The program's own block starts with its program segment prefix, which
    // begins with INT 20h and names its environment block, also the program's.
    const Block* own = block_of(blocks, current_process());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->owner, current_process());
    EXPECT_EQ(peek_word(current_process(), 0), 0x20CD);
    const Block* environment = block_of(blocks, peek_word(current_process(), 0x2C));
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->owner, current_process());

    // Another process lies below it: the command interpreter that started it.
    int others = 0;
    for (const Block& block : blocks)
        if (block.owner != 0 && block.owner != current_process()) {
            ++others;
            EXPECT_EQ(peek_word(block.owner, 0), 0x20CD);
        }
    EXPECT_EQ(others, 1);
}

TEST(VpcMachine, FreeingAMemoryBlock) {
    struct Case {
        const char* what;
        uint16_t segment;
        bool freed;
    };
    const Case cases[] = {
        {"the program's block", vpc::PROGRAM_SEGMENT, true},
        {"the environment block", vpc::ENVIRONMENT_SEGMENT, true},
        {"the last, free block", vpc::PROGRAM_SEGMENT + vpc::PROGRAM_PARAGRAPHS + 1, true},
        {"a block's header", vpc::PROGRAM_SEGMENT - 1, false},
        {"the inside of a block", vpc::PROGRAM_SEGMENT + 1, false},
        {"the first header", vpc::FIRST_MEMORY_BLOCK, false},
        {"the end of memory", vpc::MEMORY_END_SEGMENT, false},
        {"the interrupt vectors", 0x0000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPc pc;
        // Only the owner of the block freed changes: it stays in the chain
        // with its type and size.
        std::vector<Block> expected = memory_blocks();
        for (Block& block : expected)
            if (c.freed && block.header + 1 == c.segment) block.owner = 0;
        EXPECT_EQ(free_memory_block(c.segment), c.freed);
        EXPECT_EQ(memory_blocks(), expected);
    }
}

TEST(VpcMachine, PrinterTakesTheTextAndReportsItsStatus) {
    ScriptedPc pc;
    EXPECT_TRUE(printer_write("ab\0c", 4));
    EXPECT_TRUE(printer_write("\r\nnext", 3));   // only the length given goes out
    EXPECT_EQ(vpc::machine().printer_output, std::string("ab\0c\r\nn", 7));
    vpc::machine().printer_status = 0x38;   // selected, out of paper, I/O error
    EXPECT_EQ(printer_status(), 0x38);
}

// A host with a printer of its own (the terminal's) gets the status asked
// and every byte, and the machine's own printer stays untouched.
TEST(VpcMachine, AHostsOwnPrinterTakesStatusAndText) {
    struct PrinterHost : test::ScriptedHost {
        uint8_t printer_status() override { return 0x08; }
        bool printer_write(const char* text, size_t length) override {
            printed.append(text, length);
            return accepts;
        }
        std::string printed;
        bool accepts = false;
    };
    ScriptedPc pc;
    PrinterHost host;
    vpc::attach_host(&host);
    EXPECT_EQ(printer_status(), 0x08);
    EXPECT_FALSE(printer_write("a\x00\xB3", 3));
    EXPECT_EQ(host.printed, std::string("a\0\xB3", 3));
    EXPECT_EQ(vpc::machine().printer_output, "");
    vpc::attach_host(&pc.host);
}

TEST(VpcMachine, CommandsGoToTheHostUpToTheFirstCarriageReturn) {
    struct Case {
        const char* text;
        bool starts;
        const char* command;
    };
    const Case cases[] = {
        {"DIR /W", true, "DIR /W"},
        {"ECHO one\rECHO two", true, "ECHO one"},
        {"\rDIR", true, ""},
        {"MISSING.EXE", false, "MISSING.EXE"},
        // Longer than a DOS command line: cut to what one holds.
        {"ECHO 6789012345678901234567890123456789012345678901234567890123456789012345678901234"
         "5678901234567890123456789012345678901234567890",
         true,
         "ECHO 6789012345678901234567890123456789012345678901234567890123456789012345678901234"
         "567890123456789012345678901234567890123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptedPc pc;
        pc.host.command_starts = c.starts;
        EXPECT_EQ(run_command(c.text), c.starts);
        EXPECT_EQ(pc.host.commands, std::vector<std::string>{c.command});
    }
    // Without a host nothing can run.
    ScriptedPc pc;
    vpc::attach_host(nullptr);
    EXPECT_FALSE(run_command("DIR"));
}

TEST(VpcMachine, StayingResidentKeepsTheParagraphsAndReachesTheHost) {
    ScriptedPc pc;
    try {
        stay_resident(0x0123, 0);
        FAIL() << "stay_resident returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_EQ(pc.host.resident_paragraphs, 0x0123);
    // DOS cut the program's block to what it keeps; the rest is free and the
    // chain still reaches the end of memory.
    std::vector<Block> blocks = memory_blocks();
    const Block* own = block_of(blocks, vpc::PROGRAM_SEGMENT);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->size, 0x0123);
    EXPECT_EQ(own->owner, vpc::PROGRAM_SEGMENT);
    const Block* rest = block_of(blocks, vpc::PROGRAM_SEGMENT + 0x0123 + 1);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->owner, 0);
    EXPECT_EQ(blocks.back().type, 'Z');
    EXPECT_EQ(blocks.back().header + blocks.back().size + 1, vpc::MEMORY_END_SEGMENT);
}

// A host without resident mode: staying resident ends the program.
struct PlainHost : vpc::Host {
    vpc::KeyEvent wait_key() override { throw OutOfKeys{}; }
    bool key_ready() override { return false; }
    [[noreturn]] void leave(int code) override { throw ProgramExit{code}; }
};

TEST(VpcMachine, AHostWithoutResidentModeEndsTheProgramAndRunsNoCommand) {
    ScriptedPc pc;
    PlainHost host;
    vpc::attach_host(&host);
    EXPECT_FALSE(run_command("DIR"));
    try {
        stay_resident(0x0100, 3);
        FAIL() << "stay_resident returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 3);
    }
}

TEST(VpcMachine, PortsAndTheInterruptFlag) {
    ScriptedPc pc;
    vpc::machine().ports[0x60] = 0x44;   // the scan code of F10 waits at the keyboard port
    vpc::machine().ports[0x61] = 0x30;
    EXPECT_EQ(port_in(0x60), 0x44);
    // The key acknowledge and end of interrupt, in the order written.
    uint8_t control = port_in(0x61);
    port_out(0x61, uint8_t(control | 0x80));
    port_out(0x61, control);
    port_out(0x20, 0x20);
    EXPECT_EQ(port_in(0x61), control);
    EXPECT_EQ(port_in(0x20), 0x20);
    using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
    EXPECT_EQ(vpc::machine().port_writes, (Writes{{0x61, 0xB0}, {0x61, 0x30}, {0x20, 0x20}}));

    disable_interrupts();
    EXPECT_FALSE(vpc::machine().interrupts_enabled);
    enable_interrupts();
    EXPECT_TRUE(vpc::machine().interrupts_enabled);
}

}  // namespace
