// The resident core: hot key, safe activation, residency and removal.
#pragma once
#include <stdint.h>

// What the hot key shows: the pop-up menus live above the resident core, so
// start-up hands them over as a function when it sets the core up.
typedef void (*PopUpFunction)();
void resident_startup(PopUpFunction pop_up);
bool resident_available();
bool is_already_loaded();
bool vectors_unchanged();
