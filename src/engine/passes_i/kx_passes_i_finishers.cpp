#include "engine/passes_i/kx_passes_i_finishers.h"

#include "engine/passes_i/kx_passes_i_lookup_close.h"

namespace kx {

void finish_direct_lite_lookup(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  // Stand-in until the direct lite finisher lands: keeps the list as it is and only closes the lookup.
  close_lookup_unchanged(ctx, summary);
}

void finish_prefix_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  // Stand-in until the prefix finisher lands: keeps the list as it is and only closes the lookup.
  close_lookup_unchanged(ctx, summary);
}

void try_prefix_partial_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary,
                                  bool /*run_finishing_passes*/, bool /*full_passes*/, bool /*complete_initial_tail*/) {
  // Stand-in until the prefix-partial fast path lands: sets its flag, keeps the list and closes the lookup.
  ctx.eng().last_lookup.m_last_lookup_prefix_partial_fast = summary_marks_prefix_partial(summary);
  close_lookup_unchanged(ctx, summary);
}

bool try_finish_partial_top_fast_path(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*summary*/) {
  // Stand-in until the partial-top gate lands: never finishes, so the lookup goes on unchanged.
  return false;
}

void try_preserved_tail_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary,
                                  const TkxCandidate& /*preserved*/, bool /*full*/) {
  // Stand-in until the preserved-tail fast path lands: keeps the list as it is and only closes the lookup.
  close_lookup_unchanged(ctx, summary);
}

void ensure_top_sentence_prefix_partial(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the direct lite finisher lands: changes nothing.
}

}  // namespace kx
