/*
 * Serves a tmux pop-up that shows the program's menus and types the chosen keys into a pane. One
 * path takes the request out of the command line, asks tmux about the pane, and lets TmuxPopupHost
 * run the menus and hand over their keys, which are turned into send-keys argument lists and run
 * one by one. The other path prints a tmux.conf line, running the program as far as its start box
 * when a configure name is given. Both paths read the virtual PC's screen text to learn which box
 * is up. Failures mostly travel as a line of text, with "" meaning success or, where a value is
 * returned, that the reason is in the error argument.
 */
#include "platform/terminal/tmux_popup.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/bios_keys.h"
#include "platform/platform.h"
#include "platform/terminal/arguments.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/handover.h"
#include "platform/vpc/dos_names.h"
#include "platform/vpc/vpc.h"
#include "startup/program.h"

extern char** environ;

namespace terminal {

namespace {

constexpr char POPUP_OPTION[] = "--tmux";
constexpr char BINDING_OPTION[] = "--tmux-binding";
constexpr char DEFAULT_KEY[] = "F10";
// The arguments of one tmux run stay well inside the largest message a tmux
// client hands its server (16 KB, the command line included).
constexpr size_t RUN_BYTES = 8000;

// The boxes the pop-up answers unseen, by the texts the program draws in them.
constexpr char START_BOX_TEXT[] = "Press Return (NON-TSR MODE)";
// These texts are compared with single screen rows by screen_shows, so they must match what the
// program draws, character for character.
constexpr char QUIT_DIALOG_TITLE[] = "Will quit quillDeskKit.";
constexpr char QUIT_DIALOG_RETURN[] = "<r> Return to quillDeskKit";
constexpr char UNSAVED_NOTE[] = "Configure changed, but not saved.";

// When started is false the status stays -1. Otherwise it is the exit code, or 128 plus the signal
// number: a tmux killed by signal 9 gives 137.
struct TmuxAnswer {
    bool started = false;
    int status = -1;
    std::string output, error;
};

// Runs tmux with these arguments, its standard input empty; what it wrote.
TmuxAnswer run_tmux(const std::vector<std::string>& arguments) {
    TmuxAnswer answer;
    int output[2], error[2];
    // Close-on-exec keeps the four pipe ends out of the child; the copies that dup2 makes on its
    // standard output and error do not carry the flag and stay open.
    if (pipe2(output, O_CLOEXEC) != 0) return answer;
    if (pipe2(error, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return answer;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, error[1], STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>("tmux")};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // The environment is passed on because a tmux client finds its server through the TMUX
    // variable.
    answer.started = posix_spawnp(&pid, "tmux", &files, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&files);
    // The parent must drop its write ends before reading: while one is open here, read never
    // reports end of file and the loop below would not finish.
    close(output[1]);
    close(error[1]);
    // Both pipes are watched at once. Reading one to its end first could hang, with tmux blocked
    // on the other one when it is full.
    struct pollfd watched[2] = {{output[0], POLLIN, 0}, {error[0], POLLIN, 0}};
    std::string* texts[2] = {&answer.output, &answer.error};
    int open_pipes = answer.started ? 2 : 0;
    while (open_pipes > 0) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || !watched[i].revents) continue;
            char bytes[4096];
            ssize_t got = read(watched[i].fd, bytes, sizeof bytes);
            if (got > 0) {
                texts[i]->append(bytes, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                // End of file or a real error retires the pipe: poll skips a negative descriptor.
                // An interrupted read leaves it in place for the next round.
                watched[i].fd = -1;
                --open_pipes;
            }
        }
    }
    close(output[0]);
    close(error[0]);
    // The child is waited for only after its output has been drained, so it cannot be stuck on a
    // full pipe while this waits for it.
    if (answer.started) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return answer;
}

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "no reason given" : line;
}

// The "3.3a" of "tmux 3.3a".
std::string version_of(const std::string& answer) {
    std::string line = answer.substr(0, answer.find('\n'));
    size_t space = line.rfind(' ');
    return space == std::string::npos ? line : line.substr(space + 1);
}

