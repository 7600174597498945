// The DOS file operations of the virtual PC over host files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/platform.h"
#include "platform/vpc/dos_files.h"
#include "support/host_files.h"
#include "support/scripted_pc.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

std::string read_all(FileHandle file) {
    std::string bytes;
    char buffer[7];
    int32_t count;
    while ((count = file_read(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, count);
    return bytes;
}

// Every name a search gives, with "/" after directories.
std::vector<std::string> found_names(const char* pattern, uint8_t attributes) {
    std::vector<std::string> names;
    FoundFile found;
    for (bool more = find_first(pattern, attributes, &found); more; more = find_next(&found))
        names.push_back(std::string(found.name) + (found.attributes & 0x10 ? "/" : ""));
    return names;
}

TEST(DosFiles, CreateWriteAppendReadTellSeek) {
    ScriptedPc pc;
    FileHandle file = file_open("C:\\NOTES.TXT", FILE_CREATE);
    ASSERT_NE(file, NO_FILE);
    EXPECT_EQ(file_write(file, "hello", 5), 5);
    EXPECT_EQ(file_tell(file), 5);
    EXPECT_TRUE(file_close(file));
    EXPECT_FALSE(file_close(file));   // a closed handle is no file

    file = file_open("c:/notes.txt", FILE_APPEND);   // either separator, any case
    ASSERT_NE(file, NO_FILE);
    EXPECT_EQ(file_tell(file), 5);
    file_write(file, " world", 6);
    file_close(file);
    EXPECT_EQ(read_host_file(pc.directory + "/NOTES.TXT"), "hello world");

    file = file_open("NOTES.TXT", FILE_READ);   // the current directory of C:
    ASSERT_NE(file, NO_FILE);
    EXPECT_EQ(read_all(file), "hello world");
    EXPECT_EQ(file_read(file, nullptr, 0), 0);
    EXPECT_TRUE(file_seek(file, 6));
    EXPECT_EQ(read_all(file), "world");
    EXPECT_EQ(file_write(file, "x", 1), -1);   // opened for reading
    file_close(file);

    // Create cuts an existing file to zero.
    file_close(file_open("C:\\NOTES.TXT", FILE_CREATE));
    EXPECT_EQ(read_host_file(pc.directory + "/NOTES.TXT"), "");
    EXPECT_EQ(vpc::open_file_count(), 0);
}

// On Linux a file is written in blocks of a megabyte: a read or write of
// more than DOS's 64 KB moves every byte, a temporary file of a rewrite too.
TEST(DosFiles, ReadsAndWritesBeyondSixtyFourKilobytesMoveEveryByte) {
    ScriptedPc pc;
    std::string bytes(FILE_WRITE_BYTES + 3, 0);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
    for (bool temporary : {false, true}) {
        SCOPED_TRACE(temporary ? "temporary file" : "file");
        file_delete("C:\\BIG.DAT");
        FileHandle file = temporary ? file_create_new("C:\\BIG.DAT") : file_open("C:\\BIG.DAT", FILE_CREATE);
        ASSERT_NE(file, NO_FILE);
        EXPECT_EQ(file_write(file, bytes.data(), FileCount(bytes.size())), int32_t(bytes.size()));
        EXPECT_TRUE(file_commit(file));
        EXPECT_TRUE(file_close(file));
        std::string stored = read_host_file(pc.directory + "/BIG.DAT");
        EXPECT_EQ(stored.size(), bytes.size());
        EXPECT_TRUE(stored == bytes);
        std::string back(bytes.size() + 10, 0);
        file = file_open("C:\\BIG.DAT", FILE_READ);
        EXPECT_EQ(file_read(file, back.data(), FileCount(back.size())), int32_t(bytes.size()));
        back.resize(bytes.size());
        EXPECT_TRUE(back == bytes);
        file_close(file);
        EXPECT_TRUE(file_delete("C:\\BIG.DAT"));
    }
}

// A file written behind: more blocks than may wait at once, small and
// large, every byte in its place; a tell waits for them, and what is
// written after it goes on after them. A write refused by the host counts
// as written and makes the close fail; a full disk still gives short writes.
TEST(DosFiles, AFileWrittenBehindGetsEveryByteInOrderAndTellsAFailureAtItsClose) {
    ScriptedPc pc;
    FileHandle file = file_open("C:\\BEHIND.DAT", FILE_CREATE);
    ASSERT_NE(file, NO_FILE);
    file_write_behind(file);
    std::string expected;
    for (int i = 0; i < 24; ++i) {
        std::string block(i % 3 == 0 ? FILE_WRITE_BYTES : size_t(i * 37 + 1), char('a' + i));
        EXPECT_EQ(file_write(file, block.data(), FileCount(block.size())), int32_t(block.size()));
        expected += block;
    }
    EXPECT_EQ(file_tell(file), int32_t(expected.size()));
    EXPECT_EQ(file_write(file, "end", 3), 3);
    EXPECT_TRUE(file_close(file));
    EXPECT_TRUE(read_host_file(pc.directory + "/BEHIND.DAT") == expected + "end");

    file = file_open("C:\\BEHIND.DAT", FILE_READ);
    file_write_behind(file);
    EXPECT_EQ(file_write(file, "x", 1), 1);
    EXPECT_FALSE(file_close(file));

    file = file_open("C:\\BEHIND.DAT", FILE_CREATE);
    file_write_behind(file);
    vpc::set_disk_space(3);
    EXPECT_EQ(file_write(file, "abcde", 5), 3);
    vpc::set_disk_space(-1);
    EXPECT_TRUE(file_close(file));
    EXPECT_EQ(read_host_file(pc.directory + "/BEHIND.DAT"), "abc");
}

// A file written over in place keeps its host file and loses what lies
// behind the last byte written at its close. A file of another name too, a
// link, another user's file, a read-only one or one the program has open
// is never written over: none is opened, and each stays as it was.
TEST(DosFiles, AFileIsWrittenOverInPlaceOnlyWhereItIsTheUsersOwnWithOneName) {
    ScriptedPc pc;
    const std::string old_bytes(FILE_WRITE_BYTES + 5, 'o');
    write_host_file(pc.directory + "/COPY", old_bytes);
    struct stat before, after;
    ASSERT_EQ(stat((pc.directory + "/COPY").c_str(), &before), 0);
    FileHandle file = file_reuse("C:\\COPY");
    ASSERT_NE(file, NO_FILE);
    EXPECT_EQ(file_write(file, "new", 3), 3);
    EXPECT_TRUE(file_close(file));
    EXPECT_EQ(read_host_file(pc.directory + "/COPY"), "new");
    ASSERT_EQ(stat((pc.directory + "/COPY").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    struct Case {
        const char* what;
        std::function<void(const std::string&)> arrange;
    };
    FileHandle reading = NO_FILE;
    const Case cases[] = {
        {"missing", [](const std::string& d) { fs::remove(d + "/COPY"); }},
        {"a second name", [](const std::string& d) { fs::create_hard_link(d + "/COPY", d + "/KEEP"); }},
        {"a link", [](const std::string& d) {
             fs::rename(d + "/COPY", d + "/KEEP");
             fs::create_symlink(d + "/KEEP", d + "/COPY");
         }},
        {"read-only", [](const std::string& d) { chmod((d + "/COPY").c_str(), 0444); }},
        {"open for reading", [&](const std::string&) { reading = file_open("C:\\COPY", FILE_READ); }},
        {"another user's", [](const std::string& d) {
             if (chown((d + "/COPY").c_str(), OTHER_USER, OTHER_USER) != 0) fs::remove(d + "/COPY");
         }},
        {"a directory", [](const std::string& d) {
             fs::remove(d + "/COPY");
             fs::create_directory(d + "/COPY");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPc other;
        write_host_file(other.directory + "/COPY", "kept");
        c.arrange(other.directory);
        std::vector<std::string> before = files_in(other.directory);
        EXPECT_EQ(file_reuse("C:\\COPY"), NO_FILE);
        if (reading != NO_FILE) file_close(reading);
        reading = NO_FILE;
        EXPECT_EQ(vpc::open_file_count(), 0);
        EXPECT_EQ(files_in(other.directory), before);
        for (const char* name : {"/COPY", "/KEEP"})
            if (fs::is_regular_file(other.directory + name))
                EXPECT_EQ(read_host_file(other.directory + name), "kept") << name;
    }
}

// The thread that writes a file behind takes no signal: a signal that ends
// the program reaches its own thread, which holds signals off while it
// makes or renames a temporary file, so that no handler runs meanwhile.
TEST(DosFiles, TheThreadThatWritesBehindTakesNoSignal) {
    ScriptedPc pc;
    FileHandle file = file_open("C:\\BEHIND.DAT", FILE_CREATE);
    file_write_behind(file);
    file_write(file, "x", 1);
    // Once the byte is on the host the thread runs with its own mask.
    for (int wait = 0; wait < 5000 && fs::file_size(pc.directory + "/BEHIND.DAT") == 0; ++wait) usleep(1000);
    int others = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == std::to_string(getpid())) continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigBlk:", 0) == 0) {
                ++others;
                unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
                for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCHLD})
                    EXPECT_NE(blocked & (1ull << (signal - 1)), 0u) << signal;
            }
    }
    EXPECT_GE(others, 1);
    EXPECT_TRUE(file_close(file));
}

TEST(DosFiles, WhatCannotBeOpenedFailsCleanly) {
    ScriptedPc pc;
    std::filesystem::create_directories(pc.directory + "/SUB");
    mkfifo((pc.directory + "/PIPE").c_str(), 0600);
    write_host_file(pc.directory + "/CON.TXT", "not the console");
    struct Case {
        const char* path;
        FileMode mode;
    };
    const Case cases[] = {
        {"C:\\MISSING.TXT", FILE_READ},   {"C:\\MISSING.TXT", FILE_APPEND},
        {"C:\\SUB", FILE_READ},           {"C:\\SUB", FILE_CREATE},
        {"C:\\SUB\\", FILE_READ},         {"C:\\PIPE", FILE_READ},
        {"C:\\PIPE", FILE_CREATE},        {"CON", FILE_READ},
        {"C:\\CON.TXT", FILE_READ},       {"nul", FILE_CREATE},
        {"C:\\SUB\\LPT1", FILE_CREATE},   {"C:\\NODIR\\X.TXT", FILE_CREATE},
        {"C:\\A:B.TXT", FILE_CREATE},     {"C:\\*.TXT", FILE_CREATE},
        {"Q:\\X.TXT", FILE_CREATE},       {"", FILE_READ},
    };
    for (const Case& c : cases) {
        FileHandle file = file_open(c.path, c.mode);
        EXPECT_EQ(file, NO_FILE) << c.path << " mode " << int(c.mode);
        if (file != NO_FILE) file_close(file);
    }
    EXPECT_FALSE(std::filesystem::exists(pc.directory + "/A:B.TXT"));
    EXPECT_FALSE(file_delete("C:\\SUB"));
    EXPECT_TRUE(std::filesystem::is_directory(pc.directory + "/SUB"));
    EXPECT_EQ(vpc::open_file_count(), 0);
}

TEST(DosFiles, HandlesRunOutAndComeBack) {
    ScriptedPc pc;
    write_host_file(pc.directory + "/A", "a");
    std::vector<FileHandle> files;
    for (FileHandle file; (file = file_open("C:\\A", FILE_READ)) != NO_FILE;) files.push_back(file);
    EXPECT_EQ(files.size(), 15u);
    for (FileHandle file : files) EXPECT_TRUE(file_close(file));
    FileHandle again = file_open("C:\\A", FILE_READ);
    EXPECT_NE(again, NO_FILE);
    file_close(again);
}

TEST(DosFiles, DeleteAndRename) {
    ScriptedPc pc;
    write_host_file(pc.directory + "/OLD.TXT", "old");
    write_host_file(pc.directory + "/OTHER.TXT", "other");
    EXPECT_FALSE(file_rename("C:\\MISSING", "C:\\NEW.TXT"));
    EXPECT_TRUE(file_rename("C:\\OLD.TXT", "C:\\NEW.TXT"));
    EXPECT_EQ(read_host_file(pc.directory + "/NEW.TXT"), "old");
    // Onto an existing file: replaced in one step, or refused as DOS does.
    vpc::set_dos_rename(true);
    EXPECT_FALSE(file_rename("C:\\NEW.TXT", "C:\\OTHER.TXT"));
    EXPECT_EQ(read_host_file(pc.directory + "/OTHER.TXT"), "other");
    vpc::set_dos_rename(false);
    EXPECT_TRUE(file_rename("C:\\NEW.TXT", "C:\\OTHER.TXT"));
    EXPECT_EQ(read_host_file(pc.directory + "/OTHER.TXT"), "old");
    std::filesystem::create_directories(pc.directory + "/SUB");
    EXPECT_FALSE(file_rename("C:\\OTHER.TXT", "C:\\SUB"));   // never onto a directory
    EXPECT_TRUE(file_delete("c:\\other.txt"));
    EXPECT_FALSE(file_delete("C:\\OTHER.TXT"));
}

TEST(DosFiles, AFullDiskGivesShortWrites) {
    ScriptedPc pc;
    FileHandle file = file_open("C:\\F", FILE_CREATE);
    vpc::set_disk_space(3);
    EXPECT_EQ(file_write(file, "abcde", 5), 3);
    EXPECT_EQ(file_write(file, "fg", 2), 0);   // as DOS: no error, nothing written
    vpc::set_disk_space(-1);
    file_close(file);
    EXPECT_EQ(read_host_file(pc.directory + "/F"), "abc");
}

TEST(DosFiles, FindFirstAndNextMatchAsDosDoes) {
    ScriptedPc pc;
    for (const char* name : {"menu.qdc", "MENU.QDH", "b.qdc", "readme", "ab.c"})
        write_host_file(pc.directory + "/" + name, "12345");
    std::filesystem::create_directories(pc.directory + "/tools/deep");
    write_host_file(pc.directory + "/tools/x.qdc", "");
    struct Case {
        const char* pattern;
        uint8_t attributes;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"*.*", 0x10, {"MENU.QDH", "AB.C", "B.QDC", "MENU.QDC", "README", "TOOLS/"}},
        {"*.*", 0x00, {"MENU.QDH", "AB.C", "B.QDC", "MENU.QDC", "README"}},
        {"C:\\*.QDC", 0x00, {"B.QDC", "MENU.QDC"}},
        {"?.*", 0x00, {"B.QDC"}},
        {"*", 0x00, {"README"}},
        {"menu.*", 0x00, {"MENU.QDH", "MENU.QDC"}},
        {"C:\\TOOLS\\*.*", 0x10, {"./", "../", "DEEP/", "X.QDC"}},
        {"c:/tools/*.qdc", 0x00, {"X.QDC"}},
        {"C:\\TOOLS\\DEEP\\*.*", 0x10, {"./", "../"}},
        {"*.XYZ", 0x10, {}},
        {"C:\\NOWHERE\\*.*", 0x10, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(found_names(c.pattern, c.attributes), c.names) << c.pattern;
    FoundFile found;
    ASSERT_TRUE(find_first("C:\\B.QDC", 0, &found));
    EXPECT_EQ(found.size, 5u);
    EXPECT_EQ(found.attributes, 0x20);
}

TEST(DosFiles, LongHostNamesGetShortAliasesThatResolveBack) {
    ScriptedPc pc;
    write_host_file(pc.directory + "/my-long-menu.qdc", "first");
    write_host_file(pc.directory + "/my-long-other.qdc", "second");
    write_host_file(pc.directory + "/two words.txt", "third");
    std::filesystem::create_directories(pc.directory + "/Long Directory");
    write_host_file(pc.directory + "/Long Directory/inner.txt", "inner");
    EXPECT_EQ(found_names("*.*", 0x10),
              (std::vector<std::string>{"LONGDI~1/", "MY-LON~1.QDC", "MY-LON~2.QDC", "TWOWOR~1.TXT"}));
    for (const std::string& name : found_names("*.*", 0x10)) EXPECT_LE(name.size(), 13u);
    FileHandle file = file_open("C:\\MY-LON~2.QDC", FILE_READ);
    ASSERT_NE(file, NO_FILE);
    EXPECT_EQ(read_all(file), "second");
    file_close(file);
    file = file_open("C:\\LONGDI~1\\INNER.TXT", FILE_READ);
    ASSERT_NE(file, NO_FILE);
    EXPECT_EQ(read_all(file), "inner");
    file_close(file);
    EXPECT_EQ(found_names("C:\\LONGDI~1\\*.TXT", 0), std::vector<std::string>{"INNER.TXT"});
    // The long name itself opens as well, and an alias that names nothing fails.
    file = file_open("C:\\my-long-menu.qdc", FILE_READ);
    EXPECT_NE(file, NO_FILE);
    file_close(file);
    EXPECT_EQ(file_open("C:\\MY-LON~9.QDC", FILE_READ), NO_FILE);
    EXPECT_TRUE(file_rename("C:\\TWOWOR~1.TXT", "C:\\SHORT.TXT"));
    EXPECT_EQ(read_host_file(pc.directory + "/SHORT.TXT"), "third");
    // The command-path search goes through an alias on the PATH as well.
    vpc::set_environment("PATH", "C:\\LONGDI~1");
    char found_path[64];
    ASSERT_TRUE(search_command_path("INNER.TXT", found_path, sizeof found_path - 1));
    EXPECT_STREQ(found_path, "C:\\LONGDI~1\\INNER.TXT");
}

// Every name a search gives with its attributes and size: "NAME 20 5".
std::vector<std::string> found_entries(const char* pattern, uint8_t attributes) {
    std::vector<std::string> entries;
    FoundFile found;
    for (bool more = find_first(pattern, attributes, &found); more; more = find_next(&found)) {
        char entry[40];
        snprintf(entry, sizeof entry, "%s %02X %u", found.name, found.attributes,
                 found.attributes & 0x10 ? 0u : unsigned(found.size));
        entries.push_back(entry);
    }
    return entries;
}

// Links are followed; FIFOs, dangling links and what is gone by the time
// the search comes to it are no entries, and take no alias number.
TEST(DosFiles, TheSearchShowsFilesAndDirectoriesOnlyAsTheyAreWhenHandedOut) {
    ScriptedPc pc;
    const std::string& d = pc.directory;
    write_host_file(d + "/FILE.TXT", "12345");
    std::filesystem::create_directory(d + "/SUB");
    mkfifo((d + "/PIPE").c_str(), 0600);
    mkfifo((d + "/my-long-pipe.txt").c_str(), 0600);
    write_host_file(d + "/my-long-text.txt", "abc");
    std::filesystem::create_symlink(d + "/FILE.TXT", d + "/FILELINK");
    std::filesystem::create_directory_symlink(d + "/SUB", d + "/DIRLINK");
    std::filesystem::create_symlink(d + "/NOWHERE", d + "/GONE");
    EXPECT_EQ(found_entries("*.*", 0x10), (std::vector<std::string>{"DIRLINK 10 0", "FILE.TXT 20 5", "FILELINK 20 5",
                                                                     "SUB 10 0", "MY-LON~1.TXT 20 3"}));
    EXPECT_EQ(found_entries("*.*", 0),
              (std::vector<std::string>{"FILE.TXT 20 5", "FILELINK 20 5", "MY-LON~1.TXT 20 3"}));

    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) write_host_file(d + "/" + name, name);
    FoundFile found;
    ASSERT_TRUE(find_first("C:\\?.TXT", 0, &found));
    EXPECT_STREQ(found.name, "A.TXT");
    std::filesystem::remove(d + "/B.TXT");
    write_host_file(d + "/C.TXT", "longer now");
    ASSERT_TRUE(find_next(&found));
    EXPECT_STREQ(found.name, "C.TXT");
    EXPECT_EQ(found.size, 10u);
    EXPECT_FALSE(find_next(&found));
}

// What each alias of a listing opens: "ALIAS=contents".
std::vector<std::string> aliases_and_contents(const char* pattern) {
    std::vector<std::string> shown;
    for (const std::string& name : found_names(pattern, 0)) {
        FileHandle file = file_open(("C:\\" + name).c_str(), FILE_READ);
        shown.push_back(name + "=" + (file == NO_FILE ? "?" : read_all(file)));
        if (file != NO_FILE) file_close(file);
    }
    return shown;
}

TEST(DosFiles, AnAliasStaysWithItsFileWhateverComesAndGoesBesideIt) {
    ScriptedPc pc;
    write_host_file(pc.directory + "/my-long-menu.qdc", "menu");
    write_host_file(pc.directory + "/my-long-other.qdc", "other");
    EXPECT_EQ(aliases_and_contents("*.*"),
              (std::vector<std::string>{"MY-LON~1.QDC=menu", "MY-LON~2.QDC=other"}));
    // A name that sorts before them takes the next number, not theirs.
    write_host_file(pc.directory + "/my-long-aaa.qdc", "aaa");
    EXPECT_EQ(aliases_and_contents("*.*"),
              (std::vector<std::string>{"MY-LON~3.QDC=aaa", "MY-LON~1.QDC=menu", "MY-LON~2.QDC=other"}));
    // An alias whose file is gone names nothing, is given to no other file,
    // and comes back with its file.
    std::filesystem::remove(pc.directory + "/my-long-menu.qdc");
    write_host_file(pc.directory + "/my-long-new.qdc", "new");
    EXPECT_EQ(aliases_and_contents("*.*"),
              (std::vector<std::string>{"MY-LON~3.QDC=aaa", "MY-LON~4.QDC=new", "MY-LON~2.QDC=other"}));
    EXPECT_EQ(file_open("C:\\MY-LON~1.QDC", FILE_READ), NO_FILE);
    write_host_file(pc.directory + "/my-long-menu.qdc", "menu again");
    EXPECT_EQ(aliases_and_contents("*.QDC"),
              (std::vector<std::string>{"MY-LON~3.QDC=aaa", "MY-LON~1.QDC=menu again", "MY-LON~4.QDC=new",
                                        "MY-LON~2.QDC=other"}));
    // A real 8.3 name with the text of an alias takes it; the long name gets
    // a new one, and no name is shown twice.
    write_host_file(pc.directory + "/MY-LON~2.QDC", "real");
    EXPECT_EQ(aliases_and_contents("*.*"),
              (std::vector<std::string>{"MY-LON~2.QDC=real", "MY-LON~3.QDC=aaa", "MY-LON~1.QDC=menu again",
                                        "MY-LON~4.QDC=new", "MY-LON~5.QDC=other"}));
}

TEST(DosFiles, AliasesDoNotDependOnWhatWasAskedFirst) {
    const std::vector<std::string> names = {"alpha long.txt", "alpha longer.qdc", "alpha longest.qdc",
                                            "ALPHAL~1.QDC", "beta long name"};
    // Each way in: a listing of everything, of one extension, a file opened
    // by its alias before any listing.
    const std::vector<std::function<void()>> first_steps = {
        [] { found_names("*.*", 0x10); },
        [] { found_names("*.TXT", 0); },
        [] { found_names("ALPHAL~3.*", 0); },
        [] { file_close(file_open("C:\\BETALO~1", FILE_READ)); },
    };
    std::vector<std::string> first_listing;
    for (size_t way = 0; way < first_steps.size(); ++way) {
        ScriptedPc pc;
        for (const std::string& name : names) write_host_file(pc.directory + "/" + name, name);
        first_steps[way]();
        std::vector<std::string> listing = aliases_and_contents("*.*");
        if (way == 0) first_listing = listing;
        EXPECT_EQ(listing, first_listing) << "way " << way;
    }
    EXPECT_EQ(first_listing,
              (std::vector<std::string>{"ALPHAL~1.QDC=ALPHAL~1.QDC", "ALPHAL~1.TXT=alpha long.txt",
                                        "ALPHAL~2.QDC=alpha longer.qdc", "ALPHAL~3.QDC=alpha longest.qdc",
                                        "BETALO~1=beta long name"}));
}

// Numbers grow into the name as they get longer; a real 8.3 name with the
// text of an alias keeps that number from the long names.
TEST(DosFiles, ManyLongNamesAlikeGetTheirAliasesInNameOrder) {
    ScriptedPc pc;
    write_host_file(pc.directory + "/MENUN~10.QDC", "");
    for (int i = 0; i < 1200; ++i) {
        char name[40];
        snprintf(name, sizeof name, "/menu number %04d.qdc", i);
        write_host_file(pc.directory + name, "");
    }
    std::vector<std::string> names = found_names("*.QDC", 0);
    ASSERT_EQ(names.size(), 1201u);
    EXPECT_EQ(names[0], "MENUN~10.QDC");
    EXPECT_EQ(names[1], "MENUNU~1.QDC");
    EXPECT_EQ(names[9], "MENUNU~9.QDC");
    EXPECT_EQ(names[10], "MENUN~11.QDC");
    EXPECT_EQ(names[98], "MENUN~99.QDC");
    EXPECT_EQ(names[99], "MENU~100.QDC");
    EXPECT_EQ(names[1200], "MEN~1201.QDC");
}

}  // namespace

