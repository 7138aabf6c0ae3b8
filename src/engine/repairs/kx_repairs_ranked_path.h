#pragma once
// Extension, validation and direction revision of the last ranked path.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The key extends m_last_ranked_query_key: m_last_ranked_top_path re-split
// over the new syllables.
bool extend_last_ranked_path(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path);
// True when one of the checks against the new key rejects the ranked path.
bool validate_ranked_path(TkxCandidateBuildContext& ctx, const std::u16string& text, const std::u16string& path);
// The ranked path checked segment by segment against exact lookups and
// direction or place words; true with an adjusted candidate.
bool revalidate_ranked_direction_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate,
                                      const std::u16string& path, TkxCandidate& out, std::u16string& out_path);

}  // namespace kx
