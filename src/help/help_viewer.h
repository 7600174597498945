// The help viewer: shows the help section for help_topic.
#pragma once

void help_on_topic();