// Accepts "%3" but not "%", "3" or "%3a". tmux takes other forms of target too, but find_tmux_pane
// compares the id tmux reports with this very text.
bool is_pane_id(const std::string& pane) {
    return pane.size() > 1 && pane[0] == '%' &&
           pane.find_first_not_of("0123456789", 1) == std::string::npos;
}

// ---- Keys as tmux types them ----------------------------------------------------

struct TmuxKey {
    // TEXT goes out with send-keys -l, NAME as a plain key argument, BYTES as hex with -H. NONE
    // marks a key that has no sequence to send.
    enum Kind { NONE, TEXT, NAME, BYTES } kind;
    std::string text;   // the UTF-8 text, the key name or the bytes
};

// tmux's names of the cursor and function keys, by their terminfo names.
struct CapName {
    const char* cap;
    const char* name;
};
constexpr CapName TMUX_CAP_NAMES[] = {
    {"kcuu1", "Up"},  {"kcud1", "Down"}, {"kcub1", "Left"}, {"kcuf1", "Right"}, {"khome", "Home"},
    {"kend", "End"},  {"kpp", "PPage"},  {"knp", "NPage"},  {"kich1", "IC"},    {"kdch1", "DC"},
};

struct CodeName {
    uint16_t code;
    const char* name;
};
constexpr CodeName TMUX_KEY_NAMES[] = {
    {KEY_ENTER, "Enter"},         {KEY_ESC, "Escape"},          {KEY_TAB, "Tab"},
    {KEY_BACKSPACE, "BSpace"},    {KEY_SHIFT_TAB, "BTab"},      {KEY_ALT_ESC, "M-Escape"},
    {KEY_ALT_BACKSPACE, "M-BSpace"}, {KEY_ALT_ENTER, "M-Enter"}, {KEY_ALT_TAB, "M-Tab"},
};

// The prefixes come in a fixed order, so Ctrl and Shift together give "C-S-". SHIFT and bit 0x01
// give one "S-" between them.
std::string tmux_modifiers(uint8_t shift) {
    std::string prefix;
    if (shift & CTRL) prefix += "C-";
    if (shift & ALT) prefix += "M-";
    if (shift & (SHIFT | 0x01)) prefix += "S-";
    return prefix;
}

// The typing key Alt gives this scan code with: the digit row has codes of
// its own.
const TypingKey* alt_typing_key(uint8_t scan) {
    for (const TypingKey& typing : TYPING_KEYS) {
        bool digit_row = typing.scan >= SCAN_1 && typing.scan <= SCAN_EQUALS;
        // Digit-row keys are moved to the Alt range before comparing: the key at SCAN_1 + 3 is
        // matched as SCAN_ALT_1 + 3. The other keys keep their scan code under Alt.
        if ((digit_row ? typing.scan - SCAN_1 + SCAN_ALT_1 : typing.scan) == scan) return &typing;
    }
    return nullptr;
}

