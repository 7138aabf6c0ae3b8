/*
 * Narrows the chain states of one position to a bounded beam while holding places for those marked
 * baseline_lineage. reselect_lineage_states cuts a baseline list to at most six and marks them,
 * prune_chain_states cuts a list to the beam width, and merge_lineage_into_beam puts baseline
 * states ahead of a beam's own. The first two rank by char_lm_scores less a penalty for list
 * position, and go by list order when no scores come. Scores and ranks refer to the incoming
 * order, so sorting waits until the picks are made. Pruning can also record debug data about a
 * target text.
 */
#include "engine/chain/kx_chain_beam_pruning.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/kx_insertion_sort.h"
#include "common/kx_text.h"
#include "engine/chain/kx_chain_lattice.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {
namespace {

void order_states(std::vector<TExactChunkChainState>& states) { insertion_sort(states, chain_state_precedes); }

// One score per state: whole-text scores at position 0, suffix scores later.
bool char_lm_scores(TkxChunkChainSearchContext& sc, const std::vector<TExactChunkChainState>& states,
                    std::int32_t position, TkxIntArray& scores) {
  scores.clear();
  if (!sc.provider()) return false;
  TkxStringArray texts;
  texts.reserve(states.size());
  for (const TExactChunkChainState& s : states) texts.push_back(trim(s.text));
  // The size check lets adjusted index scores by state; a short or long answer counts as no scores
  // at all.
  return sc.evidence.char_lm_scores(texts, scores, position == 0 ? 0 : 1, u"") && scores.size() == states.size();
}

// Each place down the list costs 20 points: a score of 500 at rank 3 becomes 440 and still beats
// 430 at rank 0. The sum is done in 64 bits, so a long list cannot overflow it.
std::int64_t adjusted(const TkxIntArray& scores, std::size_t index, std::int64_t rank) {
  return std::int64_t{scores[index]} - 20 * rank;
}

// Records the longest target suffix, in text units, that some state matches in full, in one field
// before pruning and another after it. Comparing the two shows whether pruning dropped the target.
void note_target_in_beam(TkxChunkChainSearchContext& sc, const std::vector<TExactChunkChainState>& states,
                         std::int32_t position, bool after_pruning) {
  const std::u16string& target = sc.debug->m_debug_target_recall_text;
  if (target.empty()) return;
  // The states cover the text from position on, so only the target's tail can match: for 中国人民 at
  // position 2 that is 人民. A position past the end gives an empty suffix, as substr would throw
  // there.
  const std::u16string suffix =
      static_cast<std::size_t>(position) < target.size() ? target.substr(static_cast<std::size_t>(position)) : u"";
  const std::int32_t u = count_text_units(suffix);
  for (const TExactChunkChainState& s : states) {
    if (!same_text_ascii_ci(trim_view(s.text), suffix)) continue;
    std::int32_t& field =
        after_pruning ? sc.debug->m_debug_target_chain_beam_syllable : sc.debug->m_debug_target_chain_prebeam_syllable;
    field = std::max(field, u);
    // One match is enough, since further matches would record the same count.
    return;
  }
}

// Adds one debug row per state, so states must still be in scoring order and hold their text.
// selected needs an entry for each state, while a missing score is written as 0.
void capture_beam_state_debug_rows(TkxChunkChainSearchContext& sc, const std::vector<TExactChunkChainState>& states,
                                   const std::vector<bool>& selected, const TkxIntArray& scores, std::int32_t position,
                                   const std::vector<TExactChunkChainState>& baseline) {
  // prune_chain_states copies taken states instead of moving them under this same condition. The
  // two must change together, or rows would be built from moved-from states.
  if (!sc.debug->m_debug_capture_long_beam_states || sc.debug->m_debug_target_recall_text.empty()) return;
  const std::u16string& target = sc.debug->m_debug_target_recall_text;
  const std::u16string suffix =
      static_cast<std::size_t>(position) < target.size() ? target.substr(static_cast<std::size_t>(position)) : u"";
  for (std::size_t i = 0; i < states.size(); ++i) {
    const TExactChunkChainState& s = states[i];
    TkxLongBeamStateDebug row;
    row.position = position;
    row.input_syllable_count = sc.syllable_count;
    row.first_chunk_query_key = s.first_chunk_query_key;
    row.original_rank = static_cast<std::int32_t>(i) + 1;
    row.base_score = s.score;
    row.char_lm_score = i < scores.size() ? scores[i] : 0;
    row.word_lm_head_bonus = chain_head_lm_bonus(sc, s, position);
    TLongWordLmBoundaryStats stats;
    row.word_lm_full_bonus = collect_word_lm_boundary_stats(sc, s, position, stats);
    row.word_lm_boundary_count = stats.boundary_count;
    // A minimum still at kx_chain_missing_segments is reported as 0 rather than as a bonus.
    row.word_lm_min_bonus = stats.min_bonus == kx_chain_missing_segments ? 0 : stats.min_bonus;
    row.word_lm_max_bonus = stats.max_bonus;
    row.word_lm_first_bonus = stats.first_bonus;
    row.word_lm_last_bonus = stats.last_bonus;
    row.word_lm_supported_count = stats.supported_count;
    row.word_lm_strong_count = stats.strong_count;
    row.word_lm_trigram_count = stats.trigram_count;
    row.word_lm_zero_count = stats.zero_count;
    row.segments = s.segments;
    for (const std::u16string& piece : split_text(s.path, kx_chain_path_separator))
      if (count_text_units(trim_view(piece)) == 1) ++row.single_segments;
    row.first_chunk_units = count_text_units(s.first_chunk_text);
    row.first_chunk_exact_rank = s.first_chunk_exact_rank;
    row.first_chunk_raw_weight = s.first_chunk_raw_weight;
    row.first_chunk_top_weight = s.first_chunk_top_weight;
    // With a top weight of 900 and a raw weight of 700 the gap is 200; a raw weight above the top
    // gives 0.
    row.first_chunk_weight_gap = std::max(0, s.first_chunk_top_weight - s.first_chunk_raw_weight);
    row.first_chunk_effective_score = s.first_chunk_effective_score;
    row.first_chunk_edge_score = s.first_chunk_edge_score;
    row.first_chunk_source_user = s.first_chunk_source_user;
    row.first_chunk_baseline_option = s.first_chunk_baseline_option;
    row.anchor_units = s.anchor_units;
    row.has_anchor = s.has_anchor;
    row.baseline_lineage = s.baseline_lineage;
    for (const TExactChunkChainState& b : baseline)
      if (same_text_ascii_ci(b.text, s.text) && same_text_ascii_ci(b.path, s.path)) row.baseline_selected = true;
    row.selected = selected[i];
    row.text = trim(s.text);
    row.target = same_text_ascii_ci(row.text, suffix);
    row.segment_path = s.path;
    sc.debug->m_debug_long_beam_states.push_back(std::move(row));
    // Reads from s because row has just been moved away. The last argument is 2 for every state,
    // with 4 added for a selected one.
    record_debug_exact_edge_stage(*sc.debug, position, sc.syllable_count, s.first_chunk_query_key, s.first_chunk_text,
                                  count_text_units(s.first_chunk_text), s.first_chunk_exact_rank,
                                  s.first_chunk_raw_weight, s.first_chunk_top_weight, s.first_chunk_effective_score,
                                  s.first_chunk_edge_score, s.first_chunk_source_user, s.first_chunk_baseline_option,
                                  selected[i] ? 2 + 4 : 2);
  }
}

}  // namespace

