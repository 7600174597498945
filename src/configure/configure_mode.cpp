#include "configure/configure_mode.h"

// PLACEHOLDER until configure mode is built: its entries do nothing.
void enter_configure_mode() {}
void option_names_screen() {}
