// The long final ranking of whole-sentence candidates.
#include "engine/solvers/kx_solvers_long_final_ranker.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "common/kx_insertion_sort.h"
#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_policies.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/models/kx_long_complete_pool_ranker_model.h"
#include "engine/models/kx_model_trace.h"

namespace kx {

namespace {

// Bounds both the name table and the recorded entries. One ranking marks codes 0 to 14 once each
// and in order, so an entry's index equals its code.
constexpr std::int32_t kStageCount = 15;
// Profile 2 takes the sorted order only when it brings a new candidate to the top; a non-negative
// debug profile replaces this value.
constexpr std::int32_t kDefaultPoolProfile = 2;
// For a list that is not a pool this value only helps to pass the gate, since scoring and sorting
// also require the pool flag.
constexpr std::int32_t kDefaultListProfile = 2;

// Both sides are trimmed first, so surrounding blanks do not keep a candidate from finding its
// record.
bool same_text(const std::u16string& a, const std::u16string& b) {
  return same_text_ascii_ci(trim_view(a), trim_view(b));
}

// The tops are input positions, not places in the order, and -1 means the order had no such place.
struct TStageEntry {
  std::int32_t code = 0;
  std::int32_t top1 = -1;
  std::int32_t top2 = -1;
};

// The stage timer of debug mode and the stage entries.
struct TStageMarks {
  const TkxLongSearchServices sv;
  bool pool = false;
  bool timing = false;
  std::chrono::steady_clock::time_point previous;
  std::vector<TStageEntry> entries;

  // The time noted under a code is the time since the previous mark, so a step has to call this
  // after its work. The first mark also covers everything since the run was constructed, including
  // the feature work.
  void mark(std::int32_t code, const std::vector<std::int32_t>& order) {
    if (timing) {
      const auto now = std::chrono::steady_clock::now();
      const std::int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(now - previous).count();
      // Moved on even when nothing is noted, so a stage too short to measure does not leave an old
      // start time for the next one.
      previous = now;
      if (us > 0) {
        sv.note_lookup_debug(std::u16string(sv.last_lookup.m_last_lookup_debug_extra.empty() ? u"" : u" ") + u"lrkus_" +
                             long_ranking_stage_name(code) + u"=" + int_to_text(us));
      }
    }
    // Only pool lists record entries; for other lists the vote counts and the stage capture find
    // nothing to read.
    if (pool && static_cast<std::int32_t>(entries.size()) < kStageCount) {
      TStageEntry entry;
      entry.code = code;
      entry.top1 = order.empty() ? -1 : order[0];
      entry.top2 = order.size() < 2 ? -1 : order[1];
      entries.push_back(entry);
    }
  }
};

// Moves the candidate at order position from to the front.
void move_to_front(std::vector<std::int32_t>& order, std::size_t from) {
  const std::int32_t item = order[from];
  // Shifting instead of swapping keeps the others in their relative order: 4, 7, 2, 9 with from =
  // 2 becomes 2, 4, 7, 9.
  for (std::size_t j = from; j > 0; --j) order[j] = order[j - 1];
  order[0] = item;
}

// Texts that differ in exactly one UTF-16 unit at the same length.
bool differ_in_one_unit(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  std::int32_t differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) ++differing;
  // Identical texts give 0 and fail as well. A character stored as a surrogate pair may differ in
  // two units and is then not accepted.
  return differing == 1;
}

// Three character-model scores of one text, matching kinds 0, 1 and 2 of the scoring call.
struct TTriple {
  bool known = false;
  std::int32_t full = 0;
  std::int32_t suffix = 0;
  std::int32_t context = 0;
};

// Scores texts with kinds 0, 1 and (with a context) 2, falling back from
// kind to kind; false when the kind-0 call failed or came back short.
bool score_char_lm_batch(const TkxLongSearchServices& sv, const TkxStringArray& texts,
                         const std::u16string& left_context, TkxIntArray& full, TkxIntArray& suffix,
                         TkxIntArray& context) {
  const bool usable = sv.evidence.char_lm_scores(texts, full, 0, u"") && full.size() == texts.size();
  // Pads a short result with zeros so that callers can index every text; scores that did arrive
  // are kept.
  if (!usable) full.resize(texts.size(), 0);
  // Runs after the full scores have been sized, because a failed or short suffix result is
  // replaced by a copy of them.
  if (!sv.evidence.char_lm_scores(texts, suffix, 1, u"") || suffix.size() != texts.size()) suffix = full;
  // Without a left context the call is skipped and the context scores equal the suffix scores, so
  // the context gain worked out later is 0.
  if (left_context.empty() || !sv.evidence.char_lm_scores(texts, context, 2, left_context) ||
      context.size() != texts.size())
    context = suffix;
  // Reports on the full scores alone; failures of the other two kinds are hidden by their
  // fallbacks.
  return usable;
}

}  // namespace

