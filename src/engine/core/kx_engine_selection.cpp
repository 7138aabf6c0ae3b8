// Candidate selection: finds the chosen candidate and turns it into a pending
// commit or a partial confirmation. The choice is also where learning is
// decided: candidates that are only plausible as compositions of smaller
// attested pieces are not learned as words, and a top candidate the user
// passed over is penalised.
#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_selection.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

// A non-blank comment marks a partial: it holds the part of the key that the text leaves open,
// which is why callers count its syllables and add them to the text's units.
bool is_partial(const TkxCandidate& c) { return !trim_view(c.comment).empty(); }

bool comment_is_ascii_letters(const std::u16string& comment) {
  // all_of is true for an empty range, so an empty comment has to be refused first.
  if (comment.empty()) return false;
  return std::all_of(comment.begin(), comment.end(), [](char16_t ch) { return is_ascii_letter(ch); });
}

std::u16string display_or_composition(const TkxEngineState& e) { return e.composition.shown_text(); }

// The source index of a visible row, -1 when the row has none or the cache
// no longer describes the page.
std::int32_t visible_source_index(TkxEngineState& e, std::int32_t s) {
  // The cached indices belong to one page layout, so the cache has to match the page size in force
  // before a row is looked up in it.
  if (s < 0 || !visible_cache_matches(e, effective_page_size(e))) return -1;
  if (static_cast<std::size_t>(s) >= e.visible.m_visible_candidate_source_indices_cache.size()) return -1;
  const std::int32_t index = e.visible.m_visible_candidate_source_indices_cache[static_cast<std::size_t>(s)];
  // The index is also held against the present list, so that one left from a longer list cannot
  // read past its end.
  return index >= 0 && static_cast<std::size_t>(index) < e.candidates.m_candidates.size() ? index : -1;
}

// A user word of single characters, one per syllable, that neither the user
// dictionary nor a weight backs.
bool is_unattested_char_sequence(TkxEngineState& e, const TkxCandidate& t, const std::u16string& key,
                                 const TkxPinyinParseResult& syllables) {
  const std::size_t n = syllables.size();
  if (n < 3 || !e.dictionary.m_dictionary || t.source != cs_user) return false;
  const std::u16string text = trim(t.text);
  if (!trim_view(t.comment).empty() || text.empty()) return false;
  // A weight of 8 or less does not count as backing; the row is still examined further.
  if (t.has_dict_weight && t.dict_weight > 8) return false;
  // The user source alone proves nothing here: the text must be missing from the user dictionary
  // under this very key to count as unattested.
  if (e.dictionary.m_dictionary->is_user_entry(key, text)) return false;
  const TkxStringArray units = split_text_units(e, text);
  if (units.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // Size counts UTF-16 units, so a character stored as a surrogate pair fails the test and the
    // row is left alone.
    if (units[i].size() != 1) return false;
    const std::u16string syllable = normalize_lookup_key(syllables[i].text);
    if (syllable.empty() || !e.dictionary.m_dictionary->single_char_matches_pinyin(syllable, units[i])) return false;
  }
  return true;
}

