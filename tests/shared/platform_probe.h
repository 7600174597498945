// The part of the platform probe that needs only what every build has: drive
// and directory, environment, command-path search, files and the directory
// search. It is compiled into PROBE.EXE for DOS and into the unit tests on
// the virtual PC, and both compare its findings with the one table in
// platform_probe_expected.h. It uses only platform.h, so it compiles
// freestanding.
#pragma once
#include <stdint.h>

// One finding a line on standard output: "label: value".
void probe_say(const char* text);
void probe_line(const char* label, const char* value);
void probe_line(const char* label, int32_t value);

// Probes the operations in the directory tree platform_probe_expected.h
// describes; every file it makes is in the current directory.
void probe_platform();
