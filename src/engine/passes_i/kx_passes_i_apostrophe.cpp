#include "engine/passes_i/kx_passes_i_apostrophe.h"

#include "engine/lookup/kx_lookup_partials_support.h"
#include "engine/passes_ii/kx_passes_ii_apostrophe_boundaries.h"
#include "engine/passes_ii/kx_passes_ii_list_filters.h"

namespace kx {

bool lookup_apostrophe_key_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  out.clear();
  if (!ctx.has_apostrophe || !ctx.multi_syllable || ctx.syllable_count <= 1 || ctx.apostrophe_key.empty()) return false;
  if (!lookup_candidates_cached(ctx, ctx.apostrophe_key, out)) return false;
  filter_candidates_by_apostrophes(ctx, out, TkxCandidateList{});
  drop_candidates_shorter_than(ctx, out, ctx.syllable_count);
  return !out.empty();
}

void filter_candidates_by_explicit_apostrophes(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the apostrophe passes land: changes nothing.
}

void promote_explicit_apostrophe_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the apostrophe passes land: changes nothing.
}

void drop_unsupported_zero_initial_user_pairs(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                              std::int32_t& /*dropped_count*/) {
  // Stand-in until the apostrophe passes land: changes nothing.
}

}  // namespace kx