// Moves one partial to the front when the top row is an unattested character sequence. With a key
// of 4 syllables, a partial of 2 units whose comment counts 2 syllables qualifies (2 + 2 = 4),
// while a one-unit head never does. The list itself is reordered, so an index taken before the
// call may name another row afterwards.
void promote_attested_partial_head(TkxEngineState& e) {
  if (e.candidates.m_candidates.size() < 2) return;
  const std::u16string key = normalize_lookup_key(e.composition.m_composition_text);
  const TkxPinyinParseResult syllables = split_query_syllables(e, key, true);
  const std::int32_t n = static_cast<std::int32_t>(syllables.size());
  const TkxCandidate& top = e.candidates.m_candidates.front();
  if (!is_unattested_char_sequence(e, top, key, syllables)) return;

  std::size_t winner = 0;
  // Starting from the top's score lets a partial win only by outscoring it, and between equal
  // partials the earlier one stays. A winner of 0 therefore means that nothing qualified.
  std::int32_t best_score = top.score;
  for (std::size_t i = 1; i < e.candidates.m_candidates.size(); ++i) {
    const TkxCandidate& c = e.candidates.m_candidates[i];
    const std::u16string comment = trim(c.comment);
    if (comment.empty() || !c.has_dict_weight) continue;
    const std::int32_t u = count_text_units(e, trim(c.text));
    const std::int32_t t2 = count_key_syllables(e, normalize_lookup_key(comment), false);
    if (u <= 1 || t2 <= 0 || u + t2 != n) continue;
    if (c.score > best_score) {
      best_score = c.score;
      winner = i;
    }
  }
  if (winner == 0) return;
  // A rotation keeps the order of the other rows, which a swap would not: with winner 3, rows 0 1
  // 2 3 become 3 0 1 2.
  std::rotate(e.candidates.m_candidates.begin(),
              e.candidates.m_candidates.begin() + static_cast<std::ptrdiff_t>(winner),
              e.candidates.m_candidates.begin() + static_cast<std::ptrdiff_t>(winner) + 1);
}

// The first partial of page 0 when the chosen first entry is a whole
// sentence nothing attests and that partial's head is attested.
bool prefer_attested_partial(TkxEngineState& e, const TkxCandidate& c, TkxCandidate& alternative) {
  // The alternative is written only when the answer is true; on any other way out the caller's
  // value is untouched.
  if (!e.dictionary.m_dictionary || e.paging.m_page_index != 0 || e.paging.m_selected_index != 0) return false;
  if (is_partial(c) || trim_view(c.text).empty()) return false;
  if (e.composition.m_composition_text.find(u'\'') != std::u16string::npos) return false;
  const std::u16string key = normalize_lookup_key(e.composition.m_composition_text);
  if (key.empty() || !is_full_pinyin_key(e, key)) return false;
  const TkxPinyinParseResult syllables = split_query_syllables(e, key, false);
  const std::int32_t n = static_cast<std::int32_t>(syllables.size());
  if (n < 3 || n > 5 || count_text_units(e, c.text) != n || is_attested_text(e, key, c.text, n)) return false;

  // The page's own first row is examined, because it can differ from the front of the list.
  const TkxCandidateList page = get_candidates(e);
  if (page.empty() || !is_partial(page.front())) return false;
  const TkxCandidate& f = page.front();
  const std::int32_t s = count_text_units(e, f.text);
  const std::int32_t t = count_key_syllables(e, normalize_lookup_key(trim_view(f.comment)), false);
  // With 5 syllables, a head of 2 units and a comment of 3 syllables passes. A one-unit head is
  // refused, and so is a pair that does not add up to 5, since it would not cover the composition.
  if (s < 2 || t <= 0 || s + t != n) return false;
  // The head is checked under its own syllables alone, the first s of the key; under the whole key
  // a shorter word would not be found.
  const std::u16string head = joined_syllable_range(syllables, 0, static_cast<std::size_t>(s));
  if (!is_attested_text(e, head, f.text, s)) return false;
  alternative = f;
  return true;
}

// A three-character rule sentence read as an attested one- and two-character
// word (in either order) that is not itself attested.
bool is_two_part_attested_composite(TkxEngineState& e, const TkxCandidate& c) {
  if (!e.dictionary.m_dictionary || c.source != cs_rule || is_partial(c)) return false;
  const std::u16string text = trim(c.text);
  if (count_text_units(e, text) != 3) return false;
  const std::u16string key = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  const TkxPinyinParseResult syllables = split_query_syllables(e, key, false);
  if (syllables.size() != 3 || is_attested_text(e, key, c.text, 3)) return false;
  // Segments of a path are separated by U+0003, so two parts mean exactly one separator. The -1
  // says that the row's place in the list is not known here.
  const std::vector<std::u16string> parts = split_text(trim_view(get_candidate_segment_path(e, c, -1)), u'\u0003');
  if (parts.size() != 2) return false;
  const std::u16string a = trim(parts[0]);
  const std::u16string b = trim(parts[1]);
  const std::int32_t ua = count_text_units(e, a);
  const std::int32_t ub = count_text_units(e, b);
  // With each part 1 or 2 units long and a sum of 3, only 1 + 2 and 2 + 1 get through. The joined
  // parts must also spell the candidate's text, so a path that belongs to another text is refused.
  if (ua < 1 || ua > 2 || ub < 1 || ub > 2 || ua + ub != 3 || !same_text_ascii_ci(a + b, text)) return false;
  // Each part has to be attested under its own syllables. For a split of 1 + 2, the first part
  // takes syllable 0 and the second the range from 1 up to, but not including, 3.
  return is_attested_text(e, joined_syllable_range(syllables, 0, static_cast<std::size_t>(ua)), a, ua) &&
         is_attested_text(
             e, joined_syllable_range(syllables, static_cast<std::size_t>(ua), static_cast<std::size_t>(ua + ub)), b,
             ub);
}

