// One-key completion: the state, the custom-phrase source and the entry
// points. The dictionary, document and model sources, their choice, the
// acceptance and the neural result are the completion passes, reached
// through the engine's pipeline.
#include "engine/core/kx_engine_one_key_completion.h"
#include "engine/core/kx_engine_state.h"

#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_output_script.h"

namespace kx {

bool is_lexical_completion_source(TkxOneKeyCompletionSource source) {
  return source == okcs_base_exact || source == okcs_transition;
}
bool is_long_completion_source(TkxOneKeyCompletionSource source) {
  return source == okcs_long_transition || source == okcs_long_neural;
}
// The source sets overlap: okcs_long_neural is both a long and a carried source, so these
// predicates must not be treated as exclusive.
bool is_carried_completion_source(TkxOneKeyCompletionSource source) {
  return source == okcs_long_neural || source == okcs_typed_memory || source == okcs_syllable_completion;
}
bool is_direct_commit_completion_source(TkxOneKeyCompletionSource source) {
  return source == okcs_custom_phrase || source == okcs_wubi || source == okcs_address;
}

void clear_one_key_completion(TkxEngineState& e) { e.completion.clear(); }

// A false return from the pipeline drops the proposal together with its pending neural and rerank
// requests; on true the state stays as the pipeline left it.
void refresh_one_key_completion(TkxEngineState& e) {
  if (!e.pipeline->refresh_completion(e)) clear_one_key_completion(e);
}

std::int32_t TkxEngine::get_one_key_completion_word_length() {
  return m_state->pipeline->completion_word_length(*m_state);
}

// Copies the pending request out without consuming it, so a repeated call gives the same answer
// until the state changes. The output is reset first, so on false the caller holds an empty
// request.
bool TkxEngine::get_long_neural_completion_request(TkxLongNeuralCompletionRequest& request) {
  request = {};
  const TkxOneKeyCompletionState& c = m_state->completion;
  if (!c.m_has_long_neural_completion_request) return false;
  const TkxLongNeuralCompletionRequest& pending = c.m_long_neural_completion_request;
  const TkxOneKeyCompletion& shown = c.m_one_key_completion;
  if (!shown.text.empty()) {
    const TkxOneKeyCompletionSource s = shown.source;
    // A shown proposal blocks the request unless it may be displaced. Long-transition, exact-tail
    // and typed-memory proposals always may; a base-exact or transition one only when the request
    // is sure_next_only or has partial letters. A shown custom phrase therefore yields false.
    const bool displaceable =
        s == okcs_long_transition || s == okcs_exact_tail_fallback || s == okcs_typed_memory ||
        (is_lexical_completion_source(s) && (pending.sure_next_only || !pending.partial_letters.empty()));
    if (!displaceable) return false;
  }
  if (pending.query_prefix.empty()) return false;
  // A request with both partial letters and partial chars needs only the query prefix. With
  // letters but no chars it counts as a full request and must have syllables, top1 text and anchor
  // path.
  const bool partial = !pending.partial_letters.empty() && !pending.partial_chars.empty();
  if (!partial && (pending.query_syllables.empty() || pending.top1_text.empty() || pending.top1_anchor_path.empty()))
    return false;
  request = pending;
  return true;
}

bool TkxEngine::apply_long_neural_completion(const TkxLongNeuralCompletionRequest& request,
                                             const TkxLongNeuralCompletionResult& completion_result) {
  return m_state->pipeline->apply_neural_completion(*m_state, request, completion_result);
}

// Hands out the stored request only while the shown completion is still the incumbent it names,
// compared by text, full pinyin and query prefix.
bool TkxEngine::get_one_key_rerank_request(TkxOneKeyRerankRequest& request) {
  request = {};
  const TkxOneKeyCompletionState& c = m_state->completion;
  if (!c.m_has_one_key_rerank_request || c.m_one_key_completion.source == okcs_custom_phrase) return false;
  const TkxOneKeyRerankRequest& stored = c.m_one_key_rerank_request;
  if (c.m_one_key_completion.text != stored.incumbent_text ||
      c.m_one_key_completion.full_pinyin != stored.incumbent_pinyin ||
      c.m_one_key_completion_query_prefix != stored.query_prefix)
    return false;
  request = stored;
  return true;
}

// Swaps the shown completion for the pool entry that chosen indexes. All checks run before the
// first write, so a false return leaves the state unchanged; success lowers the request flag, so
// one stored request is applied at most once.
bool TkxEngine::apply_one_key_rerank(const TkxOneKeyRerankRequest& request, std::int32_t chosen) {
  TkxOneKeyCompletionState& c = m_state->completion;
  const TkxOneKeyCompletionList& pool = c.m_one_key_rerank_pool;
  const auto n = static_cast<std::int32_t>(pool.size());
  if (c.m_one_key_completion.source == okcs_custom_phrase || !c.m_has_one_key_rerank_request) return false;
  // With a pool of 3 and incumbent 0, only 1 and 2 pass; choosing the incumbent again is no change
  // and returns false.
  if (chosen < 0 || chosen >= n || chosen == request.incumbent) return false;
  const TkxOneKeyRerankRequest& stored = c.m_one_key_rerank_request;
  // The caller's copy can be older than the stored request, and then its index would refer to a
  // different pool.
  if (request.query_prefix != stored.query_prefix || request.incumbent != stored.incumbent ||
      request.incumbent_text != stored.incumbent_text || request.incumbent_pinyin != stored.incumbent_pinyin ||
      request.context != stored.context)
    return false;
  // A matching request is not enough, because the completion on show may have been replaced since
  // the request was stored.
  if (c.m_one_key_completion_query_prefix != request.query_prefix ||
      c.m_one_key_completion.text != request.incumbent_text ||
      c.m_one_key_completion.full_pinyin != request.incumbent_pinyin)
    return false;
  if (request.incumbent < 0 || request.incumbent >= n) return false;
  const TkxOneKeyCompletion& pick = pool[static_cast<std::size_t>(chosen)];
  const TkxOneKeyCompletion& shown = pool[static_cast<std::size_t>(request.incumbent)];
  // Feedback counts overrule the rerank. If the shown entry has feedback_count 2 and
  // feedback_reject_count 0, a pick with 1 and 0 or with 3 and 1 is refused, while 2 and 0 passes.
  if (pick.feedback_count < shown.feedback_count || pick.feedback_reject_count > shown.feedback_reject_count)
    return false;
  // The query prefix needs no write, since it was just checked against the request.
  c.m_one_key_completion = pick;
  c.m_one_key_completion_score = pick.weight;
  c.m_has_one_key_rerank_request = false;
  return true;
}

bool try_custom_phrase_completion(TkxEngineState& e) {
  if (e.settings.m_custom_phrases.empty() || e.settings.m_config.input_mode != im_chinese ||
      !e.confirmed.m_confirmed_text.empty() || e.pending_commit.m_has_pending_commit)
    return false;
  // The whole lower-cased display text is the key, so a typed "ABC" finds the phrase stored under
  // "abc", but "ab" does not.
  const std::u16string key = ascii_lower(e.composition.m_composition_display_text);
  if (key.empty()) return false;
  auto it = e.settings.m_custom_phrases.find(key);
  if (it == e.settings.m_custom_phrases.end()) return false;
  TkxOneKeyCompletionState& c = e.completion;
  // The same phrase is already on offer for this key; returning here keeps the state that the
  // clearing below would drop.
  if (c.m_one_key_completion.source == okcs_custom_phrase && c.m_one_key_completion.text == it->second &&
      c.m_one_key_completion_query_prefix == key)
    return true;
  clear_one_key_completion(e);
  // The general clear leaves the feedback origin alone, so it is dropped separately.
  c.clear_feedback_origin();
  c.m_one_key_completion.text = it->second;
  c.m_one_key_completion.source = okcs_custom_phrase;
  c.m_one_key_completion_query_prefix = key;
  // The largest value the score can hold, so no other score can exceed it.
  c.m_one_key_completion_score = std::numeric_limits<std::int32_t>::max();
  return true;
}

bool accept_one_key_completion(TkxEngineState& e) { return e.pipeline->accept_completion(e, false); }
bool handle_one_key_completion_key(TkxEngineState& e) { return e.pipeline->accept_completion(e, true); }

void record_completion_accept_feedback(TkxEngineState& e, const std::u16string& key, const std::u16string& text) {
  // This is a reference into the state, so clearing the origin has to stay the last step; done
  // earlier, the comparison would see an empty prefix.
  const std::u16string& origin = e.completion.m_completion_feedback_origin_prefix;
  const std::u16string k = normalize_lookup_key(key);
  std::u16string t = trim(text);
  bool non_ascii = false;
  for (char16_t c : t)
    if (c > 0x7F) non_ascii = true;
  // A text of ASCII characters alone is emptied and so fails the test below: committed letters do
  // not count as an accepted completion.
  if (!non_ascii) t.clear();
  // The key must be strictly longer than the origin and begin with it, ignoring ASCII case. For
  // origin "ni", a normalized key "nihao" is recorded and "ni" is not.
  if (e.dictionary.m_dictionary && !origin.empty() && !k.empty() && !t.empty() && k.size() > origin.size() &&
      same_text_ascii_ci(std::u16string_view(k).substr(0, origin.size()), origin))
    e.dictionary.m_dictionary->record_one_key_completion_accept(origin, k, t);
  e.completion.clear_feedback_origin();
}

TkxOneKeyCompletion compute_one_key_completion(TkxEngineState& e) { return e.pipeline->compute_completion(e); }

bool completion_matches_first_page_top(const TkxEngineState& e, const TkxOneKeyCompletion& completion) {
  const TkxVisibleCacheState& v = e.visible;
  if (completion.text.empty() || e.raw_input.m_raw_input_selected ||
      is_direct_commit_completion_source(completion.source) || v.m_first_page_top_text.empty() ||
      !e.confirmed.m_confirmed_text.empty())
    return false;
  // The stored top belongs to the composition and lookup key it was taken for; if either has
  // changed, it says nothing about the current page.
  if (!same_text_ascii_ci(v.m_first_page_top_composition_text, e.composition.m_composition_text) ||
      !same_text_ascii_ci(v.m_first_page_top_lookup_key, e.last_lookup.m_last_lookup_key))
    return false;
  std::u16string text = trim(completion.text);
  // The proposal is still in simplified script here, so without the conversion a repeat could go
  // unnoticed under traditional output.
  if (e.settings.m_config.traditional_script()) text = simplified_to_traditional_text(text);
  return text == v.m_first_page_top_text;
}

}  // namespace kx
