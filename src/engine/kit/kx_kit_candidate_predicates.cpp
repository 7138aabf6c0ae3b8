/*
 * Judges, filters and reorders the candidates of one lookup. A candidate with a blank comment is
 * complete, covering the whole key; otherwise the comment holds the part of the key still
 * uncovered, and the candidate is partial. The tests measure text units and comment syllables
 * against the context's lookup_key and syllable_count, so both must be set before these functions
 * run. Functions taking a non-const list change it in place.
 */
#include "engine/kit/kx_kit_candidate_predicates.h"

#include <algorithm>
#include <utility>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {

namespace {

// Stored weight: the dictionary weight when set, else the score.

// Syllables of the normalized trimmed comment.
std::int32_t comment_syllables(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  const std::u16string k = normalize_lookup_key(trim_view(c.comment));
  return k.empty() ? 0 : key_reading(ctx).count_key_syllables(k, false);
}

// Both the trimmed text and the trimmed comment are non-empty.
bool is_partial_with_text(const TkxCandidate& c) { return !trim_view(c.comment).empty() && !trim_view(c.text).empty(); }

}  // namespace

// A candidate already listed is recognised by trimmed text and comment, ignoring ASCII case. The
// list's own entry is then used, with its source and weight, and the one passed in is dropped.
void put_candidate_first(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& list, const TkxCandidate& candidate) {
  if (list.empty()) {
    list.push_back(candidate);
    return;
  }
  const std::u16string text = trim(candidate.text);
  const std::u16string comment = trim(candidate.comment);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!same_text_ascii_ci(trim_view(list[i].text), text) || !same_text_ascii_ci(trim_view(list[i].comment), comment))
      continue;
    // A swap, not a shift: moving C up in A, B, C gives C, B, A.
    if (i > 0) std::swap(list[0], list[i]);
    return;
  }
  list.insert(list.begin(), candidate);
}

// Text and comment must add up to the key. For four syllables, two characters with a two-syllable
// comment fit; one character with three syllables doesn't, as the text needs two units. A comment
// that is just a final particle such as "ma" is refused.
bool is_covering_partial_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  const TkxKeyReading e = key_reading(ctx);
  const std::u16string text = trim(candidate.text);
  const std::u16string comment = normalize_lookup_key(trim_view(candidate.comment));
  if (text.empty() || comment.empty() || is_sentence_final_particle_syllable(comment)) return false;
  const std::int32_t units = e.count_text_units(text);
  const std::int32_t syllables = e.count_key_syllables(comment, false);
  return units >= 2 && syllables >= 1 && units + syllables == ctx.syllable_count;
}

// Splits the key at the comment and looks for the text among the exact entries of the front part.
// With key "nihaoma" and comment "ma", the text must be a rule entry of "nihao".
bool is_learned_prefix_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  if (candidate.source != cs_rule || !candidate.has_dict_weight) return false;
  const std::u16string key = normalize_lookup_key(ctx.lookup_key);
  const std::u16string tail = normalize_lookup_key(candidate.comment);
  // The tail must be shorter than the key, or no head would be left to look up.
  if (tail.empty() || tail.size() >= key.size() || !ends_with(key, tail)) return false;
  const std::u16string head = key.substr(0, key.size() - tail.size());
  TkxCandidateList entries;
  if (!lookup_exact_full_pinyin_cached(ctx, head, entries) || entries.empty()) return false;
  // Runs before the entries are searched; when it reports failure, the candidate is not accepted.
  if (!page_services(ctx).normalize_learned_prefix_exact_scores(head, entries)) return false;
  for (const TkxCandidate& c : entries)
    if (c.source == cs_rule && c.comment.empty() && c.text == candidate.text) return true;
  return false;
}

// Complete candidates and those with blank text pass through, and the order is kept. A partial
// goes if its text is under two units. It also goes if it isn't a user word, weighs under 500 and
// isn't a learned prefix; that costly lookup comes last.
void drop_weak_partial_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading e = key_reading(ctx);
  TkxCandidateList kept;
  kept.reserve(list.size());
  for (TkxCandidate& c : list) {
    const bool weak = is_partial_with_text(c) &&
                      (e.count_text_units(trim(c.text)) < 2 ||
                       (c.source != cs_user && c.stored_weight() < 500 && !is_learned_prefix_partial(ctx, c)));
    if (!weak) kept.push_back(std::move(c));
  }
  list = std::move(kept);
}

void drop_overlong_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  // With no syllable count there is no limit to measure against, so the list is left as it is.
  if (list.empty() || n <= 0) return;
  const TkxKeyReading e = key_reading(ctx);
  TkxCandidateList kept;
  kept.reserve(list.size());
  // For a two-syllable key, a partial with three text units is dropped and one with two stays.
  for (TkxCandidate& c : list)
    if (!is_partial_with_text(c) || e.count_text_units(trim(c.text)) <= n) kept.push_back(std::move(c));
  list = std::move(kept);
}

