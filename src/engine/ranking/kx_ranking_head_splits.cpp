/*
 * Handles keys that split into a head and a zero-initial tail, in two independent entry points.
 * One inserts head partials for short keys, trying every split position on each call. The other
 * works out one split for the query, stores it in the frame, and then reorders and prunes the list
 * by it. The helpers from the partial search onwards read that stored split, so it must be filled
 * in before they run. Both parts are checked against dictionary entries or single-character
 * readings, and the provider must be present before most of these checks.
 */
#include "engine/ranking/kx_ranking_head_splits.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

struct TkxHeadTailSplit {
  std::u16string head, tail;
  std::int32_t head_syllables = 0, tail_syllables = 0;
};

// Writes out only when the split is accepted. Both parts must be non-empty after normalizing, the
// tail must be a zero-initial syllable, and the syllables must add up to the query's count: xi +
// an is 1 + 1, which fits a count of 2 but not of 1.
bool accept_head_tail_split(const TkxRankingServices& e, const TkxPageFrame& frame, std::u16string_view head_text,
                            std::u16string_view tail_text, TkxHeadTailSplit& out) {
  TkxHeadTailSplit s{normalize_lookup_key(head_text), normalize_lookup_key(tail_text)};
  if (s.head.empty() || s.tail.empty() || !is_zero_initial_syllable(s.tail)) return false;
  s.head_syllables = e.count_key_syllables(s.head, false);
  s.tail_syllables = e.count_key_syllables(s.tail, false);
  if (s.head_syllables <= 0 || s.tail_syllables <= 0 || s.head_syllables + s.tail_syllables != frame.syllable_count)
    return false;
  out = std::move(s);
  return true;
}

// The text reads the key: an exact entry, or, for one syllable, a character
// with that reading.
bool is_split_part_text(const TkxRankingServices& e, const std::u16string& key, std::int32_t syllables,
                        const std::u16string& text) {
  // The text needs one unit per syllable before any lookup, so a longer word listed under the key
  // cannot pass for the part.
  if (key.empty() || text.empty() || e.count_text_units(text) != syllables) return false;
  if (exact_lookup_has_text(e, key, text)) return true;
  return syllables == 1 && e.provider && e.provider->single_char_matches_pinyin(key, text);
}

bool is_split_head_text(const TkxRankingServices& e, const TkxPageFrame& frame, const std::u16string& text) {
  return is_split_part_text(e, frame.head_tail_head_key, frame.head_tail_head_syllables, text);
}

// Tries three sources in order of trust: the typed apostrophe, a head backed by a dictionary word,
// then the zero-initial parse. A rejected attempt can leave its parts in split, so the caller may
// read it only after true.
bool find_split(const TkxRankingServices& e, TkxPageFrame& frame, TkxHeadTailSplit& split) {
  const std::u16string typed = trim(e.composition.m_composition_text);
  const std::size_t p = typed.rfind(u'\'');
  // The last apostrophe counts, and it needs letters on both sides; a leading or trailing one
  // falls through to the key itself.
  if (p != std::u16string::npos && p > 0 && p + 1 < typed.size() &&
      accept_head_tail_split(e, frame, std::u16string_view(typed).substr(0, p),
                             std::u16string_view(typed).substr(p + 1), split))
    return true;
  const std::u16string& key = frame.query_key;
  // Longest head first, down to two letters, so a one-letter head is not tried. For xian the
  // lengths are 3 (xia + n) and then 2 (xi + an). An empty key starts at 0 and skips the loop
  // instead of wrapping around.
  for (std::size_t len = key.size() > 0 ? key.size() - 1 : 0; len >= 2; --len) {
    if (!accept_head_tail_split(e, frame, std::u16string_view(key).substr(0, len), std::u16string_view(key).substr(len),
                                split))
      continue;
    TkxCandidateList entries;
    if (!lookup_exact_or_plain_cached(e, split.head, entries)) continue;
    for (const TkxCandidate& entry : entries)
      if (entry.is_complete() && is_split_part_text(e, split.head, split.head_syllables, trim(entry.text))) return true;
  }
  const TkxPinyinParseResult parse = parse_with_zero_initial_splits(key);
  if (parse.size() < 2) return false;
  std::u16string head;
  // Everything before the last parsed syllable becomes the head. Unlike the loop above, this way
  // asks for no dictionary word of the head.
  for (std::size_t i = 0; i + 1 < parse.size(); ++i) head += normalize_lookup_key(trim_view(parse[i].text));
  return accept_head_tail_split(e, frame, head, trim(parse.back().text), split);
}

