#include "help/help_viewer.h"

// The help viewer is not built yet: a help request shows nothing.
void help_on_topic() {}