// Joins the unit counts of the path's pieces, so pieces of 2, 1 and 2 units give "2-1-2". Blank
// pieces are skipped, and a path without any other piece falls back to the count of the whole
// text.
std::u16string segment_unit_signature(TkxChunkChainSearchContext&, const TExactChunkChainState& state) {
  std::u16string signature;
  for (const std::u16string& piece : split_text(state.path, kx_chain_path_separator)) {
    const std::u16string t = trim(piece);
    if (t.empty()) continue;
    if (!signature.empty()) signature += u'-';
    signature += int_to_text(count_text_units(t));
  }
  if (signature.empty()) signature = int_to_text(count_text_units(trim_view(state.text)));
  return signature;
}

// Lists of six or fewer are only marked and keep their order. Longer ones are cut to six, by
// adjusted score when scores are there and otherwise by taking the first six.
void reselect_lineage_states(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& baseline,
                             std::int32_t position) {
  if (baseline.empty()) return;
  const std::size_t n = std::min<std::size_t>(baseline.size(), 6);
  if (baseline.size() <= 6) {
    for (TExactChunkChainState& s : baseline) s.baseline_lineage = true;
    return;
  }
  TkxIntArray scores;
  if (!char_lm_scores(sc, baseline, position, scores)) {
    baseline.resize(6);
    for (TExactChunkChainState& s : baseline) s.baseline_lineage = true;
    return;
  }
  std::vector<bool> taken(baseline.size(), false);
  std::vector<TExactChunkChainState> picked;
  picked.reserve(n);
  // These first states are kept whatever their score. A negative count is raised to 0 before the
  // unsigned cast, which would otherwise turn it into a huge number.
  const std::size_t reserved =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(long_chain_reserved_lineage_count(sc), 0)), n);
  // A taken state is never read again, so it moves into the pick.
  for (std::size_t i = 0; i < reserved; ++i) {
    taken[i] = true;
    picked.push_back(std::move(baseline[i]));
    picked.back().baseline_lineage = true;
  }
  while (picked.size() < n) {
    std::size_t best = baseline.size();
    for (std::size_t i = 0; i < baseline.size(); ++i) {
      if (taken[i]) continue;
      // The strict comparison leaves a tie with the earlier state.
      if (best == baseline.size() ||
          adjusted(scores, i, static_cast<std::int64_t>(i)) > adjusted(scores, best, static_cast<std::int64_t>(best)))
        best = i;
    }
    if (best == baseline.size()) break;
    taken[best] = true;
    picked.push_back(std::move(baseline[best]));
    picked.back().baseline_lineage = true;
  }
  order_states(picked);
  baseline = std::move(picked);
}

