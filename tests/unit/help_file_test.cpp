// DOS text lines, the status box, a new help file and re-indexing, on the
// virtual PC.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>

#include "help/help_index.h"
#include "files/help_file.h"
#include "screen/message_box.h"
#include "screen/status_box.h"
#include "platform/vpc/dos_files.h"
#include "screen/screen.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

// Every line read_line gives for a file of these bytes, read to its end.
std::vector<std::string> lines_of(ScriptedPc& pc, const std::string& bytes) {
    // The bytes go out through the host's file system and come back through the DOS name C:\T.TXT,
    // so the PC's directory serves as the root of drive C. Nothing is translated on the way: line
    // ends and control bytes reach the reader as given.
    write_host_file(pc.directory + "/T.TXT", bytes);
    TextFile& file = text_input;
    // EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns void
    // and this one returns the lines.
    EXPECT_TRUE(text_open(file, "C:\\T.TXT", FILE_READ));
    // The cap of ten lines in the loop ends it even where text_at_end stays false, so a reader
    // stuck on one line fails the comparison instead of hanging the test. The longest list
    // expected from here has five lines. Going through c_str cuts a line at its first NUL.
    std::vector<std::string> lines;
    while (!text_at_end(file) && lines.size() < 10) lines.push_back(read_line(file).c_str());
    text_close(file);
    return lines;
}

// The whole list is compared for each case, so a line too many, such as an empty one after the
// last CR LF, fails just as a wrong line does.
TEST(ReadLine, LineEndsCtrlZAndOddBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // The literal with the Ctrl-Z is split before "ef", since a hex escape takes in all hex digits
    // that follow it. The NUL case gives its length, or the string would end at the NUL; its seven
    // bytes stop before the last line feed, so the line "c" ends in a bare CR, which is dropped.
    const Case cases[] = {
        {"CR LF ends a line and is not part of it", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"a bare line feed ends a line too", "ab\ncd\n", {"ab", "cd"}},
        {"a last line without line end comes back whole", "ab\r\ncd", {"ab", "cd"}},
        {"a CR elsewhere stays in the line", "a\rb\r\n", {"a\rb"}},
        {"a CR at the very end is dropped", "ab\r", {"ab"}},
        {"a Ctrl-Z ends the file", "ab\r\ncd\x1A" "ef\r\ngh\r\n", {"ab", "cd"}},
        {"a Ctrl-Z at the start of a line ends the file", "ab\r\n\x1A\r\n", {"ab"}},
        {"empty lines are lines", "\r\n\r\nx\r\n", {"", "", "x"}},
        {"an empty file has no lines", "", {}},
        {"a NUL byte ends the text of its line only", std::string("a\0b\r\nc\r\n", 7), {"a", "c"}},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        EXPECT_EQ(lines_of(pc, c.bytes), c.lines) << c.what;
    }
}

// A line end whose CR is the last byte of one read block and whose line
// feed is the first of the next: one line end, as anywhere else; a CR there
// before another byte stays in its line.
TEST(ReadLine, ALineEndAcrossTwoReadBlocksIsOneLineEnd) {
    // Lines of nine characters and their CR LF up to the block's last byte.
    const int filler = (FILE_BLOCK_BYTES - 1) / 11;
    // Filler lines take 11 bytes, nine and their CR LF. What they leave of the block less one
    // byte, 0 to 10 bytes, is made up with y's. The next byte, the first of the tail, is then the
    // last byte of the block.
    const int rest = FILE_BLOCK_BYTES - 1 - filler * 11;
    std::string start;
    for (int i = 0; i < filler; ++i) start += "xxxxxxxxx\r\n";
    const std::string split(rest, 'y');
    // Both tails begin with the CR that falls on the block's last byte. In the first a line feed
    // opens the next block and completes the line end; in the second a "b" does, so the reader has
    // to give the CR back as text.
    for (const std::string& tail : {std::string("\r\nzz\r\n"), std::string("\rb\r\nzz\r\n")}) {
        ScriptedPc pc;
        write_host_file(pc.directory + "/T.TXT", start + split + tail);
        ASSERT_EQ(start.size() + split.size(), size_t(FILE_BLOCK_BYTES - 1));
        ASSERT_TRUE(text_open(text_input, "C:\\T.TXT", FILE_READ));
        std::vector<std::string> lines;
        while (!text_at_end(text_input)) lines.push_back(read_line(text_input).c_str());
        text_close(text_input);
        // The second character of the tail tells which of the two is running. With "b" there, the
        // line is the y's, the CR and the "b"; otherwise it is the y's alone.
        std::string split_line = tail[1] == 'b' ? split + "\rb" : split;
        // The filler lines, the line across the block edge and "zz". A CR LF taken as two line
        // ends would add an empty line and fail here, before the two indexed checks.
        ASSERT_EQ(lines.size(), size_t(filler + 2));
        EXPECT_EQ(lines[filler], split_line);
        EXPECT_EQ(lines[filler + 1], "zz");
    }
}

