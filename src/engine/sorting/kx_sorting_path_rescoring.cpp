/*
 * Three passes adjust the scores of an already built candidate list. The first weighs single
 * characters against the text before the segment and sorts the list again after a lift. The other
 * two judge how a candidate is cut into words; they change scores only and leave the order to the
 * caller. Both get the cut from the segment path memory as a text whose words are separated by
 * U+0003. The boundary pass also relies on the last lookup's key and syllable count, which have to
 * describe the list it is given.
 */
#include "engine/sorting/kx_sorting_path_rescoring.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {
namespace {

// The syllables of the last lookup's key, when they agree with its count.
struct TkxBoundarySplit {
  TkxPinyinParseResult split;
  std::int32_t n = 0;
};

// The strongest complete exact word of count characters for syllables
// start..start+count-1, asked of the provider directly, its first 8 entries.
bool strongest_exact_span_weight(TkxCandidateBuildContext& ctx, const TkxBoundarySplit& s, std::int32_t start,
                                 std::int32_t count, std::int32_t& weight) {
  // Cleared before the first return, so a false result leaves 0 and not a value from an earlier
  // call.
  weight = 0;
  const TkxKeyReading reading = key_reading(ctx);
  // The range check has to come before the loop below, which indexes s.split without checks of its
  // own.
  if (!ctx.provider() || start < 0 || count <= 0 || start + count > s.n) return false;
  std::u16string key;
  for (std::int32_t i = start; i < start + count; ++i) key += normalize_lookup_key(s.split[i].text);
  TkxCandidateList entries;
  if (!ctx.provider()->lookup_exact_full_pinyin(key, entries)) return false;
  bool found = false;
  for (std::size_t i = 0; i < entries.size() && i < 8; ++i) {
    const TkxCandidate& entry = entries[i];
    if (!entry.is_complete() || is_runtime_made_candidate(ctx.long_search(), entry)) continue;
    // One character per syllable is required, so an entry of another length under the same key
    // does not count as a word of this span.
    if (reading.count_text_units(trim(entry.text)) != count) continue;
    // Since weight starts at 0, an entry of zero or negative weight is never reported as found.
    if (entry.weight() > weight) {
      weight = entry.weight();
      found = true;
    }
  }
  return found;
}

// Tries words of one, two and three syllables from start and keeps the largest weight. With 4
// syllables and start 3 only the one-syllable span fits; start 4 returns false because nothing is
// left to read.
bool strongest_exact_word_from(TkxCandidateBuildContext& ctx, const TkxBoundarySplit& s, std::int32_t start,
                               std::int32_t& weight) {
  weight = 0;
  if (start < 0 || start > s.n - 1) return false;
  bool found = false;
  for (std::int32_t count = 1; count <= std::min(s.n - start, 3); ++count) {
    std::int32_t w = 0;
    if (strongest_exact_span_weight(ctx, s, start, count, w) && w > weight) {
      weight = w;
      found = true;
    }
  }
  return found;
}

}  // namespace