// The prefixes of a rejected path that part from the chosen one.
void penalize_diverging_path_prefixes(TkxEngineState& e, const std::u16string& chosen, const std::u16string& rejected) {
  if (!e.dictionary.m_dictionary || count_path_segments(chosen) <= 1 || count_path_segments(rejected) <= 1) return;
  const std::vector<std::u16string> chosen_segments = trimmed_path_segments(chosen);
  const std::vector<std::u16string> rejected_segments = trimmed_path_segments(rejected);
  // A rejected path of two segments has no prefix that is at least two segments long and still
  // shorter than the whole, so there would be nothing to penalise.
  if (chosen_segments.empty() || rejected_segments.size() < 3) return;
  // Counts the leading segments both paths share. With A B C chosen and A D E F rejected, m is 1,
  // so the loop below penalises A D and A D E. The single A is skipped as too short, and the full
  // rejected path is left to the caller, which records it under the whole lookup key.
  std::size_t m = 0;
  while (m < chosen_segments.size() && m < rejected_segments.size() &&
         same_text_ascii_ci(chosen_segments[m], rejected_segments[m]))
    ++m;
  std::u16string prefix;
  for (std::size_t length = 1; length < rejected_segments.size(); ++length) {
    if (!prefix.empty()) prefix += u'\u0003';
    prefix += rejected_segments[length - 1];
    // The skip comes after the segment was appended; skipping earlier would leave the longer
    // prefixes without their beginning.
    if (length < 2 || length <= m) continue;
    // Both penalties are stored under the pair of query and prefix, so a prefix without a query of
    // its own has to be passed by.
    const std::u16string query = get_path_query_prefix(e, prefix);
    if (query.empty()) continue;
    // The penalty goes to the session memory and to the dictionary alike; the two records are kept
    // in step.
    record_session_query_path_penalty(e, query, prefix);
    e.dictionary.m_dictionary->record_query_segment_path_penalty(query, prefix);
  }
}

// The complete row the user saw first for this composition, with its index
// in the list (-1 when the page made it): the first page's top once that
// page was shown, since page passes may put another row first than the
// list's front; the list's front when no page was shown. False when a
// partial led the shown page, or when no such row is known.
bool passed_over_top(TkxEngineState& e, std::int32_t index, TkxCandidate& top, std::int32_t& top_index) {
  const TkxVisibleCacheState& v = e.visible;
  const TkxCandidateList& list = e.candidates.m_candidates;
  // The note about the first page counts only if it was taken for the present composition and
  // lookup key. The key must also be non-empty, or two empty keys would pass as a match.
  const bool shown = same_text_ascii_ci(v.m_first_page_top_composition_text, e.composition.m_composition_text) &&
                     same_text_ascii_ci(v.m_first_page_top_lookup_key, e.last_lookup.m_last_lookup_key) &&
                     !v.m_first_page_top_lookup_key.empty();
  if (!shown) {
    // Index 0 means the user took the front row, so nothing was passed over, and -1 gives no
    // position to compare with.
    if (index < 1 || list.empty()) return false;
    top = list.front();
    top_index = 0;
    return true;
  }
  if (index < 0 || v.m_first_page_top_text.empty()) return false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Rows with a comment are skipped, so a partial with the same text is not mistaken for the
    // complete row.
    if (!list[i].comment.empty() || trim(list[i].text) != v.m_first_page_top_text) continue;
    top = list[i];
    top_index = static_cast<std::int32_t>(i);
    return true;
  }
  // Reached when no complete row of the list carries the noted text. The page cache can still
  // supply the row, but only while it holds page 0 and its first entry is that same text.
  if (v.m_visible_candidates_cache_valid && v.m_visible_candidates_cache_page_index == 0 &&
      !v.m_visible_candidates_cache.empty() &&
      trim(v.m_visible_candidates_cache.front().text) == v.m_first_page_top_text) {
    top = v.m_visible_candidates_cache.front();
    top_index = -1;
    return true;
  }
  return false;
}

