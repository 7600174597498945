// The virtual PC for the fuzz targets: drive C: on a fresh temporary
// directory, a keyboard that answers every box with Return.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace fuzz {

// Powers the machine on once; returns the host directory of C:.
const std::string& machine_directory();
// Writes bytes to the host file name in C:'s directory.
void put_file(const char* name, const uint8_t* data, size_t size);

}  // namespace fuzz
