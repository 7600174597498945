// Saving on the virtual PC never destroys a file it was not asked to write,
// nor the one it was asked to write when that cannot be done: files of the
// user beside the target, read-only files, help files that cannot be read,
// symbolic links and modes, directories that cannot be written, and writes
// that never reached the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "help/help_index.h"
#include "configure/save_and_load.h"
#include "files/configure_file.h"
#include "files/help_file.h"
#include "platform/vpc/dos_files.h"
#include "support/host_files.h"
#include "support/scripted_pc.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

constexpr char NOT_SAVED[] = "Error. Not saved.";
constexpr char INDEX_NOT_REBUILT[] = "Configure saved. Help index not rebuilt.";

const std::string OLD_CONFIGURE = "old file\r\n";
const std::string OLD_HELP = "!!qdh!!\r\n||mine||\r\nmy own help\r\n";

bool is_saved_configure(const std::string& path) {
    return read_host_file(path).rfind("!!qdc!!\r\n", 0) == 0;
}

// An old configure file with its help file and index.
void put_old_menu(ScriptedPc& pc) {
    write_host_file(pc.directory + "/MENU.QDC", OLD_CONFIGURE);
    write_host_file(pc.directory + "/MENU.QDH", OLD_HELP);
    write_host_file(pc.directory + "/MENU.qdx", "old index\r\n");
}

// A directory everybody may write, so that the test can run as nobody.
void open_to_all(const std::string& directory) { chmod(directory.c_str(), 0777); }

}  // namespace

TEST(SafeSave, FilesOfTheUserBesideTheTargetAreNeverWrittenOrDeleted) {
    // The user's files bear the names a temporary or backup file could have.
    const char* const neighbours[] = {"MENU.QD$", "MENU.QD~", "MENU.QD_", "QDK00000.TMP", "QDK00001.TMP"};
    for (bool dos_rename : {false, true}) {
        ScriptedPc pc;
        vpc::set_dos_rename(dos_rename);
        put_old_menu(pc);
        for (const char* name : neighbours) write_host_file(pc.directory + "/" + name, name);
        ScreenLog log(pc);
        save_configure("C:\\MENU.QDC");
        vpc::set_dos_rename(false);

        for (const char* name : neighbours)
            EXPECT_EQ(read_host_file(pc.directory + "/" + name), name) << "dos rename " << dos_rename;
        EXPECT_TRUE(is_saved_configure(pc.directory + "/MENU.QDC"));
        EXPECT_EQ(read_host_file(pc.directory + "/MENU.QDH"), OLD_HELP);
        EXPECT_EQ(read_host_file(pc.directory + "/MENU.qdx"), "mine\r\n9\r\n \r\n \r\n");
        std::vector<std::string> expected = {"MENU.QDC", "MENU.QDH", "MENU.qdx"};
        for (const char* name : neighbours) expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files_in(pc.directory), expected) << "dos rename " << dos_rename;
        EXPECT_FALSE(log.showed(NOT_SAVED));
    }
}

TEST(SafeSave, AReadOnlyFileIsNotReplacedEvenForRoot) {
    struct Case {
        const char* what;
        const char* read_only;
        const char* message;
        bool configure_saved;
    };
    const Case cases[] = {
        {"the configure file", "MENU.QDC", NOT_SAVED, false},
        {"the index", "MENU.qdx", INDEX_NOT_REBUILT, true},
    };
    for (const Case& c : cases) {
        for (bool dos_rename : {false, true}) {
            ScriptedPc pc;
            vpc::set_dos_rename(dos_rename);
            put_old_menu(pc);
            std::string read_only = pc.directory + "/" + c.read_only;
            std::string before = read_host_file(read_only);
            chmod(read_only.c_str(), 0444);
            ScreenLog log(pc);
            pc.host.press(KEY_ENTER);
            save_configure("C:\\MENU.QDC");
            vpc::set_dos_rename(false);

            EXPECT_TRUE(log.showed(c.message)) << c.what;
            EXPECT_EQ(read_host_file(read_only), before) << c.what;
            EXPECT_EQ(mode_of(read_only), 0444u) << c.what;
            EXPECT_EQ(is_saved_configure(pc.directory + "/MENU.QDC"), c.configure_saved) << c.what;
            EXPECT_EQ(files_in(pc.directory), (std::vector<std::string>{"MENU.QDC", "MENU.QDH", "MENU.qdx"}))
                << c.what;
            EXPECT_EQ(vpc::open_file_count(), 0) << c.what;
        }
    }
}