// The user chose c over the top: the top is penalised when it did not lead
// clearly or has little to show for itself.
void penalize_passed_over_top(TkxEngineState& e, const TkxCandidate& c, std::int32_t index, const std::u16string& path,
                              bool locked, bool exact_completion) {
  if (is_candidate_fuzzy(e, c) || e.last_lookup.m_last_lookup_key.empty() || exact_completion) return;
  TkxCandidate top;
  std::int32_t top_index = 0;
  if (!passed_over_top(e, index, top, top_index)) return;
  // Only two complete rows with different texts can be set against each other: a partial answers
  // just a part of the key, and texts that differ only in outer blanks are the same choice. A
  // locked choice is no evidence against the top either.
  if (!top.comment.empty() || !c.comment.empty() || top.text.empty() || c.text.empty() || top.text == c.text ||
      trim(top.text) == trim(c.text) || locked)
    return;
  const std::int32_t r_top = candidate_rank_score(e, top);
  const std::int32_t r_c = candidate_rank_score(e, c);
  const std::int32_t k_top = candidate_confidence_rank(e, top);
  const std::int32_t k_c = candidate_confidence_rank(e, c);
  // One of these signs is enough. For scores of 1000 and 850 the lead is 150, within 160, so the
  // top is penalised; at 1000 and 800 the lead is 200 and another sign has to decide. A chosen row
  // that scores higher gives a negative lead and passes too. The subtraction is done in 64 bits so
  // that extreme scores cannot overflow.
  const bool weak_top = k_c < k_top || static_cast<std::int64_t>(r_top) - r_c <= 160 ||
                        is_runtime_chain_candidate(e, top) ||
                        (top.source == cs_rule && !top.has_dict_weight && !is_runtime_pattern_candidate(e, top) &&
                         !is_runtime_redup_candidate(e, top));
  if (!weak_top || !e.dictionary.m_dictionary) return;
  e.dictionary.m_dictionary->record_candidate_penalty(e.last_lookup.m_last_lookup_key, top.text);
  std::u16string top_path = get_candidate_segment_path(e, top, top_index);
  if (top_path.empty() && top.comment.empty()) top_path = infer_candidate_segment_path(e, top.text);
  // Path penalties need two different paths of several segments each. With a single segment on
  // either side there is no split to compare, and the text penalty recorded above is all that is
  // kept.
  if (!path.empty() && !top_path.empty() && path != top_path && count_path_segments(path) > 1 &&
      count_path_segments(top_path) > 1) {
    penalize_diverging_path_prefixes(e, path, top_path);
    record_session_query_path_penalty(e, e.last_lookup.m_last_lookup_key, top_path);
    e.dictionary.m_dictionary->record_query_segment_path_penalty(e.last_lookup.m_last_lookup_key, top_path);
  }
}

