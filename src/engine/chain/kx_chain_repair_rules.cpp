/*
 * Replaces short stretches of a reading whose characters suit their syllables badly, working from
 * a syllable position and the text that now stands there. A rule rebuilds the stretch from
 * function characters, found by syllable, and from words, found by the key of a syllable span. It
 * answers false when a lookup fails or the new text reads the same as the old. The output piece is
 * assigned only just before a true return, so a caller can try one rule after another with the
 * same piece. The prefix shift at the end drives the span rule from left to right over a complete
 * reading.
 */
#include "engine/chain/kx_chain_repair_rules.h"

#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/chain/kx_chain_repair_checks.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/chain/kx_chain_context.h"

namespace kx {
namespace {

// Simplified form, then traditional (empty when alike).
constexpr std::array<TkxSyllableChar, 12> kx_measure_phrase_chars = {{
    {u"yi", u"一", u""},
    {u"ci", u"次", u""},
    {u"ge", u"个", u"個"},
    {u"tiao", u"条", u"條"},
    {u"zhang", u"张", u"張"},
    {u"ben", u"本", u""},
    {u"pian", u"篇", u""},
    {u"bu", u"部", u""},
    {u"lun", u"轮", u"輪"},
    {u"hui", u"回", u""},
    {u"xia", u"下", u""},
    {u"ba", u"吧", u""},
}};

// The syllables that may follow yi or stand before ba in a measure phrase. yi and ba have rows in
// the character table but are absent here, so "ba ba" does not count as a phrase.
constexpr std::array<std::u16string_view, 10> kx_measure_syllables = {u"ci",   u"ge", u"tiao", u"zhang", u"ben",
                                                                      u"pian", u"bu", u"lun",  u"hui",   u"xia"};

// The function character at a position, else its particle character.
std::u16string function_or_particle_at(const TkxChunkChainSearchContext& sc, std::int32_t position) {
  std::u16string c;
  if (function_char_at(sc, position, c)) return c;
  // The lookup clears c first, so a position outside the key, or one with neither kind of
  // character, gives an empty string.
  particle_char_at(sc, position, c);
  return c;
}

// Best-scored word for a span, or empty when none reaches the floor. The picker behind it takes
// only spans of 2 or 3 syllables. The score is written only on success, so a caller that reads it
// after a miss sees its own initial value.
std::u16string span_word(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t span, std::int32_t floor,
                         std::int32_t* score = nullptr) {
  std::u16string w;
  std::int32_t s = 0;
  const std::u16string key = syllable_span_key(sc, start, span);
  if (key.empty() || !best_exact_span_word(sc, key, span, floor, w, s)) return {};
  if (score) *score = s;
  return w;
}

// Takes the first entry in list order that passes, not the best-scored one as span_word does. With
// a floor of 260 or more the word must also pass the chunk acceptability test, so the floors 240
// and 800 used below differ in more than weight.
std::u16string first_acceptable_word(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t span,
                                     std::int32_t floor) {
  std::u16string w;
  std::int32_t weight = 0;
  const std::u16string key = syllable_span_key(sc, start, span);
  if (key.empty() || !first_acceptable_exact_span_word(sc, key, span, floor, w, weight)) return {};
  return w;
}

// Joins the parts into one piece in which each part is a segment of its own: 我们 and 的 give the
// text 我们的 and a path of two segments.
TkxReadingPiece pieces(std::initializer_list<std::u16string> parts) {
  TkxReadingPiece out;
  for (const std::u16string& p : parts) append_reading_piece(out, one_segment_piece(p));
  return out;
}

// Checked before a rule reads syllables, so that the whole span lies inside the key.
bool fits(const TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t syllables) {
  return position >= 0 && position + syllables <= sc.syllable_count;
}

// True when the pair is already a listed word of weight 500 or more followed by the function or
// particle character of the next syllable. Such a pair must not be split again, even if another
// split would also find words.
bool keeps_word_then_function_char(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t u1,
                                   const std::u16string& s1, std::int32_t u2, const std::u16string& s2) {
  if (u1 < 2 || u2 != 1) return false;
  const std::u16string c = function_or_particle_at(sc, position + u1);
  return !c.empty() && s2 == c && is_strong_exact_segment(sc, position, u1, s1, 500);
}

// The mirror case, with the function character in front. The separate particle lookup is not
// consulted for a leading syllable, here or in the re-splits below.
bool keeps_function_char_then_word(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t u1,
                                   const std::u16string& s1, std::int32_t u2, const std::u16string& s2) {
  if (u1 != 1 || u2 < 2) return false;
  std::u16string c;
  return function_char_at(sc, position, c) && s1 == c && is_strong_exact_segment(sc, position + 1, u2, s2, 500);
}

// Reads one function character and then a word of k syllables. k stays within 2 and 3, the spans
// span_word can look up, and below total so that the leading character still has room.
bool resplit_function_char_then_word(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t k,
                                     std::int32_t total, const std::u16string& joined, TkxReadingPiece& out) {
  if (k < 2 || k > 3 || k >= total) return false;
  std::u16string c;
  if (!function_char_at(sc, position, c)) return false;
  const std::u16string w = span_word(sc, position + 1, k, 240);
  if (w.empty() || same_chain_text(c + w, joined)) return false;
  out = pieces({c, w});
  return true;
}

// Reads a word of k syllables and then one function or particle character at position + k, which k
// < total keeps inside the pair.
bool resplit_word_then_function_char(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t k,
                                     std::int32_t total, const std::u16string& joined, TkxReadingPiece& out) {
  if (k < 2 || k > 3 || k >= total) return false;
  const std::u16string c = function_or_particle_at(sc, position + k);
  if (c.empty()) return false;
  const std::u16string w = span_word(sc, position, k, 240);
  if (w.empty() || same_chain_text(w + c, joined)) return false;
  out = pieces({w, c});
  return true;
}

// Covers exactly four syllables as 1+2+1, so the caller must have checked that position + 3 lies
// inside the key.
bool resplit_function_word_function(TkxChunkChainSearchContext& sc, std::int32_t position, const std::u16string& joined,
                                    TkxReadingPiece& out) {
  std::u16string c1;
  if (!function_char_at(sc, position, c1)) return false;
  const std::u16string c2 = function_or_particle_at(sc, position + 3);
  if (c2.empty()) return false;
  const std::u16string w = span_word(sc, position + 1, 2, 240);
  if (w.empty() || same_chain_text(c1 + w + c2, joined)) return false;
  out = pieces({c1, w, c2});
  return true;
}

bool is_de_char(const std::u16string& ch) { return ch == u"的" || ch == u"地" || ch == u"得"; }

}  // namespace

bool is_measure_syllable(const std::u16string& syllable) {
  for (std::u16string_view s : kx_measure_syllables)
    if (s == syllable) return true;
  return false;
}

std::u16string measure_phrase_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable) {
  return syllable_table_char(kx_measure_phrase_chars, syllable, chain_traditional(sc));
}