TEST(ReadLine, LongLinesAreCutAndTheirRestIsSkipped) {
    ScriptedPc pc;
    std::string longest(FILE_LINE_CAPACITY, 'x');
    std::string megabyte(1 << 20, 'y');
    // Five lines: one of exactly the capacity, one two characters longer, a short one, one of
    // 1048576 characters with a bare line feed, and one without a line end. The megabyte line
    // shows that skipping the rest of a line goes on for as long as the line does.
    auto lines = lines_of(pc, longest + "\r\n" + longest + "zz\r\nnext\r\n" + megabyte + "\nlast");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], longest);                            // 294 characters come back whole
    EXPECT_EQ(lines[1], longest);                            // a longer one is cut there
    EXPECT_EQ(lines[2], "next");                             // and its rest is not the next line
    EXPECT_EQ(lines[3], std::string(FILE_LINE_CAPACITY, 'y'));
    EXPECT_EQ(lines[4], "last");
    // The cut is told; a line of exactly the capacity with its CR LF is not cut.
    write_host_file(pc.directory + "/C.TXT", longest + "\r\n" + longest + "z\r\n");
    ASSERT_TRUE(text_open(text_input, "C:\\C.TXT", FILE_READ));
    // The text is not looked at, only the flag the read leaves in the file. It speaks of the line
    // just read, so it has to be tested before the next read_line.
    read_line(text_input);
    EXPECT_FALSE(text_input.line_cut);
    read_line(text_input);
    EXPECT_TRUE(text_input.line_cut);
    text_close(text_input);
}

TEST(TextFile, WriteLineEndsEachLineWithCrLfAndTellCountsDiskBytes) {
    ScriptedPc pc;
    ASSERT_TRUE(text_open(text_output, "C:\\OUT.TXT", FILE_CREATE));
    write_line(text_output, "one");
    write_line(text_output, "");
    write_line(text_output, std::string(5000, 'w').c_str());   // more than a buffer
    ASSERT_TRUE(text_close(text_output));
    std::string expected = "one\r\n\r\n" + std::string(5000, 'w') + "\r\n";
    EXPECT_EQ(read_host_file(pc.directory + "/OUT.TXT"), expected);

    ASSERT_TRUE(text_open(text_input, "C:\\OUT.TXT", FILE_READ));
    // text_tell is asked before each read, so the list holds the offsets where lines start. The
    // third line is longer than the capacity, but the read skips its rest, so it adds only one
    // offset.
    std::vector<uint32_t> offsets;
    while (!text_at_end(text_input)) {
        offsets.push_back(text_tell(text_input));
        read_line(text_input);
    }
    // "one" and its CR LF take bytes 0 to 4, the empty line is the CR LF at 5 and 6, and the long
    // line starts at 7.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 5, 7}));
    // Seeking back after the end was reached has to work as well: from offset 5 the empty line and
    // then the long line are read again.
    ASSERT_TRUE(text_seek(text_input, 5));
    EXPECT_STREQ(read_line(text_input), "");
    EXPECT_EQ(read_line(text_input).length(), FILE_LINE_CAPACITY);
    text_close(text_input);
    EXPECT_EQ(vpc::open_file_count(), 0);
}

