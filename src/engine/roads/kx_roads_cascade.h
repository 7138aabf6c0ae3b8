#pragma once
// The lookup cascade: set-up, the ordered rows of fast paths, the seed stage
// and the main road, and the finishing sequences its rows end through.
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_row_runner.h"

namespace kx {

using TkxCascadeRow = TkxRoadRow<TkxCandidateBuildContext>;

// The whole lookup behind refresh_candidates: fills m_candidates for the
// current composition. An empty composition leaves the list empty and writes
// no summary and no perf line.
void run_lookup_cascade(TkxCandidateBuildContext& ctx);
// The cascade's row of that name, nullptr when the table has none.
const TkxCascadeRow* find_cascade_row(std::string_view name);

// The all-initials path: the previous list extended by the new letters, else
// a short complete word, else the first letter's words with the rest of the
// key as comment, else the key itself. Always leaves at least one candidate.
void run_all_initials_row(TkxCandidateBuildContext& ctx);
// The finishing passes with their perf line, the summary (debug mode only)
// followed by note_before_top and the top list when the list is not empty,
// the segment-path steps, page and selection 0.
void finish_inline(TkxCandidateBuildContext& ctx, const std::u16string& summary,
                   std::u16string_view note_before_top = {});
// For a list taken over whole from the previous lookup: no pass runs, the
// segment paths are dropped and the short perf line is written.
void finish_reuse(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The complete candidate of the list with the short length rule (1..3
// syllables: as many characters; 4 syllables: 3) and the highest of score
// and dictionary weight; its comment cleared.
bool pick_best_short_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, TkxCandidate& out);

}  // namespace kx
