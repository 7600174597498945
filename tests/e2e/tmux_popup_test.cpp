// The menus as a tmux pop-up, end to end: a private tmux server (its own
// socket, no user configuration), a session whose pane shows every byte it
// is sent (cat -vT on a raw terminal), a client attached on a pseudo-terminal
// read back through libvterm, the binding that qdk --tmux-binding prints
// sourced into the server, and its key pressed at the client.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "e2e/pty_program.h"
#include "platform/bios_keys.h"
#include "platform/terminal/tmux_popup.h"
#include "startup/program.h"
#include "support/scripted_pc.h"

namespace {

constexpr char CTRL_F12[] = "\x1B[24;5~";   // the fixture's hot key, as xterm sends it
// The pane shows this on every row but its last before anything is typed
// into it, so that the client shows where the pop-up is no more.
constexpr char PANE_LINE[] = "pane-pane-pane-pane-pane-pane-pane-pane-pane-pane-pane-pane";

struct Ran {
    int status;
    std::string output, error;
};

// Runs a program with arguments (no shell), its environment changed by
// settings ("NAME=value", or "NAME=" to remove NAME); what it wrote.
Ran run(const std::vector<std::string>& argv, const std::vector<std::string>& settings = {}) {
    char output_name[] = "/tmp/qdk-popup-out-XXXXXX", error_name[] = "/tmp/qdk-popup-err-XXXXXX";
    int output = mkstemp(output_name), error = mkstemp(error_name);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(output, STDOUT_FILENO);
        dup2(error, STDERR_FILENO);
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        for (const std::string& setting : settings) {
            size_t equals = setting.find('=');
            if (equals + 1 == setting.size()) unsetenv(setting.substr(0, equals).c_str());
            else putenv(strdup(setting.c_str()));
        }
        std::vector<char*> pointers;
        for (const std::string& argument : argv) pointers.push_back(strdup(argument.c_str()));
        pointers.push_back(nullptr);
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    auto slurp = [](const char* name) {
        std::ifstream in(name);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unlink(name);
        return text;
    };
    close(output);
    close(error);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(output_name), slurp(error_name)};
}

std::string fixture(const std::string& name) { return std::string(QDK_FIXTURES) + "/" + name; }

// A tmux server of its own with one session of one pane, and a client
// attached to it in a pseudo-terminal (100 x 31 unless a test says otherwise).
class TmuxPopup : public ::testing::Test {
protected:
    int client_rows_ = 31, client_columns_ = 100;
    int pane_lines() const { return client_rows_ - 3; }

    void SetUp() override {
        directory_ = e2e::PtyProgram::fresh_directory();
        pane_directory_ = directory_ + "/pane dir";
        mkdir(pane_directory_.c_str(), 0755);
        socket_ = "qdk-popup-" + std::to_string(getpid());
        // The pane shows its lines, then every byte typed into it as cat -vT
        // writes it (Tab as ^I).
        std::string lines = "i=0; while [ $i -lt " + std::to_string(pane_lines()) + " ]; do echo " +
                            PANE_LINE + "; i=$((i+1)); done; ";
        Ran started = tmux({"-f", "/dev/null", "new-session", "-d", "-s", "menus", "-x",
                            std::to_string(client_columns_), "-y", std::to_string(client_rows_ - 1),
                            "-c", pane_directory_, lines + "stty raw -echo; exec cat -vT"});
        ASSERT_EQ(started.status, 0) << started.error;
        pane_ = tmux({"display-message", "-p", "-t", "menus", "#{pane_id}"}).output;
        pane_.resize(pane_.find('\n'));
        client_ = std::make_unique<e2e::PtyProgram>(
            client_rows_, client_columns_, std::vector<std::string>{},
            std::vector<std::string>{"-L", socket_, "attach", "-t", "menus"}, TMUX_PROGRAM,
            directory_);
        ASSERT_TRUE(client_->wait_until([&] { return attached() && popup_closed(); }))
            << client_->screen_text();
    }
    void TearDown() override {
        // The server leaves its socket behind when it is killed.
        std::string socket_path = tmux({"display-message", "-p", "#{socket_path}"}).output;
        tmux({"kill-server"});
        if (!socket_path.empty()) unlink(socket_path.substr(0, socket_path.find('\n')).c_str());
        client_.reset();
        e2e::PtyProgram::remove_directory(directory_);
    }