TEST(SafeSave, AHelpFileThatExistsButCannotBeReadIsReportedAndKept) {
    ScriptedPc pc;
    open_to_all(pc.directory);
    write_host_file(pc.directory + "/MENU.QDH", OLD_HELP);
    chmod((pc.directory + "/MENU.QDH").c_str(), 0);
    ScreenLog log(pc);
    pc.host.press(KEY_ENTER);
    {
        AsOrdinaryUser ordinary;
        save_configure("C:\\MENU.QDC");
    }
    EXPECT_TRUE(is_saved_configure(pc.directory + "/MENU.QDC"));
    EXPECT_TRUE(log.showed("[C:\\MENU.QDh] Cannot be read."));
    EXPECT_EQ(read_host_file(pc.directory + "/MENU.QDH"), OLD_HELP);
    EXPECT_EQ(mode_of(pc.directory + "/MENU.QDH"), 0u);
}

TEST(SafeSave, ALinkStaysALinkAndTheFileKeepsItsMode) {
    // A link to a file in another directory of the same disk, and one to a
    // file on another file system, where a rename cannot reach.
    struct Case {
        const char* what;
        std::string target_directory;
    };
    char pattern[] = "/dev/shm/qdk-link-XXXXXX";
    const char* other_file_system = mkdtemp(pattern);
    ASSERT_NE(other_file_system, nullptr);
    for (const std::string& where : {std::string("same"), std::string(other_file_system)}) {
        ScriptedPc pc;
        std::string target_directory = where == "same" ? pc.directory + "/real" : where;
        fs::create_directories(target_directory);
        std::string target = target_directory + "/menu.qdc";
        write_host_file(target, OLD_CONFIGURE);
        chmod(target.c_str(), 0640);
        fs::create_symlink(target, pc.directory + "/MENU.QDC");
        write_host_file(pc.directory + "/MENU.QDH", OLD_HELP);
        save_configure("C:\\MENU.QDC");

        EXPECT_TRUE(fs::is_symlink(pc.directory + "/MENU.QDC")) << where;
        EXPECT_TRUE(is_saved_configure(target)) << where;
        EXPECT_EQ(mode_of(target), 0640u) << where;
        fs::remove(target);
    }
    fs::remove_all(other_file_system);

    // A plain file keeps its mode as well.
    ScriptedPc pc;
    write_host_file(pc.directory + "/MENU.QDC", OLD_CONFIGURE);
    chmod((pc.directory + "/MENU.QDC").c_str(), 0600);
    save_configure("C:\\MENU.QDC");
    EXPECT_TRUE(is_saved_configure(pc.directory + "/MENU.QDC"));
    EXPECT_EQ(mode_of(pc.directory + "/MENU.QDC"), 0600u);
}

TEST(SafeSave, WhereNoNewFileCanBeMadeNothingIsSavedAndNothingTouched) {
    // A directory that cannot be written, with files in it that can.
    ScriptedPc pc;
    put_old_menu(pc);
    for (const char* name : {"MENU.QDC", "MENU.qdx"}) chmod((pc.directory + "/" + name).c_str(), 0666);
    chmod(pc.directory.c_str(), 0555);
    ScreenLog log(pc);
    pc.host.press(KEY_ENTER);
    pc.host.press(KEY_ENTER);
    {
        AsOrdinaryUser ordinary;
        save_configure("C:\\MENU.QDC");
        save_configure("C:\\NEW.QDC");
    }
    chmod(pc.directory.c_str(), 0700);
    EXPECT_EQ(read_host_file(pc.directory + "/MENU.QDC"), OLD_CONFIGURE);
    EXPECT_EQ(read_host_file(pc.directory + "/MENU.qdx"), "old index\r\n");
    EXPECT_TRUE(log.showed(NOT_SAVED));
    EXPECT_EQ(files_in(pc.directory), (std::vector<std::string>{"MENU.QDC", "MENU.QDH", "MENU.qdx"}));
    EXPECT_EQ(vpc::open_file_count(), 0);
}