TEST(DosFiles, AHostFileWithoutWritePermissionIsReadOnlyEvenForRoot) {
    ScriptedPc pc;
    write_host_file(pc.directory + "/RO.TXT", "mine");
    write_host_file(pc.directory + "/RW.TXT", "other");
    chmod((pc.directory + "/RO.TXT").c_str(), 0444);
    std::filesystem::create_directory(pc.directory + "/SUB");
    struct Case {
        const char* path;
        bool exists;
        uint8_t attributes;
    };
    for (const Case& c : {Case{"C:\\RO.TXT", true, ATTRIBUTE_READ_ONLY}, Case{"C:\\RW.TXT", true, 0x20},
                          Case{"C:\\SUB", true, ATTRIBUTE_DIRECTORY}, Case{"C:\\NONE.TXT", false, 0}}) {
        uint8_t attributes = 0xFF;
        EXPECT_EQ(file_attributes(c.path, &attributes), c.exists) << c.path;
        if (c.exists) {
            EXPECT_EQ(attributes, c.attributes) << c.path;
        }
    }
    FoundFile found;
    ASSERT_TRUE(find_first("C:\\RO.TXT", 0, &found));
    EXPECT_EQ(found.attributes, ATTRIBUTE_READ_ONLY);

    // Read, yes; write, delete or replace, no.
    FileHandle file = file_open("C:\\RO.TXT", FILE_READ);
    EXPECT_EQ(read_all(file), "mine");
    file_close(file);
    EXPECT_EQ(file_open("C:\\RO.TXT", FILE_CREATE), NO_FILE);
    EXPECT_EQ(file_open("C:\\RO.TXT", FILE_APPEND), NO_FILE);
    EXPECT_FALSE(file_delete("C:\\RO.TXT"));
    EXPECT_FALSE(file_rename("C:\\RW.TXT", "C:\\RO.TXT"));
    EXPECT_EQ(read_host_file(pc.directory + "/RO.TXT"), "mine");
    EXPECT_EQ(vpc::open_file_count(), 0);
}