// A key by tmux's name for it, else as text or bytes. An argument that ends
// in ";" is a command separator to tmux, so "M-;" goes as its bytes.
TmuxKey tmux_key(Key key, const KeyTable& table) {
    // The order of the tests matters: fixed names, then Ctrl letters and text, then keys without a
    // character, and last the bytes a terminal would send. A key that no test takes falls through
    // to those bytes.
    uint8_t scan = key_scan(key.code), character = key_char(key.code);
    for (const CodeName& named : TMUX_KEY_NAMES)
        if (named.code == key.code) return {TmuxKey::NAME, named.name};
    if (character != 0 && character != 0xE0) {
        // Character 3 on the C key becomes "C-c", as 'a' + 3 - 1 is 'c'. The scan code is checked
        // too because Return, Tab and Backspace also type characters from 1 to 26.
        if (character >= 1 && character <= 26 && scan == typing_scan(char('a' + character - 1)))
            return {TmuxKey::NAME, std::string("C-") + char('a' + character - 1)};
        if (character >= 0x20 && character != 0x7F) return {TmuxKey::TEXT, cp437_utf8(character)};
    } else if (key.code != key_code(typing_scan('2'))) {   // Ctrl-2, which types 00h
        uint8_t implied = 0;
        // The modifiers a scan code itself stands for come back in implied and are joined with
        // those held, so either source alone is enough for the prefix.
        if (const char* cap = special_key_of_scan(scan, &implied)) {
            std::string prefix = tmux_modifiers(uint8_t(key.shift | implied));
            // The number is cut from the capability name: "kf10" with Ctrl becomes "C-F10".
            if (cap[0] == 'k' && cap[1] == 'f') return {TmuxKey::NAME, prefix + "F" + (cap + 2)};
            for (const CapName& named : TMUX_CAP_NAMES)
                if (strcmp(named.cap, cap) == 0) return {TmuxKey::NAME, prefix + named.name};
        } else if (const TypingKey* typing = alt_typing_key(scan); typing && typing->plain != ';') {
            return {TmuxKey::NAME, std::string("M-") + typing->plain};
        }
    }
    std::string bytes = encode_key(key, table);
    return {bytes.empty() ? TmuxKey::NONE : TmuxKey::BYTES, bytes};
}

// Builds the runs: consecutive keys of one kind share a send-keys command.
class KeyRuns {
public:
    explicit KeyRuns(const std::string& pane) : pane_(pane) {}

    // Text is only collected here. A key of another kind first flushes it, which keeps the keys in
    // the order they were pressed.
    void add(const TmuxKey& key) {
        if (key.kind == TmuxKey::TEXT) {
            text_ += key.text;
            // Long text is cut into pieces just over 4000 bytes, giving open a chance to start a
            // new run between them. The test follows a whole key's text, so no UTF-8 character is
            // split.
            if (text_.size() > RUN_BYTES / 2) end_text();
            return;
        }
        end_text();
        if (key.kind == TmuxKey::NAME) {
            add_argument(TmuxKey::NAME, key.text);
        } else {
            // Each byte becomes an argument of its own: ESC [ A goes as 1b 5b 41. The unsigned
            // type keeps bytes from 80h up at two digits.
            for (unsigned char byte : key.text) {
                char hex[4];
                snprintf(hex, sizeof hex, "%02x", byte);
                add_argument(TmuxKey::BYTES, hex);
            }
        }
    }
    // Call this once, after the last add: run_ is not cleared, so a second call would repeat the
    // last run. Without keys the result is empty and tmux is not run for them.
    std::vector<std::vector<std::string>> finish() {
        end_text();
        if (!run_.empty()) runs_.push_back(run_);
        return runs_;
    }

private:
    // Text goes with -l; the semicolons it ends in go as bytes.
    void end_text() {
        // tmux would take a semicolon at the end of an argument as a command separator even after
        // -l. So "a;b;;" is sent as the text "a;b" followed by the bytes 3b 3b.
        size_t kept = text_.find_last_not_of(';') + 1;   // 0 when all are ';'
        std::string semicolons = text_.substr(kept);
        text_.resize(kept);
        if (!text_.empty()) {
            open(TmuxKey::TEXT);
            run_.push_back(text_);
            run_bytes_ += text_.size() + 1;
            // Forces a new send-keys for whatever follows, since -l would make tmux type a key
            // name such as "Up" as two letters.
            kind_ = TmuxKey::NONE;   // a text argument stands alone
        }
        text_.clear();
        for (size_t i = 0; i < semicolons.size(); ++i) add_argument(TmuxKey::BYTES, "3b");
    }
    // kind_ is NONE at the start and after text, so the first argument opens a command; later ones
    // of the same kind join it, as in "send-keys -t %3 Up Up C-c".
    void add_argument(TmuxKey::Kind kind, const std::string& argument) {
        if (kind_ != kind) open(kind);
        run_.push_back(argument);
        run_bytes_ += argument.size() + 1;
    }
    // Starts a send-keys command of a kind, in a new run when this one is full.
    void open(TmuxKey::Kind kind) {
        // The size is tested here, between commands, so a run is not cut inside one. A new run
        // starts without the ";" that joins commands.
        if (run_bytes_ > RUN_BYTES) {
            runs_.push_back(run_);
            run_.clear();
            run_bytes_ = 0;
        }
        if (!run_.empty()) run_.push_back(";");
        for (const char* word : {"send-keys", "-t"}) run_.push_back(word);
        run_.push_back(pane_);
        // The "--" ends the options, so text that begins with "-" is typed and not read as a flag.
        if (kind == TmuxKey::TEXT) run_.insert(run_.end(), {"-l", "--"});
        if (kind == TmuxKey::BYTES) run_.push_back("-H");
        // A flat allowance for the command's own words: "; send-keys -t %12 -l -- " is 25
        // characters.
        run_bytes_ += 32;
        kind_ = kind;
    }

