#include "menu/hot_key.h"

// The hot key dialog is not built yet: the entry does nothing.
void set_hot_key() {}
