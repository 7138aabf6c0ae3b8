/*
 * Decides whether the candidate list already shows a result of a known quick shape: a head with an
 * open pinyin tail, or a complete top that passes extra tests. The functions combine the route
 * markers left by the last lookup, the syllable count of the query, dictionary backing of the head
 * and segment paths. None of them reorders the list; the short-prefix decision also records why it
 * refused. Tests on heads share one reading of a candidate as head plus tail, so a change to that
 * reading affects several verdicts at once.
 */
#include "engine/ranking/kx_ranking_fast_results.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_pair_evidence.h"

namespace kx {
namespace {

// The route marker the lookup left, for a lookup whose marker routes are on.
bool marked(const TkxRankingServices& e, TkxRouteMarker marker) { return e.last_lookup.takes_marker_route(marker); }

bool is_char_composed(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& c) {
  return e.is_char_composed_candidate(frame.query_key, c);
}

// The top's stored path, else the path inferred over the query.
bool top_has_segment_path(const TkxRankingServices& e, const TkxPageFrame& frame) {
  const TkxCandidate& top = e.list.front();
  if (!e.get_candidate_segment_path(top, 0).empty()) return true;
  // The score and segment count are outputs the call demands; only whether a path was found
  // matters here.
  std::int32_t score = 0, segments = 0;
  return !e.infer_segment_path_for_query_text_with_score(frame.query_key, trim(top.text), score, segments, false)
              .empty();
}

// A one-character head has to match the pinyin of the first syllable, and no weight can replace
// that. A longer head passes by dictionary backing or by a candidate weight of 300 or more. The
// provider must not be null, since the one-character branch uses it unchecked; the callers test it
// first.
bool is_backed_or_weighted_head(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                                const std::u16string& head, std::int32_t a) {
  if (a == 1) return e.provider->single_char_matches_pinyin(query_span_key(frame, 0, 1), head);
  return is_backed_prefix_head(e, frame, head, a) || c.dict_weight >= 300;
}

// The reason is a fact of the lookup in every mode; debug mode also notes it.
void note_short_prefix_reason(const TkxRankingServices& e, TkxShortPrefixReason reason) {
  e.note_short_prefix_reason(reason);
  if (!e.mode.debug_mode) return;
  // Indexed by the numeric value of the reason, so the names must stay in the order of the enum.
  static constexpr const char16_t* names[] = {u"guard", u"modelpath", u"location", u"particle", u"exact", u"notail"};
  e.note_lookup_debug_word(u"spf=" + std::u16string(names[static_cast<std::size_t>(reason)]));
}

// Sets the flag as soon as a candidate has both parts, even if it then fails, and never clears it.
// The caller can thus tell a rejected head and tail from none at all.
bool is_backed_short_prefix_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                                      bool& seen_head_and_tail) {
  const TkxHeadTailReading r = head_tail_reading(frame, c);
  if (!r.has_both()) return false;
  seen_head_and_tail = true;
  if (!is_clean_prefix_tail(r.tail)) return false;
  const std::int32_t a = e.count_text_units(r.head);
  if (a <= 0 || a >= frame.syllable_count || query_span_key(frame, 0, a).empty()) return false;
  return is_backed_or_weighted_head(e, frame, c, r.head, a);
}

}  // namespace

// The comment is the tail when there is one. Only with a blank comment are letters at the end of
// the text split off as the tail, so both ways of writing an open candidate read the same.
TkxHeadTailReading head_tail_reading(const TkxPageFrame& frame, const TkxCandidate& candidate) {
  TkxHeadTailReading r{trim(candidate.text), trim(candidate.comment)};
  std::u16string head, tail;
  if (r.tail.empty() && split_trailing_letters(r.head, frame.query_key, head, tail)) r = {trim(head), trim(tail)};
  return r;
}

// Asks the cached exact entries first. These cover only the first 16, so the provider's base and
// user dictionaries are asked as well before the head is refused.
bool is_backed_prefix_head(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& head,
                           std::int32_t count) {
  const std::u16string k = query_span_key(frame, 0, count);
  if (k.empty() || head.empty()) return false;
  if (exact_lookup_has_text(e, k, head)) return true;
  TkxDictionaryProvider* provider = e.provider;
  return provider && (provider->is_base_entry(k, head) || provider->is_user_entry(k, head));
}

// The tail must already be in normalized form, not merely normalize to something, and be at most
// eight letters long.
bool is_clean_prefix_tail(const std::u16string& tail) {
  const std::u16string nt = normalize_lookup_key(tail);
  return !nt.empty() && nt == tail && nt.size() <= 8;
}

