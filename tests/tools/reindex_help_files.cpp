// Rebuilds the index of each help file given, with the program's own
// re-indexing on the virtual PC: the indexes shipped beside data/qd.qdh and
// the sample help files are made with it.
//
//   build/tests/reindex_help_files data/qd.qdh samples/demo.qdh samples/dos/DEMO.QDH
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "help/help_index.h"
#include "files/help_file.h"
#include "platform/bios_keys.h"
#include "platform/vpc/vpc.h"

namespace {

// A box would wait for a key: it means the file could not be indexed.
class FailingHost : public vpc::Host {
public:
    vpc::KeyEvent wait_key() override {
        fprintf(stderr, "reindex_help_files: %s\n", vpc::screen_row(12).c_str());
        exit(1);
    }
    bool key_ready() override { return false; }
    [[noreturn]] void leave(int code) override { exit(code); }
};

}  // namespace

int main(int argc, char** argv) {
    static FailingHost host;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path = std::filesystem::absolute(argv[i]);
        vpc::power_on(path.parent_path().string());
        vpc::attach_host(&host);
        init_model();
        run_state.configure_directory.set("C:\\");
        reindex_help(path.filename().string().c_str());
        printf("indexed %s\n", argv[i]);
    }
    return 0;
}
