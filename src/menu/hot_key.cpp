#include "menu/hot_key.h"

#include "help/help_viewer.h"
#include "model/model.h"
#include "screen/menu_box.h"
#include "screen/prompt.h"
#include "screen/screen.h"

namespace {

// The shift keys in menu order: the mask on the BIOS shift-state byte (each
// with the Num Lock bit 20h, but None) and the start of the display name.
struct ShiftKey {
    uint8_t mask;
    const char* name_prefix;
};
constexpr ShiftKey SHIFT_KEYS[5] = {
    {0x21, "RShift-"}, {0x22, "LShift-"}, {0x24, "Ctrl-"}, {0x28, "Alt-"}, {0x00, ""},
};
const char* const SHIFT_ITEMS[6] = {"<1> RShift", "<2> LShift", "<3> Ctrl",
                                    "<4> Alt",    "<5> None",   "<A> Abort"};

constexpr int SHIFT_KEY_COUNT = 5;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void set_hot_key() {
    Pick shift = list_box("<K> Hot Key (Special Key)", SHIFT_ITEMS, EMPTY_VALUES, "12345a", 6);
    // Abort, Esc and a help request change nothing; help is shown.
    help_on_pick(shift);
    if (!shift.is_item_below(SHIFT_KEY_COUNT)) return;

    Text<16>& display_name = hot_key_name();
    Text<16> digits;
    digits.clear();
    for (const char* c = display_name; *c != 0; ++c)
        if (is_digit(*c)) digits.append_char(*c);
    block_cursor();
    Text<51> typed = prompt_text("<K> Hot Key (Function Key Number 1 - 12)", 3, "n", digits);
    int key_number = decimal_value(typed);
    if (key_number < 1 || key_number > 12) return;

    // F1 to F10 are scan codes 59 to 68; F11 and F12 come later, at 87 and 88.
    configure.hot_key.scan_code = uint16_t(key_number + 58 + (key_number >= 11 ? 18 : 0));
    configure.hot_key.mask = SHIFT_KEYS[shift.index].mask;
    display_name.set(SHIFT_KEYS[shift.index].name_prefix);
    display_name.append("F");
    display_name.append(typed);
}