// Looks for one row among the first eight whose head and tail together cover the query exactly.
// For nihaoma, 你好 with ma gives 2 + 1 = 3. Unlike the clean-tail test, the tail is normalized
// before it is measured and may have ten letters.
bool is_typo_short_prefix_result(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (!marked(e, TkxRouteMarker::typo_short_prefix) || (n != 3 && n != 4) || e.list.empty() || !e.provider ||
      typed_with_apostrophe(e))
    return false;
  for (std::int32_t i = 0; i <= last_row_within(e.list, 7); ++i) {
    const TkxCandidate& c = e.list[static_cast<std::size_t>(i)];
    const TkxHeadTailReading r = head_tail_reading(frame, c);
    const std::u16string tail = normalize_lookup_key(r.tail);
    if (r.head.empty() || tail.empty() || tail.size() > 10) continue;
    const std::int32_t a = e.count_text_units(r.head);
    const std::int32_t b = e.count_key_syllables(tail, false);
    if (a <= 0 || a >= n || b <= 0 || a + b != n || query_span_key(frame, 0, a).empty()) continue;
    if (is_backed_or_weighted_head(e, frame, c, r.head, a)) return true;
  }
  return false;
}

bool has_long_top_with_segment_path(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (frame.syllable_count < 12 || e.list.empty() || !e.is_full_pinyin_key(frame.query_key)) return false;
  const TkxCandidate& top = e.list.front();
  // A top pieced together from single characters is refused before any path is looked for.
  if (!is_full_length_complete(e, frame, top) || is_char_composed(e, frame, top)) return false;
  return top_has_segment_path(e, frame);
}

bool is_short_complete_fast_result(const TkxRankingServices& e, TkxPageFrame& frame) {
  const bool raw4 = marked(e, TkxRouteMarker::short4_prefix_raw);
  const std::int32_t n = frame.syllable_count;
  if (n < 4 || n > 6 || e.list.empty()) return false;
  const TkxCandidate& top = e.list.front();
  // Two single characters plus a word count as a valid shape by themselves: this needs no route
  // marker and is exempt from the char-composed refusal at the end.
  const bool two = is_two_singles_plus_word_candidate(e, frame, top);
  if (!marked(e, TkxRouteMarker::short_complete) && !marked(e, TkxRouteMarker::short321_tail) && !raw4 && !two)
    return false;
  // Under the raw four-syllable marker the score floor of 15000 holds for each kind of top,
  // including two singles plus a word.
  if (!is_full_length_complete(e, frame, top) || (raw4 && top.score < 15000)) return false;
  return two || !is_char_composed(e, frame, top);
}

bool is_fixed_head_tail_result(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (n < 3 || n > 6 || e.list.empty() || !marked(e, TkxRouteMarker::fixed_head_tail) ||
      !e.is_full_pinyin_key(frame.query_key))
    return false;
  const TkxCandidate& top = e.list.front();
  return is_full_length_complete(e, frame, top) && !is_char_composed(e, frame, top);
}

// Accepts a top up to two characters short of the query: for six syllables, four to six
// characters.
bool is_long_fast_top_ready(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (n < 5 || e.list.empty() || typed_with_apostrophe(e)) return false;
  const TkxCandidate& top = e.list.front();
  const std::u16string t = trim(top.text);
  const std::int32_t a = e.count_text_units(t);
  if (t.empty() || a < n - 2 || a > n) return false;
  if (is_full_length_complete(e, frame, top) && is_char_composed(e, frame, top)) return false;
  const std::u16string comment = trim(top.comment);
  const std::u16string rest = normalize_lookup_key(comment);
  // An open rest settles the matter here, one way or the other; the score and path tests below are
  // only for tops without one.
  if (!rest.empty()) return rest.size() <= 8 && rest == comment;
  // A full-length top on a full pinyin key needs no path if it has a dictionary weight or scores
  // 20000. A shorter one always has to show a path.
  if (a == n && e.is_full_pinyin_key(frame.query_key) && (top.has_dict_weight || top.score >= 20000)) return true;
  return top_has_segment_path(e, frame);
}

// Searches the first 32 rows for a full-length candidate whose parts support each other, with a
// different test for each query length.
bool has_short_model_path_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (n < 2 || n > 4) return false;
  // Four syllables under fuzzy pinyin: a sentence read through the fuzzy
  // rules has no pair evidence of the key as typed, and is its own path.
  const bool fuzzy_four = n == 4 && e.mode.fuzzy_pinyin_active();
  for (std::int32_t i = 0; i <= last_row_within(e.list, 31); ++i) {
    const TkxCandidate& c = e.list[static_cast<std::size_t>(i)];
    if (!is_full_length_complete(e, frame, c)) continue;
    if (fuzzy_four && c.fuzzy_cost > 0) return true;
    const std::u16string t = trim(c.text);
    // The kind check belongs to the four-syllable branch alone; two- and three-syllable texts are
    // judged by their pairs whatever their kind.
    if (n == 2   ? e.is_short_two_single_pair_text(frame.query_key, t)
        : n == 3 ? e.is_short_three_exact_pair_text(frame.query_key, t)
                 : c.display_kind == cdk_lm_compound && has_four_syllable_pair_evidence(e, frame, c))
      return true;
  }
  return false;
}

