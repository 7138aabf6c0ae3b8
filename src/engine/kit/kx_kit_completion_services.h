#pragma once
// What the one-key completion's lexical choice and its rerank request read
// and write of the engine, as a pass of the narrow contract takes it: the
// pass services (the provider, the models), the character model's cached
// scores (TkxPathEvidence), the mode, the left context the choice reads the
// document from, and the completion state it installs the proposal and the
// rerank request into. Whoever runs the choice makes it from the engine it
// runs on.
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_one_key_completion.h"
#include "engine/core/kx_engine_path_evidence.h"
#include "engine/kit/kx_kit_pass_contract.h"

namespace kx {

struct TkxCompletionServices {
  TkxPassServices pass;
  TkxPathEvidence evidence;
  const TkxEngineConfig* mode = nullptr;
  const TkxLeftContextState* left_context = nullptr;
  TkxOneKeyCompletionState* completion = nullptr;

  TkxDictionaryProvider* provider() const { return pass.provider; }
};

}  // namespace kx