void rank_single_chars_by_segment_context(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  const std::u16string lc = trim(ctx.left_context().m_segment_left_context);
  const std::u16string k = normalize_lookup_key(ctx.lookup_key);
  if (lc.empty() || k.empty() || !reading.is_full_pinyin_key(k) || !ctx.provider() || list.size() < 2) return;
  TkxStringArray chars;
  std::vector<std::size_t> positions;
  TkxStringMap<bool> collected;
  // The limit of 16 counts collected characters, not list positions, so longer words in between do
  // not use it up.
  for (std::size_t i = 0; i < list.size() && chars.size() < 16; ++i) {
    const TkxCandidate& c = list[i];
    if (!c.is_complete()) continue;
    const std::u16string t = trim(c.text);
    if (t.empty() || reading.count_text_units(t) != 1 || collected.count(t)) continue;
    // A character the user has chosen for this key decides by itself.
    if (c.source == cs_user || ranking.is_latest_query_choice(t) || ranking.get_query_latest_choice_text_cached(k) == t)
      return;
    if (ctx.provider()->get_query_choice_bonus(k, t) > 0) return;
    collected.emplace(t, true);
    // chars and positions grow together: scores[i] below belongs to chars[i], which stands at
    // list[positions[i]].
    chars.push_back(t);
    positions.push_back(i);
  }
  if (chars.size() < 2) return;
  TkxIntArray scores;
  // A score array of another length could not be matched to the characters, so the list stays as
  // it is.
  if (!ranking.get_char_lm_scores_cached(chars, scores, 2, lc) || scores.size() != chars.size()) return;
  std::size_t best = 0;
  for (std::size_t i = 1; i < scores.size(); ++i)
    if (scores[i] > scores[best]) best = i;
  // Index 0 is the first collected character; if the context prefers it, or only ties with it,
  // there is nothing to lift.
  if (best == 0) return;
  const std::int32_t gap = scores[best] - scores[0];
  const std::int32_t deficit = std::max(0, list[positions[0]].weight() - list[positions[best]].weight());
  // The context gap only opens the gate and is not added to the score. With weights 1000 and 100
  // and a gap of 1800, the deficit is 900 and the lift is 900 + 96 = 996; a weight of 99 makes the
  // deficit 901 and stops the pass.
  if (gap < 1800 || deficit > 900) return;
  list[positions[best]].score += deficit + 96;
  // From here on positions is stale, which is why the debug note takes the character from chars.
  sort_candidates_lightweight(ctx, list);
  if (ctx.mode().debug_mode) {
    std::u16string& extra = ctx.last_lookup().m_last_lookup_debug_extra;
    if (!extra.empty()) extra += u' ';
    extra += u"singlectx=" + chars[best] + u':' + int_to_text(gap);
  }
}

void penalize_boundary_shifted_paths(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  if (list.empty() || ctx.syllable_count < 3) return;
  TkxBoundarySplit s;
  s.split = reading.split_syllables(normalize_lookup_key(ctx.last_lookup().m_last_lookup_key), false);
  s.n = static_cast<std::int32_t>(s.split.size());
  // The offsets below index this split, so a count that disagrees with the last lookup would ask
  // for words at the wrong syllables.
  if (s.n != ctx.last_lookup().m_last_lookup_syllable_count) return;
  for (TkxCandidate& c : list) {
    if (!c.is_complete()) continue;
    const std::u16string path = path_memory.candidate_path(c, -1);
    if (count_path_segments(path) < 2) continue;
    const TkxStringArray segments = split_text(path, u'\u0003');
    std::int32_t offset = 0;
    std::int32_t penalty = 0;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
      const std::int32_t b = reading.count_text_units(trim(segments[i]));
      const std::int32_t d = reading.count_text_units(trim(segments[i + 1]));
      // d >= 2 leaves at least one syllable for the right-hand word after the left one has taken
      // an extra syllable. For [2][2] over 4 syllables, the left word is sought on syllables 0 to
      // 2 and the right one from syllable 3.
      if (b >= 2 && d >= 2 && offset + b + d <= s.n) {
        std::int32_t left = 0;
        std::int32_t right = 0;
        if (strongest_exact_span_weight(ctx, s, offset, b + 1, left) && left >= 520 &&
            strongest_exact_word_from(ctx, s, offset + b + 1, right) && right >= 520)
          penalty -= 3600;
      }
      // Advances for skipped pairs too, so the next pair starts at its true syllable. Penalties
      // add up: [2][2][2] with two such boundaries loses 7200.
      offset += b;
    }
    if (penalty != 0) c.score += penalty;
  }
}

void reward_long_segment_paths(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  if (list.empty() || ctx.syllable_count < 3) return;
  for (TkxCandidate& c : list) {
    if (!c.is_complete() || reading.count_text_units(trim(c.text)) != ctx.syllable_count ||
        is_runtime_made_candidate(ctx.long_search(), c))
      continue;
    const std::u16string path = path_memory.candidate_path(c, -1);
    // A single segment is no cut, so a whole-word candidate gains nothing here however long it is.
    if (count_path_segments(path) < 2) continue;
    std::int32_t longest = 0;
    for (const std::u16string& segment : split_text(path, u'\u0003')) {
      const std::u16string t = trim(segment);
      if (!t.empty()) longest = std::max(longest, reading.count_text_units(t));
    }
    // Only the longest segment counts: 3 characters give 360 + 400 = 760, 4 give 880.
    if (longest >= 3) c.score += 120 * longest + 400;
  }
}

}  // namespace kx
