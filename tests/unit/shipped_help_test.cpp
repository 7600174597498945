// The help files that come with the program: its own data/qd.qdh, with a
// section for every built-in item of every menu and screen, and the demo
// configurations' help files, with a section for every option and choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "help/help_index.h"
#include "configure/save_and_load.h"
#include "files/configure_file.h"
#include "files/help_file.h"
#include "help/help_viewer.h"
#include "support/help_files.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

const fs::path SOURCE = fs::path(__FILE__).parent_path().parent_path().parent_path();

struct Shipped {
    const char* help;
    const char* index;
    const char* configure;   // nullptr for the program's own help
};
const Shipped SHIPPED[] = {
    {"data/qd.qdh", "data/qd.qdx", nullptr},
    {"samples/demo.qdh", "samples/demo.qdx", "samples/demo.qdc"},
    {"samples/dos/DEMO.QDH", "samples/dos/DEMO.QDX", "samples/dos/DEMO.QDC"},
};

std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        EXPECT_FALSE(line.empty() || line.back() != '\r') << "every line ends in CR LF";
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Every built-in item of the menus, dialogs and configure screens, as the
// boxes show it. The quit and remove dialogs' items carry no mark.
const char* const MARKED_ITEMS[] = {
    "<c> (\x02) Configure", "<q> (\x02) Quit", "<u> (\x02) Unload", "<s> (\x02) Second Menu",
    "<u> (\x02) Utilities", "<h> (\x02) Hot Key", "<f> (\x02) First Menu",
    // Utilities
    "<d> (\x02) Directory", "<s> (\x02) Save Configure", "<l> (\x02) Load Configure",
    "<e> (\x02) Exact Help (OFF)", "<e> (\x02) Exact Help (ON)", "<o> (\x02) Size (Options)",
    "<c> (\x02) Size (Choices)", "<i> (\x02) Re-Index HELP", "<r> (\x02) Return",
    // Configure entry, step by step
    "<m> (\x02) Master Screen", "<s> (\x02) Step by Step", "<s> (\x02) Next Step", "<g> (\x02) GOTO",
    "<p> (\x02) Previous Option", "<n> (\x02) Next Option",
    // The settings screen
    "<1> (\x02) Menu Name", "<2> (\x02) Option Name/<Key>", "<3> (\x02) Choice Name/<Key>",
    "<4> (\x02) Show in Main Menu", "<5> (\x02) Enter Code-1", "<6> (\x02) User input Code-2",
    "<7> (\x02) User input type", "<8> (\x02) User input length", "<7> (\x02) Enter Code-2",
    "<8> (\x01) User input length", "<9> (\x02) Enter Code-3", "<a> (\x02) Action",
    "<b> (\x02) Option Help Screen", "<c> (\x02) Choice Help Screen", "<v> (\x02) Previous Option",
    "<o> (\x02) Next Option", "<p> (\x02) Previous Choice", "<n> (\x02) Next Choice",
    // The action list
    "<1> (\x02) None", "<2> (\x02) Code to Printer", "<3> (\x02) Code to Printer and Quit",
    "<4> (\x02) Code to 1 Screen Line (remove & return)", "<5> (\x02) Code to 1 Screen Line (remove & quit)",
    "<6> (\x02) Code to 1 Screen Line (keep & return)", "<7> (\x02) Code to 1 Screen Line (keep & quit)",
    "<8> (\x02) Code to 3 Screen Lines (remove & return)", "<9> (\x02) Code to 3 Screen Lines (remove & quit)",
    "<a> (\x02) Code to 3 Screen Lines (keep & return)", "<b> (\x02) Code to 3 Screen Lines (keep & quit)",
    "<c> (\x02) Help to Screen (remove & return)", "<d> (\x02) Help to Screen (remove & quit)",
    "<e> (\x02) Help to Screen (keep & return)", "<f> (\x02) Help to Screen (keep & quit)",
    "<g> (\x02) Keystrokes to Keyboard Buffer", "<h> (\x02) Code as DOS Command (return)",
    "<i> (\x02) Code as DOS Command (quit)",
};
const char* const DIALOG_ITEMS[] = {
    "<q> Quit", "<r> Return to quillDeskKit", "<R> Removed from memory", "<L> Leave quillDeskKit in Memory",
};

