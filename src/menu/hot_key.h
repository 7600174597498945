// The dialog that sets the hot key and its shift key.
#pragma once

void set_hot_key();
