// The resident core on the virtual PC: the program goes resident with "/r",
// then each test plays the program that runs underneath: it presses keys at
// the keyboard, lets the timer tick, sits inside DOS or a disk call, and
// looks at what the pop-up changed and gave back.
#include <gtest/gtest.h>

#include <string>

#include "model/model.h"
#include "resident/resident.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

constexpr uint8_t F10 = SCAN_F10;
// These are the bits of the BIOS shift state byte, in which the mask of the hot key is given too.
constexpr uint8_t RIGHT_SHIFT = 0x01, CTRL = 0x04, ALT = 0x08, NUM_LOCK = 0x20;
// Timer tick, DOS idle call, keyboard and disk, in the order of hook_table: the tests use one
// index for both, so the two orders must stay the same.
constexpr uint8_t HOOKED[4] = {0x08, 0x28, 0x09, 0x13};
constexpr uint16_t PROGRAM = vpc::PROGRAM_SEGMENT;
constexpr uint16_t CODE = PROGRAM + vpc::PROGRAM_CODE_DISTANCE;
// The program that runs underneath the resident copy.
constexpr uint16_t OTHER_PROCESS = 0x3000;
// Fetched once, before any test runs, and used for every virtual PC after that. The byte there is
// not zero while DOS is at work.
const FarAddress BUSY_FLAG = busy_flag_address();

// The virtual ROM gives each interrupt 16 bytes, so the handler of 13h is at offset 130h.
FarAddress rom(uint8_t number) { return FarAddress{uint16_t(number * 16), vpc::ROM_SEGMENT}; }

// Compares the pair as written. Two different pairs for the same place in memory, such as
// 0040:0010 and 0041:0000, count as different.
bool same(FarAddress a, FarAddress b) { return a.segment == b.segment && a.offset == b.offset; }

bool owns_memory(uint16_t process) {
    // The environment is a block of its own with the same owner, so a process is gone from memory
    // only when both are free.
    for (const vpc::MemoryBlock& block : vpc::memory_blocks())
        if (block.owner == process) return true;
    return false;
}

struct ResidentPc : ScriptedPc {
    // The flags are global and outlive a test; a hot key left pending by one test would otherwise
    // start the pop-up in the next.
    ResidentPc() { resident_flags = {}; }

    // Starts the program with "/r" and closes its start box; it stays resident.
    int install(const std::vector<std::string>& arguments = {"/r"}) {
        // The start box waits for a Return, so the key is queued before the program runs.
        host.press(KEY_ENTER);
        int code = run(arguments);
        // The key and port counts of the installation are dropped, so the tests see only what
        // happens afterwards.
        host.keys_read = 0;
        vpc::machine().port_writes.clear();
        return code;
    }

    // The program underneath: its own process, transfer area and stack.
    void run_other_program() {
        vpc::Machine& m = vpc::machine();
        // These three belong to whoever is running, and the pop-up has to swap them. Values unlike
        // those of the resident copy make a forgotten swap visible.
        m.process = OTHER_PROCESS;
        m.transfer_area = FarAddress{0x0080, OTHER_PROCESS};
        m.stack = FarAddress{0xFFF0, OTHER_PROCESS};
    }

    // The hot key with a shift state, the pop-up's keys queued first.
    void hot_key(uint8_t shift = 0, std::initializer_list<char> popup_keys = {'q'}) {
        // These keys wait in the host's queue for the menus and do not pass through the keyboard
        // interrupt, so they never show in the BIOS buffer. The default q closes the resident menu
        // at once.
        for (char c : popup_keys) host.press(key_for_char(c));
        vpc::key_event(F10, shift);
    }

    // True when a tick (or an idle call) started the pop-up.
    bool popped_up_at(uint8_t interrupt = 0x08) {
        // A pop-up is recognised by the keys it reads, so one has to be queued for it; the tests
        // that expect none queue a key as well, to notice a wrong start.
        int before = host.keys_read;
        vpc::raise_interrupt(interrupt);
        return host.keys_read > before;
    }
};

