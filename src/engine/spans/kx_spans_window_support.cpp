/*
 * Judges a text for the whole key by cutting it into windows of syllables and comparing them with
 * what the span solver and the dictionary's exact entries say for the same syllables. The tallies
 * of agreeing and conflicting windows and the near-tie check both feed the locked test, which adds
 * path evidence and nearby rivals before it answers. Cheap shape tests come first there, so an
 * unfit top returns before solver or dictionary work is spent on it. Window offsets in the text
 * and in the key match because a text is compared only when it has one character per syllable.
 */
#include "engine/spans/kx_spans_window_support.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_evidence.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_path_plausibility.h"
#include "engine/spans/kx_spans_solver.h"
#include "engine/kit/kx_kit_list_utilities.h"

namespace kx {

namespace {

// How a complete text spells the key: the inferred path (empty, score and
// segments 0, without one of 2+ segments) and whether its stored path is a
// plausible path of 2+ segments.
struct TkxSpelling {
  std::u16string inferred;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  std::u16string stored;
  bool stored_usable = false;
  bool stored_plausible = false;
};

TkxSpelling spelling_of(TkxCandidateBuildContext& ctx, const TkxCandidate& c, const std::u16string& text) {
  TkxSpelling s;
  s.inferred = segment_path_memory(ctx).infer_path(ctx.lookup_key, text, s.score, s.segments, false);
  // Score and segments are cleared together with the path, so a text without an inferred path
  // carries 0 segments and passes the later tests for at most 8 segments.
  if (s.inferred.empty()) s.score = s.segments = 0;
  s.stored = trim(segment_path_memory(ctx).candidate_path(c, -1));
  s.stored_plausible = !s.stored.empty() && is_plausible_segment_path(s.stored);
  s.stored_usable = s.stored_plausible && count_path_segments(s.stored) >= 2;
  return s;
}

// A complete text of one character per syllable, not composed character by
// character; its trimmed text in text.
bool is_whole_key_word(TkxCandidateBuildContext& ctx, const TkxCandidate& c, std::u16string& text) {
  text = trim(c.text);
  return trim_view(c.comment).empty() && !text.empty() &&
         key_reading(ctx).count_text_units(text) == ctx.syllable_count &&
         !segment_path_memory(ctx).is_char_composed(ctx.lookup_key, c);
}

}  // namespace

std::u16string join_text_unit_range(const TkxStringArray& units, std::int32_t start, std::int32_t count) {
  return join_text_units(units, start, count);
}

void count_supported_windows(TkxCandidateBuildContext& ctx, const std::u16string& text, std::int32_t min_window,
                             std::int32_t max_window, std::int32_t& supported, std::int32_t& strong_conflicts,
                             std::int32_t& strong_supported, std::int32_t& decisive_conflicts) {
  // Cleared before the length test, so the early return leaves zeros even when the caller hands in
  // variables it has used before.
  supported = strong_conflicts = strong_supported = decisive_conflicts = 0;
  const std::int32_t n = ctx.syllable_count;
  const TkxStringArray units = key_reading(ctx).split_text_units(trim(text));
  if (static_cast<std::int32_t>(units.size()) != n) return;
  const std::int32_t smallest = std::max(min_window, 2);
  for (std::int32_t start = 0; start <= n - smallest; ++start) {
    for (std::int32_t len = smallest; len <= std::min(max_window, n - start); ++len) {
      const TkxResolvedSpan span = resolved_query_span(ctx, start, len);
      if (!span.found || span.text.empty()) continue;
      const std::u16string own = join_text_unit_range(units, start, len);
      if (own.empty()) continue;
      const bool strong = len >= 3 || span.has_anchor || span.score >= 4096;
      if (same_text_ascii_ci(own, span.text)) {
        ++supported;
        if (strong) ++strong_supported;
      } else if (strong) {
        ++strong_conflicts;
        if (span.score >= 12000 || span.has_anchor || len >= 4) ++decisive_conflicts;
      }
    }
  }
}

TkxWindowSupport count_supported_windows(TkxCandidateBuildContext& ctx, const std::u16string& text,
                                         std::int32_t min_window, std::int32_t max_window) {
  TkxWindowSupport w;
  count_supported_windows(ctx, text, min_window, max_window, w.supported, w.strong_conflicts, w.strong_supported,
                          w.decisive_conflicts);
  return w;
}

bool has_contested_exact_window(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  const std::int32_t n = ctx.syllable_count;
  const TkxStringArray units = key_reading(ctx).split_text_units(trim(text));
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  if (static_cast<std::int32_t>(units.size()) != n || static_cast<std::int32_t>(syllables.size()) != n) return false;
  for (std::int32_t start = 0; start <= n - 2; ++start) {
    for (std::int32_t len = 2; len <= std::min(3, n - start); ++len) {
      std::u16string key;
      for (std::int32_t i = start; i < start + len; ++i)
        key += normalize_lookup_key(syllables[static_cast<std::size_t>(i)].text);
      if (key.empty()) continue;
      TkxCandidateList entries;
      if (!lookup_exact_full_pinyin_cached(ctx, key, entries)) continue;
      const std::u16string own = join_text_unit_range(units, start, len);
      // Positions count the entries that pass the filter below, not the raw rows, so a partial
      // entry in front does not keep the text's own word from being the leader.
      std::int32_t kept = 0;
      std::int32_t leader = 0;
      // A window with a single usable entry leaves this at the minimum, so the test for a positive
      // runner-up fails and the window is not contested.
      std::int32_t runner_up = std::numeric_limits<std::int32_t>::min();
      std::int32_t own_position = -1;
      for (std::size_t i = 0; i < entries.size() && i < 6; ++i) {
        const TkxCandidate& c = entries[i];
        const std::u16string t = trim(c.text);
        if (!trim_view(c.comment).empty() || key_reading(ctx).count_text_units(t) != len) continue;
        const std::int32_t weight = c.weight();
        if (kept == 0) {
          leader = weight;
        } else {
          runner_up = std::max(runner_up, weight);
        }
        if (own_position < 0 && same_text_ascii_ci(t, own)) own_position = kept;
        ++kept;
      }
      // Leader 2000 against 1743 differs by 257, but 174300 reaches 148000, so it is contested;
      // 800 against 543 also differs by 257, and 54300 stays below 59200. The products are 64-bit
      // because a weight times 100 can exceed 32 bits.
      if (own_position == 0 && runner_up > 0 &&
          (static_cast<std::int64_t>(leader) - runner_up <= 256 ||
           static_cast<std::int64_t>(runner_up) * 100 >= static_cast<std::int64_t>(leader) * 74))
        return true;
    }
  }
  return false;
}

bool is_locked_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < 4 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return false;
  const TkxCandidate& top = list.front();
  std::u16string text;
  if (!is_whole_key_word(ctx, top, text)) return false;