// The code is the index into the table, so the names must stay in the order in which the stages
// are marked.
std::u16string long_ranking_stage_name(std::int32_t code) {
  static const char16_t* const names[kStageCount] = {u"legacy_input",
                                                     u"unified_ranker",
                                                     u"anchor_guard",
                                                     u"top2_pairwise",
                                                     u"exact_anchor_pairwise",
                                                     u"bidirectional_difference",
                                                     u"second_slot_bidirectional",
                                                     u"final_pairwise_residual",
                                                     u"post_static_difference",
                                                     u"ranker_second_slot_recovery",
                                                     u"bidirectional_second_slot",
                                                     u"post_static_bidirectional",
                                                     u"settled_top2_residual",
                                                     u"unified_top2_arbiter",
                                                     u"deep_local_repair"};
  if (code < 0 || code >= kStageCount) return u"unknown";
  return names[code];
}

// Runs the ranking with the kx_long_final_ranker_tables ensemble; the overload with a model
// parameter does the same with tables chosen by the caller.
void rank_long_final_candidates(const TkxLongSearchServices& sv, TkxCandidateList& candidates,
                                TkxIntArray& source_indices, bool pool, const std::u16string& shadow_top1,
                                const std::u16string& shadow_top2) {
  rank_long_final_candidates(sv, candidates, source_indices, pool, shadow_top1, shadow_top2,
                             kx_long_final_ranker_tables);
}

namespace {

// What one candidate won in the stage entries, for its debug record.
struct TVotes {
  std::int32_t top1 = 0;
  std::int32_t top2 = 0;
  // Indices into the stage entries of the first and last time the candidate led; -1 when it never
  // did.
  std::int32_t first = -1;
  std::int32_t last = -1;
  // Counts the times it took the lead, not the entries it held it: with tops 0, 0, 3, 0 candidate
  // 0 gets 2 here but 3 in top1.
  std::int32_t became_first = 0;
};

// One ranking: its inputs and what each step leaves for the steps after it.
struct TLongFinalRun {
  // The run keeps references to the caller's lists, texts and tables, so it must not outlive the
  // call that builds it.
  TLongFinalRun(const TkxLongSearchServices& engine, TkxCandidateList& list, TkxIntArray& indices, bool pool_list,
                const std::u16string& top1, const std::u16string& top2, const TkxGbdtTables& ensemble)
      : sv(engine),
        candidates(list),
        source_indices(indices),
        pool(pool_list),
        shadow_top1(top1),
        shadow_top2(top2),
        model(ensemble),
        debug_mode(engine.mode.debug_mode),
        marks{engine, pool_list, debug_mode, std::chrono::steady_clock::now(), {}} {}

