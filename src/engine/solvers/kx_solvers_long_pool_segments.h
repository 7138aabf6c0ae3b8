#pragma once
// The exact-segment toolkit of the long complete pool: every pooled sentence
// is spelled by exact entries laid over the query's syllables (a segment of
// k characters covers k syllables and is an entry of their exact list).
// Span keys, exact lists and transition values are memoised per run; the
// edge collection picks the exact edges the learned exact-edge model
// supports strongly.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/solvers/kx_solvers_long_pool_record.h"

namespace kx {

// The signature and proper-name confidence a path check returns.
struct TkxPoolPathCheck {
  std::u16string signature;  // segment lengths joined by "-"
  std::int32_t proper_name_confidence = 0;
};

std::int32_t clamp_to_integer(std::int64_t value);
// The larger of score and (with one) the dictionary weight; a user entry
// gets at least 4096.
std::int32_t pool_candidate_weight(const TkxCandidate& candidate);
// Key of syllables start .. start + count - 1; empty outside the query. The
// key is held by the run's memo and stays in place while the run lives.
const std::u16string& pool_span_key(TkxLongCompletePoolRun& run, std::int32_t start, std::int32_t count);
// The exact list of a span key (memo, then the tagged build cache, then the
// provider); true when it is not empty.
bool lookup_pool_exact_candidates(TkxLongCompletePoolRun& run, const std::u16string& key, TkxCandidateList& list);
// The same list served from the run's memo by reference (empty for an empty
// key); it stays valid while the run lives.
const TkxCandidateList& pool_exact_list(TkxLongCompletePoolRun& run, const std::u16string& key);
// pool_exact_list of the span's key, found by the span's place after its
// first time.
const TkxCandidateList& pool_span_exact_list(TkxLongCompletePoolRun& run, std::int32_t start, std::int32_t count);
// The first comment-free entry of usable weight in the key's exact list
// whose trimmed text equals the trimmed text (ASCII case aside) and has
// units characters.
bool find_pool_exact_entry(TkxLongCompletePoolRun& run, const std::u16string& key, const std::u16string& text,
                           std::int32_t units, TkxCandidate& entry);
// The same entry in place in the run's memo (null when there is none); it
// stays valid while the run lives.
const TkxCandidate* find_pool_exact_entry(TkxLongCompletePoolRun& run, const std::u16string& key,
                                          std::u16string_view text, std::int32_t units);
// The best exact segmentation of a text of n characters (segments of at most
// 5 syllables); true with a non-empty path.
bool infer_complete_pool_exact_path(TkxLongCompletePoolRun& run, const std::u16string& text, std::u16string& path);
bool check_pool_exact_path(TkxLongCompletePoolRun& run, const std::u16string& text, const std::u16string& path,
                           TkxPoolPathCheck& check);
// The same without the exact-entry test.
bool check_pool_path_shape(TkxLongCompletePoolRun& run, const std::u16string& text, const std::u16string& path,
                           TkxPoolPathCheck& check);
bool resolve_pool_candidate_path(TkxLongCompletePoolRun& run, const TkxCandidate& candidate, std::int32_t source_index,
                                 const std::u16string& proposed, std::u16string& path, TkxPoolPathCheck& check);
std::int32_t pool_lm_transition_bonus(TkxLongCompletePoolRun& run, const std::u16string& key,
                                      const std::u16string& path);
// The same for the path the segments spell (joined by U+0003).
std::int32_t pool_lm_transition_bonus(TkxLongCompletePoolRun& run, const std::u16string& key,
                                      std::initializer_list<std::u16string_view> segments);
std::int32_t pool_transition_score(TkxLongCompletePoolRun& run, const std::u16string& key, const std::u16string& path);
// (start << 32) | (span << 24) | rank.
std::uint64_t edge_score_key(std::int32_t start, std::int32_t span, std::int32_t rank);
// Replaces m_runtime_long_retained_exact_edges with at most 4 model-chosen
// edges and fills the run's edge-model score cache; does nothing while the
// exact_edge_lattice ablation switch is on.
void collect_model_retained_exact_edges(TkxLongCompletePoolRun& run);

}  // namespace kx
