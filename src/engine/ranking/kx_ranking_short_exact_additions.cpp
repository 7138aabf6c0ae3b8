/*
 * Widens the candidate list before ranking with collected exact texts, head word plus particle,
 * head words that leave part of the key, prefix completions and remembered pair texts. Each step
 * filters its source entries, looks for the row in the list and appends what is absent, keeping
 * rows and paths aligned by index. The rank state ties the steps together: the collected exact
 * weights must be filled first, since compositions and prefix words skip those texts. The steps
 * record the texts and head partials they accept, and the item builder reads these records to
 * classify rows. Pair evidence is loaded once into the same state.
 */
#include "engine/ranking/kx_ranking_short_exact_additions.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_short_exact.h"
#include "engine/kit/kx_kit_candidate_terms.h"

namespace kx {
namespace {

// Appends a row with the given path, lengthening the paths to the list first.
void append_row(const TkxRankingServices& e, TkxCandidate candidate, const std::u16string& path = {}) {
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  // The path array may be shorter than the list. With 3 rows and 1 path it grows to 3 here and to
  // 4 after the push, so the new path lands at index 3 beside its row.
  if (paths.size() < list.size()) paths.resize(list.size());
  list.push_back(std::move(candidate));
  if (paths.size() < list.size()) paths.resize(list.size());
  paths[list.size() - 1] = path;
}

// Splits a trimmed path at U+0003.
TkxStringArray path_segments(const std::u16string& path) { return split_text(trim_view(path), u'\u0003'); }

}  // namespace

std::int32_t find_short_exact_candidate(const TkxCandidateList& list, const std::u16string& text,
                                        const std::u16string& comment) {
  const std::u16string t = trim(text);
  const std::u16string c = trim(comment);
  // Text and comment must both match, so a partial row of the same text does not hide a missing
  // complete row. The first match wins.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (same_text_ascii_ci(trim_view(list[i].text), t) && same_text_ascii_ci(trim_view(list[i].comment), c))
      return static_cast<std::int32_t>(i);
  return -1;
}

std::u16string head_partial_key(const std::u16string& text, const std::u16string& rest) {
  // The item builder forms the same key from a row's trimmed text and normalised rest; both sides
  // must build it here or the partial is not recognised.
  return trim(text) + u'\t' + normalize_lookup_key(trim_view(rest));
}

std::int32_t particle_composition_score(std::int32_t weight, std::int32_t head_syllables) {
  // The sum is taken in 64 bits and clamped at the end, so a weight near INT32_MAX cannot wrap.
  // Two syllables at weight 500 give 500 + 48 + 160 = 708, while weight 79 gives just 87.
  const std::int64_t v = std::max(weight, 0);
  const std::int64_t score = v < 80 ? v + 8 : v + 24 * static_cast<std::int64_t>(head_syllables) + 160;
  return static_cast<std::int32_t>(std::min<std::int64_t>(score, INT32_MAX));
}

std::int32_t short_pair_evidence(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s,
                                 const std::u16string& text, std::u16string& path) {
  // Cleared first, so a return of 0 leaves no path from an earlier call behind.
  path.clear();
  const std::u16string t = trim(text);
  if (t.empty() ||
      (!e.is_short_two_single_pair_text(frame.query_key, t) && !e.is_short_three_exact_pair_text(frame.query_key, t)))
    return 0;
  const TkxShortQueryMemos& memo = e.short_query;
  // The remembered evidence belongs to one query and one path, so it answers only when the query
  // matches and its two segments join to this very text; otherwise the provider's list decides.
  if (same_text_ascii_ci(frame.query_key, memo.m_short_three_exact_pair_query) &&
      memo.m_short_three_char_pair_evidence > 0) {
    const TkxStringArray segments = split_text(memo.m_short_three_char_pair_path, u'\u0003');
    if (segments.size() == 2 && same_text_ascii_ci(segments[0] + segments[1], t)) {
      path = memo.m_short_three_char_pair_path;
      return memo.m_short_three_char_pair_evidence;
    }
  }
  if (!s.pair_path_evidence_loaded) {
    // Set before the provider is asked, so a failed load is not repeated for the next text. A
    // failure also drops whatever was partly filled in.
    s.pair_path_evidence_loaded = true;
    s.pair_path_evidence.clear();
    if (e.provider && !e.provider->get_exact_pair_path_evidence(frame.query_key, s.pair_path_evidence))
      s.pair_path_evidence.clear();
  }
  std::int32_t evidence = 0;
  for (const TkxPairPathEvidence& entry : s.pair_path_evidence) {
    const TkxStringArray segments = path_segments(entry.encoded_path);
    if (segments.size() != 2 || !same_text_ascii_ci(trim_view(segments[0] + segments[1]), t)) continue;
    // The stronger of the two weights counts: transition 700 with path weight 30 yields 700.
    const std::int32_t v = std::max(entry.lm_transition_weight, entry.query_path_weight);
    // The strict comparison keeps the first path among equal values, and weights of 0 or less
    // never set a path.
    if (v > evidence) {
      evidence = v;
      path = trim(entry.encoded_path);
    }
  }
  return evidence;
}

void append_collected_short_exacts(const TkxRankingServices& e, TkxPageFrame&, TkxShortExactRankState& s) {
  for (const std::u16string& text : s.exact_order) {
    // at() throws for an unknown text, so each text in exact_order needs its entry in
    // exact_candidates.
    const TkxCandidate& candidate = s.exact_candidates.at(text);
    // The index found in e.list is used on ranked_list() below, so both must hold the same rows in
    // the same order.
    const std::int32_t found = find_short_exact_candidate(e.list, text, u"");
    if (found < 0) {
      append_row(e, candidate);
      continue;
    }
    auto user = s.user_exact_texts.find(text);
    if (user == s.user_exact_texts.end() || !user->second) continue;
    TkxCandidate& row = e.ranked_list()[static_cast<std::size_t>(found)];
    // A row that is already present takes on the user source and loses its dictionary weight once
    // a user entry backs the text.
    row.source = cs_user;
    row.has_dict_weight = false;
    row.dict_weight = 0;
  }
}

void append_particle_tail_compositions(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s) {
  std::u16string particle, particle_char, head;
  if (!e.split_trailing_particle(frame.query_key, particle, particle_char, head)) return;
  if (same_text_ascii_ci(particle, u"a") || head.empty() || particle_char.empty()) return;
  const std::int32_t h = e.count_key_syllables(head, false);
  // Heads of two or three syllables compose; a single-syllable head and longer ones are left out.
  if (h < 2 || h > 3) return;
  TkxCandidateList entries;
  if (!lookup_exact_display_cached(e, head, entries)) return;
  // The limit covers entries examined, so skipped ones use up the eight places too.
  const std::size_t n = std::min<std::size_t>(entries.size(), 8);
  for (std::size_t i = 0; i < n; ++i) {
    const TkxCandidate& entry = entries[i];
    const std::u16string t = trim(entry.text);
    if (!trim_view(entry.comment).empty() || t.empty() || e.count_text_units(t) != h) continue;
    // Compares the last UTF-16 unit of both texts, so 吃了 does not become 吃了了.
    if (same_text_ascii_ci(t.substr(t.size() - 1), particle_char.substr(particle_char.size() - 1))) continue;
    const std::u16string composed = t + particle_char;
    if (s.exact_weights.count(composed)) continue;
    // Recorded before the presence check, so a row already in the list is classified as a
    // composition as well.
    s.particle_composition_texts.insert(composed);
    if (find_short_exact_candidate(e.list, composed, u"") >= 0) continue;
    const std::int32_t w = entry.weight();
    // A user head gains 1000 for the score only: weight 500 with two syllables scores 1500 + 48 +
    // 160 = 1708, while the row's dictionary weight stays 500.
    const std::int64_t v = entry.source == cs_user ? static_cast<std::int64_t>(w) + 1000 : w;
    append_row(
        e, weighted_rule_candidate(
               composed, particle_composition_score(static_cast<std::int32_t>(std::min<std::int64_t>(v, INT32_MAX)), h),
               w));
  }
}

void append_head_word_partials(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s) {
  // Three syllables split after the first and after the second. A one-syllable query has no split,
  // so the loop does not run.
  for (std::int32_t i = 1; i < frame.syllable_count; ++i) {
    const std::u16string head = query_span_key(frame, 0, i);
    const std::u16string rest = query_span_key(frame, i, frame.syllable_count - i);
    if (head.empty() || rest.empty()) continue;
    TkxCandidateList entries;
    if (!lookup_exact_or_plain_cached(e, head, entries)) continue;
    const std::size_t cap = (i == 1 && frame.syllable_count == 2) ? 256 : 12;
    const std::size_t n = std::min(entries.size(), cap);
    for (std::size_t k = 0; k < n; ++k) {
      const std::u16string t = trim(entries[k].text);
      // One text unit per head syllable is required, and an entry with its own comment does not
      // cover the whole head.
      if (t.empty() || !trim_view(entries[k].comment).empty() || e.count_text_units(t) != i) continue;
      // A row found here is not recorded as a head partial; the item builder then checks a longer
      // head against the dictionary itself.
      if (find_short_exact_candidate(e.list, t, rest) >= 0) continue;
      s.head_partial_keys.insert(head_partial_key(t, rest));
      TkxCandidate c = entries[k];
      c.text = t;
      c.comment = rest;
      append_row(e, std::move(c));
    }
  }
}

void append_prefix_completion_words(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s) {
  if (!load_short_prefix_completions(e, frame, s)) return;
  std::int32_t appended = 0;
  for (const TkxCandidate& entry : s.prefix_completions) {
    if (appended >= 12) break;
    const std::u16string t = trim(entry.text);
    if (t.empty() || !trim_view(entry.comment).empty() || s.exact_weights.count(t)) continue;
    if (!is_predicted_word_length(frame, e.count_text_units(t))) continue;
    // Recorded ahead of the presence check, so an existing row qualifies as a predicted word but
    // does not use one of the twelve places.
    s.prefix_word_texts.insert(t);
    if (find_short_exact_candidate(e.list, t, u"") >= 0) continue;
    TkxCandidate c = entry;
    c.text = t;
    c.comment.clear();
    append_row(e, std::move(c));
    ++appended;
  }
}

void append_short_pair_evidence_texts(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s) {
  const TkxShortQueryMemos& memo = e.short_query;
  TkxStringArray texts;
  // The three-syllable memo is asked first; when neither memo belongs to this query, texts stays
  // empty and nothing is added.
  if (same_text_ascii_ci(frame.query_key, memo.m_short_three_exact_pair_query))
    texts = memo.m_short_three_exact_pair_texts;
  else if (same_text_ascii_ci(frame.query_key, memo.m_short_two_single_pair_query))
    texts = memo.m_short_two_single_pair_texts;
  for (const std::u16string& raw : texts) {
    const std::u16string text = trim(raw);
    if (text.empty()) continue;
    const TkxCandidateList& list = e.list;
    const bool present = std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
      return trim_view(c.comment).empty() && same_text_ascii_ci(trim_view(c.text), text);
    });
    if (present) continue;
    std::u16string path;
    const std::int32_t evidence = short_pair_evidence(e, frame, s, text, path);
    if (evidence <= 0 || path.empty()) continue;
    TkxCandidate c;
    c.text = text;
    // Evidence 700 becomes score 16700. The addition runs in 64 bits and is clamped to the int32
    // range.
    c.score = static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(evidence) + 16000, INT32_MAX));
    c.source = cs_rule;
    c.display_kind = cdk_lm_compound;
    append_row(e, std::move(c), path);
  }
}

}  // namespace kx