// Picks, among the list's partials, the longest one that begins with the
// chosen partial and still covers the composition; -1 without one.
std::int32_t best_extending_partial(TkxEngineState& e, const TkxCandidateList& list, std::size_t limit,
                                    const std::u16string& head_text, std::int32_t h, std::int32_t total) {
  // The total is the chosen head's units plus the syllables it left open. For a head of 2 with 3
  // open, total 5, a row of 3 units with 2 open passes, and one of 4 with 1 open beats it. Equal
  // lengths are decided by score, and on a full tie the earlier row stays. Complete rows have no
  // comment and are never picked.
  std::int32_t best = -1;
  std::int32_t best_units = 0;
  for (std::size_t i = 0; i < list.size() && i < limit; ++i) {
    const TkxCandidate& candidate = list[i];
    const std::u16string comment = normalize_lookup_key(trim_view(candidate.comment));
    if (comment.empty()) continue;
    const std::u16string text = trim(candidate.text);
    const std::int32_t u = count_text_units(e, text);
    const std::int32_t t2 = count_key_syllables(e, comment, false);
    if (u <= h || t2 <= 0 || u + t2 != total || !starts_with(text, head_text)) continue;
    if (best < 0 || u > best_units ||
        (u == best_units && candidate.score > list[static_cast<std::size_t>(best)].score)) {
      best = static_cast<std::int32_t>(i);
      best_units = u;
    }
  }
  return best;
}

}  // namespace

// A stored fuzzy cost counts only while fuzzy matching is active in the settings, so the same
// candidate can be fuzzy under one configuration and not under another.
bool is_candidate_fuzzy(const TkxEngineState& e, const TkxCandidate& candidate) {
  return e.settings.m_config.fuzzy_pinyin_active() && candidate.fuzzy_cost > 0;
}

// Base and user entries are asked first and settle the matter without regard to the unit count.
// Otherwise a complete row of the exact lookup must equal the text, ignoring ASCII case, and have
// the given number of units. Without a dictionary, a key or a text the answer is false, which
// callers treat as not attested.
bool is_attested_text(TkxEngineState& e, const std::u16string& key, const std::u16string& text, std::int32_t units) {
  if (!e.dictionary.m_dictionary || key.empty() || text.empty()) return false;
  if (e.dictionary.m_dictionary->is_base_entry(key, text) || e.dictionary.m_dictionary->is_user_entry(key, text))
    return true;
  TkxCandidateList exact;
  if (!e.dictionary.m_dictionary->lookup_exact_full_pinyin(key, exact)) return false;
  for (const TkxCandidate& entry : exact) {
    if (is_partial(entry)) continue;
    const std::u16string entry_text = trim(entry.text);
    if (same_text_ascii_ci(entry_text, text) && count_text_units(e, entry_text) == units) return true;
  }
  return false;
}

// Turns the page selection into a candidate and its index in the list, or -1 when it has no known
// place there. If the caller wants the visible row and the page cache still matches, the cached
// row is returned as it is, with no reordering. Otherwise the list is read and then compared with
// the page. The result is false only when a matching cache has no row at the selection.
bool fetch_selected_candidate(TkxEngineState& e, TkxCandidate& candidate, bool use_visible,
                              std::int32_t& source_index) {
  clamp_page_selection(e);
  const std::int32_t p = effective_page_size(e);
  if (use_visible && visible_cache_matches(e, p)) {
    const std::int32_t s = e.paging.m_selected_index;
    if (s >= 0 && static_cast<std::size_t>(s) < e.visible.m_visible_candidates_cache.size()) {
      candidate = e.visible.m_visible_candidates_cache[static_cast<std::size_t>(s)];
      source_index = visible_source_index(e, s);
      return true;
    }
    source_index = -1;
    return false;
  }

  // Must run before the index is used, since it can bring another row to the front, and index 0
  // then means that row.
  promote_attested_partial_head(e);
  // Page 2 with 5 rows a page and selection 3 gives 2 * 5 + 3 = 13. The 64-bit product keeps a
  // large page index from overflowing before the range check.
  const std::int64_t i = static_cast<std::int64_t>(e.paging.m_page_index) * p + e.paging.m_selected_index;
  if (i >= 0 && static_cast<std::size_t>(i) < e.candidates.m_candidates.size()) {
    candidate = e.candidates.m_candidates[static_cast<std::size_t>(i)];
    source_index = static_cast<std::int32_t>(i);
    if (use_visible) {
      const TkxCandidateList page = get_candidates(e);
      if (e.paging.m_selected_index >= 0 && static_cast<std::size_t>(e.paging.m_selected_index) < page.size()) {
        const TkxCandidate& shown = page[static_cast<std::size_t>(e.paging.m_selected_index)];
        const std::int32_t vi = visible_source_index(e, e.paging.m_selected_index);
        if (vi >= 0) source_index = vi;
        const bool other_text = !same_text_ascii_ci(trim_view(shown.text), trim_view(candidate.text));
        if (other_text || !same_text_ascii_ci(trim_view(shown.comment), trim_view(candidate.comment))) {
          // The user chose what the page showed.
          candidate = shown;
          // The shown row differs from the list's row and has no source of its own, so keeping i
          // would tie it to another candidate's segment path.
          if (vi < 0) source_index = -1;
          return true;
        }
      }
    }
    TkxCandidate alternative;
    // Reached when the page agrees with the list, when the caller did not ask for the visible row,
    // or when the selection lies outside the page. The replacement is the page's first row, hence
    // the lookup of row 0.
    if (prefer_attested_partial(e, candidate, alternative)) {
      candidate = alternative;
      source_index = visible_source_index(e, 0);
    }
    return true;
  }

  // Choosing with nothing listed commits what was typed.
  source_index = -1;
  candidate = TkxCandidate{};
  candidate.text = display_or_composition(e);
  return true;
}

