// Short prefix re-ranking and the short exact lexicon completions.
#include "engine/sorting/kx_sorting_prefix_rerank.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_prefix_completion_policy.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/sources/kx_sources_four_syllable.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {
namespace {

// Each character is one UTF-16 unit, so membership is a search for a single unit.
constexpr std::u16string_view kx_head_function_chars =
    u"不与也了于仍从会全再别又只可向和在多大太好如对将小少就已并很想才把挺新无是更最未极没的真给老而能被要让超较还都非颇高";
// Added to the weight of an entry whose pinyin is the whole key. It is far larger than a 32-bit
// weight, so weights still order such entries among themselves, and the sum fits in 64 bits.
constexpr std::int64_t kx_exact_key_rank_base = 2147483647000000LL;
// Long completions count toward this limit as well as their own; exact-key entries count toward
// neither.
constexpr std::size_t kx_max_non_exact_completions = 6;
constexpr std::size_t kx_max_long_completions = 2;
// Bounds two scans: the exact entries read for a span and the list candidates compared in the
// re-ranking.
constexpr std::size_t kx_rerank_window = 12;
constexpr std::int64_t kx_rerank_margin = 240;

// A blank path gives no segments at all, while empty pieces inside a path are kept, which lets
// walk_segments stop at them.
TkxStringArray path_segments(const std::u16string& path) {
  TkxStringArray segments;
  if (trim_view(path).empty()) return segments;
  for (const std::u16string& s : split_text(trim_view(path), kx_path_separator)) segments.push_back(trim(s));
  return segments;
}

// The syllables of the lookup key, parsed once per call site.
TkxPinyinParseResult key_syllables_of(TkxCandidateBuildContext& ctx) {
  return key_reading(ctx).split_syllables(ctx.lookup_key, false);
}

// Walks the segments with their syllable offsets; stops at an empty segment
// or at one that would run past the key's syllables.
template <class F>
void walk_segments(TkxCandidateBuildContext& ctx, const std::u16string& path, F&& visit) {
  const TkxKeyReading reading = key_reading(ctx);
  std::int32_t a = 0;
  for (const std::u16string& segment : path_segments(path)) {
    if (segment.empty()) return;
    const std::int32_t k = reading.count_text_units(segment);
    // Visits already made keep their effect, so a penalty may cover only the front of a path. With
    // 5 syllables, [2][3] is visited as (0, 2) and (2, 3); in [2][4] only the first segment is.
    if (a + k > ctx.syllable_count) return;
    visit(a, k, segment);
    a += k;
  }
}

// A completion while it is being ordered: rank sets its place, and the two flags decide which
// limits apply when the list is cut.
struct TkxCompletionEntry {
  TkxCandidate candidate;
  std::int64_t rank = 0;
  bool long_completion = false;
  bool exact_key = false;
};

}  // namespace

bool is_head_function_char(std::u16string_view text) {
  // The size test comes first because front() on an empty view is undefined.
  return text.size() == 1 && kx_head_function_chars.find(text.front()) != std::u16string_view::npos;
}

std::int32_t function_char_word_path_bonus(TkxCandidateBuildContext& ctx, const std::u16string& path) {
  const TkxStringArray segments = path_segments(path);
  // Exactly two segments qualify: 不 followed by a two-character word earns 3500, while a single
  // character after it, or a third segment, earns nothing.
  if (segments.size() != 2) return 0;
  if (!is_head_function_char(segments[0])) return 0;
  return key_reading(ctx).count_text_units(segments[1]) > 1 ? 3500 : 0;
}

