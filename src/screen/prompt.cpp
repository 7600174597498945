#include "screen/prompt.h"

#include "platform/platform.h"
#include "screen/menu_box.h"
#include "screen/screen.h"

constinit PromptField prompt_field = {{"Enter: "}, {}, {}, {}};

Text<51> prompt_text(const char* title, int max_length, const char* input_type,
                     const char* initial_text) {
    prompt_field.label.set("Enter: ");
    prompt_field.value.set(initial_text);
    prompt_field.field_length.clear();
    prompt_field.field_length.append_number(max_length);
    prompt_field.type.set(input_type);
    normal_cursor();
    const char* const items[4] = {prompt_field.label, prompt_field.value,
                                  prompt_field.field_length, prompt_field.type};
    static const char* const no_values[4] = {"", "", "", ""};
    menu_box(title, items, no_values, "z", BOX_INPUT, BOX_CENTRE, BOX_CENTRE, BOX_FRAMED);
    hide_cursor();
    Text<51> result;
    result.set_part(prompt_field.value, uint16_t(max_length < 0 ? 0 : max_length));
    return result;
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
    result.set_part(whole.data + start - 1, uint16_t(count == 0 ? length : count));
    return result;
}
