// {CONFIGURE #3}: every setting of the current choice on one screen, with
// the sub-dialogs that change them and the moves to other options and choices.
#pragma once

void choice_settings_screen();
// Asks for search words (starting with name) and opens the help viewer for
// editing the help on them.
void edit_help_for(const char* name);
