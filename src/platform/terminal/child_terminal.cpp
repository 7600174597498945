#include "platform/terminal/child_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vterm.h>

#include "platform/bios_keys.h"
#include "platform/terminal/cp437.h"

namespace terminal {

namespace {

// ---- Cells ----------------------------------------------------------------

// The terminal's colour numbers 0 to 7 are ANSI's (1 red, 4 blue); the
// PC's are CGA's (1 blue, 4 red). 8 to 15 are the bright ones in both.
constexpr uint8_t CGA_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The 16 CGA colours as red, green, blue, to find the nearest of any colour.
constexpr uint8_t CGA_RGB[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

constexpr uint8_t LIGHT_GREY = 7, BLACK = 0, BRIGHT = 8, BLINK = 0x80;

int nearest_cga(int red, int green, int blue) {
    int best = 0;
    long best_distance = -1;
    for (int colour = 0; colour < 16; ++colour) {
        long dr = red - CGA_RGB[colour][0], dg = green - CGA_RGB[colour][1],
             db = blue - CGA_RGB[colour][2];
        long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = colour;
            best_distance = distance;
        }
    }
    return best;
}

// A colour of the emulator as a CGA colour; the terminal's own default
// colour is the PC's (light grey on black).
int cga_colour(const VTermState* state, VTermColor colour, int default_colour) {
    if (colour.type & VTERM_COLOR_DEFAULT_MASK) return default_colour;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
        int index = colour.indexed.idx;
        return CGA_OF_ANSI[index & 7] | (index & BRIGHT);
    }
    vterm_state_convert_color_to_rgb(state, &colour);
    return nearest_cga(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

// A character without a glyph in code page 437 shows as "?".
uint8_t character_of(uint32_t character) {
    if (character >= 0x20 && character < 0x7F) return uint8_t(character);   // the most of all
    int code = unicode_to_cp437(char32_t(character));
    return code < 0 ? '?' : uint8_t(code);
}

// A rectangle of the emulator's, cut to a screen of rows x columns.
void clip(VTermRect& rect, int rows, int columns) {
    auto limit = [](int& value, int most) { value = value < 0 ? 0 : value > most ? most : value; };
    limit(rect.start_row, rows);
    limit(rect.end_row, rows);
    limit(rect.start_col, columns);
    limit(rect.end_col, columns);
}

bool on_screen(const VTermRect& rect, int rows, int columns) {
    VTermRect clipped = rect;
    clip(clipped, rows, columns);
    return clipped.start_row == rect.start_row && clipped.end_row == rect.end_row &&
           clipped.start_col == rect.start_col && clipped.end_col == rect.end_col;
}

// ---- Keys -----------------------------------------------------------------

// The keys whose bytes depend on the modes the child set (normal or
// application cursor keys), by their terminfo names.
struct ModeKey {
    const char* cap;
    VTermKey key;
};
constexpr ModeKey MODE_KEYS[] = {
    {"kcuu1", VTERM_KEY_UP},   {"kcud1", VTERM_KEY_DOWN},   {"kcub1", VTERM_KEY_LEFT},
    {"kcuf1", VTERM_KEY_RIGHT}, {"khome", VTERM_KEY_HOME},  {"kend", VTERM_KEY_END},
    {"kpp", VTERM_KEY_PAGEUP},  {"knp", VTERM_KEY_PAGEDOWN}, {"kich1", VTERM_KEY_INS},
    {"kdch1", VTERM_KEY_DEL},
};

// The emulator's key for a cursor or function key, VTERM_KEY_NONE for others.
VTermKey mode_key_of(const char* cap) {
    if (!cap) return VTERM_KEY_NONE;
    for (const ModeKey& key : MODE_KEYS)
        if (strcmp(key.cap, cap) == 0) return key.key;
    if (cap[0] == 'k' && cap[1] == 'f') return VTermKey(VTERM_KEY_FUNCTION(atoi(cap + 2)));
    return VTERM_KEY_NONE;
}

// The emulator's modifiers of a key's shift-state byte (right Shift counts
// as Shift).
VTermModifier modifiers_of(uint8_t shift) {
    int modifiers = VTERM_MOD_NONE;
    if (shift & (SHIFT | 0x01)) modifiers |= VTERM_MOD_SHIFT;
    if (shift & CTRL) modifiers |= VTERM_MOD_CTRL;
    if (shift & ALT) modifiers |= VTERM_MOD_ALT;
    return VTermModifier(modifiers);
}

}  // namespace

long long now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// The emulator's callbacks: what the child does to its screen, done to the
// cells. The emulator keeps no screen of its own, so the cells are the one
// screen: what the child never writes keeps its bytes, and what it moves
// (scrolling, inserting, deleting) moves the old cells with it.
struct ChildTerminalCallbacks {
    static ChildTerminal& of(void* self) { return *static_cast<ChildTerminal*>(self); }

