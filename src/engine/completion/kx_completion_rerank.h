#pragma once
// The rerank request of the one-key completion: the pool of competing
// completions with their evidence and model scores, handed to the host's
// rerank worker, which may name another entry (TkxEngine::apply_one_key_rerank).
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_completion_services.h"

namespace kx {

// completions: the list the proposal was just chosen from (entry incumbent);
// lm_scores: their continuation scores after lm_context, or empty;
// extras_prefix: the lower-cased composition. Stores a request only when the
// character model is attached for short use and some entry may challenge.
void build_one_key_rerank_request(const TkxCompletionServices& services, const TkxOneKeyCompletionList& completions,
                                  const TkxIntArray& lm_scores, const std::u16string& lm_context,
                                  std::int32_t incumbent, std::int32_t typed_units,
                                  const std::u16string& extras_prefix);

// True when the typed prefix stops inside a syllable in every reading of
// reading that gives each character of text one syllable.
bool typed_prefix_cuts_syllable(std::u16string_view text, std::u16string_view reading, std::u16string_view typed);

}  // namespace kx
