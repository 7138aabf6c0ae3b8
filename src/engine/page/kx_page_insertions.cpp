/*
 * Rearranges the ranked candidate list and adds rows to it before a page is cut. The passes work
 * on two parallel arrays, rows and segment paths, where entry i of one belongs to entry i of the
 * other, so a change of order in the list has to be repeated in the paths. Some passes edit both
 * arrays here, others go through the display candidate helpers. The re-split work has two stages:
 * one function computes new partials and their positions without touching the list, the other
 * filters them and merges them in. A pass whose conditions fail returns with the list as it was.
 */
#include "engine/page/kx_page_insertions.h"

#include <algorithm>
#include <utility>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/ranking/kx_ranking_pair_evidence.h"
#include "input/kx_pinyin_parser.h"
#include "common/kx_int_math.h"
#include "input/kx_wubi_input.h"

namespace kx {
namespace {

// The normalised syllables of the parse from start on, joined.
std::u16string joined_syllables(const TkxPageFrame& frame, std::size_t start) {
  std::u16string out;
  for (std::size_t i = start; i < frame.query_parse.size(); ++i) out += normalize_lookup_key(frame.query_parse[i].text);
  return out;
}

// Inserts rows at index with empty paths, growing the paths to the list first.
void insert_rows(const TkxPageServices& e, std::size_t at, const TkxCandidateList& rows) {
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  at = std::min(at, list.size());
  // The paths may be shorter than the list. Without this padding the insert position could lie
  // past their end, and later rows would lose their own paths.
  if (paths.size() < list.size()) paths.resize(list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), rows.begin(), rows.end());
  paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(at), rows.size(), std::u16string());
}

// Identity of a row for duplicate checks. The U+0001 between the parts keeps different pairs
// apart: "ab" with "c" and "a" with "bc" would otherwise give the same key.
std::u16string row_key(const std::u16string& text, const std::u16string& comment) {
  const std::u16string_view t = trim_view(text);
  const std::u16string k = normalize_lookup_key(trim_view(comment));
  std::u16string key;
  key.reserve(t.size() + 1 + k.size());
  key.append(t);
  key += u'\x01';
  key += k;
  return key;
}

}  // namespace

std::int32_t candidate_strength(const TkxCandidate& c) {
  const std::int64_t base = c.has_dict_weight ? c.dict_weight : c.score;
  // The sum is made in 64 bits, so the 1000 added to a weight near the int32 maximum saturates
  // instead of wrapping to a negative strength.
  const std::int64_t v = base + (c.source == cs_user ? 1000 : 0);
  return saturate_int32(v);
}

void promote_best_first_syllable_char_partial(const TkxPageServices& e, TkxPageFrame& frame) {
  TkxDictionaryProvider* provider = e.provider;
  TkxCandidateList& list = e.ranked_list();
  const std::int32_t n = frame.syllable_count;
  // The parse must have exactly syllable_count entries, because the first syllable and the rest
  // are both cut from it below.
  if (e.paging.m_page_index != 0 || !provider || (n != 2 && n != 3) ||
      static_cast<std::int32_t>(frame.query_parse.size()) != n || list.size() < 2)
    return;
  const std::u16string f = normalize_lookup_key(frame.query_parse[0].text);
  const std::u16string r = joined_syllables(frame, 1);
  if (f.empty() || r.empty()) return;
  std::int32_t first = -1, best = -1;
  std::int64_t best_value = 0;
  for (std::size_t j = 0; j < list.size(); ++j) {
    const TkxCandidate& c = list[j];
    const std::u16string t = trim(c.text);
    if (normalize_lookup_key(trim_view(c.comment)) != r || e.count_text_units(t) != 1 ||
        !provider->single_char_matches_pinyin(f, t))
      continue;
    // Unlike candidate_strength, this takes the larger of score and weight: score 100 with weight
    // 1999 counts as 1999, but score 3000 with weight 50 stays 3000.
    std::int64_t value = c.score;
    if (c.has_dict_weight && c.dict_weight > value) value = c.dict_weight;
    if (c.source == cs_user) value += 1000;
    if (first < 0) first = static_cast<std::int32_t>(j);
    // The strict comparison lets the earlier row win a tie, so equal characters keep their order.
    if (best < 0 || value > best_value) {
      best = static_cast<std::int32_t>(j);
      best_value = value;
    }
  }
  // Nothing moves when no row matched or when the first match is already the strongest.
  if (first >= 0 && first < best) move_display_candidate(e, best, first);
}

