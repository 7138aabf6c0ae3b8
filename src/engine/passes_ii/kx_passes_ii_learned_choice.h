#pragma once
// Learned query-choice helpers of the build and the learned choice on top.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Whether the exact lookups (cached under "#choice_override#" + key)
// override the learned choice text for key.
bool learned_choice_overridden(TkxCandidateBuildContext& ctx, const std::u16string& key,
                               const std::u16string& text);
// Adds the learned query-choice bonus of (key, trimmed text) to every
// complete candidate; nothing for an empty normalized key.
void add_learned_query_choice_bonuses(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                      TkxCandidateList& list);
// A learned query choice of key that matches its syllables and that no
// candidate carries is inserted at the top as a weighted entry.
void ensure_learned_query_choice_visible(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                         TkxCandidateList& list);

}  // namespace kx