    Ran tmux(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {TMUX_PROGRAM, "-L", socket_});
        return run(arguments);
    }
    bool attached() {
        return tmux({"list-clients", "-F", "#{client_name}"}).output.find("/dev/") !=
               std::string::npos;
    }
    // What was typed into the pane, as it shows it below its own lines; "?"
    // when those lines are not as they were.
    std::string pane_text() {
        std::string text = tmux({"capture-pane", "-p", "-t", pane_, "-J"}).output;
        std::string own;
        for (int i = 0; i < pane_lines(); ++i) own += std::string(PANE_LINE) + "\n";
        if (text.rfind(own, 0) != 0) return "?";
        text.erase(0, own.size());
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }
    // The pane's own line shows in the middle of the client, where the
    // pop-up is while it is open (blank, once its program has gone).
    bool popup_closed() {
        return client_->text(client_rows_ / 2).find(PANE_LINE) != std::string::npos;
    }
    bool client_shows(const std::string& text) {
        return client_->screen_text().find(text) != std::string::npos;
    }
    // Sources the line qdk --tmux-binding prints for these arguments.
    void bind(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {QDK_PROGRAM, "--tmux-binding"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Ran binding = run(argv);
        ASSERT_EQ(binding.status, 0) << binding.error;
        std::string conf = directory_ + "/tmux.conf";
        std::ofstream(conf) << binding.output;
        Ran sourced = tmux({"source-file", conf});
        ASSERT_EQ(sourced.status, 0) << binding.output << sourced.error;
    }
    // Presses the key at the client and waits for the first menu.
    void open_menus(const char* key = CTRL_F12) {
        client_->type(key);
        ASSERT_TRUE(client_->wait_until([&] { return client_shows("Pane Menu"); }))
            << client_->screen_text();
        EXPECT_FALSE(client_shows("NON-TSR")) << "the start box showed";
    }
    void expect_popup_closed() {
        EXPECT_TRUE(client_->wait_until([&] { return popup_closed(); })) << client_->screen_text();
    }

    std::string directory_, pane_directory_, socket_, pane_;
    std::unique_ptr<e2e::PtyProgram> client_;
};

// 25 keys: text, cursor and function keys with and without Ctrl and Alt,
// Return and Tab, text that starts with "-" and ends in ";".
const std::string TYPED_LINE =
    "A-b;^[[D^[[1~^[OP^[[15;5~^[x^[[A#^M-x;y^[[21~^[[6~^[[4~^[[2~^Izz;^M";

TEST_F(TmuxPopup, KeystrokeChoiceIsTypedIntoThePaneWholeAndThePopupCloses) {
    bind({fixture("popup")});
    open_menus();
    client_->type("1");
    ASSERT_TRUE(client_->wait_until([&] { return client_shows("Type a line"); }));
    client_->type("1");
    EXPECT_TRUE(client_->wait_until([&] { return pane_text() == TYPED_LINE; }))
        << "the pane shows \"" << pane_text() << "\"";
    expect_popup_closed();
}

TEST_F(TmuxPopup, CommandChoiceRunsInThePopupInThePanesDirectory) {
    bind({fixture("popup")});
    open_menus();
    client_->type("12");
    std::string said = "in-" + pane_directory_;
    ASSERT_TRUE(client_->wait_until([&] { return client_shows(said); })) << client_->screen_text();
    EXPECT_EQ(pane_text(), "") << "the command's output reached the pane";
    // Return answers the marker box, and the first menu is back; Esc closes
    // the pop-up without a dialog.
    client_->type("\r");
    auto menu_again = [&] { return !client_shows(said) && client_shows("Pane Menu"); };
    ASSERT_TRUE(client_->wait_until(menu_again)) << client_->screen_text();
    client_->type("\x1B");
    expect_popup_closed();
    EXPECT_FALSE(client_shows("Will quit"));
    EXPECT_EQ(pane_text(), "");
}