// Tells whether the list already shows a dictionary word for the whole key, in which case the
// split must not reorder it. The provider is used without a check here, so the caller has to rule
// out null first.
bool has_listed_full_query_exact_entry(const TkxRankingServices& e, TkxPageFrame& frame) {
  // A key that was normalized from something else is not what the user typed, so its exact entries
  // give no exemption.
  if (!e.last_lookup.m_last_lookup_normalized_from.empty()) return false;
  TkxCandidateList entries;
  if (!lookup_exact_display_cached(e, frame.query_key, entries)) return false;
  for (const TkxCandidate& entry : entries) {
    const std::u16string t = trim(entry.text);
    if (!entry.is_complete() || e.count_text_units(t) != frame.syllable_count) continue;
    // A base entry counts at any weight; another entry needs a rule source and a dictionary weight
    // of at least 160, so 159 is not enough.
    const bool counts = e.provider->is_base_entry(frame.query_key, t) ||
                        (entry.source == cs_rule && entry.has_dict_weight && entry.dict_weight >= 160);
    if (counts && find_display_candidate(e, t, u"") >= 0) return true;
  }
  return false;
}

// Finds the first row that reads the stored head and leaves exactly the stored tail open, or
// returns -1.
std::int32_t find_split_head_partial(const TkxRankingServices& e, const TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (normalize_lookup_key(trim_view(list[i].comment)) == frame.head_tail_tail_key &&
        is_split_head_text(e, frame, trim(list[i].text)))
      return static_cast<std::int32_t>(i);
  return -1;
}

// Builds the partial from the best-scoring word of the head; on equal scores the earlier entry
// stays. Only text, comment and score are set, so the entry's source and weight are not carried
// over.
bool make_split_head_partial(const TkxRankingServices& e, const TkxPageFrame& frame, TkxCandidate& out) {
  TkxCandidateList entries;
  if (!lookup_exact_or_plain_cached(e, frame.head_tail_head_key, entries)) return false;
  const TkxCandidate* best = nullptr;
  for (const TkxCandidate& entry : entries)
    if (entry.is_complete() && is_split_head_text(e, frame, trim(entry.text)) && (!best || entry.score > best->score))
      best = &entry;
  if (!best) return false;
  out = TkxCandidate();
  out.text = trim(best->text);
  out.comment = frame.head_tail_tail_key;
  // The limit is tested before adding, because a signed overflow would be undefined: 600 becomes
  // 856, and a score within 256 of the maximum becomes the maximum.
  out.score = best->score > INT32_MAX - 256 ? INT32_MAX : best->score + 256;
  return true;
}

// Looks up the two parts joined by an apostrophe, such as xi'an, which can hold words the plain
// key does not give. Entries must still spell both parts, and the highest score plus dictionary
// weight wins.
bool best_split_apostrophe_entry(const TkxRankingServices& e, const TkxPageFrame& frame, TkxCandidate& out) {
  TkxCandidateList entries;
  if (!lookup_exact_or_plain_cached(e, frame.head_tail_head_key + u"'" + frame.head_tail_tail_key, entries))
    return false;
  const TkxCandidate* best = nullptr;
  std::int64_t best_value = 0;
  for (const TkxCandidate& entry : entries) {
    const std::u16string t = trim(entry.text);
    if (!entry.is_complete() || e.count_text_units(t) != frame.syllable_count || !matches_head_tail_split(e, frame, t))
      continue;
    // Summed in 64 bits, since score and weight together may exceed 32 bits.
    const std::int64_t value = static_cast<std::int64_t>(entry.score) + (entry.has_dict_weight ? entry.dict_weight : 0);
    if (!best || value > best_value) {
      best = &entry;
      best_value = value;
    }
  }
  if (!best) return false;
  out = *best;
  out.comment.clear();
  return true;
}

}  // namespace

