/*
 * Edits one line of text in place, typing over what is there. edit_line keeps the text, its place
 * on the screen and the cursor index in a Field and reads one key per pass: a character the field
 * type takes is stored and echoed at once, while a control or extended key goes to editing_key
 * with its scan code. Deleting and inserting change the text first and then redraw it from the
 * cursor, so that text, screen and index stay in step.
 */
#include "screen/line_editor.h"

#include "platform/bios_keys.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace {

// index runs from 0 to the length of the text; at the length it stands on the terminator, and
// typing there appends.
struct Field {
    Line text;
    int start_column;
    int row;
    int index;   // cursor position within the text
};

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The characters a field type takes, as bits: digits, letters, every
// printable character.
constexpr uint8_t DIGITS = 1, LETTERS = 2, PRINTABLE = 4;
struct FieldType {
    char code[4];
    uint8_t takes;
};
constexpr FieldType FIELD_TYPES[] = {{"n", DIGITS}, {"a", LETTERS}, {"an", DIGITS | LETTERS}, {"all", PRINTABLE}};

// An unknown code gives 0: the field then takes no character, but the editing keys still work.
uint8_t characters_taken(const char* type) {
    for (const FieldType& field_type : FIELD_TYPES)
        if (text_equal(type, field_type.code)) return field_type.takes;
    return 0;
}

bool accepts(uint8_t takes, uint8_t c) {
    return ((takes & DIGITS) && is_digit(c)) || ((takes & LETTERS) && is_letter(c)) ||
           ((takes & PRINTABLE) && c >= 0x20 && c <= 0x7E);
}

void move_cursor(const Field& field) { set_cursor(field.start_column + field.index, field.row); }

// Writes the text from the cursor onward, then the given number of blanks
// (to wipe what a shortened text leaves), and puts the cursor back.
void redraw_tail(const Field& field, int blanks) {
    move_cursor(field);
    console_write(field.text.data + field.index);
    for (; blanks > 0; --blanks) console_put_char(' ');
    move_cursor(field);
}

void blank_whole_text(Field& field) {
    set_cursor(field.start_column, field.row);
    for (int i = field.text.length(); i > 0; --i) console_put_char(' ');
}

void delete_at_cursor(Field& field) {
    char* text = field.text.data;
    // The terminator moves down with the rest: "abc" at index 1 becomes "acc", then "ac". At the
    // end of the text nothing moves.
    for (int i = field.index; text[i] != 0; ++i) text[i] = text[i + 1];
    redraw_tail(field, 1);
}

void insert_blank(Field& field) {
    char* text = field.text.data;
    int length = field.text.length();
    if (length == LINE_CAPACITY) --length;   // the last character is pushed out
    text[length + 1] = 0;
    // Copies from the end backwards, so that no character is overwritten before it has moved:
    // "abc" at index 1 becomes "a bc".
    for (int i = length; i > field.index; --i) text[i] = text[i - 1];
    text[field.index] = ' ';
    redraw_tail(field, 0);
}

// The keys that end an edit in the help edit mode, by scan code.
struct EndingKey {
    uint8_t scan;
    EditEnd end;
};
constexpr EndingKey HELP_ENDING_KEYS[] = {
    {SCAN_UP, EDIT_UP},         {SCAN_DOWN, EDIT_DOWN},     {SCAN_A, EDIT_CTRL_A},
    {SCAN_I, EDIT_CTRL_I},      {SCAN_Q, EDIT_CTRL_Q},      {SCAN_R, EDIT_CTRL_R},
};

// The keys that give a control character, chosen by scan code; how the
// edit ends when the key ends it, else EDIT_DONE.
EditEnd editing_key(Field& field, uint8_t scan, const EditField& request) {
    // These keys are tested before the switch, so in this mode Up and Down never restore or clear
    // the text. Only characters below 20h and 7Fh get here, so a plain "a" is not taken for
    // Ctrl-A; the scan code also tells Ctrl-I from Tab, which gives the same character 9.
    if (request.mode == EDIT_HELP_LINE)
        for (const EndingKey& key : HELP_ENDING_KEYS)
            if (key.scan == scan) return key.end;
    int length = field.text.length();
    switch (scan) {
    case SCAN_BACKSPACE:   // also Ctrl-Backspace (character 7Fh)
        if (field.index > 0) {
            --field.index;
            delete_at_cursor(field);
        }
        return EDIT_DONE;
    case SCAN_LEFT:
        if (field.index > 0) --field.index;
        break;
    case SCAN_RIGHT:
        if (field.index < length) ++field.index;
        break;
    case SCAN_HOME: field.index = 0; break;
    case SCAN_END: field.index = length; break;
    case SCAN_INS:
        if (length < request.max_length) insert_blank(field);
        return EDIT_DONE;
    case SCAN_DEL:
        if (field.index < length) delete_at_cursor(field);
        return EDIT_DONE;
    case SCAN_UP:
        // The old text is wiped while its length is still known; the initial text may be shorter
        // and would leave its tail on the screen.
        blank_whole_text(field);
        field.text.set(request.initial_text);
        set_cursor(field.start_column, field.row);
        console_write(field.text);
        field.index = field.text.length();
        break;
    case SCAN_DOWN:
        if (length == 0) return EDIT_DONE;
        blank_whole_text(field);
        field.text.clear();
        field.index = 0;
        break;
    default: return EDIT_DONE;
    }
    move_cursor(field);
    return EDIT_DONE;
}

}  // namespace

EditEnd edit_line(const EditField& request, Line& text) {
    Field field;
    field.text.set(request.initial_text);
    field.start_column = cursor_column();
    field.row = cursor_row();
    set_text_colours(WHITE, BLUE);
    console_write(field.text);
    field.index = request.mode == EDIT_HELP_LINE ? 0 : field.text.length();
    move_cursor(field);

    EditEnd end = EDIT_DONE;
    uint8_t takes = characters_taken(request.input_type);
    uint8_t character;
    // At least one key is read, even when the text already fills the field. With max_length 3 and
    // "abc" the index starts at 3 in a plain field: Backspace moves it to 2 and the edit goes on,
    // while a key that leaves it at 3 or beyond ends the edit.
    do {
        uint16_t key = read_key();
        character = key_char(key);
        if (accepts(takes, character) && field.index < LINE_CAPACITY) {
            char* text = field.text.data;
            // Only at the end of the text does the terminator move up; elsewhere the character
            // replaces one and the rest must stay.
            if (text[field.index] == 0) text[field.index + 1] = 0;
            text[field.index] = char(character);
            console_put_char(char(character));
            ++field.index;
        } else if (character < 0x20 || character == 0x7F) {
            end = editing_key(field, key_scan(key), request);
        }
    } while (field.index < request.max_length && character != key_char(KEY_ENTER) &&
             character != key_char(KEY_ESC) && end == EDIT_DONE);
    if (character == key_char(KEY_ESC)) end = EDIT_ESCAPE;
    // The edited text is handed back after Esc too, so a caller that wants to drop it must look at
    // the result.
    text = field.text;
    return end;
}