// Says whether to show the short prefix result. The refusals come first, in a fixed order, and the
// first that applies is the reason recorded. A true result records no reason.
bool decide_short_prefix_display(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  const TkxCandidateList& list = e.list;
  if (n < 2 || n > 4 || list.empty() || !e.provider || typed_with_apostrophe(e)) {
    note_short_prefix_reason(e, TkxShortPrefixReason::guard);
    return false;
  }
  if (has_short_model_path_candidate(e, frame)) {
    note_short_prefix_reason(e, TkxShortPrefixReason::modelpath);
    return false;
  }
  // These match the whole key only; a longer key that merely contains one of them goes on to the
  // later tests.
  for (const char16_t* location : {u"naer", u"ner", u"qunaer", u"qner", u"nli", u"qnli"})
    if (frame.query_key == location) {
      note_short_prefix_reason(e, TkxShortPrefixReason::location);
      return false;
    }
  // Four syllables ending in a particle are refused: chifanlema ends in ma. The parse must also
  // have four parts, so that its last part is the fourth syllable.
  if (n == 4 && frame.query_parse.size() == 4) {
    const std::u16string last = normalize_lookup_key(frame.query_parse.back().text);
    for (const char16_t* particle : {u"de", u"le", u"zhe", u"la", u"ba", u"ma", u"a"})
      if (last == particle) {
        note_short_prefix_reason(e, TkxShortPrefixReason::particle);
        return false;
      }
  }
  bool seen = false;
  if (is_backed_short_prefix_candidate(e, frame, list.front(), seen)) return true;
  const bool prefix_route = e.last_lookup.m_last_lookup_prefix_partial_fast ||
                            marked(e, TkxRouteMarker::short_prefix_raw) ||
                            marked(e, TkxRouteMarker::short4_prefix_raw) || marked(e, TkxRouteMarker::prefix_partial);
  const std::u16string top_text = trim(list.front().text);
  // Later rows get a chance only when the top is a complete text covering the whole query and the
  // lookup took a prefix route. A top that had a head and tail but failed ends the search.
  if (!seen && prefix_route && list.front().is_complete() && !top_text.empty() && e.count_text_units(top_text) >= n)
    for (std::int32_t i = 1; i <= last_row_within(e.list, 7); ++i)
      if (is_backed_short_prefix_candidate(e, frame, list[static_cast<std::size_t>(i)], seen)) return true;
  note_short_prefix_reason(e, seen ? TkxShortPrefixReason::exact : TkxShortPrefixReason::notail);
  return false;
}

// Two passes over the first eight rows. The first can only veto, and has to finish before the
// second looks for a complete candidate, or a strong complete one would hide the veto.
bool has_strong_short_complete_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if ((n != 2 && n != 3) || !e.provider) return false;
  const TkxCandidateList& list = e.list;
  for (std::int32_t i = 0; i <= last_row_within(e.list, 7); ++i) {
    const TkxCandidate& c = list[static_cast<std::size_t>(i)];
    const TkxHeadTailReading r = head_tail_reading(frame, c);
    if (!r.has_both() || !is_clean_prefix_tail(r.tail)) continue;
    const std::int32_t a = e.count_text_units(r.head);
    // The head needs at least two characters and must be shorter than the query, so only a
    // three-syllable query with a two-character head can veto.
    if (a < 2 || a >= n || !is_backed_prefix_head(e, frame, r.head, a)) continue;
    // The 100000 for a user word carries it past the 1200 limit even without a dictionary weight.
    // The sum is 64-bit so that a large weight cannot overflow.
    const std::int64_t weight = static_cast<std::int64_t>(c.dict_weight) + (c.source == cs_user ? 100000 : 0);
    if (weight >= 1200 && (r.tail == u"g" || r.tail == u"gu" || r.tail == u"guo")) return false;
  }
  for (std::int32_t i = 0; i <= last_row_within(e.list, 7); ++i) {
    const TkxCandidate& c = list[static_cast<std::size_t>(i)];
    // A single full-length complete row scoring 15000 or more is enough, and it need not be the
    // top.
    if (is_full_length_complete(e, frame, c) && c.score >= 15000) return true;
  }
  return false;
}

}  // namespace kx
