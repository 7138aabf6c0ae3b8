// Search budget of the long searches and the budgeted visible-page passes.
#include "engine/core/kx_engine_search_budget.h"

#include <algorithm>

#include "engine/core/kx_engine_state.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

// The scale is clamped before the cast, so a negative percent cannot turn into a huge unsigned
// factor. 24 ms at 30 percent gives (720 + 99) / 100 = 8, where plain division would give 7.
std::uint64_t scaled_limit(std::uint64_t limit_ms, std::int32_t scale_percent) {
  const std::uint64_t scale = static_cast<std::uint64_t>(
      std::clamp(scale_percent, kx_min_search_budget_scale_percent, kx_max_search_budget_scale_percent));
  return (limit_ms * scale + 99) / 100;  // rounded up, so a 1 ms limit never becomes 0
}

bool work_spent(std::int64_t work, std::int64_t work_limit) { return work_limit > 0 && work >= work_limit; }

// A clock that stands still or was reset never yields a negative elapsed time.
std::uint64_t elapsed_since(std::uint64_t start_tick) {
  if (start_tick == 0) return 0;
  const std::uint64_t now = current_clock().now_ms();
  return now > start_tick ? now - start_tick : 0;
}

}  // namespace

bool search_budget_exhausted(TkxSearchBudgetMode mode, std::uint64_t elapsed_ms, std::int64_t work,
                             std::int64_t work_limit, std::uint64_t wall_clock_ms, std::uint64_t production_ms,
                             std::int32_t scale_percent) {
  // Work is tested before the mode is looked at, so a work limit holds in every mode, the
  // deterministic one included.
  if (work_spent(work, work_limit)) return true;
  switch (mode) {
    case sbm_deterministic: return false;
    case sbm_wall_clock: return wall_clock_ms != 0 && elapsed_ms >= scaled_limit(wall_clock_ms, scale_percent);
    // Takes sbm_production and also any value outside the enum, which therefore still has a time
    // limit.
    default: return production_ms != 0 && elapsed_ms >= scaled_limit(production_ms, scale_percent);
  }
}

bool check_search_budget(const TkxEngineState& e, std::uint64_t start_tick, std::int64_t work, std::int64_t work_limit,
                         std::uint64_t wall_clock_ms, std::uint64_t production_ms, bool use_policy) {
  return check_search_budget(e.search_budget, e.composition.m_composition_built_incrementally, start_tick, work,
                             work_limit, wall_clock_ms, production_ms, use_policy);
}

bool check_search_budget(const TkxSearchBudgetState& budget, bool built_incrementally, std::uint64_t start_tick,
                         std::int64_t work, std::int64_t work_limit, std::uint64_t wall_clock_ms,
                         std::uint64_t production_ms, bool use_policy) {
  const TkxSearchBudgetMode mode = budget.m_search_budget_mode;
  // Answered before use_policy is considered: in this mode even a plain wall-clock request is
  // decided by its work limit, and the clock is not read.
  if (mode == sbm_deterministic) return work_spent(work, work_limit);
  if (!use_policy) {
    const std::uint64_t elapsed = wall_clock_ms != 0 ? elapsed_since(start_tick) : 0;
    // Work limit 0 and scale 100 switch off the work test and the policy's scale, and the mode is
    // fixed to wall clock, so 1200 ms stays 1200 ms whatever the policy says.
    return search_budget_exhausted(sbm_wall_clock, elapsed, work, 0, wall_clock_ms, 0, 100);
  }
  if (mode == sbm_production && !built_incrementally) return work_spent(work, work_limit);
  if (work_spent(work, work_limit)) return true;
  // Without a limit for the current mode the answer is false at any elapsed time, so these two
  // exits only save the clock read.
  if (mode == sbm_wall_clock && wall_clock_ms == 0) return false;
  if (mode != sbm_wall_clock && production_ms == 0) return false;
  return search_budget_exhausted(mode, elapsed_since(start_tick), work, work_limit, wall_clock_ms, production_ms,
                                 budget.m_search_budget_scale_percent);
}

void debug_set_search_budget_policy(TkxEngineState& e, TkxSearchBudgetMode mode, std::int32_t scale_percent) {
  e.search_budget.m_search_budget_mode = mode;
  e.search_budget.m_search_budget_scale_percent =
      std::clamp(scale_percent, kx_min_search_budget_scale_percent, kx_max_search_budget_scale_percent);
}

void TkxEngine::debug_set_search_budget_policy(TkxSearchBudgetMode mode, std::int32_t scale_percent) {
  // The kx:: qualifier is needed: inside the member the bare name finds the member itself, not the
  // free function.
  kx::debug_set_search_budget_policy(*m_state, mode, scale_percent);
}

}  // namespace kx
