/*
 * Keeps a grid of character cells for the main and the alternate screen and changes it as terminal
 * events come in. Attribute changes gather in one pen, which later writes and erases copy into
 * cells, so a change has to arrive before the text it applies to. Both buffers share the pen and
 * one size, set by open and resize, while the other edits touch just the buffer in use. Reading a
 * cell back applies the reversal of the whole screen.
 */
#include "platform/terminal/shadow_screen.h"

#include <string.h>

#include <algorithm>

namespace terminal {

namespace {

// A rectangle wholly outside comes out with its end at or before its start, so callers must treat
// that as empty.
void clip(VTermRect& rect, int rows, int columns) {
    rect.start_row = std::max(rect.start_row, 0);
    rect.start_col = std::max(rect.start_col, 0);
    rect.end_row = std::min(rect.end_row, rows);
    rect.end_col = std::min(rect.end_col, columns);
}

}  // namespace

void ShadowScreen::open(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    pen_ = Pen{};
    for (std::vector<Cell>& cells : buffers_) cells.assign(size_t(rows * columns), Cell{});
    alternate_ = reverse_ = false;
}

void ShadowScreen::put_glyph(const VTermGlyphInfo& glyph, VTermPos position) {
    if (position.row < 0 || position.row >= rows_ || position.col < 0 || position.col >= columns_) return;
    Cell& cell = at(position.row, position.col);
    int i = 0;
    for (; i < VTERM_MAX_CHARS_PER_CELL && glyph.chars[i]; ++i) cell.chars[i] = glyph.chars[i];
    // A cell with every place taken has no closing 0, so readers must also stop at
    // VTERM_MAX_CHARS_PER_CELL.
    if (i < VTERM_MAX_CHARS_PER_CELL) cell.chars[i] = 0;
    cell.pen = pen_;
    cell.pen.protected_cell = glyph.protected_cell;
    cell.pen.dwl = glyph.dwl;
    cell.pen.dhl = glyph.dhl;
    // A wide glyph in the last column gets no right-half mark: at column 79 of 80 the mark would
    // land in the first cell of the next row.
    for (int column = 1; column < glyph.width && position.col + column < columns_; ++column)
        at(position.row, position.col + column).chars[0] = WIDE_RIGHT_HALF;
}

void ShadowScreen::put_text(int row, int column, const char* text, size_t length, bool protected_cell) {
    // Nothing is clipped here: row, column and length must already fit, or the writes run into the
    // next row or past the buffer.
    Cell* cell = &at(row, column);
    Pen pen = pen_;
    pen.protected_cell = protected_cell;
    pen.dwl = pen.dhl = 0;
    for (size_t i = 0; i < length; ++i) {
        // The rest of chars[] is not looked at past the first 0.
        cell[i].chars[0] = uint8_t(text[i]);
        cell[i].chars[1] = 0;
        memcpy(&cell[i].pen, &pen, sizeof pen);
    }
}

void ShadowScreen::move(VTermRect destination, VTermRect source) {
    clip(destination, rows_, columns_);
    clip(source, rows_, columns_);
    int rows = std::min(destination.end_row - destination.start_row, source.end_row - source.start_row);
    int columns = std::min(destination.end_col - destination.start_col, source.end_col - source.start_col);
    if (rows <= 0 || columns <= 0) return;
    // Rows are copied in the order that reads each one before it is overwritten. Moving rows 0-2
    // down to 1-3 copies row 2 first; starting with row 0 would spread it over all three. Overlap
    // within a row is left to memmove.
    bool upward = destination.start_row <= source.start_row;
    for (int i = 0; i < rows; ++i) {
        int offset = upward ? i : rows - 1 - i;
        memmove(&at(destination.start_row + offset, destination.start_col),
                &at(source.start_row + offset, source.start_col), size_t(columns) * sizeof(Cell));
    }
}

void ShadowScreen::erase(VTermRect rect, bool selective, const VTermState* state) {
    clip(rect, rows_, columns_);
    for (int row = rect.start_row; row < rect.end_row; ++row) {
        const VTermLineInfo* line = vterm_state_get_lineinfo(state, row);
        for (int column = rect.start_col; column < rect.end_col; ++column) {
            Cell& cell = at(row, column);
            if (selective && cell.pen.protected_cell) continue;
            // A 0 in the first place empties the cell; what follows it is stale and not read.
            cell.chars[0] = 0;
            cell.pen = pen_;
            cell.pen.dwl = line->doublewidth;
            cell.pen.dhl = line->doubleheight;
        }
    }
}

void ShadowScreen::set_pen(VTermAttr attribute, const VTermValue& value) {
    switch (attribute) {
    case VTERM_ATTR_BOLD: pen_.bold = value.boolean; break;
    // The field has two bits, so only values 0 to 3 survive.
    case VTERM_ATTR_UNDERLINE: pen_.underline = unsigned(value.number); break;
    case VTERM_ATTR_ITALIC: pen_.italic = value.boolean; break;
    case VTERM_ATTR_BLINK: pen_.blink = value.boolean; break;
    case VTERM_ATTR_REVERSE: pen_.reverse = value.boolean; break;
    case VTERM_ATTR_STRIKE: pen_.strike = value.boolean; break;
    case VTERM_ATTR_FONT: pen_.font = unsigned(value.number); break;
    case VTERM_ATTR_FOREGROUND: pen_.foreground = value.color; break;
    case VTERM_ATTR_BACKGROUND: pen_.background = value.color; break;
    default: break;
    }
}

// Only characters count: a written space makes the row non-blank, a coloured background alone does
// not.
bool ShadowScreen::blank_row(int row) const {
    for (int column = 0; column < columns_; ++column)
        if (at(row, column).chars[0] != 0) return false;
    return true;
}

void ShadowScreen::resize(int rows, int columns, VTermPos cursor, VTermPos* delta) {
    if (!alternate_ && rows < rows_) {
        // The rows to keep end at the last one that holds something or the cursor.
        int row = rows_ - 1;
        while (row >= rows && blank_row(row) && cursor.row != row) --row;
        // From 25 rows to 20 with the cursor on row 22 and rows 23 and 24 blank, row stops at 22
        // and scrolled is 3: old rows 3 to 22 become 0 to 19, and the cursor moves up 3.
        int scrolled = row + 1 - rows;
        // The rows scrolled away from the bottom fall off with the rest.
        if (scrolled > 0) {
            move({0, rows_ - scrolled, 0, columns_}, {scrolled, rows_, 0, columns_});
            delta->row -= scrolled;
        }
    }
    Cell blank = {};
    blank.pen = pen_;
    for (std::vector<Cell>& cells : buffers_) {
        std::vector<Cell> resized(size_t(rows * columns), blank);
        for (int row = 0; row < std::min(rows, rows_); ++row)
            memcpy(&resized[size_t(row * columns)], &cells[size_t(row * columns_)],
                   size_t(std::min(columns, columns_)) * sizeof(Cell));
        cells.swap(resized);
    }
    // Set only now, because at() and the copy above index the old cells by the old width.
    rows_ = rows;
    columns_ = columns;
}

void ShadowScreen::set_line_info(int row, const VTermLineInfo& now, const VTermLineInfo& before,
                                 const VTermState* state) {
    if (row < 0 || row >= rows_) return;
    if (now.doublewidth == before.doublewidth && now.doubleheight == before.doubleheight) return;
    for (int column = 0; column < columns_; ++column) {
        at(row, column).pen.dwl = now.doublewidth;
        at(row, column).pen.dhl = now.doubleheight;
    }
    // A double-width line shows half as many columns: of 80, columns 40 to 79 are erased.
    if (now.doublewidth) erase({row, row + 1, columns_ / 2, columns_}, false, state);
}

VTermScreenCell ShadowScreen::cell(int row, int column) const {
    VTermScreenCell out = {};
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return out;
    const Cell& cell = at(row, column);
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
        out.chars[i] = cell.chars[i];
        if (!cell.chars[i]) break;
    }
    out.attrs.bold = cell.pen.bold;
    out.attrs.underline = cell.pen.underline;
    out.attrs.italic = cell.pen.italic;
    out.attrs.blink = cell.pen.blink;
    // Reversed twice is normal again, so a reversed cell on a reversed screen reads as plain.
    out.attrs.reverse = cell.pen.reverse ^ reverse_;
    out.attrs.strike = cell.pen.strike;
    out.attrs.font = cell.pen.font;
    out.attrs.dwl = cell.pen.dwl;
    out.attrs.dhl = cell.pen.dhl;
    out.fg = cell.pen.foreground;
    out.bg = cell.pen.background;
    // The last column is tested first, so that the look at the right-hand neighbour stays within
    // the row.
    out.width = column < columns_ - 1 && at(row, column + 1).chars[0] == WIDE_RIGHT_HALF ? 2 : 1;
    return out;
}

}  // namespace terminal
