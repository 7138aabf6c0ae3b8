#pragma once
// The preserved-tail fast path: finishes a lookup around one candidate that
// must stay first (usually the top an earlier path computed for a key ending
// in an unfinished syllable). The candidate may first be completed with a
// function syllable; it is pinned to the first slot, the candidates its
// dangling initial calls for are placed, and then the path either closes at
// once (long keys that can still grow) or runs its promotion passes, whose
// expensive members are skipped by the gates below.
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The state of one call, read by the gates.
struct TkxPreservedTailCall {
  std::u16string summary;
  bool full = false;
  TkxCandidate pinned;
  std::u16string light_sort_note;  // " pslite_skip=empty", " pslite_skip=short%d" or empty
};

// Always finishes the lookup: perf line, summary (debug mode only), the
// penalised candidates filtered, visible caches dropped, ranked top path,
// page and selection 0.
void try_preserved_tail_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary,
                                  const TkxCandidate& preserved, bool full);

// --- Gates ----------------------------------------------------------------------
// Keys of 9 or more syllables that can still take a letter close early (not
// a 9-syllable key ending in a bare q).
bool is_preserved_tail_early_exit(TkxCandidateBuildContext& ctx);
bool should_skip_preserved_exact_merges(TkxCandidateBuildContext& ctx, const TkxPreservedTailCall& call);
bool should_skip_preserved_sort(TkxCandidateBuildContext& ctx, const TkxPreservedTailCall& call);
// Sets the light-sort note.
bool should_use_light_preserved_sort(TkxCandidateBuildContext& ctx, TkxPreservedTailCall& call);
bool should_skip_preserved_quality_passes(TkxCandidateBuildContext& ctx, const TkxPreservedTailCall& call);

// The top is a full-length complete candidate with a multi-segment path.
bool top_is_multi_segment_sentence(TkxCandidateBuildContext& ctx);
// The top is a full-length complete candidate the dictionary holds for the
// whole key.
bool top_is_key_entry(TkxCandidateBuildContext& ctx);

}  // namespace kx