    std::string pane_;
    // Text still waiting; it is not part of run_ until end_text moves it there.
    std::string text_;
    std::vector<std::string> run_;
    size_t run_bytes_ = 0;
    // The kind of command open at the end of run_, or NONE when the next argument needs a new one.
    TmuxKey::Kind kind_ = TmuxKey::NONE;
    std::vector<std::vector<std::string>> runs_;
};

// ---- The binding ----------------------------------------------------------------

// A word in double quotes for tmux's parser: tmux.conf and a command list
// read the same way.
std::string tmux_quoted(const std::string& word) {
    // tmux still expands "$" and reads backslashes inside double quotes, so these are escaped
    // along with the quote itself: a"$b becomes "a\"\$b".
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '\\' || c == '"' || c == '$') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A word run-shell -C expands as a format before it parses it: "#" is "##".
std::string format_escaped(const std::string& word) {
    std::string escaped;
    for (char c : word) {
        escaped += c;
        if (c == '#') escaped += '#';
    }
    return escaped;
}

bool has_control(const std::string& text) {
    // The bytes are compared unsigned, so the UTF-8 bytes of accented letters, all above 7Fh, do
    // not count as control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool plain_word(const std::string& word) {
    constexpr char PLAIN[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-";
    return !word.empty() && word.find_first_not_of(PLAIN) == std::string::npos;
}

// The file a configure name stands for beside the current directory: NAME
// itself when it ends in ".qdc", else NAME.qdc; "" when there is none.
std::string configure_file_of(const std::string& name) {
    // The extension is compared without regard to case, and a bare ".qdc" does not count as having
    // one. A name with the extension but no such file is still tried with another ".qdc" added.
    bool has_extension =
        name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".qdc") == 0;
    if (has_extension && vpc::is_regular_file(name)) return name;
    if (vpc::is_regular_file(name + ".qdc")) return name + ".qdc";
    return "";
}

// Whether a command-line word is written as a tmux key: F1 to F24, or any
// key after C-, M- or S-.
bool looks_like_key(const std::string& word) {
    // A prefix counts only when something follows it: "C-M-x" is a key, "C-" is not.
    size_t at = 0;
    while (word.size() > at + 2 && strchr("CMS", word[at]) && word[at + 1] == '-') at += 2;
    if (at > 0) return true;
    if (word.size() < 2 || word[0] != 'F') return false;
    int number = atoi(word.c_str() + 1);
    return word.find_first_not_of("0123456789", 1) == std::string::npos && number >= 1 &&
           number <= 24;
}

// Also resolves symbolic links. When the path cannot be resolved it comes back as given; realpath
// allocates its result, which is freed here.
std::string absolute_path(const std::string& path) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string absolute = resolved;
        free(resolved);
        return absolute;
    }
    return path;
}