TEST(DosFiles, CreateNewNeverTakesAnExistingNameAndCommitReachesTheDisk) {
    ScriptedPc pc;
    write_host_file(pc.directory + "/TAKEN.TXT", "mine");
    EXPECT_EQ(file_create_new("C:\\TAKEN.TXT"), NO_FILE);
    EXPECT_EQ(read_host_file(pc.directory + "/TAKEN.TXT"), "mine");
    FileHandle file = file_create_new("C:\\FRESH.TXT");
    ASSERT_NE(file, NO_FILE);
    EXPECT_EQ(file_write(file, "new", 3), 3);
    EXPECT_TRUE(file_commit(file));
    EXPECT_EQ(read_host_file(pc.directory + "/FRESH.TXT"), "new");
    EXPECT_TRUE(file_close(file));
    EXPECT_FALSE(file_commit(file));
    EXPECT_EQ(vpc::open_file_count(), 0);
}

// A link another user planted in a shared sticky directory is refused
// wherever it stands on the way: as the file itself, as a directory on the
// way, or as the second link of a chain that starts with one of the user's
// own. Its name shows as a read-only file, so that no spare name is taken
// there and nothing replaces it.
TEST(DosFiles, LinksAnotherUserPlantedInASharedDirectoryAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user (lchown)";
    ScriptedPc pc;
    char pattern[] = "/tmp/qdk-own-XXXXXX";
    std::string own = mkdtemp(pattern);
    write_host_file(own + "/FILE", "own");
    std::string d = pc.directory;
    chmod(d.c_str(), 01777);
    ASSERT_TRUE(plant_link(own + "/FILE", d + "/PLANTED", OTHER_USER));
    ASSERT_TRUE(plant_link(own, d + "/DIR", OTHER_USER));
    ASSERT_TRUE(plant_link(d + "/PLANTED", d + "/MINE", 0));
    write_host_file(d + "/PLAIN", "plain");
    for (const char* path : {"C:\\PLANTED", "C:\\DIR\\FILE", "C:\\MINE"}) {
        SCOPED_TRACE(path);
        for (FileMode mode : {FILE_READ, FILE_CREATE, FILE_APPEND}) EXPECT_EQ(file_open(path, mode), NO_FILE);
        EXPECT_FALSE(file_delete(path));
        EXPECT_FALSE(file_rename("C:\\PLAIN", path));
        uint8_t attributes = 0;
        EXPECT_TRUE(file_attributes(path, &attributes));
        EXPECT_EQ(attributes, ATTRIBUTE_READ_ONLY);
    }
    EXPECT_EQ(file_create_new("C:\\DIR\\NEW"), NO_FILE);
    EXPECT_FALSE(std::filesystem::exists(own + "/NEW"));
    EXPECT_EQ(read_host_file(own + "/FILE"), "own");
    EXPECT_EQ(read_host_file(d + "/PLAIN"), "plain");
    EXPECT_EQ(vpc::open_file_count(), 0);
    std::filesystem::remove_all(own);
}