  const TkxSpelling own = spelling_of(ctx, top, text);
  if (own.inferred.empty() && !own.stored_usable) return false;
  // An inferred score below 4096 is forgiven for long keys alone: 8 or more syllables, at most 8
  // segments, a score above -960 and a plausible stored path.
  if (!own.inferred.empty() && own.score < 4096 &&
      !(n >= 8 && own.segments <= 8 && own.score > -960 && own.stored_plausible))
    return false;

  const TkxWindowSupport w = count_supported_windows(ctx, text, 2, 5);
  if (w.decisive_conflicts > 0 || (w.strong_conflicts > 0 && w.strong_supported == 0) ||
      has_contested_exact_window(ctx, text))
    return false;

  const std::int64_t rank = rank_evidence(ctx).rank_score(top);
  // A rival matters when its rank is at least 256 above the top's. It then unlocks the top by
  // having an inferred path where the top has none, or by an inferred score more than 1024 higher.
  for (std::size_t i = 1; i < list.size() && i < 8; ++i) {
    const TkxCandidate& rival = list[i];
    std::u16string rival_text;
    if (!is_whole_key_word(ctx, rival, rival_text) || same_text_ascii_ci(rival_text, text) ||
        rank_evidence(ctx).rank_score(rival) < rank + 256)
      continue;
    const TkxSpelling r = spelling_of(ctx, rival, rival_text);
    if (r.inferred.empty() && !r.stored_usable) continue;
    if (own.inferred.empty() && !r.inferred.empty()) return false;
    if (!r.inferred.empty() && static_cast<std::int64_t>(r.score) > static_cast<std::int64_t>(own.score) + 1024)
      return false;
  }

  const bool window_backed = w.strong_supported >= 2 || (w.strong_supported >= 1 && w.strong_conflicts == 0);
  // The backing is tried in a fixed order: a user word passes at once, a weighted entry is settled
  // on its own line, and what remains needs a stored path, an exact entry or window support.
  if (top.source == cs_user) return true;
  if (top.has_dict_weight) return !own.inferred.empty() && (own.score >= 4096 || (own.segments <= 8 && window_backed));
  if (own.segments <= 8 && own.stored_plausible) return true;
  if (ctx.provider()) {
    TkxCandidateList exact;
    if (ctx.provider()->lookup_exact_full_pinyin(ctx.lookup_key, exact)) {
      // The first exact entry with the top's text settles the answer either way; without such an
      // entry the window test at the end decides.
      for (std::size_t i = 0; i < exact.size() && i < 6; ++i) {
        if (!trim_view(exact[i].comment).empty()) continue;
        if (same_text_ascii_ci(trim_view(exact[i].text), text))
          return !own.inferred.empty() && (w.strong_supported >= 1 || w.strong_conflicts == 0);
      }
    }
  }
  // A top that gets here with at most 8 segments has no plausible stored path, so the earlier
  // tests have already demanded an inferred path of score 4096 or more.
  return own.segments <= 8 && window_backed;
}

}  // namespace kx
