/*
 * Adds rows to the ranked list that the main lookup did not return, and returns early with the
 * list untouched when the query gives a stage nothing to work on. The stages take the key and
 * syllables from the page frame, ask the provider or the exact-lookup cache for entries, and write
 * to the one list reached through the services. Segment paths are kept parallel to that list, so a
 * direct append has to fix both; the other stages go through the list-edit helpers. A row counts
 * as a duplicate by its text together with its comment, ignoring ASCII case.
 */
#include "engine/ranking/kx_ranking_additions.h"

#include <algorithm>
#include <limits>
#include <set>

#include "common/kx_text.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

// Checked before each append, so a list of 255 rows takes one more and then the loop ends. Only
// the two stages that can append many characters test it.
constexpr std::size_t kListLimit = 256;

// The U+0001 between the parts keeps the border visible: "a" with comment "bc" and "ab" with
// comment "c" would otherwise give the same key.
std::u16string row_key(const std::u16string& text, const std::u16string& comment) {
  return ascii_lower(trim_view(text)) + u'\u0001' + ascii_lower(trim_view(comment));
}

// Only the row side is trimmed and normalized here, so callers must pass a trimmed text and a
// comment that is already a normalized lookup key. Gives the first matching index, or -1.
std::int32_t find_open_row(const TkxCandidateList& list, const std::u16string& text, const std::u16string& comment) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (same_text_ascii_ci(trim_view(list[i].text), text) &&
        same_text_ascii_ci(normalize_lookup_key(trim_view(list[i].comment)), comment))
      return static_cast<std::int32_t>(i);
  return -1;
}

}  // namespace

// Each complete one-character entry of the head is copied with the rest key as its comment, which
// marks the syllables still to be typed out. Entries keep the provider's order and their own
// scores, and go behind the rows already listed.
void append_head_partials(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& head_key,
                          const std::u16string& rest_key) {
  if (!e.provider || frame.query_key.empty()) return;
  const std::u16string hk = normalize_lookup_key(head_key);
  const std::u16string rk = normalize_lookup_key(rest_key);
  if (hk.empty() || rk.empty()) return;
  TkxCandidateList entries;
  if (!e.provider->lookup(hk, entries)) return;
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  std::set<std::u16string> seen;
  // Seeded with the listed rows and extended in the loop below, so a character repeated inside the
  // lookup result is also added only once.
  for (const TkxCandidate& c : list) seen.insert(row_key(c.text, c.comment));
  for (const TkxCandidate& entry : entries) {
    if (list.size() >= kListLimit) return;
    const std::u16string t = trim(entry.text);
    // The insert into the set stands last in the chain on purpose: an entry refused by an earlier
    // test must not leave its key behind and block a later valid one.
    if (t.empty() || !entry.is_complete() || e.count_text_units(t) != 1 || !seen.insert(row_key(t, rk)).second)
      continue;
    TkxCandidate partial = entry;
    partial.text = t;
    partial.comment = rk;
    list.push_back(std::move(partial));
    // The path array may be shorter or longer than the list. Growing covers the first case; the
    // clear covers the second, where an old path would otherwise be taken for the new row's.
    if (paths.size() < list.size()) paths.resize(list.size());
    paths[list.size() - 1].clear();
  }
}

// The spans are given as start and count: for nihao with two syllables, (0, 1) is ni and (1, 1) is
// hao. With one syllable there would be no rest to put in the comment.
void append_first_syllable_partials(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (frame.syllable_count < 2) return;
  append_head_partials(e, frame, query_span_key(frame, 0, 1), query_span_key(frame, 1, frame.syllable_count - 1));
}

