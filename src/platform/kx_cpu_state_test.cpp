#include "platform/kx_cpu_state.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(CpuStateTest, GuardMasksEveryExceptionAndPutsTheStateBack) {
  const TkxFloatState before = read_float_state();
  // Round toward zero with divide-by-zero unmasked in SSE; x87 invalid unmasked.
  TkxFloatState odd = before;
  odd.sse_csr = (before.sse_csr | 0x6000u) & ~0x0200u;
  odd.x87_control = static_cast<std::uint16_t>(before.x87_control & ~0x0001);
  restore_float_state(odd);
  {
    TkxFloatGuard guard;
    const TkxFloatState inside = read_float_state();
    EXPECT_EQ(inside.sse_csr & 0x1F80u, 0x1F80u);
    EXPECT_EQ(inside.x87_control & 0x3F, 0x3F);
    EXPECT_EQ(inside.sse_csr & 0x6000u, 0x6000u);  // the rounding stays
  }
  const TkxFloatState after = read_float_state();
  restore_float_state(before);
  EXPECT_EQ(after.sse_csr, odd.sse_csr);
  EXPECT_EQ(after.x87_control & 0x3F, odd.x87_control & 0x3F);
}

TEST(CpuStateTest, ProcessorCounts) {
  const int logical = logical_processor_count();
  const int physical = physical_core_count();
  EXPECT_GE(logical, 1);
  EXPECT_GE(physical, 0);
  EXPECT_LE(physical, logical);
  EXPECT_EQ(cpu_has_avx2_fma(), cpu_has_avx2_fma());
}

}  // namespace
}  // namespace kx
