#pragma once
// The allocator in a long-running process with many threads.
// The engine's programs are linked with jemalloc where it is installed (its
// size classes, and the thread caches of the threads that serve keys, serve a
// key's many small blocks much faster than the C library's heap); the other programs, the input-method addon
// and the sanitized builds keep the C library's. Either way, by default
// every thread that meets another in the allocator gets a heap (an arena) of
// its own, and a block freed in one arena is only ever reused for blocks
// allocated there: a key served by another pipe thread than the last one
// leaves the first thread's spare memory idle, and what a freed engine held
// stays mapped between the blocks still in use. These calls cap the arenas
// and hand free pages back, with whichever allocator the program runs on.
#include <cstddef>

namespace kx {

// The allocator the program runs on.
enum class TkxHeapAllocator { c_library, jemalloc };
TkxHeapAllocator heap_allocator();

// Caps the allocator's arenas at `arenas` (1: every thread shares one heap).
// The C library's cap takes effect for threads that have not allocated yet,
// so the program calls it first thing. jemalloc fixes its arenas when it
// starts, before any code of ours runs: it is started with one arena, and
// the call answers whether that is within the cap. False when the allocator
// refused.
bool limit_heap_arenas(int arenas);

// Returns the free pages inside every heap to the system, keeping what is in
// use; a program calls it after it freed much memory. Answers whether any
// memory was returned (jemalloc: whether the pages were handed back). It
// walks the free blocks of every heap, holding each heap's lock while it
// does: call it when no request waits.
bool release_free_heap_memory();

// jemalloc starts every thread without a cache of freed blocks; a thread
// that serves keys turns its own on with use_thread_heap_cache (a key's many
// small blocks then come and go without the arena's lock) and hands what the
// cache holds back to the arena with release_thread_heap_cache before it
// waits for the next request, which another thread may serve. Both answer
// false, and do nothing, on the C library's heap, whose per-thread caches
// are a few blocks of each size.
bool use_thread_heap_cache();
bool release_thread_heap_cache();

}  // namespace kx
