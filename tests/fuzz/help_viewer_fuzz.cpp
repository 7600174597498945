// The help viewer on any help file and any index, with any search words and
// keys: the first lookup, the scan, every command and help edit mode. The
// input is cut into
//
//   flags (1 byte: bit 0 exact matching, bit 1 help edit mode, bit 2 a Help
//   to Screen display), the search words (1 length byte), the keys (1 count
//   byte, 2 bytes each, low byte first), the index (2 length bytes, low
//   first), and the rest: the help file.
//
// When the keys run out every box is answered with Esc, which ends the
// viewer from anywhere; it must end, close its files and leave the screen
// as it found it.
#include <string.h>

#include "fuzz_machine.h"
#include "help/help_viewer.h"
#include "platform/bios_keys.h"
#include "platform/vpc/dos_files.h"
#include "platform/vpc/vpc.h"

namespace {

class ScriptHost : public vpc::Host {
public:
    const uint8_t* keys = nullptr;
    size_t count = 0, next = 0;
    size_t read = 0;
    vpc::KeyEvent wait_key() override {
        // Far more keys than any input holds means the viewer does not end.
        if (++read > 100000) __builtin_trap();
        if (next >= count) return {KEY_ESC, 0};
        uint16_t code = uint16_t(keys[2 * next] | keys[2 * next + 1] << 8);
        ++next;
        return {code, 0};
    }
    bool key_ready() override { return true; }
    [[noreturn]] void leave(int) override { __builtin_trap(); }
};

// Takes n bytes from the input, or what is left.
const uint8_t* take(const uint8_t*& data, size_t& size, size_t n, size_t& taken) {
    taken = n < size ? n : size;
    const uint8_t* start = data;
    data += taken;
    size -= taken;
    return start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine_directory();
    static ScriptHost host;
    vpc::attach_host(&host);
    size_t taken;
    uint8_t flags = size > 0 ? *take(data, size, 1, taken) : 0;
    uint8_t topic_length = size > 0 ? *take(data, size, 1, taken) : 0;
    const uint8_t* topic = take(data, size, topic_length, taken);
    char words[65] = {};
    memcpy(words, topic, taken < 64 ? taken : 64);
    uint8_t key_count = size > 0 ? *take(data, size, 1, taken) : 0;
    host.keys = take(data, size, 2 * size_t(key_count), taken);
    host.count = taken / 2;
    host.next = 0;
    host.read = 0;
    size_t index_length = 0;
    if (size >= 2) {
        const uint8_t* length = take(data, size, 2, taken);
        index_length = size_t(length[0] | length[1] << 8);
    }
    const uint8_t* index = take(data, size, index_length, taken);
    fuzz::put_file("H.QDX", index, taken);
    fuzz::put_file("H.QDH", data, size);

    init_model();
    vpc::machine().standard_output.clear();
    run_state.configure_directory.set("C:\\");
    run_state.program_directory.set("C:\\");
    run_state.help_file_name.set("H.QDH");
    run_state.help_topic.set(words);
    run_state.exact_help = flags & 1;
    run_state.help_edit_mode = (flags >> 1) & 1;
    run_state.help_display = (flags >> 2) & 1;
    std::vector<uint16_t> before;
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) before.push_back(vpc::screen_cell_at(column, row));
    show_help("H.QDH", HELP_ON_REQUEST);
    if (vpc::open_file_count() != 0) __builtin_trap();
    std::vector<uint16_t> after;
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) after.push_back(vpc::screen_cell_at(column, row));
    if (before != after) __builtin_trap();
    return 0;
}
