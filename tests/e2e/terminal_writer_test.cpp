// The terminal writer that the byte benchmark measures, checked for what it
// shows: its updates are fed to a terminal emulator (libvterm), which after
// every update must show exactly the 80 x 25 cells and the cursor drawn. The
// terminal types cover 16, 8 and no colours, with and without erasing in the
// background colour (bce), a last cell that scrolls when written (no xenl),
// padding in the strings, and a terminal larger than the screen; and, for a
// locale whose character set is not UTF-8, the box lines through the
// terminal's alternate character set and the rest in ASCII.
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vterm.h>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_writer.h"
#include "platform/terminal/terminfo.h"

namespace {

using terminal::Capabilities;

constexpr int CELLS = SCREEN_COLUMNS * SCREEN_ROWS;
constexpr int ANSI_OF_CGA[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint16_t HIDDEN = 0x2000, UNDERLINE = 0x0607, BLOCK = 0x000F;

class Emulator {
public:
    Emulator(int rows, int columns, bool utf8 = true) : rows_(rows), columns_(columns) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, utf8);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks callbacks = {
            nullptr, nullptr, nullptr, &Emulator::on_property, nullptr, nullptr, nullptr, nullptr};
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    void feed(const std::string& bytes) {
        std::string split = split_private_modes(bytes);
        vterm_input_write(vt_, split.data(), split.size());
    }
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        return cell;
    }
    VTermPos cursor() const {
        VTermPos position;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
        return position;
    }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    bool cursor_visible = true;
    bool cursor_blinking = false;

private:
    // libvterm 0.1 takes only the first mode of "\E[?12;25h" (the block
    // cursor of xterm's cvvis); xterm takes them all: the emulator is given
    // them one by one.
    static std::string split_private_modes(const std::string& bytes) {
        std::string out;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes.compare(i, 3, "\x1B[?") == 0) {
                size_t end = bytes.find_first_not_of("0123456789;", i + 3);
                if (end != std::string::npos && (bytes[end] == 'h' || bytes[end] == 'l')) {
                    std::string modes = bytes.substr(i + 3, end - i - 3);
                    size_t start = 0;
                    for (size_t semicolon; (semicolon = modes.find(';', start)) != std::string::npos;
                         start = semicolon + 1)
                        out += "\x1B[?" + modes.substr(start, semicolon - start) + bytes[end];
                    out += "\x1B[?" + modes.substr(start) + bytes[end];
                    i = end;
                    continue;
                }
            }
            out += bytes[i];
        }
        return out;
    }
    static int on_property(VTermProp property, VTermValue* value, void* self) {
        if (property == VTERM_PROP_CURSORVISIBLE)
            static_cast<Emulator*>(self)->cursor_visible = value->boolean;
        if (property == VTERM_PROP_CURSORBLINK)
            static_cast<Emulator*>(self)->cursor_blinking = value->boolean;
        return 1;
    }
    int rows_, columns_;
    VTerm* vt_;
    VTermScreen* screen_;
};

int indexed(const VTermColor& colour) {
    if (colour.type & (VTERM_COLOR_DEFAULT_FG | VTERM_COLOR_DEFAULT_BG)) return -1;
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
}

// The glyphs a terminal without UTF-8 shows for the PC's line characters:
// those of the VT100 line set, single lines for double ones; and the shades
// as its checkerboard.
struct LineGlyph {
    const char* codes;
    char32_t glyph;
};
constexpr LineGlyph LINE_GLYPHS[] = {
    {"\xB3\xBA", U'\u2502'},                 {"\xC4\xCD", U'\u2500'},
    {"\xDA\xC9\xD5\xD6", U'\u250C'},        {"\xBF\xBB\xB7\xB8", U'\u2510'},
    {"\xC0\xC8\xD3\xD4", U'\u2514'},        {"\xD9\xBC\xBD\xBE", U'\u2518'},
    {"\xC3\xCC\xC6\xC7", U'\u251C'},        {"\xB4\xB9\xB5\xB6", U'\u2524'},
    {"\xC2\xCB\xD1\xD2", U'\u252C'},        {"\xC1\xCA\xCF\xD0", U'\u2534'},
    {"\xC5\xCE\xD7\xD8", U'\u253C'},        {"\xB0\xB1\xB2", U'\u2592'},
};
// And the nearest ASCII of some others.
constexpr struct {
    uint8_t code;
    char ascii;
} NEAREST_ASCII[] = {
    {0x02, '*'}, {0x81, 'u'}, {0x82, 'e'}, {0x8E, 'A'}, {0x9C, 'L'}, {0xA4, 'n'}, {0xDB, '#'},
    {0xE1, 'B'}, {0xE3, 'p'}, {0xF1, '+'}, {0xF8, 'o'}, {0xFF, ' '}, {0x00, ' '}, {0x7F, '^'},
};