// The text of an item without its label and mark: the key its help has.
std::string key_of(const std::string& item) {
    std::string key = item.substr(4);
    return key.rfind("(\x02) ", 0) == 0 || key.rfind("(\x01) ", 0) == 0 ? key.substr(4) : key;
}

// The section the viewer shows for an item's help, or "" for none.
std::string section_for(ScriptedPc& pc, const std::string& item, bool exact, bool dialog) {
    run_state.help_topic.set(item.c_str());
    run_state.exact_help = exact ? 1 : 0;
    ScreenLog log(pc);
    pc.host.press(KEY_ESC);
    if (dialog)
        help_on_dialog_item(item.c_str());
    else
        help_on_topic();
    pc.host.keys.clear();
    std::vector<std::string> shown = sections_shown(log);
    return shown.size() == 1 ? shown[0] : "";
}

}  // namespace

TEST(ShippedHelp, EverySectionFitsTheHelpBoxAndEveryIndexIsTheProgramsOwn) {
    for (const Shipped& shipped : SHIPPED) {
        SCOPED_TRACE(shipped.help);
        std::vector<std::string> lines = lines_of(read_host_file(SOURCE / shipped.help));
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
                  (std::vector<std::string>{"!!qdh!!", "!!qdh!!", "||", "||qdhmark||", "||", " ", " "}));
        for (size_t i = 7; i < lines.size();) {
            ASSERT_TRUE(is_marker_line(lines[i].c_str())) << "line " << i + 1 << ": " << lines[i];
            size_t text = i + 1;
            while (text < lines.size() && lines[text] != "||") {
                EXPECT_EQ(lines[text].find("||"), std::string::npos) << lines[text];
                EXPECT_LE(lines[text].size(), 64u) << lines[text];
                EXPECT_FALSE(lines[text].empty()) << "editing drops empty lines; a blank stays";
                ++text;
            }
            EXPECT_LE(text - i - 1, 14u) << lines[i];
            ASSERT_LT(text + 2, lines.size()) << lines[i] << " has no closing line and two blank lines";
            EXPECT_EQ(lines[text + 1], " ");
            EXPECT_EQ(lines[text + 2], " ");
            i = text + 3;
        }
        ScriptedPc pc;
        use_drive_c_directories();
        fs::copy_file(SOURCE / shipped.help, pc.directory + "/H.QDH");
        reindex_help("H.QDH");
        EXPECT_EQ(read_host_file(pc.directory + "/H.qdx"), read_host_file(SOURCE / shipped.index))
            << "rebuild it: build/tests/reindex_help_files " << shipped.help;
    }
}

TEST(ShippedHelp, EveryBuiltInItemShowsItsOwnSectionOfTheProgramsHelp) {
    ScriptedPc pc;
    use_drive_c_directories();
    fs::copy_file(SOURCE / "data/qd.qdh", pc.directory + "/qd.qdh");
    fs::copy_file(SOURCE / "data/qd.qdx", pc.directory + "/qd.qdx");
    for (bool exact : {false, true}) {
        for (const char* item : MARKED_ITEMS)
            EXPECT_EQ(section_for(pc, item, exact, false), "{" + key_of(item) + "}")
                << key_of(item) << (exact ? ", exact" : "");
        for (const char* item : DIALOG_ITEMS)
            EXPECT_EQ(section_for(pc, item, exact, true), "{" + key_of(item) + "}")
                << key_of(item) << (exact ? ", exact" : "");
    }
    // The viewer's own commands: INDEX and TOP.
    for (const char* key : {"index", "top"})
        EXPECT_EQ(section_for(pc, std::string("<x> (\x02) ") + key, true, false), std::string("{") + key + "}");
}

