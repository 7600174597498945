// The one-line status box that stays on the screen while a file is read or
// rewritten ("Saving Configure....", "Re-Indexing......").
#pragma once

// A one-line box in the middle of the screen (rows 12 to 14) holding message.
void show_status(const char* message);
// Removes the status box; message must be the text show_status was given.
void hide_status(const char* message);