    static int put_glyph(VTermGlyphInfo* glyph, VTermPos position, void* self) {
        ChildTerminal& child = of(self);
        uint8_t character = glyph->chars[0] ? character_of(glyph->chars[0]) : ' ';
        child.put_cell(position.row, position.col, character);
        // A wide character takes two cells; the second shows blank.
        if (glyph->width > 1) child.put_cell(position.row, position.col + 1, ' ');
        return 1;
    }
    static int move_rectangle(VTermRect destination, VTermRect source, void* self) {
        ChildTerminal& child = of(self);
        // A move that reaches off the screen is none a screen of this size makes.
        if (!on_screen(source, child.rows_, child.columns_) ||
            !on_screen(destination, child.rows_, child.columns_))
            return 1;
        size_t width = size_t(source.end_col - source.start_col) * 2;
        int rows = source.end_row - source.start_row;
        bool upward = destination.start_row <= source.start_row;
        for (int i = 0; i < rows; ++i) {
            int offset = upward ? i : rows - 1 - i;
            memmove(child.cell(destination.start_row + offset, destination.start_col),
                    child.cell(source.start_row + offset, source.start_col), width);
        }
        child.changed_ = true;
        return 1;
    }
    // Erased cells are blanks in the pen's colours, as the PC's console
    // driver erases. A rectangle may reach past the screen after a resize (a
    // cursor restored from a larger screen): only its part on the cells counts.
    static int erase(VTermRect rect, int, void* self) {
        ChildTerminal& child = of(self);
        clip(rect, child.rows_, child.columns_);
        for (int row = rect.start_row; row < rect.end_row; ++row) {
            uint8_t* at = child.cell(row, rect.start_col);
            for (int column = rect.start_col; column < rect.end_col; ++column, at += 2) {
                at[0] = ' ';
                at[1] = child.pen_attribute_;
            }
        }
        child.changed_ = true;
        return 1;
    }
    static int initialise_pen(void* self) {
        of(self).pen_ = ChildTerminal::Pen{};
        of(self).pen_attribute_ = LIGHT_GREY;
        return 1;
    }
    static int set_pen(VTermAttr attribute, VTermValue* value, void* self) {
        ChildTerminal& child = of(self);
        ChildTerminal::Pen& pen = child.pen_;
        switch (attribute) {
        case VTERM_ATTR_BOLD: pen.bold = value->boolean; break;
        case VTERM_ATTR_BLINK: pen.blink = value->boolean; break;
        case VTERM_ATTR_REVERSE: pen.reverse = value->boolean; break;
        case VTERM_ATTR_FOREGROUND:
            pen.foreground = cga_colour(child.state_, value->color, LIGHT_GREY);
            break;
        case VTERM_ATTR_BACKGROUND:
            pen.background = cga_colour(child.state_, value->color, BLACK);
            break;
        default: return 1;
        }
        // Bold shows as the bright colour, as the PC's console driver does
        // it; reverse swaps the colours; a bright background loses its
        // brightness, since bit 7 of the attribute is blink.
        int foreground = pen.foreground | (pen.bold ? BRIGHT : 0), background = pen.background;
        if (pen.reverse) {
            int swapped = foreground;
            foreground = background;
            background = swapped;
        }
        child.pen_attribute_ =
            uint8_t(foreground | (background & 7) << 4 | (pen.blink ? BLINK : 0));
        return 1;
    }
    static int move_cursor(VTermPos position, VTermPos, int visible, void* self) {
        ChildTerminal& child = of(self);
        child.cursor_row_ = position.row;
        child.cursor_column_ = position.col;
        child.cursor_visible_ = visible;
        child.changed_ = true;
        return 1;
    }
    static int property(VTermProp property, VTermValue* value, void* self) {
        ChildTerminal& child = of(self);
        switch (property) {
        case VTERM_PROP_CURSORVISIBLE:
            child.cursor_visible_ = value->boolean;
            child.changed_ = true;
            break;
        case VTERM_PROP_CURSORSHAPE: child.cursor_shape_ = value->number; break;
        case VTERM_PROP_CURSORBLINK: child.cursor_blink_ = value->boolean; break;
        case VTERM_PROP_ALTSCREEN: child.on_alternate_ = value->boolean; break;
        default: break;
        }
        return 1;
    }
    static int bell(void* self) {
        ++of(self).bells_;
        return 1;
    }
    // The cells follow the new size; when the cursor's row would fall off
    // the bottom, the rows move up so that it stays the last one.
    static int resize(int rows, int columns, VTermPos* delta, void* self) {
        ChildTerminal& child = of(self);
        VTermPos cursor;
        vterm_state_get_cursorpos(child.state_, &cursor);
        int first = cursor.row >= rows ? cursor.row - rows + 1 : 0;
        child.resize_cells(rows, columns, first);
        delta->row = -first;
        return 1;
    }
    // Double-width lines show single; the emulator is told they stay single,
    // so that its rows keep the cells' width.
    static int refuse_line_info(int, const VTermLineInfo*, const VTermLineInfo*, void*) {
        return 0;
    }
    static void output(const char* bytes, size_t length, void* self) {
        ChildTerminal& child = of(self);
        // Passed through, the child's queries reach the real terminal, which
        // answers them; the shadow's answers would be a second one.
        if (!child.sending_key_ && child.pass_through_ >= 0) return;
        if (!child.sending_key_) {
            if (child.waiting_answers_ + length > ChildTerminal::MOST_WAITING_ANSWERS) return;
            child.waiting_answers_ += length;
        }
        child.to_child_.append(bytes, length);
    }

