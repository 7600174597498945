// What the terminal emulator (libvterm 0.1.4, the version Debian ships) is fed
// of a child's output: the same bytes, with the few forms that would corrupt
// its memory or hang it made harmless, so that a child may write anything:
//
// - a control sequence with more parameters than the emulator holds (16) is
//   cancelled; a parameter beyond 65535 counts as 65535;
// - repeat (CSI n b) is done here, as n copies (at most a row's width) of the
//   character printed just before it; with no character just before, it is
//   dropped (the emulator would loop for ever);
// - a C1 control written as a UTF-8 character (U+0080 to U+009F), which the
//   emulator prints with a width of -1, becomes the replacement character;
// - after 32 combining marks on one character the rest are dropped (each one
//   costs the emulator a pass over all the marks before it);
// - a restored cursor (ESC 8) saved on a larger screen is put back on it;
// - a soft reset (CSI ! p), which the emulator ignores, is done for it: the
//   modes that change how text lands, the character sets, the pen and the
//   margins put back as a terminal puts them back;
// - a device control string goes to the emulator only when it is one of the
//   status requests it answers (it crashes on any other request).
//
// - a broken UTF-8 character (cut short, a stray continuation byte, FEh,
//   FFh) reaches the emulator as the replacement character it would show,
//   never as the broken bytes: its decoder overruns its buffer on some.
//
// It follows the emulator's parser byte for byte, so a sequence split across
// reads is one sequence here too. A UTF-8 character is held until it is
// whole, as the emulator's decoder would hold it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace terminal {

// The first byte from at on (length when there is none) that is a control
// (below 20h, or 7Fh) or, unless eight_bit, one of 80h and above: where a run
// of text ends. Eight bytes are looked at a time.
size_t text_end(const char* bytes, size_t at, size_t length, bool eight_bit);

class EmulatorGuard {
public:
    // Appends to out what the emulator is to be fed for the child's bytes;
    // with stop_between, stops after the first byte at which the output is
    // between characters and sequences (at once when it is already).
    // Returns how many bytes it took.
    // Where runs is given, the runs of plain ASCII text (printable, outside
    // every sequence, as out holds them) that print as themselves, with
    // neither insert nor origin mode on, and with no other character since
    // the last control or sequence, are added to it.
    struct TextRun {
        size_t at, length;   // in out
    };
    size_t filter(const char* bytes, size_t length, std::string& out, bool stop_between = false,
                  std::vector<TextRun>* runs = nullptr);
    // Ends the escape sequence the output is in, if any, for the emulator
    // (appending what ends it there to out); the rest of it, as it comes, is
    // dropped. Bytes of our own may then go to the emulator.
    void abandon(std::string& out);
    // The width of the emulator's screen: the most a repeat prints.
    void set_columns(int columns) { columns_ = columns; }
    // Whether the output so far ends outside every escape sequence.
    bool between_sequences() const { return state_ == State::TEXT; }
    // Whether it also ends between two characters (no UTF-8 character begun).
    bool between_characters() const { return state_ == State::TEXT && held_length_ == 0; }
    // Whether the output is in the rest of a sequence that abandon() ended.
    bool dropping() const {
        return state_ == State::CSI_DROPPED || state_ == State::ESCAPE_DROPPED ||
               (state_ == State::STRING && control_string_ && request_length_ > int(sizeof request_));
    }

    // The modes of the terminal that change how text lands, as the output
    // set them (the emulator keeps them to itself): what a drawing of our own
    // sets aside and puts back.
    struct Modes {
        bool insert = false, origin = false, autowrap = true;
        int shift = 0;                // the set in use: G0 to G3 (SI, SO, LS2, LS3)
        char sets[4] = {'B', 'B', 'B', 'B'};   // the character sets designated G0 to G3
        // Whether printable ASCII prints as itself.
        bool plain_ascii() const { return sets[shift] == 'B'; }
        int top_margin = 0, left_margin = 0;   // of the scrolling region, from 0
        // Top and bottom, left and right margins other than the screen's
        // edges may be set: the scrolling region is then not the whole screen.
        bool row_margins_set = false, column_margins_set = false;
        bool margins_set() const { return row_margins_set || column_margins_set; }
        // A double-width or double-height line was made since the last full
        // reset: rows may then hold more or less text than a line (libvterm
        // moves the lines' widths with the rows as they scroll).
        bool double_lines = false;
    };
    const Modes& modes() const { return modes_; }
    // The terminal's scrolling margins are the whole screen again (a resize).
    void margins_reset() {
        modes_.top_margin = modes_.left_margin = 0;
        modes_.row_margins_set = modes_.column_margins_set = false;
    }

    static constexpr int MOST_SEPARATORS = 15;   // 16 parameters
    static constexpr long MOST_PARAMETER = 65535;
    static constexpr int MOST_MARKS = 32;

private:
    enum class State : uint8_t {
        TEXT, ESCAPE, CSI_LEADER, CSI_PARAMETERS, CSI_INTERMEDIATE, CSI_DROPPED, STRING,
        STRING_ESCAPE, ESCAPE_DROPPED
    };
    void take(uint8_t c, std::string& out);
    void text(uint8_t c, std::string& out);
    void character_done(std::string& out);
    void release_held(std::string& out);
    void printed(const char* bytes, int length);
    void escape(uint8_t c, std::string& out);
    void sequence(uint8_t c, std::string& out);
    void end_parameter(std::string& out);
    void repeat(std::string& out);
    void end_string(std::string& out);
    void follow_modes(uint8_t final_byte, std::string& out);
    void drop_string();

    State state_ = State::TEXT;
    int columns_ = 80;
    // The escape or control sequence being read.
    int intermediates_ = 0;
    bool leader_ = false;
    int separators_ = 0;
    long parameter_ = -1;   // the digits read of the current parameter; -1: none
    long first_parameter_ = -1;
    long parameters_[MOST_SEPARATORS + 1] = {};   // the parameters read, -1 for one left out
    int parameter_count_ = 0;
    char first_intermediate_ = 0;
    Modes modes_;
    bool character_before_ = false;   // a character was printed just before it began
    // A device control string, held until its end; longer than any request
    // the emulator answers when its length is beyond the buffer.
    bool control_string_ = false;
    char request_[4] = {};
    int request_length_ = 0;
    // Text: a UTF-8 character not yet whole, and the last one printed.
    char held_[6] = {};
    int held_length_ = 0, held_expected_ = 0;
    char last_[6] = {};
    int last_length_ = 0;
    bool after_character_ = false;   // the last thing written was a printed character
    int marks_ = 0;                  // combining marks on the last character
    // The text since the last control or sequence holds a character beyond
    // ASCII: libvterm reads the rest of it with the UTF-8 decoder.
    bool eight_bit_text_ = false;
};

}  // namespace terminal
