// The help viewer: shows the help section for help_topic.
#pragma once

void help_on_topic();
// Runs the viewer on help_topic in the named help file.
void show_help(const char* help_file_name);