bool rewrite_measure_phrase_segment(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t units,
                                    const std::u16string& segment, TkxReadingPiece& out) {
  if ((units != 2 && units != 3) || !fits(sc, position, units)) return false;
  const TkxStringArray chars = sc.reading().split_text_units(segment);
  // The characters are compared with the syllables index by index below, so a segment without
  // exactly one character per syllable is refused.
  if (static_cast<std::int32_t>(chars.size()) != units) return false;
  std::vector<std::u16string> s;
  for (std::int32_t k = 0; k < units; ++k) s.push_back(repair_syllable_at(sc, position + k));
  bool phrase = false;
  // Looks for yi directly followed by a measure syllable at either place of a three-syllable
  // segment, so "yi ge" and "yi xia ba" both match on their first pair.
  for (std::int32_t k = 0; k + 1 < units && !phrase; ++k)
    phrase = s[static_cast<std::size_t>(k)] == u"yi" && is_measure_syllable(s[static_cast<std::size_t>(k) + 1]);
  // A closing ba also makes a phrase after a measure syllable or in a segment that starts with yi:
  // "ge ba" becomes 个吧. There are at least two syllables here, so the index size - 2 is valid.
  if (!phrase && s.back() == u"ba") phrase = is_measure_syllable(s[s.size() - 2]) || s.front() == u"yi";
  if (!phrase) return false;
  TkxReadingPiece piece;
  bool changed = false;
  for (std::int32_t k = 0; k < units; ++k) {
    const std::u16string ch = measure_phrase_char(sc, s[static_cast<std::size_t>(k)]);
    // One syllable without a phrase character spoils the whole segment: "yi ci ren" matches on yi
    // ci but fails at ren.
    if (ch.empty()) return false;
    changed = changed || ch != chars[static_cast<std::size_t>(k)];
    append_reading_piece(piece, one_segment_piece(ch));
  }
  if (!changed) return false;
  out = piece;
  return true;
}

