#include "platform/kx_heap_memory.h"

#include <malloc.h>

// jemalloc's control call, present only when the program is linked with it.
extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_length, void* new_value,
                       std::size_t new_length) __attribute__((weak));

// Read by jemalloc when it starts (the first allocation, before main): one
// arena for every thread, as limit_heap_arenas(1) asks of the C library.
// Threads have no cache of freed blocks unless they ask for one
// (use_thread_heap_cache): each cache keeps blocks of every size class the
// thread freed, which no other thread can use, and a pipe thread's cache,
// filled by one key, stayed full while the next keys were served by the
// other pipe threads (about 4 to 5 MB of the host's resident set while it
// was typed into), as did those of the model runtime's threads and the
// background workers. Pages freed go back to the system after a second
// unused, and at once rather than lazily: by default they stayed resident
// for 10 s and then, handed back lazily, until the system ran short of
// memory, which kept about 7 to 10 MB more of the host's resident while it
// was typed into. Unused when the program runs on the C library's heap.
extern "C" {
__attribute__((used, visibility("default"))) const char* malloc_conf =
    "narenas:1,tcache:false,dirty_decay_ms:1000,muzzy_decay_ms:0";
}

namespace kx {

namespace {

bool on_jemalloc() { return mallctl != nullptr; }

}  // namespace

TkxHeapAllocator heap_allocator() { return on_jemalloc() ? TkxHeapAllocator::jemalloc : TkxHeapAllocator::c_library; }

bool limit_heap_arenas(int arenas) {
  if (arenas <= 0) return false;
  if (on_jemalloc()) {
    unsigned count = 0;
    std::size_t length = sizeof count;
    return mallctl("opt.narenas", &count, &length, nullptr, 0) == 0 && count > 0 &&
           count <= static_cast<unsigned>(arenas);
  }
  return mallopt(M_ARENA_MAX, arenas) == 1;
}

bool release_free_heap_memory() {
  if (on_jemalloc()) {
    // Every arena's unused dirty pages go back at once, instead of after the
    // allocator's decay time; "arena.4096" names all arenas.
    return mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0) == 0;
  }
  return malloc_trim(0) == 1;
}

bool use_thread_heap_cache() {
  if (!on_jemalloc()) return false;
  bool enabled = true;
  return mallctl("thread.tcache.enabled", nullptr, nullptr, &enabled, sizeof enabled) == 0;
}

bool release_thread_heap_cache() {
  if (!on_jemalloc()) return false;
  return mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0) == 0;
}

}  // namespace kx
