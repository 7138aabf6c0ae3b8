#include "engine/completion/kx_completion_tab_bases.h"

#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state.h"
#include "engine/models/kx_char_lm_continuation.h"

namespace kx {

bool lexical_completion_may_yield(const TkxEngineState& e, const std::u16string& text, std::int32_t index,
                                  double confidence, const std::u16string& context) {
  const TkxOneKeyCompletion& shown = e.completion.m_one_key_completion;
  if (shown.text.empty() || !is_lexical_completion_source(shown.source)) return true;
  if (!is_long_ablated(las_tab_hidden_hint) && completion_matches_first_page_top(e, shown)) return true;
  const double threshold = context.size() < 32 ? tab_completion_min_probability_short_text()
                                               : tab_completion_min_probability_long_text();
  if (confidence < threshold || index < 0 || static_cast<std::size_t>(index) >= text.size()) return false;
  return static_cast<std::size_t>(index) >= shown.text.size() ||
         shown.text[static_cast<std::size_t>(index)] != text[static_cast<std::size_t>(index)];
}

bool typed_memory_allows(const TkxEngineState& e, const std::u16string& text) {
  const TkxOneKeyCompletion& shown = e.completion.m_one_key_completion;
  if (shown.source != okcs_typed_memory || shown.text.empty()) return true;
  return text.size() > shown.text.size() && starts_with(text, shown.text);
}

void segment_exact_words(TkxEngineState& e, const std::u16string& text, std::int32_t max_length,
                         std::u16string& texts, std::u16string& pinyin, std::u16string& path) {
  if (!e.dictionary.m_dictionary) return;
  const std::u16string t = trim(text);
  if (static_cast<std::int32_t>(t.size()) > max_length) return;
  std::size_t pos = 0;
  while (pos < t.size()) {
    bool found = false;
    for (std::size_t len = t.size() - pos; len >= 1 && !found; --len) {
      const std::u16string piece = t.substr(pos, len);
      const auto n = static_cast<std::int32_t>(len);
      TkxOneKeyCompletionList words;
      if (!e.dictionary.m_dictionary->lookup_words_starting_with(piece, n, n, 1, words) || words.empty() ||
          words.front().text != piece || words.front().full_pinyin.empty())
        continue;
      texts += piece;
      pinyin += words.front().full_pinyin;
      path += kx_path_separator;
      path += piece;
      pos += len;
      found = true;
    }
    if (!found) return;
  }
}

bool apply_partial_neural_completion(TkxEngineState& e, const TkxLongNeuralCompletionRequest& request,
                                     const TkxLongNeuralCompletionResult& result) {
  TkxOneKeyCompletionState& c = e.completion;
  const TkxLongNeuralCompletionRequest& pending = c.m_long_neural_completion_request;
  if (!e.dictionary.m_dictionary || !result.partial || !c.m_has_long_neural_completion_request ||
      pending.partial_letters != request.partial_letters || pending.query_prefix != request.query_prefix ||
      pending.partial_base_text != request.partial_base_text || pending.context_text != request.context_text)
    return false;
  const TkxOneKeyCompletionSource s = c.m_one_key_completion.source;
  if (!c.m_one_key_completion.text.empty() && s != okcs_base_exact && s != okcs_transition &&
      s != okcs_long_transition && s != okcs_exact_tail_fallback && s != okcs_typed_memory)
    return false;
  const std::u16string& ch = result.suffix_text;
  const std::u16string py = normalize_lookup_key(result.suffix_pinyin_path);
  if (ch.size() != 1 || !starts_with(py, request.partial_letters) ||
      !ends_with(request.query_prefix, request.partial_letters) ||
      !e.dictionary.m_dictionary->single_char_matches_pinyin(py, ch))
    return false;
  std::u16string texts, pinyin, path;
  segment_exact_words(e, ch + result.extension, 4, texts, pinyin, path);
  if (!starts_with(texts, ch) || !starts_with(pinyin, py)) {
    texts = ch;
    pinyin = py;
    path = std::u16string(1, kx_path_separator) + ch;
    segment_exact_words(e, result.extension, 3, texts, pinyin, path);
  }
  if (!path.empty() && path.front() == kx_path_separator) path.erase(0, 1);
  if (pinyin.size() < request.partial_letters.size() + 2) return false;
  const std::u16string full = request.partial_base_text + texts;
  if (!typed_memory_allows(e, full) ||
      !lexical_completion_may_yield(e, full, static_cast<std::int32_t>(request.partial_base_text.size()),
                                    result.confidence, request.context_text))
    return false;
  TkxOneKeyCompletion p;
  p.anchor_text = request.partial_base_text;
  p.suffix_text = texts;
  p.anchor_path = request.partial_base_anchor_path;
  p.text = full;
  p.full_pinyin = request.query_prefix.substr(0, request.query_prefix.size() - request.partial_letters.size()) + pinyin;
  p.path_text = request.partial_base_path;
  if (!p.path_text.empty()) p.path_text += kx_path_separator;
  p.path_text += path;
  p.weight = static_cast<std::int32_t>(round_half_even(static_cast<double>(result.confidence) * 1000.0));
  p.prefix_anchored = true;
  p.source = okcs_syllable_completion;
  c.m_one_key_completion = std::move(p);
  c.m_one_key_completion_query_prefix = request.query_prefix;
  c.m_one_key_completion_score = c.m_one_key_completion.weight;
  c.m_has_long_neural_completion_request = false;
  return true;
}

}  // namespace kx
