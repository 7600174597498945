// Processes, memory blocks and interrupt state of the virtual PC, as far as
// the program uses them so far.
#include "platform/platform.h"
#include "platform/vpc/vpc.h"

// The DOS busy flag lives in a byte of the simulated DOS data area.
FarAddress busy_flag_address() { return FarAddress{0x0000, 0x0070}; }
uint16_t first_memory_block() { return 0x0100; }
