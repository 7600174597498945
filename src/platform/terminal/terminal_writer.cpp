#include "platform/terminal/terminal_writer.h"

#include <stdio.h>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminfo.h"

namespace terminal {

namespace {

// The CGA colour order (black, blue, green, cyan, red, magenta, brown, light
// grey) in the terminal's ANSI order; 8 to 15 are the bright ones.
constexpr int ANSI_OF_CGA[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int ansi_of_cga(int colour) { return ANSI_OF_CGA[colour & 7] | (colour & 8); }

// A cell as the shadow keeps it: codes 0 and 32 look the same (a space).
int cell_key(const uint8_t* cell) { return (cell[0] ? cell[0] : 0x20) | cell[1] << 8; }

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string sgr(int parameter) { return "\x1B[" + std::to_string(parameter) + "m"; }

}  // namespace

Capabilities Capabilities::from_terminfo() {
    using terminfo::flag;
    using terminfo::text;
    Capabilities c;
    c.reset = text("sgr0");
    // Modes can only be turned off through sgr0.
    if (!c.reset.empty()) {
        c.bold = text("bold");
        c.blink = text("blink");
        c.reverse = text("rev");
    }
    bool pc_order = false;
    c.set_foreground = text("setaf");
    c.set_background = text("setab");
    if (c.set_foreground.empty() || c.set_background.empty()) {
        c.set_foreground = text("setf");
        c.set_background = text("setb");
        pc_order = true;
    }
    int colours = terminfo::number("colors");
    bool settable = !c.set_foreground.empty() && !c.set_background.empty();
    if (settable && colours >= 16 && !pc_order) c.colours = COLOURS_16;
    else if (settable && colours >= 8) c.colours = COLOURS_8;
    else c.colours = COLOURS_NONE;
    if (c.colours == COLOURS_NONE) {
        c.set_foreground.clear();
        c.set_background.clear();
    } else if (!pc_order) {
        c.ansi_colours = true;
        int foregrounds = c.colours == COLOURS_16 ? 16 : 8;
        for (int i = 0; i < foregrounds; ++i)
            if (terminfo::format(c.set_foreground, i) != sgr(i < 8 ? 30 + i : 90 + i - 8))
                c.ansi_colours = false;
        for (int i = 0; i < 8; ++i)
            if (terminfo::format(c.set_background, i) != sgr(40 + i)) c.ansi_colours = false;
    }
    c.pc_colour_order = pc_order;
    c.cursor_address = text("cup");
    c.column_address = text("hpa");
    c.forward = text("cuf");
    c.forward_one = text("cuf1");
    c.back = text("cub");
    c.back_one = text("cub1");
    c.carriage_return = text("cr");
    c.down_one = text("cud1");
    c.clear = text("clear");
    c.erase_characters = text("ech");
    c.insert_one = terminfo::format(text("ich"), 1);
    if (c.insert_one.empty()) c.insert_one = text("ich1");
    c.margins_off = text("rmam");
    c.margins_on = text("smam");
    c.cursor_hidden = text("civis");
    c.cursor_normal = text("cnorm");
    c.cursor_block = text("cvvis");
    c.back_colour_erase = flag("bce");
    c.auto_margins = flag("am");
    c.wrap_delayed = flag("xenl");
    c.move_in_modes = flag("msgr");
    c.line_characters = text("acsc");
    c.lines_on = text("smacs");
    c.lines_off = text("rmacs");
    c.lines_enable = text("enacs");
    return c;
}

TerminalWriter::TerminalWriter(const Capabilities& capabilities) : caps_(capabilities) {
    shown_.assign(size_t(grid_rows_ * grid_columns_), UNKNOWN);
    // Every code's glyph, looked up once: UTF-8, or else a line character of
    // the terminal's alternate set or the nearest ASCII.
    bool lines = !caps_.lines_on.empty() && !caps_.lines_off.empty();
    for (int code = 0; code < 256; ++code) {
        Glyph& glyph = glyphs_[code];
        if (caps_.utf8) {
            glyph = {cp437_utf8(uint8_t(code)), false};
            continue;
        }
        AsciiGlyph ascii = cp437_ascii(uint8_t(code));
        glyph = {std::string(1, ascii.ascii), false};
        const std::string& map = caps_.line_characters;
        for (size_t i = 0; ascii.line && lines && i + 1 < map.size(); i += 2)
            if (map[i] == ascii.line) glyph = {std::string(1, map[i + 1]), true};
    }
    forget();
}

void TerminalWriter::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    forget();
}

void TerminalWriter::set_grid(int rows, int columns) {
    if (rows == grid_rows_ && columns == grid_columns_ && !shown_.empty()) return;
    grid_rows_ = rows > 0 ? rows : 1;
    grid_columns_ = columns > 0 ? columns : 1;
    shown_.assign(size_t(grid_rows_ * grid_columns_), UNKNOWN);
    forget();
}

void TerminalWriter::set_origin(int top, int left) {
    if (top == top_ && left == left_) return;
    top_ = top;
    left_ = left;
    forget();
}

void TerminalWriter::forget() {
    shown_valid_ = false;
    pen_known_ = false;
    lines_shown_ = false;
    cursor_row_ = cursor_column_ = UNKNOWN;
    cursor_visibility_ = UNKNOWN;
}

void TerminalWriter::assume(const uint8_t* cells) {
    forget();
    for (size_t i = 0; i < shown_.size(); ++i) shown_[i] = cell_key(cells + 2 * i);
    shown_valid_ = true;
}

TerminalWriter::Pen TerminalWriter::pen_of(uint8_t attribute) const {
    int foreground = attribute & 15, background = attribute >> 4 & 7;
    Pen pen;
    if (attribute & 0x80 && !caps_.blink.empty()) pen.modes |= BLINK;
    switch (caps_.colours) {
    case Capabilities::COLOURS_16:
        pen.foreground = int8_t(foreground);
        pen.background = int8_t(background);
        break;
    case Capabilities::COLOURS_8:
        pen.foreground = int8_t(foreground & 7);
        pen.background = int8_t(background);
        if (foreground & 8 && !caps_.bold.empty()) pen.modes |= BOLD;
        break;
    case Capabilities::COLOURS_NONE:
        // Bright as bold, a background lighter than the text in reverse (the
        // highlight of a menu, for one).
        if (foreground & 8 && !caps_.bold.empty()) pen.modes |= BOLD;
        if (background > (foreground & 7) && !caps_.reverse.empty()) pen.modes |= REVERSE;
        break;
    }
    return pen;
}

void TerminalWriter::reset_pen(std::string& out) {
    out += caps_.reset;
    pen_ = Pen{};
    pen_known_ = true;
    // The reset of most terminals also leaves the line characters.
    if (!caps_.lines_off.empty() && caps_.reset.find(caps_.lines_off) != std::string::npos)
        lines_shown_ = false;
}

void TerminalWriter::put_glyph(int cell, std::string& out) {
    const Glyph& glyph = glyphs_[cell & 0xFF];
    if (glyph.line != lines_shown_) {
        out += glyph.line ? caps_.lines_on : caps_.lines_off;
        lines_shown_ = glyph.line;
    }
    out += glyph.bytes;
}

void TerminalWriter::set_pen(const Pen& pen, std::string& out) {
    if (pen_known_ && pen_ == pen) return;
    // A mode goes off, and a colour goes back to the terminal's own, only
    // through sgr0; the colours are then set again.
    if (!pen_known_ || (pen_.modes & ~pen.modes) || (pen.foreground < 0 && pen_.foreground >= 0) ||
        (pen.background < 0 && pen_.background >= 0))
        reset_pen(out);
    // With the standard forms every change goes out in one SGR sequence.
    std::string parameters;
    auto parameter = [&](int value) {
        if (!parameters.empty()) parameters += ';';
        parameters += std::to_string(value);
    };
    auto mode = [&](uint8_t bit, const std::string& text, int code) {
        if (!(pen.modes & bit) || (pen_.modes & bit)) return;
        if (caps_.ansi_colours && text == sgr(code)) parameter(code);
        else out += text;
    };
    mode(BOLD, caps_.bold, 1);
    mode(BLINK, caps_.blink, 5);
    mode(REVERSE, caps_.reverse, 7);
    if (pen.foreground >= 0 && pen.foreground != pen_.foreground) {
        int ansi = ansi_of_cga(pen.foreground);
        if (caps_.ansi_colours) parameter(ansi < 8 ? 30 + ansi : 90 + ansi - 8);
        else
            out += terminfo::format(caps_.set_foreground,
                                    caps_.pc_colour_order ? pen.foreground : ansi);
    }
    if (pen.background >= 0 && pen.background != pen_.background) {
        int ansi = ansi_of_cga(pen.background);
        if (caps_.ansi_colours) parameter(40 + ansi);
        else
            out += terminfo::format(caps_.set_background,
                                    caps_.pc_colour_order ? pen.background : ansi);
    }
    if (!parameters.empty()) out += "\x1B[" + parameters + "m";
    pen_ = pen;
}

void TerminalWriter::move_to(int row, int column, std::string& out) {
    if (row == cursor_row_ && column == cursor_column_) return;
    // Some terminals cannot move the cursor while bold, blink or reverse is on.
    if (!caps_.move_in_modes && (pen_.modes || !pen_known_)) reset_pen(out);
    std::string best = terminfo::format(caps_.cursor_address, row + top_, column + left_);
    int terminal_column = column + left_;   // where a carriage return counts from
    auto consider = [&](const std::string& move) {
        if (!move.empty() && move.size() < best.size()) best = move;
    };
    // To the next row: back to its start and down one (a line feed may also
    // return the carriage, which changes nothing after cr), then along it.
    if (row == cursor_row_ + 1 && cursor_row_ != UNKNOWN && !caps_.carriage_return.empty() &&
        !caps_.down_one.empty()) {
        std::string along;
        if (terminal_column > 0) along = terminfo::format(caps_.forward, terminal_column);
        if (terminal_column > 0 && terminal_column <= 4 && !caps_.forward_one.empty())
            along = repeated(caps_.forward_one, terminal_column);
        if (terminal_column == 0 || !along.empty())
            consider(caps_.carriage_return + caps_.down_one + along);
    }
    if (row == cursor_row_ && cursor_column_ != UNKNOWN) {
        int from = cursor_column_;
        consider(terminfo::format(caps_.column_address, terminal_column));
        if (column > from) {
            int distance = column - from;
            consider(terminfo::format(caps_.forward, distance));
            if (distance <= 4) consider(repeated(caps_.forward_one, distance));
            // Writing again what the cells between already show, when they
            // take the pen the terminal has.
            std::string through;
            for (int c = from; c < column && pen_known_; ++c) {
                int shown = shown_[row * grid_columns_ + c];
                if (shown == UNKNOWN || !(pen_of(uint8_t(shown >> 8)) == pen_) ||
                    glyphs_[shown & 0xFF].line != lines_shown_) {
                    through.clear();
                    break;
                }
                through += glyphs_[shown & 0xFF].bytes;
            }
            consider(through);
        } else {
            int distance = from - column;
            consider(terminfo::format(caps_.back, distance));
            if (distance <= 4) consider(repeated(caps_.back_one, distance));
            if (!caps_.carriage_return.empty()) {
                if (terminal_column == 0) consider(caps_.carriage_return);
                else consider(caps_.carriage_return + terminfo::format(caps_.forward, terminal_column));
            }
        }
    }
    out += best;
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalWriter::put_cell(int row, int column, int cell, std::string& out) {
    // The last cell of a terminal that wraps (and scrolls) as soon as it is
    // written: written with the margins off, or else written one cell to the
    // left and pushed into place by inserting the cell that belongs there.
    bool scrolls = row + top_ == rows_ - 1 && column + left_ == columns_ - 1 && caps_.auto_margins &&
                   !caps_.wrap_delayed;
    if (scrolls && (caps_.margins_off.empty() || caps_.margins_on.empty())) {
        int left = column > 0 ? shown_[row * grid_columns_ + column - 1] : UNKNOWN;
        if (left == UNKNOWN || caps_.insert_one.empty()) return;   // left alone
        move_to(row, column - 1, out);
        set_pen(pen_of(uint8_t(cell >> 8)), out);
        put_glyph(cell, out);
        cursor_column_ = column;
        move_to(row, column - 1, out);
        out += caps_.insert_one;
        set_pen(pen_of(uint8_t(left >> 8)), out);
        put_glyph(left, out);
        cursor_column_ = column;
        shown_[row * grid_columns_ + column] = cell;
        return;
    }
    move_to(row, column, out);
    set_pen(pen_of(uint8_t(cell >> 8)), out);
    if (scrolls) out += caps_.margins_off;
    put_glyph(cell, out);
    if (scrolls) out += caps_.margins_on;
    shown_[row * grid_columns_ + column] = cell;
    // At the terminal's last column the cursor waits to wrap (or has
    // wrapped): only an absolute move is sure to land.
    if (column + left_ + 1 >= columns_) cursor_row_ = cursor_column_ = UNKNOWN;
    else cursor_column_ = column + 1;
}

int TerminalWriter::blank_run(const uint8_t* cells, int row, int column) const {
    if (caps_.erase_characters.empty()) return 0;
    int cell = cell_key(cells + (row * grid_columns_ + column) * 2);
    if ((cell & 0xFF) != 0x20) return 0;
    // Erased cells take the background the terminal has (bce), or else its
    // own colours, which are no CGA colours.
    Pen pen = pen_of(uint8_t(cell >> 8));
    if (pen.modes || (caps_.colours != Capabilities::COLOURS_NONE && !caps_.back_colour_erase))
        return 0;
    // The same blank on to the last cell of the row that needs it.
    int last = column;
    for (int c = column; c < grid_columns_; ++c) {
        int at = row * grid_columns_ + c;
        if (cell_key(cells + at * 2) != cell) break;
        if (shown_[at] != cell) last = c;
    }
    int count = last - column + 1;
    // Worth it when the erase and a move past it cost less than the spaces.
    std::string past = terminfo::format(caps_.forward, count);
    if (past.empty()) past = terminfo::format(caps_.cursor_address, row + top_, last + 1 + left_);
    size_t cost = terminfo::format(caps_.erase_characters, count).size() + past.size();
    return cost < size_t(count) ? count : 0;
}

void TerminalWriter::erase(int row, int column, int count, int cell, std::string& out) {
    move_to(row, column, out);
    set_pen(pen_of(uint8_t(cell >> 8)), out);
    out += terminfo::format(caps_.erase_characters, count);   // the cursor stays
    for (int c = column; c < column + count; ++c) shown_[row * grid_columns_ + c] = cell;
}

void TerminalWriter::repaint_background(const uint8_t* cells, std::string& out) {
    for (int& shown : shown_) shown = UNKNOWN;
    shown_valid_ = true;
    reset_pen(out);
    // Some terminals give the line characters only once asked to; and what
    // the terminal was left in is not known.
    if (!caps_.utf8) out += caps_.lines_enable + caps_.lines_off;
    if (caps_.clear.empty()) return;   // every cell is written
    // The commonest attribute of the blank cells, among those an erase can
    // show (no bold, blink or reverse).
    int counts[256] = {};
    for (int i = 0; i < grid_rows_ * grid_columns_; ++i)
        if ((cells[2 * i] == 0 || cells[2 * i] == 0x20) && pen_of(cells[2 * i + 1]).modes == 0)
            ++counts[cells[2 * i + 1]];
    int blank = -1;
    for (int attribute = 0; attribute < 256; ++attribute)
        if (counts[attribute] > 0 && (blank < 0 || counts[attribute] > counts[blank])) blank = attribute;

    bool colours = caps_.colours != Capabilities::COLOURS_NONE;
    bool erase_fills = colours && caps_.back_colour_erase && blank >= 0;
    bool exact = rows_ == grid_rows_ && columns_ == grid_columns_ && top_ == 0 && left_ == 0;
    if (erase_fills && exact) {
        // The terminal is the 80 x 25 cells: one clear in the blank's colours.
        set_pen(pen_of(uint8_t(blank)), out);
        out += caps_.clear;
    } else {
        // Beyond the 80 x 25 cells the terminal keeps its own colours.
        out += caps_.clear;
        if (erase_fills && !caps_.erase_characters.empty()) {
            set_pen(pen_of(uint8_t(blank)), out);
            home_cursor();
            for (int row = 0; row < grid_rows_; ++row) {
                move_to(row, 0, out);
                out += terminfo::format(caps_.erase_characters, grid_columns_);
            }
        } else if (colours || blank < 0) {
            blank = -1;   // the terminal's own colours are no CGA colours
        }
    }
    if (cursor_row_ == UNKNOWN) home_cursor();
    if (blank >= 0)
        for (int& shown : shown_) shown = 0x20 | blank << 8;
}

void TerminalWriter::home_cursor() {
    // A clear puts the cursor at the terminal's top left: the grid's own only
    // when the grid starts there.
    if (top_ == 0 && left_ == 0) cursor_row_ = cursor_column_ = 0;
    else cursor_row_ = cursor_column_ = UNKNOWN;
}

void TerminalWriter::set_cursor_visibility(int visibility, std::string& out) {
    if (visibility == cursor_visibility_) return;
    // Some terminals' cvvis only changes the shape of a cursor shown: a
    // hidden cursor is first shown with cnorm.
    if (visibility == 0) {
        out += caps_.cursor_hidden;
    } else if (visibility == 1) {
        out += caps_.cursor_normal;
    } else {
        if (cursor_visibility_ != 1 || caps_.cursor_block.empty()) out += caps_.cursor_normal;
        out += caps_.cursor_block;
    }
    cursor_visibility_ = visibility;
}

void TerminalWriter::draw(const uint8_t* cells, uint16_t cursor_position, uint16_t cursor_shape,
                          std::string& out) {
    uint8_t start_line = uint8_t(cursor_shape >> 8);
    // Start line 20h hides the cursor; a tall cursor (from line 0 to 2 down)
    // is the block cursor.
    int visibility = start_line & 0x20 ? 0 : start_line <= 2 ? 2 : 1;
    // Hidden before the cells are drawn, so that it is not seen moving.
    if (visibility == 0) set_cursor_visibility(0, out);
    if (!shown_valid_) repaint_background(cells, out);
    for (int row = 0; row < grid_rows_; ++row) {
        for (int column = 0; column < grid_columns_; ++column) {
            int cell = cell_key(cells + (row * grid_columns_ + column) * 2);
            if (cell == shown_[row * grid_columns_ + column]) continue;
            if (int count = blank_run(cells, row, column)) {
                erase(row, column, count, cell, out);
                column += count - 1;
            } else {
                put_cell(row, column, cell, out);
            }
        }
    }
    if (visibility) {
        int row = cursor_position >> 8, column = cursor_position & 0xFF;
        move_to(row < grid_rows_ ? row : grid_rows_ - 1,
                column < grid_columns_ ? column : grid_columns_ - 1, out);
        set_cursor_visibility(visibility, out);
    }
}

void TerminalWriter::note(const char* text, std::string& out) {
    reset_pen(out);
    leave_lines(out);
    out += caps_.clear;
    std::string lines(text);
    size_t start = 0;
    for (int row = 0; start <= lines.size() && row < rows_; ++row) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(start, end - start);
        if (int(line.size()) > columns_) line.resize(size_t(columns_ > 0 ? columns_ : 0));
        if (row > 0) out += terminfo::format(caps_.cursor_address, row, 0);
        out += line;
        start = end + 1;
    }
    cursor_row_ = cursor_column_ = UNKNOWN;
    set_cursor_visibility(0, out);
    shown_valid_ = false;   // the next draw repaints everything
}

void TerminalWriter::leave_lines(std::string& out) {
    if (lines_shown_) out += caps_.lines_off;
    lines_shown_ = false;
}

void TerminalWriter::leave(std::string& out) {
    reset_pen(out);
    leave_lines(out);
    out += caps_.cursor_normal;
    cursor_visibility_ = UNKNOWN;
}

void TerminalWriter::write_line(const uint8_t* cells, int count, std::string& out) {
    for (int i = 0; i < count; ++i) {
        uint8_t character = cells[2 * i], attribute = cells[2 * i + 1];
        set_pen(blank_on_black(character, attribute) ? Pen{} : pen_of(attribute), out);
        put_glyph(character, out);
    }
    reset_pen(out);
    leave_lines(out);
    forget();
}

}  // namespace terminal
