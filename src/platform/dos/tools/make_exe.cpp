// Turns the linked real-mode program (an ELF file laid out by qdk.ld) into a
// DOS MZ executable and prints the sizes of its code, data and stack.
//
// The image is the code followed, at the next paragraph, by the data; the
// zeroed data and the stack are not stored but asked for as extra memory.
// The header needs no relocations: the start-up code derives the data segment
// from CS. It fails when the code or the data segment passes 64 KB.
//
// usage: make_exe program.elf PROGRAM.EXE
#include <elf.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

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

    printf("%s: code %u bytes, data %u bytes, zeroed data %u bytes, stack %u bytes "
           "(code segment %u%% full, data segment %u%% full)\n",
           exe_path, code_size, data_size, bss_size, stack_size, code_size * 100 / 65536,
           stack_top * 100 / 65536);
    // Staying resident keeps memory from the program segment prefix up to the
    // stack position at that moment, which lies below the stack's top.
    constexpr uint32_t PSP_BYTES = 256, RESIDENT_LIMIT = 96 * 1024;
    uint32_t resident_bound = PSP_BYTES + code_paragraphs * 16 + stack_top;
    printf("%s: resident image at most %u bytes (program segment prefix to the top of the stack)\n",
           exe_path, resident_bound);
    if (resident_bound > RESIDENT_LIMIT) throw Failure{"the resident image could pass 96 KB"};
    if (code_size > 0x10000) throw Failure{"the code passes 64 KB"};
    // The start-up code loads the stack top into all of ESP, and the compiled
    // code addresses the stack through ESP: it must stay below 64 K.
    if (stack_top >= 0x10000) throw Failure{"data, zeroed data and stack pass 64 KB"};
    image.resize(code_paragraphs * 16 + data_size);

    constexpr uint32_t HEADER_BYTES = 32;
    std::vector<uint8_t> exe(HEADER_BYTES, 0);
    uint32_t file_size = HEADER_BYTES + uint32_t(image.size());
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
