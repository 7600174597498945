/*
 * Edits a key code on the screen, one entry for each key. capture_code loads the code into the
 * shared capture object, then loops: it reads a key, records it through place or hands it to edit,
 * and redraws with draw_code. Because there is a single capture object, a second capture cannot
 * run inside a first. With special keys on, keys that otherwise edit or end are recorded instead,
 * and Shift-Backspace switches between the two modes.
 */
#include "configure/code_capture.h"

#include "platform/bios_keys.h"
#include "screen/prompt.h"
#include "screen/screen.h"

namespace {

constexpr int LEFT = 4, RIGHT = 78, TOP = 4, BOTTOM = 18, PANEL_TOP = 15;
constexpr int TEXT_LEFT = 6, TEXT_RIGHT = 77, TEXT_TOP = 5, TEXT_BOTTOM = 16;
constexpr uint8_t SHIFT_BITS = 0x03, CTRL_BIT = 0x04, ALT_BIT = 0x08;

struct Entry {
    uint8_t character, scan, flags;
    uint8_t nameless;   // recorded here without a scan code: its token has no key name
};

struct Capture {
    Entry entries[KEY_CODE_LENGTH];
    int length, cursor, limit;
    bool special_keys;
};
Capture capture;

bool printable(uint8_t character) { return character >= 32 && character <= 126; }

typedef Text<20> Token;
Token token_of(const Entry& entry) {
    Token token;
    token.clear();
    // A printable character stands for itself, whatever shift keys were held. Other keys become a
    // name in braces behind their prefixes, and either of the two SHIFT_BITS gives the same single
    // "SH-".
    if (printable(entry.character)) {
        token.append_char(char(entry.character));
        return token;
    }
    token.append("{");
    if (entry.flags & CTRL_BIT) token.append("CTRL-");
    if (entry.flags & ALT_BIT) token.append("ALT-");
    if (entry.flags & SHIFT_BITS) token.append("SH-");
    if (!entry.nameless) token.append(key_name(entry.scan));
    token.append("}");
    return token;
}

void put_centred(int row, const char* text) {
    put_text(LEFT + (74 - int(text_length(text))) / 2, row, text, WHITE, RED);
}

// Writes the tokens of the first count entries from the top left of the
// text area, a token that would pass column 78 going to the next row whole.
void write_tokens(int count) {
    set_cursor(TEXT_LEFT, TEXT_TOP);
    for (int i = 0; i < count; ++i) {
        Token token = token_of(capture.entries[i]);
        // The last column for text is 77. A token of 5 characters at column 73 gives 78 and just
        // fits; at column 74 it gives 79 and starts the next row.
        if (cursor_column() + token.length() > RIGHT) set_cursor(TEXT_LEFT, cursor_row() + 1);
        console_write(token);
    }
}

void put_number_box(int column, int first, int second) {
    Text<12> status;
    status.set("[");
    status.append_number(first);
    if (second >= 0) {
        status.append("/");
        status.append_number(second);
    }
    status.append("]");
    put_text(column, PANEL_TOP, status, WHITE, RED);
}

void draw_code() {
    // The blanked area reaches row 16, inside the panel that starts at row 15, so the frame has to
    // be drawn after it.
    fill_area(TEXT_LEFT, TEXT_TOP, TEXT_RIGHT, TEXT_BOTTOM, ' ', LIGHT_GREY, BLUE);
    draw_frame(LEFT, PANEL_TOP, RIGHT, BOTTOM, run_state.box_colours);
    put_centred(BOTTOM, run_state.screen_tag);
    set_text_colours(WHITE, BLUE);
    write_tokens(capture.length);
    // Writing the tokens before the cursor once more leaves the console cursor right behind them,
    // where the next key goes.
    write_tokens(capture.cursor);
    put_number_box(8, capture.cursor, capture.length);
    put_number_box(72, capture.limit, -1);
}

// Stores a key at the cursor: over the entry there, or behind the last one
// while there is room.
void place(const Entry& entry) {
    Capture& c = capture;
    if (c.cursor < c.length) {
        c.entries[c.cursor] = entry;
        // In a full code the cursor stays on the entry just replaced. Behind the last entry of a
        // full code neither branch applies, and the key is dropped.
        if (c.length < c.limit) ++c.cursor;
    } else if (c.length < c.limit) {
        c.entries[c.length++] = entry;
        ++c.cursor;
    }
}

void remove_entry(int at) {
    Capture& c = capture;
    for (int i = at; i + 1 < c.length; ++i) c.entries[i] = c.entries[i + 1];
    --c.length;
}

// The editing keys, while special keys are off. False for Esc: the end.
bool edit(uint16_t key) {
    Capture& c = capture;
    switch (key) {
    case KEY_ESC: return false;
    case KEY_BACKSPACE:
        if (c.cursor > 0) remove_entry(--c.cursor);
        break;
    case KEY_HOME: c.cursor = 0; break;
    case KEY_LEFT:
        if (c.cursor > 0) --c.cursor;
        break;
    case KEY_RIGHT:
        if (c.cursor < c.length) ++c.cursor;
        break;
    case KEY_END: c.cursor = c.length; break;
    case KEY_INS:
        if (c.length < c.limit) {
            // Runs from the end down so that no entry is overwritten before it has moved. The
            // cursor stays on the new blank, which the next recorded key replaces.
            for (int i = c.length; i > c.cursor; --i) c.entries[i] = c.entries[i - 1];
            c.entries[c.cursor] = {' ', ' ', ' ', 0};
            ++c.length;
        } else {
            sound_bell();
        }
        break;
    case KEY_DEL:
        if (c.length > 0) {
            // Behind the last entry, Del takes the last one: with length 3 and cursor 3, entry 2
            // goes and the cursor drops to 2.
            remove_entry(c.cursor < c.length ? c.cursor : c.length - 1);
            if (c.cursor > c.length) c.cursor = c.length;
        }
        break;
    }
    return true;
}

}  // namespace

