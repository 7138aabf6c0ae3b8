#pragma once
// The one-key completion's two moments: the refresh after every candidate
// lookup (rejection feedback of the previous proposal, then the sources in
// their fixed order) and the computation when the host asks for the
// proposal (the sources that need the visible page, the final repair
// projection, the neural request, the first-candidate test).
#include <string>

#include "common/kx_types.h"
#include "engine/completion/kx_completion_document.h"
#include "engine/completion/kx_completion_tab_bases.h"
#include "engine/core/kx_engine_completion_parts.h"
#include "engine/kit/kx_kit_completion_services.h"

namespace kx {

// What the document copy reads of the engine e.
TkxDocumentCopySources document_copy_sources(const TkxCompletionParts& e);
// The services of the lexical choice and its rerank request on the engine e.
TkxCompletionServices completion_services(const TkxCompletionParts& e);

// Rebuilds the proposal for the current composition.
void refresh_completion_sources(const TkxCompletionParts& e, TkxTabBaseMemory& memory);
// The proposal to show (possibly empty), before script conversion.
TkxOneKeyCompletion compute_shown_completion(const TkxCompletionParts& e, TkxTabBaseMemory& memory);
// The proposal as the user sees it: the cached projection when it still
// belongs to the proposal and the state, else the projection made now.
TkxOneKeyCompletion shown_one_key_completion(const TkxCompletionParts& e);

// Whether the earlier typed prefix's syllables are no longer a prefix of
// the current syllables (the keys were re-split).
bool typed_input_breaks_syllables(const TkxCompletionParts& e, const std::u16string& prev_prefix,
                                  const std::u16string& lower);

// Prepares the neural request over a base of one character per syllable
// (only its text and path are read).
void prepare_long_neural_completion_request(const TkxCompletionParts& e, const TkxOneKeyCompletion& base);

}  // namespace kx