TEST(SafeSave, AFullDiskKeepsTheOldFileWholeAndSaysSo) {
    // No block and no inode left: not even an empty new file can be made,
    // and the new configure file is larger than the old one.
    ScriptedPc pc;
    std::string disk_directory = pc.directory + "/DISK";
    SmallDisk disk(disk_directory, 16, 8);
    if (!disk.mounted()) GTEST_SKIP() << "a small disk cannot be mounted here (mount needs root)";
    fs::path samples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "samples";
    write_host_file(disk_directory + "/MENU.QDC", OLD_CONFIGURE);
    write_host_file(disk_directory + "/MENU.QDH", OLD_HELP);
    fs::copy_file(samples / "demo.qdc", pc.directory + "/DEMO.QDC");
    ASSERT_EQ(load_configure("C:\\DEMO.QDC"), 0);
    disk.fill();
    std::vector<std::string> before = files_in(disk_directory);
    ScreenLog log(pc);
    pc.host.press(KEY_ENTER);
    save_configure("C:\\DISK\\MENU.QDC");
    EXPECT_TRUE(log.showed(NOT_SAVED));
    EXPECT_EQ(read_host_file(disk_directory + "/MENU.QDC"), OLD_CONFIGURE);
    EXPECT_EQ(read_host_file(disk_directory + "/MENU.QDH"), OLD_HELP);
    EXPECT_EQ(files_in(disk_directory), before);
    EXPECT_EQ(vpc::open_file_count(), 0);
}

// Names a temporary file could take that something else holds: a dangling
// link, and the leftovers of many runs that were killed. They are passed
// over and stay as they are; the save goes on under another name.
TEST(SafeSave, NamesTakenByLinksOrLeftoversNeverStopASave) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> arrange;
        std::vector<std::string> left;
    };
    std::vector<std::string> leftovers;
    for (int n = 0; n < 150; ++n) {
        char name[16];
        snprintf(name, sizeof name, "QDK%05d.TMP", n);
        leftovers.push_back(name);
    }
    const Case cases[] = {
        {"a dangling link", [](const std::string& d) { fs::create_symlink(d + "/GONE", d + "/QDK00000.TMP"); },
         {"QDK00000.TMP"}},
        {"150 leftovers",
         [&](const std::string& d) {
             for (const std::string& name : leftovers) write_host_file(d + "/" + name, "left " + name);
         },
         leftovers},
    };
    for (const Case& c : cases) {
        for (bool dos_rename : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (dos_rename ? ", DOS rename" : ""));
            ScriptedPc pc;
            vpc::set_dos_rename(dos_rename);
            put_old_menu(pc);
            c.arrange(pc.directory);
            ScreenLog log(pc);
            save_configure("C:\\MENU.QDC");
            vpc::set_dos_rename(false);
            EXPECT_FALSE(log.showed(NOT_SAVED));
            EXPECT_TRUE(is_saved_configure(pc.directory + "/MENU.QDC"));
            EXPECT_EQ(read_host_file(pc.directory + "/MENU.qdx"), "mine\r\n9\r\n \r\n \r\n");
            std::vector<std::string> expected = {"MENU.QDC", "MENU.QDH", "MENU.qdx"};
            expected.insert(expected.end(), c.left.begin(), c.left.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(files_in(pc.directory), expected);
            if (fs::is_symlink(pc.directory + "/QDK00000.TMP")) {
                EXPECT_FALSE(fs::exists(pc.directory + "/GONE")) << "written through the link";
            } else {
                EXPECT_EQ(read_host_file(pc.directory + "/QDK00042.TMP"), "left QDK00042.TMP");
            }
        }
    }
}