// "" when a glyph is one that the code may show as: its own in UTF-8;
// else its line glyph, itself for ASCII, the nearest ASCII named above,
// and some printable ASCII for every other code.
std::string glyph_difference(uint8_t code, char32_t glyph, bool utf8) {
    char32_t expected = utf8 ? terminal::cp437_to_unicode(code) : 0;
    if (!utf8) {
        for (const LineGlyph& line : LINE_GLYPHS)
            if (code >= 0x80 && strchr(line.codes, char(code))) expected = line.glyph;
        for (const auto& nearest : NEAREST_ASCII)
            if (nearest.code == code) expected = char32_t(nearest.ascii);
        if (code >= 0x20 && code < 0x7F) expected = code;
        if (!expected) {
            if (glyph >= 0x20 && glyph < 0x7F) return "";
            return " glyph " + std::to_string(long(glyph)) + " for code " + std::to_string(code) +
                   ", not printable ASCII";
        }
    }
    if (glyph == expected) return "";
    return " glyph " + std::to_string(long(glyph)) + " for " + std::to_string(long(expected));
}

// "" when the emulator's cell shows the CGA cell as the terminal's colours
// can; else how it differs. A blank shows only its background.
std::string difference(const VTermScreenCell& got, uint8_t character, uint8_t attribute,
                       Capabilities::Colours colours, bool utf8) {
    char32_t glyph = got.chars[0] ? got.chars[0] : U' ';
    bool blank = terminal::cp437_to_unicode(character) == U' ' || (!utf8 && character == 0xFF);
    int foreground = attribute & 15, background = attribute >> 4 & 7;
    int fg = -1, bg = -1;
    bool bold = false, reverse = false, blink = attribute & 0x80;
    switch (colours) {
    case Capabilities::COLOURS_16:
        fg = ANSI_OF_CGA[foreground & 7] | (foreground & 8);
        bg = ANSI_OF_CGA[background];
        break;
    case Capabilities::COLOURS_8:
        fg = ANSI_OF_CGA[foreground & 7];
        bg = ANSI_OF_CGA[background];
        bold = foreground & 8;
        break;
    case Capabilities::COLOURS_NONE:
        bold = foreground & 8;
        reverse = background > (foreground & 7);
        break;
    }
    std::string out;
    auto differs = [&](const char* what, long want, long have) {
        if (want != have)
            out += std::string(" ") + what + " " + std::to_string(have) + " for " + std::to_string(want);
    };
    out += glyph_difference(character, glyph, utf8);
    differs("background", bg, indexed(got.bg));
    differs("reverse", reverse, got.attrs.reverse);
    if (!blank) {
        differs("foreground", fg, indexed(got.fg));
        differs("bold", bold, got.attrs.bold);
        differs("blink", blink, got.attrs.blink);
    }
    return out;
}

// A deterministic stream of numbers for the screens.
struct Random {
    uint32_t state;
    uint32_t next(uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    }
};

struct Frame {
    uint8_t cells[CELLS * 2];
    uint16_t cursor_position, cursor_shape;
};

void fill(Frame& frame, int top, int left, int bottom, int right, uint8_t character,
          uint8_t attribute) {
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            frame.cells[(row * SCREEN_COLUMNS + column) * 2] = character;
            frame.cells[(row * SCREEN_COLUMNS + column) * 2 + 1] = attribute;
        }
    }
}

