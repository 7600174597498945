#include "menu/hot_key.h"

// PLACEHOLDER until the hot key dialog is built: the entry does nothing.
void set_hot_key() {}