bool best_exact_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, TkxCandidate& out) {
  const TkxKeyReading e = key_reading(ctx);
  const TkxCandidate* best = nullptr;
  for (const TkxCandidate& c : list) {
    const std::u16string text = trim(c.text);
    if (!trim_view(c.comment).empty() || text.empty() || e.count_text_units(text) != ctx.syllable_count) continue;
    // The strict comparison keeps the earlier of two equal weights.
    if (!best || c.weight() > best->weight()) best = &c;
  }
  // Without a match the output is reset, so no old value of the caller's remains in it.
  out = best ? *best : TkxCandidate{};
  return best != nullptr;
}

// Acts only when the key has no exact complete entry. The first partial with at least two comment
// syllables, two text units and a stored weight below 900 moves to the front.
void promote_first_weak_long_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() <= 1 || has_exact_complete_entry(ctx)) return;
  const TkxKeyReading e = key_reading(ctx);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (trim_view(c.comment).empty() || comment_syllables(ctx, c) < 2 || e.count_text_units(trim(c.text)) < 2 ||
        c.stored_weight() >= 900)
      continue;
    // Rotating by one keeps the others in order: A, B, C with C chosen becomes C, A, B.
    if (i > 0)
      std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i),
                  list.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return;
  }
}

// The proof asked for grows with the key. Up to four syllables a matching length is enough. Beyond
// that, character-composed text is refused, and user words or base entries are accepted at once.
bool is_trusted_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  const TkxRankingServices e = ranking_services(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!e.is_full_pinyin_key(ctx.lookup_key) || !trim_view(candidate.comment).empty()) return false;
  const std::u16string text = trim(candidate.text);
  if (text.empty() || e.count_text_units(text) != n) return false;
  if (n <= 4) return true;
  if (e.is_char_composed_candidate(ctx.lookup_key, candidate)) return false;
  if (candidate.source == cs_user) return true;
  if (e.provider && e.provider->is_base_entry(ctx.lookup_key, text)) return true;
  const std::u16string path = trim(e.get_candidate_segment_path(candidate, -1));
  // Five to seven syllables are decided here by the candidate's own path alone, which must contain
  // this character.
  if (n < 8) return path.find(u'\u0003') != std::u16string::npos;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  const std::u16string inferred =
      e.infer_segment_path_for_query_text_with_score(ctx.lookup_key, text, score, segments, false);
  if (!inferred.empty() && count_path_segments(inferred) > 1 && score >= -959) return true;
  // Reached from eight syllables on when the inferred path is missing, has one segment or scores
  // below -959.
  return !path.empty() && count_path_segments(path) > 1;
}

// Unlike is_trusted_complete_candidate, this refuses character-composed text at every length and
// doesn't require a full-pinyin key.
bool is_supported_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  const TkxRankingServices e = ranking_services(ctx);
  const std::int32_t n = ctx.syllable_count;
  const std::u16string text = trim(candidate.text);
  if (!trim_view(candidate.comment).empty() || text.empty() || e.count_text_units(text) != n ||
      e.is_char_composed_candidate(ctx.lookup_key, candidate))
    return false;
  if (candidate.source == cs_user) return true;
  if (e.provider && e.provider->is_base_entry(ctx.lookup_key, text)) return true;
  const std::u16string path = trim(e.get_candidate_segment_path(candidate, -1));
  if (!path.empty() && count_path_segments(path) > 1) return true;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  const std::u16string inferred =
      e.infer_segment_path_for_query_text_with_score(ctx.lookup_key, text, score, segments, false);
  if (inferred.empty()) return false;
  // A single inferred segment scoring -959 is enough for four syllables, but a five-syllable key
  // needs at least two segments with that score.
  if (n <= 4) return score >= -959;
  return segments >= 2 && score >= -959;
}

bool has_full_length_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  const TkxKeyReading e = key_reading(ctx);
  for (const TkxCandidate& c : list)
    if (trim_view(c.comment).empty() && e.count_text_units(trim(c.text)) == ctx.syllable_count) return true;
  return false;
}

bool has_multi_char_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& list) {
  for (const TkxCandidate& c : list)
    if (c.text.size() > 1) return true;
  return false;
}

bool top_comment_has_several_syllables(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  // The empty test must come first, because front() on an empty list is undefined.
  return !list.empty() && comment_syllables(ctx, list.front()) >= 2;
}

// Compares exactly, so the syllable has to be lower case and trimmed beforehand;
// is_covering_partial_candidate passes a normalized comment.
bool is_sentence_final_particle_syllable(const std::u16string& syllable) {
  for (const char16_t* particle : {u"ba", u"ma", u"ne", u"a", u"ya", u"la", u"le", u"wa"})
    if (syllable == particle) return true;
  return false;
}

}  // namespace kx