// Both rounds run the same steps, with the DOS form of rename off and then on. A rewrite works
// beside the old file and takes its place only in finish_rewrite, so a failure before that costs
// nothing.
TEST(TextFile, ARewriteThatFailsLeavesTheOldFileAndNoTemporaryFile) {
    for (bool dos_rename : {false, true}) {
        ScriptedPc pc;
        vpc::set_dos_rename(dos_rename);
        write_host_file(pc.directory + "/KEEP.TXT", "old\r\n");
        // A full disk part-way through.
        vpc::set_disk_space(100);
        // Beginning succeeds on the nearly full disk. The 100 lines of 10 bytes then come to 1000
        // bytes where 100 fit. The loop does not look at its writes: finish_rewrite has to answer
        // for a failure in any of them.
        ASSERT_TRUE(begin_rewrite(text_output, "C:\\KEEP.TXT"));
        for (int i = 0; i < 100; ++i) write_line(text_output, "new line");
        EXPECT_FALSE(finish_rewrite(text_output, "C:\\KEEP.TXT"));
        // Minus one lifts the limit, so that the second rewrite has room.
        vpc::set_disk_space(-1);
        EXPECT_EQ(read_host_file(pc.directory + "/KEEP.TXT"), "old\r\n");
        // Written whole, it replaces the old file, also where a rename cannot.
        ASSERT_TRUE(begin_rewrite(text_output, "C:\\KEEP.TXT"));
        write_line(text_output, "new");
        EXPECT_TRUE(finish_rewrite(text_output, "C:\\KEEP.TXT"));
        EXPECT_EQ(read_host_file(pc.directory + "/KEEP.TXT"), "new\r\n");
        std::vector<std::string> left;
        for (auto& entry : std::filesystem::directory_iterator(pc.directory))
            left.push_back(entry.path().filename());
        // The directory is listed after a failed and a successful rewrite, so a temporary file
        // left by either one would show up here beside KEEP.TXT.
        EXPECT_EQ(left, std::vector<std::string>{"KEEP.TXT"}) << "dos rename " << dos_rename;
        vpc::set_dos_rename(false);
    }
}

TEST(StatusBox, ShowsTheMessageCentredAndHideGivesTheScreenBack) {
    ScriptedPc pc;
    // A row of u's under the box gives hide_status something visible to bring back, and shows at
    // columns 30 and 50 that the box draws nothing beside itself.
    put_text(0, 13, std::string(80, 'u').c_str(), 7, 0);
    std::string before = pc.row(12) + pc.row(13) + pc.row(14);
    const char* message = "Re-Indexing......";   // 17 characters: x = 31
    std::string shown;
    // The hook copies the message's place whenever the screen is presented. It shows that
    // show_status presents the box itself, without waiting for a later key read or drawing call.
    pc.host.on_present = [&] { shown = pc.text(32, 13, 17); };
    show_status(message);
    EXPECT_EQ(shown, message) << "the status box is shown while the work runs";
    EXPECT_EQ(pc.text(32, 13, 17), message);
    EXPECT_EQ(pc.attribute_of_range(32, 13, 17), 15 + 16 * 4);
    // The frame takes one cell on each side of the 17 characters: columns 31 to 49, with the text
    // from 32 to 48, and rows 12 to 14. Codes 201 and 188 are the double-line corners at the top
    // left and bottom right.
    EXPECT_EQ(pc.character(31, 12), 201);
    EXPECT_EQ(pc.character(49, 14), 188);
    EXPECT_EQ(pc.character(30, 13), 'u');
    EXPECT_EQ(pc.character(50, 13), 'u');
    hide_status(message);
    EXPECT_EQ(pc.row(12) + pc.row(13) + pc.row(14), before);
    // A second hide without a box changes nothing.
    put_text(31, 12, "v", 7, 0);
    hide_status(message);
    EXPECT_EQ(pc.character(31, 12), 'v');
}

const char NEW_HELP_FILE[] =
    "!!qdh!!\r\n!!qdh!!\r\n||\r\n||qdhmark||\r\n||\r\n \r\n \r\n||top||\r\n||\r\n \r\n \r\n\r\n";