TEST(Resident, InstallingHooksTheFourVectorsAndKeepsThePspUpToTheStack) {
    ResidentPc pc;
    // Any place other than the home position will do: the start box moves the cursor, and column
    // 4, row 12 must come back afterwards.
    set_cursor_position(4, 12);
    ScreenLog log(pc);
    EXPECT_EQ(pc.install(), 0);
    EXPECT_TRUE(log.showed("Press return  (TSR MODE Hot key--> F10)"));
    EXPECT_EQ(run_state.resident, 1);
    // (stack pointer / 16) + (stack segment - process segment) + 1
    int kept = vpc::PROGRAM_STACK_POINTER / 16 + vpc::PROGRAM_DATA_DISTANCE + 1;
    EXPECT_EQ(pc.host.resident_paragraphs, kept);
    EXPECT_EQ(vpc::memory_blocks()[2].size, kept) << "the program's own block";
    for (int i = 0; i < 4; ++i) {
        FarAddress vector = get_vector(HOOKED[i]);
        EXPECT_EQ(vector.segment, CODE) << int(HOOKED[i]);
        // The table keeps both ends of each hook: its own handler, to tell later whether the
        // vector still points here, and the previous one, to give back on removal.
        EXPECT_TRUE(same(hook_table[i].own_handler, vector));
        EXPECT_TRUE(same(hook_table[i].previous_handler, rom(HOOKED[i])));
    }
    EXPECT_EQ(cursor_position(), 12 << 8 | 4);
    EXPECT_EQ(cursor_shape(), 0x0608);
    EXPECT_EQ(vpc::machine().standard_output, "");
}

TEST(Resident, TheHotKeyMatchesItsScanCodeAndEveryBitOfItsMask) {
    struct Case {
        uint16_t mask;
        uint8_t shift;
        bool pops_up;
    };
    // A key matches when shift AND mask equals mask. Mask 0 takes any shift state. Ctrl with Num
    // Lock is 24h: Ctrl alone leaves 04h and fails, while extra keys such as Alt do no harm.
    const Case cases[] = {
        {0, 0, true},
        {0, RIGHT_SHIFT, true},
        {0, CTRL, true},
        {0, ALT, true},
        {CTRL, 0, false},
        {CTRL, CTRL, true},
        {CTRL, CTRL | ALT, true},
        {CTRL | NUM_LOCK, CTRL, false},
        {CTRL | NUM_LOCK, CTRL | NUM_LOCK, true},
    };
    for (const Case& c : cases) {
        std::string shown = "mask " + std::to_string(c.mask) + " shift " + std::to_string(c.shift);
        ResidentPc pc;
        ASSERT_EQ(pc.install(), 0);
        // Changed after the installation and still obeyed, as the keyboard hook reads the model at
        // each key.
        configure.hot_key.mask = c.mask;
        pc.run_other_program();
        // The acknowledgement is worked out from what the port holds: 30h with bit 7 set is B0h,
        // then 30h is written back. The other bits of the port must not change.
        vpc::machine().ports[0x61] = 0x30;
        pc.hot_key(c.shift);
        if (c.pops_up) {
            EXPECT_TRUE(vpc::keyboard_buffer().empty()) << shown << ": the hot key never reaches the BIOS";
            // Acknowledged at the keyboard, then the end of the interrupt.
            std::vector<std::pair<uint16_t, uint8_t>> acknowledged = {{0x61, 0xB0}, {0x61, 0x30}, {0x20, 0x20}};
            EXPECT_EQ(vpc::machine().port_writes, acknowledged) << shown;
        } else {
            EXPECT_EQ(vpc::keyboard_buffer(), std::vector<uint16_t>{key_code(F10)}) << shown;
        }
        // The key itself only leaves a request; the pop-up starts at the tick. A key that did not
        // match has left none.
        EXPECT_EQ(pc.popped_up_at(), c.pops_up) << shown;
    }
}