void insert_short_exact_lexicon_completions(const TkxPageServices& e, TkxPageFrame& frame) {
  const TkxShortQueryMemos& caches = e.short_query;
  // The memo belongs to one query. Completions stored for another key are ignored here.
  if (!same_text_ascii_ci(frame.query_key, caches.m_short_exact_lexicon_completion_query) ||
      caches.m_short_exact_lexicon_completion_candidates.empty())
    return;
  const TkxCandidateList stored = caches.m_short_exact_lexicon_completion_candidates;
  TkxCandidateList& list = e.ranked_list();
  // Only complete rows block a completion; a partial with the same text does not.
  TkxStringMap<bool> listed;
  for (const TkxCandidate& c : list)
    if (c.is_complete()) listed.emplace(ascii_lower(trim_view(c.text)), true);
  TkxCandidateList collected;
  for (const TkxCandidate& c : stored) {
    const std::u16string t = trim(c.text);
    if (t.empty() || !e.is_short_exact_lexicon_completion_text(frame.query_key, t)) continue;
    // The emplace tests and records in one step, so a text repeated among the stored rows is also
    // taken once.
    if (!listed.emplace(ascii_lower(t), true).second) continue;
    collected.push_back(c);
  }
  if (collected.empty()) return;
  std::size_t i = 0;
  while (i < list.size() && list[i].is_complete() && count_text_units(trim_view(list[i].text)) == frame.syllable_count)
    ++i;
  insert_rows(e, i, collected);
  const std::int32_t limit = e.candidate_lookup_limit();
  // The new rows can push the list over the limit. The cut takes rows from the tail, and the paths
  // are shortened with it; a limit of zero or less means no cut.
  if (limit > 0 && list.size() > static_cast<std::size_t>(limit)) {
    list.resize(static_cast<std::size_t>(limit));
    TkxStringArray& paths = e.ranked_paths();
    if (paths.size() > list.size()) paths.resize(list.size());
  }
}

void insert_u_v_variant_head_partials(const TkxPageServices& e, TkxPageFrame& frame) {
  collect_u_v_variant_exact_heads(e, frame);
  const TkxCandidateList heads = frame.u_v_variant_heads;
  for (const TkxCandidate& c : heads) {
    // Text and comment are both compared, so the same character with another rest is still
    // inserted. This also makes a second run add nothing for heads already placed.
    if (find_display_candidate(e, c.text, c.comment) >= 0) continue;
    const TkxCandidateList& list = e.list;
    const std::int32_t a = count_text_units(trim_view(c.text));
    std::size_t j = 0;
    // The position is searched afresh for each head, since earlier insertions shift the rows.
    // Complete rows are passed over, and a head with no weaker partial goes to the end.
    for (; j < list.size(); ++j) {
      const TkxCandidate& row = list[j];
      if (row.is_complete()) continue;
      const std::int32_t units = count_text_units(trim_view(row.text));
      if (units < a || (units == a && row.source == c.source && row.score < c.score)) break;
    }
    insert_display_candidate(e, frame, c, std::u16string(), static_cast<std::int32_t>(j));
  }
}

bool is_fuzzy_single_char_rest_partial(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c) {
  if (c.fuzzy_cost <= 0 || c.is_complete() || count_text_units(trim_view(c.text)) != 1) return false;
  // The character stands for one syllable and the comment must supply the others: with three
  // syllables in the key, the comment has to count two. When the key's count is unknown (zero or
  // less), one or more is enough.
  const std::int32_t s = e.count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false);
  if (s <= 0) return false;
  return frame.syllable_count <= 0 || s + 1 == frame.syllable_count;
}

bool is_fuzzy_page_entry(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c) {
  return is_fuzzy_single_char_rest_partial(e, frame, c) || (c.fuzzy_cost > 0 && c.is_complete());
}

