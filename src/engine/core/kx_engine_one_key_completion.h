#pragma once
// One-key completion, as the key handler, the refresh driver and the commit
// call it. The clearing and refresh operations are in kx_engine_ops.h.
#include <string>

#include "engine/core/kx_engine_state.h"

namespace kx {

// True when a custom phrase of the typed key is now the completion.
bool try_custom_phrase_completion(TkxEngineState& e);
// The completion key with Shift: a leading word of the completion, or all of it.
bool handle_one_key_completion_key(TkxEngineState& e);
// Commits the shown completion; false when none is shown.
bool accept_one_key_completion(TkxEngineState& e);
// Feedback that a shown completion was taken.
void record_completion_accept_feedback(TkxEngineState& e, const std::u16string& key, const std::u16string& text);
// The proposal get_one_key_completion returns, before script conversion.
TkxOneKeyCompletion compute_one_key_completion(TkxEngineState& e);

}  // namespace kx