// A command that runs as the menus end shows its output in the pop-up, which
// stays until a key closes it: tmux draws no pane under a pop-up, so the
// output would otherwise be gone before it could be read.
TEST_F(TmuxPopup, TheOutputOfACommandThatQuitsStaysUntilAKey) {
    bind({fixture("popup")});
    open_menus();
    client_->type("13");
    ASSERT_TRUE(client_->wait_until([&] { return client_shows("said-here"); }))
        << client_->screen_text();
    client_->pump(500);
    EXPECT_TRUE(client_shows("said-here")) << "the pop-up closed at once\n" << client_->screen_text();
    client_->type("x");
    expect_popup_closed();
    EXPECT_EQ(pane_text(), "");
}

// Help works in the pop-up as in a terminal: the program's own help file is
// found from the pane's directory.
TEST_F(TmuxPopup, HelpOnABuiltInEntryShowsInThePopup) {
    bind({std::string(SAMPLES_DIRECTORY) + "/demo", "F9"});
    client_->type("\x1B[20~");
    ASSERT_TRUE(client_->wait_until([&] { return client_shows("Second Menu"); }))
        << client_->screen_text();
    client_->type("\x1B[D");   // Left: help on the highlighted entry, Second Menu
    EXPECT_TRUE(client_->wait_until([&] {
        return client_shows("HELP on {Second Menu}") && client_shows("Opens the second menu");
    })) << client_->screen_text();
    EXPECT_EQ(pane_text(), "");
}

// The binding holds paths tmux.conf, tmux's formats and its parser would
// each read otherwise: quotes, "$", "#", a backslash, blanks.
TEST_F(TmuxPopup, BindingKeepsAnAwkwardPathWhole) {
    std::string awkward = directory_ + "/it's \"$HOME\" #{pane_id} ##H \\x";
    ASSERT_EQ(mkdir(awkward.c_str(), 0755), 0);
    ASSERT_EQ(run({"cp", fixture("popup.qdc"), awkward + "/menus.qdc"}).status, 0);
    bind({awkward + "/menus", "F9"});
    open_menus("\x1B[20~");
    client_->type("\x1B");
    expect_popup_closed();
}

// Most terminals open at 80 x 24, which leaves tmux 23 rows for the pane:
// the pop-up takes what the client has, up to the menus' 80 x 25, and the
// menus show in it; a keystroke choice still reaches the pane.
class TmuxPopupIn80By24 : public TmuxPopup {
protected:
    TmuxPopupIn80By24() {
        client_rows_ = 24;
        client_columns_ = 80;
    }
};

TEST_F(TmuxPopupIn80By24, TheMenusPopUpInAClientSmallerThanTheirScreen) {
    bind({fixture("popup")});
    open_menus();
    client_->type("1");
    ASSERT_TRUE(client_->wait_until([&] { return client_shows("Type a line"); }))
        << client_->screen_text();
    client_->type("1");
    EXPECT_TRUE(client_->wait_until([&] { return pane_text() == TYPED_LINE; }))
        << "the pane shows \"" << pane_text() << "\"";
    expect_popup_closed();
}