TEST(SafeSave, WritesReportedDoneThatNeverReachedTheDiskReplaceNothing) {
    struct Case {
        const char* what;
        std::function<void()> save;
        const char* lost_file;
        std::string old_bytes;
        const char* message;
    };
    const Case cases[] = {
        {"a configure save", [] { save_configure("C:\\MENU.QDC"); }, "MENU.QDC", OLD_CONFIGURE, NOT_SAVED},
        {"a re-index", [] { reindex_help("MENU.QDH"); }, "MENU.qdx", "old index\r\n", NOT_SAVED},
    };
    for (const Case& c : cases) {
        for (bool dos_rename : {false, true}) {
            ScriptedPc pc;
            vpc::set_dos_rename(dos_rename);
            put_old_menu(pc);
            ScreenLog log(pc);
            pc.host.press(KEY_ENTER);
            vpc::set_lost_writes(true);
            c.save();
            vpc::set_lost_writes(false);
            vpc::set_dos_rename(false);

            EXPECT_TRUE(log.showed(c.message)) << c.what;
            EXPECT_EQ(read_host_file(pc.directory + "/" + c.lost_file), c.old_bytes) << c.what;
            EXPECT_EQ(files_in(pc.directory), (std::vector<std::string>{"MENU.QDC", "MENU.QDH", "MENU.qdx"}))
                << c.what;
        }
    }
}

// Any one write, commit or rename of a rewrite that fails, at any point of
// it: every file is then either its old self or the whole new one, a box
// says what failed, and no file is left behind. A failed write or commit
// the program let pass would put a file in place that may never have reached
// the disk, without a word.
TEST(SafeSave, AWriteCommitOrRenameThatFailsAnywhereIsSaidAndKeepsEachFileWhole) {
    struct Case {
        const char* what;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"a configure save", [] { save_configure("C:\\MENU.QDC"); }},
        {"a re-index", [] { reindex_help("MENU.QDH"); }},
    };
    const std::vector<std::string> names = {"MENU.QDC", "MENU.QDH", "MENU.qdx"};
    using vpc::FailingCall;
    for (const Case& c : cases) {
        for (bool dos_rename : {false, true}) {
            std::map<std::string, std::string> old_files, new_files;
            {
                ScriptedPc clean;
                put_old_menu(clean);
                for (const std::string& name : names) old_files[name] = read_host_file(clean.directory + "/" + name);
                vpc::set_dos_rename(dos_rename);
                c.save();
                vpc::set_dos_rename(false);
                for (const std::string& name : names) new_files[name] = read_host_file(clean.directory + "/" + name);
            }
            for (FailingCall call : {FailingCall::WRITE, FailingCall::COMMIT, FailingCall::RENAME}) {
                for (int nth = 1;; ++nth) {
                    std::string what = std::string(c.what) + (dos_rename ? ", DOS rename" : "") + ", call kind " +
                                       std::to_string(int(call)) + " number " + std::to_string(nth);
                    ScriptedPc pc;
                    put_old_menu(pc);
                    ScreenLog log(pc);
                    pc.host.press(KEY_ENTER);
                    vpc::set_dos_rename(dos_rename);
                    vpc::fail_nth_call(call, nth);
                    c.save();
                    vpc::set_dos_rename(false);
                    bool failed = !vpc::call_failure_pending(call);
                    vpc::fail_nth_call(call, 0);
                    if (!failed) break;   // the rewrite makes fewer calls of that kind
                    bool all_new = true;
                    for (const std::string& name : names) {
                        std::string bytes = read_host_file(pc.directory + "/" + name);
                        EXPECT_TRUE(bytes == old_files[name] || bytes == new_files[name]) << what << ": " << name;
                        all_new &= bytes == new_files[name];
                    }
                    // A rename refused once may still be had the other way;
                    // a write or commit that failed fails its rewrite.
                    bool said = log.showed(NOT_SAVED) || log.showed(INDEX_NOT_REBUILT);
                    if (call != FailingCall::RENAME || !all_new) EXPECT_TRUE(said) << what;
                    if (said) EXPECT_FALSE(all_new) << what;
                    EXPECT_EQ(files_in(pc.directory), names) << what;
                    EXPECT_EQ(vpc::open_file_count(), 0) << what;
                }
            }
        }
    }
}

TEST(SafeSave, AnIndexThatCannotBeRebuiltAfterASaveSaysTheConfigureWasSaved) {
    // The index's name is taken by a directory: no index can be put there.
    ScriptedPc pc;
    write_host_file(pc.directory + "/MENU.QDH", OLD_HELP);
    fs::create_directory(pc.directory + "/MENU.qdx");
    ScreenLog log(pc);
    pc.host.press(KEY_ENTER);
    run_state.configure_changed = 1;
    save_configure("C:\\MENU.QDC");
    EXPECT_TRUE(log.showed(INDEX_NOT_REBUILT));
    EXPECT_FALSE(log.showed(NOT_SAVED));
    EXPECT_TRUE(is_saved_configure(pc.directory + "/MENU.QDC"));
    EXPECT_EQ(run_state.configure_changed, 0);
    EXPECT_STREQ(run_state.configure_file_name, "MENU.QDC");
}

