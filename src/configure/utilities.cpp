#include "configure/utilities.h"

// PLACEHOLDER until the Utilities menu is built: the entry does nothing.
void utilities_menu() {}
