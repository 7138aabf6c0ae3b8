#pragma once
// The budget test shared by the long searches and the budgeted visible-page
// passes. A search calls check_search_budget inside its loop and stops, with
// what it has, once the test answers true.
//
// The engine's policy decides how time counts: sbm_production limits by time
// only keystrokes that extend the composition (a fresh composition is limited
// by work alone), sbm_wall_clock always limits by time, sbm_deterministic
// never looks at the clock so that results do not depend on machine speed.
#include <cstdint>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The search budget policy and the long-search overrides of the debug tools.
struct TkxSearchBudgetState {
  std::int32_t m_debug_long_chain_beam_width = 0;       // 0 = built-in
  std::int32_t m_debug_long_chain_prebeam_width = 0;    // 0 = built-in
  std::int32_t m_debug_long_chain_option_limit = 0;     // 0 = built-in
  std::int32_t m_debug_long_chain_probe_limit = 0;      // 0 = built-in
  std::int32_t m_debug_long_chain_ranker_profile = -1;  // -1 = built-in
  std::int32_t m_debug_long_final_ranker_profile = -1;  // -1 = built-in
  TkxSearchBudgetMode m_search_budget_mode = sbm_production;
  std::int32_t m_search_budget_scale_percent = 100;
};

inline constexpr std::int32_t kx_min_search_budget_scale_percent = 25;
inline constexpr std::int32_t kx_max_search_budget_scale_percent = 1000;

// Pure form of the test. A work limit of 0 or less means no work limit, a
// time limit of 0 no such limit; time limits are scaled by scale_percent
// (clamped to 25..1000) and rounded up.
bool search_budget_exhausted(TkxSearchBudgetMode mode, std::uint64_t elapsed_ms, std::int64_t work,
                             std::int64_t work_limit, std::uint64_t wall_clock_ms, std::uint64_t production_ms,
                             std::int32_t scale_percent);

// The test under the engine's policy. start_tick is a tick of current_clock()
// (0: no start known, so no time has elapsed). use_policy false asks for a
// plain, unscaled wall-clock limit without the work limit. Reads the clock
// only when a time limit can apply.
bool check_search_budget(const TkxEngineState& e, std::uint64_t start_tick, std::int64_t work, std::int64_t work_limit,
                         std::uint64_t wall_clock_ms, std::uint64_t production_ms, bool use_policy);
// The same from what it reads of the engine: the budget policy and whether
// the composition was built by extending the one before.
bool check_search_budget(const TkxSearchBudgetState& budget, bool built_incrementally, std::uint64_t start_tick,
                         std::int64_t work, std::int64_t work_limit, std::uint64_t wall_clock_ms,
                         std::uint64_t production_ms, bool use_policy);

// Sets the policy; the scale is clamped to 25..1000.
void debug_set_search_budget_policy(TkxEngineState& e, TkxSearchBudgetMode mode, std::int32_t scale_percent);

}  // namespace kx
