// load_configure on any file, then save_configure of whatever model it gave;
// that saved file, loaded into a fresh model and saved again, must come out
// byte for byte the same: whatever the writer puts in a file, the reader
// gives back.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "configure/save_and_load.h"
#include "files/configure_file.h"
#include "fuzz_machine.h"
#include "platform/vpc/dos_files.h"

namespace {

std::string host_file(const char* name) {
    std::string path = fuzz::machine_directory() + "/" + name;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return "";
    std::string bytes;
    char block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, n);
    fclose(file);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine_directory();
    fuzz::put_file("F.QDC", data, size);
    init_model();
    run_state.configure_directory.set("C:\\");
    load_configure("F.QDC");
    save_configure("C:\\G.QDC");
    if (vpc::open_file_count() != 0) __builtin_trap();

    init_model();
    run_state.configure_directory.set("C:\\");
    if (load_configure("G.QDC") != 0) __builtin_trap();
    save_configure("C:\\H.QDC");
    if (host_file("G.QDC") != host_file("H.QDC")) __builtin_trap();
    return 0;
}
