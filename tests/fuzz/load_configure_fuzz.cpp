// load_configure on any file, then save_configure of whatever model it gave.
#include "files/configure_file.h"
#include "fuzz_machine.h"
#include "platform/vpc/dos_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine_directory();
    fuzz::put_file("F.QDC", data, size);
    init_model();
    run_state.configure_directory.set("C:\\");
    load_configure("F.QDC");
    save_configure("C:\\G.QDC");
    if (vpc::open_file_count() != 0) __builtin_trap();
    return 0;
}