// The top line of text on the screen, box lines left out: the title of a
// box the program shows.
std::string top_screen_line() {
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        std::string line;
        for (unsigned char c : vpc::screen_row(row)) {
            // Codes B0h to DFh are the shading and box characters of CP437. As blanks they fall to
            // the trimming below, so a row with only a border is skipped as empty.
            bool drawing = c >= 0xB0 && c <= 0xDF;
            line += drawing || c < 0x20 ? ' ' : char(c);
        }
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        return cp437_text_to_utf8(line.substr(first, line.find_last_not_of(' ') - first + 1));
    }
    return "not loaded";
}

// A text is found only within one row, not across a line break. The texts asked for are ASCII, so
// they can be compared with CP437 rows as they are.
bool screen_shows(const char* text) {
    for (int row = 0; row < SCREEN_ROWS; ++row)
        if (vpc::screen_row(row).find(text) != std::string::npos) return true;
    return false;
}

// Runs the program until it waits at its start box, with the configure
// file loaded; prints the binding there (or why there is none) and ends.
class HotKeyReader : public vpc::Host {
public:
    std::string name, key, program;

    // The program's first wait for a key decides the outcome, and both branches end the process,
    // so no event is ever returned. By then the start box shows that the configure file was loaded
    // and configure.hot_key can be read.
    vpc::KeyEvent wait_key() override {
        if (!screen_shows(START_BOX_TEXT)) {
            fprintf(stderr, "qdk: %s: %s\n", name.c_str(), top_screen_line().c_str());
            exit(1);
        }
        std::string error;
        const HotKey& hot_key = configure.hot_key;
        // A key given on the command line wins, and the hot key is then not looked at, even if
        // tmux could not see it.
        if (key.empty()) key = tmux_key_of_hot_key(hot_key.scan_code, hot_key.mask, error);
        exit(key.empty() ? report(name + ": " + error) : print_line(program, name, key));
    }
    bool key_ready() override { return false; }
    [[noreturn]] void leave(int code) override { exit(code); }

    static int report(const std::string& error) {
        fprintf(stderr, "qdk: %s\n", error.c_str());
        return 1;
    }
    static int print_line(const std::string& program, const std::string& name,
                          const std::string& key) {
        std::string error;
        std::string line = tmux_binding_line(program, name, key, error);
        if (line.empty()) return report(error);
        printf("%s\n", line.c_str());
        // The flush brings out a failed write, such as a full disk when the line is redirected
        // into a file, as exit code 1.
        return fflush(stdout) == 0 ? 0 : 1;
    }
};

}  // namespace

bool take_tmux_request(std::vector<std::string>& arguments, TmuxRequest& request,
                       std::string& error) {
    // Words that are no request for tmux gather here. They replace arguments only on success;
    // after a false return request may be partly filled.
    std::vector<std::string> kept;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == BINDING_OPTION) {
            if (request.kind == TmuxRequest::POPUP) {
                error = "--tmux and --tmux-binding exclude each other";
                return false;
            }
            request.kind = TmuxRequest::BINDING;
            // Everything after the option belongs to it, so "--tmux-binding menu F9" gives
            // {"menu", "F9"} and the scan stops.
            request.binding.assign(arguments.begin() + long(i) + 1, arguments.end());
            if (request.binding.size() > 2) {
                error = "--tmux-binding takes a configure name and a key, no more";
                return false;
            }
            break;
        }
        if (argument == POPUP_OPTION) {
            if (i + 1 == arguments.size()) {
                error = "--tmux needs the pane, as #{pane_id} gives it: --tmux %3";
                return false;
            }
            request.kind = TmuxRequest::POPUP;
            // Stepping over the pane keeps it from being taken as a configure name. Its form is
            // checked later, by find_tmux_pane.
            request.pane = arguments[++i];
            continue;
        }
        kept.push_back(argument);
    }
    if (request.kind == TmuxRequest::BINDING && !kept.empty()) {
        error = "--tmux-binding comes first: qdk --tmux-binding [NAME] [KEY]";
        return false;
    }
    if (request.kind == TmuxRequest::POPUP) {
        for (const std::string& argument : kept)
            if (argument == "/r") {
                error = "--tmux and /r exclude each other: the pop-up is tmux's own";
                return false;
            }
    }
    arguments = kept;
    return true;
}