void fill_area(int left, int top, int right, int bottom, char character, uint8_t foreground,
               uint8_t background) {
    char row[SCREEN_COLUMNS + 1];
    int width = right - left + 1;
    if (width > SCREEN_COLUMNS) width = SCREEN_COLUMNS;
    if (width < 0) width = 0;
    fill_bytes(row, uint8_t(character), uint16_t(width));
    row[width] = 0;
    for (int r = top; r <= bottom; ++r) put_text(left, r, row, foreground, background);
}

KeyCode capture_code(const char* title, int limit, const KeyCode& code) {
    Capture& c = capture;
    if (limit > KEY_CODE_LENGTH) limit = KEY_CODE_LENGTH;
    save_rect(LEFT, RIGHT + 1, TOP, BOTTOM + 1, run_state.box_colours);
    draw_frame(LEFT, TOP, RIGHT, BOTTOM, run_state.box_colours);
    put_centred(TOP, title);
    fill_area(TEXT_LEFT, TEXT_TOP, TEXT_RIGHT, TEXT_BOTTOM, ' ', LIGHT_GREY, BLUE);
    draw_frame(LEFT, PANEL_TOP, RIGHT, BOTTOM, run_state.box_colours);
    put_centred(BOTTOM, run_state.screen_tag);
    normal_cursor();
    c.limit = limit;
    c.length = 0;
    for (const char* p = code.text; *p && c.length < limit; ++p, ++c.length)
        c.entries[c.length] = {uint8_t(*p), code.scan_codes[c.length], code.shift_flags[c.length], 0};
    c.cursor = c.length;
    c.special_keys = false;
    draw_code();
    for (bool going = true; going;) {
        put_centred(16, c.special_keys ? "<Shift-Backspace> => Turn special keys OFF"
                                       : "<Shift-Backspace> => Turn special keys ON ");
        uint16_t key = read_key();
        uint8_t flags = shift_state();
        if (c.length == c.limit && c.cursor == c.length) sound_bell();
        Entry entry = {key_char(key), key_scan(key), flags, 0};
        // Plain and shifted Backspace have the same key code here, so the shift flags tell them
        // apart. The toggle is tested before the recording and editing cases, so it is neither
        // stored nor deletes an entry.
        bool toggle = key == KEY_BACKSPACE && (flags & SHIFT_BITS) != 0;
        // With special keys on, Return is recorded like other keys, and so is Esc, so they must be
        // switched off before the editor can be left.
        if (key == KEY_ENTER && !c.special_keys) {
            going = false;
        } else if (toggle) {
        } else if (printable(entry.character)) {
            place(entry);
        } else if (c.special_keys) {
            // A key with neither a character nor a scan code (Ctrl-Break)
            // cannot be held in a code: it is passed over.
            if (key != 0) {
                // A zero character would cut the code short when it is loaded again, since the
                // loading loop above stops at the first zero.
                if (entry.character == 0) entry.character = SPECIAL_KEY_MARK;
                entry.nameless = entry.scan == 0;
                place(entry);
            }
        } else {
            going = edit(key);
        }
        draw_code();
        if (toggle) c.special_keys = !c.special_keys;
    }
    restore_rect(LEFT, RIGHT + 1, TOP, BOTTOM + 1);
    KeyCode result;
    for (int i = 0; i < c.length; ++i) {
        result.text.data[i] = char(c.entries[i].character);
        result.scan_codes[i] = c.entries[i].scan;
        result.shift_flags[i] = c.entries[i].flags;
    }
    result.text.data[c.length] = 0;
    // length may equal KEY_CODE_LENGTH, so each array needs one cell more for the closing zero.
    result.scan_codes[c.length] = result.shift_flags[c.length] = 0;
    return result;
}
