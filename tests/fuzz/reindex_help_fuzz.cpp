// reindex_help on any help file.
#include "help/help_index.h"
#include "fuzz_machine.h"
#include "files/help_file.h"
#include "platform/vpc/dos_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine_directory();
    fuzz::put_file("H.QDH", data, size);
    run_state.configure_directory.set("C:\\");
    reindex_help("H.QDH");
    // The machine outlives this call, so a file left open would stay open while the next input
    // runs.
    if (vpc::open_file_count() != 0) __builtin_trap();
    return 0;
}
