/*
 * Handles keys that can be read as a head plus a zero-initial tail syllable, and weak user tops
 * that a better-scored partial may replace. For the first, it counts or splits the key and adds
 * the head's entries as partials; for the second, it tests row 0 and moves the winning partial
 * above it. The stages rely on the frame's query key and syllable count being set beforehand.
 */
#include "engine/ranking/kx_ranking_short_route.h"

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_additions.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

bool is_full_syllable_head_before_comment(const TkxRankingServices& e, TkxPageFrame& frame,
                                          const std::u16string& comment_key, std::int32_t characters) {
  const std::u16string& q = frame.query_key;
  // Has to come before the subtraction, whose unsigned result would wrap for a comment longer than
  // the key. Equal length is refused too, since it leaves no head.
  if (comment_key.size() >= q.size()) return false;
  const std::size_t head_size = q.size() - comment_key.size();
  if (!same_text_ascii_ci(std::u16string_view(q).substr(head_size), comment_key)) return false;
  const TkxPinyinParseResult head = e.split_query_syllables(q.substr(0, head_size), false);
  // For zhongguoan with comment an, the head zhongguo parses as 2 syllables, so 2 characters pass
  // and 1 fails.
  if (static_cast<std::int32_t>(head.size()) != characters) return false;
  for (const TkxPinyinSyllable& s : head)
    if (!is_pinyin_syllable(s.text)) return false;
  return true;
}

std::int32_t zero_initial_split_syllable_count(const TkxRankingServices& e, TkxPageFrame& frame) {
  std::int32_t result = 0;
  for (const TkxCandidate& c : e.list) {
    const std::u16string k = normalize_lookup_key(trim_view(c.comment));
    if (k.empty() || !is_zero_initial_syllable(k)) continue;
    const std::int32_t n = e.count_text_units(trim(c.text));
    if (!is_full_syllable_head_before_comment(e, frame, k, n)) continue;
    const std::int32_t s = e.count_key_syllables(k, false);
    // 西 with comment an on the key xian gives 1 + 1 = 2; a later row replaces the result just when
    // its sum is larger.
    if (n > 0 && s > 0 && result < s + n) result = s + n;
  }
  return result;
}

bool split_zero_initial_tail_key(const TkxRankingServices& e, TkxPageFrame& frame, std::u16string& head,
                                 std::u16string& tail) {
  head.clear();
  tail.clear();
  if (frame.syllable_count != 2 || e.composition.m_composition_text.find(u'\'') != std::u16string::npos) return false;
  const TkxPinyinParser parser;
  // The split is checked in locals, so a false return leaves both outputs empty as cleared above.
  std::u16string h, t;
  if (!find_zero_initial_split(&parser, frame.query_key, h, t)) return false;
  h = normalize_lookup_key(h);
  t = normalize_lookup_key(t);
  if (h.empty() || t.empty() || !is_zero_initial_syllable(t)) return false;
  head = std::move(h);
  tail = std::move(t);
  return true;
}

void append_zero_initial_tail_partials(const TkxRankingServices& e, TkxPageFrame& frame) {
  std::u16string head, tail;
  if (!split_zero_initial_tail_key(e, frame, head, tail)) return;
  TkxPinyinParseResult parse = parse_with_zero_initial_splits(frame.query_key);
  // The parse is replaced just when its length agrees with syllable_count, which keeps the two in
  // step. The swap comes first because append_head_partials receives the same frame.
  if (static_cast<std::int32_t>(parse.size()) == frame.syllable_count) frame.query_parse = std::move(parse);
  append_head_partials(e, frame, head, tail);
}

bool is_char_composed_user_top(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& c) {
  if (frame.syllable_count < 3 || !e.provider) return false;
  const std::u16string t = trim(c.text);
  if (c.source != cs_user || !trim_view(c.comment).empty() || t.empty()) return false;
  if (c.has_dict_weight && c.dict_weight > 8) return false;
  TkxDictionaryProvider& provider = *e.provider;
  if (provider.is_user_entry(frame.query_key, t)) return false;
  const TkxStringArray units = e.split_text_units(t);
  // Equal counts let unit i be checked against syllable i: 我们是 on womenshi pairs 我 with wo, 们 with
  // men and 是 with shi.
  if (static_cast<std::int32_t>(units.size()) != frame.syllable_count) return false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (e.count_text_units(units[i]) != 1) return false;
    const std::u16string span = query_span_key(frame, static_cast<std::int32_t>(i), 1);
    if (span.empty() || !provider.single_char_matches_pinyin(span, units[i])) return false;
  }
  return true;
}

bool is_full_cover_weighted_partial(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& c) {
  const std::u16string comment = trim(c.comment);
  if (comment.empty() || !c.has_dict_weight) return false;
  const std::int32_t n = e.count_text_units(trim(c.text));
  if (n <= 1) return false;
  const std::int32_t s = e.count_key_syllables(normalize_lookup_key(comment), false);
  // 我们 with comment shi covers womenshi: 2 characters + 1 syllable = 3.
  return s > 0 && n + s == frame.syllable_count;
}

void promote_full_cover_partial_over_composed_user_top(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || !is_char_composed_user_top(e, frame, list.front())) return;
  std::int32_t best = -1;
  // The bar starts at the top's score and rises with each better partial. With a top of 500 and
  // partials of 600 and 700, the 700 wins; an equal score doesn't pass, so the earlier row stays
  // ahead.
  std::int32_t bar = list.front().score;
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (list[i].score > bar && is_full_cover_weighted_partial(e, frame, list[i])) {
      best = static_cast<std::int32_t>(i);
      bar = list[i].score;
    }
  }
  if (best > 0) move_display_candidate(e, best, 0);
}

}  // namespace kx