TEST(Resident, OtherKeysAndTheHotKeysKeyUpCodeGoToTheBios) {
    ResidentPc pc;
    ASSERT_EQ(pc.install(), 0);
    // Queued so that a pop-up started by mistake would read it and be noticed.
    pc.host.press(key_for_char('q'));
    vpc::key_event(SCAN_F9, 0);
    vpc::key_event(SCAN_A, 0, typed_key('a'));
    // Releasing a key sends its scan code with bit 7 set, C4h for F10. Taken for the hot key, it
    // would ask for the pop-up a second time.
    vpc::key_event(F10 | 0x80, 0);
    EXPECT_EQ(vpc::keyboard_buffer(), (std::vector<uint16_t>{key_code(SCAN_F9), typed_key('a')}));
    EXPECT_FALSE(pc.popped_up_at());
    EXPECT_FALSE(pc.popped_up_at(0x28));
}

// The scan code is compared as a 16-bit value: one with a high byte set
// (from a configure file) matches no key, not even its low byte.
TEST(Resident, AHotKeyScanCodeBeyondAByteMatchesNoKey) {
    ResidentPc pc;
    ASSERT_EQ(pc.install(), 0);
    configure.hot_key.scan_code = 0x0100 | F10;
    pc.hot_key();
    EXPECT_EQ(vpc::keyboard_buffer(), std::vector<uint16_t>{key_code(F10)});
    EXPECT_FALSE(pc.popped_up_at());
}

TEST(Resident, InsideDosThePopUpWaitsForAnIdleCallOrATickAfterDos) {
    for (uint8_t later : {uint8_t(0x28), uint8_t(0x08)}) {
        ResidentPc pc;
        ASSERT_EQ(pc.install(), 0);
        pc.run_other_program();
        // DOS cannot be entered a second time, so a tick must leave the request alone while this
        // byte is set. The idle call is different: DOS raises it while waiting for input, when
        // most of its services may be used.
        poke_byte(BUSY_FLAG.segment, BUSY_FLAG.offset, 1);
        pc.hot_key();
        // Two ticks are refused in a row, and the request must survive both.
        EXPECT_FALSE(pc.popped_up_at(0x08));
        EXPECT_FALSE(pc.popped_up_at(0x08));
        // Cleared for the tick alone. On the way through 28h the byte stays set, and the pop-up
        // starts all the same.
        if (later == 0x08) poke_byte(BUSY_FLAG.segment, BUSY_FLAG.offset, 0);
        EXPECT_TRUE(pc.popped_up_at(later)) << int(later);
        EXPECT_FALSE(pc.popped_up_at(later)) << "the hot key is used up";
    }
}

TEST(Resident, DuringADiskCallThePopUpWaitsAndTheCallsResultsComeBackUnchanged) {
    ResidentPc pc;
    ASSERT_EQ(pc.install(), 0);
    pc.run_other_program();
    // No tick follows yet, so the request is still pending when the disk call begins.
    pc.hot_key();
    // Starts as true, so the test also fails if the disk service is never reached.
    bool popped_up_inside = true;
    // This stands for the BIOS behind the disk hook, so its checks run in the middle of the call,
    // when the hook has already set disk_busy.
    vpc::machine().disk_service = [&](vpc::Registers& registers) {
        EXPECT_EQ(registers.ax, 0x0201) << "the caller's registers reach the BIOS";
        EXPECT_EQ(registers.es, 0x4000);
        EXPECT_EQ(resident_flags.disk_busy, 1);
        popped_up_inside = pc.popped_up_at(0x08) || pc.popped_up_at(0x28);
        // Drive not ready: AH 80h, carry set, and registers the BIOS changed.
        registers.ax = 0x8000;
        registers.bx = 0x1234;
        registers.es = 0x5678;
        registers.flags |= vpc::CARRY_FLAG;
    };
    vpc::Registers call;
    call.ax = 0x0201;
    call.cx = 0x0001;
    call.dx = 0x0080;
    call.es = 0x4000;
    vpc::Registers expected = call;
    expected.ax = 0x8000;
    expected.bx = 0x1234;
    expected.es = 0x5678;
    expected.flags |= vpc::CARRY_FLAG;
    // All registers are compared, the flags too: the carry tells the caller that the call failed,
    // and a hook that put back the flags from before the call would lose it.
    EXPECT_TRUE(vpc::raise_interrupt(0x13, call) == expected);
    EXPECT_FALSE(popped_up_inside);
    EXPECT_EQ(resident_flags.disk_busy, 0);
    EXPECT_TRUE(pc.popped_up_at(0x08)) << "once the disk call has finished";
}