// Swaps a partial in first place for a longer one that begins with the same text and covers the
// same total: a head of 2 units with 2 syllables open may give way to 3 units with 1 open. The
// first 12 rows of the list are tried, then a dictionary lookup of the whole key. Candidate and
// path are changed in place, and both stay as they were when nothing longer is found.
void extend_partial_before_punctuation(TkxEngineState& e, TkxCandidate& candidate, std::u16string& segment_path) {
  if (e.paging.m_page_index != 0 || e.paging.m_selected_index != 0 || !is_partial(candidate)) return;
  const std::u16string head_text = trim(candidate.text);
  const std::int32_t h = count_text_units(e, head_text);
  const std::int32_t t = count_key_syllables(e, normalize_lookup_key(trim_view(candidate.comment)), false);
  if (candidate.text.empty() || h <= 0 || t <= 0) return;
  const std::int32_t total = h + t;

  const std::int32_t best = best_extending_partial(e, e.candidates.m_candidates, 12, head_text, h, total);
  if (best >= 0) {
    candidate = e.candidates.m_candidates[static_cast<std::size_t>(best)];
    segment_path = get_candidate_segment_path(e, candidate, best);
    return;
  }
  const std::u16string key = normalize_lookup_key(e.composition.m_composition_text);
  if (!e.dictionary.m_dictionary || key.empty()) return;
  TkxCandidateList looked_up;
  e.dictionary.m_dictionary->lookup(key, looked_up);
  const std::int32_t found = best_extending_partial(e, looked_up, looked_up.size(), head_text, h, total);
  if (found < 0) return;
  candidate = looked_up[static_cast<std::size_t>(found)];
  // The looked-up row has no place in the list, and the old path described the shorter head, so it
  // must not travel with the new text.
  segment_path.clear();
}

// True locks the choice against being learned as a word. A partial is exempt from the first two
// tests, but a chain without a segment path is still judged by the length and characters of the
// whole text.
bool learning_suppressed(TkxEngineState& e, const TkxCandidate& candidate) {
  if (candidate.display_kind == cdk_lm_compound && !is_partial(candidate)) return true;
  if (is_two_part_attested_composite(e, candidate)) return true;
  if (is_runtime_chain_candidate(e, candidate) && get_candidate_segment_path(e, candidate, -1).empty()) {
    // Text confirmed earlier counts as well: 2 confirmed units and a chain of 2 make 4, which is
    // long enough. Each unit must then be a single UTF-16 unit outside ASCII; one letter or
    // surrogate pair is enough to suppress learning.
    const std::u16string whole = e.confirmed.m_confirmed_text + candidate.text;
    if (count_text_units(e, whole) < 4) return true;
    for (const std::u16string& unit : split_text_units(e, whole))
      if (unit.size() != 1 || unit[0] < 0x80) return true;
  }
  return false;
}

