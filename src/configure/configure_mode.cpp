#include "configure/configure_mode.h"

// Configure mode is not built yet: its entries do nothing.
void enter_configure_mode() {}
void option_names_screen() {}