TEST(Resident, InAGraphicsModeTheHotKeyShowsNothingAndIsUsedUp) {
    // Modes 0 and 1 are text, but of 40 columns: the pop-up cannot draw
    // there, and must not end the program underneath by trying.
    for (uint8_t mode : {uint8_t(0x04), uint8_t(0x12), uint8_t(0x01)}) {
        ResidentPc pc;
        ASSERT_EQ(pc.install(), 0);
        pc.run_other_program();
        vpc::set_video_mode(mode);
        std::string screen_before = pc.row(12);
        pc.hot_key();
        EXPECT_FALSE(pc.popped_up_at()) << int(mode);
        EXPECT_EQ(pc.row(12), screen_before);
        EXPECT_EQ(vpc::machine().standard_output, "") << int(mode);
        // The request is dropped and not put off, or the pop-up would appear by surprise once the
        // program underneath returned to text.
        EXPECT_EQ(resident_flags.hotkey_pending, 0) << int(mode);
        EXPECT_EQ(resident_flags.popup_active, 0) << int(mode);
        vpc::set_video_mode(3);
        EXPECT_FALSE(pc.popped_up_at()) << int(mode) << ": used up";
        // The q queued with the first press has not been read yet, so only the key event is needed
        // here.
        vpc::key_event(F10, 0);
        EXPECT_TRUE(pc.popped_up_at()) << int(mode);
    }
}

// Everything of the interrupted program that the pop-up swaps, as a text.
std::string context_now() {
    // Joining the fields into one text lets a single comparison cover them all, and a failure
    // prints the whole context.
    auto address = [](FarAddress a) { return std::to_string(a.segment) + ":" + std::to_string(a.offset); };
    FarAddress stack = current_stack();
    return "stack " + address(stack) + " process " + std::to_string(current_process()) + " area " +
           address(disk_transfer_area()) + " break " + std::to_string(break_checking()) + " 1Bh " +
           address(get_vector(0x1B)) + " 23h " + address(get_vector(0x23)) + " 24h " +
           address(get_vector(0x24)) + " shape " + std::to_string(cursor_shape()) + " position " +
           std::to_string(cursor_position()) + " interrupts " +
           std::to_string(vpc::machine().interrupts_enabled);
}