void pull_fuzzy_single_char_partials_forward(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!e.last_lookup.m_last_lookup_prefix_partial_fast) return;
  TkxCandidateList& list = e.ranked_list();
  if (!e.mode.fuzzy_pinyin_active() || frame.syllable_count < 2 || list.size() < 2) return;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(e.effective_page_size()), list.size());
  if (n <= 1) return;
  // The quota is at most three and always leaves slot 0 alone: a page of 9 gives 3, a page of 2
  // gives 1.
  std::int32_t want = static_cast<std::int32_t>(std::min<std::size_t>(n - 1, 3));
  // Partials already on the page use up the quota, which may go below zero. With one present on a
  // page of 9, two are still wanted and the slots tried are 7 and 8.
  for (std::size_t i = 0; i < n; ++i)
    if (is_fuzzy_single_char_rest_partial(e, frame, list[i])) --want;
  if (want <= 0) return;
  TkxStringArray& paths = e.ranked_paths();
  for (std::size_t i = n - static_cast<std::size_t>(want); i < n; ++i) {
    // A slot that already holds a fuzzy entry is kept and does not reduce the quota, so fewer rows
    // than wanted may move.
    if (is_fuzzy_page_entry(e, frame, list[i])) continue;
    // Starting again from n is correct after a swap, because the row swapped out was no fuzzy
    // entry and cannot be picked up again.
    std::size_t from = n;
    while (from < list.size() && !is_fuzzy_single_char_rest_partial(e, frame, list[from])) ++from;
    if (from == list.size()) return;
    std::swap(list[i], list[from]);
    if (i < paths.size() && from < paths.size()) std::swap(paths[i], paths[from]);
    if (--want == 0) return;
  }
}

bool collect_first_syllable_resplit_partials(const TkxPageServices& e, TkxPageFrame& frame,
                                             const TkxCandidateList& list, std::int32_t limit,
                                             TkxCandidateList& partials, TkxIntArray& positions) {
  partials.clear();
  positions.clear();
  const TkxEngineConfig& config = e.mode;
  if (!e.provider || limit == 0 || config.pinyin_input_scheme != pis_full_pinyin || e.shuangpin_active() ||
      e.mode.fuzzy_pinyin_active() || e.last_lookup.m_last_lookup_syllable_count < 2 || frame.query_parse.size() < 2 ||
      e.composition.m_composition_text.find(u'\'') != std::u16string::npos || list.empty())
    return false;
  const std::u16string f = normalize_lookup_key(frame.query_parse[0].text);
  // Each part of a split has at least two letters, so a first syllable under four letters cannot
  // be split.
  if (f.size() <= 3 || !is_pinyin_syllable(f)) return false;
  const std::u16string r = joined_syllables(frame, 1);
  // The parse must spell the key exactly, so that head, tail and rest together still cover every
  // letter of it.
  if (r.empty() || f + r != frame.query_key) return false;

  // The rows a re-split could repeat. Its key is a character, U+0001 and a
  // comment, so the row of a text of other than one character, which holds
  // no U+0001 before its comment, is never one.
  TkxStringMap<bool> known;
  for (const TkxCandidate& c : list) {
    const std::u16string_view t = trim_view(c.text);
    if (count_text_units(t) != 1 && t.find(u'\x01') == std::u16string_view::npos) continue;
    known.emplace(row_key(c.text, c.comment), true);
  }
  TkxCandidateList made;
  // For xian only i = 2 fits, giving xi and an; a six-letter syllable is tried at 2, 3 and 4. Both
  // parts must be syllables with a vowel letter.
  for (std::size_t i = 2; i + 2 <= f.size(); ++i) {
    const std::u16string h = f.substr(0, i);
    const std::u16string t = f.substr(i);
    if (!has_vowel_letter(h) || !has_vowel_letter(t) || !is_pinyin_syllable(h) || !is_pinyin_syllable(t)) continue;
    TkxCandidateList entries;
    if (!lookup_exact_display_cached(e, h, entries)) continue;
    for (const TkxCandidate& entry : entries) {
      if (!entry.is_complete() || count_text_units(trim_view(entry.text)) != 1) continue;
      TkxCandidate p = entry;
      p.text = trim(entry.text);
      p.comment = t + r;
      // New rows are recorded in the same map, so a character listed twice for one head is made
      // once.
      if (!known.emplace(row_key(p.text, p.comment), true).second) continue;
      made.push_back(std::move(p));
    }
  }
  if (made.empty()) return false;
  // Sorting comes before the cut to the limit, so the weakest are dropped. Equal strengths keep
  // the order of splits and lookup.
  std::stable_sort(made.begin(), made.end(), [](const TkxCandidate& a, const TkxCandidate& b) {
    return candidate_strength(a) > candidate_strength(b);
  });
  if (limit > 0 && made.size() > static_cast<std::size_t>(limit)) made.resize(static_cast<std::size_t>(limit));

  TkxCandidateList whole;
  if (!lookup_exact_display_cached(e, f, whole)) return false;
  TkxStringMap<std::int32_t> strength;
  // The first entry of a repeated text sets its strength, since emplace does not overwrite.
  for (const TkxCandidate& entry : whole)
    if (entry.is_complete()) strength.emplace(trim(entry.text), candidate_strength(entry));
  struct TAnchor {
    std::size_t index;
    std::int32_t strength;
  };
  std::vector<TAnchor> anchors;
  for (std::size_t j = 0; j < list.size(); ++j) {
    const std::u16string_view t = trim_view(list[j].text);
    if (count_text_units(t) != 1 || normalize_lookup_key(trim_view(list[j].comment)) != r) continue;
    const auto it = strength.find(std::u16string(t));
    if (it != strength.end()) anchors.push_back({j, it->second});
  }
  if (anchors.empty()) return false;
  for (TkxCandidate& p : made) {
    // With anchors of strength 900 and 850, a partial of 1200 needs 1000 and falls back to the
    // first anchor, while one of 300 needs 100 and takes the last. Anchor 0 is not tested in the
    // loop because it is the fallback.
    const std::int64_t threshold = static_cast<std::int64_t>(candidate_strength(p)) - 200;
    const TAnchor* chosen = &anchors.front();
    for (std::size_t k = anchors.size(); k-- > 1;)
      if (anchors[k].strength >= threshold) {
        chosen = &anchors[k];
        break;
      }
    // Positions are indexes into the list before any insertion; one past the anchor means directly
    // after it.
    positions.push_back(static_cast<std::int32_t>(chosen->index + 1));
    // The score may be overwritten only after the threshold is computed, because
    // candidate_strength falls back on it when there is no weight.
    p.score = list[chosen->index].score;
  }
  partials = std::move(made);
  return true;
}

