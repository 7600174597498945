/*
 * Asks for one value in a prompt box, rings the bell and cuts texts. The cutting functions copy
 * their argument into a new Line and return that, so the caller's text stays as it was. A count or
 * start they cannot use gives the whole text back instead of an error.
 */
#include "screen/prompt.h"

#include "platform/platform.h"
#include "screen/screen.h"

Text<51> prompt_text(const char* title, int max_length, const char* input_type,
                     const char* initial_text) {
    EditField field = {max_length, input_type, initial_text, EDIT_FIELD};
    PromptText answer;
    prompt_box(title, field, screen_style(), answer);
    return answer;
}

void sound_bell() { teletype_bell(); }

Line trim_right(const char* text) {
    Line result;
    result.set(text);
    int length = result.length();
    while (length > 0 && result.data[length - 1] == ' ') --length;
    // A text of blanks only comes back unchanged.
    if (length > 0) result.data[length] = 0;
    return result;
}

Line trim_left(const char* text) {
    while (*text == ' ') ++text;
    Line result;
    result.set(text);
    return result;
}

// A text of blanks becomes empty here, since trim_left leaves nothing for trim_right to keep.
Line trim(const char* text) { return trim_right(trim_left(text)); }

Line left_text(const char* text, int count) {
    Line result;
    result.set(text);
    if (count >= 0 && count < int(result.length())) result.data[count] = 0;
    return result;
}

Line right_text(const char* text, int count) {
    Line whole;
    whole.set(text);
    int length = whole.length();
    // Count 0 passes this test and gives an empty text; for "ABCDE" and 2 the copy starts at index
    // 3, giving "DE".
    if (count < 0 || count >= length) return whole;
    Line result;
    result.set(whole.data + length - count);
    return result;
}

Line mid_text(const char* text, int start, int count) {
    Line whole;
    whole.set(text);
    int length = whole.length();
    // A start before the first character is treated like a part that does
    // not fit: the text comes back unchanged.
    if (start < 1 || count < 0 || start + count > length) return whole;
    Line result;
    // "ABCDE" with start 2 and count 3 copies from index 1 and gives "BCD".
    result.set_part(whole.data + start - 1, uint16_t(count == 0 ? length : count));
    return result;
}