TEST(Resident, ThePopUpRunsInItsOwnContextAndGivesEveryFieldBack) {
    ResidentPc pc;
    ASSERT_EQ(pc.install(), 0);
    EXPECT_EQ(resident_context.stack_segment, PROGRAM + vpc::PROGRAM_DATA_DISTANCE);
    EXPECT_EQ(resident_context.stack_pointer, vpc::PROGRAM_STACK_POINTER);
    pc.run_other_program();
    // Break checking on, three vectors of its own and an unusual cursor: values that a pop-up
    // restoring mere defaults would get wrong.
    set_break_checking(1);
    set_vector(0x1B, FarAddress{0x11, 0x3100});
    set_vector(0x23, FarAddress{0x22, 0x3100});
    set_vector(0x24, FarAddress{0x33, 0x3100});
    set_cursor_shape(0x0D, 0x0E);
    set_cursor_position(7, 5);
    std::string before = context_now();

    std::string inside;
    vpc::Registers critical_answer;
    // Runs while the menu waits for a key, that is, after the swap and before the way back.
    pc.host.on_key_read = [&](int) {
        inside = "stack " + std::to_string(current_stack().segment) + ":" +
                 std::to_string(current_stack().offset) + " process " + std::to_string(current_process()) +
                 " area " + std::to_string(disk_transfer_area().segment) + ":" +
                 std::to_string(disk_transfer_area().offset) + " break " + std::to_string(break_checking()) +
                 " interrupts " + std::to_string(vpc::machine().interrupts_enabled);
        EXPECT_TRUE(same(get_vector(0x1B), get_vector(0x23)));
        EXPECT_EQ(get_vector(0x1B).segment, CODE);
        EXPECT_EQ(get_vector(0x24).segment, CODE);
        vpc::Registers call;
        // AH must come back as it was and AL carries the answer. DOS takes 0 as ignore, so 1A07h
        // becomes 1A00h.
        call.ax = 0x1A07;
        critical_answer = vpc::raise_interrupt(0x24, call);
        EXPECT_EQ(vpc::raise_interrupt(0x23, call).ax, 0x1A07) << "Ctrl-C does nothing";
    };
    pc.hot_key();
    EXPECT_TRUE(pc.popped_up_at());
    // The transfer area is offset 80h of the program's own PSP. Interrupts are on although the
    // pop-up began inside one, so the clock and the keyboard go on working under the menus.
    EXPECT_EQ(inside, "stack " + std::to_string(PROGRAM + vpc::PROGRAM_DATA_DISTANCE) + ":" +
                          std::to_string(vpc::PROGRAM_STACK_POINTER) + " process " + std::to_string(PROGRAM) +
                          " area " + std::to_string(PROGRAM) + ":128 break 0 interrupts 1");
    EXPECT_EQ(critical_answer.ax, 0x1A00) << "a critical error is answered with ignore";
    EXPECT_EQ(context_now(), before);
    EXPECT_EQ(resident_flags.popup_active, 0);
}

TEST(Resident, WhilePoppedUpTheHotKeyIsAnOrdinaryKeyAndTicksStartNothing) {
    ResidentPc pc;
    ASSERT_EQ(pc.install(), 0);
    pc.run_other_program();
    int nested = 0;
    pc.host.on_key_read = [&](int n) {
        // Once is enough: the key and both interrupts come during the first wait, and the q then
        // closes the menu.
        if (n != 0) return;
        vpc::key_event(F10, 0);
        if (pc.popped_up_at(0x08) || pc.popped_up_at(0x28)) ++nested;
    };
    pc.hot_key(0, {'q'});
    EXPECT_TRUE(pc.popped_up_at());
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(vpc::keyboard_buffer(), std::vector<uint16_t>{key_code(F10)}) << "an ordinary key for the BIOS";
    // The press during the pop-up must leave no request behind, or the menu would open again as
    // soon as it closed.
    EXPECT_EQ(resident_flags.hotkey_pending, 0);
}

