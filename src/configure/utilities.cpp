#include "configure/utilities.h"

// The Utilities menu is not built yet: the entry does nothing.
void utilities_menu() {}
