/*
 * Defines the shared edit flag, zero before any code runs.
 */
#include "help/help_state.h"

constinit uint8_t help_edit_mode = 0;