// A keystroke choice of more keys than the BIOS buffer holds, picked in the
// pop-up: the buffer is full when the menus close, and each tick tops it up
// as the program underneath reads it, until every key has come, in order and
// once. A new pop-up forgets the keys still held.
TEST(Resident, KeysAChoiceHasNoRoomForFollowAsTheProgramUnderneathReadsThem) {
    // 48 keys in three parts of 16, one for each code of the choice. No key stands beside its
    // double, so a lost, repeated or misplaced one changes the text.
    const std::string all = "abcdefghijklmnopABCDEFGHIJKLMNOP0123456789012345";
    auto set_choice = [&] {
        Choice& choice = configure.options[0].choices[0];
        choice.action = ACTION_KEYSTROKES;
        choice.code_one.text.set(all.substr(0, 16).c_str());
        choice.code_two.set(all.substr(16, 16).c_str());
        choice.code_three.text.set(all.substr(32).c_str());
    };
    auto read_some = [](int count) {
        std::string typed;
        for (int i = 0; i < count && !vpc::keyboard_buffer().empty(); ++i) typed += char(read_key());
        return typed;
    };
    {
        ResidentPc pc;
        ASSERT_EQ(pc.install(), 0);
        set_choice();
        pc.run_other_program();
        // Second menu, first option, first choice: the one that set_choice has filled.
        pc.hot_key(0, {'s', '1', '1'});
        EXPECT_TRUE(pc.popped_up_at());
        // The BIOS buffer has 16 places but holds 15 keys, since one stays free to tell full from
        // empty. The other 33 are held back.
        EXPECT_EQ(vpc::keyboard_buffer().size(), 15u);
        vpc::raise_interrupt(0x08);
        EXPECT_EQ(vpc::keyboard_buffer().size(), 15u) << "a full buffer takes nothing";
        std::string typed;
        // Reading 15 at a time empties the buffer and reading 4 leaves keys in it, so refilling is
        // tried in both states. The limit of 100 ticks ends the loop if a key is lost.
        for (int ticks = 0; ticks < 100 && typed.size() < all.size(); ++ticks) {
            typed += read_some(ticks % 3 == 0 ? 15 : 4);
            vpc::raise_interrupt(0x08);
        }
        EXPECT_EQ(typed, all);
        for (int ticks = 0; ticks < 3; ++ticks) vpc::raise_interrupt(0x08);
        EXPECT_TRUE(vpc::keyboard_buffer().empty()) << "nothing comes twice";
    }
    {
        ResidentPc pc;
        ASSERT_EQ(pc.install(), 0);
        set_choice();
        pc.run_other_program();
        pc.hot_key(0, {'s', '1', '1'});
        EXPECT_TRUE(pc.popped_up_at());
        // No tick comes between this and the new hot key, so the 33 other keys are still held when
        // the second pop-up starts.
        std::string typed = read_some(15);
        pc.hot_key(0, {'q'});
        EXPECT_TRUE(pc.popped_up_at());
        for (int ticks = 0; ticks < 5; ++ticks) {
            typed += read_some(15);
            vpc::raise_interrupt(0x08);
        }
        EXPECT_EQ(typed, all.substr(0, 15)) << "the menus read none, and none held back come after";
    }
}

TEST(Resident, ASecondStartFindsTheResidentCopyAndChangesNothing) {
    ResidentPc pc;
    ASSERT_EQ(pc.install(), 0);
    std::vector<FarAddress> vectors;
    for (uint8_t number : HOOKED) vectors.push_back(get_vector(number));
    uint16_t second = vpc::start_program();
    ASSERT_NE(second, PROGRAM);
    // No installation can give this value, so finding it unchanged means that the program ended
    // without staying resident.
    pc.host.resident_paragraphs = -1;
    ScreenLog log(pc);
    EXPECT_EQ(pc.install(), 0);
    EXPECT_TRUE(log.showed("Press Return (TSR MODE already loaded) "));
    EXPECT_EQ(pc.host.resident_paragraphs, -1) << "the second copy does not stay";
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(get_vector(HOOKED[i]), vectors[i]));
}

// A copy running in another host process (the resident shell on Linux)
// shows as a resident copy: the core's own walk of the memory chain finds it,
// and nothing is hooked.
TEST(Resident, ACopyOutsideTheMachineIsFoundByTheMemoryChain) {
    ResidentPc pc;
    uint16_t outside = vpc::add_outside_copy();
    EXPECT_NE(current_process(), outside);
    std::vector<FarAddress> vectors;
    for (uint8_t number : HOOKED) vectors.push_back(get_vector(number));
    pc.host.resident_paragraphs = -1;
    ScreenLog log(pc);
    EXPECT_EQ(pc.install(), 0);
    EXPECT_TRUE(log.showed("Press Return (TSR MODE already loaded) "));
    EXPECT_EQ(pc.host.resident_paragraphs, -1);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(get_vector(HOOKED[i]), vectors[i]));
}

