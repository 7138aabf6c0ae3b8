// One-key completion. The proposal machinery is not in place yet: the engine
// offers no completion and answers its workers with nothing; clearing is
// complete, since every reset relies on it.
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_one_key_completion.h"

namespace kx {

void refresh_one_key_completion(TkxEngineState& e) { e.completion.clear(); }

std::int32_t TkxEngine::get_one_key_completion_word_length() { return 0; }

bool TkxEngine::get_long_neural_completion_request(TkxLongNeuralCompletionRequest& request) {
  request = {};
  return false;
}

bool TkxEngine::apply_long_neural_completion(const TkxLongNeuralCompletionRequest&,
                                             const TkxLongNeuralCompletionResult&) {
  return false;
}

bool TkxEngine::get_one_key_rerank_request(TkxOneKeyRerankRequest& request) {
  request = {};
  return false;
}

bool TkxEngine::apply_one_key_rerank(const TkxOneKeyRerankRequest&, std::int32_t) { return false; }

// No completion is offered yet, so none can be taken.
bool try_custom_phrase_completion(TkxEngineState&) { return false; }
bool accept_one_key_completion(TkxEngineState&) { return false; }
bool handle_one_key_completion_key(TkxEngineState& e) { return accept_one_key_completion(e); }

void record_completion_accept_feedback(TkxEngineState& e, const std::u16string& key, const std::u16string& text) {
  const std::u16string& origin = e.completion.m_completion_feedback_origin_prefix;
  if (!origin.empty() && key.size() >= origin.size() && key.compare(0, origin.size(), origin) == 0 && e.dictionary.m_dictionary) {
    bool non_ascii = false;
    for (char16_t c : text)
      if (c > 0x7F) non_ascii = true;
    if (non_ascii) e.dictionary.m_dictionary->record_one_key_completion_accept(origin, key, text);
  }
  e.completion.m_completion_feedback_origin_prefix.clear();
}

TkxOneKeyCompletion compute_one_key_completion(TkxEngineState& e) { return e.completion.m_one_key_completion; }

}  // namespace kx