    // A shell's screen at full fidelity, the shadow: only what changed is
    // noted, the PC cells are made from it when asked for.
    static ChildTerminal& shadowed(void* self) {
        ChildTerminal& child = of(self);
        child.changed_ = child.cells_stale_ = true;
        return child;
    }
    static int shadow_glyph(VTermGlyphInfo* glyph, VTermPos position, void* self) {
        ChildTerminal& child = shadowed(self);
        child.shadow_.put_glyph(*glyph, position);
        child.text_protected_ = glyph->protected_cell;
        return 1;
    }
    static int shadow_move(VTermRect destination, VTermRect source, void* self) {
        shadowed(self).shadow_.move(destination, source);
        return 1;
    }
    static int shadow_erase(VTermRect rect, int selective, void* self) {
        ChildTerminal& child = shadowed(self);
        child.shadow_.erase(rect, selective, child.state_);
        return 1;
    }
    static int shadow_pen(VTermAttr attribute, VTermValue* value, void* self) {
        of(self).shadow_.set_pen(attribute, *value);
        return 1;
    }
    static int shadow_property(VTermProp property, VTermValue* value, void* self) {
        ChildTerminal& child = of(self);
        if (property == VTERM_PROP_ALTSCREEN) shadowed(self).shadow_.use_alternate(value->boolean);
        if (property == VTERM_PROP_REVERSE) shadowed(self).shadow_.set_reverse(value->boolean);
        return ChildTerminalCallbacks::property(property, value, &child);
    }
    static int shadow_resize(int rows, int columns, VTermPos* delta, void* self) {
        ChildTerminal& child = shadowed(self);
        VTermPos cursor;
        vterm_state_get_cursorpos(child.state_, &cursor);
        child.shadow_.resize(rows, columns, cursor, delta);
        child.rows_ = rows;
        child.columns_ = columns;
        child.cells_.assign(size_t(rows * columns * 2), 0);
        return 1;
    }
    static int shadow_line_info(int row, const VTermLineInfo* now, const VTermLineInfo* before, void* self) {
        ChildTerminal& child = shadowed(self);
        child.shadow_.set_line_info(row, *now, *before, child.state_);
        return 1;
    }
};

namespace {
const VTermStateCallbacks SHADOW_CALLBACKS = {
    &ChildTerminalCallbacks::shadow_glyph,
    &ChildTerminalCallbacks::move_cursor,
    nullptr,   // scrolling: done as a move and an erase
    &ChildTerminalCallbacks::shadow_move,
    &ChildTerminalCallbacks::shadow_erase,
    nullptr,   // the pen is set attribute by attribute
    &ChildTerminalCallbacks::shadow_pen,
    &ChildTerminalCallbacks::shadow_property,
    &ChildTerminalCallbacks::bell,
    &ChildTerminalCallbacks::shadow_resize,
    &ChildTerminalCallbacks::shadow_line_info,
};

const VTermStateCallbacks STATE_CALLBACKS = {
    &ChildTerminalCallbacks::put_glyph,
    &ChildTerminalCallbacks::move_cursor,
    nullptr,   // scrolling: done as a move and an erase
    &ChildTerminalCallbacks::move_rectangle,
    &ChildTerminalCallbacks::erase,
    &ChildTerminalCallbacks::initialise_pen,
    &ChildTerminalCallbacks::set_pen,
    &ChildTerminalCallbacks::property,
    &ChildTerminalCallbacks::bell,
    &ChildTerminalCallbacks::resize,
    &ChildTerminalCallbacks::refuse_line_info,
};
}  // namespace

ChildTerminal::ChildTerminal() : cells_(SCREEN_BYTES, 0) {}

ChildTerminal::~ChildTerminal() {
    stop_drawing();
    if (pid_ > 0 && !reaped_) wait();
    close_terminal();
    if (vt_) vterm_free(vt_);
}

// The emulator of a screen of rows x columns cells, its output to the child.
void ChildTerminal::new_emulator(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    cells_.assign(size_t(rows * columns * 2), 0);
    guard_.set_columns(columns);
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &ChildTerminalCallbacks::output, this);
    state_ = vterm_obtain_state(vt_);
}

void ChildTerminal::open_emulator(int rows, int columns) {
    new_emulator(rows, columns);
    vterm_state_set_callbacks(state_, &STATE_CALLBACKS, this);
    vterm_state_reset(state_, 1);
}

void ChildTerminal::open(const uint8_t* cells, int row, int column, int rows, int columns) {
    open_emulator(rows, columns);
    memcpy(cells_.data(), cells, cells_.size());
    char place[32];
    snprintf(place, sizeof place, "\x1B[%d;%dH", row + 1, column + 1);
    feed(place, strlen(place));
    cursor_row_ = row;
    cursor_column_ = column;
    changed_ = false;
}

// A screen of at least 2 columns: libvterm's screen puts the second half of
// a wide character beside the first without looking whether there is room.
int fit_rows(int rows) { return rows < 1 ? 1 : rows > 255 ? 255 : rows; }
int fit_columns(int columns) { return columns < 2 ? 2 : columns > 255 ? 255 : columns; }

void ChildTerminal::open(const Screen& screen) {
    open_shadow(fit_rows(screen.rows), fit_columns(screen.columns));
    pass_through_ = screen.pass_through;
    if (pass_through_ >= 0) start_drawer();
}

void ChildTerminal::open_shadow(int rows, int columns) {
    new_emulator(rows, columns);
    shadowed_ = true;
    shadow_.open(rows, columns);
    vterm_state_set_callbacks(state_, &SHADOW_CALLBACKS, this);
    vterm_state_reset(state_, 1);
    changed_ = cells_stale_ = true;
}

bool ChildTerminal::start(const std::vector<std::string>& argv, const std::string& directory,
                          const uint8_t* cells, int row, int column, std::string& error,
                          int rows, int columns) {
    if (argv.empty()) {
        error = "no command";
        return false;
    }
    open(cells, row, column, rows, columns);
    Screen size;
    size.rows = rows;
    size.columns = columns;
    return start_child(argv, directory, size, error);
}

bool ChildTerminal::start(const std::vector<std::string>& argv, const Screen& screen,
                          std::string& error) {
    if (argv.empty()) {
        error = "no command";
        return false;
    }
    open(screen);
    return start_child(argv, "", screen, error);
}

void ChildTerminal::feed(const char* bytes, size_t length) {
    if (shadowed_) {
        feed_shadow(bytes, length);
    } else if (length > 0) {
        vterm_input_write(vt_, bytes, length);
    }
    follow_cursor();
}

// A flood of plain lines, drawn into the shadow without the lines that would
// scroll off it unseen. Moving every row up for each new line is most of what
// the emulator's screen costs (it moves the whole screen's cells); in a run of
// text, carriage returns and line feeds alone, with the scrolling region the
// whole screen, once the first rows' lines have brought the cursor to the
// bottom, every line that has a screenful of lines after it in the run only
// scrolls off. Those go nowhere; the screen, cursor and pen end the same.
void ChildTerminal::feed_shadow(const char* bytes, size_t length) {
    const EmulatorGuard::Modes& modes = guard_.modes();
    bool whole_screen = !modes.origin && !modes.margins_set() && !modes.double_lines;
    size_t start = 0, at = 0;
    next_run_ = 0;
    line_feeds_.clear();
    auto flush_run = [&](size_t end) {
        size_t count = line_feeds_.size(), rows = size_t(rows_);
        if (whole_screen && count > 2 * rows + 1) {
            size_t first_end = line_feeds_[rows - 1] + 1;          // the cursor is at the bottom
            size_t cut = line_feeds_[count - rows - 1] + 1;       // a screenful of lines follows
            if (cut > first_end && bytes[cut - 2] == '\r') {
                emulate(bytes, start, first_end);
                start = cut;
            }
        }
        if (end > start) emulate(bytes, start, end);
        start = end;
        line_feeds_.clear();
    };
    for (; (at = text_end(bytes, at, length, true)) < length; ++at) {
        uint8_t c = uint8_t(bytes[at]);
        if (c == '\n') {
            if (at > 0 && bytes[at - 1] == '\r') line_feeds_.push_back(at);
            else flush_run(at);
        } else if ((c < 0x20 && c != '\r') || c == 0x7F) {
            flush_run(at);
        }
    }
    flush_run(length);
}

namespace {

// CUP to row, column (from 1, at most 255 each) in place; its length.
size_t cursor_move(char* place, int row, int column) {
    size_t length = 0;
    auto number = [&](int value) {
        if (value >= 100) place[length++] = char('0' + value / 100);
        if (value >= 10) place[length++] = char('0' + value / 10 % 10);
        place[length++] = char('0' + value % 10);
    };
    place[length++] = 0x1B;
    place[length++] = '[';
    number(row);
    place[length++] = ';';
    number(column);
    place[length++] = 'H';
    return length;
}

}  // namespace

// The shadow follows bytes[from, to): libvterm's state layer reads them,
// but of each plain ASCII run among them the characters that fit on the
// cursor's row go into the cells directly. The state layer is given the first
// of them (which ends a single shift, and wraps at a pending margin) and the
// last (with what follows it, so that a combining mark joins it as it would),
// and told where the cursor went over the others.
void ChildTerminal::emulate(const char* bytes, size_t from, size_t to) {
    for (; next_run_ < text_runs_.size(); ++next_run_) {
        const EmulatorGuard::TextRun& run = text_runs_[next_run_];
        if (run.at >= to) break;
        size_t at = std::max(run.at, from), end = std::min(run.at + run.length, to);
        while (at + 3 <= end) {
            vterm_input_write(vt_, bytes + from, at + 1 - from);
            from = at + 1;
            VTermPos cursor;
            vterm_state_get_cursorpos(state_, &cursor);
            if (vterm_state_get_lineinfo(state_, cursor.row)->doublewidth) break;
            size_t room = size_t(std::max(0, columns_ - 1 - cursor.col));
            size_t count = std::min(end - from - 1, room);
            if (count > 0) {
                shadow_.put_text(cursor.row, cursor.col, bytes + from, count, text_protected_);
                changed_ = cells_stale_ = true;
                from += count;
                char place[16];
                vterm_input_write(vt_, place, cursor_move(place, cursor.row + 1, cursor.col + int(count) + 1));
            }
            at = from;
        }
        if (run.at + run.length > to) break;   // its rest comes with the next range
    }
    if (to > from) vterm_input_write(vt_, bytes + from, to - from);
}

// The emulator reports a cursor restored from a larger screen before it puts
// it back on this one, and not the move back: its own position counts.
void ChildTerminal::follow_cursor() {
    VTermPos cursor;
    vterm_state_get_cursorpos(state_, &cursor);
    if (cursor.row == cursor_row_ && cursor.col == cursor_column_) return;
    cursor_row_ = cursor.row;
    cursor_column_ = cursor.col;
    changed_ = true;
}

void ChildTerminal::draw(const char* bytes, size_t length) { draw(bytes, length, false); }

void ChildTerminal::draw(const char* bytes, size_t length, bool passed) {
    if (!vt_) return;
    if (!held_output_.empty()) {
        held_output_.append(bytes, length);
        return;
    }
    size_t used = take_output(bytes, length, passed);
    if (used < length) held_output_.assign(bytes + used, length - used);
}

// What the child wrote, to the real terminal as it is and to the shadow
// through the guard, up to the boundary when held there; how much was taken.
size_t ChildTerminal::take_output(const char* bytes, size_t length, bool passed) {
    size_t used = 0;
    // The rest of a sequence cut short reaches neither but for the controls
    // in it, which act at once, as they would have inside it.
    while (used < length && guard_.dropping()) guard_.filter(bytes + used++, 1, guarded_);
    if (!guarded_.empty()) {
        if (!passed) pass_on(guarded_.data(), guarded_.size());
        feed(guarded_.data(), guarded_.size());
        guarded_.clear();
    }
    size_t first = used;
    // Unless it is held at a boundary, all of it is taken: the terminal gets
    // it before the shadow follows, so that what the emulator costs does not
    // come before what the user sees.
    if (!holding_ && !passed) pass_on(bytes + first, length - first);
    // A shell's output goes to its shadow a sequence and the text after it at
    // a time, so that the modes feed_shadow looks at hold for that text.
    while (used < length) {
        size_t end = length;
        if (shadowed_) {
            const void* escape = memchr(bytes + used + 1, 0x1B, length - used - 1);
            if (escape) end = size_t(static_cast<const char*>(escape) - bytes);
        }
        size_t took = guard_.filter(bytes + used, end - used, guarded_, holding_,
                                    shadowed_ ? &text_runs_ : nullptr);
        used += took;
        feed(guarded_.data(), guarded_.size());
        guarded_.clear();
        text_runs_.clear();
        if (used < end) break;   // held at the boundary
    }
    if (holding_) pass_on(bytes + first, used - first);
    return used;
}

// The drawer thread draws one helping at a time: the one handed over waits
// until the one before is drawn, so that at most two are held.
void ChildTerminal::hand_over() const {
    std::unique_lock<std::mutex> lock(drawing_mutex_);
    drawing_changed_.wait(lock, [&] { return !drawing_; });
    handed_over_.swap(input_);   // pump makes the new one large enough
    handed_over_length_ = gathered_;
    gathered_ = 0;
    drawing_ = true;
    drawing_changed_.notify_all();
}

void ChildTerminal::start_drawer() {
    // The drawer takes none of the process's signals but its own faults:
    // they are the main thread's, which restores the terminal.
    sigset_t all, before;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    drawer_ = std::thread([this] { draw_handed_over(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void ChildTerminal::draw_handed_over() {
    std::unique_lock<std::mutex> lock(drawing_mutex_);
    for (;;) {
        drawing_changed_.wait(lock, [&] { return drawing_ || stop_drawer_; });
        if (!drawing_) return;
        lock.unlock();
        draw(handed_over_.data(), handed_over_length_, true);
        lock.lock();
        drawing_ = false;
        drawing_changed_.notify_all();
    }
}

void ChildTerminal::sync() const {
    if (!drawer_.joinable()) return;
    if (gathered_ > 0) hand_over();
    std::unique_lock<std::mutex> lock(drawing_mutex_);
    drawing_changed_.wait(lock, [&] { return !drawing_; });
}

void ChildTerminal::stop_drawing() {
    if (!drawer_.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(drawing_mutex_);
        drawing_changed_.wait(lock, [&] { return !drawing_; });
        stop_drawer_ = true;
        drawing_changed_.notify_all();
    }
    drawer_.join();
}

void ChildTerminal::pass_on(const char* bytes, size_t length) {
    for (size_t at = 0; pass_through_ >= 0 && at < length;) {
        ssize_t written = write(pass_through_, bytes + at, length - at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;   // the terminal has gone
        at += size_t(written);
    }
}

void ChildTerminal::cut_sequence(std::string& out) {
    sync();
    if (guard_.between_characters()) return;
    // CAN ends an escape sequence or string on the terminal; a character
    // begun shows as the replacement character there as in the shadow.
    out += "\x18";
    guard_.abandon(guarded_);
    feed(guarded_.data(), guarded_.size());
    guarded_.clear();
    maybe_dropping_ = guard_.dropping();
}

// After a resize the scrolling margins are the whole screen again, as a
// terminal's are (the emulator would keep margins past a smaller screen's
// edge, and scroll beyond its rows); the cursor stays where it is. A
// sequence the resize came in the middle of is dropped: a control inside it
// would act on the old margins.
void ChildTerminal::reset_margins() {
    guard_.abandon(guarded_);
    feed(guarded_.data(), guarded_.size());
    guarded_.clear();
    VTermPos cursor;
    vterm_state_get_cursorpos(state_, &cursor);
    char reset[48];
    snprintf(reset, sizeof reset, "\x1B[r\x1B[s\x1B[%d;%dH", cursor.row + 1, cursor.col + 1);
    feed(reset, strlen(reset));
}

void ChildTerminal::resize_cells(int rows, int columns, int first_row) {
    auto moved = [&](const std::vector<uint8_t>& old) {
        std::vector<uint8_t> fresh(size_t(rows * columns * 2));
        for (size_t i = 0; i < fresh.size(); i += 2) {
            fresh[i] = ' ';
            fresh[i + 1] = LIGHT_GREY;
        }
        for (int row = 0; row < rows && row + first_row < rows_; ++row)
            for (int column = 0; column < columns && column < columns_; ++column)
                memcpy(&fresh[size_t((row * columns + column) * 2)],
                       &old[size_t(((row + first_row) * columns_ + column) * 2)], 2);
        return fresh;
    };
    cells_ = moved(cells_);
    rows_ = rows;
    columns_ = columns;
    changed_ = true;
}

void ChildTerminal::resize(int rows, int columns) {
    sync();
    if (!vt_) return;
    rows = fit_rows(rows);
    columns = shadowed_ ? fit_columns(columns) : columns < 1 ? 1 : columns > 255 ? 255 : columns;
    if (rows == rows_ && columns == columns_) return;
    vterm_set_size(vt_, rows, columns);   // the cells follow in the callback
    if (!shadowed_ && (rows_ != rows || columns_ != columns)) resize_cells(rows, columns, 0);
    guard_.set_columns(columns);
    guard_.margins_reset();
    reset_margins();
    follow_cursor();
    if (master_ >= 0) {
        struct winsize size = {uint16_t(rows), uint16_t(columns), 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
    }
}

bool ChildTerminal::start_child(const std::vector<std::string>& argv, const std::string& directory,
                                const Screen& screen, std::string& error) {

    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    // The child reports a failed exec through this pipe; it closes unread
    // when the exec succeeds.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = strerror(errno);
        return false;
    }
    struct winsize size = {uint16_t(rows_), uint16_t(columns_), 0, 0};
    std::string lines = std::to_string(rows_), columns = std::to_string(columns_);
    pid_ = forkpty(&master_, nullptr, modes_given_ ? &modes_ : nullptr, &size);
    if (pid_ < 0) {
        error = strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid_ == 0) {
        close(report[0]);
        // Nothing of the program's but the terminal reaches the child: every
        // other descriptor closes at the exec (the report pipe with them).
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
        setenv("TERM", screen.terminal_type.empty() ? "xterm-256color" : screen.terminal_type.c_str(), 1);
        setenv("COLUMNS", columns.c_str(), 1);
        setenv("LINES", lines.c_str(), 1);
        for (const auto& [name, value] : screen.environment) setenv(name.c_str(), value.c_str(), 1);
        if (!directory.empty() && chdir(directory.c_str()) != 0) {
            // The program's directory has gone: the command runs where it is.
        }
        execvp(arguments[0], arguments.data());
        int failure = errno;
        ssize_t ignored = write(report[1], &failure, sizeof failure);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int failure = 0;
    ssize_t got;
    do got = read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    if (got == ssize_t(sizeof failure)) {
        error = argv[0] + ": " + strerror(failure);
        wait();
        return false;
    }
    return true;
}

void ChildTerminal::put_cell(int row, int column, uint8_t character) {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
    uint8_t* at = cell(row, column);
    at[0] = character;
    at[1] = pen_attribute_;
    changed_ = true;
}

void ChildTerminal::write_pending() {
    while (master_ >= 0 && !to_child_.empty()) {
        ssize_t written = write(master_, to_child_.data(), to_child_.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;   // full for now (EAGAIN), or gone
        to_child_.erase(0, size_t(written));
    }
    if (to_child_.empty()) waiting_answers_ = 0;
}

bool ChildTerminal::pump(size_t limit) {
    if (master_ < 0) return false;
    write_pending();
    if (!held_output_.empty() && !(holding_ && at_boundary())) {
        std::string held;
        held.swap(held_output_);
        size_t used = take_output(held.data(), held.size(), false);
        if (used < held.size()) held_output_.assign(held, used, std::string::npos);
    }
    if (!held_output_.empty()) {   // held at the boundary: nothing more is read
        last_read_ = 0;
        drained_ = true;
        return true;
    }
    // Whether the child has ended is looked at now and then: a flood is read
    // a few kilobytes a call.
    long long now = now_ms();
    if (!reaped_ && now - reap_checked_at_ >= REAP_CHECK_MS) {
        reap_checked_at_ = now;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            reaped_ = true;
            reaped_at_ = now;
        }
    }
    bool ended = false;
    drained_ = false;
    last_read_ = 0;
    if (input_.size() < limit) input_.resize(limit);
    // A shell's output passed through: one read a call, as a relay reads,
    // straight on to the terminal, so that the shell, this program and the
    // terminal go on together. The shadow follows on its own thread, a
    // helping of limit bytes at a time (large, so that a flood's lines
    // scroll off in one step); what is gathered goes to it before anything
    // looks at the shadow. Not while held at a boundary, nor in a sequence
    // cut short, where the guard decides what the terminal gets.
    if (maybe_dropping_) {
        sync();
        maybe_dropping_ = guard_.dropping();
    }
    if (pass_through_ >= 0 && !holding_ && held_output_.empty() && !maybe_dropping_) {
        ssize_t got;
        do got = read(master_, input_.data() + gathered_, limit - gathered_);
        while (got < 0 && errno == EINTR);
        if (got > 0) {
            pass_on(input_.data() + gathered_, size_t(got));
            gathered_ += size_t(got);
            last_read_ = size_t(got);
            if (gathered_ + TERMINAL_CHUNK > limit) hand_over();
        } else {
            if (gathered_ > 0) hand_over();
            ended = !(got < 0 && errno == EAGAIN) || reaped_;
            drained_ = true;
        }
    } else {
        // All that is there is read first and drawn as one helping, so that
        // the emulator sees long runs (a flood's lines scroll off in one step).
        sync();
        size_t total = 0;
        while (total < limit) {
            ssize_t got = read(master_, input_.data() + total, limit - total);
            if (got > 0) {
                total += size_t(got);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            // EIO: no one holds the terminal's other end any more, and all it
            // wrote has been read. EAGAIN after the child has ended: something
            // it started still holds the terminal; that is not waited for.
            ended = !(got < 0 && errno == EAGAIN) || reaped_;
            drained_ = true;
            break;
        }
        if (total > 0) draw(input_.data(), total);
        last_read_ = total;
    }
    // A program the child left behind that goes on writing gets a moment,
    // then the terminal is closed under it (which hangs it up).
    if (reaped_ && now_ms() - reaped_at_ > LEFT_BEHIND_MS) ended = true;
    write_pending();   // answers to the child's queries (cursor position, ...)
    if (ended) close_terminal();
    return !ended;
}

void ChildTerminal::send_key(Key key) {
    sync();
    if (!vt_) return;
    uint8_t character = key_char(key.code);
    if (character == 0 || character == 0xE0) {
        uint8_t implied = 0;
        VTermKey mode_key = mode_key_of(special_key_of_scan(key_scan(key.code), &implied));
        if (mode_key != VTERM_KEY_NONE) {
            sending_key_ = true;
            vterm_keyboard_key(vt_, mode_key, modifiers_of(uint8_t(key.shift | implied)));
            sending_key_ = false;
            write_pending();
            return;
        }
    }
    std::string bytes = encode_key(key, KeyTable{});
    send_bytes(bytes.data(), bytes.size());
}

void ChildTerminal::send_bytes(const char* bytes, size_t length) {
    to_child_.append(bytes, length);
    write_pending();
}

void ChildTerminal::paste_mark(bool start) {
    sync();
    if (!vt_) return;
    sending_key_ = true;
    if (start) vterm_keyboard_start_paste(vt_);
    else vterm_keyboard_end_paste(vt_);
    sending_key_ = false;
    write_pending();
}

void ChildTerminal::show_line(const std::string& text) {
    sync();
    if (!vt_) return;
    std::string line = text + "\r\n";
    take_output(line.data(), line.size(), false);
}

const uint8_t* ChildTerminal::cells() const {
    sync();
    if (shadowed_ && cells_stale_) refresh_cells();
    return cells_.data();
}

namespace {

// The PC's attribute of colours and modes: bold shows as the bright colour,
// as the PC's console driver does it; reverse swaps the colours; a bright
// background loses its brightness, since bit 7 is blink.
uint8_t pc_attribute(int foreground, int background, bool bold, bool blink, bool reverse) {
    foreground |= bold ? BRIGHT : 0;
    if (reverse) {
        int swapped = foreground;
        foreground = background;
        background = swapped;
    }
    return uint8_t(foreground | (background & 7) << 4 | (blink ? BLINK : 0));
}

constexpr uint32_t WIDE_RIGHT_HALF = ShadowScreen::WIDE_RIGHT_HALF;

void append_utf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18 & 0x07));
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// A colour as the parameters of SGR (base 30 for the foreground, 40 for the
// background), nothing for the terminal's own.
void append_colour(const VTermColor& colour, int base, std::string& out) {
    char text[32] = "";
    if (colour.type & (base == 30 ? VTERM_COLOR_DEFAULT_FG : VTERM_COLOR_DEFAULT_BG)) return;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        int index = colour.indexed.idx;
        if (index < 8) snprintf(text, sizeof text, ";%d", base + index);
        else if (index < 16) snprintf(text, sizeof text, ";%d", base + 60 + index - 8);
        else snprintf(text, sizeof text, ";%d;5;%d", base + 8, index);
    } else {
        snprintf(text, sizeof text, ";%d;2;%d;%d;%d", base + 8, colour.rgb.red, colour.rgb.green,
                 colour.rgb.blue);
    }
    out += text;
}

struct PenAttributes {
    bool bold, italic, blink, reverse, strike;
    int underline, font;
    VTermColor foreground, background;
};

// The SGR that sets exactly this pen, from a reset.
std::string pen_sequence(const PenAttributes& pen) {
    std::string out = "\x1B[0";
    if (pen.bold) out += ";1";
    if (pen.italic) out += ";3";
    if (pen.underline == 1) out += ";4";
    if (pen.underline == 2) out += ";21";
    if (pen.underline == 3) out += ";4:3";
    if (pen.blink) out += ";5";
    if (pen.reverse) out += ";7";
    if (pen.strike) out += ";9";
    if (pen.font > 0 && pen.font < 10) out += ";" + std::to_string(10 + pen.font);
    append_colour(pen.foreground, 30, out);
    append_colour(pen.background, 40, out);
    return out + "m";
}

PenAttributes cell_pen(const VTermScreenCell& cell) {
    return {bool(cell.attrs.bold), bool(cell.attrs.italic), bool(cell.attrs.blink),
            bool(cell.attrs.reverse), bool(cell.attrs.strike), int(cell.attrs.underline),
            int(cell.attrs.font), cell.fg, cell.bg};
}

}  // namespace

void ChildTerminal::refresh_cells() const {
    cells_stale_ = false;
    cells_.resize(size_t(rows_ * columns_ * 2));
    for (int row = 0; row < rows_; ++row)
        for (int column = 0; column < columns_; ++column) {
            uint8_t* at = cells_.data() + (row * columns_ + column) * 2;
            VTermScreenCell cell = shadow_.cell(row, column);
            uint32_t character = cell.chars[0];
            at[0] = character == 0 || character == WIDE_RIGHT_HALF ? ' ' : character_of(character);
            at[1] = pc_attribute(cga_colour(state_, cell.fg, LIGHT_GREY),
                                 cga_colour(state_, cell.bg, BLACK), cell.attrs.bold,
                                 cell.attrs.blink, cell.attrs.reverse);
        }
}

std::string ChildTerminal::shadow_cell(int row, int column) const {
    sync();
    if (!shadowed_) return "";
    VTermScreenCell cell = shadow_.cell(row, column);
    std::string text;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) append_utf8(cell.chars[i], text);
    return text + "|" + std::to_string(cell.width) + pen_sequence(cell_pen(cell));
}

void ChildTerminal::set_aside_modes(std::string& out) const {
    sync();
    const EmulatorGuard::Modes& modes = guard_.modes();
    if (modes.insert) out += "\x1B[4l";
    if (modes.origin) out += "\x1B[?6l";
    if (!modes.autowrap) out += "\x1B[?7h";
    if (!modes.plain_ascii()) {
        out += "\x1B(B";
        if (modes.shift != 0) out += "\x0F";
    }
}

void ChildTerminal::redraw(const std::vector<bool>& marked, std::string& out) const {
    sync();
    if (!shadowed_) return;
    std::string pen, last_pen;
    VTermScreenCell cell;
    auto cell_at = [&](int row, int column) {
        cell = shadow_.cell(row, column);
        return cell.chars[0];
    };
    for (int row = 0; row < rows_; ++row) {
        int column = 0;
        while (column < columns_) {
            if (size_t(row * columns_ + column) >= marked.size() || !marked[size_t(row * columns_ + column)]) {
                ++column;
                continue;
            }
            int end = column;
            while (end < columns_ && size_t(row * columns_ + end) < marked.size() &&
                   marked[size_t(row * columns_ + end)])
                ++end;
            // Whole wide characters: a run starts on the first half and ends
            // after the second.
            if (column > 0 && cell_at(row, column) == WIDE_RIGHT_HALF) --column;
            if (end < columns_ && cell_at(row, end) == WIDE_RIGHT_HALF) ++end;
            char place[32];
            snprintf(place, sizeof place, "\x1B[%d;%dH", row + 1, column + 1);
            out += place;
            for (int c = column; c < end; ++c) {
                uint32_t first = cell_at(row, c);
                if (first == WIDE_RIGHT_HALF) continue;
                pen = pen_sequence(cell_pen(cell));
                if (pen != last_pen) out += pen;
                last_pen = pen;
                if (first == 0) {
                    // An erased cell stays one, in the colours it was erased with.
                    out += "\x1B[X\x1B[C";
                    continue;
                }
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
                    append_utf8(cell.chars[i], out);
            }
            column = end;
        }
    }
    restore_terminal(out);
}

// The pen, the modes set aside, the cursor's place, visibility and shape,
// as the child's output left them.
void ChildTerminal::restore_terminal(std::string& out) const {
    PenAttributes pen = {};
    VTermValue value;
    auto flag = [&](VTermAttr attribute) {
        vterm_state_get_penattr(state_, attribute, &value);
        return bool(value.boolean);
    };
    pen.bold = flag(VTERM_ATTR_BOLD);
    pen.italic = flag(VTERM_ATTR_ITALIC);
    pen.blink = flag(VTERM_ATTR_BLINK);
    pen.reverse = flag(VTERM_ATTR_REVERSE);
    pen.strike = flag(VTERM_ATTR_STRIKE);
    vterm_state_get_penattr(state_, VTERM_ATTR_UNDERLINE, &value);
    pen.underline = value.number;
    vterm_state_get_penattr(state_, VTERM_ATTR_FONT, &value);
    pen.font = value.number;
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &value);
    pen.foreground = value.color;
    vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &value);
    pen.background = value.color;
    out += pen_sequence(pen);

    const EmulatorGuard::Modes& modes = guard_.modes();
    if (modes.sets[0] != 'B') out += std::string("\x1B(") + modes.sets[0];
    static constexpr const char* SHIFTS[] = {"", "\x0E", "\x1Bn", "\x1Bo"};
    out += SHIFTS[modes.shift];
    if (modes.insert) out += "\x1B[4h";
    if (!modes.autowrap) out += "\x1B[?7l";
    VTermPos cursor;
    vterm_state_get_cursorpos(state_, &cursor);
    int row = cursor.row, column = cursor.col;
    if (modes.origin) {
        out += "\x1B[?6h";
        row -= modes.top_margin;
        column -= modes.left_margin;
    }
    char place[32];
    snprintf(place, sizeof place, "\x1B[%d;%dH", row + 1, column + 1);
    out += place;
    out += cursor_blink_ ? "\x1B[?12h" : "\x1B[?12l";
    out += cursor_visible_ ? "\x1B[?25h" : "\x1B[?25l";
    if (cursor_shape_ > 0) {
        // DECSCUSR: 1 and 2 a block, 3 and 4 an underline, 5 and 6 a bar; the
        // odd ones blink.
        int shape = cursor_shape_ == VTERM_PROP_CURSORSHAPE_UNDERLINE ? 3
                    : cursor_shape_ == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? 5 : 1;
        out += "\x1B[" + std::to_string(shape + (cursor_blink_ ? 0 : 1)) + " q";
    }
}

bool ChildTerminal::changed() {
    sync();
    bool was = changed_;
    changed_ = false;
    return was;
}

int ChildTerminal::take_bells() {
    sync();
    int bells = bells_;
    bells_ = 0;
    return bells;
}

void ChildTerminal::close_terminal() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

int ChildTerminal::wait() {
    stop_drawing();
    if (pid_ <= 0 || reaped_) return status_;
    // Closing the terminal hangs its session up; a child that outlives that
    // for a second is killed, with whatever it started on that terminal.
    close_terminal();
    long long until = now_ms() + 1000;
    while (waitpid(pid_, &status_, WNOHANG) == 0) {
        if (now_ms() > until) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        usleep(5000);
    }
    reaped_ = true;
    return status_;
}

}  // namespace terminal
