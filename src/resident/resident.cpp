#include "resident/resident.h"

#include "platform/platform.h"

// A memory control block header as DOS lays it out; it is read over DOS's
// own memory, so it must be byte-packed.
struct [[gnu::packed]] MemoryBlockHeader {
    uint8_t type;
    uint16_t owner;
    uint16_t size;
};
static_assert(sizeof(MemoryBlockHeader) == 5, "Don't compile with word alignment");

static constinit FarAddress busy_flag = {0, 0};
static constinit uint16_t first_block = 0;
static constinit PopUpFunction pop_up_menus = nullptr;

void resident_startup(PopUpFunction pop_up) {
    pop_up_menus = pop_up;
    busy_flag = busy_flag_address();
    first_block = first_memory_block();
}

// PLACEHOLDER until the resident core is built: no resident mode, no
// resident copy found, nothing to remove.
bool resident_available() { return false; }
bool is_already_loaded() { return false; }
bool vectors_unchanged() { return false; }