TEST(TmuxBinding, KeyFromTheArgumentsOrTheConfigureFilesHotKey) {
    struct Case {
        std::vector<std::string> arguments;
        std::string key;
    } cases[] = {
        {{}, "F10"},
        {{"F12"}, "F12"},
        {{"C-M-F3"}, "C-M-F3"},
        {{fixture("popup")}, "C-F12"},          // SCANCODE 88, KEYMASK 36
        {{fixture("popup.qdc"), "M-m"}, "M-m"},
        {{fixture("actions")}, "F10"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {QDK_PROGRAM, "--tmux-binding"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Ran binding = run(argv);
        EXPECT_EQ(binding.status, 0) << binding.error;
        EXPECT_EQ(binding.output.rfind("bind-key -n " + c.key + " run-shell -C ", 0), 0u)
            << binding.output;
        EXPECT_NE(binding.output.find("display-popup -EE -B "
                                      "-w #{?#{e|<:#{client_width},80},#{client_width},80} "
                                      "-h #{?#{e|<:#{client_height},25},#{client_height},25} --"),
                  std::string::npos)
            << binding.output;
    }
    Ran missing = run({QDK_PROGRAM, "--tmux-binding", "/nowhere/menus"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "");
    EXPECT_NE(missing.error.find("Not a Configure"), std::string::npos) << missing.error;
    struct Wrong {
        std::vector<std::string> arguments;
        const char* error;
    } wrongs[] = {
        {{"--tmux-binding", "a", "F1", "b"},
         "qdk: --tmux-binding takes a configure name and a key, no more\n"},
        {{"menus", "--tmux-binding"},
         "qdk: --tmux-binding comes first: qdk --tmux-binding [NAME] [KEY]\n"},
        {{"--tmux", "%1", "--tmux-binding"}, "qdk: --tmux and --tmux-binding exclude each other\n"},
        {{"menus", "--tmux"}, "qdk: --tmux needs the pane, as #{pane_id} gives it: --tmux %3\n"},
    };
    for (const Wrong& wrong : wrongs) {
        std::vector<std::string> argv = {QDK_PROGRAM};
        argv.insert(argv.end(), wrong.arguments.begin(), wrong.arguments.end());
        Ran ran = run(argv);
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.output, "");
        EXPECT_EQ(ran.error, wrong.error);
    }
}

// A pretend tmux earlier on the PATH: it answers as a tmux before 3.2 and
// notes every call.
std::string old_tmux(const std::string& directory) {
    std::string path = directory + "/tmux";
    std::ofstream(path) << "#!/bin/sh\n"
                           "echo \"$*\" >> '" << directory << "/calls'\n"
                           "case $1 in\n"
                           "-V) echo 'tmux 3.1c' ;;\n"
                           "display-message) printf '%%0\\t\\t/tmp\\n' ;;\n"
                           "esac\n";
    chmod(path.c_str(), 0755);
    return path;
}

// A pretend tmux for a pane %5 in directory: it answers the question about
// the pane as tmux 3.3a does, and refuses to type into it.
std::string refusing_tmux(const std::string& directory) {
    std::string path = directory + "/tmux";
    std::ofstream(path) << "#!/bin/sh\n"
                           "case $1 in\n"
                           "display-message) printf '%%5\\t3.3a\\t%s\\n' '" << directory << "' ;;\n"
                           "send-keys) echo \"can't find pane: %5\" >&2; exit 1 ;;\n"
                           "esac\n";
    chmod(path.c_str(), 0755);
    return path;
}

// The pane went away while the menus showed: the keys cannot be typed, and
// the line that says so stays in the pop-up (tmux keeps a pop-up whose
// program failed open).
TEST(TmuxPopupEnd, KeysTmuxCannotTypeEndWithALineAndExitStatusOne) {
    std::string directory = e2e::PtyProgram::fresh_directory();
    refusing_tmux(directory);
    e2e::PtyProgram popup(25, 80,
                          {"TMUX=/tmp/no-such-tmux,1,0", "PATH=" + directory + ":" + getenv("PATH")},
                          {fixture("popup"), "--tmux", "%5"}, QDK_PROGRAM, directory);
    ASSERT_TRUE(popup.wait_until([&] { return popup.screen_text().find("Pane Menu") !=
                                              std::string::npos; }))
        << popup.screen_text();
    popup.type("11");
    int status = popup.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(popup.screen_text().find(
                  "qdk: tmux did not type the keys into pane %5: can't find pane: %5"),
              std::string::npos)
        << popup.screen_text();
    e2e::PtyProgram::remove_directory(directory);
}

TEST_F(TmuxPopup, BadInputSaysWhyInOneLineAndTypesNothing) {
    std::string inside = "TMUX=/tmp/tmux-" + std::to_string(getuid()) + "/" + socket_ + ",1,0";
    old_tmux(directory_);
    std::string old_path = "PATH=" + directory_ + ":" + getenv("PATH");
    struct Case {
        std::vector<std::string> settings;
        std::string pane, message;
    } cases[] = {
        {{"TMUX="}, pane_, "qdk: --tmux works inside tmux only (TMUX is not set)\n"},
        {{inside}, "%99", "qdk: tmux has no pane %99\n"},
        {{inside}, "menus",
         "qdk: --tmux needs a pane id as #{pane_id} gives it (%3), not \"menus\"\n"},
        {{inside, old_path}, "%0",
         "qdk: tmux 3.1c has no pop-ups: display-popup came with tmux 3.2\n"},
    };
    for (const Case& c : cases) {
        Ran ran = run({QDK_PROGRAM, fixture("popup"), "--tmux", c.pane}, c.settings);
        EXPECT_EQ(ran.status, 1) << c.pane;
        EXPECT_EQ(ran.error, c.message);
        EXPECT_EQ(ran.output, "");
    }
    std::ifstream calls(directory_ + "/calls");
    std::string call;
    while (std::getline(calls, call)) EXPECT_EQ(call.find("send-keys"), std::string::npos) << call;
    EXPECT_EQ(pane_text(), "");
    Ran both = run({QDK_PROGRAM, "/r", "--tmux", pane_}, {inside});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.error, "qdk: --tmux and /r exclude each other: the pop-up is tmux's own\n");
}

}  // namespace

