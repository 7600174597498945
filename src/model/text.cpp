/*
 * Works on zero-terminated texts in buffers of capacity + 1 bytes. Whole-text copies and appends
 * all end in text_copy_part, which does the cutting, while numbers are added digit by digit
 * through text_append_char. An append first looks for the end of the buffer's text, so the buffer
 * must already be terminated.
 */
#include "model/text.h"

uint16_t text_length(const char* text) {
    uint16_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// Stops at count, capacity or the end of source, whichever comes first, then writes the
// terminator, even when capacity is 0.
void text_copy_part(char* buffer, uint16_t capacity, const char* source, uint16_t count) {
    if (count > capacity) count = capacity;
    uint16_t i = 0;
    // The source may overlap the buffer from behind (a text cut from itself).
    for (; i < count && source[i] != 0; ++i) buffer[i] = source[i];
    buffer[i] = 0;
}

void text_copy(char* buffer, uint16_t capacity, const char* source) {
    text_copy_part(buffer, capacity, source, capacity);
}

void text_append(char* buffer, uint16_t capacity, const char* source) {
    uint16_t length = text_length(buffer);
    // The test keeps capacity - length from wrapping to a huge count. With capacity 5, "abc" plus
    // "xyz" becomes "abcxy".
    if (length < capacity) text_copy(buffer + length, capacity - length, source);
}

void text_append_char(char* buffer, uint16_t capacity, char character) {
    uint16_t length = text_length(buffer);
    if (length < capacity && character != 0) {
        buffer[length] = character;
        buffer[length + 1] = 0;
    }
}

void text_append_unsigned(char* buffer, uint16_t capacity, uint32_t value) {
    char digits[10];
    int count = 0;
    // Digits come out lowest first and are appended in reverse. The loop runs at least once so
    // that 0 gives "0"; ten places hold 4294967295.
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) text_append_char(buffer, capacity, digits[--count]);
}

void text_append_number(char* buffer, uint16_t capacity, int32_t value) {
    if (value < 0) text_append_char(buffer, capacity, '-');
    // Negating as unsigned also works for the lowest value, whose magnitude 2147483648 does not
    // fit an int32_t.
    text_append_unsigned(buffer, capacity, value < 0 ? 0u - uint32_t(value) : uint32_t(value));
}

static uint32_t digits_value(const char* text) {
    uint32_t value = 0;
    // Once the value is 4294967295 it is above the limit, so further digits leave it there instead
    // of wrapping.
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value > 429496728u ? 0xFFFFFFFFu : value * 10 + uint32_t(*text - '0');
    return value;
}

uint32_t decimal_value(const char* text) {
    while (*text == ' ') ++text;
    return digits_value(text);
}

int32_t signed_decimal_value(const char* text) {
    while (*text == ' ') ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    uint32_t magnitude = digits_value(text);
    return int32_t(negative ? 0u - magnitude : magnitude);
}

bool text_equal(const char* a, const char* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    // The loop stops at the first difference or at the end of a, so the characters match here only
    // when both texts have ended.
    return *a == *b;
}

int text_find(const char* text, const char* part) {
    for (int start = 0;; ++start) {
        int i = 0;
        while (part[i] != 0 && text[start + i] == part[i]) ++i;
        // Tested before the end of text, so an empty part is found at 0 even in an empty text.
        if (part[i] == 0) return start;
        if (text[start] == 0) return -1;
    }
}

int text_find_char(const char* text, char character) {
    for (int i = 0; text[i] != 0; ++i)
        if (text[i] == character) return i;
    return -1;
}

char lower_char(char character) {
    // Only A to Z change; accented letters of the code page stay as they are.
    return character >= 'A' && character <= 'Z' ? char(character + 32) : character;
}

char upper_char(char character) {
    return character >= 'a' && character <= 'z' ? char(character - 32) : character;
}

void text_to_upper(char* text) {
    for (; *text != 0; ++text) *text = upper_char(*text);
}

void text_to_lower(char* text) {
    for (; *text != 0; ++text) *text = lower_char(*text);
}

void fill_bytes(void* destination, uint8_t value, uint16_t length) {
    auto* to = static_cast<uint8_t*>(destination);
    // Length is 16 bits, so one call fills at most 65535 bytes; init_model clears whole structures
    // with it.
    for (uint16_t i = 0; i < length; ++i) to[i] = value;
}
