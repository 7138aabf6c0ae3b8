// The engine object: construction, destruction, the clearing operations and
// the members that forward to the topics of this file's neighbours.
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_deferred_page.h"

#include <stdexcept>

#include "common/kx_custom_phrases.h"
#include "common/kx_shortcut.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_wubi.h"

namespace kx {

// Works in place. The order matters: the page key scheme is derived from the completion key, so
// that key has to be normalized first, or the scheme would be chosen against a key the engine does
// not use.
void normalize_engine_key_settings(TkxEngineConfig& config) {
  normalize_shortcut_config(config.shortcuts);
  config.one_key_completion_key = normalize_one_key_completion_key(config.one_key_completion_key);
  config.candidate_page_key_scheme =
      effective_page_key_scheme(config.candidate_page_key_scheme, config.one_key_completion_key);
}

// Rebuilds the shortcut table from m_config.custom_phrases, so the config must be stored before
// this runs. The list is kept whole in m_custom_phrase_config, while the table takes only usable
// entries: if two phrases normalize to one shortcut, emplace leaves the first and ignores the
// second.
void load_custom_phrases(TkxEngineState& e) {
  e.settings.m_custom_phrase_config = e.settings.m_config.custom_phrases;
  e.settings.m_custom_phrases.clear();
  for (const TkxCustomPhrase& phrase : e.settings.m_custom_phrase_config) {
    std::u16string shortcut = normalize_custom_phrase_shortcut(phrase.shortcut);
    // An unusable phrase is passed over without an error, so one bad entry does not cost the user
    // the rest of the list.
    if (shortcut.empty() || !is_valid_custom_phrase_text(phrase.text)) continue;
    e.settings.m_custom_phrases.emplace(std::move(shortcut), phrase.text);  // the first phrase of a shortcut wins
  }
}

void clear_lookup_state(TkxEngineState& e) { notify_parts(e, TkxStateEvent::new_lookup); }

// Raw and quick input are cleared directly, the other state through two events: reset first, then
// new_lookup by way of clear_lookup_state. The flag decides only whether the document's context
// survives; both events are sent either way.
void reset(TkxEngineState& e, bool preserve_document_context) {
  e.raw_input.m_raw_input_candidate.clear();
  set_raw_input_selected(e, false);
  reset_quick_input_state(e.m_quick_input);

  notify_parts(e, TkxStateEvent::reset);

  // The document model and the repair model each hold document context, so they are cleared
  // together or kept together. Either may be absent, hence the separate checks.
  if (!preserve_document_context) {
    if (e.left_context.m_document_context_model) e.left_context.m_document_context_model->clear();
    if (e.models.m_long_local_repair) e.models.m_long_local_repair->set_document_context(u"", u"");
  }

  clear_lookup_state(e);
}

void end_document(TkxEngineState& e) { notify_parts(e, TkxStateEvent::end_document); }

// Gives the engine's free functions, such as those of the deferred page, the state behind the
// object. The reference is good only as long as the engine lives.
TkxEngineState& engine_state(TkxEngine& engine) { return *engine.m_state; }
const TkxEngineState& engine_state(const TkxEngine& engine) { return *engine.m_state; }

TkxEngine::TkxEngine(std::shared_ptr<IkxCandidatePipeline> pipeline, const TkxEngineConfig& config,
                     bool defer_optional_dictionary_models, bool allow_one_key_completion_lookup,
                     std::unique_ptr<TkxDictionaryProvider> initial_dictionary)
    : m_state(std::make_unique<TkxEngineState>()) {
  // The fields not named below start at the defaults of kx_engine_state.h.
  TkxEngineState& e = *m_state;
  // Checked before the pipeline is first used. A throw here still frees m_state, as a finished
  // member, but the destructor's body does not run.
  if (!pipeline) throw std::invalid_argument("TkxEngine needs a candidate pipeline");
  e.pipeline = std::move(pipeline);
  // Asked of the stored member, because the parameter has been moved from by now. The result may
  // be null, and the deferred page tests for that before copying.
  e.pass_states = e.pipeline->make_pass_states();
  e.settings.m_config = config;
  load_custom_phrases(e);
  e.settings.m_defer_optional_dictionary_models = defer_optional_dictionary_models;
  e.settings.m_allow_one_key_completion_lookup = allow_one_key_completion_lookup;
  // Changes the engine's own copy, so config() may report other keys than the caller passed in.
  normalize_engine_key_settings(e.settings.m_config);

  e.left_context.m_document_context_model = std::make_unique<TkxDocumentContextModel>();

  // Every later provider change goes through the same road, which pushes the
  // script, the debug mode and the fuzzy rules into the provider.
  if (initial_dictionary)
    kx::set_dictionary_provider(e, std::move(initial_dictionary));
  else
    kx::set_dictionary_provider(e, create_default_dictionary_provider(e));
}

// Without these resets the parts would go in reverse order of their declaration in TkxEngineState,
// so that order alone would decide. The repair model is shared: the reset gives up this engine's
// hold, and the model lives on if someone else still has one.
TkxEngine::~TkxEngine() {
  // The models first, then the document model, the provider and the parked
  // providers, in the order they were built on one another.
  TkxEngineState& e = *m_state;
  e.models.m_long_local_repair.reset();
  e.models.m_long_local_repair_model.reset();
  e.left_context.m_document_context_model.reset();
  e.dictionary.m_dictionary.reset();
  e.dictionary.m_cached_dictionary_simplified.reset();
  e.dictionary.m_cached_dictionary_traditional.reset();
}

void TkxEngine::reset(bool preserve_document_context) { kx::reset(*m_state, preserve_document_context); }
void TkxEngine::end_document() { kx::end_document(*m_state); }

const TkxEngineConfig& TkxEngine::config() const { return m_state->settings.m_config; }
bool TkxEngine::candidate_paging_expanded() const { return m_state->paging.m_candidate_paging_expanded; }
double TkxEngine::debug_tab_typed_share() const { return m_state->completion.m_debug_typed_share; }
const std::u16string& TkxEngine::raw_input_candidate() const { return m_state->raw_input.m_raw_input_candidate; }
bool TkxEngine::raw_input_selected() const { return m_state->raw_input.m_raw_input_selected; }
const std::u16string& TkxEngine::raw_input_debug() const { return m_state->raw_input.m_raw_input_debug; }

void TkxEngine::update_config(const TkxEngineConfig& config) {
  // Compared before the update overwrites the old config. Setting an equal config again leaves a
  // page that waits for its model answers alone.
  if (!(config == m_state->settings.m_config)) forget_deferred_page(*m_state);
  kx::update_config(*m_state, config);
}
void TkxEngine::set_dictionary_provider(std::unique_ptr<TkxDictionaryProvider> dictionary) {
  kx::set_dictionary_provider(*m_state, std::move(dictionary));
}
std::unique_ptr<TkxDictionaryProvider> TkxEngine::detach_dictionary_provider() {
  return kx::detach_dictionary_provider(*m_state);
}
void TkxEngine::adopt_ready_dictionary_provider(std::unique_ptr<TkxDictionaryProvider> dictionary) {
  kx::adopt_ready_dictionary_provider(*m_state, std::move(dictionary));
}
bool TkxEngine::dictionary_models_deferred() const { return m_state->settings.m_defer_optional_dictionary_models; }
bool TkxEngine::rebuild_candidates_after_dictionary_upgrade() {
  return kx::rebuild_candidates_after_dictionary_upgrade(*m_state);
}
bool TkxEngine::try_upgrade_dictionary_from(TkxEngine* ready_engine, bool& candidates_rebuilt) {
  // A null engine is handed on as a null state, so the callee has to deal with that case.
  return kx::try_upgrade_dictionary_from(*m_state, ready_engine ? ready_engine->m_state.get() : nullptr,
                                         candidates_rebuilt);
}
void TkxEngine::reload_dictionary_if_needed() { kx::reload_dictionary_if_needed(*m_state); }
void TkxEngine::reload_dictionary_now() { kx::reload_dictionary_if_needed(*m_state, true); }
void TkxEngine::prewarm_dictionary_caches() { kx::prewarm_dictionary_caches(*m_state); }
void TkxEngine::set_char_lm(std::shared_ptr<IkxCharLm> model, bool long_enabled, bool short_enabled) {
  kx::set_char_lm(*m_state, std::move(model), long_enabled, short_enabled);
}
void TkxEngine::set_long_local_repair(std::shared_ptr<IkxLongLocalRepair> repair) {
  kx::set_long_local_repair(*m_state, std::move(repair));
}

void TkxEngine::set_external_left_context(const std::u16string& left_context, const std::u16string& document_key,
                                          const std::u16string& document_snapshot) {
  // Dropped without comparing, since the checkpoint holds no left context: a page finished later
  // would mix the old composition with the new context. Dropping also moves the generation on, so
  // work taken at generation 1 meets generation 2 and is turned away as stale.
  forget_deferred_page(*m_state);
  kx::set_external_left_context(*m_state, left_context, document_key, document_snapshot);
}
void TkxEngine::set_punctuation_preceding_char(char16_t value) { kx::set_punctuation_preceding_char(*m_state, value); }
std::u16string TkxEngine::get_ranking_left_context(TkxLeftContextSource& source, bool& document_reported) const {
  return kx::get_ranking_left_context(*m_state, source, document_reported);
}

}  // namespace kx