namespace {

using terminal::Key;
using Words = std::vector<std::string>;

Words send(std::initializer_list<const char*> tail) {
    Words words = {"send-keys", "-t", "%1"};
    words.insert(words.end(), tail.begin(), tail.end());
    return words;
}
Words joined(std::initializer_list<Words> commands) {
    Words all;
    for (const Words& command : commands) {
        if (!all.empty()) all.push_back(";");
        all.insert(all.end(), command.begin(), command.end());
    }
    return all;
}
std::vector<Key> typed(const std::string& text) {
    std::vector<Key> keys;
    for (char c : text) keys.push_back({typed_key(c), 0});
    return keys;
}

TEST(TmuxKeys, EachKeyByNameTextOrBytesInOrder) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        Words run;
    } cases[] = {
        {"text, its final semicolons as bytes", typed("ab;;"),
         joined({send({"-l", "--", "ab"}), send({"-H", "3b", "3b"})})},
        {"text that starts with a dash", typed("-x"), send({"-l", "--", "-x"})},
        {"named keys share one command",
         {{KEY_ENTER, 0}, {key_code(SCAN_F1), 0}, {key_code(SCAN_CTRL_LEFT), 0},
          {key_code(SCAN_SHIFT_F1 + 2), 0}, {key_code(SCAN_ALT_F12), 0}, {KEY_SHIFT_TAB, 0},
          {ctrl_letter_key('a'), 0}, {key_code(typing_scan('x')), 0},
          {key_code(SCAN_ALT_1), 0}},
         send({"Enter", "F1", "C-Left", "S-F3", "M-F12", "BTab", "C-a", "M-x", "M-1"})},
        {"keys tmux has no name for go as bytes",
         {{KEY_CTRL_ENTER, 0}, {key_code(typing_scan(';')), 0}, {key_code(typing_scan('2')), 0},
          {key_code(SCAN_KEYPAD_5), 0}},
         send({"-H", "0a", "1b", "3b", "00", "1b", "4f", "45"})},
        {"kinds in turn", {{typed_key('a'), 0}, {KEY_ESC, 0}, {0x0082, 0}, {KEY_CTRL_ENTER, 0}},
         joined({send({"-l", "--", "a"}), send({"Escape"}), send({"-l", "--", "\u00e9"}),
                 send({"-H", "0a"})})},
    };
    for (const Case& c : cases) {
        std::vector<Key> untyped;
        auto runs = terminal::tmux_key_commands("%1", c.keys, {}, untyped);
        ASSERT_EQ(runs.size(), 1u) << c.what;
        EXPECT_EQ(runs[0], c.run) << c.what;
        EXPECT_TRUE(untyped.empty()) << c.what;
    }
}