TEST(HelpFile, ANewHelpFileAndItsIndex) {
    ScriptedPc pc;
    ASSERT_TRUE(create_help_file("C:\\NEW.QDH"));
    EXPECT_EQ(read_host_file(pc.directory + "/NEW.QDH"), NEW_HELP_FILE);
    reindex_help("NEW.QDH");
    // The two header lines and the bare bars take 9 + 9 + 4 = 22 bytes, where qdhmark starts. Its
    // line of 13 bytes, the bars and two blank lines add 13 + 4 + 3 + 3, so top starts at 45. Two
    // lines of one blank close the index.
    EXPECT_EQ(read_host_file(pc.directory + "/NEW.qdx"), "qdhmark\r\n22\r\ntop\r\n45\r\n \r\n \r\n");
    EXPECT_EQ(vpc::open_file_count(), 0);
}

TEST(Reindex, MarkersKeysAndOffsets) {
    struct Case {
        const char* what;
        std::string help;
        std::string index;
    };
    // A marker's key is its line without the first two and last two characters, wherever the bars
    // stand: "see || here" gives "e || he". The number after it is the byte offset of the line's
    // start, as in 9 + 4 + 4 = 17 for the line behind "ab" and "cd".
    const Case cases[] = {
        {"the magic in mixed case between words is a header",
         "A header !!QdH!! here\r\n||k||\r\n", "k\r\n23\r\n \r\n \r\n"},
        {"four bars are no marker, two bars around x give x", "!!qdh!!\r\n||||\r\n||x||\r\n",
         "x\r\n15\r\n \r\n \r\n"},
        {"two bars alone close a section and are no marker", "!!qdh!!\r\n||\r\n||\r\n",
         " \r\n \r\n"},
        {"the header line itself is never indexed", "!!qdh!! ||head||\r\n", " \r\n \r\n"},
        {"offsets count CR LF as two bytes", "!!qdh!!\r\nab\r\ncd\r\n||s||\r\n",
         "s\r\n17\r\n \r\n \r\n"},
        {"bare line feeds count one byte", "!!qdh!!\nab\n||s||\n", "s\r\n11\r\n \r\n \r\n"},
        {"bars anywhere in a long enough line make a marker",
         "!!qdh!!\r\nsee || here\r\n", "e || he\r\n9\r\n \r\n \r\n"},
        {"nothing after a Ctrl-Z is indexed", "!!qdh!!\r\n||a||\r\n\x1A||b||\r\n",
         "a\r\n9\r\n \r\n \r\n"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        write_host_file(pc.directory + "/H.QDH", c.help);
        reindex_help("H.QDH");
        EXPECT_EQ(read_host_file(pc.directory + "/H.qdx"), c.index) << c.what;
    }
}

// The index of a help file of these bytes, worked out line by line from the
// rules of DOS text files and marker lines, without the reader's shortcuts.
std::string index_by_the_rules(const std::string& bytes) {
    std::string index;
    // Without a Ctrl-Z, find gives npos, the largest size_t, and min falls back to the file's
    // size.
    size_t end = std::min(bytes.find('\x1A'), bytes.size());
    for (size_t start = 0, number = 0; start < end; ++number) {
        size_t stop = std::min(bytes.find('\n', start), end);
        // The CR test below leaves a CR that stands right before a Ctrl-Z in the line. "||k||"
        // followed by CR and Ctrl-Z is thus six characters long and gives the key "k|".
        std::string line = bytes.substr(start, stop - start);
        // A CR is dropped before a line feed and at the very end of the file.
        if (!line.empty() && line.back() == '\r' && (stop < end || end == bytes.size())) line.pop_back();
        std::string text = line.substr(0, FILE_LINE_CAPACITY);
        text = text.substr(0, text.find('\0'));
        if (number > 0 && text.find("||") != std::string::npos && text.size() > 4)
            index += text.substr(2, text.size() - 4) + "\r\n" + std::to_string(start) + "\r\n";
        // Steps over the line feed. start counts bytes of the file, dropped CRs and cut rests
        // included, so it can be written as the offset of the next marker. After a last line feed
        // it equals end, and no empty line is added.
        start = stop + 1;
    }
    return index + " \r\n \r\n";
}

// Help files of random pieces: text, bars, line ends of each kind, low and
// high bytes next to the ones the reader looks for, lines longer than a
// buffer, in files of several buffers; each gives the index the rules give.
TEST(Reindex, AnyMixOfBytesGivesTheIndexTheRulesGive) {
    // A bar is 7C, Ctrl-Z 1A and a line feed 0A; 7B, 7D, 19 and 1B lie beside them, and FC and 8A
    // differ from a bar and a line feed in the top bit only. Ctrl-Z itself is left out, since one
    // early in the file would hide the rest from the test.
    const std::string pieces[] = {
        "x", "text ", "|", "||", "||key||", "\r\n", "\n", "\r", "\t", std::string(1, '\0'), "\x1B", "\x19",
        "\x7B", "\x7D", "\x9B", "\xFC", "\x8A", "\xFF", std::string(300, 'w'), std::string(40000, 'y'),
    };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // The standard fixes the numbers mt19937 gives for a seed, so a seed named in a failure
        // builds the same file again anywhere.
        std::mt19937 random(seed);
        std::string help = "!!qdh!!\r\n";
        while (help.size() < 150000) {
            size_t piece = random() % std::size(pieces);
            // The long pieces come seldom, so that most lines are short.
            if (pieces[piece].size() > 1000 && random() % 20 != 0) continue;
            help += pieces[piece];
        }
        // Seeds 3 and 6 get a Ctrl-Z, at most 4999 bytes before the end, so nearly all of the file
        // is still indexed.
        if (seed % 3 == 0) help.insert(help.size() - random() % 5000, "\x1A");   // a Ctrl-Z ends it early
        ScriptedPc pc;
        write_host_file(pc.directory + "/H.QDH", help);
        reindex_help("H.QDH");
        EXPECT_EQ(read_host_file(pc.directory + "/H.qdx"), index_by_the_rules(help)) << "seed " << seed;
    }
}

