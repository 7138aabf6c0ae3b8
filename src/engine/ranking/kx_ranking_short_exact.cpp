/*
 * Rebuilds the ranked list for queries of one to six syllables when there is exact, fuzzy, prefix,
 * particle or leading-word evidence. One state object is carried through the run: lookups and
 * flags fill it, trusted entries are collected into it, missing texts are appended to the list,
 * and each row then becomes a rank item. The items are sorted, adjusted by the promotion steps and
 * written back as list and paths together. A false result means that no ranking took place, though
 * fuzzy rows may already have been merged into the list.
 */
#include "engine/ranking/kx_ranking_short_exact.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_short_exact_additions.h"
#include "engine/ranking/kx_ranking_short_exact_items.h"
#include "engine/ranking/kx_ranking_short_exact_order.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

// Used twice for predicted prefixes: rows from index 90 on are ranked only if they are prefix
// words, and the finished list is cut to 90.
constexpr std::size_t kPredictedPrefixItems = 90;

// Merges the fuzzy entries behind the list; every row keeps the segment path
// it had (a row the merge dropped as a repeat takes its path away with it),
// and the fuzzy rows added get none.
void merge_fuzzy_entries(const TkxRankingServices& e, const TkxCandidateList& fuzzy) {
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  TkxStringMap<std::size_t> first_row;
  // emplace keeps the first index for a repeated key, so a merged row gets the path of the
  // earliest row with that key.
  for (std::size_t i = 0; i < list.size(); ++i) first_row.emplace(candidate_merge_key(list[i]), i);
  TkxCandidateList merged = e.merge_candidate_lists(list, fuzzy, 0);
  TkxStringArray merged_paths(merged.size());
  for (std::size_t i = 0; i < merged.size(); ++i) {
    auto it = first_row.find(candidate_merge_key(merged[i]));
    // The path list may be shorter than the row list; a row beyond its end keeps an empty path.
    if (it != first_row.end() && it->second < paths.size()) merged_paths[i] = paths[it->second];
  }
  // Both are replaced only now, since the merge reads the old list and the indices in first_row
  // point into the old paths.
  list = std::move(merged);
  paths = std::move(merged_paths);
}

void collect_exact_entries(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s) {
  // Dereferenced without a test; the caller has already returned if there is no provider.
  TkxDictionaryProvider& provider = *e.provider;
  const bool full_pinyin = e.is_full_pinyin_key(frame.query_key);
  for (const TkxCandidate& entry : s.exact_entries) {
    const std::u16string text = trim(entry.text);
    if (text.empty() || !trim_view(entry.comment).empty() || e.count_text_units(text) != frame.syllable_count) continue;
    if (!is_trusted_short_exact_entry(e, frame, entry, text)) continue;
    // For a full pinyin key the dictionary weight counts where there is one; otherwise the entry's
    // score takes its place.
    const std::int32_t weight = full_pinyin && entry.has_dict_weight ? entry.dict_weight : entry.score;
    const bool user = provider.is_user_entry(frame.query_key, text);
    if (!user) {
      // Only entries that are not the user's compete for the best choice. The sum is made in 64
      // bits and cut to INT32_MAX, so a large bonus cannot wrap round; on equal values the earlier
      // entry stays.
      const std::int64_t value = static_cast<std::int64_t>(weight) + e.strong_query_choice_bonus(frame.query_key, text);
      if (value > s.best_choice_value) {
        s.best_choice_value = static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX));
        s.best_choice_text = text;
      }
    }
    auto it = s.exact_weights.find(text);
    // A repeated text keeps its highest weight and the candidate that brought it, but its first
    // place in exact_order. With 300 and then 500 for one text, the order holds it once and the
    // weight is 500.
    if (it == s.exact_weights.end() || weight > it->second) {
      if (it == s.exact_weights.end()) s.exact_order.push_back(text);
      s.exact_weights[text] = weight;
      TkxCandidate copy = entry;
      copy.text = text;
      copy.comment.clear();
      s.exact_candidates[text] = std::move(copy);
    }
    if (user) {
      // Assignment overrides the false that a closed pair has stored for its text, while emplace
      // in the other branch never turns a true back into false.
      s.user_exact_texts[text] = true;
      s.has_user_exact = true;
    } else {
      s.user_exact_texts.emplace(text, false);
    }
  }
}