void keep_names_from_here(std::vector<std::string>& arguments) {
    for (std::string& argument : arguments) {
        // Switches begin with "/" and are left alone; so are absolute paths, which need no change.
        // This must run before the directory is changed. A name without a file stays as typed.
        if (argument.empty() || argument[0] == '/') continue;
        std::string file = configure_file_of(argument);
        if (!file.empty()) argument = absolute_path(file);
    }
}

bool tmux_has_popups(const std::string& version) {
    // Leading words are skipped and atoi stops at the first non-digit: "next-3.4" gives 3 and 4,
    // "3.3a" gives 3 and 3. Without a dot the minor number is 0, so a plain "3" is too old.
    size_t digit = version.find_first_of("0123456789");
    if (digit == std::string::npos) return true;
    int major = atoi(version.c_str() + digit), minor = 0;
    size_t dot = version.find('.', digit);
    if (dot != std::string::npos) minor = atoi(version.c_str() + dot + 1);
    return major > 3 || (major == 3 && minor >= 2);
}

std::string find_tmux_pane(const std::string& pane, TmuxPane& found) {
    const char* inside = getenv("TMUX");
    if (!inside || !*inside) return "--tmux works inside tmux only (TMUX is not set)";
    if (!is_pane_id(pane))
        return "--tmux needs a pane id as #{pane_id} gives it (%3), not \"" + pane + "\"";
    // The path is asked for last, so a tab inside it does no harm: only the first two tabs split
    // the line.
    TmuxAnswer answer = run_tmux(
        {"display-message", "-p", "-t", pane, "#{pane_id}\t#{version}\t#{pane_current_path}"});
    if (!answer.started) return "cannot run tmux";
    if (answer.status != 0) return "tmux: " + first_line(answer.error);
    std::string line = answer.output.substr(0, answer.output.find('\n'));
    size_t tab = line.find('\t');
    // In "%3", tab, "3.4", tab, "/src" the tabs stand at 2 and 6, so the version is the 6 - 2 - 1
    // = 3 characters from 3 on and the path starts at 7.
    size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    std::string id = line.substr(0, tab);
    std::string version = tab == std::string::npos ? "" : line.substr(tab + 1, second - tab - 1);
    // A tmux too old to know the version's format gives it from tmux -V.
    if (version.empty()) version = version_of(run_tmux({"-V"}).output);
    if (!tmux_has_popups(version))
        return "tmux " + version + " has no pop-ups: display-popup came with tmux 3.2";
    // A zero exit status is not enough: the id must come back as asked. The version is checked
    // first, so an old tmux is named as the cause. found is filled in only when every check has
    // passed.
    if (id != pane || second == std::string::npos) return "tmux has no pane " + pane;
    found.id = id;
    found.directory = line.substr(second + 1);
    return "";
}

std::vector<std::vector<std::string>> tmux_key_commands(const std::string& pane,
                                                        const std::vector<Key>& keys,
                                                        const KeyTable& table,
                                                        std::vector<Key>& untyped) {
    KeyRuns runs(pane);
    for (const Key& key : keys) {
        TmuxKey typed = tmux_key(key, table);
        if (typed.kind == TmuxKey::NONE) untyped.push_back(key);
        else runs.add(typed);
    }
    return runs.finish();
}

