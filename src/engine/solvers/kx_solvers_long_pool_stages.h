#pragma once
// The later stages of the long complete pool: local repair, the word-LM and
// consensus evidence, the shadow preparation, the selection handed to the
// long final ranking, and the acceptance rule of the final merge.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/solvers/kx_solvers_long_pool_record.h"

namespace kx {

// The records handed to the long final ranking.
inline constexpr std::int32_t kx_long_pool_selection_limit = 24;

// One-character replacements of the first pooled sentence.
void generate_local_repair_candidates(TkxLongCompletePoolRun& run);
// Index of the first chain record without retained edges, with features for
// the pool's query and the record's text (and, as asked, its path or the
// pool's left context); -1 when none.
std::int32_t find_pool_chain_candidate(TkxLongCompletePoolRun& run, const TkxLongCompletePoolRuntimeCandidate& record,
                                       bool check_path, bool check_context);
// The chain records that answer may come from, in order: those without
// retained edges, with features for the pool's query. They hold while the
// chain records stay as they are, so a stage asks once for all its records.
std::vector<std::size_t> pool_feature_chains(const TkxLongCompletePoolRun& run);
// find_pool_chain_candidate among those records.
std::int32_t find_pool_chain_candidate(TkxLongCompletePoolRun& run, const TkxLongCompletePoolRuntimeCandidate& record,
                                       bool check_path, bool check_context, const std::vector<std::size_t>& usable);
void compute_pool_word_lm_evidence(TkxLongCompletePoolRun& run);
// The consensus of every whole sentence with the first (at most 8) whole
// sentences of the pool. The seeds' mismatch counters run over the whole
// stage: a record's distances include the mismatches of the records before it.
void compute_pool_consensus(TkxLongCompletePoolRun& run);
// Copies the main pool's evidence into the shadow records of the same text.
void prepare_shadow_pool(TkxLongCompletePoolRun& run);
// Order of the selection: value, then seed rank, then text.
bool pool_select_before(const TkxLongCompletePoolRuntimeCandidate& a, const TkxLongCompletePoolRuntimeCandidate& b);
// Selects at most kx_long_pool_selection_limit records of the main pool into
// m_runtime_long_complete_pool_candidates.
void select_complete_pool(TkxLongCompletePoolRun& run, bool record_paths, bool take_shadow_tops,
                          const std::u16string& shadow_top1, const std::u16string& shadow_top2);
void pool_candidate_list(const TkxLongSearchServices& sv, TkxCandidateList& candidates, TkxIntArray& source_indices);
bool accept_pool_merge_candidate(const TkxLongSearchServices& sv, const std::u16string& text, bool first_slot);

}  // namespace kx