TEST(Reindex, MissingOrForeignHelpFilesAreReportedAndTheOldIndexStays) {
    struct Case {
        const char* what;
        bool create;
        std::string help;
        const char* message;
    };
    const Case cases[] = {
        {"missing", false, "", "[C:\\MENUS\\H.QDH] Does Not Exists."},
        {"the configure magic is no help header", true, "!!qdc!!\r\n||a||\r\n",
         "[C:\\MENUS\\H.QDH] Is not a help files."},
        {"an empty file", true, "", "[C:\\MENUS\\H.QDH] Is not a help files."},
        {"binary bytes", true, std::string("\x00\xff\x1a||x||", 9),
         "[C:\\MENUS\\H.QDH] Is not a help files."},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        std::filesystem::create_directories(pc.directory + "/MENUS");
        // reindex_help is given a bare name and looks for it in this directory, as the full paths
        // in the messages show.
        run_state.configure_directory.set("C:\\MENUS\\");
        if (c.create) write_host_file(pc.directory + "/MENUS/H.QDH", c.help);
        write_host_file(pc.directory + "/MENUS/H.qdx", "old\r\n");
        ScreenLog log(pc);
        // The key waits in advance to answer the message box; ScreenLog keeps the screen as it
        // stood when the key was read.
        pc.host.press(KEY_ENTER);
        reindex_help("H.QDH");
        EXPECT_TRUE(log.showed(c.message)) << c.what;
        EXPECT_TRUE(log.showed("<C> Continue")) << c.what;
        EXPECT_EQ(read_host_file(pc.directory + "/MENUS/H.qdx"), "old\r\n") << c.what;
        EXPECT_EQ(vpc::open_file_count(), 0) << c.what;
    }
}

TEST(Reindex, AnIndexNotMadeWholeKeepsTheOldOne) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::function<void()> mend;
    };
    const Case cases[] = {
        {"the disk fills up while the index is written", [] { vpc::set_disk_space(1000); },
         [] { vpc::set_disk_space(-1); }},
        {"the help file cannot be read to its end", [] { vpc::set_read_failure_after(10000); },
         [] { vpc::set_read_failure_after(-1); }},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        std::string help = "!!qdh!!\r\n";
        // A section takes at least 24 bytes of help and 13 of index, so 2000 of them go well past
        // both limits, 10000 bytes read and 1000 bytes of disk.
        for (int i = 0; i < 2000; ++i) help += "||section" + std::to_string(i) + "||\r\ntext\r\n||\r\n";
        write_host_file(pc.directory + "/H.QDH", help);
        write_host_file(pc.directory + "/H.qdx", "old\r\n");
        ScreenLog log(pc);
        pc.host.press(KEY_ENTER);
        // The failure is switched on only after the files are in place, and off again before the
        // results are read.
        c.fail();
        reindex_help("H.QDH");
        c.mend();
        EXPECT_TRUE(log.showed("Error. Not saved.")) << c.what;
        EXPECT_FALSE(log.showed("Re-Indexing")) << c.what << ": the status box is gone before the message";
        EXPECT_EQ(read_host_file(pc.directory + "/H.qdx"), "old\r\n") << c.what;
        EXPECT_FALSE(std::filesystem::exists(pc.directory + "/H.qd$")) << c.what;
        EXPECT_EQ(vpc::open_file_count(), 0) << c.what;
    }
}

