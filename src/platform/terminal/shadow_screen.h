// The resident shell's screen at full fidelity: the cells of the main and the
// alternate screen, each with its characters (a base and its combining
// marks), its colours and attributes, kept from what libvterm's state layer
// reports, cell for cell as libvterm's own screen layer keeps them. One thing
// more: a run of plain ASCII text can be written into a row directly, which
// costs a fraction of what the state layer spends on each character (its
// decoding, width lookup and callback), so that a shell's flood of text keeps
// its shadow at little cost.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <vterm.h>

#include <vector>

namespace terminal {

class ShadowScreen {
public:
    // A screen of rows x columns, both buffers blank.
    void open(int rows, int columns);

    // What the state layer reports, done to the cells.
    void put_glyph(const VTermGlyphInfo& glyph, VTermPos at);
    void move(VTermRect destination, VTermRect source);
    void erase(VTermRect rect, bool selective, const VTermState* state);
    void set_pen(VTermAttr attribute, const VTermValue& value);
    void use_alternate(bool on) { alternate_ = on; }
    void set_reverse(bool on) { reverse_ = on; }
    // A new size: on the main screen, when rows go, the rows below the
    // cursor that hold nothing go first, then the top ones scroll off
    // (delta->row says how far the cursor moves); new cells are blank.
    void resize(int rows, int columns, VTermPos cursor, VTermPos* delta);
    void set_line_info(int row, const VTermLineInfo& now, const VTermLineInfo& before,
                       const VTermState* state);

    // Printable ASCII, written from row, column on in the pen, as the state
    // layer would put each as a glyph of width 1 (the caller has seen that
    // it fits on the row, no insert mode is on and the characters print as
    // themselves).
    void put_text(int row, int column, const char* text, size_t length, bool protected_cell);

    // A cell as libvterm's screen gives it (vterm_screen_get_cell).
    VTermScreenCell cell(int row, int column) const;
    // The first character of the second cell of a wide character.
    static constexpr uint32_t WIDE_RIGHT_HALF = 0xFFFFFFFF;

private:
    struct Pen {
        VTermColor foreground, background;
        unsigned bold : 1, underline : 2, italic : 1, blink : 1, reverse : 1, strike : 1, font : 4;
        unsigned protected_cell : 1, dwl : 1, dhl : 2;
    };
    struct Cell {
        uint32_t chars[VTERM_MAX_CHARS_PER_CELL];
        Pen pen;
    };
    std::vector<Cell>& buffer() { return buffers_[alternate_ ? 1 : 0]; }
    const Cell& at(int row, int column) const {
        return buffers_[alternate_ ? 1 : 0][size_t(row * columns_ + column)];
    }
    Cell& at(int row, int column) { return buffer()[size_t(row * columns_ + column)]; }
    bool blank_row(int row) const;

    int rows_ = 0, columns_ = 0;
    std::vector<Cell> buffers_[2];
    bool alternate_ = false, reverse_ = false;
    Pen pen_ = {};
};

}  // namespace terminal