std::int32_t long_segment_path_bonus(TkxCandidateBuildContext& ctx, const std::u16string& path) {
  std::int64_t bonus = 0;
  for (const std::u16string& segment : path_segments(path)) {
    const std::int32_t k = key_reading(ctx).count_text_units(segment);
    // A segment of 4 characters adds 32000 + 18000 = 50000, one of 5 adds 58000. The sum is kept
    // in 64 bits and clamped on return.
    if (k >= 4) bonus += 8000LL * k + 18000;
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(bonus, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t best_exact_span_weight(TkxCandidateBuildContext& ctx, std::int32_t a, std::int32_t k,
                                    const std::u16string* text) {
  const TkxPinyinParseResult syllables = key_syllables_of(ctx);
  // Spans outside the parsed key return kx_no_score. Callers must treat that as no evidence, not
  // as a weight.
  if (a < 0 || k < 1 || static_cast<std::size_t>(a + k) > syllables.size()) return kx_no_score;
  TkxCandidateList entries;
  if (!lookup_exact_candidates_cached(ctx, join_syllable_keys(syllables, a, k), entries)) return kx_no_score;
  std::int32_t best = kx_no_score;
  const std::size_t count = std::min(entries.size(), kx_rerank_window);
  for (std::size_t i = 0; i < count; ++i) {
    const TkxCandidate& c = entries[i];
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || key_reading(ctx).count_text_units(t) != k) continue;
    // With a text given, this measures that one word; with null, the best word of the span. ASCII
    // letters compare without regard to case.
    if (text && !same_text_ascii_ci(t, trim_view(*text))) continue;
    best = std::max(best, c.weight());
  }
  return best;
}

std::int32_t weak_three_char_segment_penalty(TkxCandidateBuildContext& ctx, const std::u16string& path) {
  std::int64_t penalty = 0;
  walk_segments(ctx, path, [&](std::int32_t a, std::int32_t k, const std::u16string& segment) {
    if (k != 3) return;
    const std::int32_t w3 = best_exact_span_weight(ctx, a, 3, &segment);
    const std::int32_t w2 = best_exact_span_weight(ctx, a, 2, nullptr);
    // The two-character word must reach 700 and also lead by 180. For w3 = 600 it needs 780; for
    // w3 = 400 it needs 700. The addition is done in 64 bits so that a sentinel or extreme weight
    // cannot overflow it.
    if (w3 < 700 && static_cast<std::int64_t>(w2) >= std::max<std::int64_t>(static_cast<std::int64_t>(w3) + 180, 700))
      penalty += 50000;
  });
  return static_cast<std::int32_t>(std::min<std::int64_t>(penalty, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t weaker_segment_penalty(TkxCandidateBuildContext& ctx, const std::u16string& path) {
  std::int64_t penalty = 0;
  walk_segments(ctx, path, [&](std::int32_t a, std::int32_t k, const std::u16string& segment) {
    const std::int32_t own = best_exact_span_weight(ctx, a, k, &segment);
    const std::int32_t top = best_exact_span_weight(ctx, a, k, nullptr);
    // Without both weights there is nothing to compare, so a segment the exact entries do not
    // contain costs nothing here.
    if (own == kx_no_score || top == kx_no_score) return;
    const std::int64_t gap = static_cast<std::int64_t>(top) - own;
    // A gap of 239 is free, 240 costs 19200 + 12000 = 31200, and from 850 on the cap of 80000
    // holds for the segment.
    if (gap >= 240) penalty += std::min<std::int64_t>(gap * 80 + 12000, 80000);
  });
  return static_cast<std::int32_t>(std::min<std::int64_t>(penalty, std::numeric_limits<std::int32_t>::max()));
}

// --- Short exact lexicon completions ----------------------------------------------------

void record_short_exact_lexicon_completions(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  // Collects the provider's completions in ranked order, then cuts them to the limits and stores
  // them under the normalized key.
  const TkxKeyReading reading = key_reading(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!ctx.provider() || ctx.lookup_key.empty() || n < 2) return;
  // The key is stored and both lists are cleared before the lookup, so a failed lookup leaves an
  // empty result for this key and not the words of an earlier one.
  ctx.short_query().m_short_exact_lexicon_completion_query = normalize_lookup_key(ctx.lookup_key);
  ctx.short_query().m_short_exact_lexicon_completion_candidates.clear();
  ctx.short_query().m_short_exact_lexicon_completion_texts.clear();

  TkxOneKeyCompletionList completions;
  const std::uint64_t begin = lookup_tick();
  const bool ok = ctx.provider()->lookup_candidate_prefix_completions(ctx.lookup_key, completions);
  // Added before the result is checked, so failed lookups count toward the provider time too.
  ctx.provider_ms += lookup_tick() - begin;
  if (!ok) return;

  // A complete candidate of the key's length with exactly this text.
  const auto list_has_full_text = [&](const std::u16string& s) {
    return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
      const std::u16string t = trim(c.text);
      return c.is_complete() && reading.count_text_units(t) == n && same_text_ascii_ci(t, s);
    });
  };

  std::vector<TkxCompletionEntry> collected;
  for (const TkxOneKeyCompletion& c : completions) {
    if (c.source != okcs_base_exact) continue;
    const std::u16string t = trim(c.text);
    const bool exact_key = !c.full_pinyin.empty() && same_text_ascii_ci(c.full_pinyin, ctx.lookup_key);
    const TkxStringArray units = reading.split_text_units(t);
    const std::int32_t u = static_cast<std::int32_t>(units.size());
    // A text with fewer units than the key has syllables is kept only if its pinyin is the whole
    // key.
    if (u < n && !exact_key) continue;
    if (u == n && list_has_full_text(t)) continue;
    // The first arrival of a text wins, even if a later duplicate would have ranked higher.
    if (std::any_of(collected.begin(), collected.end(),
                    [&](const TkxCompletionEntry& x) { return same_text_ascii_ci(x.candidate.text, t); }))
      continue;
    // The first n units of the word, tested against the list. For n = 2 and a five-unit word, it
    // asks whether the word's first two characters are already a complete candidate.
    std::u16string prefix;
    for (std::int32_t i = 0; i < std::min(n, u); ++i) prefix += units[static_cast<std::size_t>(i)];
    const bool prefix_is_candidate = list_has_full_text(prefix);
    // From five syllables on nothing counts as long, so the limit of two long completions does not
    // apply there.
    const bool long_completion = !exact_key && n <= 4 && u >= 5;

    std::int64_t rank = 0;
    if (exact_key) {
      rank = static_cast<std::int64_t>(c.weight) + kx_exact_key_rank_base;
    } else if (!evaluate_prefix_completion(c, n, u, prefix_is_candidate, long_completion, rank)) {
      continue;
    }

    TkxCompletionEntry entry;
    entry.candidate = weighted_rule_candidate(t, c.weight);
    entry.rank = rank;
    entry.long_completion = long_completion;
    entry.exact_key = exact_key;
    // Short before long, then rank from high to low; equal ranks keep their
    // arrival order.
    auto at = std::find_if(collected.begin(), collected.end(), [&](const TkxCompletionEntry& x) {
      return (x.long_completion == long_completion && x.rank < rank) || (x.long_completion && !long_completion);
    });
    // collected is in order after every insertion, which is what makes the first match above the
    // right place.
    collected.insert(at, std::move(entry));
  }

  // The limits are applied after ordering, so the best-ranked entries survive. Five short and
  // three long completions leave the five short ones and one long one, because the shared limit of
  // six is reached first.
  std::size_t non_exact = 0;
  std::size_t longs = 0;
  for (TkxCompletionEntry& entry : collected) {
    if (!entry.exact_key) {
      if (non_exact >= kx_max_non_exact_completions) continue;
      if (entry.long_completion && longs >= kx_max_long_completions) continue;
      ++non_exact;
      if (entry.long_completion) ++longs;
    }
    // The text is copied before the next line moves the candidate away. Both lists grow together,
    // so equal indexes belong together.
    ctx.short_query().m_short_exact_lexicon_completion_texts.push_back(entry.candidate.text);
    ctx.short_query().m_short_exact_lexicon_completion_candidates.push_back(std::move(entry.candidate));
  }
}

// --- Re-ranking by segment path ------------------------------------------------------------

void rerank_full_candidates_by_segment_path(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  // Gives each eligible candidate in the window a value from its score and its reading of the key,
  // then moves the best one to the front if its lead is large enough. At most one candidate
  // changes place.
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || !ctx.provider() || n < 3 || n > 24 || !reading.is_full_pinyin_key(ctx.lookup_key)) return;

  // If the first candidate is not eligible, base stays at kx_no_score and base_segments at 0. The
  // others are then measured against that sentinel and get no bonus for fewer segments.
  std::int64_t base = kx_no_score;
  std::int32_t base_segments = 0;
  std::ptrdiff_t best = -1;
  std::int64_t best_value = 0;
  const std::size_t count = std::min(list.size(), kx_rerank_window);
  for (std::size_t i = 0; i < count; ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string text = trim(c.text);
    if (text.empty() || !c.is_complete() || reading.count_text_units(text) != n) continue;
    if (c.source != cs_user && four_char_text_lacks_split_support(ctx, text)) continue;

    std::int32_t s = 0;
    std::int32_t segments = 0;
    std::u16string inferred = path_memory.infer_path(ctx.lookup_key, text, s, segments, false);
    const std::u16string stored = path_memory.candidate_path(c, static_cast<std::int32_t>(i));
    // When no path can be inferred, the remembered one stands in and the candidate's own score
    // replaces the path score. A candidate with neither is left out.
    if (inferred.empty() || segments <= 0) {
      inferred = stored;
      segments = count_path_segments(stored);
      s = c.score;
      if (stored.empty() || segments <= 0) continue;
    }

    // The list score counts at 1/32 beside the path score: 3200 adds 100.
    std::int64_t value = static_cast<std::int64_t>(c.score / 32) + s;
    // Both readings are judged. The larger bonus counts here, and the larger penalty below.
    value += std::max(function_char_word_path_bonus(ctx, inferred), function_char_word_path_bonus(ctx, stored));
    value += std::max(long_segment_path_bonus(ctx, inferred), long_segment_path_bonus(ctx, stored));
    value -= 120LL * segments;
    value -= std::max(weak_three_char_segment_penalty(ctx, inferred), weak_three_char_segment_penalty(ctx, stored));
    value -= std::max(weaker_segment_penalty(ctx, inferred), weaker_segment_penalty(ctx, stored));

    // Index 0 is valued first, so base_segments is known for the rest. If the top reads in 4
    // segments, a candidate reading in 2 gains 3200.
    if (i == 0) {
      base = value;
      base_segments = segments;
    } else if (base_segments > 0 && segments < base_segments) {
      // Fewer, longer words than the top's reading.
      value += 1600LL * (base_segments - segments);
    }
    // Only a strictly higher value takes the lead, so ties stay with the earlier candidate.
    if (best < 0 || value > best_value) {
      best = static_cast<std::ptrdiff_t>(i);
      best_value = value;
      // Runs for each new leader, so paths are remembered for candidates that are overtaken later
      // and also when the list ends up unchanged.
      path_memory.remember(c.text, c.comment, inferred, c.score);
    }
  }

  // Covers both no eligible candidate (-1) and a top that is already best (0).
  if (best <= 0 || best_value <= base + kx_rerank_margin) return;
  TkxCandidate moved = std::move(list[static_cast<std::size_t>(best)]);
  list.erase(list.begin() + best);
  // Read after the erase. Since best is above 0, the front is still the former top.
  const std::int32_t top_score = list.front().score;
  // Brings the score in line with the new place: a former top of 5000 raises a moved 4000 to 6024,
  // clamped at the 32-bit maximum. dict_weight follows the raised score, while a score already
  // above the top stays untouched.
  if (top_score >= moved.score) {
    const std::int64_t raised = static_cast<std::int64_t>(top_score) + 1024;
    moved.score = static_cast<std::int32_t>(std::min<std::int64_t>(raised, std::numeric_limits<std::int32_t>::max()));
    moved.has_dict_weight = true;
    moved.dict_weight = moved.score;
  }
  list.insert(list.begin(), std::move(moved));
}

// --- Place alias on top ---------------------------------------------------------------------

void demote_admin_place_alias_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  // Works by rank score and moves at most one candidate, leaving the scores themselves alone.
  const TkxRankingServices ranking = ranking_services(ctx);
  const auto is_alias = [&](const TkxCandidate& c) {
    return ctx.provider() && !ctx.lookup_key.empty() && c.is_complete() &&
           ranking.is_low_evidence_admin_place_alias_cached(ctx.lookup_key, trim(c.text));
  };
  if (list.size() <= 1 || !is_alias(list.front())) return;

  const std::int32_t top = rank_evidence(ctx).rank_score(list.front());
  std::size_t best = 0;
  std::int32_t best_score = 0;
  // The scan starts at 1, so best == 0 can stand for none found yet.
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (!list[i].is_complete() || is_alias(list[i])) continue;
    const std::int32_t score = rank_evidence(ctx).rank_score(list[i]);
    if (best == 0 || score > best_score) {
      best = i;
      best_score = score;
    }
  }
  // A candidate that only equals the alias does not displace it.
  if (best == 0 || best_score <= top) return;

  TkxCandidate moved = std::move(list[best]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(best));
  list.insert(list.begin(), std::move(moved));

  // The stored paths are indexed by list position, so they have to make the same move as the
  // candidates.
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  if (paths.empty()) return;
  // Saved before the shift overwrites it. If the stored paths are shorter than the list, the moved
  // candidate gets an empty path.
  const std::u16string former = best < paths.size() ? paths[best] : std::u16string();
  // Runs from the back so that each path is copied before it is replaced: with best = 2, A B C
  // becomes C A B. The bound keeps the shift inside a shorter path array.
  for (std::size_t i = std::min(best, paths.size() - 1); i > 0; --i) paths[i] = paths[i - 1];
  paths[0] = former;
}

}  // namespace kx
