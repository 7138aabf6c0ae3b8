/*
 * Judges how well candidates are supported by the words and characters they are made of, chiefly
 * for four-syllable keys. The predicates split a text into single characters and look up the
 * matching syllable spans in the exact lookup and the provider; the two drop functions at the end
 * remove the rows the weak predicates report. Separately, collect_u_v_variant_exact_heads fills a
 * list in the page frame that u_v_variant_head_units later searches, so collecting has to come
 * first. Many helpers index the parse or use the provider unchecked and rely on their callers'
 * guards.
 */
#include "engine/ranking/kx_ranking_pair_evidence.h"

#include <algorithm>
#include <cstdlib>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "input/kx_pinyin_parser.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

constexpr std::u16string_view kPairPronouns = u"他你俺咱她它您我";
// Lacks 俺, which kPairPronouns has. This set serves the four-character weakness test, the other
// one the two-singles check.
constexpr std::u16string_view kPronouns = u"他你咱她它您我";
constexpr std::u16string_view kConjunctions = u"与同和跟";

// The script setting picks one list, so 有点 matches only in simplified mode and 有點 only in
// traditional mode. The whole text has to match, not just a part of it.
bool is_common_two_char_function_phrase(const TkxEngineConfig& mode, const std::u16string& text) {
  static const char16_t* const simplified[] = {u"有点", u"一点", u"不是", u"不会", u"不能",
                                               u"不要", u"没有", u"可以", u"应该", u"需要"};
  static const char16_t* const traditional[] = {u"有點", u"一點", u"不是", u"不會", u"不能",
                                                u"不要", u"沒有", u"可以", u"應該", u"需要"};
  const bool trad = mode.traditional_script();
  for (const char16_t* phrase : trad ? traditional : simplified)
    if (same_text_ascii_ci(text, phrase)) return true;
  return false;
}

// The unit must be the particle of this very syllable: 吧 passes for ba but not for ma. A syllable
// without a row in the table gives an empty particle and fails.
bool is_particle_char_for_syllable(const TkxEngineConfig& mode, const std::u16string& syllable,
                                   const std::u16string& unit) {
  static constexpr TkxSyllableChar rows[] = {{u"de", u"的", u"的"}, {u"le", u"了", u"了"}, {u"zhe", u"着", u"著"},
                                             {u"la", u"啦", u"啦"}, {u"ba", u"吧", u"吧"}, {u"ma", u"吗", u"嗎"},
                                             {u"a", u"啊", u"啊"}};
  const std::u16string particle = syllable_table_char(rows, syllable, mode.traditional_script());
  return !particle.empty() && same_text_ascii_ci(unit, particle);
}

// Passing this guarantees a provider and four parsed syllables, which the functions that call it
// first then use without further checks.
bool four_syllable_full_pinyin(const TkxRankingServices& e, const TkxPageFrame& frame) {
  return e.provider && frame.syllable_count == 4 && frame.query_parse.size() == 4 &&
         e.is_full_pinyin_key(frame.query_key);
}

// Start and count are in syllables, counted from 0: (2, 2) asks about the last two of four. An
// empty span key counts as not found.
bool span_has(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t start, std::int32_t count,
              const std::u16string& text) {
  const std::u16string span = query_span_key(frame, start, count);
  return !span.empty() && exact_lookup_has_text(e, span, text);
}

// The first two-character complete entry of the span's exact lookup, with its
// weight, is the text.
bool is_top_two_char_word(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t start,
                          const std::u16string& text) {
  const std::u16string span = query_span_key(frame, start, 2);
  TkxCandidateList entries;
  if (span.empty() || !lookup_exact_display_cached(e, span, entries)) return false;
  for (const TkxCandidate& c : entries) {
    const std::u16string t = trim(c.text);
    // Entries that leave part of the span unread or are not two characters long are skipped and do
    // not take the first place.
    if (!trim_view(c.comment).empty() || e.count_text_units(t) != 2) continue;
    // The first fitting entry settles the answer. If the text stands second, the result is false,
    // whatever its weight.
    return same_text_ascii_ci(t, text) && candidate_rank_weight(e, c) >= kTopWordPairMinWeight;
  }
  return false;
}