void write_final_notes(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxShortExactRankState& s) {
  if (!e.mode.debug_mode) return;
  if (!s.rank_items.empty()) {
    const TkxShortExactRankItem& top = s.rank_items.front();
    append_display_debug_note(e, u"seranktop=" + trim(top.candidate.text) + u"/" + int_to_text(top.category) + u"/" +
                                     (top.actual_full_exact ? u"1" : u"0") + u"/" +
                                     (top.decisive_transition_override ? u"1" : u"0"));
  }
  append_display_debug_note(e, u"shortexact=1");
  if (!frame.short_no_context_text.empty())
    e.note_lookup_debug(u" shortnoctx=" + frame.short_no_context_text + u":" +
                        int_to_text(frame.short_no_context_value));
}

}  // namespace

void append_display_debug_note(const TkxRankingServices& e, const std::u16string& note) {
  if (!e.mode.debug_mode) return;
  e.note_lookup_debug_word(note);
}

void mark_short_exact_step(const TkxRankingServices& e, TkxShortExactRankState& s, const char16_t* label) {
  if (!e.mode.debug_mode) return;
  const std::uint64_t now = current_clock().now_ms();
  // A clock that went backwards gives 0 instead of a huge unsigned difference. The tick then moves
  // on, so a label shows only the time since the mark before it and has to be set after the work
  // it names.
  const std::uint64_t elapsed = now >= s.step_tick ? now - s.step_tick : 0;
  append_display_debug_note(e, u"se_" + std::u16string(label) + u"=" + int_to_text(static_cast<std::int64_t>(elapsed)));
  s.step_tick = now;
}

bool short_exact_ranking_allowed(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (trim_view(e.confirmed.m_confirmed_text).empty() && e.confirmed.m_confirmed_segments.empty()) return true;
  // Once something is confirmed, the ranking is normally held back. One syllable under fuzzy rules
  // is let through, and so are two syllables under the condition below.
  if (display_fuzzy_rules_active(e) && frame.syllable_count == 1 && e.last_lookup.m_last_lookup_syllable_count == 1)
    return true;
  if (frame.syllable_count != 2) return false;
  const std::u16string first = query_span_key(frame, 0, 1);
  TkxCandidateList entries;
  if (first.empty() || !lookup_exact_or_plain_cached(e, first, entries)) return false;
  std::int32_t singles = 0;
  for (const TkxCandidate& entry : entries) {
    const std::u16string t = trim(entry.text);
    if (t.empty() || !trim_view(entry.comment).empty() || e.count_text_units(t) != 1) continue;
    // The first syllable must have at least twelve one-character entries without a comment; the
    // loop stops at the twelfth.
    if (++singles >= 12) return true;
  }
  return false;
}

bool closed_particle_pair_candidate(const TkxRankingServices& e, TkxPageFrame& frame, TkxCandidate& out) {
  // Reset first, so a false result leaves an empty candidate and nothing from an earlier call.
  out = TkxCandidate();
  if (frame.syllable_count != 2 || frame.query_parse.size() != 2 || !e.is_full_pinyin_key(frame.query_key))
    return false;
  const std::u16string question = e.mode.traditional_script() ? u"嗎" : u"吗";
  struct Row {
    const char16_t* key;
    std::u16string text;
    std::int32_t weight;
  };
  // The whole key must match, not just its ending: dema gives 的吗 with 860, or 的嗎 in traditional
  // script.
  const Row rows[] = {
      {u"dema", u"的" + question, 860}, {u"deba", u"的吧", 760}, {u"dele", u"的了", 240},
      {u"dehao", u"得好", 760},         {u"leba", u"了吧", 760}, {u"lema", u"了" + question, 860},
  };
  for (const Row& row : rows) {
    if (!same_text_ascii_ci(frame.query_key, row.key)) continue;
    out.text = row.text;
    out.score = row.weight;
    out.source = cs_rule;
    out.has_dict_weight = true;
    out.dict_weight = row.weight;
    return true;
  }
  return false;
}

