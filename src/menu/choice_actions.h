// The choice menu of an option and the actions of its choices.
#pragma once

void run_choice_menu(int option);