void insert_first_syllable_resplit_partials(const TkxPageServices& e, TkxPageFrame& frame) {
  if (frame.syllable_count >= 5) return;
  TkxCandidateList& list = e.ranked_list();
  const std::int32_t limit = e.raw_candidate_lookup_limit() - static_cast<std::int32_t>(list.size());
  if (limit < 1) return;
  TkxCandidateList partials;
  TkxIntArray positions;
  if (!collect_first_syllable_resplit_partials(e, frame, list, limit, partials, positions)) return;
  TkxCandidateList kept;
  TkxIntArray at;
  for (std::size_t i = 0; i < partials.size(); ++i) {
    const TkxCandidate& p = partials[i];
    // A partial with a nonzero u/v head unit count skips both weakness tests.
    if (u_v_variant_head_units(e, frame, p) == 0 &&
        (is_weak_two_plus_two_composition(e, frame, p) || is_weak_short_head_partial(e, frame, p)))
      continue;
    // The merge looks only at the next kept row, so positions must never decrease; otherwise a row
    // would wait behind one with a later position.
    const std::int32_t position = at.empty() ? positions[i] : std::max(positions[i], at.back());
    kept.push_back(p);
    at.push_back(position);
  }
  if (kept.empty()) return;
  TkxStringArray& paths = e.ranked_paths();
  if (paths.size() < list.size()) paths.resize(list.size());
  TkxCandidateList merged;
  TkxStringArray merged_paths;
  std::size_t next = 0;
  // j counts old rows. With four rows and new ones at 2 and 3 the result is old, old, new, old,
  // new, old. The extra round at list.size() places what is left.
  for (std::size_t j = 0; j <= list.size(); ++j) {
    while (next < kept.size() && (static_cast<std::size_t>(at[next]) <= j || j == list.size())) {
      merged.push_back(kept[next++]);
      merged_paths.emplace_back();
    }
    if (j == list.size()) break;
    merged.push_back(std::move(list[j]));
    merged_paths.push_back(std::move(paths[j]));
  }
  // Paths beyond the last row are carried over behind the merged ones.
  for (std::size_t j = list.size(); j < paths.size(); ++j) merged_paths.push_back(std::move(paths[j]));
  list = std::move(merged);
  paths = std::move(merged_paths);
}

}  // namespace kx
