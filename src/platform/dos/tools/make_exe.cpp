// Turns the linked real-mode program (an ELF file laid out by qdk.ld) into a
// DOS MZ executable and prints the sizes of its code, data and stack.
//
// The image is the code followed, at the next paragraph, by the data; the
// zeroed data and the stack are not stored but asked for as extra memory.
// The overlay groups follow the image in the file, where DOS does not load
// them; each gets a check sum in the table the loader reads (overlay_groups).
// The header needs no relocations: the start-up code derives the data segment
// from CS. It fails when the code or the data segment passes 64 KB, or when
// the resident image could pass 64 KB.
//
// usage: make_exe program.elf PROGRAM.EXE
#include <elf.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/exe_layout.h"

namespace {

struct Failure {
    std::string message;
};

template <typename T>
T read_at(const std::vector<char>& file, size_t offset) {
    if (offset + sizeof(T) > file.size()) throw Failure{"truncated ELF file"};
    T value;
    memcpy(&value, file.data() + offset, sizeof value);
    return value;
}

std::map<std::string, uint32_t> symbols_of(const std::vector<char>& file, const Elf32_Ehdr& header) {
    std::map<std::string, uint32_t> symbols;
    for (int i = 0; i < header.e_shnum; ++i) {
        auto section = read_at<Elf32_Shdr>(file, header.e_shoff + i * header.e_shentsize);
        if (section.sh_type != SHT_SYMTAB) continue;
        auto strings = read_at<Elf32_Shdr>(file, header.e_shoff + section.sh_link * header.e_shentsize);
        for (uint32_t at = 0; at + sizeof(Elf32_Sym) <= section.sh_size; at += sizeof(Elf32_Sym)) {
            auto symbol = read_at<Elf32_Sym>(file, section.sh_offset + at);
            if (strings.sh_offset + symbol.st_name >= file.size()) throw Failure{"bad symbol name"};
            symbols[file.data() + strings.sh_offset + symbol.st_name] = symbol.st_value;
        }
    }
    return symbols;
}

uint32_t symbol(const std::map<std::string, uint32_t>& symbols, const char* name) {
    auto found = symbols.find(name);
    if (found == symbols.end()) throw Failure{std::string("symbol missing: ") + name};
    return found->second;
}

void put_word(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
}

uint32_t get_word(const std::vector<uint8_t>& bytes, size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8;
}

// The loader's sum (overlays.cpp): rotated left by one, plus the next byte.
uint16_t group_sum(const std::vector<uint8_t>& bytes, size_t start, size_t length) {
    uint16_t sum = 0;
    for (size_t at = start; at < start + length; ++at) sum = uint16_t((sum << 1 | sum >> 15) + bytes[at]);
    return sum;
}

// Fills in the sums of the table of overlay groups in the data at table;
// returns the largest group.
uint32_t sum_groups(std::vector<uint8_t>& image, uint32_t table, uint32_t table_end, const char* exe_path) {
    constexpr uint32_t ENTRY_BYTES = 8;   // load address, length, sum
    constexpr const char* NAMES[] = {"start-up", "configure", "settings", "dialogs", "configure file", "help", "help edit", "configure save", "code capture", "help file", "install", "utilities"};
    constexpr uint32_t NAMED = sizeof NAMES / sizeof NAMES[0];
    uint32_t largest = 0;
    for (uint32_t entry = table, number = 0; entry < table_end; entry += ENTRY_BYTES, ++number) {
        uint32_t load_address = get_word(image, entry) | get_word(image, entry + 2) << 16;
        uint32_t length = get_word(image, entry + 4);
        if (length == 0) continue;
        if (load_address + length > image.size()) throw Failure{"an overlay group lies outside the file"};
        put_word(image, entry + 6, group_sum(image, load_address, length));
        largest = std::max(largest, length);
        printf("%s: overlay group %s %u bytes\n", exe_path, number < NAMED ? NAMES[number] : "?", length);
    }
    return largest;
}

void make_exe(const char* elf_path, const char* exe_path) {
    std::ifstream in(elf_path, std::ios::binary);
    if (!in) throw Failure{std::string("cannot read ") + elf_path};
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto header = read_at<Elf32_Ehdr>(file, 0);
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS32)
        throw Failure{"not a 32-bit ELF file"};

