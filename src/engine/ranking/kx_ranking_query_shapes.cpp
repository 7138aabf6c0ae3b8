/*
 * Answers yes-or-no questions about the shape of the typed query and, for the trailing-prefix
 * route, about the top row of the list. is_trailing_prefix_query chooses by length: nine or more
 * syllables are judged by the last lookup's route markers and the key, four to eight by
 * is_backed_trailing_prefix_top, which uses the lone-initial and particle tests in turn. Query
 * pieces go through normalize_lookup_key before they are compared or joined, so spelling variants
 * do not split the answers.
 */
#include "engine/ranking/kx_ranking_query_shapes.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {
namespace {

bool is_repeated_initial_letter(char16_t c) {
  // Without the range check, a digit or an apostrophe would pass as a consonant, being absent from
  // the vowel set.
  return c >= u'a' && c <= u'z' && std::u16string_view(u"aeiouv").find(c) == std::u16string_view::npos;
}

bool equals_any(const std::u16string& s, std::initializer_list<const char16_t*> set) {
  return std::any_of(set.begin(), set.end(), [&](const char16_t* p) { return same_text_ascii_ci(s, p); });
}

}  // namespace

bool is_repeated_initial_query(const TkxPageFrame& frame) {
  const std::u16string k = normalize_lookup_key(frame.query_key);
  if (k.size() < 2 || k.size() > 3) return false;
  // Every letter is compared with the first: bb passes, bc does not.
  return std::all_of(k.begin(), k.end(), [&](char16_t c) { return is_repeated_initial_letter(c) && c == k.front(); });
}

void remember_repeated_initial_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  // Cleared even when the query does not qualify, so no copy from an earlier query stays in the
  // frame.
  frame.repeated_initial_candidates.clear();
  if (!e.list.empty() && is_repeated_initial_query(frame)) frame.repeated_initial_candidates = e.list;
}

bool is_trailing_prefix_particle_syllable(const std::u16string& syllable) {
  // Differs from the set in query_ends_with_particle_syllable: ne is only here, zhe and a only
  // there.
  return equals_any(syllable, {u"de", u"le", u"la", u"ma", u"ba", u"ne"});
}

bool has_inner_lone_initial_syllable(const TkxRankingServices& e, const TkxPageFrame& frame) {
  if (frame.query_parse.size() <= 2) return false;
  // The last piece is left out, so a lone letter at the end does not count. With ni, h, ma the h
  // does, provided it is no full syllable key.
  for (std::size_t i = 0; i + 1 < frame.query_parse.size(); ++i) {
    const std::u16string k = normalize_lookup_key(frame.query_parse[i].text);
    if (k.size() == 1 && !e.is_full_pinyin_key(k)) return true;
  }
  return false;
}

// For beijingdaxue with 北京 and comment daxue on top: a = 2, head is beijing, rest is daxue and
// equals the comment, xue is no particle, and a base entry for beijing backs the head.
bool is_backed_trailing_prefix_top(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (e.list.empty() || !e.provider || has_inner_lone_initial_syllable(e, frame)) return false;
  const TkxCandidate& top = e.list.front();
  const std::u16string t = trim(top.text);
  const std::u16string c = trim(top.comment);
  const std::u16string k = normalize_lookup_key(c);
  // The comment must already be in normalized form; one that normalizing would change is refused.
  if (t.empty() || k.empty() || k != c) return false;
  const std::int32_t a = e.count_text_units(t);
  if (a <= 0 || a >= frame.syllable_count) return false;
  // A one-character head counts only when the last lookup reused earlier partial results.
  if (a < 2 && !e.last_lookup.m_last_lookup_incremental_partial_reuse) return false;
  // The syllable count and the parse are separate values, so the check against one does not bound
  // the other.
  if (static_cast<std::size_t>(a) > frame.query_parse.size()) return false;
  std::u16string rest, head;
  for (std::size_t i = 0; i < frame.query_parse.size(); ++i)
    (static_cast<std::int32_t>(i) < a ? head : rest) += normalize_lookup_key(frame.query_parse[i].text);
  if (rest.empty() || rest != k) return false;
  const TkxPinyinParseResult parse = e.split_query_syllables(rest, false);
  if (parse.empty() || is_trailing_prefix_particle_syllable(normalize_lookup_key(parse.back().text))) return false;
  if (head.empty()) return false;
  TkxDictionaryProvider& provider = *e.provider;
  if (a == 1) return provider.single_char_matches_pinyin(head, t);
  // A weight of 300 or more backs the head when neither dictionary knows it.
  return provider.is_base_entry(head, t) || provider.is_user_entry(head, t) || top.dict_weight >= 300;
}

bool is_trailing_prefix_query(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (frame.short_exact) return false;
  const std::int32_t n = frame.syllable_count;
  if (n >= 9) {
    const TkxLastLookupState& last = e.last_lookup;
    const bool qualifies = last.takes_marker_route(TkxRouteMarker::trailing_prefix) ||
                           last.takes_marker_route(TkxRouteMarker::extendable_tail_prefix) ||
                           !e.is_full_pinyin_key(frame.query_key);
    if (!qualifies) return false;
    // At exactly nine syllables a last piece of a lone q still refuses the route; from ten on it
    // is not examined.
    if (n >= 10) return true;
    const TkxPinyinParseResult parse = e.split_query_syllables(frame.query_key, false);
    return !parse.empty() && trim(parse.back().text) != u"q";
  }
  return n >= 4 && is_backed_trailing_prefix_top(e, frame);
}

bool query_ends_with_particle_syllable(TkxPageFrame& frame) {
  // Without this the start index below would be -1.
  if (frame.syllable_count <= 0) return false;
  const std::u16string last = query_span_key(frame, frame.syllable_count - 1, 1);
  return equals_any(last, {u"de", u"le", u"zhe", u"la", u"ba", u"ma", u"a"});
}

}  // namespace kx