TEST(Reindex, AShortNameKeepsItsIndexBesideIt) {
    ScriptedPc pc;
    write_host_file(pc.directory + "/H", "!!qdh!!\r\n||a||\r\n");
    reindex_help("H");
    EXPECT_EQ(read_host_file(pc.directory + "/H.qdx"), "a\r\n9\r\n \r\n \r\n");
}

// The program's own help file ships with an index that re-indexing gives back.
TEST(HelpFile, TheProgramsOwnHelpFileHasItsCurrentIndex) {
    ScriptedPc pc;
    std::filesystem::path data =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data";
    // Re-indexing writes beside the help file, so it works on a copy and leaves the data directory
    // as it is. An edit of qd.qdh that adds, renames or moves a section fails here until qd.qdx is
    // made again.
    std::filesystem::copy_file(data / "qd.qdh", pc.directory + "/qd.qdh");
    reindex_help("qd.qdh");
    EXPECT_EQ(read_host_file(pc.directory + "/qd.qdx"), read_host_file(data / "qd.qdx"));
}

}  // namespace

// Re-indexing through the help file's own steps: each says what happened,
// and nothing is drawn nor a key read, whatever the outcome.
TEST(HelpFile, ItsIndexStepsTellWhatHappenedAndShowNothing) {
    ScriptedPc pc;
    write_host_file(pc.directory + "/H.QDH", "!!qdh!!\r\n||k||\r\n");
    std::string big = "!!qdh!!\r\n";
    for (int i = 0; i < 2000; ++i) big += "||section" + std::to_string(i) + "||\r\ntext\r\n||\r\n";
    write_host_file(pc.directory + "/BIG.QDH", big);
    write_host_file(pc.directory + "/BIG.qdx", "old index\r\n");
    std::string screen;
    for (int r = 0; r < 25; ++r) screen += vpc::screen_row(r) + "\n";
    ScreenLog log(pc);
    pc.host.press(KEY_ENTER);   // a box would take it

    PathText help_path = help_path_in("C:\\", "H.QDH");
    // The order matters: open_help_file leaves the help file open in text_input, begin_index
    // starts the new index, and write_index, given only the path, reads on from there. Nothing
    // here closes a file, so the count of zero at the end holds only if the steps close both.
    ASSERT_EQ(open_help_file(text_input, help_path), HELP_FILE_OPENED);
    ASSERT_TRUE(begin_index(help_path));
    EXPECT_TRUE(write_index(help_path));
    EXPECT_EQ(read_host_file(pc.directory + "/H.qdx"), "k\r\n9\r\n \r\n \r\n");

    PathText big_path = help_path_in("C:\\", "BIG.QDH");
    ASSERT_EQ(open_help_file(text_input, big_path), HELP_FILE_OPENED);
    ASSERT_TRUE(begin_index(big_path));
    // Set after the header has been read and the index begun, so that the failure falls into
    // write_index.
    vpc::set_read_failure_after(10000);
    EXPECT_FALSE(write_index(big_path)) << "a help file that cannot be read to its end";
    vpc::set_read_failure_after(-1);
    EXPECT_EQ(read_host_file(pc.directory + "/BIG.qdx"), "old index\r\n");
    EXPECT_EQ(open_help_file(text_input, help_path_in("C:\\", "NONE.QDH")), HELP_FILE_MISSING);

    std::string after;
    for (int r = 0; r < 25; ++r) after += vpc::screen_row(r) + "\n";
    EXPECT_EQ(after, screen);
    EXPECT_TRUE(log.screens.empty()) << "a key was read";
    EXPECT_EQ(vpc::open_file_count(), 0);
}