TEST(Resident, ACopyThatIsNotResidentOrAnotherProgramIsNotTakenForOne) {
    ResidentPc pc;
    // A process whose data holds the signature at the same place but whose
    // block is free, and one whose segment does not begin with INT 20h.
    uint16_t copy = vpc::start_program();
    own_data_address(resident_signature, 4);
    // Word 2Ch of a PSP is the segment of the environment, which is a block of its own. It is read
    // here before the PSP that holds it is given up.
    free_memory_block(peek_word(copy, 0x2C));
    free_memory_block(copy);
    uint16_t third = vpc::start_program();
    poke_word(third, 0, 0);
    vpc::start_program();
    ScreenLog log(pc);
    EXPECT_EQ(pc.install(), 0);
    EXPECT_TRUE(log.showed("Press return  (TSR MODE Hot key--> F10)"));
}

// Unload, Quit, then Removed from memory.
constexpr std::initializer_list<char> REMOVE_KEYS = {'u', 'q', 'r'};

TEST(Resident, ALaterHookOfTheKeyboardKeepsTheCopyInMemory) {
    ResidentPc pc;
    ASSERT_EQ(pc.install(), 0);
    // Taken before the later hook goes in, as that hook has to pass the interrupt on to this
    // address for the hot key to go on working.
    FarAddress ours = get_vector(0x09);
    int seen = 0;
    set_vector(0x09, vpc::add_handler([&] {
                   ++seen;
                   pass_interrupt_on(ours);
               }));
    pc.run_other_program();
    pc.hot_key(0, REMOVE_KEYS);
    EXPECT_TRUE(pc.popped_up_at());
    EXPECT_EQ(seen, 1);
    // The answer r asked for removal, but the keyboard vector no longer points to the resident
    // handler. Freeing the memory would leave the later hook passing keys on to an address that is
    // no longer occupied, so the request is withdrawn.
    EXPECT_EQ(run_state.remove_requested, 0);
    // Removal is all or nothing: the timer hook could be given back, yet it stays with the others.
    EXPECT_TRUE(same(get_vector(0x08), hook_table[0].own_handler));
    EXPECT_TRUE(owns_memory(PROGRAM));
    EXPECT_STREQ(std::string(resident_signature, 4).c_str(), "XRST");
    pc.hot_key();
    EXPECT_TRUE(pc.popped_up_at()) << "the copy goes on working";
}

TEST(Resident, RemovalGivesBackTheVectorsAndTheMemoryThenANewStartInstalls) {
    ResidentPc pc;
    ASSERT_EQ(pc.install(), 0);
    pc.run_other_program();
    pc.hot_key(0, REMOVE_KEYS);
    EXPECT_TRUE(pc.popped_up_at());
    for (uint8_t number : HOOKED) EXPECT_TRUE(same(get_vector(number), rom(number))) << int(number);
    EXPECT_FALSE(owns_memory(PROGRAM)) << "its program block and its environment are free";
    // The pop-up ran as the process that has just been freed, so the program underneath must be
    // the current one again.
    EXPECT_EQ(current_process(), OTHER_PROCESS);
    vpc::key_event(F10, 0);
    EXPECT_EQ(vpc::keyboard_buffer(), std::vector<uint16_t>{key_code(F10)});

    read_key();   // the program underneath takes its F10
    // The same segment comes back, so the second installation meets whatever the first left behind
    // in its data and its hook table, and must still work.
    EXPECT_EQ(vpc::start_program(), PROGRAM) << "DOS gives the freed memory out again";
    pc.host.resident_paragraphs = -1;
    ScreenLog log(pc);
    EXPECT_EQ(pc.install(), 0);
    EXPECT_TRUE(log.showed("Press return  (TSR MODE Hot key--> F10)"));
    EXPECT_NE(pc.host.resident_paragraphs, -1);
    for (uint8_t number : HOOKED) EXPECT_EQ(get_vector(number).segment, CODE);
    pc.run_other_program();
    pc.hot_key();
    EXPECT_TRUE(pc.popped_up_at());
}

}  // namespace
