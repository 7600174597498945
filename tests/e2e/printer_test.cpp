// The Linux printer behind int 17h and handle 4: what QDK_PRINTER names, when
// it is ready, and what reaches it (UTF-8 of the code page 437 text, one job
// per print).
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/terminal/printer.h"

using terminal::Printer;
using terminal::PRINTER_NOT_READY;
using terminal::PRINTER_READY;

namespace {

class PrinterTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qdk-printer-XXXXXX";
        directory_ = mkdtemp(pattern);
        const char* path = getenv("PATH");
        saved_path_ = path ? path : "";
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        std::string command = "rm -rf " + directory_;
        if (system(command.c_str()) != 0) {
        }
    }
    std::string path(const std::string& name) const { return directory_ + "/" + name; }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // A job goes to its command in the background: waits for what it wrote.
    static std::string read_when(const std::string& file, const std::string& expected) {
        for (int tries = 0; tries < 200 && read(file) != expected; ++tries) usleep(10000);
        return read(file);
    }
    void write_script(const std::string& name, const std::string& body) {
        std::ofstream(path(name)) << "#!/bin/sh\n" << body << "\n";
        chmod(path(name).c_str(), 0755);
    }

    std::string directory_, saved_path_;
};

TEST_F(PrinterTest, AFileIsAppendedToAsUtf8AndCreatedWhenMissing) {
    for (const char* prefix : {">", ">>", ">  "}) {
        SCOPED_TRACE(prefix);
        std::string file = path("printed.txt");
        unlink(file.c_str());
        Printer printer((prefix + file).c_str());
        EXPECT_EQ(printer.file(), file);
        EXPECT_EQ(printer.status(), PRINTER_READY);
        EXPECT_TRUE(printer.write("a\xB3\x82", 3));
        EXPECT_TRUE(printer.write("\r\n\x0C\x01z", 5));   // controls go as they are
        EXPECT_EQ(read(file), "a\xE2\x94\x82\xC3\xA9\r\n\x0C\x01z");
    }
}

TEST_F(PrinterTest, WhatCannotBeReachedIsNotReadyAndPrintsNothing) {
    mkdir(path("directory").c_str(), 0755);
    const std::string settings[] = {
        "",   // no printer
        ">",  // a file without a name
        ">/no/such/directory/printed.txt",
        ">" + path("directory"),
        "no-such-printer-command -d office",
        "/no/such/printer",
    };
    for (const std::string& setting : settings) {
        SCOPED_TRACE(setting);
        Printer printer(setting.c_str());
        EXPECT_EQ(printer.status(), PRINTER_NOT_READY);
        EXPECT_FALSE(printer.write("x", 1));
        printer.end_job();
    }
}

// A command reads the job on its standard input once the program waits
// again; its own messages go nowhere.
TEST_F(PrinterTest, ACommandGetsEachJobOnItsStandardInput) {
    std::string file = path("jobs.txt");
    Printer printer(("echo request id is 1; cat >> " + file + "; echo ---- >> " + file).c_str());
    EXPECT_EQ(printer.command(), "echo request id is 1; cat >> " + file + "; echo ---- >> " + file);
    EXPECT_EQ(printer.status(), PRINTER_READY);
    EXPECT_TRUE(printer.write("one", 3));
    EXPECT_TRUE(printer.write("\xB3two", 4));
    printer.end_job();
    EXPECT_EQ(read_when(file, "one\xE2\x94\x82two----\n"), "one\xE2\x94\x82two----\n");
    printer.end_job();   // nothing printed since: no job
    EXPECT_TRUE(printer.write("three", 5));
    printer.end_job();
    EXPECT_EQ(read_when(file, "one\xE2\x94\x82two----\nthree----\n"),
              "one\xE2\x94\x82two----\nthree----\n");
}

// A command that fails, or ends without reading its job, is the command's
// business: the program goes on, and the next job goes out as ever.
TEST_F(PrinterTest, ACommandThatFailsHoldsNothingUp) {
    std::string file = path("after.txt");
    const std::vector<std::string> settings = {"false", "sleep 0; exit 3",
                                               "cat > " + file + "; exit 1"};
    for (const std::string& setting : settings) {
        SCOPED_TRACE(setting);
        Printer printer(setting.c_str());
        EXPECT_EQ(printer.status(), PRINTER_READY);
        for (int job = 0; job < 3; ++job) {
            EXPECT_TRUE(printer.write("text", 4));
            printer.end_job();
        }
    }
    EXPECT_EQ(read_when(file, "text"), "text");
}

// Unset, the setting means lp when it is on the PATH.
TEST_F(PrinterTest, WithoutTheSettingLpPrintsWhenItIsThere) {
    setenv("PATH", directory_.c_str(), 1);
    {
        Printer printer(nullptr);
        EXPECT_EQ(printer.status(), PRINTER_NOT_READY);
    }
    write_script("lp", "/bin/cat > " + path("lp.out"));
    Printer printer(nullptr);
    EXPECT_EQ(printer.command(), "lp");
    EXPECT_EQ(printer.status(), PRINTER_READY);
    EXPECT_TRUE(printer.write("hello", 5));
    printer.end_job();
    EXPECT_EQ(read_when(path("lp.out"), "hello"), "hello");
}

TEST_F(PrinterTest, ProgramsAreFoundAsTheShellFindsThem) {
    write_script("tool", "true");
    std::ofstream(path("plain")) << "not executable";
    setenv("PATH", ("/no/such/directory::" + directory_).c_str(), 1);
    EXPECT_EQ(terminal::find_program("tool"), path("tool"));
    EXPECT_EQ(terminal::find_program(path("tool")), path("tool"));
    EXPECT_EQ(terminal::find_program("plain"), "");
    EXPECT_EQ(terminal::find_program(path("plain")), "");
    EXPECT_EQ(terminal::find_program("missing"), "");
    EXPECT_EQ(terminal::find_program(directory_), "");   // a directory is no program
}

}  // namespace