TEST(TmuxKeys, ManyKeysGoInSeveralRunsAndAKeyNoTerminalSendsIsNamed) {
    std::vector<Key> keys = typed(std::string(9000, 'x'));
    keys.push_back({KEY_ENTER, 0});
    keys.push_back({key_code(0xF0), 0});   // no key has this scan code
    std::vector<Key> more = typed(std::string(9000, 'y'));
    keys.insert(keys.end(), more.begin(), more.end());
    std::vector<Key> untyped;
    auto runs = terminal::tmux_key_commands("%1", keys, {}, untyped);
    EXPECT_GT(runs.size(), 2u);
    std::string text;
    for (const Words& run : runs) {
        size_t bytes = 0;
        for (const std::string& word : run) bytes += word.size() + 1;
        EXPECT_LT(bytes, 16000u);
        for (size_t i = 0; i < run.size(); ++i) {
            if (run[i] == "Enter") text += '\r';
            if (i >= 2 && run[i - 1] == "--" && run[i - 2] == "-l") text += run[i];
        }
    }
    EXPECT_EQ(text, std::string(9000, 'x') + "\r" + std::string(9000, 'y'));
    ASSERT_EQ(untyped.size(), 1u);
    EXPECT_EQ(untyped[0].code, key_code(0xF0));
}

TEST(TmuxKeys, HotKeyAsTmuxNamesIt) {
    struct Case {
        uint16_t scan, mask;
        const char* key;   // "" when tmux cannot see it
    } cases[] = {
        {68, 0, "F10"},     {59, 33, "S-F1"}, {87, 40, "M-F11"}, {88, 36, "C-F12"},
        {68, 0x20, "F10"},  // Num Lock, on in every terminal
        {30, 0, ""},        {68, 0x10, ""},   {68, 0x40, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(terminal::tmux_key_of_hot_key(c.scan, c.mask, error), c.key)
            << c.scan << " " << c.mask;
        EXPECT_EQ(error.empty(), *c.key != 0) << error;
    }
}

TEST(TmuxKeys, VersionsWithPopups) {
    for (const char* version : {"3.2", "3.2a", "3.3a", "3.10", "4.0", "next-3.4", "master"})
        EXPECT_TRUE(terminal::tmux_has_popups(version)) << version;
    for (const char* version : {"3.1c", "3.0", "2.9a", "1.8", "openbsd-2.9"})
        EXPECT_FALSE(terminal::tmux_has_popups(version)) << version;
}

}  // namespace

namespace {

// The program's own start box and quit dialog, shown on the virtual PC with
// scripted keys: what the pop-up would answer unseen at each key.
std::vector<uint16_t> answers_at_each_key(bool unsaved) {
    test::ScriptedPc pc;
    std::vector<uint16_t> answers;
    bool start_box_answered = false;
    pc.host.on_key_read = [&](int) {
        answers.push_back(terminal::unseen_answer(start_box_answered));
        start_box_answered = true;
        if (unsaved) run_state.configure_changed = 1;
    };
    pc.host.press(KEY_ENTER);   // the start box
    pc.host.press(KEY_ESC);     // the first menu: the quit dialog
    pc.host.press(KEY_ESC);     // back from the dialog
    pc.host.press(typed_key('q'));   // Quit: the dialog again
    pc.host.press(typed_key('q'));
    pc.run({});
    return answers;
}

TEST(TmuxPopupAnswers, StartBoxAndAQuitThatLosesNothingAreAnsweredUnseen) {
    uint16_t q = typed_key('q');
    EXPECT_EQ(answers_at_each_key(false), (std::vector<uint16_t>{KEY_ENTER, 0, q, 0, q}));
    // A change not saved: the dialog shows, with its warning.
    EXPECT_EQ(answers_at_each_key(true), (std::vector<uint16_t>{KEY_ENTER, 0, 0, 0, 0}));
}

}  // namespace
