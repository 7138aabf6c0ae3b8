/*
 * Tests for the memory figures, in two styles. Some tests read this process's own figures around a
 * known allocation and compare them with generous slack, because the kernel and the allocator move
 * pages on their own. The grouping tests instead feed group_smaps_mappings a hand-built smaps
 * text, whose totals can be checked exactly. The last two tests go through /proc for a process id:
 * first this process with a second thread parked, then an id that cannot exist.
 */
#include "platform/kx_process_stats.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace kx {
namespace {

// The current figure has to be read first: current_resident_set_kb records what it returns, and
// peak_resident_set_kb never answers less than that record. The comparison therefore holds even
// when the kernel's own high-water marks lag behind.
TEST(ProcessStats, PeakCoversTheCurrentResidentSet) {
  const std::int64_t current = current_resident_set_kb();
  const std::int64_t peak = peak_resident_set_kb();
  EXPECT_GT(current, 0);
  EXPECT_GE(peak, current);
}

TEST(ProcessStats, PeakRisesWithMemoryTheProcessTouches) {
  constexpr std::size_t kBytes = 64u << 20;
  const std::int64_t before = current_resident_set_kb();
  ASSERT_GT(before, 0);
  std::vector<unsigned char> block(kBytes, 1);  // every page written
  // The 0ul makes the running total an unsigned long, and since every byte is 1 the sum must equal
  // the byte count, 67108864.
  const unsigned long sum = std::accumulate(block.begin(), block.end(), 0ul);
  ASSERT_EQ(sum, kBytes);
  // Most of the 64 MiB must show up in the high-water mark; a little slack
  // for pages the allocator had already mapped.
  EXPECT_GE(peak_resident_set_kb(), before + 48 * 1024);
  // Read after the peak on purpose. This call records its figure as a floor for later peaks, so
  // reading it earlier would let the peak check pass without the kernel's marks having risen.
  EXPECT_GE(current_resident_set_kb(), before + 48 * 1024);
}

TEST(ProcessStats, ResidentPartsTellWrittenMemoryFromMappedFiles) {
  const TkxResidentParts before = current_resident_parts();
  ASSERT_GT(before.resident_kb, 0);
  EXPECT_LE(before.private_kb, before.resident_kb);
  EXPECT_LE(before.anonymous_kb, before.resident_kb);
  EXPECT_GT(before.proportional_kb, 0);
  // Pss divides each resident page by the number of its holders, so it can equal the resident set
  // but not exceed it.
  EXPECT_LE(before.proportional_kb, before.resident_kb);
  constexpr std::size_t kBytes = 32u << 20;
  std::vector<unsigned char> block(kBytes, 1);  // written: anonymous and private
  ASSERT_EQ(std::accumulate(block.begin(), block.end(), 0ul), kBytes);
  const TkxResidentParts after = current_resident_parts();
  // Of the 32 MiB written, 24 MiB must show up, which leaves 8 MiB of slack for pages the
  // allocator already held.
  EXPECT_GE(after.anonymous_kb, before.anonymous_kb + 24 * 1024);
  EXPECT_GE(after.private_kb, before.private_kb + 24 * 1024);
  EXPECT_LE(after.anonymous_kb, after.resident_kb);
}

// One mapping of a smaps file with its sizes in KiB.
// Shared pages count half in the proportional set (two holders).
std::string smaps_entry(const std::string& header, int size_kb, int rss_kb, int private_kb, int anonymous_kb) {
  // The halves of private_kb are split so that clean plus dirty gives it back for odd values too:
  // 5 becomes 2 and 3. Pss is the private part plus half the shared part, so 4000 resident with 0
  // private gives 2000. The parser skips Size, Shared_Clean and VmFlags; it takes the size from
  // the address range.
  return header + "\n" + "Size:           " + std::to_string(size_kb) + " kB\n" +
         "Rss:            " + std::to_string(rss_kb) + " kB\n" +
         "Pss:            " + std::to_string(private_kb + (rss_kb - private_kb) / 2) + " kB\n" +
         "Shared_Clean:   " + std::to_string(rss_kb - private_kb) + " kB\n" +
         "Private_Clean:  " + std::to_string(private_kb / 2) + " kB\n" +
         "Private_Dirty:  " + std::to_string(private_kb - private_kb / 2) + " kB\n" +
         "Anonymous:      " + std::to_string(anonymous_kb) + " kB\n" + "VmFlags: rd wr mr mw me ac\n";
}

// The result points into rows, so it is valid only while that vector lives unchanged; null means
// there is no such row.
const TkxMappingResidence* find_row(const std::vector<TkxMappingResidence>& rows, TkxMappingKind kind,
                                    const std::string& name = {}) {
  for (const TkxMappingResidence& row : rows)
    if (row.kind == kind && row.name == name) return &row;
  return nullptr;
}

TEST(ProcessStats, SmapsMappingsAreGroupedByFileAndByKindOfAnonymousMemory) {
  // Each address range must span the size given beside it, because the expected sizes are computed
  // from the ranges: 7f0000000000-7f0000200000 is 0x200000 bytes, or 2048 KiB. The reserved block
  // at 7f6000000000 also lies on a 64 MiB boundary, yet has no access and follows no arena, so it
  // waits as a possible guard page. The [stack] after it does not start at its end, so it lands in
  // the other anonymous memory, as does [vdso].
  const std::string smaps =
      // A library in two mappings, one of them written (relocations).
      smaps_entry("7f0000000000-7f0000200000 r-xp 00000000 fe:01 1234  /usr/lib/libdemo.so.1", 2048, 900, 900, 0) +
      smaps_entry("7f0000200000-7f0000204000 rw-p 00200000 fe:01 1234  /usr/lib/libdemo.so.1", 16, 16, 16, 8) +
      // A database whose name holds a blank, mapped twice.
      smaps_entry("7f1000000000-7f1006800000 r--s 00000000 fe:01 99   /data/my dict.db", 106496, 4000, 0, 0) +
      smaps_entry("7f2000000000-7f2006800000 r--s 00000000 fe:01 99   /data/my dict.db", 106496, 3000, 0, 0) +
      smaps_entry("55d000000000-55d000400000 rw-p 00000000 00:00 0    [heap]", 4096, 3500, 3500, 3500) +
      // A thread's stack: a guard page without access right below it.
      smaps_entry("7f3000000000-7f3000001000 ---p 00000000 00:00 0", 4, 0, 0, 0) +
      smaps_entry("7f3000001000-7f3000801000 rw-p 00000000 00:00 0", 8192, 40, 40, 40) +
      // An arena heap on its 64 MiB boundary, the reservation's tail after it.
      smaps_entry("7f4004000000-7f4004a00000 rw-p 00000000 00:00 0", 10240, 9000, 9000, 9000) +
      smaps_entry("7f4004a00000-7f4008000000 ---p 00000000 00:00 0", 55296, 0, 0, 0) +
      // A block mapped on its own, then reserved space with nothing above it.
      smaps_entry("7f5000011000-7f5000411000 rw-p 00000000 00:00 0", 4096, 2048, 2048, 2048) +
      smaps_entry("7f6000000000-7f6000010000 ---p 00000000 00:00 0", 64, 0, 0, 0) +
      smaps_entry("7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0    [stack]", 132, 60, 60, 60) +
      smaps_entry("7ffd10000000-7ffd10002000 r-xp 00000000 00:00 0    [vdso]", 8, 4, 0, 0);

  const std::vector<TkxMappingResidence> rows = group_smaps_mappings(smaps);

  struct TkxExpected {
    TkxMappingKind kind;
    std::string name;
    std::int32_t mappings;
    std::int64_t size_kb, resident_kb, private_kb, anonymous_kb, proportional_kb;
  };
  // Sums are left written out where several mappings feed one row: the stack row's 4 + 8192 + 132
  // is the guard page, the thread's stack and [stack].
  const std::vector<TkxExpected> expected = {
      {mk_file, "/usr/lib/libdemo.so.1", 2, 2064, 916, 916, 8, 916},
      {mk_file, "/data/my dict.db", 2, 212992, 7000, 0, 0, 2000 + 1500},
      {mk_main_heap, "", 1, 4096, 3500, 3500, 3500, 3500},
      {mk_thread_stack, "", 3, 4 + 8192 + 132, 40 + 60, 100, 100, 100},
      {mk_arena_heap, "", 2, 65536, 9000, 9000, 9000, 9000},
      {mk_other_anonymous, "", 3, 4096 + 64 + 8, 2048 + 4, 2048, 2048, 2048 + 2},
  };
  // With equal counts and distinct expected keys, finding each expected row below also proves that
  // there are no extra ones. The order of the rows is not checked.
  ASSERT_EQ(rows.size(), expected.size());
  for (const TkxExpected& want : expected) {
    SCOPED_TRACE(want.name.empty() ? std::to_string(want.kind) : want.name);
    const TkxMappingResidence* row = find_row(rows, want.kind, want.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->mappings, want.mappings);
    EXPECT_EQ(row->size_kb, want.size_kb);
    EXPECT_EQ(row->resident_kb, want.resident_kb);
    EXPECT_EQ(row->private_kb, want.private_kb);
    EXPECT_EQ(row->anonymous_kb, want.anonymous_kb);
    EXPECT_EQ(row->proportional_kb, want.proportional_kb);
  }
}

TEST(ProcessStats, SmapsTextWithoutMappingsGivesNoRows) {
  EXPECT_TRUE(group_smaps_mappings("").empty());
  // A size line before any mapping header has no row to go to and must be dropped.
  EXPECT_TRUE(group_smaps_mappings("Rss: 12 kB\nnot a mapping line\n").empty());
}

TEST(ProcessStats, OwnMappingsAddUpToTheResidentSetAndShowAThreadsStack) {
  // A second thread, alive while the mappings are read.
  std::mutex lock;
  std::condition_variable changed;
  bool started = false;
  bool done = false;
  std::thread worker([&] {
    // The worker holds the lock from setting started until its wait releases it, so once the main
    // thread sees started, the worker is parked and its stack stays mapped.
    std::unique_lock<std::mutex> hold(lock);
    started = true;
    changed.notify_all();
    changed.wait(hold, [&] { return done; });
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    // The predicate covers a worker that notified before this wait began.
    changed.wait(hold, [&] { return started; });
  }
  const std::vector<TkxMappingResidence> rows = resident_mappings_of_process(static_cast<std::int32_t>(getpid()));
  const TkxResidentParts parts = resident_parts_of_process(static_cast<std::int32_t>(getpid()));
  {
    // Setting done under the lock keeps the change from falling between the worker's check of the
    // predicate and its going to sleep, where the notification would be lost.
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  changed.notify_all();
  worker.join();

  // The fatal checks come after the join, since an ASSERT that fails returns from the test, and
  // destroying a thread that is still joinable terminates the program.
  ASSERT_FALSE(rows.empty());
  std::int64_t resident = 0;
  for (const TkxMappingResidence& row : rows) resident += row.resident_kb;
  // Both were read a moment apart; the test's own allocations may move them.
  ASSERT_GT(parts.resident_kb, 0);
  // The allowance is a tenth plus 1 MiB: at 20000 KiB the two may differ by 3024 KiB.
  EXPECT_NEAR(static_cast<double>(resident), static_cast<double>(parts.resident_kb),
              0.1 * static_cast<double>(parts.resident_kb) + 1024);
  const TkxMappingResidence* stacks = find_row(rows, mk_thread_stack);
  ASSERT_NE(stacks, nullptr);
  EXPECT_GE(stacks->mappings, 2);  // the main stack, the worker's and its guard page
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                          [](const TkxMappingResidence& row) { return row.kind == mk_file && row.resident_kb > 0; }));
}

TEST(ProcessStats, ProcessesThatCannotBeReadGiveNothing) {
  // No /proc/-1 exists, so the files fail to open: the first call returns no rows, and the second
  // leaves its figures at their initial 0.
  EXPECT_TRUE(resident_mappings_of_process(-1).empty());
  EXPECT_EQ(resident_parts_of_process(-1).resident_kb, 0);
}

}  // namespace
}  // namespace kx