  const TkxLongSearchServices sv;
  TkxCandidateList& candidates;
  TkxIntArray& source_indices;
  const bool pool;
  const std::u16string& shadow_top1;
  const std::u16string& shadow_top2;
  const TkxGbdtTables& model;
  // Must stay declared before marks, whose initialiser reads it, because members are initialised
  // in declaration order.
  const bool debug_mode;
  TStageMarks marks;
  std::int32_t profile = 0;
  std::int32_t syllable_count = 0;
  std::size_t count = 0;
  std::u16string query_key;
  std::u16string latest_choice;
  std::u16string left_context;
  // This vector and the other per-candidate ones below are indexed by input position; order alone
  // is indexed by place.
  std::vector<std::u16string> paths;
  // Points into the engine's own pool records, null when no text matches. The pointers hold only
  // while that vector is left unchanged, and the same goes for chain_of.
  std::vector<const TkxLongCompletePoolRuntimeCandidate*> pool_of;
  std::vector<const TkxLongChainRuntimeCandidate*> chain_of;
  std::vector<TTriple> triples;
  std::vector<TkxLongFinalRankerFeatures> features;
  std::vector<std::int64_t> scores;
  // order[p] is the input position of the candidate at place p.
  std::vector<std::int32_t> order;
  // Says whether the write-back may permute the caller's lists. A step that moves a candidate must
  // set it, or its move is lost.
  bool applied = false;
  std::vector<TVotes> votes;
  // Ranks according to order, whether or not it is applied; final_ranks describes the lists as
  // they are really left.
  std::vector<std::int32_t> pre_write_ranks;
  std::vector<std::int32_t> final_ranks;
  TkxCandidateList input;  // the input order, for the records written after the write-back
};

// Clears what an earlier ranking left.
bool reset_step(TLongFinalRun& run) {
  const TkxLongSearchServices& sv = run.sv;
  // Clearing comes before both gates, so a query that is turned away does not leave the records of
  // an earlier one behind.
  sv.debug_capture().m_debug_long_final_candidates.clear();
  sv.debug_capture().m_debug_long_ranking_stages.clear();
  sv.search_records().m_char_lm_long_pool.clear();
  sv.search_records().m_char_lm_long_pool_ranks.clear();
  sv.search_records().m_char_lm_long_pool_evidence.clear();
  return true;
}

// The profile, and the gate: a long query of two candidates or more, with a
// dictionary, and a profile (or a recall target of debug mode).
bool profile_gate_step(TLongFinalRun& run) {
  const TkxLongSearchServices& sv = run.sv;
  run.profile = run.pool ? kDefaultPoolProfile : kDefaultListProfile;
  // A negative debug value means no override, while 0 is an override that turns scoring off.
  if (sv.budget.m_debug_long_final_ranker_profile >= 0) run.profile = sv.budget.m_debug_long_final_ranker_profile;
  run.syllable_count = sv.last_lookup.m_last_lookup_syllable_count;
  run.count = run.candidates.size();
  // Queries need at least six syllables. The provider check also covers the features step, which
  // dereferences the pointer without testing it.
  if (run.syllable_count <= 5 || run.count < 2 || !sv.provider) return false;
  // With scoring off, the run goes on only for a recall target, whose place the debug records can
  // then show.
  if (run.profile <= 0 && sv.debug.m_debug_target_recall_text.empty()) return false;
  // Missing indices become -1, meaning no source row. From here on the first count entries can be
  // read without a size check; a longer list keeps its tail.
  if (run.source_indices.size() < run.count) run.source_indices.resize(run.count, -1);
  return true;
}

// A list other than the pool's keeps its order whatever its features are:
// they are worked out only for what reads them, the character-LM long pool
// and the debug records.
bool records_gate_step(TLongFinalRun& run) {
  // A pool always goes on because its order can change. Stopping another list here loses only
  // records, as its order is never altered.
  if (run.pool) return true;
  const TkxLongSearchServices& sv = run.sv;
  return sv.models.m_char_lm_long_enabled || run.debug_mode || sv.debug.m_debug_capture_long_ranking_stages ||
         sv.debug.m_debug_capture_long_beam_states || sv.debug.m_debug_capture_long_final_candidates;
}

// The query's key, its latest choice, the confirmed left context and each
// candidate's segment path.
bool context_step(TLongFinalRun& run) {
  const TkxLongSearchServices& sv = run.sv;
  run.query_key = normalize_lookup_key(sv.last_lookup.m_last_lookup_key);
  run.latest_choice = sv.learned.latest_choice_text(run.query_key);
  std::u16string previous_text;
  std::u16string last_text;
  confirmed_left_context(sv.left_context, sv.confirmed, previous_text, last_text);
  // The two trimmed texts are joined without a separator. Chain records must carry exactly this
  // string for their character scores to be reused.
  run.left_context = trim(previous_text) + trim(last_text);
  const TkxCandidateList& rows = sv.list;
  run.paths.assign(run.count, std::u16string());
  for (std::size_t i = 0; i < run.count; ++i) {
    const std::int32_t index = run.source_indices[i];
    // A valid index takes the path from the engine's own row; otherwise the candidate itself is
    // used, with -1 for no row.
    if (index >= 0 && index < static_cast<std::int32_t>(rows.size()))
      run.paths[i] = sv.paths.candidate_path(rows[static_cast<std::size_t>(index)], index);
    else
      run.paths[i] = sv.paths.candidate_path(run.candidates[i], -1);
  }
  return true;
}

// Each candidate's complete-pool record: the one at its position in a pool
// list, else the first of its text.
bool pool_records_step(TLongFinalRun& run) {
  const std::vector<TkxLongCompletePoolRuntimeCandidate>& pool_records =
      run.sv.long_search.m_runtime_long_complete_pool_candidates;
  run.pool_of.assign(run.count, nullptr);
  for (std::size_t i = 0; i < run.count; ++i) {
    // The position is trusted only when the texts match too. With repeated texts this gives each
    // candidate its own record, where the search below would give them all the first one.
    if (run.pool && i < pool_records.size() && same_text(pool_records[i].candidate.text, run.candidates[i].text)) {
      run.pool_of[i] = &pool_records[i];
      continue;
    }
    for (const TkxLongCompletePoolRuntimeCandidate& r : pool_records)
      if (same_text(r.candidate.text, run.candidates[i].text)) {
        run.pool_of[i] = &r;
        break;
      }
  }
  return true;
}

// Each candidate's chain record and its character-LM triple: from the pool
// record, else from a chain record of this query and context, else scored in
// one batch (all candidates again when the batch's call failed).
bool chain_records_step(TLongFinalRun& run) {
  const std::vector<TkxLongChainRuntimeCandidate>& chains = run.sv.long_search.m_runtime_long_chain_candidates;
  run.chain_of.assign(run.count, nullptr);
  run.triples.assign(run.count, TTriple{});
  TkxStringArray batch;
  std::vector<std::size_t> batch_members;
  for (std::size_t i = 0; i < run.count; ++i) {
    // Chain records with a retained exact edge are passed over, and the first remaining match
    // wins, so the order of the chain list matters.
    for (const TkxLongChainRuntimeCandidate& c : chains)
      if (c.retained_exact_edge_count < 1 && same_text(c.text, run.candidates[i].text)) {
        run.chain_of[i] = &c;
        break;
      }
    TTriple& t = run.triples[i];
    const TkxLongCompletePoolRuntimeCandidate* r = run.pool_of[i];
    const TkxLongChainRuntimeCandidate* chain = run.chain_of[i];
    // A pool record's scores are taken without comparing query or context. A chain record must
    // match both, since its context score depends on the text to the left.
    if (r != nullptr) {
      t = {true, r->char_lm_score, r->char_lm_suffix_score, r->char_lm_context_score};
    } else if (chain != nullptr && chain->features_valid && chain->feature_query_key == run.query_key &&
               chain->feature_context_key == run.left_context) {
      t = {true, chain->char_lm_score, chain->char_lm_suffix_score, chain->char_lm_context_score};
    } else {
      // The batch holds only candidates without reusable scores; batch_members maps each batch
      // place back to its input position.
      batch.push_back(trim(run.candidates[i].text));
      batch_members.push_back(i);
    }
  }
  if (batch.empty()) return true;
  TkxIntArray full, suffix, context;
  if (score_char_lm_batch(run.sv, batch, run.left_context, full, suffix, context)) {
    for (std::size_t b = 0; b < batch_members.size(); ++b)
      run.triples[batch_members[b]] = {true, full[b], suffix[b], context[b]};
  } else {
    // When the full scores fail, every candidate is scored again and the triples taken from
    // records are overwritten, so all of them come from the same call. If this call fails too,
    // missing full scores count as 0.
    TkxStringArray all;
    for (const TkxCandidate& c : run.candidates) all.push_back(trim(c.text));
    score_char_lm_batch(run.sv, all, run.left_context, full, suffix, context);
    for (std::size_t i = 0; i < run.count; ++i) run.triples[i] = {true, full[i], suffix[i], context[i]};
  }
  return true;
}

// The complete-pool record's fields of a candidate's features.
void fill_pool_features(const TkxLongCompletePoolRuntimeCandidate& r, TkxLongFinalRankerFeatures& f) {
  // The pool fields keep their defaults when a candidate has no record, so this flag tells an
  // absent record from one full of zeros.
  f.complete_pool_present = true;
  f.complete_pool_source_kind = static_cast<std::int32_t>(r.source_kind);
  f.complete_pool_rank = r.pool_rank;
  f.complete_pool_seed_rank = r.seed_rank;
  f.complete_pool_original = r.original;
  f.complete_pool_substitutions = r.substitutions;
  f.complete_pool_changed_position = r.changed_position;
  // The other anchor fields are copied either way; the anchor guard checks this flag before it
  // looks at the exact rank.
  f.complete_pool_anchor_present = r.anchor_units > 0;
  f.complete_pool_anchor_start = r.anchor_start;
  f.complete_pool_anchor_units = r.anchor_units;
  f.complete_pool_anchor_exact_rank = r.anchor_exact_rank;
  f.complete_pool_anchor_source_weight = r.source_char_weight;
  f.complete_pool_anchor_replacement_weight = r.replacement_char_weight;
  f.complete_pool_anchor_top_weight = r.anchor_top_weight;
  // Positive when the replacement character weighs more than the one it replaces: 700 against 450
  // gives 250.
  f.complete_pool_anchor_weight_gain = r.replacement_char_weight - r.source_char_weight;
  f.complete_pool_pair_evidence = r.pair_evidence;
  f.complete_pool_proper_name_confidence = r.proper_name_confidence;
  f.complete_pool_signature_support = r.signature_support;
  f.complete_pool_consensus_support = r.consensus_support;
  f.complete_pool_consensus_seed_count = r.consensus_seed_count;
  // Fractions are stored as whole thousandths, so a mean of 0.75 becomes 750; the other consensus
  // means and minimums below use the same scale.
  f.complete_pool_consensus_support_mean =
      static_cast<std::int32_t>(round_half_even(r.consensus_support_mean * 1000.0));
  f.complete_pool_consensus_support_min = static_cast<std::int32_t>(round_half_even(r.consensus_support_min * 1000.0));
  f.complete_pool_consensus_majority_units = r.consensus_majority_units;
  f.complete_pool_consensus_unanimous_units = r.consensus_unanimous_units;
  f.complete_pool_consensus_nearest_distance = r.consensus_nearest_distance;
  f.complete_pool_consensus_mean_distance =
      static_cast<std::int32_t>(round_half_even(r.consensus_mean_distance * 1000.0));
  f.complete_pool_consensus_changed_support =
      static_cast<std::int32_t>(round_half_even(r.consensus_changed_support * 1000.0));
  f.complete_pool_consensus_changed_top_match = r.consensus_changed_top_match > 0;
  f.complete_pool_local_pairwise_score = r.local_pairwise_score;
  f.complete_pool_edge_model_anchor_count = r.edge_model_anchor_count;
  f.complete_pool_edge_model_score_total = r.edge_model_score_total;
  f.complete_pool_edge_model_score_max = r.edge_model_score_max;
  f.complete_pool_edge_model_word_count = r.edge_model_word_count;
  f.complete_pool_edge_model_word_score_total = r.edge_model_word_score_total;
  f.complete_pool_edge_model_word_score_min = r.edge_model_word_score_min;
  f.complete_pool_edge_model_word_score_max = r.edge_model_word_score_max;
  f.complete_pool_edge_model_word_score_mean = r.edge_model_word_score_mean;
}

// One candidate's features record.
void fill_candidate_features(TLongFinalRun& run, std::size_t i, std::int64_t first_chain_score,
                             TkxDictionaryProvider& provider) {
  const TkxLongSearchServices& sv = run.sv;
  TkxLongFinalRankerFeatures& f = run.features[i];
  const TkxCandidate& c = run.candidates[i];
  const TkxLongChainRuntimeCandidate* chain = run.chain_of[i];
  const TkxLongCompletePoolRuntimeCandidate* r = run.pool_of[i];
  // Passes the input place counted from 1. It runs first, and the lines below then set or
  // overwrite single fields.
  fill_long_final_ranker_candidate_fields(c, static_cast<std::int32_t>(i) + 1, run.syllable_count, f);
  f.source_chain = chain != nullptr;
  f.source_pattern = sv.is_runtime_pattern(c);
  f.source_redup = sv.is_runtime_redup(c);
  f.source_local_rerank = false;
  // Must come after the source flags above, because it holds only for a rule candidate that none
  // of them explains.
  f.source_rule_fallback = c.source == cs_rule && !f.has_dict_weight && !f.source_chain && !f.source_pattern &&
                           !f.source_redup && !f.source_local_rerank;
  f.text_units = sv.reading.count_text_units(c.text);
  f.chain_present = f.source_chain;
  if (chain != nullptr) {
    f.chain_rank = chain->rank;
    f.chain_first_stage_score = chain->first_stage_score;
    f.chain_second_stage_score = chain->second_stage_score;
    // Measured against the first chain record, not the best one: 750 against a first score of 900
    // gives -150, and the first record itself gives 0.
    f.chain_score_gap = chain->second_stage_score - first_chain_score;
  }
  const std::u16string& path = run.paths[i];
  f.path_available = !path.empty();
  f.path_confidence_score = sv.rank.path_confidence(c);
  f.path_confidence_tier = path_confidence_level_of(f.path_confidence_score);
  // The chain's path figures are reused only for the same query and the same non-empty path. The
  // left context is not compared here, unlike for the character scores, as these figures do not
  // include the context score.
  const bool chain_path_match = chain != nullptr && chain->features_valid &&
                                chain->feature_query_key == run.query_key && chain->segment_path == path &&
                                !path.empty();
  if (chain_path_match) {
    f.path_segments = chain->path_segments;
    f.path_single_segments = chain->path_single_segments;
    f.path_max_segment_units = chain->path_max_segment_units;
    f.query_path_bonus = chain->query_path_bonus;
    f.query_path_penalty = chain->query_path_penalty;
  } else if (!path.empty()) {
    TkxLongPathStructureCacheValue structure;
    // If the structure cannot be read, the segment counts keep the values they had, while the
    // bonus and penalty are still looked up.
    if (sv.evidence.long_path_structure(path, structure)) {
      f.path_segments = structure.segment_count;
      f.path_single_segments = structure.single_segment_count;
      f.path_max_segment_units = structure.max_segment_units;
    }
    f.query_path_bonus = sv.evidence.query_path_bonus(run.query_key, path);
    f.query_path_penalty = sv.evidence.query_path_penalty(run.query_key, path);
  }
  f.char_lm_score = run.triples[i].full;
  f.char_lm_suffix_score = run.triples[i].suffix;
  f.char_lm_context_score = run.triples[i].context;
  // Shows what the left context adds to the suffix score; it is 0 when the batch had no context to
  // score with.
  f.char_lm_context_gain = f.char_lm_context_score - f.char_lm_suffix_score;
  f.has_left_context = !run.left_context.empty();
  f.query_choice_bonus = provider.get_query_choice_bonus(run.query_key, c.text);
  f.latest_query_choice = !run.latest_choice.empty() && same_text(run.latest_choice, c.text);
  // The pool record has priority over the chain. A candidate with neither, or whose chain has
  // another path, keeps the default word-LM values, and the deep local repair compares their
  // bonus.
  if (r != nullptr)
    f.word_lm = r->word_lm;
  else if (chain_path_match)
    f.word_lm = chain->word_lm;
  f.complete_chain = f.complete_match && f.source_chain;
  // The pool fields are filled last and do not touch the ones set above.
  if (r != nullptr) fill_pool_features(*r, f);
}

bool features_step(TLongFinalRun& run) {
  run.features.assign(run.count, TkxLongFinalRankerFeatures{});
  const std::vector<TkxLongChainRuntimeCandidate>& chains = run.sv.long_search.m_runtime_long_chain_candidates;
  // With no chain records the reference is 0 and goes unused, since no candidate can have a chain
  // then.
  const std::int64_t first_chain_score = chains.empty() ? 0 : chains.front().second_stage_score;
  for (std::size_t i = 0; i < run.count; ++i) fill_candidate_features(run, i, first_chain_score, *run.sv.provider);
  return true;
}

// The ensemble's scores of a pool list (zero otherwise), the input order and
// stage 0.
bool scores_step(TLongFinalRun& run) {
  run.scores.assign(run.count, 0);
  // For other lists and for profile 0 the scores stay 0, and the records written later show them
  // that way.
  if (run.pool && run.profile > 0) {
    TkxLongFinalRankerBatch batch;
    // The whole batch is summed at once; if that is refused, each candidate is scored on its own
    // below.
    const bool summed = batch.sum(run.model, run.features);
    for (std::size_t i = 0; i < run.count; ++i) {
      const TkxModelTraceLabel label(run.candidates[i].text, static_cast<std::int32_t>(i));
      run.scores[i] = summed ? batch.score(i) : score_long_final_ranker(run.model, run.features[i]);
    }
  }
  run.order.resize(run.count);
  // Starts as the input order, so a later step that does nothing leaves every candidate at its own
  // place.
  for (std::size_t i = 0; i < run.count; ++i) run.order[i] = static_cast<std::int32_t>(i);
  run.applied = false;
  run.marks.mark(0, run.order);
  return true;
}

// A pool list sorted by score (ties by input position, an insertion sort);
// profile 1 applies the sorted order, profile 2 and up only when it changes
// the top; otherwise the pool keeps its input order.
bool score_order_step(TLongFinalRun& run) {
  std::vector<std::int32_t>& order = run.order;
  const std::vector<std::int64_t>& scores = run.scores;
  // With the pool ranker ablated nothing is sorted and applied stays false, yet the anchor guard
  // and the deep repair still run.
  if (run.pool && run.profile > 0 && !is_long_ablated(las_pool_ranker)) {
    insertion_sort(order, [&scores](std::int32_t a, std::int32_t b) {
      const std::int64_t sa = scores[static_cast<std::size_t>(a)];
      const std::int64_t sb = scores[static_cast<std::size_t>(b)];
      // Breaking ties by input position makes the order strict, so equal scores never swap
      // candidates.
      return sa > sb || (sa == sb && a < b);
    });
    // Scores 50, 90, 70 sort to 1, 2, 0 and are applied under profile 2. Scores 90, 50, 70 sort to
    // 0, 2, 1: the top is the same, so only profile 1 applies them.
    run.applied = run.profile == 1 || (run.profile >= 2 && order[0] != 0);
  }
  // Puts the input order back after a sort that is not applied. Later steps build on order, and
  // without this a single move by them would also write back the rejected sort.
  if (run.pool && !run.applied)
    for (std::size_t i = 0; i < run.count; ++i) order[i] = static_cast<std::int32_t>(i);
  run.marks.mark(1, order);
  return true;
}

// A top whose anchor's exact rank is worse than 3 gives the first place to
// the first candidate without a weak anchor (exact rank 4 or worse).
bool anchor_guard_step(TLongFinalRun& run) {
  std::vector<std::int32_t>& order = run.order;
  if (run.pool && run.count >= 2) {
    const TkxLongFinalRankerFeatures& top = run.features[static_cast<std::size_t>(order[0])];
    // If the top's exact rank is 5 and the next two have 4 and 2, the third moves to the front. A
    // candidate without an anchor qualifies too, and when all are weak the top stays.
    if (top.complete_pool_anchor_present && top.complete_pool_anchor_exact_rank > 3) {
      for (std::size_t p = 1; p < run.count; ++p) {
        const TkxLongFinalRankerFeatures& f = run.features[static_cast<std::size_t>(order[p])];
        if (!(f.complete_pool_anchor_present && f.complete_pool_anchor_exact_rank >= 4)) {
          move_to_front(order, p);
          // Set even if the score order was not applied, so this one move still reaches the
          // caller's lists.
          run.applied = true;
          break;
        }
      }
    }
  }
  run.marks.mark(2, order);
  // Codes 3 to 12 repeat the order the guard left. That keeps entry index and stage code equal,
  // which the final capture needs when it reads entry 11, and it also weighs on the votes: the
  // guard's top gets 11 of the 13.
  for (std::int32_t code = 3; code <= 12; ++code) run.marks.mark(code, order);
  return true;
}

// How often each candidate led (and came second in) the stage entries so far.
bool stage_votes_step(TLongFinalRun& run) {
  run.votes.assign(run.count, TVotes{});
  const std::vector<TStageEntry>& entries = run.marks.entries;
  const std::int32_t count = static_cast<std::int32_t>(run.count);
  // Covers entries 0 to 12 of a pool. Stages 13 and 14 are marked after the counting, so a lead
  // won by the deep local repair adds no vote.
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const TStageEntry& entry = entries[k];
    if (entry.top1 >= 0 && entry.top1 < count) {
      TVotes& v = run.votes[static_cast<std::size_t>(entry.top1)];
      ++v.top1;
      // Set once, while last moves on with every entry the candidate leads.
      if (v.first < 0) v.first = static_cast<std::int32_t>(k);
      v.last = static_cast<std::int32_t>(k);
      if (k == 0 || entries[k - 1].top1 != entry.top1) ++v.became_first;
    }
    if (entry.top2 >= 0 && entry.top2 < count) ++run.votes[static_cast<std::size_t>(entry.top2)].top2;
  }
  run.marks.mark(13, run.order);
  return true;
}

