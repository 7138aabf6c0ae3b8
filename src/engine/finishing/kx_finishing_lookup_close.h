#pragma once
// The close of a lookup whose finisher runs no pass of its own yet: the
// finishers of the final pipeline and of the fast paths end with it until
// their passes are built.
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Writes the perf line (every mode), stores the summary in
// m_last_lookup_debug_extra in debug mode only and sets the page index and the
// selection to 0; m_candidates stays as it is.
void close_lookup_unchanged(TkxCandidateBuildContext& ctx, const std::u16string& summary);

}  // namespace kx