// Works only when the top of the list already shows that the long query reads well as a whole; the
// exact characters of the first syllable then follow as fallbacks, scored down by the length of
// what they leave open.
void append_long_query_first_char_partials(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  TkxCandidateList& list = e.ranked_list();
  if (!e.provider || n < 6 || !e.is_full_pinyin_key(frame.query_key)) return;
  bool near_whole = false;
  for (std::size_t i = 0; i < std::min<std::size_t>(list.size(), 4) && !near_whole; ++i) {
    // A row nearly covers the query when its characters plus the syllables in its comment reach n
    // - 1. For six syllables, five characters with comment ma give 5 + 1 = 6, which passes 5. A
    // blank text never counts, whatever its comment.
    const std::int32_t a = e.count_text_units(trim(list[i].text));
    near_whole = a > 0 && a + e.count_key_syllables(normalize_lookup_key(trim_view(list[i].comment)), false) >= n - 1;
  }
  if (!near_whole) return;
  TkxPinyinParseResult syllables = frame.query_parse;
  // The stored parse is used only if it agrees with the syllable count. A second split that still
  // disagrees ends the stage, since the rest key must hold exactly the other n - 1 syllables.
  if (static_cast<std::int32_t>(syllables.size()) != n) syllables = e.split_query_syllables(frame.query_key, false);
  if (static_cast<std::int32_t>(syllables.size()) != n) return;
  const std::u16string first = normalize_lookup_key(syllables.front().text);
  std::u16string rest;
  for (std::size_t i = 1; i < syllables.size(); ++i) rest += normalize_lookup_key(syllables[i].text);
  if (first.empty() || rest.empty()) return;
  TkxCandidateList entries;
  if (!lookup_exact_display_cached(e, first, entries)) return;
  std::int64_t added = 0;
  for (const TkxCandidate& entry : entries) {
    if (list.size() >= kListLimit) return;
    const std::u16string t = trim(entry.text);
    // The size is in UTF-16 units, so a character stored as a surrogate pair is passed over, as is
    // anything outside the range U+4E00 to U+9FFF.
    if (!entry.is_complete() || t.size() != 1 || t[0] < 0x4E00 || t[0] > 0x9FFF || find_open_row(e.list, t, rest) >= 0)
      continue;
    TkxCandidate partial = entry;
    partial.comment = rest;
    // The copied dictionary weight belongs to the character under the first syllable alone, not to
    // a partial for the whole query.
    partial.has_dict_weight = false;
    partial.dict_weight = 0;
    // Each open syllable costs 120 and each row already added costs 4, which keeps equal weights
    // in lookup order. With n = 6 and weight 1000 the scores run 400, 396, 392; weight 500 would
    // give -100 and is held at 1.
    partial.score =
        saturate_int32(std::max<std::int64_t>(1, static_cast<std::int64_t>(candidate_rank_weight(e, entry)) -
                                                     120 * static_cast<std::int64_t>(n - 1) - 4 * added));
    insert_display_candidate(e, frame, partial, u"", static_cast<std::int32_t>(list.size()));
    ++added;
  }
}