// A plain complete top (no comment, not the user's, not chosen before, as
// long as the query) gives way to the local repair among the first 32 that
// differs from it in one character and gains most on the character model
// (500 on the full score, 300 on the suffix score at the least), with no
// more than one segment more and no smaller word-LM bonus.
bool deep_local_repair_step(TLongFinalRun& run) {
  std::vector<std::int32_t>& order = run.order;
  if (run.pool && run.count >= 2) {
    const std::size_t t_index = static_cast<std::size_t>(order[0]);
    const TkxLongFinalRankerFeatures& t = run.features[t_index];
    const std::u16string t_text = trim(run.candidates[t_index].text);
    // Chosen, user-made or commented tops are never displaced here, nor is one whose unit count
    // differs from the query's syllable count.
    const bool qualifies = t.complete_match && trim_view(run.candidates[t_index].comment).empty() && !t.source_user &&
                           !t.complete_user && !t.latest_query_choice && t.query_choice_bonus <= 0 &&
                           t.text_units == run.syllable_count;
    if (qualifies) {
      // Zero can stand for no repair found, because the search starts at place 1.
      std::size_t best = 0;
      std::int64_t best_gain = 0;
      // With 40 candidates this looks at places 1 to 31, with 5 at places 1 to 4.
      const std::size_t last = std::min<std::size_t>(31, run.count - 1);
      for (std::size_t p = 1; p <= last; ++p) {
        const std::size_t ci = static_cast<std::size_t>(order[p]);
        const TkxLongFinalRankerFeatures& c = run.features[ci];
        if (c.complete_pool_source_kind != lcps_local_repair || !c.complete_match || c.source_user || c.complete_user ||
            c.latest_query_choice || c.query_choice_bonus > 0)
          continue;
        // Widened to 64 bits before subtracting, as are the score differences below, so extreme
        // values cannot overflow.
        if (static_cast<std::int64_t>(c.path_segments) - t.path_segments > 1) continue;
        if (c.word_lm.bonus < t.word_lm.bonus) continue;
        // Both minimum gains must be met: 900 on the full score does not make up for 250 on the
        // suffix score.
        if (static_cast<std::int64_t>(c.char_lm_score) - t.char_lm_score < 500) continue;
        if (static_cast<std::int64_t>(c.char_lm_suffix_score) - t.char_lm_suffix_score < 300) continue;
        if (!trim_view(run.candidates[ci].comment).empty()) continue;
        if (!differ_in_one_unit(trim(run.candidates[ci].text), t_text)) continue;
        const std::int64_t gain = static_cast<std::int64_t>(c.char_lm_score) + c.char_lm_suffix_score -
                                  t.char_lm_score - t.char_lm_suffix_score;
        // The two gains are added, so 600 and 350 beat 500 and 400. On a tie the candidate at the
        // earlier place stays.
        if (best == 0 || gain > best_gain) {
          best = p;
          best_gain = gain;
        }
      }
      if (best > 0) {
        // best is a place in order, not an input position, which is what the move expects.
        move_to_front(order, best);
        run.applied = true;
      }
    }
  }
  run.marks.mark(14, order);
  return true;
}