// Handles a segment whose last syllable should be a function character but is written otherwise:
// 好想乐 over hao xiang le becomes 好像 and 了. Lengths 3 and 4 leave 2 or 3 syllables for the word,
// which is the range span_word serves.
bool split_function_tail_segment(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t units,
                                 const std::u16string& segment, TkxReadingPiece& out) {
  if ((units != 3 && units != 4) || !fits(sc, position, units)) return false;
  const TkxStringArray chars = sc.reading().split_text_units(segment);
  if (static_cast<std::int32_t>(chars.size()) != units) return false;
  const std::u16string last = repair_syllable_at(sc, position + units - 1);
  std::u16string c = repair_function_char(sc, last);
  if (c.empty()) c = particle_char_for_syllable(sc, last);
  // When the last character is already the function character there is nothing to split off, even
  // if a better word exists in front of it.
  if (c.empty() || chars.back() == c) return false;
  const std::u16string w = span_word(sc, position, units - 1, 240);
  if (w.empty() || same_chain_text(w + c, segment)) return false;
  out = pieces({w, c});
  return true;
}

bool resplit_two_segments(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t u1,
                          const std::u16string& s1, std::int32_t u2, const std::u16string& s2, TkxReadingPiece& out) {
  const std::int32_t total = u1 + u2;
  const std::u16string joined = s1 + s2;
  if ((total != 3 && total != 4) || !fits(sc, position, total) || joined.empty()) return false;
  // Without this early exit a sound pair such as 我们 + 的 could be turned into 我 + 门得, because the
  // splits below take the first hit and do not compare scores.
  if (keeps_word_then_function_char(sc, position, u1, s1, u2, s2) ||
      keeps_function_char_then_word(sc, position, u1, s1, u2, s2))
    return false;
  // Over three syllables 1+2 is tried before 2+1, so the leading function character wins when both
  // splits find a word.
  if (total == 3)
    return resplit_function_char_then_word(sc, position, 2, total, joined, out) ||
           resplit_word_then_function_char(sc, position, 2, total, joined, out);
  // The three-part split goes first. Otherwise dui ta men de could end as 对他们 + 的 when 对他们 is
  // itself a listed word, instead of 对 + 他们 + 的.
  return resplit_function_word_function(sc, position, joined, out) ||
         resplit_function_char_then_word(sc, position, 3, total, joined, out) ||
         resplit_word_then_function_char(sc, position, 3, total, joined, out);
}

// Turns 1+2+1 into 2+2. It is the only regrouping here that weighs the new words against the old
// middle one, since that middle segment may be a good word that the new boundary would cut in
// half.
bool regroup_one_two_one(TkxChunkChainSearchContext& sc, std::int32_t position, const std::u16string& s1,
                         const std::u16string& s2, const std::u16string& s3, TkxReadingPiece& out) {
  if (s1.empty() || s2.empty() || s3.empty() || !fits(sc, position, 4)) return false;
  if (count_text_units(s2) != 2) return false;
  std::int32_t sl = 0;
  std::int32_t sr = 0;
  std::int32_t sm = 0;
  const std::u16string wl = span_word(sc, position, 2, 240, &sl);
  const std::u16string wr = span_word(sc, position + 2, 2, 240, &sr);
  if (wl.empty() || wr.empty()) return false;
  if (same_chain_text(wl + wr, s1 + s2 + s3)) return false;
  // The floor of 0 lets a light middle word take part in the comparison. On a miss sm stays 0 and
  // the regrouping goes ahead.
  const std::u16string wm = span_word(sc, position + 1, 2, 0, &sm);
  // The middle word stands only if it is the best word of its span and the outer pair beats it by
  // less than 240. With outer scores of 3378 each, the sum is 6756: a middle of 6516 is regrouped,
  // one of 6517 stands. The sums are 64-bit because two large scores could overflow 32 bits.
  if (!wm.empty() && compare_chain_text(wm, s2) == 0 && std::int64_t{sl} + sr < std::int64_t{sm} + 240) return false;
  out = pieces({wl, wr});
  return true;
}