bool is_weighted_full_length_prefix_entry(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& t) {
  TkxCandidateList entries;
  // Uses the provider unchecked; the caller has already passed four_syllable_full_pinyin. The
  // prefix lookup may return other lengths, hence the test for exactly four characters below.
  if (!e.provider->lookup_full_pinyin_prefix(frame.query_key, entries)) return false;
  return std::any_of(entries.begin(), entries.end(), [&](const TkxCandidate& c) {
    const std::u16string et = trim(c.text);
    return trim_view(c.comment).empty() && c.has_dict_weight && c.dict_weight >= 1 && e.count_text_units(et) == 4 &&
           same_text_ascii_ci(et, t);
  });
}

bool is_function_char_plus_exact_word_head(const TkxRankingServices& e, TkxPageFrame& frame,
                                           const TkxStringArray& chars) {
  // The length test comes first and protects the index accesses. The span (1, 2) is the word after
  // the leading character.
  return chars.size() == 3 && is_phrase_initial_function_or_pronoun_char(trim(chars[0])) &&
         span_has(e, frame, 1, 2, chars[1] + chars[2]);
}

}  // namespace

void collect_u_v_variant_exact_heads(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (frame.u_v_heads_collected) return;
  // Set before the checks below, so a call that finds nothing is not repeated for the same frame
  // either.
  frame.u_v_heads_collected = true;
  if (!e.provider || e.shuangpin_active()) return;
  std::u16string text = e.composition.m_composition_text;
  std::u16string spelled = normalize_umlaut_spelling(text);
  // Equal spellings mean that no u was rewritten, so there is no variant to look for.
  if (text == spelled) return;
  text = ascii_lower(text);
  spelled = ascii_lower(spelled);
  // Runs from the end, so longer heads are collected before shorter ones. The shorter length
  // bounds the index in both strings.
  for (std::size_t i = std::min(text.size(), spelled.size()); i-- > 0;) {
    // Marks a u that the normalized spelling writes as v. If nuer became nver, i would be 1, the
    // head nu and the rest er; the head keeps the typed u.
    if (text[i] != u'u' || spelled[i] != u'v') continue;
    const std::u16string head = text.substr(0, i + 1);
    const std::u16string rest = text.substr(i + 1);
    TkxCandidateList entries;
    if (!lookup_exact_display_cached(e, head, entries)) continue;
    for (const TkxCandidate& entry : entries) {
      // An entry with a comment of its own does not cover the whole head, so it cannot be given
      // the rest as its comment.
      if (!trim_view(entry.comment).empty() || trim_view(entry.text).empty()) continue;
      TkxCandidate copy = entry;
      // The unread letters become the comment, which turns the copy into a partial candidate for
      // the full input.
      copy.comment = rest;
      frame.u_v_variant_heads.push_back(std::move(copy));
    }
  }
}

std::int32_t u_v_variant_head_units(const TkxRankingServices& e, const TkxPageFrame& frame,
                                    const TkxCandidate& candidate) {
  // A head taken from a final u has an empty rest. Refusing empty comments keeps complete rows
  // from matching such a head.
  if (candidate.comment.empty()) return 0;
  for (const TkxCandidate& head : frame.u_v_variant_heads)
    if (same_text_ascii_ci(head.text, candidate.text) && same_text_ascii_ci(head.comment, candidate.comment))
      return e.count_text_units(candidate.text);
  return 0;
}

