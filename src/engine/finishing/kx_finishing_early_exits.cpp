/*
 * Decides whether a long full-pinyin lookup can stop before its remaining steps. Each exit tests
 * the key and the context, then looks for a top or a whole-key candidate good enough to stop on,
 * and returns either no value or a status line from one shared formatter. The incremental exit
 * also runs promotions on the shared candidate list, and their effect stays even when it returns
 * no value; the other two run none.
 */
#include "engine/finishing/kx_finishing_early_exits.h"

#include "common/kx_text.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/kx_kit_summary_line.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/spans/kx_spans_windows.h"

namespace kx {
namespace {

// "<six flags> lightweight=%d delayed=%d <name>=<marker>[ elapsed=%d] typofast=%d fqexact=%d allinit=%d".
std::u16string early_exit_status(const TkxCandidateBuildContext& ctx, std::u16string_view name,
                                 const std::u16string& marker, const std::u16string& elapsed) {
  std::u16string line = road_summary_head(ctx);
  line += u" lightweight=";
  line += road_flag(ctx.lightweight_mode);
  line += u" delayed=";
  line += road_flag(ctx.delayed_segment_key);
  line += u" ";
  line += name;
  line += u"=";
  line += marker;
  // Only the budget exit passes a time. The others pass an empty text, and the field is then left
  // out instead of shown as zero.
  if (!elapsed.empty()) line += u" elapsed=" + elapsed;
  line += u" typofast=";
  line += road_flag(ctx.repaired_dangling_key);
  line += u" fqexact=";
  line += road_flag(ctx.full_query_exact_seed || ctx.long_full_pinyin);
  return line + road_allinit(ctx);
}

// Neither the open tail nor the extendable tail: the key's last syllable is
// finished.
bool tail_is_closed(TkxCandidateBuildContext& ctx) {
  // A key ending in henha can still grow into henhao, so stopping there could fix a top too early.
  return !current_key_has_open_tail(ctx) && !key_has_extendable_tail_cached(ctx, ctx.lookup_key, ctx.syllable_count);
}

}  // namespace

TkxRowExit incremental_early_exit(TkxCandidateBuildContext& ctx, const std::u16string& status_name, bool stable_check,
                                  std::int32_t /*minimum*/) {
  const TkxKeyReading reading = key_reading(ctx);
  TkxCandidateList& list = ctx.candidate_list();
  if (!is_incremental_composition_step(ctx) || list.empty() || !reading.is_full_pinyin_key(ctx.lookup_key) ||
      ctx.syllable_count < 8)
    return std::nullopt;
  if (has_one_syllable_tail_partial_in_pages(ctx, list)) promote_incomplete_tail_completion(ctx, list);
  // The second and third conditions are the opposite of tail_is_closed. When one of them brings
  // the lookup in here, the list is reordered but the exit below still returns no value.
  if (stable_check &&
      (!fuzzy_list_has_complete_of_length(ctx, list, ctx.syllable_count) || current_key_has_open_tail(ctx) ||
       key_has_extendable_tail_cached(ctx, ctx.lookup_key, ctx.syllable_count))) {
    promote_covering_weighted_partial(ctx, list);
    promote_longest_weighted_partial(ctx, list);
    promote_best_complete_long_candidate(ctx, list);
    // The promotions work on the same list in turn, so a later one can displace the top an earlier
    // one chose.
    promote_incomplete_tail_completion(ctx, list);
  }
  if (!tail_is_closed(ctx)) return std::nullopt;
  // Tested before the duplicate check, so a top that meets both is reported as stablefast.
  if (is_trusted_user_or_locked_top(ctx, list)) return early_exit_status(ctx, u"stablefast", status_name, {});
  if (is_duplicated_stable_top(ctx, list)) return early_exit_status(ctx, u"stabledup", status_name, {});
  return std::nullopt;
}

TkxRowExit incremental_locked_exit(TkxCandidateBuildContext& ctx, const std::u16string& status_name) {
  const TkxKeyReading reading = key_reading(ctx);
  TkxCandidateList& list = ctx.candidate_list();
  // Unlike the incremental exit, this one does not ask for a keystroke step, so a key decoded as a
  // whole can end here too.
  if (list.empty() || !reading.is_full_pinyin_key(ctx.lookup_key) || ctx.syllable_count < 8 || !tail_is_closed(ctx))
    return std::nullopt;
  if (!is_locked_complete_candidate(ctx, list) && !is_user_or_locked_complete_top(ctx, list) &&
      !is_duplicated_stable_top(ctx, list))
    return std::nullopt;
  return early_exit_status(ctx, u"stablelock", status_name, {});
}

TkxRowExit budget_early_exit(TkxCandidateBuildContext& ctx, const std::u16string& status_name) {
  const TkxKeyReading reading = key_reading(ctx);
  TkxCandidateList& list = ctx.candidate_list();
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || !ctx.delayed_segment_key || !reading.is_full_pinyin_key(ctx.lookup_key) || n < 12)
    return std::nullopt;
  const std::uint64_t elapsed = lookup_tick() - ctx.start_tick;
  // The limits are 1200 ms by wall clock and 320 ms in production for a key typed key by key; 319
  // ms does not fire.
  if (!check_search_budget(ctx.search_budget(), ctx.composition().m_composition_built_incrementally, ctx.start_tick, 0,
                           0, 1200, 320, true))
    return std::nullopt;
  // Spent time alone is not enough: one of these four grounds is needed, or the lookup goes on.
  if (!is_trusted_complete_candidate(ctx, list.front()) && !is_user_or_locked_complete_top(ctx, list) &&
      !has_weighted_complete_candidate(ctx, list, n) && !has_segmented_complete_candidate(ctx, list, n))
    return std::nullopt;
  return early_exit_status(ctx, u"budgetexit", status_name, int_to_text(static_cast<std::int64_t>(elapsed)));
}

}  // namespace kx