// Turns 2+1+1 into 2+2 without comparing scores, since the two single characters at the end form
// no word that could be lost. A change of boundaries alone is not enough; the text must differ
// too.
bool regroup_two_one_one(TkxChunkChainSearchContext& sc, std::int32_t position, const std::u16string& s1,
                         const std::u16string& s2, const std::u16string& s3, TkxReadingPiece& out) {
  if (s1.empty() || s2.empty() || s3.empty() || !fits(sc, position, 4)) return false;
  const std::u16string wl = span_word(sc, position, 2, 240);
  const std::u16string wr = span_word(sc, position + 2, 2, 240);
  if (wl.empty() || wr.empty() || same_chain_text(wl + wr, s1 + s2 + s3)) return false;
  out = pieces({wl, wr});
  return true;
}

// Turns 1+2+2 into 2+3 over five syllables. The three-syllable word replaces parts of two longer
// segments, so it needs 800, while 240 is enough for the left pair.
bool regroup_one_two_two(TkxChunkChainSearchContext& sc, std::int32_t position, const std::u16string& s1,
                         const std::u16string& s2, const std::u16string& s3, TkxReadingPiece& out) {
  if (s1.empty() || s2.empty() || s3.empty() || !fits(sc, position, 5)) return false;
  const std::u16string wl = first_acceptable_word(sc, position, 2, 240);
  const std::u16string wr = first_acceptable_word(sc, position + 2, 3, 800);
  if (wl.empty() || wr.empty() || same_chain_text(wl + wr, s1 + s2 + s3)) return false;
  out = pieces({wl, wr});
  return true;
}

// Turns 1+2+2+1 into three pairs over six syllables. Both middle segments are cut, so each of the
// three words needs 800, and one at 799 stops the rewrite.
bool regroup_one_two_two_one(TkxChunkChainSearchContext& sc, std::int32_t position, const std::u16string& s1,
                             const std::u16string& s2, const std::u16string& s3, const std::u16string& s4,
                             TkxReadingPiece& out) {
  if (s1.empty() || s2.empty() || s3.empty() || s4.empty() || !fits(sc, position, 6)) return false;
  const std::u16string w1 = first_acceptable_word(sc, position, 2, 800);
  const std::u16string w2 = first_acceptable_word(sc, position + 2, 2, 800);
  const std::u16string w3 = first_acceptable_word(sc, position + 4, 2, 800);
  if (w1.empty() || w2.empty() || w3.empty() || same_chain_text(w1 + w2 + w3, s1 + s2 + s3 + s4)) return false;
  out = pieces({w1, w2, w3});
  return true;
}

bool is_positive_exact_entry(const std::u16string& text, const TkxCandidateList& words) {
  if (text.empty()) return false;
  // Scans the complete list, not only the first three entries as the word pickers do, so a
  // low-ranked match also counts. The text is compared as passed, so it must come without
  // surrounding blanks.
  for (const TkxCandidate& c : words)
    if (compare_chain_text(trim(c.text), text) == 0 && c.stored_weight() > 0) return true;
  return false;
}