    // The stored bytes of each loadable segment, at its load address.
    std::vector<uint8_t> image;
    for (int i = 0; i < header.e_phnum; ++i) {
        auto segment = read_at<Elf32_Phdr>(file, header.e_phoff + i * header.e_phentsize);
        if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
        if (segment.p_offset + segment.p_filesz > file.size()) throw Failure{"truncated segment"};
        if (image.size() < segment.p_paddr + segment.p_filesz)
            image.resize(segment.p_paddr + segment.p_filesz);
        memcpy(image.data() + segment.p_paddr, file.data() + segment.p_offset, segment.p_filesz);
    }

    auto symbols = symbols_of(file, header);
    uint32_t code_size = symbol(symbols, "__code_size");
    uint32_t code_paragraphs = symbol(symbols, "__code_paragraphs");
    uint32_t data_size = symbol(symbols, "__data_size");
    uint32_t bss_size = symbol(symbols, "__bss_end") - symbol(symbols, "__bss_start");
    uint32_t stack_size = symbol(symbols, "__stack_size");
    uint32_t stack_top = symbol(symbols, "__stack_top");
    uint32_t entry = symbol(symbols, "_start");
    uint32_t region = symbol(symbols, "__overlay_region");
    uint32_t load_bytes = code_paragraphs * 16 + data_size;
    if (image.size() < load_bytes) image.resize(load_bytes);
    uint32_t data_start = code_paragraphs * 16;
    uint32_t largest_group = sum_groups(image, data_start + symbol(symbols, "overlay_groups"),
                                        data_start + symbol(symbols, "overlay_groups_end"), exe_path);

    printf("%s: code %u bytes (kept %u, overlay region %u), data %u bytes, zeroed data %u bytes, "
           "stack %u bytes (code segment %u%% full, data segment %u%% full)\n",
           exe_path, code_size, region, code_size - region, data_size, bss_size, stack_size,
           code_size * 100 / 65536, stack_top * 100 / 65536);
    if (largest_group > code_size - region) throw Failure{"an overlay group is larger than the region"};
    // Staying resident keeps memory from the program segment prefix up to the
    // stack position at that moment, which lies below what start-up used of
    // the stack's top.
    constexpr uint32_t PSP_BYTES = 256, RESIDENT_LIMIT = 64 * 1024;
    uint32_t resident_bound = PSP_BYTES + code_paragraphs * 16 + stack_top - symbol(symbols, "__startup_stack_size");
    printf("%s: resident image at most %u bytes (program segment prefix to the top of the pop-up's stack)\n",
           exe_path, resident_bound);
    if (resident_bound > RESIDENT_LIMIT) throw Failure{"the resident image could pass 64 KB"};
    if (code_size > 0x10000) throw Failure{"the code passes 64 KB"};
    // The start-up code loads the stack top into all of ESP, and the compiled
    // code addresses the stack through ESP: it must stay below 64 K.
    if (stack_top >= 0x10000) throw Failure{"data, zeroed data and stack pass 64 KB"};
    constexpr uint32_t HEADER_BYTES = EXE_HEADER_BYTES;
    std::vector<uint8_t> exe(HEADER_BYTES, 0);
    uint32_t file_size = HEADER_BYTES + load_bytes;   // what DOS loads
    uint32_t extra_paragraphs = (stack_top - data_size + 15) / 16;
    put_word(exe, 0x00, 0x5A4D);                   // "MZ"
    put_word(exe, 0x02, file_size % 512);          // bytes in the last page
    put_word(exe, 0x04, (file_size + 511) / 512);  // pages
    put_word(exe, 0x06, 0);                        // relocations
    put_word(exe, 0x08, HEADER_BYTES / 16);        // header paragraphs
    put_word(exe, 0x0A, extra_paragraphs);         // least extra memory
    put_word(exe, 0x0C, extra_paragraphs);         // most: leaves the rest for programs it runs
    put_word(exe, 0x0E, code_paragraphs);          // SS, relative to the image
    put_word(exe, 0x10, stack_top);                // SP
    put_word(exe, 0x14, entry);                    // IP
    put_word(exe, 0x16, 0);                        // CS
    put_word(exe, 0x18, HEADER_BYTES);             // relocation table (empty)
    exe.insert(exe.end(), image.begin(), image.end());

    std::ofstream out(exe_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
    if (!out) throw Failure{std::string("cannot write ") + exe_path};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s program.elf PROGRAM.EXE\n", argv[0]);
        return 2;
    }
    try {
        make_exe(argv[1], argv[2]);
    } catch (const Failure& failure) {
        fprintf(stderr, "make_exe: %s: %s\n", argv[2], failure.message.c_str());
        remove(argv[2]);
        return 1;
    }
    return 0;
}
