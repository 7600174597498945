// The directory tree the shared platform probe runs in, and the lines it must
// write there: one table for DOS (PROBE.EXE in DOSBox) and for the virtual PC,
// so that the two builds cannot drift apart.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace probe {

// Drive C: and drive D:, each a host directory of its own. A name ending in
// "/" is a directory; every other one a file holding "x".
struct Entry {
    char drive;
    const char* path;
};
inline const Entry TREE[] = {
    {'C', "WORK/SUB/DIRA/"}, {'C', "BIN1/"},           {'C', "BIN2/"},         {'C', "ROOTDIR/"},
    {'C', "WORK/SUB/HERE.TXT"}, {'C', "WORK/SUB/DIRB.TXT"}, {'C', "WORK/HERE.TXT"},
    {'C', "BIN1/HERE.TXT"},  {'C', "BIN1/DIRA"},       {'C', "BIN2/ONPATH.TXT"},
    {'C', "ROOTDIR/ROOT.TXT"}, {'D', "MENUS/"},        {'D', "MENUS/MENU.QDC"}, {'D', "TOP.QDC"},
};
// The current drive is C:; the current directories of C: and D:.
inline const char C_DIRECTORY[] = "WORK\\SUB";
inline const char D_DIRECTORY[] = "MENUS";
inline const char PATH[] = "C:\\NOPE;C:\\BIN1;;C:\\BIN2\\;\\ROOTDIR;D:";
inline const char PROBE_VALUE[] = "some value";

inline const std::vector<std::string> EXPECTED = {
    "drive: C",
    "directory: WORK\\SUB",
    "directory in 3 characters: (too long)",
    "environment PATH: C:\\NOPE;C:\\BIN1;;C:\\BIN2\\;\\ROOTDIR;D:",
    "environment PROBE: some value",
    "environment PROBE: (none)",
    "environment PROB: (none)",
    "environment MISSING: (none)",
    // The current directory comes before the PATH.
    "search HERE.TXT: C:\\WORK\\SUB\\HERE.TXT",
    "search here.txt: C:\\WORK\\SUB\\HERE.TXT",
    // A file found that does not fit is not found: never one further along.
    "search HERE.TXT in 19 characters: (none)",
    "search HERE.TXT in 20 characters: C:\\WORK\\SUB\\HERE.TXT",
    "search ONPATH.TXT: C:\\BIN2\\ONPATH.TXT",
    "search ROOT.TXT: C:\\ROOTDIR\\ROOT.TXT",
    "search MENU.QDC: D:\\MENUS\\MENU.QDC",
    "search MISSING.TXT: (none)",
    "search DIRA: C:\\BIN1\\DIRA",
    "search \\WORK\\HERE.TXT: C:\\WORK\\HERE.TXT",
    "search \\ROOTDIR\\ROOT.TXT: C:\\ROOTDIR\\ROOT.TXT",
    "search C:\\ROOTDIR\\ROOT.TXT: C:\\ROOTDIR\\ROOT.TXT",
    "search c:/rootdir/root.txt: C:\\ROOTDIR\\ROOT.TXT",
    "search \\..\\ROOTDIR\\ROOT.TXT: C:\\ROOTDIR\\ROOT.TXT",
    "search C:HERE.TXT: C:\\WORK\\SUB\\HERE.TXT",
    "search C:..\\HERE.TXT: C:\\WORK\\HERE.TXT",
    "search ..\\HERE.TXT: C:\\WORK\\HERE.TXT",
    "search .\\DIRB.TXT: C:\\WORK\\SUB\\DIRB.TXT",
    "search DIRA\\..\\DIRB.TXT: C:\\WORK\\SUB\\DIRB.TXT",
    "search ..\\ONPATH.TXT: (none)",
    "search C:ONPATH.TXT: (none)",
    "search D:MENU.QDC: D:\\MENUS\\MENU.QDC",
    "search D:..\\TOP.QDC: D:\\TOP.QDC",
    "search D:\\MENUS\\MENU.QDC: D:\\MENUS\\MENU.QDC",
    "search E:X.TXT: (none)",
    "create: ok",
    "write: 5",
    "tell after write: 5",
    "tell after open for append: 5",
    "seek: ok",
    "read count: 5",
    "read text: world",
    "read at end: 0",
    "write to a file open for reading: -1",
    "tell after create of an existing file: 0",
    "rename: ok",
    "open of the old name: refused",
    "open for append of a missing file: refused",
    "open of the device CON: refused",
    "create of the device NUL: refused",
    "find ?.TXT",
    "found G.TXT file 5",
    "find DIR*.* with directories",
    "found DIRA directory",
    "found DIRB.TXT file",
    "find of a missing pattern: none",
    "delete: ok",
    "delete again: failed",
    "read of a closed handle: -1",
};

// Makes the tree in the host directories that show as C: and D:.
inline void make_tree(const std::filesystem::path& c_root, const std::filesystem::path& d_root) {
    for (const Entry& entry : TREE) {
        std::string name = entry.path;
        std::filesystem::path path = (entry.drive == 'C' ? c_root : d_root) / name;
        if (name.back() == '/') {
            std::filesystem::create_directories(path);
        } else {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << "x";
        }
    }
}

// The lines, each ended by line_end.
inline std::string joined(const std::vector<std::string>& lines, const char* line_end) {
    std::string text;
    for (const std::string& line : lines) text += line + line_end;
    return text;
}

}  // namespace probe