std::string type_into_pane(const std::string& pane, const std::vector<Key>& keys,
                           const KeyTable& table) {
    std::vector<Key> untyped;
    std::string refused;
    // The runs go in order and stop at the first failure, so no later keys land after a gap. Keys
    // from earlier runs have been typed by then and stay typed.
    for (const std::vector<std::string>& run : tmux_key_commands(pane, keys, table, untyped)) {
        TmuxAnswer answer = run_tmux(run);
        if (answer.started && answer.status == 0) continue;
        refused = "qdk: tmux did not type the keys into pane " + pane + ": " +
                  (answer.started ? first_line(answer.error) : "cannot run tmux");
        break;
    }
    // Reported only when tmux took every run; the keys that could be sent are then already in the
    // pane.
    if (refused.empty() && !untyped.empty())
        refused = "qdk: no terminal sends these keys, so they were not typed into pane " + pane +
                  ": " + key_names(untyped);
    return refused;
}

std::string tmux_key_of_hot_key(uint16_t scan, uint16_t mask, std::string& error) {
    constexpr uint16_t UNSEEN_LOCKS = 0x10 | 0x40 | 0x80;   // Scroll Lock, Caps Lock, Insert
    if (mask & UNSEEN_LOCKS) {
        error = "the hot key needs Scroll Lock, Caps Lock or Insert, which tmux cannot see; "
                "name a key";
        return "";
    }
    // Scan codes 59 to 68 are F1 to F10 (68 - 58 = 10); 87 and 88 are F11 and F12 (88 - 76 = 12).
    // 0 stands for any other key.
    int number = scan >= 59 && scan <= 68 ? scan - 58 : scan == 87 || scan == 88 ? scan - 76 : 0;
    if (number == 0) {
        error = "the hot key's scan code " + std::to_string(scan) +
                " is no function key; name a key";
        return "";
    }
    return tmux_modifiers(uint8_t(mask)) + "F" + std::to_string(number);
}

// A format for the smaller of size and the client's measure: tmux opens no
// pop-up larger than its client, and the view shows the menus in a smaller one.
std::string at_most(int size, const char* measure) {
    // With 80 and client_width the result is "#{?#{e|<:#{client_width},80},#{client_width},80}": a
    // client 60 wide gives 60, one 120 wide gives 80.
    std::string value = "#{" + std::string(measure) + "}", limit = std::to_string(size);
    return "#{?#{e|<:" + value + "," + limit + "}," + value + "," + limit + "}";
}

// display-popup expands no formats in its command, so the binding hands the
// whole command to run-shell -C, which expands #{pane_id} and then runs it as
// a tmux command on the client the key was pressed at. The command's words
// go to the program as they stand, without a shell.
std::string tmux_binding_line(const std::string& program, const std::string& configure,
                              const std::string& key, std::string& error) {
    for (const std::string& text : {program, configure, key}) {
        if (!has_control(text)) continue;
        error = "\"" + text + "\" holds a control character, which a line of tmux.conf cannot";
        return "";
    }
    if (key.empty() || key.find(' ') != std::string::npos) {
        error = "\"" + key + "\" is no tmux key";
        return "";
    }
    // The doubled -E closes the pop-up only when the program exits with 0, which is why
    // hand_over_keys sets 1 on failure. -B leaves out the border, so the whole size goes to the
    // program's screen.
    std::string popup = "display-popup -EE -B -w " + at_most(SCREEN_COLUMNS, "client_width") +
                        " -h " + at_most(SCREEN_ROWS, "client_height") + " --";
    // The layers are undone in reverse. /a#b/qdk becomes "/a##b/qdk" here, and its quotes are
    // escaped when the whole command is quoted below. tmux.conf removes the outer quotes, the
    // format turns "##" into "#", and the second parse removes the inner quotes.
    for (const std::string& word : {program, configure})
        if (!word.empty()) popup += " " + tmux_quoted(format_escaped(word));
    // Left unescaped on purpose, so that it expands when the key is pressed, to the pane it was
    // pressed in.
    popup += " --tmux #{pane_id}";
    return "bind-key -n " + (plain_word(key) ? key : tmux_quoted(key)) + " run-shell -C " +
           tmux_quoted(popup);
}

