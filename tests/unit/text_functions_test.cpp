/*
 * Checks the functions that trim and slice text and the fixed-capacity Text type they build on.
 * The slicing functions hand back a new Line and leave their argument alone; a count or position
 * out of range mostly gives the whole text, not an empty one. Text cuts what does not fit instead
 * of overflowing.
 */
#include <gtest/gtest.h>

#include "screen/prompt.h"
#include "model/text.h"

namespace {

// The result is worked out while the table is built, so a row can call whichever function it
// likes.
struct Case {
    const char* what;
    Line result;
    const char* expected;
};

TEST(TextFunctions, TrimCutAndSlice) {
    // Positions in mid_text count from 1 and a length of 0 means up to the end. A slice that would
    // reach the last character gives the whole text: 2,3 yields "bcd", but 4,3 yields "abcdef".
    const Case cases[] = {
        {"trim_right of blanks only", trim_right("   "), "   "},
        {"trim of blanks only", trim("   "), ""},
        {"trim_left keeps the trailing blank", trim_left("  a "), "a "},
        {"trim_right keeps the leading blank", trim_right(" a  "), " a"},
        {"trim both sides", trim("  ab c  "), "ab c"},
        {"trim_left of blanks only", trim_left("  "), ""},
        {"left 2", left_text("abcdef", 2), "ab"},
        {"left 6 is the whole", left_text("abcdef", 6), "abcdef"},
        {"left 9 is the whole", left_text("abcdef", 9), "abcdef"},
        {"left -1 is the whole", left_text("abcdef", -1), "abcdef"},
        {"left 0 is empty", left_text("abcdef", 0), ""},
        {"right 2", right_text("abcdef", 2), "ef"},
        {"right -3 is the whole", right_text("abcdef", -3), "abcdef"},
        {"right 0 is empty", right_text("abcdef", 0), ""},
        {"mid 2,3", mid_text("abcdef", 2, 3), "bcd"},
        {"mid 2,0 runs to the end", mid_text("abcdef", 2, 0), "bcdef"},
        {"mid 6,0 is the last", mid_text("abcdef", 6, 0), "f"},
        {"mid 7,0 is the whole", mid_text("abcdef", 7, 0), "abcdef"},
        {"mid 3,4 past the end is the whole", mid_text("abcdef", 3, 4), "abcdef"},
        {"mid ending on the last is the whole", mid_text("abcdef", 4, 3), "abcdef"},
        {"mid 1,1 of one letter", mid_text("x", 1, 1), "x"},
        {"mid from before the start is the whole", mid_text("abcdef", 0, 2), "abcdef"},
        {"mid with a negative start is the whole", mid_text("abcdef", -3, 2), "abcdef"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.result, c.expected) << c.what;
}

TEST(TextFunctions, ArgumentsAreNotChanged) {
    char text[] = "  abc  ";
    trim(text);
    left_text(text, 1);
    mid_text(text, 2, 2);
    EXPECT_STREQ(text, "  abc  ");
}

TEST(TextType, CopiesCutToTheCapacity) {
    Text<5> small;
    small.set("abcdefgh");
    EXPECT_STREQ(small, "abcde");
    small.append("xyz");
    EXPECT_STREQ(small, "abcde");
    small.set("ab");
    // "ab" leaves room for three characters, so "-1234" is cut to "-12".
    small.append_number(-1234);
    EXPECT_STREQ(small, "ab-12");
    Line longest;
    longest.set(std::string(200, 'x').c_str());
    EXPECT_EQ(longest.length(), LINE_CAPACITY);
}

}  // namespace