// Screens as a program draws them: a blank desktop, boxes opening and
// closing, a highlight moving, text in every colour, blinking and bright
// cells, all 256 codes, the last column and the last cell, and now and then
// a screen of nothing but noise.
std::vector<Frame> frames() {
    std::vector<Frame> all;
    Random random{12345};
    Frame frame;
    fill(frame, 0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1, ' ', 0x07);
    frame.cursor_position = 0x0000;
    frame.cursor_shape = UNDERLINE;
    all.push_back(frame);
    for (int code = 0; code < 256; ++code)
        fill(frame, 2 + code / 64, 8 + code % 64, 2 + code / 64, 8 + code % 64, uint8_t(code), 0x1E);
    all.push_back(frame);
    static const uint16_t SHAPES[] = {HIDDEN, UNDERLINE, BLOCK};
    for (int step = 0; step < 60; ++step) {
        switch (random.next(7)) {
        case 0: {   // a box of blanks or of one glyph
            int top = int(random.next(SCREEN_ROWS)), left = int(random.next(SCREEN_COLUMNS));
            int bottom = top + int(random.next(uint32_t(SCREEN_ROWS - top)));
            int right = left + int(random.next(uint32_t(SCREEN_COLUMNS - left)));
            uint8_t character = random.next(2) ? ' ' : uint8_t(random.next(256));
            fill(frame, top, left, bottom, right, character, uint8_t(random.next(256)));
            break;
        }
        case 1: {   // a highlight moves down one row
            int row = int(random.next(SCREEN_ROWS - 1)), left = int(random.next(60));
            fill(frame, row, left, row, left + 15, 'x', 0x1E);
            fill(frame, row + 1, left, row + 1, left + 15, 'y', 0x30);
            break;
        }
        case 2:   // scattered cells
            for (int i = 0; i < 40; ++i) {
                int at = int(random.next(CELLS));
                frame.cells[at * 2] = uint8_t(random.next(256));
                frame.cells[at * 2 + 1] = uint8_t(random.next(256));
            }
            break;
        case 3:   // the last column, the last cell among them
            for (int row = 0; row < SCREEN_ROWS; ++row)
                if (random.next(2))
                    fill(frame, row, SCREEN_COLUMNS - 1, row, SCREEN_COLUMNS - 1,
                         uint8_t(random.next(256)), uint8_t(random.next(256)));
            fill(frame, SCREEN_ROWS - 1, SCREEN_COLUMNS - 2, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1,
                 uint8_t('A' + random.next(26)), uint8_t(random.next(256)));
            break;
        case 4: {   // the same text turning bright, blinking and back
            int row = int(random.next(SCREEN_ROWS));
            uint8_t attribute = uint8_t(random.next(8) | (random.next(2) ? 0x08 : 0) |
                                        (random.next(2) ? 0x80 : 0) | random.next(8) << 4);
            for (int column = 10; column < 30; ++column)
                frame.cells[(row * SCREEN_COLUMNS + column) * 2 + 1] = attribute;
            break;
        }
        case 5:   // nothing changes but the cursor
            break;
        case 6:   // noise
            if (random.next(4) == 0)
                for (uint8_t& byte : frame.cells) byte = uint8_t(random.next(256));
            break;
        }
        frame.cursor_position = uint16_t(random.next(SCREEN_ROWS) << 8 | random.next(SCREEN_COLUMNS));
        frame.cursor_shape = SHAPES[random.next(3)];
        all.push_back(frame);
    }
    return all;
}

struct TerminalCase {
    const char* type;
    int rows, columns;
    bool utf8 = true;
};

const TerminalCase TERMINALS[] = {
    {"xterm-256color", 25, 80},   // 16 colours, bce
    {"xterm-256color", 30, 100},  // larger than the screen
    {"xterm", 25, 80},            // 8 colours, bold for bright
    {"linux", 25, 80},            // 8 colours, sgr0 with SI
    {"tmux-256color", 25, 80},    // 16 colours, no bce
    {"screen", 30, 90},           // 8 colours, no bce, larger
    {"ansi", 25, 80},             // no xenl and no rmam: the last cell scrolls
    {"vt100", 25, 80},            // no colours, padding in the strings
    {"vt100", 26, 81},
    // Without UTF-8: the line characters switched on and off around each run
    {"xterm-256color", 25, 80, false},   // by designating G0, reset by sgr0
    {"linux", 25, 80, false},            // by a mode that sgr0 leaves on
    {"screen", 30, 90, false},           // by SO and SI, SI in sgr0
    {"vt100", 25, 80, false},            // once G1 is set up (enacs)
};

