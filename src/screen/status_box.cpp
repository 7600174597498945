#include "screen/status_box.h"

#include "model/model.h"
#include "model/text.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace {

constexpr int STATUS_TOP = 12;
constexpr int STATUS_BOTTOM = 14;

constinit bool status_shown = false;

// Columns of the status box for a message: x to x + L + 1.
int status_left(const char* message, int& length) {
    length = text_length(message);
    if (length > SCREEN_COLUMNS - 2) length = SCREEN_COLUMNS - 2;
    return (SCREEN_COLUMNS - length) / 2;
}

}  // namespace

void show_status(const char* message) {
    int length;
    int x = status_left(message, length);
    // The box takes the colours of the screen it is shown over.
    save_rect(x, x + length + 2, STATUS_TOP, STATUS_BOTTOM + 1, run_state.box_colours);
    draw_frame(x, STATUS_TOP, x + length + 1, STATUS_BOTTOM, run_state.box_colours);
    Text<SCREEN_COLUMNS> shown;
    shown.set_part(message, uint16_t(length));
    put_text(x + 1, STATUS_TOP + 1, shown, WHITE, RED);
    status_shown = true;
    show_screen();
}

void hide_status(const char* message) {
    if (!status_shown) return;
    int length;
    int x = status_left(message, length);
    restore_rect(x, x + length + 2, STATUS_TOP, STATUS_BOTTOM + 1);
    status_shown = false;
}