// Settles the lead character first, then picks the two-syllable word after it, then adds the
// closing character for a span of 4. A lead from the head lookup is strict and must be a
// structural connector; a lead from the wider repair lookup is loose and has to meet higher
// demands.
bool rewrite_function_char_span(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t span,
                                const std::u16string& current, TkxReadingPiece& out) {
  if ((span != 3 && span != 4) || !fits(sc, position, span) || current.empty()) return false;
  const TkxKeyReading& reading = sc.reading();
  const std::u16string lead_syllable = repair_syllable_at(sc, position);
  std::u16string c;
  bool loose = false;
  if (head_function_char_of_syllable(sc, lead_syllable, c) && !c.empty()) {
    // A head character that is no connector, as for bu or zai, ends the rule here; it does not
    // fall back to the loose path.
    if (!is_structural_connector_char(sc, c)) return false;
  } else {
    c = repair_function_char(sc, lead_syllable);
    if (c.empty()) return false;
    loose = true;
  }
  const bool de_lead = is_de_char(c);
  const bool and_lead = c == u"和" || c == (chain_traditional(sc) ? u"與" : u"与");
  const std::u16string key = syllable_span_key(sc, position + 1, 2);
  if (key.empty()) return false;
  TkxCandidateList words;
  if (!lookup_exact_full_pinyin_cached(*sc.build_context, key, words)) return false;
  // With a loose lead, a middle that is already a listed word is kept: 塔朋友 stays as it is, while
  // 塔朋有 may become 他朋友. The size check guards the two index reads.
  if (loose) {
    const TkxStringArray units = reading.split_text_units(current);
    if (units.size() >= 3 && is_positive_exact_entry(units[1] + units[2], words)) return false;
  }
  // After 的, 地 or 得 the word must begin with the function character of its own first syllable. For
  // de shi shi this rules out 事实 and leaves 是是. If that syllable has no such character, the rule
  // gives up.
  std::u16string de_head;
  if (de_lead) {
    de_head = function_char_of_syllable(sc, repair_syllable_at(sc, position + 1));
    if (de_head.empty()) return false;
  }
  std::u16string word;
  std::int32_t best = 0;
  // Skipped entries still use up one of the three places, so a fourth entry is not reached however
  // heavy it is.
  for (std::size_t i = 0; i < words.size() && i < 3; ++i) {
    const TkxCandidate& entry = words[i];
    if (!trim_view(entry.comment).empty()) continue;
    const std::u16string w = trim(entry.text);
    const std::int32_t weight = entry.stored_weight();
    // The floor is tested on the stored weight, 800 after a loose lead and 500 after a strict one,
    // while the ranking further down uses the damped weight.
    if (!is_cjk_text_of_length(w, 2) || weight < (loose ? 800 : 500) || is_weak_particle_tail_word(sc, key, w, weight))
      continue;
    const TkxStringArray units = reading.split_text_units(w);
    if (units.size() != 2) continue;
    if (de_lead && units[0] != de_head) continue;
    // After 和 or 与 a word such as 我的 is skipped, because its last character is one of the three de
    // characters.
    if (and_lead && is_de_char(units[1])) continue;
    const std::int32_t damped = damped_candidate_weight(entry);
    // The first word that passes is taken whatever its damped weight. Later ones need a strictly
    // higher value, so a tie keeps the earlier entry.
    if (word.empty() || damped > best) {
      word = w;
      best = damped;
    }
  }
  if (word.empty()) return false;
  TkxReadingPiece piece = pieces({c, word});
  if (span == 4) {
    const std::u16string closing = function_or_particle_at(sc, position + 3);
    // A span of 4 without a closing character fails as a whole; the shift below then tries the
    // same position with 3.
    if (closing.empty()) return false;
    append_reading_piece(piece, one_segment_piece(closing));
  }
  if (same_chain_text(piece.text, current)) return false;
  out = piece;
  return true;
}

// Walks the reading once, and the position moves past a rewritten span, so its syllables are not
// examined again. The reading must have exactly one character per syllable, since the same index
// addresses both.
bool shift_function_char_spans(TkxChunkChainSearchContext& sc, const std::u16string& text, TkxReadingPiece& out) {
  const std::int32_t n = sc.syllable_count;
  const TkxStringArray units = sc.reading().split_text_units(text);
  if (static_cast<std::int32_t>(units.size()) != n) return false;
  TkxReadingPiece reading;
  bool shifted = false;
  for (std::int32_t i = 0; i < n;) {
    TkxReadingPiece piece;
    // Four comes before three so that the closing character is included. With three first, 喝朋友得
    // would become 和朋友 and then 得 unchanged, as too few syllables remain for another span.
    if (i + 4 <= n && rewrite_function_char_span(sc, i, 4, join_text_units_range(units, i, 4), piece)) {
      append_reading_piece(reading, piece);
      shifted = true;
      i += 4;
    } else if (i + 3 <= n && rewrite_function_char_span(sc, i, 3, join_text_units_range(units, i, 3), piece)) {
      append_reading_piece(reading, piece);
      shifted = true;
      i += 3;
    } else {
      // An untouched syllable becomes a segment of one character, so the resulting path does not
      // keep longer segments outside the rewritten spans.
      append_reading_piece(reading, one_segment_piece(units[static_cast<std::size_t>(i)]));
      i += 1;
    }
  }
  if (!shifted) return false;
  out = reading;
  return true;
}

}  // namespace kx