TEST(ShippedHelp, EveryOptionAndChoiceOfTheDemosHasItsSection) {
    for (const Shipped& shipped : SHIPPED) {
        if (!shipped.configure) continue;
        SCOPED_TRACE(shipped.configure);
        ScriptedPc pc;
        use_drive_c_directories();
        fs::copy_file(SOURCE / shipped.configure, pc.directory + "/D.QDC");
        fs::copy_file(SOURCE / shipped.help, pc.directory + "/D.QDH");
        fs::copy_file(SOURCE / shipped.index, pc.directory + "/D.QDX");
        ASSERT_EQ(load_configure("C:\\D.QDC"), 0);
        run_state.help_file_name.set("D.QDH");
        int help_choices = 0;
        for (bool exact : {false, true}) {
            for (int o = 0; o < configure.option_count; ++o) {
                std::string name = configure.option_names[o].c_str();
                EXPECT_EQ(section_for(pc, "<1> " + name, exact, false), "{" + name + "}") << name;
                const Option& option = configure.options[o];
                for (int c = 0; c < option.choice_count; ++c) {
                    std::string choice = option.choices[c].name.c_str();
                    EXPECT_EQ(section_for(pc, "<1> " + choice, exact, false), "{" + choice + "}") << choice;
                    uint8_t action = option.choices[c].action;
                    help_choices += !exact && action >= ACTION_HELP_REMOVE_RETURN && action <= ACTION_HELP_KEEP_QUIT;
                }
            }
        }
        EXPECT_GE(help_choices, 1) << "a Help to Screen choice";
    }
}

// The program's own help says what holds in a Linux terminal as well as on
// DOS: what the Right arrow does in a short section (there the box's last
// line is that of t or x, not a line past the commands), what stands in for
// Ctrl-I where a terminal sends it as Tab, which setting names the printer,
// that a command runs through the shell, that keystroke choices type every
// key, and that only entries with a <key> have help of their own.
TEST(ShippedHelp, TheProgramsOwnHelpSaysWhatHoldsOnBothPlatforms) {
    std::vector<std::string> lines = lines_of(read_host_file(SOURCE / "data/qd.qdh"));
    std::map<std::string, std::string> sections;   // key: text lines joined by blanks
    std::map<std::string, int> text_lines;
    for (size_t i = 7; i < lines.size(); ++i) {
        if (!is_marker_line(lines[i].c_str())) continue;
        std::string key = lines[i].substr(2, lines[i].size() - 4);
        for (size_t j = i + 1; j < lines.size() && lines[j] != "||"; ++j) {
            sections[key] += lines[j] + " ";
            ++text_lines[key];
        }
    }
    struct Case {
        const char* section;
        const char* says;
        const char* never;
    };
    const Case cases[] = {
        {"top", "in a help of one or two lines it acts as t or x", "Right arrow or c  the next help"},
        {"top", "Left arrow on a <key> entry shows its help", "The Left arrow on any entry"},
        {"Option Help Screen", "Alt-Tab (or Esc, then Tab) stands in for Ctrl-I", nullptr},
        {"Code to Printer", "QDK_PRINTER names the printer", nullptr},
        {"Code to Printer and Quit", "QDK_PRINTER", nullptr},
        {"Action", "a command of your shell on Linux", "as a DOS command."},
        {"Code as DOS Command (return)", "on Linux through your shell", "one DOS command"},
        {"Code as DOS Command (quit)", "on Linux it runs once the program has ended", "one DOS command"},
        {"Keystrokes to Keyboard Buffer", "the keys past them follow as it empties", "keys past that are lost"},
    };
    // Runs of blanks as one, so that a phrase may go on past a line's end.
    auto squeezed = [](const std::string& text) {
        std::string one;
        for (char c : text)
            if (c != ' ' || one.empty() || one.back() != ' ') one += c;
        return one;
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sections.count(c.section)) << c.section;
        std::string text = sections[c.section];
        EXPECT_NE(squeezed(text).find(c.says), std::string::npos) << c.section << ": " << text;
        if (c.never) EXPECT_EQ(text.find(c.never), std::string::npos) << c.section << ": " << text;
    }

    // The short sections the first page speaks of are there, and in one of
    // a single line the Right arrow shows the first page.
    int short_sections = 0;
    std::string one_line;
    for (const auto& [key, count] : text_lines) {
        short_sections += count <= 2;
        if (count == 1 && one_line.empty()) one_line = key;
    }
    EXPECT_GT(short_sections, 0);
    ASSERT_FALSE(one_line.empty());
    ScriptedPc pc;
    use_drive_c_directories();
    fs::copy_file(SOURCE / "data/qd.qdh", pc.directory + "/qd.qdh");
    fs::copy_file(SOURCE / "data/qd.qdx", pc.directory + "/qd.qdx");
    run_state.help_topic.set(one_line.c_str());
    run_state.exact_help = 1;
    ScreenLog log(pc);
    run_viewer(pc, "qd.qdh", {KEY_RIGHT, KEY_ESC});
    EXPECT_EQ(boxes_shown(log), (std::vector<std::string>{"{" + one_line + "}", "{top}"}));
}