// An applied order permutes both lists; the final ranks are the input
// positions' places in it.
bool write_back_step(TLongFinalRun& run) {
  const std::size_t count = run.count;
  // Inverts order: for 2, 0, 1 the ranks by input position are 2, 3, 1.
  run.pre_write_ranks.assign(count, 0);
  for (std::size_t p = 0; p < count; ++p)
    run.pre_write_ranks[static_cast<std::size_t>(run.order[p])] = static_cast<std::int32_t>(p) + 1;
  run.final_ranks.assign(count, 0);
  // The copy must be made before the lists are permuted. order, the features and the stage entries
  // all refer to input positions, so the loop below and the record steps read from it.
  run.input = run.candidates;
  if (run.applied) {
    run.final_ranks = run.pre_write_ranks;
    TkxIntArray reordered_indices;
    reordered_indices.reserve(run.source_indices.size());
    for (std::size_t p = 0; p < count; ++p) {
      run.candidates[p] = run.input[static_cast<std::size_t>(run.order[p])];
      // The indices move together with their candidates, so each one still names its own source
      // row.
      reordered_indices.push_back(run.source_indices[static_cast<std::size_t>(run.order[p])]);
    }
    // Indices beyond the candidate count belong to no ranked candidate and keep their places at
    // the end.
    for (std::size_t i = count; i < run.source_indices.size(); ++i) reordered_indices.push_back(run.source_indices[i]);
    run.source_indices = std::move(reordered_indices);
  } else {
    for (std::size_t i = 0; i < count; ++i) run.final_ranks[i] = static_cast<std::int32_t>(i) + 1;
  }
  return true;
}

