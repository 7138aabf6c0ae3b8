#include "platform/kx_heap_memory.h"

#include <malloc.h>

namespace kx {

bool limit_heap_arenas(int arenas) { return arenas > 0 && mallopt(M_ARENA_MAX, arenas) == 1; }

bool release_free_heap_memory() { return malloc_trim(0) == 1; }

}  // namespace kx
