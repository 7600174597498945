#include "platform/dos/journal.h"

#include "platform/dos/registers.h"

namespace {

bool looked_up = false;
bool recording = false;
char journal_path[80];

}  // namespace

void record_screen() {
    if (!looked_up) {
        looked_up = true;
        recording = environment_value("QDK_JOURNAL", journal_path, sizeof journal_path - 1);
    }
    if (!recording) return;
    // Opened and closed at each key, so the file is complete whenever the
    // program stops.
    FileHandle file = file_open(journal_path, FILE_APPEND);
    if (file == NO_FILE) file = file_open(journal_path, FILE_CREATE);
    if (file == NO_FILE) return;
    Registers in = new_registers(0x40);   // write straight from screen memory
    in.bx = uint16_t(file);
    in.cx = JOURNAL_SCREEN_BYTES;
    in.ds = video_mode() == 7 ? MONO_SCREEN_SEGMENT : COLOUR_SCREEN_SEGMENT;
    dos_call(in);
    uint16_t cursor[2] = {cursor_position(), cursor_shape()};
    file_write(file, cursor, sizeof cursor);
    file_close(file);
}