// Turns each recorded entry into a stage name with the texts of its top two, read from the input
// copy because the caller's list may already be permuted.
bool stage_capture_step(TLongFinalRun& run) {
  const TkxLongSearchServices& sv = run.sv;
  // Returns true, since a switched-off capture must not stop the record steps after it.
  if (!sv.debug.m_debug_capture_long_ranking_stages) return true;
  const std::int32_t count = static_cast<std::int32_t>(run.count);
  for (const TStageEntry& entry : run.marks.entries) {
    TkxLongRankingStageDebug d;
    d.stage_name = long_ranking_stage_name(entry.code);
    if (entry.top1 >= 0 && entry.top1 < count) d.top1_text = trim(run.input[static_cast<std::size_t>(entry.top1)].text);
    if (entry.top2 >= 0 && entry.top2 < count) d.top2_text = trim(run.input[static_cast<std::size_t>(entry.top2)].text);
    sv.debug_capture().m_debug_long_ranking_stages.push_back(std::move(d));
  }
  return true;
}

// The character-LM long pool, in input order, with its ranks and evidence.
bool char_lm_pool_step(TLongFinalRun& run) {
  const TkxLongSearchServices& sv = run.sv;
  if (!sv.models.m_char_lm_long_enabled) return true;
  // Starts at the lowest value so that a pool whose scores are all negative still gets its real
  // best score.
  std::int64_t best_score = std::numeric_limits<std::int64_t>::min();
  for (std::int64_t s : run.scores) best_score = std::max(best_score, s);
  // The pool, ranks and evidence are parallel and follow the input order; the rank alone tells
  // where a candidate ended up.
  sv.search_records().m_char_lm_long_pool = run.input;
  sv.search_records().m_char_lm_long_pool_ranks = run.final_ranks;
  sv.search_records().m_char_lm_long_pool_evidence.resize(run.count);
  for (std::size_t i = 0; i < run.count; ++i)
    fill_char_lm_long_evidence(run.features[i], run.scores[i], best_score,
                               sv.search_records().m_char_lm_long_pool_evidence[i]);
  return true;
}