// Handles text that ends in letters still to be converted. For 你h typed as nih, the cut falls
// after 你: the head is handed on as the choice and h goes into working out the remaining text. On
// false nothing has been changed, so the caller can go on with the candidate as a whole.
bool confirm_mixed_candidate_head(TkxEngineState& e, const std::u16string& text) {
  std::size_t cut = text.size();
  while (cut > 0 && is_ascii_letter(text[cut - 1])) --cut;
  const std::u16string letters = text.substr(cut);
  const std::u16string head = text.substr(0, cut);
  if (letters.empty() || head.empty()) return false;
  // A head of ASCII alone, such as digits before letters, is not a converted head and is left to
  // the normal commit.
  if (std::none_of(head.begin(), head.end(), [](char16_t ch) { return ch > 0x7F; })) return false;
  const std::u16string key = normalize_lookup_key(e.composition.m_composition_text);
  // The sizes are compared first because the unsigned subtraction would wrap for a shorter key and
  // substr would throw.
  if (key.size() < letters.size() || !same_text_ascii_ci(key.substr(key.size() - letters.size()), letters))
    return false;
  learn_candidate_choice(e, head, partial_remaining_text(e, head, letters), u"", false,
                         shuangpin_raw_tail_after(e, head), false, false);
  return true;
}

// Recognises a known word of 2 or 3 syllables with a trailing particle, as long as the whole is
// not an entry itself. For a key of 3 syllables, n is 2: the text needs 3 units, the last must be
// the particle's character, and the first two must be a base or user entry under the head key.
bool is_particle_composite(TkxEngineState& e, const std::u16string& key, const TkxCandidate& candidate) {
  if (!e.dictionary.m_dictionary || candidate.source != cs_rule || is_partial(candidate)) return false;
  const std::u16string k = normalize_lookup_key(key);
  const std::u16string text = trim(candidate.text);
  if (k.empty() || text.empty() || !is_full_pinyin_key(e, k)) return false;
  if (e.dictionary.m_dictionary->is_base_entry(k, text) || e.dictionary.m_dictionary->is_user_entry(k, text))
    return false;
  std::u16string particle_key, particle_char, head_key;
  if (!split_trailing_particle(e, k, particle_key, particle_char, head_key)) return false;
  const std::int32_t n = count_key_syllables(e, head_key, false);
  if (n != 2 && n != 3) return false;
  const TkxStringArray units = split_text_units(e, text);
  if (static_cast<std::int32_t>(units.size()) != n + 1 || !same_text_ascii_ci(trim_view(units.back()), particle_char))
    return false;
  std::u16string word;
  for (std::size_t i = 0; i + 1 < units.size(); ++i) word += units[i];
  return e.dictionary.m_dictionary->is_base_entry(head_key, word) ||
         e.dictionary.m_dictionary->is_user_entry(head_key, word);
}

