/*
 * Keeps one virtual PC for the whole process: the first call for the directory makes it, and later
 * inputs reuse it along with whatever state they left.
 */
#include "fuzz_machine.h"

#include <stdio.h>
#include <stdlib.h>

#include "model/model.h"
#include "platform/bios_keys.h"
#include "platform/vpc/vpc.h"

namespace fuzz {

namespace {

class ReturnHost : public vpc::Host {
public:
    vpc::KeyEvent wait_key() override { return {KEY_ENTER, 0}; }
    bool key_ready() override { return true; }
    [[noreturn]] void leave(int code) override {
        fprintf(stderr, "the program ended with code %d\n", code);
        abort();
    }
};

}  // namespace

const std::string& machine_directory() {
    static std::string directory = [] {
        char pattern[] = "/tmp/qdk-fuzz-XXXXXX";
        std::string made = mkdtemp(pattern);
        vpc::power_on(made);
        // Static because the machine goes on using the host after this initialiser has returned.
        static ReturnHost host;
        vpc::attach_host(&host);
        init_model();
        return made;
    }();
    return directory;
}

void put_file(const char* name, const uint8_t* data, size_t size) {
    std::string path = machine_directory() + "/" + name;
    // Opening with "wb" empties the old file, so no tail of a longer earlier input remains.
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
}

}  // namespace fuzz
