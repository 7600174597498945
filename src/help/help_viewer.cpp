#include "help/help_viewer.h"

// PLACEHOLDER until the help viewer is built: a help request shows nothing.
void help_on_topic() {}
void show_help(const char*) {}
