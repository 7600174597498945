// The Utilities menu of the second menu.
#pragma once

void utilities_menu();
