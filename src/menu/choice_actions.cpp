#include "menu/choice_actions.h"

// The choice menu is not built yet: picking an option leaves the menus as
// they are.
void run_choice_menu(int) {}
