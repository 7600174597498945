// The resident core: hot key, safe activation, residency and removal.
#pragma once
#include <stdint.h>

void resident_startup();
bool resident_available();
bool is_already_loaded();
bool vectors_unchanged();
