// The first and second pop-up menus, the routing of their picks and the quit
// and remove dialogs.
#pragma once

void show_main_menu();
void show_second_menu();
