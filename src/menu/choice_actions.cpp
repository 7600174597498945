#include "menu/choice_actions.h"

// PLACEHOLDER until the choice menu is built: picking an option leaves the
// menus as they are.
void run_choice_menu(int) {}
