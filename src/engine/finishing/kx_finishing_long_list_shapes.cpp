/*
 * Answers yes-or-no questions about a candidate list for a long key and leaves the list as it is.
 * The tests lean on one another: the check for an unsettled partial top is reused for the long
 * complete top and for a skipped subquery, and the scan for a long weighted partial ends the
 * ultrafast check. They read the syllable count and the key facts from the context, so these must
 * be set before a call.
 */
#include "engine/finishing/kx_finishing_long_list_shapes.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_key_predicates.h"

namespace kx {

namespace {

std::int32_t text_length(const TkxCandidate& c) { return count_text_units(trim(c.text)); }

// Twice the page size: a list this long has been filled by several sources.
constexpr std::size_t kLongListEntries = 18;

}  // namespace

bool has_long_weighted_partial(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (n <= 11) return false;
  const TkxKeyReading reading = key_reading(ctx);
  // Half the key, rounded down: 12 or 13 syllables ask for 6 characters, 20 ask for 10.
  const std::int32_t min_text = std::max(n / 2, 4);
  for (const TkxCandidate& c : list) {
    const std::u16string text = trim(c.text);
    const std::u16string comment = trim(c.comment);
    if (text.empty() || comment.empty()) continue;
    // A partial without a dictionary weight counts only when its source is the user's words.
    if (!c.has_dict_weight && c.source != cs_user) continue;
    const std::int32_t length = count_text_units(text);
    if (length < min_text) continue;
    const std::int32_t comment_syllables = reading.count_key_syllables(normalize_lookup_key(comment), false);
    if (comment_syllables <= 3) continue;
    // Text and open tail may miss one syllable of the key: with 12 syllables 7 + 4 = 11 passes and
    // 6 + 4 = 10 does not.
    if (length + comment_syllables >= n - 1) return true;
  }
  return false;
}

bool is_long_complete_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (n > 24) {
    // Beyond 24 syllables any exact-length complete candidate settles it.
    return std::any_of(list.begin(), list.end(),
                       [n](const TkxCandidate& c) { return c.is_complete() && text_length(c) == n; });
  }
  return n >= 12 && is_unsettled_long_partial_top(ctx, list) && !has_structured_partial_candidate(ctx, list);
}

bool long_list_has_exact_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (!key_facts(ctx).full_pinyin || n <= 7 || list.size() <= kLongListEntries) return false;
  // The stored comment is tested untrimmed, so an entry whose comment is a single blank does not
  // count as complete here.
  return std::any_of(list.begin(), list.end(),
                     [n](const TkxCandidate& c) { return c.comment.empty() && text_length(c) == n; });
}

bool is_ultrafast_long_partial_list(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (!ctx.delayed_segment_key || !key_facts(ctx).full_pinyin || n < 12) return false;
  // A key that normalization changed and that still has an inner initial is
  // left to the sentence stages.
  const bool normalized_inner_initial_key = ctx.multi_syllable && ctx.key_repaired() && ctx.has_dangling_initial;
  if (normalized_inner_initial_key) return false;
  // One candidate of these three kinds is enough to refuse; the scan for a long partial runs only
  // after all three are ruled out.
  if (has_weighted_complete_candidate(ctx, list, n) || has_segmented_complete_candidate(ctx, list, n) ||
      has_structured_partial_candidate(ctx, list))
    return false;
  return has_long_weighted_partial(ctx, list);
}

bool is_unsettled_long_partial_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (!key_facts(ctx).full_pinyin || n <= 11 || list.empty()) return false;
  // The empty list has already returned, so front() is valid here.
  if (list.front().is_complete()) return false;
  return !has_weighted_complete_candidate(ctx, list, n) && !has_segmented_complete_candidate(ctx, list, n);
}

bool subquery_missed_on_partial_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  return ctx.subquery_skipped && is_unsettled_long_partial_top(ctx, list);
}

bool has_structured_long_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  if (has_multi_segment_path_candidate(ctx, list)) return true;
  const std::int32_t n = ctx.syllable_count;
  return segment_candidates_allowed(ctx) && key_facts(ctx).full_pinyin && n > 9 &&
         has_weighted_complete_candidate(ctx, list, n);
}

}  // namespace kx