// Picks one base sentence from the first six rows, cuts its last character and puts the last
// syllable in the comment. If that partial is already listed it is moved, not added again.
void add_last_syllable_open_partial(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  TkxCandidateList& list = e.ranked_list();
  if (n < 6 || list.empty()) return;
  const TkxPinyinParseResult syls = e.split_query_syllables(frame.query_key, false);
  if (static_cast<std::int32_t>(syls.size()) != n) return;
  std::int64_t best_value = std::numeric_limits<std::int64_t>::min();
  std::int32_t best = -1;
  TkxStringArray best_units;
  for (std::size_t i = 0; i < std::min<std::size_t>(list.size(), 6); ++i) {
    if (!list[i].is_complete()) continue;
    // Only a sentence opens: a row of typed letters (the key itself, as an
    // all-initial list shows it) is no base.
    const std::u16string text = trim(list[i].text);
    if (std::any_of(text.begin(), text.end(), is_ascii_letter)) continue;
    const TkxStringArray units = e.split_text_units(text);
    // One text unit per syllable is required, because the loop below pairs units and syllables by
    // index.
    if (static_cast<std::int32_t>(units.size()) != n) continue;
    std::int64_t value = list[i].score;
    // Tries words that end just before the last character, longest first. With n = 6, length 4
    // covers units 1 to 4 and length 3 covers units 2 to 4. The break gives the bonus once,
    // however many lengths would match.
    for (std::int32_t len = std::min(n - 1, 4); len >= 2; --len) {
      const std::int32_t s = n - len - 1;
      std::u16string word, key;
      for (std::int32_t k = s; k < s + len; ++k) {
        word += units[static_cast<std::size_t>(k)];
        key += normalize_lookup_key(syls[static_cast<std::size_t>(k)].text);
      }
      if (exact_lookup_has_text(e, key, word) || (e.provider && e.provider->is_base_entry(key, word))) {
        // Serves the choice of the base only; the partial's score is later taken from the row's
        // own score.
        value += 100000;
        break;
      }
    }
    // The strict comparison leaves a tie with the row that stands higher.
    if (value > best_value) {
      best_value = value;
      best = static_cast<std::int32_t>(i);
      best_units = units;
    }
  }
  if (best < 0) return;
  const std::u16string open = join_text(TkxStringArray(best_units.begin(), best_units.end() - 1), u"");
  const std::u16string comment = normalize_lookup_key(trim_view(syls.back().text));
  if (open.empty() || comment.empty()) return;
  // The slot is right behind the second full-length row, or behind the only one, or 1 when there
  // is none. Full-length rows at 0 and 2 give slot 3.
  std::int32_t full_rows = 0, target = 1;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (is_full_length_complete(e, frame, list[i])) {
      target = static_cast<std::int32_t>(i) + 1;
      if (++full_rows == 2) break;
    }
  const std::int32_t found = find_open_row(e.list, open, comment);
  if (found == target) return;
  if (found >= 0) {
    std::int32_t to = std::clamp(target, 1, static_cast<std::int32_t>(list.size()) - 1);
    if (found < to) --to;
    if (to != found) {
      move_display_candidate(e, found, to);
      e.mark_visible_stale();
    }
    return;
  }
  TkxCandidate partial = list[static_cast<std::size_t>(best)];
  partial.text = open;
  partial.comment = comment;
  // The partial ranks 80 below its sentence but not under zero: 900 becomes 820, 50 becomes 0.
  partial.score = saturate_int32(std::max<std::int64_t>(0, static_cast<std::int64_t>(partial.score) - 80));
  partial.has_dict_weight = false;
  partial.dict_weight = 0;
  insert_display_candidate_at(e, partial, u"", target);
}

// Looks up the confirmed syllables and the current composition as one key, then offers what a user
// word has beyond the confirmed text. With 我们 confirmed as women and zou being typed, womenzou
// finds 我们走 and the row shown is 走.
void add_user_words_spanning_confirmed_text(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxConfirmedState& confirmed = e.confirmed;
  if (!e.provider || e.composition.m_composition_text.empty() || confirmed.m_confirmed_text.empty() ||
      confirmed.m_confirmed_segments.empty())
    return;
  const std::u16string ck = normalize_lookup_key(e.composition.m_composition_text);
  std::u16string prefix;
  for (const TkxConfirmedSegment& s : confirmed.m_confirmed_segments)
    if (!s.pinyin.empty()) prefix += normalize_lookup_key(s.pinyin);
  if (ck.empty() || prefix.empty()) return;
  TkxCandidateList entries;
  if (!e.provider->lookup(prefix + ck, entries) || entries.empty()) return;
  const std::u16string& done = confirmed.m_confirmed_text;
  for (const TkxCandidate& entry : entries) {
    // An entry no longer than the confirmed text has nothing left to offer, and one that begins
    // differently does not continue it.
    if (entry.source != cs_user || entry.text.size() <= done.size() || !starts_with(entry.text, done)) continue;
    const std::u16string rest = trim(entry.text.substr(done.size()));
    if (rest.empty()) continue;
    const std::int32_t score = saturate_int32(static_cast<std::int64_t>(entry.score) + 480);
    // A row that already shows this remainder is turned into a user row where it stands, and its
    // score can only go up.
    if (const std::int32_t row = find_display_candidate(e, rest, u""); row >= 0) {
      TkxCandidate& c = e.ranked_list()[static_cast<std::size_t>(row)];
      c.source = cs_user;
      c.has_dict_weight = false;
      c.dict_weight = 0;
      c.score = std::max(c.score, score);
      continue;
    }
    TkxCandidate word = derived_rule_candidate(entry, rest, score);
    word.source = cs_user;
    // Asks for the slot behind the top row, or slot 0 when the list is empty.
    insert_display_candidate(e, frame, word, u"", std::min<std::int32_t>(static_cast<std::int32_t>(e.list.size()), 1));
  }
}

}  // namespace kx
