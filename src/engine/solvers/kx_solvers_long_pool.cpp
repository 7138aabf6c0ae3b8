// The driver of the long complete pool.
#include "engine/solvers/kx_solvers_long_pool.h"

#include <chrono>

#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/solvers/kx_solvers_long_final_ranker.h"
#include "engine/solvers/kx_solvers_long_pool_anchors.h"
#include "engine/solvers/kx_solvers_long_pool_lattice.h"
#include "engine/solvers/kx_solvers_long_pool_record.h"
#include "engine/solvers/kx_solvers_long_pool_segments.h"
#include "engine/solvers/kx_solvers_long_pool_stages.h"

namespace kx {

namespace {

// The debug stage markers "lcpus_<stage>=<microseconds>".
struct TPoolTimer {
  const TkxLongSearchServices sv;
  bool on = false;
  // Starts when the timer is built, so the first mark, "seed", also covers the gates and the
  // set-up.
  std::chrono::steady_clock::time_point previous = std::chrono::steady_clock::now();
  void mark(const char16_t* stage) {
    if (!on) return;
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(now - previous).count();
    // Moved on before the zero test, so a stage shorter than a microsecond is dropped and not
    // added to the next one.
    previous = now;
    if (us <= 0) return;
    sv.note_lookup_debug(std::u16string(sv.last_lookup.m_last_lookup_debug_extra.empty() ? u"" : u" ") + u"lcpus_" +
                         std::u16string(stage) + u"=" + int_to_text(us));
  }
};

// Tells whether the visible top must stay as it is, in which case no pool is built. It has to be a
// complete-pool candidate and also the user's own, by its source or by a user entry for the whole
// query, or a base dictionary entry that carries a dictionary weight.
bool is_protected_top(TkxLongCompletePoolRun& run, const TkxCandidate& top) {
  if (!is_complete_pool_candidate(run, top)) return false;
  if (top.source == cs_user) return true;
  TkxDictionaryProvider& provider = *run.services.provider;
  const std::u16string text = trim(top.text);
  if (provider.is_user_entry(run.query_key, text)) return true;
  return top.has_dict_weight && provider.is_base_entry(run.query_key, text);
}

// Scores texts with kinds 0, 1 and (with a context) 2; false when kind 0
// failed or came back short (its scores are then padded with zeros).
bool score_triples(const TkxLongSearchServices& sv, const TkxStringArray& texts, const std::u16string& context,
                   TkxIntArray& full, TkxIntArray& suffix, TkxIntArray& with_context) {
  const bool usable = sv.evidence.char_lm_scores(texts, full, 0, u"") && full.size() == texts.size();
  // Also cuts a result that is too long. From here on each array ends up with one entry per text,
  // so callers may index them without checks, even when false is returned.
  full.resize(texts.size(), 0);
  // The fallbacks chain in this order: suffix takes the full scores, and the context scores take
  // the suffix scores. With an empty context the third array is therefore a copy of the second.
  if (!sv.evidence.char_lm_scores(texts, suffix, 1, u"") || suffix.size() != texts.size()) suffix = full;
  if (context.empty() || !sv.evidence.char_lm_scores(texts, with_context, 2, context) ||
      with_context.size() != texts.size())
    with_context = suffix;
  return usable;
}

// Gives each pool record its three character-LM scores. A record that matches a chain copies the
// scores already worked out for that chain; the others are scored together in one batch.
void fill_char_lm_evidence(TkxLongCompletePoolRun& run) {
  std::vector<TkxLongCompletePoolRuntimeCandidate>& records = run.main_pool.records;
  const std::vector<TkxLongChainRuntimeCandidate>& chains = run.services.long_search.m_runtime_long_chain_candidates;
  TkxStringArray missing;
  std::vector<std::size_t> members;
  const std::vector<std::size_t> usable = pool_feature_chains(run);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::int32_t chain = find_pool_chain_candidate(run, records[i], false, true, usable);
    if (chain >= 0) {
      const TkxLongChainRuntimeCandidate& c = chains[static_cast<std::size_t>(chain)];
      records[i].char_lm_score = c.char_lm_score;
      records[i].char_lm_suffix_score = c.char_lm_suffix_score;
      records[i].char_lm_context_score = c.char_lm_context_score;
    } else {
      missing.push_back(trim(records[i].candidate.text));
      // Maps the batch back to the records: if records 1 and 3 have no chain, members is {1, 3}
      // and full[1] belongs to record 3.
      members.push_back(i);
    }
  }
  if (missing.empty()) return;
  TkxIntArray full, suffix, context;
  if (score_triples(run.services, missing, run.left_context, full, suffix, context)) {
    for (std::size_t k = 0; k < members.size(); ++k) {
      records[members[k]].char_lm_score = full[k];
      records[members[k]].char_lm_suffix_score = suffix[k];
      records[members[k]].char_lm_context_score = context[k];
    }
    return;
  }
  // The batch failed, so all records are scored again, including those that had copied from a
  // chain. This keeps real chain scores from standing beside zero padding. The result of this
  // second call is not tested: if it fails too, its padded scores are used for the whole pool.
  TkxStringArray all;
  for (const TkxLongCompletePoolRuntimeCandidate& r : records) all.push_back(trim(r.candidate.text));
  score_triples(run.services, all, run.left_context, full, suffix, context);
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].char_lm_score = full[i];
    records[i].char_lm_suffix_score = suffix[i];
    records[i].char_lm_context_score = context[i];
  }
}