// Writes one debug record per candidate in input order, joining its features, score, votes and
// ranks. It comes last because it reads what nearly every earlier step left.
bool final_capture_step(TLongFinalRun& run) {
  const TkxLongSearchServices& sv = run.sv;
  if (!(run.debug_mode || sv.debug.m_debug_capture_long_ranking_stages || sv.debug.m_debug_capture_long_beam_states ||
        sv.debug.m_debug_capture_long_final_candidates))
    return true;
  const std::u16string& target = sv.debug.m_debug_target_recall_text;
  for (std::size_t i = 0; i < run.count; ++i) {
    const TkxCandidate& c = run.input[i];
    TkxLongFinalCandidateDebug d;
    d.original_rank = static_cast<std::int32_t>(i) + 1;
    d.final_rank = run.final_ranks[i];
    d.features = run.features[i];
    // When both shadow texts match the candidate, the first decides and the rank is 1.
    if (same_text(c.text, run.shadow_top1))
      d.exact_edge_shadow_rank = 1;
    else if (same_text(c.text, run.shadow_top2))
      d.exact_edge_shadow_rank = 2;
    // Differs from the final rank only when order was changed without being applied.
    d.exact_edge_pre_auditor_rank = run.pre_write_ranks[i];
    d.ranker_score = run.scores[i];
    d.ranker_applied = run.applied;
    d.ranking_top1_votes = run.votes[i].top1;
    d.ranking_top2_votes = run.votes[i].top2;
    d.ranking_first_top_stage = run.votes[i].first;
    d.ranking_last_top_stage = run.votes[i].last;
    d.ranking_top_entry_count = run.votes[i].became_first;
    // The size check covers lists that are not pools, which have no entries; the flag is then
    // false for every candidate.
    d.ranking_pre_settled_top =
        run.marks.entries.size() > 11 && run.marks.entries[11].top1 == static_cast<std::int32_t>(i);
    // An empty target would otherwise match a candidate with empty text.
    d.target = !target.empty() && same_text(target, c.text);
    d.text = c.text;
    d.comment = c.comment;
    d.segment_path = run.paths[i];
    sv.debug_capture().m_debug_long_final_candidates.push_back(std::move(d));
  }
  return true;
}

