// The drives of the DOS view and the lookup of DOS paths on host directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

TEST(DosView, DriveSettings) {
    struct Case {
        const char* what;
        std::string setting;
        bool accepted;
        const char* error_part;
    };
    ScriptedPc pc;
    std::filesystem::create_directories(pc.directory + "/d");
    std::filesystem::create_directories(pc.directory + "/e");
    std::ofstream(pc.directory + "/file") << "x";
    const Case cases[] = {
        {"two drives", "D=" + pc.directory + "/d;E=" + pc.directory + "/e", true, ""},
        {"empty entries are skipped", ";;D=" + pc.directory + "/d;", true, ""},
        {"a missing directory", "D=" + pc.directory + "/none", false, "is not a directory"},
        {"a file", "D=" + pc.directory + "/file", false, "is not a directory"},
        {"no letter", "=" + pc.directory, false, "bad drive setting"},
        {"no equals sign", "D" + pc.directory, false, "bad drive setting"},
        {"C: is taken", "C=" + pc.directory + "/d", false, "mounted already"},
    };
    for (const Case& c : cases) {
        vpc::power_on(pc.directory);
        std::string error;
        EXPECT_EQ(vpc::mount_drives(c.setting, error), c.accepted) << c.what;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
    }
}

TEST(DosView, PathsAreFoundWithoutRegardToCaseAndWithEitherSeparator) {
    ScriptedPc pc;
    std::filesystem::create_directories(pc.directory + "/Menus/Sub");
    std::ofstream(pc.directory + "/Menus/Sub/Work.qdc") << "x";
    struct Case {
        const char* dos_path;
        std::string host_path;
    };
    const Case cases[] = {
        {"C:\\MENUS\\SUB\\WORK.QDC", pc.directory + "/Menus/Sub/Work.qdc"},
        {"c:/menus/sub/work.qdc", pc.directory + "/Menus/Sub/Work.qdc"},
        {"\\menus\\.\\sub\\..\\sub\\work.qdc", pc.directory + "/Menus/Sub/Work.qdc"},
        {"MENUS\\NEW.QDC", pc.directory + "/Menus/NEW.QDC"},   // a new file keeps its spelling
        {"C:\\..\\..\\MENUS", pc.directory + "/Menus"},         // never above the drive's root
    };
    for (const Case& c : cases) {
        std::string host;
        EXPECT_TRUE(vpc::host_path_of(c.dos_path, host)) << c.dos_path;
        EXPECT_EQ(host, c.host_path) << c.dos_path;
    }
    std::string host;
    EXPECT_FALSE(vpc::host_path_of("Q:\\X", host)) << "a drive that is not mounted";
}

TEST(DosView, HostPathsGetTheDosPathOfTheDriveThatHoldsThem) {
    ScriptedPc pc;
    std::filesystem::create_directories(pc.directory + "/menus");
    char pattern[] = "/tmp/qdk-outside-XXXXXX";
    std::string outside = mkdtemp(pattern);
    struct Case {
        std::string host_path;
        bool found;
        const char* dos_path;
    };
    const Case cases[] = {
        {pc.directory + "/menus/work", true, "C:\\menus\\work"},
        {pc.directory + "/top", true, "C:\\top"},
        {outside + "/work", true, "D:\\work"},          // a drive of its own
        {outside + "/other", true, "D:\\other"},        // and the same drive again
        {pc.directory + "/none/work", false, ""},       // no such directory
        {pc.directory + "/menus/", false, ""},          // no file name
    };
    for (const Case& c : cases) {
        std::string dos_path;
        EXPECT_EQ(vpc::dos_path_of_host(c.host_path, dos_path), c.found) << c.host_path;
        if (c.found) {
            EXPECT_EQ(dos_path, c.dos_path) << c.host_path;
        }
    }
    std::filesystem::remove_all(outside);
}

// A file deep below a drive's directory, whose DOS path would not fit the
// program's name fields, is reached through a drive mounted on its own
// directory; the next file there finds that drive.
TEST(DosView, AHostPathTooDeepForTheLimitGetsADriveOfItsOwn) {
    ScriptedPc pc;
    std::string deep = pc.directory + "/a-directory-with-a-long-name/and-another-one/menus";
    std::filesystem::create_directories(deep + "/x");
    std::ofstream(deep + "/work") << "x";
    struct Case {
        std::string host_path;
        size_t longest;
        const char* dos_path;
    };
    const Case cases[] = {
        {deep + "/work", 100, "C:\\a-directory-with-a-long-name\\and-another-one\\menus\\work"},
        {deep + "/work", 40, "D:\\work"},
        {deep + "/other", 40, "D:\\other"},                 // the drive mounted before
        {pc.directory + "/near", 40, "C:\\near"},           // fits where it is
        {deep + "/x/../work", 40, "D:\\work"},              // the same directory, spelt otherwise
    };
    for (const Case& c : cases) {
        std::string dos_path;
        EXPECT_TRUE(vpc::dos_path_of_host(c.host_path, dos_path, c.longest)) << c.host_path;
        EXPECT_EQ(dos_path, c.dos_path) << c.host_path << " within " << c.longest;
    }
    std::string host;
    ASSERT_TRUE(vpc::host_path_of("D:\\WORK", host));
    EXPECT_EQ(host, deep + "/work");
}

// An installed program keeps its help file in a share directory: the DOS
// view shows that directory as the program's own, with QDK.EXE in it and on
// the PATH, so that the command-path search finds both. A directory whose DOS
// path would not fit the program's directory field gets a drive of its own.
TEST(DosView, TheProgramIsShownInTheDirectoryOfItsOwnFiles) {
    struct Case {
        const char* what;
        std::string share;   // below the start directory
        const char* program_directory;
    };
    const Case cases[] = {
        {"within C:", "/usr/share/quilldeskkit", "C:\\USR\\SHARE\\QUILLDESKKIT\\"},
        {"too deep for the field", "/a-rather-long-prefix-name/share/quilldeskkit", "D:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPc pc;
        std::filesystem::create_directories(pc.directory + "/usr/bin");
        std::filesystem::create_directories(pc.directory + c.share);
        std::ofstream(pc.directory + "/usr/bin/qdk") << "program";
        std::ofstream(pc.directory + c.share + "/qd.qdh") << "!!qdh!!";
        vpc::install_program(pc.directory + "/usr/bin/qdk", pc.directory + c.share);
        char found[128];
        ASSERT_TRUE(search_command_path("QDK.EXE", found, sizeof found - 1));
        EXPECT_EQ(std::string(found), std::string(c.program_directory) + "QDK.EXE");
        ASSERT_TRUE(search_command_path("QD.QDH", found, sizeof found - 1));
        EXPECT_EQ(std::string(found), std::string(c.program_directory) + "QD.QDH");
        std::string host;
        ASSERT_TRUE(vpc::host_path_of(found, host));
        EXPECT_EQ(host, pc.directory + c.share + "/qd.qdh");
    }
}

}  // namespace