// Supports a two-character partial whose split differs from the parse by one letter, a g or n that
// can end one syllable or begin the next. With woxinganni parsed as wo xing an ni, a candidate
// leaving ganni has a head of 5 letters against the parse's 6. Letter 5, counted from 0, is the g
// in dispute, and woxin and ganni each split into two syllables. The result is 2, the number of
// characters supported, or 0.
std::int32_t two_plus_two_partial_support(const TkxRankingServices& e, TkxPageFrame& frame,
                                          const TkxCandidate& candidate) {
  if (frame.syllable_count != 4 || frame.query_parse.size() != 4 || !e.provider ||
      trim_view(candidate.comment).empty() || e.composition.m_composition_text.find(u'\'') != std::u16string::npos ||
      e.shuangpin_active() || e.count_text_units(trim(candidate.text)) != 2)
    return 0;
  const std::u16string& key = frame.query_key;
  const std::u16string tail = normalize_lookup_key(candidate.comment);
  const std::int64_t a = static_cast<std::int64_t>(key.size()) - static_cast<std::int64_t>(tail.size());
  // Rejects a rest as long as the key or longer before a is turned into an unsigned position.
  if (a < 2 || a >= static_cast<std::int64_t>(key.size())) return 0;
  const std::int64_t c = static_cast<std::int64_t>(frame.query_parse[0].text.size() + frame.query_parse[1].text.size());
  // Equal lengths mean that the candidate agrees with the parse, which is not the case handled
  // here.
  if (std::llabs(a - c) != 1) return 0;
  const std::size_t boundary = static_cast<std::size_t>(std::min(a, c));
  if (boundary >= key.size() || (key[boundary] != u'g' && key[boundary] != u'n')) return 0;
  // The comment must be the literal end of the key; matching lengths alone would prove nothing.
  if (key.compare(static_cast<std::size_t>(a), std::u16string::npos, tail) != 0) return 0;
  const std::u16string head = key.substr(0, static_cast<std::size_t>(a));
  if (e.split_query_syllables(head, false).size() != 2 || e.split_query_syllables(tail, false).size() != 2) return 0;
  const std::u16string t = trim(candidate.text);
  TkxDictionaryProvider& provider = *e.provider;
  // The shifted reading counts only if the dictionary or the user has the text under exactly this
  // head.
  return provider.is_base_entry(head, t) || provider.is_user_entry(head, t) ? 2 : 0;
}

// Accepts pronoun + conjunction + word, such as 我和朋友 for wohepengyou: 我 and 和 must read wo and he,
// and 朋友 must be known for pengyou. With four to six syllables the word takes two to four.
bool is_two_singles_plus_word_candidate(const TkxRankingServices& e, TkxPageFrame& frame,
                                        const TkxCandidate& candidate) {
  const std::int32_t n = frame.syllable_count;
  if (!e.provider || n < 4 || n > 6 || static_cast<std::int32_t>(frame.query_parse.size()) != n ||
      !trim_view(candidate.comment).empty())
    return false;
  const TkxStringArray chars = e.split_text_units(trim(candidate.text));
  // The length is compared first, so the characters below can be indexed and line up one to one
  // with the syllables.
  if (static_cast<std::int32_t>(chars.size()) != n || !one_unit_of(chars[0], kPairPronouns) ||
      !one_unit_of(chars[1], kConjunctions))
    return false;
  TkxDictionaryProvider& provider = *e.provider;
  if (!provider.single_char_matches_pinyin(normalize_lookup_key(frame.query_parse[0].text), chars[0]) ||
      !provider.single_char_matches_pinyin(normalize_lookup_key(frame.query_parse[1].text), chars[1]))
    return false;
  const std::u16string span = query_span_key(frame, 2, n - 2);
  std::u16string rest;
  for (std::size_t i = 2; i < chars.size(); ++i) rest += chars[i];
  // Any one of the three sources is enough, so a word missing from the exact lookup can still
  // count through the base or user entries.
  return exact_lookup_has_text(e, span, rest) || provider.is_base_entry(span, rest) ||
         provider.is_user_entry(span, rest);
}

bool has_four_syllable_pair_evidence(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate) {
  if (frame.syllable_count != 4 || frame.query_parse.size() != 4 || !trim_view(candidate.comment).empty()) return false;
  std::u16string path;
  std::int32_t evidence = 0;
  // Only the yes or no is used; the path and the evidence value are dropped.
  return e.get_four_syllable_pair_evidence(frame.query_key, trim(candidate.text), path, evidence);
}

bool is_top_word_pair_text(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text) {
  if (!four_syllable_full_pinyin(e, frame)) return false;
  const TkxStringArray c = e.split_text_units(trim(text));
  // Both halves must lead their own span: the first two characters for syllables 0 and 1, the last
  // two for 2 and 3. One strong half is not enough.
  return c.size() == 4 && is_top_two_char_word(e, frame, 0, c[0] + c[1]) &&
         is_top_two_char_word(e, frame, 2, c[2] + c[3]);
}