// Another user of a shared directory with the sticky bit (as /tmp) plants
// links under the names a save writes, pointing at this user's files: such
// a link is never followed, whatever the kernel's own setting. This user's
// links there are, and so are anybody's links outside a shared directory.
TEST(SafeSave, ALinkAnotherUserPlantedInASharedDirectoryIsNeverFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user (lchown)";
    struct Case {
        const char* what;
        const char* link;       // in the directory, to the user's file
        uid_t owner;
        mode_t directory_mode;
        const char* message;    // "" when the save goes through the link
    };
    const Case cases[] = {
        {"the configure file", "NEW.QDC", OTHER_USER, 01777, NOT_SAVED},
        {"the index", "NEW.qdx", OTHER_USER, 01777, INDEX_NOT_REBUILT},
        {"the help file, to be read", "NEW.QDH", OTHER_USER, 01777, "[C:\\NEW.QDh] Cannot be read."},
        {"the user's own link", "NEW.QDC", 0, 01777, ""},
        {"a link outside a sticky directory", "NEW.QDC", OTHER_USER, 0777, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPc pc;
        char pattern[] = "/tmp/qdk-own-XXXXXX";
        std::string own = mkdtemp(pattern);
        std::string own_file = own + "/private";
        const std::string private_text = "!!qdh!!\r\n||private||\r\nthe user's own text\r\n";
        write_host_file(own_file, private_text);
        chmod(pc.directory.c_str(), c.directory_mode);
        ASSERT_TRUE(plant_link(own_file, pc.directory + "/" + c.link, c.owner));
        ScreenLog log(pc);
        pc.host.press(KEY_ENTER);
        save_configure("C:\\NEW.QDC");

        bool followed = *c.message == 0;
        EXPECT_TRUE(fs::is_symlink(pc.directory + "/" + c.link));
        if (followed) {
            EXPECT_TRUE(is_saved_configure(own_file));
        } else {
            EXPECT_TRUE(log.showed(c.message));
            EXPECT_EQ(read_host_file(own_file), private_text);
        }
        for (const std::string& screen : log.screens)
            EXPECT_EQ(screen.find("the user's own text"), std::string::npos);
        EXPECT_EQ(vpc::open_file_count(), 0);
        fs::remove_all(own);
    }
}

// Each temporary file has the mode of the file it is to replace from the
// moment it exists, so that it is never readable by more users than that
// file; a new file gets the mode any new file gets.
TEST(SafeSave, TemporaryFilesHaveTheModeOfTheFileTheyReplaceFromTheStart) {
    struct Case {
        const char* what;
        mode_t configure_mode;   // 0: no configure file yet
        mode_t index_mode;
        mode_t umask_value;
    };
    const Case cases[] = {
        {"private files", 0600, 0600, 022},
        {"a file the group reads, a private index", 0640, 0600, 022},
        {"a new configure file", 0, 0600, 027},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPc pc;
        put_old_menu(pc);
        if (c.configure_mode == 0) fs::remove(pc.directory + "/MENU.QDC");
        else chmod((pc.directory + "/MENU.QDC").c_str(), c.configure_mode);
        chmod((pc.directory + "/MENU.qdx").c_str(), c.index_mode);
        mode_t old_umask = umask(c.umask_value);
        std::vector<mode_t> seen;
        pc.host.on_present = [&] {
            for (const std::string& name : files_in(pc.directory))
                if (name.rfind("QDK", 0) == 0) seen.push_back(mode_of(pc.directory + "/" + name));
        };
        save_configure("C:\\MENU.QDC");
        umask(old_umask);
        mode_t configure_mode = c.configure_mode ? c.configure_mode : 0666 & ~c.umask_value;
        EXPECT_EQ(seen, (std::vector<mode_t>{configure_mode, c.index_mode}));
        EXPECT_EQ(mode_of(pc.directory + "/MENU.QDC"), configure_mode);
        EXPECT_EQ(mode_of(pc.directory + "/MENU.qdx"), c.index_mode);
    }
}