// Decides which records count as support for a segmentation. The exact rank matters only for a
// record with anchor units: with 2 units, rank 3 counts and rank 4 does not, while with 0 units
// the rank is ignored.
bool counts_for_signature(const TkxLongCompletePoolRuntimeCandidate& r) {
  if (r.source_kind == lcps_exact_edge_chain || r.anchor_start == -2) return false;
  return !(r.anchor_units > 0 && r.anchor_exact_rank >= 4);
}

}  // namespace

// True only if some chain has this text and each chain with this text retains at least one exact
// edge. A single match without an edge settles it as false, whatever came before. Outer blanks and
// ASCII case are ignored.
bool is_retained_edge_chain_text(const TkxLongSearchServices& sv, const std::u16string& text) {
  bool matched = false;
  for (const TkxLongChainRuntimeCandidate& c : sv.long_search.m_runtime_long_chain_candidates) {
    if (!same_text_ascii_ci(trim_view(c.text), trim_view(text))) continue;
    if (c.retained_exact_edge_count < 1) return false;
    matched = true;
  }
  return matched;
}

// Replaces the two lists with a merge of at most two pool rows and the former input, never longer
// than the input. On each early return the lists instead go through the final ranking without the
// pool flag.
void apply_long_complete_candidate_pool(const TkxLongSearchServices& sv, TkxCandidateList& candidates,
                                        TkxIntArray& source_indices, const std::u16string& query_key,
                                        const std::vector<TkxPinyinSyllable>& syllables, std::int32_t syllable_count,
                                        TkxLongPoolTransitions* transitions) {
  // 1. Entry.
  TPoolTimer timer{sv, sv.mode.debug_mode};
  // Cleared ahead of the gates, so that a fallback ranking cannot pick up pool records of an
  // earlier query.
  sv.search_records().m_runtime_long_complete_pool_candidates.clear();
  // Without the pool flag the order stays as it is; the call still extends the indices and fills
  // the side products that are switched on.
  const auto fall_back = [&] { rank_long_final_candidates(sv, candidates, source_indices, false, u"", u""); };

  // 2. Gates.
  if (!sv.provider || sv.paging.m_page_index != 0 || !sv.confirmed.m_confirmed_text.empty() || syllable_count < 6 ||
      static_cast<std::int32_t>(syllables.size()) != syllable_count || candidates.size() < 2 ||
      sv.visible.m_has_forced_visible_top_candidate)
    return fall_back();
  if (transitions != nullptr) transitions->start_run();
  // The run before's questions are let go however the run ends.
  struct TEndRun {
    // Declared ahead of the run, so it is destroyed after it: end_run comes only once the run that
    // was given the pointer is gone. It covers the protected-top and empty-pool returns as well as
    // the normal end.
    TkxLongPoolTransitions* transitions;
    ~TEndRun() {
      if (transitions != nullptr) transitions->end_run();
    }
  } end_run{transitions};
  TkxLongCompletePoolRun run(sv, query_key, syllables, syllable_count, transitions);
  if (is_protected_top(run, candidates.front())) return fall_back();

  // 3. Set-up.
  const TkxCandidateList input = candidates;
  TkxIntArray input_indices = source_indices;
  // Pads a short index list with -1 but never shortens a long one, so input_indices[p] exists for
  // each input row. The caller's list is untouched, which a later fallback relies on.
  input_indices.resize(std::max(input_indices.size(), input.size()), -1);
  const std::size_t capacity = input.size();
  std::u16string previous_text;
  std::u16string last_text;
  confirmed_left_context(sv.left_context, sv.confirmed, previous_text, last_text);
  run.left_context = trim(previous_text) + trim(last_text);

  // 4. Seeding.
  for (std::size_t p = 0; p < input.size(); ++p)
    add_pool_candidate(run, input[p], input_indices[p], u"", lcps_visible, static_cast<std::int32_t>(p) + 1,
                       static_cast<std::int32_t>(p), true, 0, -1, 0, 0, 0, -1, 0, 0, 0,
                       !is_retained_edge_chain_text(sv, input[p].text));
  // A copy, so the references in the loop stay valid whatever adding a candidate does to the
  // engine's own list.
  const std::vector<TkxLongChainRuntimeCandidate> chains = sv.long_search.m_runtime_long_chain_candidates;
  for (const TkxLongChainRuntimeCandidate& c : chains) {
    TkxCandidate candidate;
    candidate.text = c.text;
    // The second-stage score has to fit the integer score of a candidate, so an outlying value is
    // clamped to the range and cannot wrap.
    candidate.score = clamp_to_integer(c.second_stage_score);
    candidate.source = cs_rule;
    const TkxLongCompletePoolSource kind = c.retained_exact_edge_count > 0 ? lcps_exact_edge_chain : lcps_chain;
    // The last argument is false for a chain with a retained edge, in line with the visible rows
    // above, where it is false for a text whose chains all have one.
    add_pool_candidate(run, candidate, -1, c.segment_path, kind, c.rank, -1, true, 0, -1, 0, 0, 0, -1, 0, 0, 0,
                       kind == lcps_chain);
  }
  const TkxCandidateList& existing = sv.list;
  // Only the first 64 rows of the existing list are seeded. Their position in that list is passed
  // as the source index, while the visible rows carry the caller's index.
  for (std::size_t p = 0; p < std::min<std::size_t>(64, existing.size()); ++p)
    add_pool_candidate(run, existing[p], static_cast<std::int32_t>(p), u"", lcps_existing,
                       static_cast<std::int32_t>(p) + 1, -1, true, 0, -1, 0, 0, 0, -1, 0, 0, 0, true);
  // Has to be taken here, before the generators below add their own records.
  run.seeded_count = static_cast<std::int32_t>(run.main_pool.records.size());
  timer.mark(u"seed");
  if (run.main_pool.records.empty()) return fall_back();

  // 5. Stages.
  collect_model_retained_exact_edges(run);
  timer.mark(u"edge_collect");
  // Three passes over the lattice: plain, with the first flag, and with the second. The last one
  // can be switched off by ablation, but its timer mark is set either way.
  build_complete_pool_lattice(run, false, false);
  timer.mark(u"lattice_base");
  build_complete_pool_lattice(run, true, false);
  timer.mark(u"lattice_retained");
  if (!is_long_ablated(las_exact_edge_lattice)) build_complete_pool_lattice(run, false, true);
  timer.mark(u"lattice_model");
  // A few anchors of each kind: later admissions seldom reach the page.
  generate_exact_anchor_candidates(run, 0, 4);
  generate_exact_anchor_candidates(run, 1, 3);
  generate_retained_exact_edge_anchor_candidates(run, 3);
  timer.mark(u"anchor");
  generate_exact_pair_candidates(run);
  timer.mark(u"pair");
  generate_local_repair_candidates(run);
  timer.mark(u"repair");

  // 6. and 7. Character-LM evidence and the signature count.
  fill_char_lm_evidence(run);
  // Counting must be finished before the support is handed out further down, as a later record can
  // still raise the count. Records that do not count still receive the support of their signature:
  // of three records sharing one, with one an exact edge chain, all three get 2.
  for (const TkxLongCompletePoolRuntimeCandidate& r : run.main_pool.records)
    if (counts_for_signature(r)) ++run.signature_counts[r.segmentation_signature];
  timer.mark(u"charlm");
  compute_pool_word_lm_evidence(run);
  timer.mark(u"wordlm");
  compute_pool_consensus(run);
  timer.mark(u"consensus");
  for (TkxLongCompletePoolRuntimeCandidate& r : run.main_pool.records) {
    auto it = run.signature_counts.find(r.segmentation_signature);
    r.signature_support = it == run.signature_counts.end() ? 0 : it->second;
  }

  // 8. Shadow ranking.
  prepare_shadow_pool(run);
  // The selection works on main_pool, so the shadow pool is put in its place for a trial run.
  // Nothing may return before the swap back below, or the real selection would work on the shadow
  // records.
  std::swap(run.main_pool, run.shadow_pool);
  select_complete_pool(run, false, false, u"", u"");
  TkxCandidateList ranked;
  TkxIntArray ranked_indices;
  // Receives only the services and not the run, so it must follow select_complete_pool, whose
  // result reaches it through the engine's state.
  pool_candidate_list(sv, ranked, ranked_indices);
  rank_long_final_candidates(sv, ranked, ranked_indices, true, u"", u"");
  const std::u16string shadow_top1 = ranked.size() > 0 ? trim(ranked[0].text) : std::u16string();
  const std::u16string shadow_top2 = ranked.size() > 1 ? trim(ranked[1].text) : std::u16string();
  std::swap(run.main_pool, run.shadow_pool);
  timer.mark(u"shadow");

  // 9. Selection and the final ranking.
  select_complete_pool(run, true, true, shadow_top1, shadow_top2);
  timer.mark(u"select");
  pool_candidate_list(sv, ranked, ranked_indices);
  rank_long_final_candidates(sv, ranked, ranked_indices, true, shadow_top1, shadow_top2);
  timer.mark(u"rank");

  // 10. Merge into the visible list.
  TkxCandidateList merged;
  TkxIntArray merged_indices;
  TkxStringMap<bool> keys;
  // Adds a row unless the list is full or a row with the same text and comment is already in. The
  // result tells the caller whether a place was really used.
  const auto append = [&](const TkxCandidate& c, std::int32_t index) {
    if (merged.size() >= capacity) return false;
    const std::u16string key = segment_path_map_key(c.text, c.comment);
    if (keys.count(key) > 0) return false;
    merged.push_back(c);
    merged_indices.push_back(index);
    keys.emplace(key, true);
    return true;
  };
  std::int32_t taken = 0;
  // Takes at most two pool rows in ranked order. A row that is refused or already present does not
  // use up one of the two, and the acceptance test learns through taken == 0 whether the row would
  // be the first.
  for (std::size_t i = 0; i < ranked.size() && taken < 2 && merged.size() < capacity; ++i) {
    if (!is_complete_pool_candidate(run, ranked[i])) continue;
    if (!accept_pool_merge_candidate(sv, ranked[i].text, taken == 0)) continue;
    if (append(ranked[i], i < ranked_indices.size() ? ranked_indices[i] : -1)) ++taken;
  }
  // Input rows that are not complete-pool candidates go in ahead of the remaining complete ones,
  // so that these do not crowd them out. With the input A, B, C, p, q, where p and q are not
  // complete, and the pool rows X and A, the merge runs X, A, p, q.
  for (std::size_t p = 0; p < input.size(); ++p)
    if (!is_complete_pool_candidate(run, input[p])) append(input[p], input_indices[p]);
  // Fills what is left from the whole input, and the keys turn away rows already in. In that
  // example B takes the fifth and last place and C drops out.
  for (std::size_t p = 0; p < input.size() && merged.size() < capacity; ++p) append(input[p], input_indices[p]);
  candidates = std::move(merged);
  source_indices = std::move(merged_indices);
  timer.mark(u"merge");
}

}  // namespace kx
