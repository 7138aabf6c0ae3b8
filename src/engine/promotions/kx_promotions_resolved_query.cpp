/*
 * Puts an exact reading of the key at the front of a candidate list. The two-syllable seed takes
 * the resolved span, lets a learned choice replace its text, requires a segment path, then moves
 * or inserts the row and remembers that path. The other pass works on rows already present: a
 * recent repeated choice wins, otherwise the strongest exact-length row. Two predicates classify
 * the key and the list without changing either. The code relies on the syllable count and flags in
 * the context, so the context must be set up for the key first.
 */
#include "engine/promotions/kx_promotions_resolved_query.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_solver.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// ensure_resolved_full_query_candidate_visible and promote_subspan_assembled_sentence:
// kx_promotions_resolved.cpp.
bool seed_resolved_two_syllable_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::u16string& key = ctx.lookup_key;
  if (!ctx.short_full_pinyin || !ctx.provider() || !key_reading(ctx).is_full_pinyin_key(key) || ctx.syllable_count != 2)
    return false;
  TkxResolvedSpan span = resolved_query_span(ctx, 0, 2);
  if (!span.found) return false;
  std::u16string text = trim(span.text);
  std::int32_t score = span.score;
  std::u16string& path = span.path;
  if (count_text_units(text) != 2) return false;

  // A covering partial of an open last syllable beats a weak reading: the
  // user is most likely still typing that syllable.
  if (score < 4096 && last_syllable_extends_in_place(ctx, key)) {
    // For nihua, a partial 你 whose comment is hua gives 1 + 1 = 2 syllables and covers the key, so
    // a reading scored 4095 is dropped here; one scored 4096 skips this scan.
    for (const TkxCandidate& c : list) {
      if (c.is_complete()) continue;
      const std::int32_t units = count_text_units(trim(c.text));
      const std::int32_t tail = key_reading(ctx).count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false);
      if (units > 0 && tail > 0 && units + tail == ctx.syllable_count) {
        append_full_path_note(ctx, u" sfx=[skip weak_prefix text=" + text + u"]");
        return false;
      }
    }
  }

  std::u16string learned;
  std::int32_t bonus = 0;
  if (lookup_learned_query_choice(ctx, key, learned, bonus)) {
    learned = trim(learned);
    if (!learned.empty() && !same_text_ascii_ci(learned, text) && count_text_units(learned) == 2) {
      text = learned;
      score += bonus;
      // The old path splits the replaced text, so it is dropped; the learned text must get its own
      // path below or the seed fails.
      path.clear();
    }
  }
  if (path.empty()) {
    std::int32_t inferred_score = 0;
    std::int32_t inferred_segments = 0;
    path = segment_path_memory(ctx).infer_path(key, text, inferred_score, inferred_segments, false);
  }
  // Both refusals come before the first change to the list, so a false result leaves the rows as
  // they were.
  if (path.empty() || learned_evidence(ctx).is_low_evidence_place_alias(key, text)) return false;

  std::size_t found = list.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), text)) {
      found = i;
      break;
    }
  }
  if (found < list.size()) {
    TkxCandidate& c = list[found];
    // An existing dictionary weight is kept, even a lower one. An unweighted row scored 300 with a
    // span score of 5000 gets weight 5000.
    if (!c.has_dict_weight) {
      c.has_dict_weight = true;
      c.dict_weight = std::max(c.score, score);
    }
    move_entry_to_front(list, found);
  } else {
    // The floor lifts a weak span: a score of 1800 enters as 2048.
    list.insert(list.begin(), weighted_rule_candidate(text, std::max(score, 2048)));
    append_full_path_note(ctx, u" sfx=[seed text=" + text + u" seg=" + int_to_text(span.segments) + u"]");
  }
  segment_path_memory(ctx).remember(trim(list.front().text), u"", path, list.front().dict_weight);
  return true;
}

bool is_segment_mode_two_syllable_key(TkxCandidateBuildContext& ctx) {
  return ctx.head_only && ctx.syllable_count == 2 && !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) &&
         !ctx.has_dangling_initial && !ctx.all_initials;
}

bool has_exact_complete_dictionary_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (n < 2 || n > 8) return false;
  if (!key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) && !is_segment_mode_two_syllable_key(ctx)) return false;
  // The match may stand anywhere in the list. Text is trimmed before counting, so padding around
  // 你好 still gives two units for nihao.
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    return c.is_complete() && c.has_dict_weight && count_text_units(trim(c.text)) == n;
  });
}

// promote_local_chunk_consensus_candidate: kx_promotions_resolved.cpp.
void promote_repeated_or_strongest_exact_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() < 2) return;
  const std::u16string key = normalize_lookup_key(ctx.lookup_key);
  const std::int32_t n = ctx.syllable_count;
  const auto eligible = [&](const TkxCandidate& c) {
    const std::u16string text = trim(c.text);
    return c.is_complete() && (c.has_dict_weight || c.source == cs_user) && !text.empty() &&
           count_text_units(text) == n;
  };
  std::size_t chosen = list.size();
  // Repeated choices are taken in list order, so the earliest one wins whatever its strength.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (eligible(list[i]) && learned_evidence(ctx).is_recent_repeated_choice(key, trim(list[i].text))) {
      chosen = i;
      break;
    }
  }
  if (chosen == list.size()) {
    std::int64_t best = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const TkxCandidate& c = list[i];
      if (!eligible(c)) continue;
      // The sum is widened to 64 bits so that the user bonus cannot overflow. A user row scored
      // 500 without a dictionary weight reaches 1500 and beats a dictionary weight of 1400.
      const std::int64_t strength =
          static_cast<std::int64_t>(c.has_dict_weight ? c.dict_weight : c.score) + (c.source == cs_user ? 1000 : 0);
      // The first eligible row is accepted unconditionally, so negative strengths can still win.
      // Later rows need a greater strength, or equal strength and a greater score; a full tie
      // keeps the earlier row.
      if (chosen == list.size() || strength > best || (strength == best && c.score > list[chosen].score)) {
        chosen = i;
        best = strength;
      }
    }
  }
  if (chosen < list.size()) move_entry_to_front(list, chosen);
}

}  // namespace kx
