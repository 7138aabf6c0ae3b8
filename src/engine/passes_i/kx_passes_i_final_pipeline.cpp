#include "engine/passes_i/kx_passes_i_final_pipeline.h"

#include "engine/passes_i/kx_passes_i_lookup_close.h"

namespace kx {

void finalize_candidate_list(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  // Stand-in until the final pipeline lands: keeps the list as it is and only closes the lookup.
  close_lookup_unchanged(ctx, summary);
}

void finish_fast_path_lookup(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  // Stand-in until the fast-path finisher lands: keeps the list as it is and only closes the lookup.
  close_lookup_unchanged(ctx, summary);
}

void promote_long_key_structure_leader(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the long-key structure leader lands: changes nothing.
}

}  // namespace kx