bool load_short_prefix_completions(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s) {
  if (!s.prefix_completions_loaded) {
    // Set before the lookup, so a lookup that finds nothing is not repeated when a later step asks
    // again with the same state.
    s.prefix_completions_loaded = true;
    s.prefix_completions.clear();
    // Completions already held for this key are reused, even if there are none; the provider is
    // asked only for another key.
    if (same_text_ascii_ci(frame.query_key, e.short_query.m_short_exact_lexicon_completion_query)) {
      s.prefix_completions = e.short_query.m_short_exact_lexicon_completion_candidates;
    } else if (e.provider && !e.provider->lookup_full_pinyin_prefix(frame.query_key, s.prefix_completions)) {
      s.prefix_completions.clear();
    }
  }
  return !s.prefix_completions.empty();
}

bool is_predicted_word_length(const TkxPageFrame& frame, std::int32_t length) {
  if (length <= 0) return false;
  // Up to three syllables the word must have one character for each; for four syllables only a
  // three-character word counts, and beyond that none does.
  if (frame.syllable_count >= 1 && frame.syllable_count <= 3) return length == frame.syllable_count;
  return frame.syllable_count == 4 && length == 3;
}

bool has_full_length_prefix_word(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s) {
  // Four syllables are turned away here, so the three-character case of is_predicted_word_length
  // plays no part in this test.
  if (frame.syllable_count > 3 || !load_short_prefix_completions(e, frame, s)) return false;
  for (const TkxCandidate& c : s.prefix_completions) {
    const std::u16string t = trim(c.text);
    if (!t.empty() && trim_view(c.comment).empty() && is_predicted_word_length(frame, e.count_text_units(t)))
      return true;
  }
  return false;
}

bool has_particle_tail_word(const TkxRankingServices& e, TkxPageFrame& frame) {
  std::u16string particle, particle_char, head;
  if (!e.split_trailing_particle(frame.query_key, particle, particle_char, head)) return false;
  if (same_text_ascii_ci(particle, u"a") || head.empty() || particle_char.empty()) return false;
  const std::int32_t h = e.count_key_syllables(head, false);
  // The head must have two or three syllables, so a single character before a particle is no
  // evidence.
  if (h < 2 || h > 3) return false;
  TkxCandidateList entries;
  if (!lookup_exact_display_cached(e, head, entries)) return false;
  // Only the first eight entries of the head are considered.
  const std::size_t n = std::min<std::size_t>(entries.size(), 8);
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string t = trim(entries[i].text);
    if (!trim_view(entries[i].comment).empty() || t.empty() || e.count_text_units(t) != h) continue;
    // A word that already ends in the particle's character is passed over, as it would double it;
    // 实验 before 了 counts. Both strings are known to be non-empty here, which size() - 1 relies on.
    if (!same_text_ascii_ci(t.substr(t.size() - 1), particle_char.substr(particle_char.size() - 1))) return true;
  }
  return false;
}

bool has_leading_exact_word(const TkxRankingServices& e, TkxPageFrame& frame, const TkxShortExactRankState& s) {
  const std::u16string& key = frame.query_key;
  // Reads particle_tail_found, so has_particle_tail_word must have run before: a query explained
  // by its particle needs no leading word.
  if (frame.syllable_count != 3 || !e.is_full_pinyin_key(key) || s.particle_tail_found) return false;
  // The length test comes first and keeps the subtraction from wrapping on short keys.
  if (key.size() > 5 && same_text_ascii_ci(std::u16string_view(key).substr(key.size() - 5), u"dehao")) return false;
  std::u16string head_key, head_text, tail_key;
  std::int32_t split = 0;
  if (e.split_short_three_exact_pair(key, frame.syllable_count, head_key, head_text, tail_key, split)) return false;
  // With three syllables the loop runs once, for the first two; one two-character entry without a
  // comment is enough.
  for (std::int32_t n = frame.syllable_count - 1; n >= 2; --n) {
    const std::u16string span = query_span_key(frame, 0, n);
    TkxCandidateList entries;
    if (span.empty() || !lookup_exact_or_plain_cached(e, span, entries)) continue;
    for (const TkxCandidate& entry : entries) {
      const std::u16string t = trim(entry.text);
      if (!t.empty() && e.count_text_units(t) == n && trim_view(entry.comment).empty()) return true;
    }
  }
  return false;
}