void prune_chain_states(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& states,
                        std::int32_t position, const std::vector<TExactChunkChainState>& baseline, bool expanded) {
  note_target_in_beam(sc, states, position, false);
  const std::int32_t retained = long_chain_retained_width(sc);
  std::int32_t met = 0;
  // Place among the lineage states, counted from 1; 0 means the state has no lineage or came after
  // the retained number and lost its mark.
  std::vector<std::int32_t> lineage_rank(states.size(), 0);
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (!states[i].baseline_lineage) continue;
    ++met;
    if (met > retained)
      states[i].baseline_lineage = false;
    else
      lineage_rank[i] = met;
  }
  const std::int32_t lineage = std::min(met, retained);
  const std::int32_t beam = long_chain_beam_width(sc);
  const std::size_t m = std::min<std::size_t>(static_cast<std::size_t>(std::max(beam, 0)), states.size());
  const std::size_t c = std::min<std::size_t>(m, 6);
  // Pruning is skipped only if every state fits and at most six are lineage. With a beam of 8,
  // seven retained lineage states still go through the selection.
  if (states.size() <= static_cast<std::size_t>(std::max(beam, 0)) && static_cast<std::size_t>(lineage) <= c &&
      !expanded) {
    note_target_in_beam(sc, states, position, true);
    return;
  }
  std::vector<bool> taken(states.size(), false);
  std::vector<TExactChunkChainState> picked;
  picked.reserve(m);
  // A taken state is read again only by the beam capture of the debug
  // tools; without it the state moves into the pick.
  const bool keep_taken = sc.debug->m_debug_capture_long_beam_states && !sc.debug->m_debug_target_recall_text.empty();
  const auto take = [&](std::size_t i) {
    taken[i] = true;
    if (keep_taken)
      picked.push_back(states[i]);
    else
      picked.push_back(std::move(states[i]));
  };
  // The first states get in ahead of any scoring, with or without lineage, and keep their mark as
  // it is.
  const std::size_t reserved =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(long_chain_reserved_lineage_count(sc), 0)), m);
  for (std::size_t i = 0; i < reserved; ++i) take(i);
  TkxIntArray scores;
  if (!char_lm_scores(sc, states, position, scores)) {
    std::size_t lineage_taken = 0;
    // Without scores the picks follow list order: up to six further lineage states, then whatever
    // fills the beam. States taken by the fill lose their mark, and the result stays in pick
    // order, unsorted.
    for (std::size_t i = 0; i < states.size() && lineage_taken < c && picked.size() < m; ++i) {
      if (taken[i] || !states[i].baseline_lineage) continue;
      ++lineage_taken;
      take(i);
    }
    for (std::size_t i = 0; i < states.size() && picked.size() < m; ++i) {
      if (taken[i]) continue;
      take(i);
      picked.back().baseline_lineage = false;
    }
    states = std::move(picked);
    note_target_in_beam(sc, states, position, true);
    return;
  }
  const auto take_best = [&](bool lineage_only) {
    std::size_t best = states.size();
    std::int64_t best_score = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
      if (taken[i] || (lineage_only && lineage_rank[i] == 0)) continue;
      // Lineage states are penalised by their place among themselves. The second of them at index
      // 9 loses 20 points here, not 180.
      const std::int64_t rank = lineage_only ? lineage_rank[i] - 1 : static_cast<std::int64_t>(i);
      const std::int64_t v = adjusted(scores, i, rank);
      if (best == states.size() || v > best_score) {
        best = i;
        best_score = v;
      }
    }
    if (best == states.size()) return false;
    take(best);
    if (!lineage_only) picked.back().baseline_lineage = false;
    return true;
  };
  // Lineage states may use up the whole beam; other states compete only for what is left.
  while (picked.size() < m && take_best(true)) {
  }
  // When expanded is set nothing else is added, so the beam can end up narrower than m.
  if (!expanded) {
    if (picked.size() < m) {
      std::vector<std::u16string> signatures;
      // Signatures come from picked, since the taken entries in states may already be moved from.
      for (const TExactChunkChainState& s : picked) signatures.push_back(segment_unit_signature(sc, s));
      std::size_t best = states.size();
      std::int64_t best_score = 0;
      for (std::size_t i = 0; i < states.size(); ++i) {
        if (taken[i]) continue;
        const std::u16string sig = segment_unit_signature(sc, states[i]);
        // One place goes to the best state whose segmentation differs from every pick so far, so
        // that higher scores of one shape cannot fill the beam. If none differs, the place goes to
        // the general fill below.
        if (std::find(signatures.begin(), signatures.end(), sig) != signatures.end()) continue;
        const std::int64_t v = adjusted(scores, i, static_cast<std::int64_t>(i));
        if (best == states.size() || v > best_score) {
          best = i;
          best_score = v;
        }
      }
      if (best < states.size()) {
        take(best);
        picked.back().baseline_lineage = false;
      }
    }
    while (picked.size() < m && take_best(false)) {
    }
  }
  std::vector<bool> selected(taken.begin(), taken.end());
  // Must run before states is replaced, as selected and scores are indexed by the incoming order.
  capture_beam_state_debug_rows(sc, states, selected, scores, position, baseline);
  order_states(picked);
  states = std::move(picked);
  note_target_in_beam(sc, states, position, true);
}

// Baseline states go in first, so with a width of 8 and six of them, two places remain for the
// beam. They are copied, leaving the caller's baseline intact.
void merge_lineage_into_beam(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& beam,
                             const std::vector<TExactChunkChainState>& baseline) {
  const std::size_t w = static_cast<std::size_t>(std::max(long_chain_beam_width(sc), 0));
  std::vector<TExactChunkChainState> merged;
  merged.reserve(std::min(w, baseline.size() + beam.size()));
  for (const TExactChunkChainState& b : baseline) {
    if (merged.size() >= w) break;
    merged.push_back(b);
    merged.back().baseline_lineage = true;
  }
  // The beam is replaced by the merge, so its states move into it.
  for (TExactChunkChainState& s : beam) {
    if (merged.size() >= w) break;
    bool dup = false;
    // Only the text is compared, so a beam state that reaches the same text by another path is
    // dropped in favour of the one already merged.
    for (const TExactChunkChainState& k : merged) dup = dup || same_text_ascii_ci(k.text, s.text);
    if (dup) continue;
    merged.push_back(std::move(s));
    merged.back().baseline_lineage = false;
  }
  order_states(merged);
  beam = std::move(merged);
}

}  // namespace kx
