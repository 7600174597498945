#include "startup/resident.h"

#include "platform/platform.h"

// A memory control block header as DOS lays it out; it is read over DOS's
// own memory, so it must be byte-packed.
struct [[gnu::packed]] MemoryBlockHeader {
    uint8_t type;
    uint16_t owner;
    uint16_t size;
};
static_assert(sizeof(MemoryBlockHeader) == 5, "Don't compile with word alignment");

constinit uint8_t remove_requested = 0;

static constinit FarAddress busy_flag = {0, 0};
static constinit uint16_t first_block = 0;

void resident_startup() {
    busy_flag = busy_flag_address();
    first_block = first_memory_block();
}

// The resident core is not built yet.
bool resident_available() { return false; }
bool is_already_loaded() { return false; }
bool vectors_unchanged() { return false; }