bool matches_head_tail_split(const TkxRankingServices& e, const TkxPageFrame& frame, const std::u16string& text) {
  const TkxStringArray units = e.split_text_units(trim(text));
  const std::int32_t hs = frame.head_tail_head_syllables;
  // A head of zero units or of all of them is refused before the iterators are offset, so both
  // parts below are non-empty and in range.
  if (static_cast<std::int32_t>(units.size()) != frame.syllable_count || hs <= 0 ||
      hs >= static_cast<std::int32_t>(units.size()))
    return false;
  const std::u16string head = join_text(TkxStringArray(units.begin(), units.begin() + hs), u"");
  const std::u16string tail = join_text(TkxStringArray(units.begin() + hs, units.end()), u"");
  return is_split_head_text(e, frame, head) &&
         is_split_part_text(e, frame.head_tail_tail_key, frame.head_tail_tail_syllables, tail);
}

void add_head_split_partial_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::u16string& key = frame.query_key;
  // Only keys of up to 8 letters and 3 syllables without a typed apostrophe go on; with an
  // apostrophe the user has already chosen the split.
  if (!e.provider || key.empty() || key.size() > 8 ||
      e.composition.m_composition_text.find(u'\'') != std::u16string::npos || frame.syllable_count > 3)
    return;
  TkxDictionaryProvider& provider = *e.provider;
  const bool resplit = has_zero_initial_resplit(key);
  TkxCandidateList whole;
  const bool looked_up = provider.lookup(key, whole);
  const bool multi = looked_up && std::any_of(whole.begin(), whole.end(), [&](const TkxCandidate& c) {
                       return c.is_complete() && e.count_text_units(trim(c.text)) >= 2;
                     });
  // Without another zero-initial reading, the key needs a whole-key word of two or more characters
  // as evidence that it can be split.
  if (!resplit && !multi) return;
  for (std::size_t s = 1; s < key.size(); ++s) {
    const std::u16string head_key = key.substr(0, s);
    const std::u16string tail_key = key.substr(s);
    if (!is_zero_initial_syllable(tail_key)) continue;
    std::u16string head;
    std::int32_t head_score = 0;
    TkxCandidateList entries;
    if (provider.lookup(head_key, entries))
      for (const TkxCandidate& entry : entries) {
        const std::u16string t = trim(entry.text);
        // The highest score wins and a tie keeps the earlier entry: of 600, 500 and 600 the first
        // is taken.
        if (!entry.is_complete() || t.empty() || (!head.empty() && entry.score <= head_score)) continue;
        head = t;
        head_score = entry.score;
      }
    // When the head has no entry of its own, the first character of the first multi-character word
    // of the whole key stands in, with that word's score.
    if (head.empty() && multi)
      for (const TkxCandidate& entry : whole)
        if (entry.is_complete() && e.count_text_units(trim(entry.text)) >= 2) {
          head = e.split_text_units(trim(entry.text)).front();
          head_score = entry.score;
          break;
        }
    if (head.empty()) continue;
    TkxCandidateList& list = e.ranked_list();
    std::int32_t existing = -1, target = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (existing < 0 && same_text_ascii_ci(trim_view(list[i].text), head) &&
          same_text_ascii_ci(trim_view(list[i].comment), tail_key))
        existing = static_cast<std::int32_t>(i);
    }
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].is_complete() && e.count_text_units(trim(list[i].text)) >= 2) {
        target = static_cast<std::int32_t>(i) + 1;
        break;
      }
    // At most two rows stay ahead of the partial: a word in row 1 gives position 2, and one in row
    // 5 would give 6 but is held to 2. With no such word the position is 0.
    target = std::min(target, 2);
    if (existing < 0) {
      TkxCandidate partial;
      partial.text = head;
      partial.comment = tail_key;
      partial.score = head_score > INT32_MAX - 64 ? INT32_MAX : head_score + 64;
      insert_display_candidate_at(e, partial, u"", target);
    } else if (existing > target) {
      // Only a row that is too far down is moved; one at or above the target stays. Its path is
      // then cleared, as an inserted partial has an empty one too. The path list may be shorter
      // than the rows, hence the bounds check.
      move_display_candidate(e, existing, target);
      TkxStringArray& paths = e.ranked_paths();
      if (static_cast<std::size_t>(target) < paths.size()) paths[static_cast<std::size_t>(target)].clear();
    }
    // A head of several characters ends the search; after a single character the longer heads are
    // still tried.
    if (e.count_text_units(head) >= 2) return;
  }
}

