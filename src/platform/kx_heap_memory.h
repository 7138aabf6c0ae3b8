#pragma once
// The C library's allocator in a long-running process with many threads.
// By default every thread that meets another in the allocator gets a heap
// (an arena) of its own, up to eight per core, and a block freed in one
// arena is only ever reused for blocks allocated there: a key served by
// another pipe thread than the last one leaves the first thread's spare
// memory idle, and what a freed engine held stays mapped between the blocks
// still in use. These calls cap the arenas and hand free pages back.
#include <cstddef>

namespace kx {

// Caps the allocator's arenas at `arenas` (1: every thread shares one heap).
// Takes effect for threads that have not allocated yet, so the program calls
// it first thing. False when the allocator refused.
bool limit_heap_arenas(int arenas);

// Returns the free pages inside every heap to the system, keeping what is in
// use; a program calls it after it freed much memory. Answers whether any
// memory was returned. It walks the free blocks of every heap, holding each
// heap's lock while it does: call it when no request waits.
bool release_free_heap_memory();

}  // namespace kx
