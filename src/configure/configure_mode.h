// Configure mode: the program's own editor of the menu model.
#pragma once

void enter_configure_mode();
void option_names_screen();
