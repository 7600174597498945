// Placeholder entry so the tree links while the terminal front end is written.
#include <stdio.h>
#include "platform/vpc/vpc.h"
#include "startup/program.h"
int main() { fprintf(stderr, "terminal front end not built yet\n"); return 1; }
