#pragma once
// The anchor and pair stages of the long complete pool: whole-sentence
// variants of the best pooled sentences with one exact word swapped in (an
// exact span of the best lists, a retained exact edge, or a re-split pair of
// adjacent segments that the provider's pair evidence supports).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/solvers/kx_solvers_long_pool_record.h"

namespace kx {

// One exact segmentation of a prefix or a suffix of the query.
struct TkxExactSubpathState {
  bool valid = false;
  std::int64_t score = 0;
  std::int32_t segment_count = 0;
  std::u16string text;
  std::u16string path_text;
  std::u16string first_segment_text;
  std::u16string last_segment_text;
  std::int32_t first_segment_units = 0;
  std::int32_t last_segment_units = 0;
  std::int32_t transition_support = 0;
};

// Per boundary b = 0..n: prefix[b] covers syllables 0..b-1, suffix[b] covers
// b..n-1.
struct TkxExactSubpathStates {
  std::vector<TkxExactSubpathState> prefix;
  std::vector<TkxExactSubpathState> suffix;
};
// The same with up to 3 states per boundary.
struct TkxExactSubpathStateBeams {
  std::vector<std::vector<TkxExactSubpathState>> prefix;
  std::vector<std::vector<TkxExactSubpathState>> suffix;
};

// The best state per boundary over the first usable entry of every span.
void build_exact_subpath_states(TkxLongCompletePoolRun& run, TkxExactSubpathStates& states);
// The best state per boundary that spells the base text.
void build_base_exact_subpath_states(TkxLongCompletePoolRun& run, const TkxStringArray& base_chars,
                                     TkxExactSubpathStates& states);
// Up to 3 states per boundary over the first four usable entries of every span.
void build_exact_subpath_state_beams(TkxLongCompletePoolRun& run, TkxExactSubpathStateBeams& beams);

// The evidence of one pair row: its LM part, or its query-path part when that
// is not smaller.
std::int32_t pair_path_evidence_score(const TkxPairPathEvidence& evidence);

// mode 0: swaps exact spans into the first two pooled sentences; mode 1:
// builds around the spans from the best exact prefix and suffix. Ends after
// limit admissions.
void generate_exact_anchor_candidates(TkxLongCompletePoolRun& run, std::int32_t mode, std::int32_t limit);
void generate_retained_exact_edge_anchor_candidates(TkxLongCompletePoolRun& run, std::int32_t limit);
// Re-splits pairs of adjacent segments of 4 or 5 syllables of the first six
// pooled sentences; at most 24 attempts.
void generate_exact_pair_candidates(TkxLongCompletePoolRun& run);

}  // namespace kx
