#include "platform/kx_heap_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "platform/kx_process_stats.h"

#if defined(KX_ENGINE_HEAP_JEMALLOC) && !defined(__SANITIZE_ADDRESS__)
extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_length, void* new_value,
                       std::size_t new_length);
#endif

namespace kx {
namespace {

TEST(HeapMemory, AnArenaCapOfZeroIsRefused) { EXPECT_FALSE(limit_heap_arenas(0)); }

// The tests run on the allocator the engine's programs are linked with, when
// it is installed: it must be the one in use, started with the one arena the
// host asks for (its start-up settings are read from this library).
TEST(HeapMemory, RunsOnTheAllocatorItWasLinkedWithAndCapsItsArenas) {
#if defined(KX_ENGINE_HEAP_JEMALLOC)
  ASSERT_EQ(heap_allocator(), TkxHeapAllocator::jemalloc);
#else
  ASSERT_EQ(heap_allocator(), TkxHeapAllocator::c_library);
#endif
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator has no arenas to cap
  EXPECT_TRUE(limit_heap_arenas(1));
  EXPECT_TRUE(limit_heap_arenas(4));
#endif
}

#if defined(KX_ENGINE_HEAP_JEMALLOC) && !defined(__SANITIZE_ADDRESS__)
// The start-up settings the engine's programs run with: freed pages are
// handed back a second after their last use, and at once instead of lazily
// (a page given back lazily stays in the resident set until the system runs
// short of memory).
TEST(HeapMemory, FreedPagesGoBackAfterASecondAndNotLazily) {
  struct Case {
    const char* option;
    long expected_ms;
  };
  const Case cases[] = {{"opt.dirty_decay_ms", 1000}, {"opt.muzzy_decay_ms", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    long value = -2;  // ssize_t in the allocator's table
    std::size_t length = sizeof value;
    ASSERT_EQ(mallctl(c.option, &value, &length, nullptr, 0), 0);
    EXPECT_EQ(value, c.expected_ms);
  }
}
#endif

#if defined(KX_ENGINE_HEAP_JEMALLOC) && !defined(__SANITIZE_ADDRESS__)
// A thread starts without a cache of freed blocks (the model runtime's and
// the background workers' threads keep none); one that serves keys turns its
// own on, and can hand what it holds back to the arena.
TEST(HeapMemory, AThreadHasACacheOfFreedBlocksOnlyOnceItAsksForOne) {
  const auto cache_enabled = [] {
    bool enabled = true;
    std::size_t length = sizeof enabled;
    EXPECT_EQ(mallctl("thread.tcache.enabled", &enabled, &length, nullptr, 0), 0);
    return enabled;
  };
  std::thread([&] {
    EXPECT_FALSE(cache_enabled());
    EXPECT_TRUE(use_thread_heap_cache());
    EXPECT_TRUE(cache_enabled());
    // Blocks freed now stay in the thread's cache until it is released.
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    for (int i = 0; i < 64; ++i) blocks.emplace_back(new unsigned char[48]);
    blocks.clear();
    EXPECT_TRUE(release_thread_heap_cache());
    EXPECT_TRUE(cache_enabled());
  }).join();
  std::thread([&] { EXPECT_FALSE(cache_enabled()); }).join();
}
#else
TEST(HeapMemory, TheCLibrarysHeapHasNoThreadCacheToTurnOnOrRelease) {
  std::thread([] {
    EXPECT_FALSE(use_thread_heap_cache());
    EXPECT_FALSE(release_thread_heap_cache());
  }).join();
}
#endif

TEST(HeapMemory, FreePagesBetweenLiveBlocksGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator replaces the C library's heaps";
#endif
  // Blocks below the allocator's mapping threshold, written so their pages
  // are resident; every other one is freed, so the free ones lie between
  // live blocks and cannot be given back by shrinking the heap's top.
  constexpr std::size_t kBlock = 64 * 1024;
  constexpr int kBlocks = 1024;  // 64 MiB
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
  blocks.reserve(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    blocks.emplace_back(new unsigned char[kBlock]);
    for (std::size_t j = 0; j < kBlock; j += 512) blocks.back()[j] = static_cast<unsigned char>(j);
  }
  for (int i = 0; i < kBlocks; i += 2) blocks[static_cast<std::size_t>(i)].reset();
  const std::int64_t before = current_resident_parts().anonymous_kb;
  ASSERT_GT(before, 0);
  EXPECT_TRUE(release_free_heap_memory());
  const std::int64_t after = current_resident_parts().anonymous_kb;
  // About half of the 64 MiB was free; most of it must have gone.
  EXPECT_LE(after, before - 16 * 1024);
}

}  // namespace
}  // namespace kx
