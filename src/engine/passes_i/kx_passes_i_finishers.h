#pragma once
// The fast-path finishers of the cascade: the direct lite, prefix and
// partial-top gate finishers, the prefix-partial fast path and the
// preserved-tail fast path. Each one that ends the lookup writes the perf line
// in every mode, stores the summary line in m_last_lookup_debug_extra in debug
// mode only and sets the page index and the selection to 0. The all-initials
// finisher lives with the all-initials row (kx_lookup_cascade.h).
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// A partial top goes on to try_prefix_partial_fast_path; otherwise dedupe and
// cap (debug note " directlite=1") or the short finishing chain; the visible
// cache is invalidated.
void finish_direct_lite_lookup(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// A list with partial candidates goes to try_prefix_partial_fast_path;
// otherwise the finishing passes, self-drop and the apostrophe filter.
void finish_prefix_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// Sets m_last_lookup_prefix_partial_fast from the summary's raw prefix markers,
// then the finishing passes of a prefix-partial list. The flags are also
// named first, full_quality and complete_short_tails.
void try_prefix_partial_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary,
                                  bool run_finishing_passes, bool full_passes, bool complete_initial_tail);
// An exact-length complete top: false (debug note " fpfast=[defer-complete]")
// and nothing changed; otherwise ends the lookup through
// try_preserved_tail_fast_path or finish_prefix_fast_path and answers true.
bool try_finish_partial_top_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The preserved candidate first, then the preserved-tail passes (with full
// also the exact-span repair and quality passes of short keys); always ends
// the lookup. full is also named full_quality.
void try_preserved_tail_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary,
                                  const TkxCandidate& preserved, bool full);
// Keys of 6+ syllables: the complete top minus its last character, with the
// last syllable as comment, offered as a partial candidate.
void ensure_top_sentence_prefix_partial(TkxCandidateBuildContext& ctx);

}  // namespace kx
