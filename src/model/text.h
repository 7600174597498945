// Fixed-capacity texts. Every text in the program is a zero-terminated string
// in code page 437 held in a buffer of known capacity; a copy into a buffer
// cuts to that capacity and never writes past it. The work is done by plain
// functions over (buffer, capacity) so no code is made per capacity.
#pragma once
#include <stddef.h>
#include <stdint.h>

uint16_t text_length(const char* text);
// Copy source into buffer (capacity counts characters, without the terminator).
void text_copy(char* buffer, uint16_t capacity, const char* source);
// Copy at most count characters of source.
void text_copy_part(char* buffer, uint16_t capacity, const char* source, uint16_t count);
void text_append(char* buffer, uint16_t capacity, const char* source);
void text_append_char(char* buffer, uint16_t capacity, char character);
// Numbers as decimal digits, with a minus sign before a negative one.
void text_append_number(char* buffer, uint16_t capacity, int32_t value);
void text_append_unsigned(char* buffer, uint16_t capacity, uint32_t value);
// The number a text begins with: digits after any blanks, 0 without digits.
// A number past 32 bits stays at the largest, 4294967295.
uint32_t decimal_value(const char* text);
// The same with an optional sign before the digits, as 32 bits hold it.
int32_t signed_decimal_value(const char* text);
bool text_equal(const char* a, const char* b);
// Position of the first occurrence of part in text, or -1.
int text_find(const char* text, const char* part);
// Position of the first occurrence of character in text, or -1.
int text_find_char(const char* text, char character);
char lower_char(char character);
char upper_char(char character);
// The same, for a loop that calls it for every character of a text.
constexpr char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
void text_to_upper(char* text);
void text_to_lower(char* text);
void fill_bytes(void* destination, uint8_t value, uint16_t length);

template <uint16_t N>
struct Text {
    static constexpr uint16_t capacity = N;
    char data[N + 1];

    operator const char*() const { return data; }
    const char* c_str() const { return data; }
    uint16_t length() const { return text_length(data); }
    bool empty() const { return data[0] == 0; }
    void clear() { data[0] = 0; }
    void set(const char* source) { text_copy(data, N, source); }
    void set_part(const char* source, uint16_t count) { text_copy_part(data, N, source, count); }
    void append(const char* source) { text_append(data, N, source); }
    void append_char(char character) { text_append_char(data, N, character); }
    void append_number(int32_t value) { text_append_number(data, N, value); }
};

// The longest line the text functions and the line editor handle.
constexpr uint16_t LINE_CAPACITY = 79;
typedef Text<LINE_CAPACITY> Line;
