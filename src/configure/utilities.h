// The Utilities menu of the second menu and the two size screens.
#pragma once

void utilities_menu();
// Runs item 0 to 6 of the Utilities menu (the Exact Help switch, 3, is the
// menu's own); any other item does nothing.
void run_utility(int item);
// {SIZE #1}: the number of options.
void set_option_count();
// {SIZE #2}: the number of choices of each option.
void edit_choice_counts();