class WriterInEmulator : public testing::TestWithParam<TerminalCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(terminal::terminfo::load(GetParam().type, STDERR_FILENO))
            << "no terminfo entry for " << GetParam().type;
        capabilities_ = Capabilities::from_terminfo();
        capabilities_.utf8 = GetParam().utf8;
        // Where the terminal's very visible cursor looks unlike its normal
        // one to the emulator (xterm's blinks), the shape drawn can be told.
        Emulator normal(GetParam().rows, GetParam().columns, GetParam().utf8);
        normal.feed(capabilities_.cursor_normal);
        Emulator block(GetParam().rows, GetParam().columns, GetParam().utf8);
        block.feed(capabilities_.cursor_normal + capabilities_.cursor_block);
        shapes_differ_ = normal.cursor_blinking != block.cursor_blinking;
        block_blinks_ = block.cursor_blinking;
    }

    // Draws a frame and checks what the emulator shows: the 80 x 25 cells
    // with their top left at row top, column left, nothing around them.
    void draw_and_check(terminal::TerminalWriter& writer, Emulator& emulator, const Frame& frame,
                        int number, int top = 0, int left = 0) {
        std::string bytes;
        writer.draw(frame.cells, frame.cursor_position, frame.cursor_shape, bytes);
        if (!GetParam().utf8) {
            for (char byte : bytes)
                ASSERT_LT(uint8_t(byte), 0x80) << "frame " << number << ": a byte beyond ASCII";
        }
        emulator.feed(bytes);
        int wrong = 0;
        for (int row = 0; row < emulator.rows(); ++row) {
            for (int column = 0; column < emulator.columns(); ++column) {
                VTermScreenCell got = emulator.cell(row, column);
                std::string error;
                int cell_row = row - top, cell_column = column - left;
                if (cell_row >= 0 && cell_row < SCREEN_ROWS && cell_column >= 0 &&
                    cell_column < SCREEN_COLUMNS) {
                    int at = (cell_row * SCREEN_COLUMNS + cell_column) * 2;
                    error = difference(got, frame.cells[at], frame.cells[at + 1],
                                       capabilities_.colours, GetParam().utf8);
                } else if ((got.chars[0] && got.chars[0] != U' ') || indexed(got.bg) != -1) {
                    error = " drawn beyond the screen";
                }
                if (!error.empty() && ++wrong <= 5)
                    ADD_FAILURE() << "frame " << number << ", row " << row << ", column " << column
                                  << ":" << error;
            }
        }
        ASSERT_EQ(wrong, 0) << "frame " << number;
        bool visible = !(frame.cursor_shape & HIDDEN);
        if (!capabilities_.cursor_hidden.empty()) {
            EXPECT_EQ(emulator.cursor_visible, visible) << "frame " << number;
        }
        if (visible && shapes_differ_) {
            bool block = (frame.cursor_shape >> 8) <= 2;
            EXPECT_EQ(emulator.cursor_blinking, block ? block_blinks_ : !block_blinks_)
                << "frame " << number << ": the cursor's shape";
        }
        if (visible) {
            VTermPos cursor = emulator.cursor();
            EXPECT_EQ(cursor.row, top + (frame.cursor_position >> 8)) << "frame " << number;
            EXPECT_EQ(cursor.col, left + (frame.cursor_position & 0xFF)) << "frame " << number;
        }
        // Drawn again, the same frame costs nothing: no reset, no move.
        std::string again;
        writer.draw(frame.cells, frame.cursor_position, frame.cursor_shape, again);
        EXPECT_EQ(again, "") << "frame " << number;
    }

    Capabilities capabilities_;
    bool shapes_differ_ = false, block_blinks_ = false;
};

TEST_P(WriterInEmulator, ShowsEveryFrameExactly) {
    Emulator emulator(GetParam().rows, GetParam().columns, GetParam().utf8);
    terminal::TerminalWriter writer(capabilities_);
    writer.resize(GetParam().rows, GetParam().columns);
    std::vector<Frame> all = frames();
    for (size_t i = 0; i < all.size(); ++i) draw_and_check(writer, emulator, all[i], int(i));
}