// Starts from the assumption that a complete four-character row is weak and returns false at the
// first support found. Support for the whole text comes first, then evidence for pairs, then
// patterns that join a known word to function characters.
bool is_weak_two_plus_two_composition(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate) {
  if (!four_syllable_full_pinyin(e, frame)) return false;
  const std::u16string t = trim(candidate.text);
  if (!trim_view(candidate.comment).empty() || candidate.source == cs_user || t.empty()) return false;
  // A text known as a whole needs no support from its parts.
  if (exact_lookup_has_text(e, frame.query_key, t) || e.provider->is_user_entry(frame.query_key, t) ||
      is_weighted_full_length_prefix_entry(e, frame, t))
    return false;
  const TkxStringArray c = e.split_text_units(t);
  // Everything below indexes c[0] to c[3].
  if (c.size() != 4) return false;
  std::u16string path;
  std::int32_t evidence = 0;
  if (has_four_syllable_pair_evidence(e, frame, candidate) ||
      e.get_four_syllable_particle_pair_evidence(frame.query_key, t, path, evidence) ||
      is_top_word_pair_text(e, frame, t))
    return false;
  const std::u16string last_syllable = frame.query_parse[3].text;
  if (is_common_two_char_function_phrase(e.mode, c[0] + c[1]) && span_has(e, frame, 2, 2, c[2] + c[3])) return false;
  // A known word followed by pronoun and conjunction, the start of a longer phrase; the next check
  // takes the mirrored order, as in 我和朋友.
  if (span_has(e, frame, 0, 2, c[0] + c[1]) && one_unit_of(c[2], kPronouns) && one_unit_of(c[3], kConjunctions))
    return false;
  if (one_unit_of(c[0], kPronouns) && one_unit_of(c[1], kConjunctions) && span_has(e, frame, 2, 2, c[2] + c[3]))
    return false;
  const bool function_head = is_phrase_initial_function_or_pronoun_char(trim(c[0]));
  // Leading function character, known two-character word, then the particle of the last syllable:
  // one, two and one make four.
  if (function_head && span_has(e, frame, 1, 2, c[1] + c[2]) &&
      is_particle_char_for_syllable(e.mode, last_syllable, c[3]))
    return false;
  // Here the known word fills all three remaining syllables, so no particle is needed.
  if (function_head && span_has(e, frame, 1, 3, c[1] + c[2] + c[3])) return false;
  if (span_has(e, frame, 0, 3, c[0] + c[1] + c[2]) && is_particle_char_for_syllable(e.mode, last_syllable, c[3]))
    return false;
  return true;
}

bool is_weak_short_head_partial(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate) {
  if (!four_syllable_full_pinyin(e, frame) || trim_view(candidate.comment).empty()) return false;
  const std::int32_t b = e.count_key_syllables(normalize_lookup_key(trim_view(candidate.comment)), false);
  if (b <= 0) return false;
  const TkxStringArray chars = e.split_text_units(trim(candidate.text));
  const std::int32_t n = static_cast<std::int32_t>(chars.size());
  // The characters read and the syllables left must add up to four, which allows 2 + 2 and 3 + 1.
  // Other partials are not called weak here.
  if (n < 2 || n > 3 || n + b != frame.syllable_count) return false;
  std::u16string head;
  for (const std::u16string& c : chars) head += c;
  // A head that is itself an exact word of its syllables is well founded.
  if (span_has(e, frame, 0, n, head)) return false;
  // Only three-character heads get this second chance, since the helper needs one function
  // character and a two-character word.
  return !(n == 3 && is_function_char_plus_exact_word_head(e, frame, chars));
}

void drop_weak_two_plus_two_compositions(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (e.list.empty() || !four_syllable_full_pinyin(e, frame)) return;
  drop_display_candidates_if(e, [&](const TkxCandidate& c) {
    // A row with a dictionary weight of at least 1 is kept without running the longer test.
    return (!c.has_dict_weight || c.dict_weight < 1) && is_weak_two_plus_two_composition(e, frame, c);
  });
}

void drop_weak_short_head_partials(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (e.list.empty() || !four_syllable_full_pinyin(e, frame)) return;
  drop_display_candidates_if(e, [&](const TkxCandidate& c) { return is_weak_short_head_partial(e, frame, c); });
}

}  // namespace kx
