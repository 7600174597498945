// Saves and help edits killed at random moments by SIGKILL, which nothing
// can catch: every time, each file they rewrite holds either its old bytes
// or its new ones, whole; and the temporary files killed runs leave behind
// never stop a later rewrite. About a second and a half a case, at most 8.
// The number of kills and how many of them came after the new file was in
// place are recorded as properties of the test (--gtest_output=xml).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

#include "configure/save_and_load.h"
#include "files/configure_file.h"
#include "files/help_file.h"
#include "help/help_editing.h"
#include "help/help_viewer.h"
#include "support/help_files.h"
#include "support/host_files.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Runs work in a child process and waits for it; how long it took.
Clock::duration time_in_child(const std::function<void()>& work) {
    Clock::time_point start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return Clock::now() - start;
}

struct Rewrite {
    const char* what;
    std::vector<std::string> files;   // the files it rewrites, in C:\ (the first is the one asked for)
    std::function<void(ScriptedPc&)> arrange;
    std::function<void(ScriptedPc&)> work;
};

std::string samples_file(const char* name) {
    return (fs::path(__FILE__).parent_path().parent_path().parent_path() / "samples" / name).string();
}

}  // namespace

TEST(RewriteKills, EachFileIsOldOrNewAndWholeAfterEveryKill) {
    std::vector<std::string> help = {"!!qdh!!"};
    for (int n = 0; n < 4000; ++n)
        help.insert(help.end(), {"||k" + std::to_string(n) + "x||", std::string(200, 'a' + n % 26), "||"});
    const Rewrite rewrites[] = {
        {"a save",
         {"MENU.QDC", "MENU.qdx"},
         [](ScriptedPc& pc) {
             fs::copy_file(samples_file("demo.qdc"), pc.directory + "/DEMO.QDC");
             ASSERT_EQ(load_configure("C:\\DEMO.QDC"), 0);
             write_host_file(pc.directory + "/MENU.QDC", "!!qdc!!\r\nMSize=1\r\n");
             fs::copy_file(samples_file("demo.qdh"), pc.directory + "/MENU.QDH");
             write_host_file(pc.directory + "/MENU.qdx", "old index\r\n");
         },
         [](ScriptedPc&) { save_configure("C:\\MENU.QDC"); }},
        {"a help edit",
         {"T.QDH", "T.qdx"},
         [&](ScriptedPc& pc) { write_help_file(pc, "T.QDH", help); },
         [](ScriptedPc& pc) {
             run_state.help_edit_mode = 1;
             run_state.help_topic.set("k2000x");
             run_state.help_file_name.set("T.QDH");
             run_viewer(pc, "T.QDH", joined({{typed_key('e')}, typed("NEW"), {KEY_CTRL_R, typed_key('c')}}));
         }},
    };
    unsigned seed = unsigned(time(nullptr));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const Rewrite& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.what);
        ScriptedPc pc;
        use_drive_c_directories();
        rewrite.arrange(pc);
        auto contents = [&] {
            std::vector<std::string> bytes;
            for (const std::string& name : rewrite.files) bytes.push_back(read_host_file(pc.directory + "/" + name));
            return bytes;
        };
        auto put_back = [&](const std::vector<std::string>& bytes) {
            for (size_t i = 0; i < bytes.size(); ++i) write_host_file(pc.directory + "/" + rewrite.files[i], bytes[i]);
        };
        // Killed runs before this one left most of the first hundred names
        // for temporary files taken.
        for (int n = 0; n < 90; ++n) {
            char name[16];
            snprintf(name, sizeof name, "/QDK%05d.TMP", n);
            write_host_file(pc.directory + name, "left behind");
        }
        std::vector<std::string> old_bytes = contents();
        Clock::duration length = time_in_child([&] { rewrite.work(pc); });
        std::vector<std::string> new_bytes = contents();
        for (size_t i = 0; i < old_bytes.size(); ++i) ASSERT_NE(old_bytes[i], new_bytes[i]) << rewrite.files[i];

        // About a second and a half, and at least 20 kills where the machine
        // is busy (a commit to the disk can take long then), but never more
        // than 8 seconds.
        int kills = 0, new_first = 0;
        bool whole = true;
        Clock::time_point start = Clock::now();
        auto go_on = [&] {
            Clock::duration spent = Clock::now() - start;
            return (spent < std::chrono::milliseconds(1500) || kills < 20) && spent < std::chrono::seconds(8);
        };
        for (; go_on() && whole; ++kills) {
            put_back(old_bytes);
            auto delay = std::chrono::duration_cast<std::chrono::microseconds>(length * 6 / 5).count();
            std::uniform_int_distribution<long> at(0, delay > 0 ? delay : 1);
            pid_t child = fork();
            if (child == 0) {
                rewrite.work(pc);
                _exit(0);
            }
            usleep(useconds_t(at(random)));
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            std::vector<std::string> now = contents();
            for (size_t i = 0; i < now.size(); ++i) {
                bool one_of_them = now[i] == old_bytes[i] || now[i] == new_bytes[i];
                EXPECT_TRUE(one_of_them) << rewrite.files[i] << " is neither old nor new after kill " << kills
                                         << ": " << now[i].size() << " bytes";
                whole = whole && one_of_them;
            }
            new_first += now[0] == new_bytes[0];
        }
        EXPECT_GE(kills, 10);
        RecordProperty(std::string(rewrite.what) + " kills", kills);
        RecordProperty(std::string(rewrite.what) + " kills after the new file was in place", new_first);

        // A run of its own after all those kills finds a name for its
        // temporary file, whatever the killed runs left.
        put_back(old_bytes);
        time_in_child([&] { rewrite.work(pc); });
        EXPECT_EQ(contents(), new_bytes);
    }
}