TEST_P(WriterInEmulator, RepaintsInFullAfterTheNoteAndAfterForgetting) {
    Emulator emulator(GetParam().rows, GetParam().columns, GetParam().utf8);
    terminal::TerminalWriter writer(capabilities_);
    writer.resize(GetParam().rows, GetParam().columns);
    std::vector<Frame> all = frames();
    draw_and_check(writer, emulator, all[1], 1);
    std::string note;
    writer.note("too small", note);
    emulator.feed(note);
    if (!capabilities_.cursor_hidden.empty()) {
        EXPECT_FALSE(emulator.cursor_visible);
    }
    draw_and_check(writer, emulator, all[1], 1);
    // What the terminal showed was lost (the terminal was given back for a
    // while): the writer draws it all again, whatever is on the terminal.
    emulator.feed("garbage\x1B[7m over it\x1B[5;5Hand more");
    writer.forget();
    draw_and_check(writer, emulator, all[2], 2);
}

// The screen centred in a larger terminal, and placed at its bottom right
// (where the last cell is the terminal's own last cell): every frame lands
// at its place, moves counted from there and nothing drawn around it.
TEST_P(WriterInEmulator, DrawsTheScreenAtAPlaceInALargerTerminal) {
    struct Place {
        int rows, columns, top, left;
    };
    for (Place place : {Place{GetParam().rows + 7, GetParam().columns + 21, 3, 10},
                        Place{GetParam().rows + 3, GetParam().columns + 3, GetParam().rows + 3 - 25,
                              GetParam().columns + 3 - 80}}) {
        SCOPED_TRACE(std::to_string(place.top) + ", " + std::to_string(place.left));
        Emulator emulator(place.rows, place.columns, GetParam().utf8);
        terminal::TerminalWriter writer(capabilities_);
        writer.resize(place.rows, place.columns);
        writer.set_origin(place.top, place.left);
        std::vector<Frame> all = frames();
        for (size_t i = 0; i < all.size(); ++i)
            draw_and_check(writer, emulator, all[i], int(i), place.top, place.left);
    }
}

// Cells of the terminal's own size (a shell's screen): every cell lands,
// the last row and column included, and a frame drawn again costs nothing.
TEST_P(WriterInEmulator, DrawsAGridOfTheTerminalsSize) {
    const int rows = GetParam().rows, columns = GetParam().columns;
    Emulator emulator(rows, columns, GetParam().utf8);
    terminal::TerminalWriter writer(capabilities_);
    writer.resize(rows, columns);
    writer.set_grid(rows, columns);
    Random random{777};
    std::vector<uint8_t> cells(size_t(rows * columns * 2));
    for (int frame = 0; frame < 4; ++frame) {
        // All new, then a few changed runs each time.
        int changes = frame == 0 ? rows * columns : 40;
        for (int i = 0; i < changes; ++i) {
            size_t at = frame == 0 ? size_t(i) : random.next(uint32_t(rows * columns));
            cells[at * 2] = uint8_t(0x20 + random.next(0x5F));
            cells[at * 2 + 1] = uint8_t(random.next(0x80));
        }
        uint16_t cursor = uint16_t((rows - 1) << 8 | (columns - 1));
        std::string bytes;
        writer.draw(cells.data(), cursor, 0x0607, bytes);
        emulator.feed(bytes);
        int wrong = 0;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                int at = (row * columns + column) * 2;
                std::string error = difference(emulator.cell(row, column), cells[size_t(at)],
                                               cells[size_t(at + 1)], capabilities_.colours,
                                               GetParam().utf8);
                if (!error.empty() && ++wrong <= 5)
                    ADD_FAILURE() << "frame " << frame << ", row " << row << ", column " << column
                                  << ":" << error;
            }
        ASSERT_EQ(wrong, 0) << "frame " << frame;
        std::string again;
        writer.draw(cells.data(), cursor, 0x0607, again);
        EXPECT_EQ(again, "") << "frame " << frame;
    }
}

std::string case_name(const testing::TestParamInfo<TerminalCase>& info) {
    std::string name = std::string(info.param.type) + "_" + std::to_string(info.param.columns) +
                       "x" + std::to_string(info.param.rows) + (info.param.utf8 ? "" : "_ascii");
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, WriterInEmulator, testing::ValuesIn(TERMINALS), case_name);

}  // namespace