// A file made new is unfinished until it is renamed or deleted; what is
// unfinished goes when the program ends (remove_unfinished_files), in the
// process that made it only, and nothing else goes with it.
TEST(DosFiles, UnfinishedFilesAreRemovedAtTheEndAndNothingElse) {
    ScriptedPc pc;
    write_host_file(pc.directory + "/MINE", "mine");
    auto make = [](const char* path) {
        FileHandle file = file_create_new(path);
        EXPECT_NE(file, NO_FILE) << path;
        file_close(file);
    };
    make("C:\\RENAMED");
    make("C:\\DELETED");
    make("C:\\LEFT1");
    make("C:\\LEFT2");
    EXPECT_EQ(vpc::unfinished_file_count(), 4);
    EXPECT_TRUE(file_rename("C:\\RENAMED", "C:\\PLACED"));
    EXPECT_TRUE(file_delete("C:\\DELETED"));
    EXPECT_EQ(vpc::unfinished_file_count(), 2);
    // A child process (a command run meanwhile) leaves them alone.
    pid_t child = fork();
    if (child == 0) {
        vpc::remove_unfinished_files();
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    EXPECT_EQ(files_in(pc.directory), (std::vector<std::string>{"LEFT1", "LEFT2", "MINE", "PLACED"}));
    vpc::remove_unfinished_files();
    EXPECT_EQ(vpc::unfinished_file_count(), 0);
    EXPECT_EQ(files_in(pc.directory), (std::vector<std::string>{"MINE", "PLACED"}));
}