// Takes the first branch that fits: direct commits, then a partial with its rest in letters, then
// mixed text, and last the pending commit with its learning decision. The result is true on each
// path, so it does not tell whether the composition is finished; after a category code or a
// partial, it goes on.
bool commit_selected_candidate(TkxEngineState& e, const TkxCandidate& c, std::int32_t source_index) {
  if (c.source == cs_wubi) {
    set_direct_commit(e, c.text);
    return true;
  }
  if (c.source == cs_quick_input) {
    // A reference, not a copy: once the composition is overwritten below it shows the new text, so
    // the test for an empty rest has to come first.
    const std::u16string& display = e.composition.m_composition_display_text;
    if (e.m_quick_input.kind == qik_symbols && strip_quick_input_prefix(display).empty()) {
      // A category code: the chosen entry opens its symbol list.
      e.composition.m_composition_text = c.text;
      e.composition.m_composition_display_text = c.text;
      // Comes after the last use of c in this branch, because a candidate that refers into the
      // engine's list may not outlive the refresh.
      refresh_candidates(e);
      return true;
    }
    // The text is worked out again with the present local time, so what is committed can differ
    // from what the row showed.
    const std::u16string t = refresh_quick_input_commit_text(
        display, c, e.m_quick_input.generated, e.settings.m_config.traditional_script(), local_time_now());
    set_direct_commit(e, t);
    return true;
  }

  std::u16string path = get_candidate_segment_path(e, c, source_index);
  const bool fuzzy = is_candidate_fuzzy(e, c);
  // A partial whose comment holds anything but ASCII letters goes on below, where its comment
  // keeps it out of the tests meant for complete rows.
  if (is_partial(c) && comment_is_ascii_letters(c.comment)) {
    if (path.empty()) path = infer_candidate_segment_path(e, c.text);
    learn_candidate_choice(e, c.text, partial_remaining_text(e, c.text, c.comment), path, true,
                           shuangpin_raw_tail_after(e, c.text), !fuzzy, fuzzy);
    return true;
  }
  // On true the head has already been handed to learning, so no pending commit may follow for the
  // same choice.
  if (confirm_mixed_candidate_head(e, c.text)) return true;

  bool locked = learning_suppressed(e, c);
  bool short_choice = false;
  const std::u16string trimmed_text = trim(c.text);
  if (c.source == cs_rule && trim_view(c.comment).empty() && e.short_phrase.m_short_phrase_texts.size() > 1) {
    // The stored key begins with composition, zero character, lookup key, zero character. The
    // closing zero stops a lookup key of ni from matching one stored for nihao. The zeros are
    // appended as characters because a string literal would end at the first of them.
    const std::u16string expected =
        e.composition.m_composition_text + u'\u0000' + e.last_lookup.m_last_lookup_key + u'\u0000';
    if (starts_with(e.short_phrase.m_short_phrase_key, expected))
      short_choice =
          std::find(e.short_phrase.m_short_phrase_texts.begin() + 1, e.short_phrase.m_short_phrase_texts.end(),
                    trimmed_text) != e.short_phrase.m_short_phrase_texts.end();
  }
  // Choosing another short phrase overrides the lock and skips the two composite gates below, but
  // a fuzzy match or an exact completion still prevents learning.
  if (short_choice) locked = false;
  const bool exact_completion = is_short_exact_lexicon_completion_text(e, e.last_lookup.m_last_lookup_key, c.text) &&
                                trim_view(c.comment).empty();
  if (path.empty() && c.comment.empty()) path = infer_candidate_segment_path(e, c.text);

  // The two gates that follow can only take the permission away; the single-character rule after
  // them can give it back, though never to a fuzzy choice.
  bool allow = !(fuzzy || locked || exact_completion);
  if (allow && !short_choice && is_particle_composite(e, e.last_lookup.m_last_lookup_key, c)) allow = false;
  if (allow && !short_choice && has_other_weighted_phrase_candidate(e, c.text) &&
      is_char_composed_candidate(e, e.last_lookup.m_last_lookup_key, c))
    allow = false;
  // An explicitly chosen single character that reads as the key is learned.
  if (!fuzzy && !allow && e.dictionary.m_dictionary && trim_view(c.comment).empty() && is_single_char(c.text) &&
      !e.last_lookup.m_last_lookup_key.empty() &&
      e.dictionary.m_dictionary->single_char_matches_pinyin(e.last_lookup.m_last_lookup_key, c.text))
    allow = true;

  // Runs before the pending commit is set, while lookup key, list and page still describe this
  // choice. It is given the lock and not the permission, so a choice that a gate above kept from
  // being learned can still count against the top.
  penalize_passed_over_top(e, c, source_index, path, locked, exact_completion);

  TkxPendingCommitArgs args;
  args.text = c.text;
  args.allow_learning = allow;
  args.segment_path = path;
  args.explicit_choice = true;
  args.literal_choice = !fuzzy;
  args.fuzzy_choice = fuzzy;
  // Kept apart from allow_learning because the two can disagree: a single character that reads as
  // the key may be allowed although locked, and a fuzzy choice is disallowed without being locked.
  args.learning_locked = locked || exact_completion;
  args.selected_short_phrase = short_choice;
  set_pending_commit(e, args);
  return true;
}

}  // namespace kx
