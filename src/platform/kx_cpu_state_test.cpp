/*
 * Checks the processor facilities against the machine the tests run on, so most expectations are
 * relations between values and not fixed numbers. Two tests change state that belongs to the
 * calling thread, the floating-point control registers and the affinity mask. Both save it first,
 * store what they observed, and put it back before checking the result. The cgroup test passes
 * texts and numbers straight to the parsers and needs no cgroup.
 */
#include "platform/kx_cpu_state.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace kx {
namespace {

TEST(CpuStateTest, GuardMasksEveryExceptionAndPutsTheStateBack) {
  const TkxFloatState before = read_float_state();
  // Round toward zero with divide-by-zero unmasked in SSE; x87 invalid unmasked.
  TkxFloatState odd = before;
  // Bits 13 and 14 set together select rounding toward zero; clearing bit 9 unmasks
  // divide-by-zero.
  odd.sse_csr = (before.sse_csr | 0x6000u) & ~0x0200u;
  odd.x87_control = static_cast<std::uint16_t>(before.x87_control & ~0x0001);
  restore_float_state(odd);
  {
    TkxFloatGuard guard;
    const TkxFloatState inside = read_float_state();
    // 0x1F80 is bits 7 to 12, the six SSE exception masks; the x87 word holds its six in bits 0 to
    // 5, hence 0x3F.
    EXPECT_EQ(inside.sse_csr & 0x1F80u, 0x1F80u);
    EXPECT_EQ(inside.x87_control & 0x3F, 0x3F);
    EXPECT_EQ(inside.sse_csr & 0x6000u, 0x6000u);  // the rounding stays
  }
  const TkxFloatState after = read_float_state();
  // The original state returns before the checks, so they do not run with exceptions unmasked.
  restore_float_state(before);
  EXPECT_EQ(after.sse_csr, odd.sse_csr);
  // Only the mask bits are compared, because the restore puts back no other part of the x87 word.
  EXPECT_EQ(after.x87_control & 0x3F, odd.x87_control & 0x3F);
}

TEST(CpuStateTest, ProcessorCounts) {
  const int logical = logical_processor_count();
  const int physical = physical_core_count();
  EXPECT_GE(logical, 1);
  EXPECT_GE(physical, 0);
  // Holds also when the system reports no cores and physical is 0.
  EXPECT_LE(physical, logical);
  EXPECT_EQ(cpu_has_avx2_fma(), cpu_has_avx2_fma());
  const int usable = usable_processor_count();
  EXPECT_GE(usable, 1);
  EXPECT_LE(usable, logical);
}

TEST(CpuStateTest, UsableProcessorsFollowTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
    if (CPU_ISSET(cpu, &saved)) first = cpu;
  ASSERT_GE(first, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  // The mask is the calling thread's, which is what the count reads.
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  // One allowed processor gives exactly 1 under any quota, since a quota can only lower the count
  // and 1 is the floor.
  const int pinned = usable_processor_count();
  ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
  EXPECT_EQ(pinned, 1);
}

TEST(CpuStateTest, CgroupQuotasInWholeProcessors) {
  struct Case {
    const char* text;
    int processors;
  };
  // 150000 over 100000 is 1.5 and rounds up to 2. Malformed text and a zero period count as no
  // quota, 0.
  for (const Case& c :
       {Case{"max 100000\n", 0}, Case{"200000 100000\n", 2}, Case{"150000 100000", 2}, Case{"50000 100000", 1},
        Case{"", 0}, Case{"junk", 0}, Case{"12x 100000", 0}, Case{"100000 0", 0}})
    EXPECT_EQ(cpu_quota_processors(c.text), c.processors) << c.text;
  EXPECT_EQ(cpu_quota_processors(-1, 100000), 0);
  EXPECT_EQ(cpu_quota_processors(300000, 100000), 3);

  // Starts at a value the function does not answer, so the checks prove that version is written.
  int version = -1;
  EXPECT_EQ(cpu_cgroup_path("0::/user.slice/app.scope\n", version), "/user.slice/app.scope");
  EXPECT_EQ(version, 2);
  // cgroup v1, the cpu controller mounted with another: its own line holds.
  EXPECT_EQ(cpu_cgroup_path("12:memory:/m\n4:cpu,cpuacct:/docker/abc\n0::/\n", version), "/docker/abc");
  EXPECT_EQ(version, 1);
  // Both names begin with "cpu" but are other controllers, so a prefix match would fail here.
  EXPECT_EQ(cpu_cgroup_path("3:cpuset:/x\n2:cpuacct:/y\n", version), "");
  EXPECT_EQ(version, 0);
}

}  // namespace
}  // namespace kx