bool is_trusted_short_exact_entry(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& entry,
                                  const std::u16string& text) {
  TkxDictionaryProvider* provider = e.provider;
  if (!provider || frame.query_key.empty() || text.empty()) return false;
  // The tests are alternatives, and the first that holds settles it. User entries and choices are
  // accepted whatever their weight.
  if (provider->is_user_entry(frame.query_key, text)) return true;
  const TkxStringMap<std::u16string>& session = e.session.m_session_query_latest_text;
  if (auto it = session.find(frame.query_key); it != session.end() && same_text_ascii_ci(trim_view(it->second), text))
    return true;
  if (e.is_latest_query_choice(text) || e.context_query_latest_choice_bonus(text) > 0) return true;
  if (provider->get_query_choice_bonus(frame.query_key, text) > 0) return true;
  if (provider->is_base_entry(frame.query_key, text)) return true;
  // The last resort is the weight: a rule entry with 160 is accepted, one with 159 is not.
  return entry.source == cs_rule && entry.has_dict_weight && entry.dict_weight >= 160;
}

bool apply_short_query_exact_display_ranking(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (!e.provider || frame.query_key.empty() || frame.syllable_count < 1 || frame.syllable_count > 6) return false;
  if (!short_exact_ranking_allowed(e, frame)) return false;
  // An apostrophe in any of these texts marks a syllable boundary set by hand, and such a query is
  // left to the order it has.
  if (has_apostrophe(e.composition.m_composition_text) || has_apostrophe(e.last_lookup.m_last_lookup_key) ||
      has_apostrophe(e.last_lookup.m_last_lookup_normalized_from))
    return false;
  TkxShortExactRankState s;
  s.step_tick = current_clock().now_ms();
  s.closed_pair_found = closed_particle_pair_candidate(e, frame, s.closed_pair_candidate);
  mark_short_exact_step(e, s, u"closed");
  s.exact_found = lookup_exact_display_cached(e, frame.query_key, s.exact_entries);
  // Drops whatever a failed lookup may have left, since collect_exact_entries reads the list
  // without looking at the flag.
  if (!s.exact_found) s.exact_entries.clear();
  if (display_fuzzy_rules_active(e)) {
    const std::u16string fuzzy_key = e.shuangpin_active() ? frame.query_key : display_query_text(e);
    s.fuzzy_found = e.provider->lookup_fuzzy_full_pinyin(fuzzy_key, s.fuzzy_entries);
    // Merged before the rows are ranked, so that fuzzy rows become rank items like the others.
    if (s.fuzzy_found) merge_fuzzy_entries(e, s.fuzzy_entries);
  }
  mark_short_exact_step(e, s, u"exact");
  s.prefix_word_found = has_full_length_prefix_word(e, frame, s);
  mark_short_exact_step(e, s, u"pred");
  s.particle_tail_found = has_particle_tail_word(e, frame);
  mark_short_exact_step(e, s, u"tail");
  s.leading_word_found = has_leading_exact_word(e, frame, s);
  // Cleared before the return below, so that a query without evidence does not keep the value of
  // an earlier run.
  frame.predicted_prefix = false;
  if (!s.exact_found && !s.fuzzy_found && !s.closed_pair_found && !s.prefix_word_found && !s.particle_tail_found &&
      !s.leading_word_found)
    return false;
  // Entered before the dictionary entries, so the pair comes first in exact_order, and an entry
  // with the same text replaces it only with a higher weight.
  if (s.closed_pair_found) {
    const std::u16string text = trim(s.closed_pair_candidate.text);
    s.exact_weights[text] = s.closed_pair_candidate.dict_weight;
    s.exact_candidates[text] = s.closed_pair_candidate;
    s.exact_order.push_back(text);
    s.user_exact_texts[text] = false;
  }
  collect_exact_entries(e, frame, s);
  mark_short_exact_step(e, s, u"collect");
  // Holds only if full-length prefix words are there and the key is not full pinyin; a closed pair
  // or a particle tail explains the key better and switches it off.
  frame.predicted_prefix =
      s.prefix_word_found && !e.is_full_pinyin_key(frame.query_key) && !s.closed_pair_found && !s.particle_tail_found;
  // Asked again because exact_found says only that the lookup returned something;
  // collect_exact_entries may have trusted none of it.
  const bool evidence =
      !s.exact_weights.empty() || s.fuzzy_found || s.prefix_word_found || s.particle_tail_found || s.leading_word_found;
  // Six syllables need a user entry for the whole key; fuzzy, prefix or rule evidence is not
  // enough at that length.
  if (!evidence || (frame.syllable_count > 5 && !s.has_user_exact)) return false;

  // The appending steps come before the ranking loop, as only rows on the list by then become rank
  // items.
  append_collected_short_exacts(e, frame, s);
  append_particle_tail_compositions(e, frame, s);
  append_head_word_partials(e, frame, s);
  append_prefix_completion_words(e, frame, s);
  append_short_pair_evidence_texts(e, frame, s);
  mark_short_exact_step(e, s, u"append");

  const TkxCandidateList& list = e.list;
  const TkxStringArray& paths = e.segment_paths.working_paths();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Rows behind the first 90 cost time and would mostly be cut at the end; prefix words are
    // still ranked, since sorting can lift them into the part that stays.
    if (frame.predicted_prefix && i >= kPredictedPrefixItems && s.prefix_word_texts.count(trim(list[i].text)) == 0)
      continue;
    const std::u16string path = i < paths.size() ? paths[i] : std::u16string();
    build_short_exact_rank_item(e, frame, s, list[i], path, static_cast<std::int32_t>(i));
  }
  mark_short_exact_step(e, s, u"rank");
  sort_short_exact_rank_items_local(s);
  mark_short_exact_step(e, s, u"sort");
  // Each promotion works on a sorted list, so the sort is repeated after a step that changed
  // something. This step reports through short_no_context_text, the next two through their result.
  promote_short_exact_without_context(e, frame, s);
  if (!frame.short_no_context_text.empty()) sort_short_exact_rank_items_local(s);
  mark_short_exact_step(e, s, u"nocontext");
  if (promote_document_context_exact(e, s)) sort_short_exact_rank_items_local(s);
  mark_short_exact_step(e, s, u"document");
  if (promote_context_pair_exact(e, frame, s)) sort_short_exact_rank_items_local(s);
  mark_short_exact_step(e, s, u"contextpair");
  // Comes after the last sort, so the order it makes is not undone.
  mix_single_syllable_fuzzy_exacts_local(e, frame, s);
  mark_short_exact_step(e, s, u"visible");
  if (frame.predicted_prefix && s.rank_items.size() > kPredictedPrefixItems) s.rank_items.resize(kPredictedPrefixItems);

  TkxCandidateList ranked;
  TkxStringArray ranked_paths;
  ranked.reserve(s.rank_items.size());
  ranked_paths.reserve(s.rank_items.size());
  for (TkxShortExactRankItem& item : s.rank_items) {
    // Copied and not moved, because write_final_notes still reads the first item after the lists
    // are replaced. Candidate and path are added in pairs to keep the two lists in step.
    ranked.push_back(item.candidate);
    ranked_paths.push_back(item.path);
  }
  e.ranked_list() = std::move(ranked);
  e.ranked_paths() = std::move(ranked_paths);
  write_final_notes(e, frame, s);
  return true;
}

}  // namespace kx