int print_tmux_binding(const std::vector<std::string>& binding, const std::string& program) {
    std::string name, key;
    if (binding.size() == 2) {
        name = binding[0];
        key = binding[1];
    } else if (binding.size() == 1) {
        // An existing configure file wins over a key: with F5.qdc in the directory, "F5" is a
        // name. A word that is neither is taken as a name.
        bool is_key = configure_file_of(binding[0]).empty() && looks_like_key(binding[0]);
        (is_key ? key : name) = binding[0];
    }
    if (name.empty()) return HotKeyReader::print_line(program, "", key.empty() ? DEFAULT_KEY : key);
    // The configure file as qdk finds it from any directory the pop-up starts in.
    std::string file = configure_file_of(name);
    // A name without a file is still passed on, so that the program itself says what is wrong with
    // it.
    std::string shown = file.empty() ? name : absolute_path(file);
    static HotKeyReader reader;
    // The fields must be set before program_main, since the reader's wait_key prints from them and
    // ends the process.
    reader.name = shown;
    reader.key = key;
    reader.program = program;
    vpc::attach_host(&reader);
    std::string argument = configure_argument(shown);
    const char* arguments[] = {argument.c_str()};
    program_main(1, arguments);
    // The program ended before its start box: what it wrote says why.
    std::string said = cp437_text_to_utf8(vpc::machine().standard_output);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    return HotKeyReader::report(shown + ": " + (said.empty() ? "not loaded" : said));
}

TmuxPopupHost::TmuxPopupHost(const std::string& pane) : pane_(pane) {}

// Changes nothing itself, so wait_key, key_ready and present can each ask about the same screen.
// The flag stops Return from being given again while the start box text is still on the screen.
uint16_t unseen_answer(bool start_box_answered) {
    if (!start_box_answered && screen_shows(START_BOX_TEXT)) return KEY_ENTER;
    if (screen_shows(QUIT_DIALOG_TITLE) && screen_shows(QUIT_DIALOG_RETURN) &&
        !screen_shows(UNSAVED_NOTE))
        return typed_key('q');
    return 0;
}

vpc::KeyEvent TmuxPopupHost::wait_key() {
    if (uint16_t answer = unseen_answer(start_box_answered_)) {
        // Return can only mean the start box here, as the quit dialog is answered with "q". This
        // is the one place the flag is set; key_ready only looks.
        if (answer == KEY_ENTER) start_box_answered_ = true;
        return {answer, NUM_LOCK};
    }
    return TerminalHost::wait_key();
}

bool TmuxPopupHost::key_ready() {
    // Must agree with wait_key: a program that polls before it reads would otherwise never collect
    // the unseen answer.
    return unseen_answer(start_box_answered_) != 0 || TerminalHost::key_ready();
}

void TmuxPopupHost::present() {
    // A box about to be answered is not drawn, so it does not flash up in the pop-up.
    if (unseen_answer(start_box_answered_) == 0) TerminalHost::present();
}

std::string TmuxPopupHost::hand_over_keys(const std::vector<Key>& keys, const KeyTable& table,
                                          int& code) {
    std::string refused = type_into_pane(pane_, keys, table);
    if (!refused.empty()) code = 1;
    return refused;
}

void TmuxPopupHost::before_exit(bool left_on_screen) {
    if (!left_on_screen) return;
    fputs("qdk: a key closes the pop-up", stdout);
    // The note has no newline, so it must be flushed before the read below blocks.
    fflush(stdout);
    struct termios modes, one_key;
    bool changed = tcgetattr(STDIN_FILENO, &modes) == 0;
    if (changed) {
        one_key = modes;
        // Without line mode and echo a single key is enough and does not show; VMIN 1 and VTIME 0
        // make read wait for one byte without a time limit. If standard input is no terminal, its
        // modes are left alone.
        one_key.c_lflag &= tcflag_t(~(ICANON | ECHO));
        one_key.c_cc[VMIN] = 1;
        one_key.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &one_key);
    }
    char byte;
    // Only an interrupted read is repeated; end of input or another error ends the wait as a key
    // does.
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
    if (changed) tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

}  // namespace terminal