// The order of steps matters: settle the split, leave if a whole-key word is listed, make sure a
// head partial exists, and only then drop rows and pick the one that leads.
void promote_head_tail_split_complete_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (!e.provider || e.list.empty() || frame.query_key.empty() || frame.syllable_count < 2) return;
  if (!frame.head_tail_split_done) {
    // Set before the search, so a failed search is not repeated for this frame either.
    frame.head_tail_split_done = true;
    TkxHeadTailSplit split;
    frame.head_tail_split_found = find_split(e, frame, split);
    if (frame.head_tail_split_found) {
      frame.head_tail_head_key = split.head;
      frame.head_tail_tail_key = split.tail;
      frame.head_tail_head_syllables = split.head_syllables;
      frame.head_tail_tail_syllables = split.tail_syllables;
    }
  }
  if (!frame.head_tail_split_found || has_listed_full_query_exact_entry(e, frame)) return;
  std::int32_t a = find_split_head_partial(e, frame);
  TkxCandidate partial;
  if (a < 0 && make_split_head_partial(e, frame, partial)) {
    insert_display_candidate(e, frame, partial, u"", 0);
    // The row is searched for again after the insertion instead of being assumed; if it is not in
    // the list, the function ends with nothing dropped.
    a = find_split_head_partial(e, frame);
  }
  if (a < 0) return;
  // Removes full-length rows that spell the split wrongly, unless an exact entry other than a user
  // one backs them. Shorter and partial rows are kept: for xi'an 鲜安 can go, while 先 with its
  // single character stays.
  drop_display_candidates_if(e, [&](const TkxCandidate& row) {
    return row.is_complete() && e.count_text_units(trim(row.text)) == frame.syllable_count &&
           !matches_head_tail_split(e, frame, row.text) &&
           !is_exact_backed_non_user_full_candidate(e, frame, frame.query_key, row);
  });
  const TkxCandidateList& list = e.list;
  for (std::size_t b = 0; b < list.size(); ++b)
    if (list[b].is_complete() && matches_head_tail_split(e, frame, list[b].text)) {
      // The move changes the order of the list being walked, so the loop must end here.
      move_display_candidate(e, static_cast<std::int32_t>(b), 0);
      return;
    }
  TkxCandidate entry;
  if (best_split_apostrophe_entry(e, frame, entry)) {
    if (const std::int32_t c = find_display_candidate(e, trim(entry.text), u""); c >= 0)
      move_display_candidate(e, c, 0);
    else
      insert_display_candidate(e, frame, entry, u"", 0);
    return;
  }
  // Dropping rows may have shifted the indices, so the earlier one is stale and the partial is
  // looked up anew.
  if (const std::int32_t c = find_split_head_partial(e, frame); c >= 0) move_display_candidate(e, c, 0);
}

}  // namespace kx