// One step of the ranking; false ends the ranking there.
struct TLongFinalStep {
  const char* name;
  bool (*run)(TLongFinalRun&);
};

// The ranking's steps, in their order. Each step reads what the ones before
// it left in the run; the reordering ones (the score order, the anchor guard,
// the deep local repair) mark their stage entries.
constexpr TLongFinalStep kLongFinalSteps[] = {
    {"reset", reset_step},
    {"profile and gate", profile_gate_step},
    {"records gate", records_gate_step},
    {"context and segment paths", context_step},
    {"pool records", pool_records_step},
    {"chain records and character-LM triples", chain_records_step},
    {"features", features_step},
    {"scores", scores_step},
    {"score order", score_order_step},
    {"anchor guard", anchor_guard_step},
    {"stage votes", stage_votes_step},
    {"deep local repair", deep_local_repair_step},
    {"write back", write_back_step},
    {"ranking-stage capture", stage_capture_step},
    {"character-LM long pool", char_lm_pool_step},
    {"final-candidate capture", final_capture_step},
};

}  // namespace

// Ranks in place: candidates and source_indices are permuted together, or keep their order when no
// step applies a change. The shadow texts only label debug records and do not influence the order.
void rank_long_final_candidates(const TkxLongSearchServices& sv, TkxCandidateList& candidates,
                                TkxIntArray& source_indices, bool pool, const std::u16string& shadow_top1,
                                const std::u16string& shadow_top2, const TkxGbdtTables& model) {
  TLongFinalRun run(sv, candidates, source_indices, pool, shadow_top1, shadow_top2, model);
  // Only the two gates return false, and both come before the write-back, so a ranking that ends
  // early leaves the candidates untouched, though source_indices may already have been padded.
  for (const TLongFinalStep& step : kLongFinalSteps)
    if (!step.run(run)) return;
}

}  // namespace kx
