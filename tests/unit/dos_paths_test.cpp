// The full form of DOS paths, as both platforms build it (platform/common),
// here over the drives of the virtual PC.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/common/dos_paths.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

TEST(DosPaths, FullPathsAsDosMakesThem) {
    struct Case {
        const char* path;
        uint16_t capacity;
        const char* full;   // nullptr when the path has no full form
    };
    constexpr uint16_t WIDE = DOS_PATH_CAPACITY;
    const Case cases[] = {
        // Relative: from the current directory of the drive.
        {"MENU.QDC", WIDE, "C:\\WORK\\SUB\\MENU.QDC"},
        {"new/work.qdc", WIDE, "C:\\WORK\\SUB\\new\\work.qdc"},   // names keep their case
        {"", WIDE, "C:\\WORK\\SUB"},
        {"C:MENU.QDC", WIDE, "C:\\WORK\\SUB\\MENU.QDC"},
        {"D:MENU.QDC", WIDE, "D:\\MENUS\\MENU.QDC"},              // the current directory of D:
        {"d:", WIDE, "D:\\MENUS"},
        // Absolute: from the root.
        {"\\MENU.QDC", WIDE, "C:\\MENU.QDC"},
        {"c:/a/b", WIDE, "C:\\a\\b"},
        {"D:\\X", WIDE, "D:\\X"},
        {"\\", WIDE, "C:\\"},
        {"D:\\", WIDE, "D:\\"},
        {"\\\\A//\\B\\", WIDE, "C:\\A\\B"},                         // separators made one backslash
        // "." and "..".
        {".", WIDE, "C:\\WORK\\SUB"},
        {"..", WIDE, "C:\\WORK"},
        {"A\\.\\B\\..\\C", WIDE, "C:\\WORK\\SUB\\A\\C"},
        {"..\\..\\..\\X", WIDE, "C:\\X"},                           // never above the root
        {"D:..\\..", WIDE, "D:\\"},
        {"...", WIDE, "C:\\WORK\\SUB\\..."},                        // only "." and ".." are special
        // No such drive, relative or not.
        {"E:X", WIDE, nullptr},
        {"E:\\X", WIDE, nullptr},
        // Too long: refused, never cut.
        {"\\ABCDEFGH.TXT", 15, "C:\\ABCDEFGH.TXT"},
        {"\\ABCDEFGH.TXT", 14, nullptr},
        {"X", 13, "C:\\WORK\\SUB\\X"},
        {"X", 12, nullptr},                                         // the current directory fits, X not
        {"X", 9, nullptr},                                          // the current directory does not
        {"\\", 3, "C:\\"},
        {"\\", 2, nullptr},
    };
    ScriptedPc pc;
    std::filesystem::create_directories(pc.directory + "/d");
    std::string error;
    ASSERT_TRUE(vpc::mount_drives("D=" + pc.directory + "/d", error)) << error;
    vpc::machine().drives[0].current = "WORK\\SUB";
    vpc::machine().drives[1].current = "MENUS";
    for (const Case& c : cases) {
        char out[DOS_PATH_CAPACITY + 8];
        std::fill(std::begin(out), std::end(out), '#');
        bool made = dos_full_path(c.path, out, c.capacity);
        EXPECT_EQ(made, c.full != nullptr) << c.path << " in " << c.capacity;
        if (made && c.full) {
            EXPECT_STREQ(out, c.full) << c.path;
        }
        for (size_t i = c.capacity + 1; i < sizeof out; ++i)
            ASSERT_EQ(out[i], '#') << c.path << " in " << c.capacity << ": written past the end";
    }
}

}  // namespace
