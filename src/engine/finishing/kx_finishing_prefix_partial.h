#pragma once
// The prefix-partial fast path: finishes a lookup whose list holds partial
// candidates (texts covering a prefix of the key, the rest of the pinyin in
// their comment). It adds particle and pair candidates, then takes one of
// five roads by the shape of the key and the list: two particle roads, the
// four-syllable two-word road, the quick three-syllable road and the quality
// road, each ending with page 0 and the first candidate selected.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The state of one call of the path, shared with its nested passes.
struct TkxPrefixPartialCall {
  std::u16string summary;
  bool run_finishing_passes = false;
  bool full_passes = false;
  bool complete_initial_tail = false;
  std::u16string particle_evidence_text;  // set by the particle phrase seed
  std::int32_t duplicate_count = 0;       // of the last duplicate merge
  std::int32_t misaligned_count = 0;      // reported as " filter_prefix_misaligned=%d"
  TkxCandidateList pair_list;             // the three-syllable character pairs
  TkxCandidateList particle_list;         // trailing-particle candidates
};

// Always finishes the lookup. m_last_lookup_prefix_partial_fast is set from
// the summary's raw prefix markers, in every mode.
void try_prefix_partial_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary,
                                  bool run_finishing_passes, bool full_passes, bool complete_initial_tail);
// The close of the two particle roads: complete particle phrases rank above
// the partials (" shortparticletailfast=1").
void finish_short_particle_tail_path(TkxCandidateBuildContext& ctx, TkxPrefixPartialCall& call);

}  // namespace kx
