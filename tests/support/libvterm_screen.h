// libvterm's own screen layer, fed what a shell's shadow is fed, to hold the
// shadow's cells to: after the same output and resizes the two are to be
// equal cell for cell (characters, widths, attributes, colours) and in the
// cursor's place.
#pragma once
#include <string.h>
#include <vterm.h>

#include <string>

#include "platform/terminal/child_terminal.h"
#include "platform/terminal/emulator_guard.h"

namespace shadow_check {

// libvterm's own screen, fed through a guard of its own as the shadow once was.
struct Reference {
    VTerm* vt;
    VTermScreen* screen;
    terminal::EmulatorGuard guard;
    std::string guarded;

    Reference(int rows, int columns) {
        vt = vterm_new(rows, columns);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        guard.set_columns(columns);
    }
    ~Reference() { vterm_free(vt); }
    void feed(const std::string& bytes) {
        guard.filter(bytes.data(), bytes.size(), guarded);
        write(guarded);
        guarded.clear();
    }
    void write(const std::string& bytes) {
        if (!bytes.empty()) vterm_input_write(vt, bytes.data(), bytes.size());
    }
    // As the shell's screen is resized: the margins the whole screen again,
    // a sequence the resize came in dropped, the cursor kept.
    void resize(int rows, int columns) {
        // A shell's screen: 1 to 255 rows, 2 to 255 columns.
        rows = rows < 1 ? 1 : rows > 255 ? 255 : rows;
        columns = columns < 2 ? 2 : columns > 255 ? 255 : columns;
        int now_rows, now_columns;
        vterm_get_size(vt, &now_rows, &now_columns);
        if (rows == now_rows && columns == now_columns) return;
        vterm_set_size(vt, rows, columns);
        guard.set_columns(columns);
        guard.margins_reset();
        guard.abandon(guarded);
        write(guarded);
        guarded.clear();
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
        write("\x1B[r\x1B[s\x1B[" + std::to_string(cursor.row + 1) + ";" + std::to_string(cursor.col + 1) + "H");
    }
};

inline std::string describe(const VTermScreenCell& cell) {
    std::string text;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
        text += (i ? "+" : "") + std::to_string(cell.chars[i]);
    auto colour = [](const VTermColor& c) {
        if (VTERM_COLOR_IS_INDEXED(&c)) return "i" + std::to_string(c.indexed.idx) + "/" + std::to_string(c.type);
        return "r" + std::to_string(c.rgb.red) + "," + std::to_string(c.rgb.green) + "," +
               std::to_string(c.rgb.blue) + "/" + std::to_string(c.type);
    };
    const VTermScreenCellAttrs& a = cell.attrs;
    return "[" + text + "] w" + std::to_string(cell.width) + " b" + std::to_string(a.bold) + " u" +
           std::to_string(a.underline) + " i" + std::to_string(a.italic) + " k" + std::to_string(a.blink) +
           " r" + std::to_string(a.reverse) + " s" + std::to_string(a.strike) + " f" + std::to_string(a.font) +
           " dw" + std::to_string(a.dwl) + " dh" + std::to_string(a.dhl) + " fg " + colour(cell.fg) + " bg " +
           colour(cell.bg);
}

inline bool alike(const VTermScreenCell& a, const VTermScreenCell& b) {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
        if (a.chars[i] != b.chars[i]) return false;
        if (!a.chars[i]) break;
    }
    const VTermScreenCellAttrs &x = a.attrs, &y = b.attrs;
    return a.width == b.width && x.bold == y.bold && x.underline == y.underline && x.italic == y.italic &&
           x.blink == y.blink && x.reverse == y.reverse && x.strike == y.strike && x.font == y.font &&
           x.dwl == y.dwl && x.dhl == y.dhl && memcmp(&a.fg, &b.fg, sizeof a.fg) == 0 &&
           memcmp(&a.bg, &b.bg, sizeof a.bg) == 0;
}

// Where the two first differ, or "" when they are alike.
inline std::string difference(const terminal::ChildTerminal& shadow, Reference& reference) {
    int rows, columns;
    vterm_get_size(reference.vt, &rows, &columns);
    if (rows != shadow.rows() || columns != shadow.columns()) return "the sizes differ";
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(reference.vt), &cursor);
    if (cursor.row != shadow.cursor_row() || cursor.col != shadow.cursor_column())
        return "cursor " + std::to_string(shadow.cursor_row()) + "," + std::to_string(shadow.cursor_column()) +
               " against " + std::to_string(cursor.row) + "," + std::to_string(cursor.col);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            VTermScreenCell expected;
            vterm_screen_get_cell(reference.screen, VTermPos{row, column}, &expected);
            VTermScreenCell own = shadow.shadow().cell(row, column);
            if (alike(own, expected)) continue;
            std::string ours = describe(own), theirs = describe(expected);
            if (ours != theirs)
                return "cell " + std::to_string(row) + "," + std::to_string(column) + ": " + ours + " against " +
                       theirs;
        }
    return "";
}

}  // namespace shadow_check
