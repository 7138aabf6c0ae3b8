// The engine object: construction, destruction, the clearing operations and
// the members that forward to the topics of this file's neighbours.
#include "engine/core/kx_engine_intf.h"

#include "common/kx_custom_phrases.h"
#include "common/kx_shortcut.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_wubi.h"

namespace kx {
namespace {

void clear_last_lookup_records(TkxEngineState& e) {
  clear_last_lookup_summary(e);
  e.m_partial_tail_swap_key.clear();
  e.m_last_ranked_query_key.clear();
  e.m_last_ranked_top_path.clear();
  e.m_last_candidates_incrementally_reusable = true;
}

void clear_forced_visible_top(TkxEngineState& e) {
  e.m_has_forced_visible_top_candidate = false;
  e.m_forced_visible_top_from_incremental_lm_prefix = false;
  e.m_forced_visible_top_composition_text.clear();
  e.m_forced_visible_top_lookup_key.clear();
}

}  // namespace

void clear_visible_caches(TkxEngineState& e) {
  e.m_visible_candidates_cache.clear();
  e.m_visible_candidate_source_indices_cache.clear();
  e.m_visible_candidates_cache_valid = false;
  e.m_long_visible_candidate_pool_cache.clear();
  e.m_long_visible_candidate_pool_source_indices_cache.clear();
  e.m_long_visible_candidate_pool_cache_key.clear();
  e.m_long_visible_candidate_pool_source_signature = 0;
  e.m_long_visible_candidate_pool_cache_valid = false;
}

void clear_short_query_caches(TkxEngineState& e) {
  e.m_short_two_single_pair_query.clear();
  e.m_short_two_single_pair_texts.clear();
  e.m_short_three_exact_pair_query.clear();
  e.m_short_three_exact_pair_texts.clear();
  e.m_short_three_char_pair_path.clear();
  e.m_short_three_char_pair_evidence = 0;
  e.m_short_exact_lexicon_completion_query.clear();
  e.m_short_exact_lexicon_completion_texts.clear();
  e.m_short_exact_lexicon_completion_candidates.clear();
  clear_pair_tail_memo(e);
}

void clear_pending_commit_fields(TkxEngineState& e) {
  e.m_pending_commit_text.clear();
  e.m_pending_commit_remaining.clear();
  e.m_pending_commit_remaining_input_code.clear();
  e.m_pending_commit_fuzzy_text.clear();
  e.m_pending_commit_query_key.clear();
  e.m_pending_commit_segment_path.clear();
  e.m_has_pending_commit = false;
  e.m_pending_commit_allow_learning = true;
  e.m_pending_commit_learning_locked = false;
  e.m_pending_commit_explicit_choice = false;
  e.m_pending_commit_selected_short_phrase = false;
  e.m_pending_commit_literal_choice = false;
  e.m_pending_commit_fuzzy_choice = false;
}

void clear_wubi_state(TkxEngineState& e) {
  clear_wubi_page_state(e);
  e.m_wubi_commit_remaining.clear();
  e.m_wubi_commit_explicit = false;
}

void clear_last_lookup_summary(TkxEngineState& e) {
  e.m_last_lookup_key.clear();
  e.m_last_lookup_normalized_from.clear();
  e.m_last_lookup_syllable_count = 0;
  e.m_last_three_syllable_partial_preference_kind = 0;
  e.m_last_three_syllable_head_exact_text.clear();
  e.m_last_three_syllable_head_strength = 0;
  e.m_last_three_syllable_tail_strength = 0;
  e.m_last_three_syllable_first_single_strength = 0;
  e.m_last_three_syllable_last_single_strength = 0;
  e.m_last_three_syllable_head_path_bonus = 0;
  e.m_last_three_syllable_tail_path_bonus = 0;
  e.m_last_three_syllable_partial_debug_info.clear();
  e.m_last_full_path_debug_info.clear();
  e.m_last_lookup_debug_extra.clear();
  e.m_last_lookup_timing_info.clear();
  e.m_last_lookup_all_initial_fast = false;
  e.m_last_lookup_literal_user_fast = false;
  e.m_last_lookup_prefix_partial_fast = false;
  e.m_last_lookup_short312_head_fast = false;
  e.m_last_lookup_incremental_partial_reuse = false;
}

void normalize_engine_key_settings(TkxEngineConfig& config) {
  normalize_shortcut_config(config.shortcuts);
  config.one_key_completion_key = normalize_one_key_completion_key(config.one_key_completion_key);
  config.candidate_page_key_scheme =
      effective_page_key_scheme(config.candidate_page_key_scheme, config.one_key_completion_key);
}

void load_custom_phrases(TkxEngineState& e) {
  e.m_custom_phrase_config = e.m_config.custom_phrases;
  e.m_custom_phrases.clear();
  for (const TkxCustomPhrase& phrase : e.m_custom_phrase_config) {
    std::u16string shortcut = normalize_custom_phrase_shortcut(phrase.shortcut);
    if (shortcut.empty() || !is_valid_custom_phrase_text(phrase.text)) continue;
    e.m_custom_phrases.emplace(std::move(shortcut), phrase.text);  // the first phrase of a shortcut wins
  }
}

void clear_lookup_state(TkxEngineState& e) {
  clear_last_lookup_records(e);

  e.m_runtime_chain_text.clear();
  e.m_runtime_common_pattern_text.clear();
  e.m_runtime_redup_text.clear();
  e.m_runtime_long_chain_candidates.clear();
  e.m_runtime_long_complete_pool_candidates.clear();
  e.m_runtime_long_retained_exact_edges.clear();
  e.m_recent_partial_prefix_text.clear();

  e.m_local_repair_query_key.clear();
  e.m_local_repair_text.clear();
  e.m_local_repair_draft.clear();
  e.m_local_repair_original_path.clear();
  e.m_local_repair_validated = {};
  e.m_short_phrase_key.clear();
  e.m_short_phrase_debug.clear();
  e.m_split_particle_query.clear();
  e.m_split_particle_key.clear();
  e.m_split_particle_debug.clear();
  e.m_split_particle_rejected.clear();
  e.m_context_db_bonus_cache_key.clear();

  e.m_candidates.clear();
  clear_visible_caches(e);
  clear_short_query_caches(e);
  clear_forced_visible_top(e);

  e.m_context_db_bonus_cache.clear();
  e.m_build_lookup_cache.clear();
  e.m_effective_pinyin_parse_cache.clear();
  reset_segment_path_state(e);
  clear_lookup_caches(e);
  e.m_session_ranked_query_paths.clear();
  e.m_session_ranked_query_path_scores.clear();
  e.m_session_ranked_query_path_order.clear();
}

void reset(TkxEngineState& e, bool preserve_document_context) {
  e.m_raw_input_candidate.clear();
  set_raw_input_selected(e, false);

  reset_quick_input_state(e.m_quick_input);
  clear_wubi_state(e);

  clear_one_key_completion(e);
  clear_completion_feedback_origin(e);
  e.m_tab_bases.clear();
  e.m_partial_completion_key.clear();
  e.m_tab_carry = {};

  e.m_composition_text.clear();
  e.m_composition_display_text.clear();
  clear_pending_commit_fields(e);

  e.m_composition_built_incrementally = false;
  e.m_composition_decoded_as_whole = false;
  e.m_candidate_navigation_started = false;
  e.m_candidate_paging_expanded = false;

  e.m_debug_target_recall_text.clear();
  clear_long_search_debug_state(e);

  e.m_page_index = 0;
  e.m_selected_index = 0;
  e.m_confirmed_text.clear();
  e.m_confirmed_explicit_choice = false;

  e.m_external_left_context.clear();
  e.m_external_left_tail.clear();
  e.m_external_left_text.clear();
  e.m_punctuation_preceding_char = 0;

  if (!preserve_document_context) {
    if (e.m_document_context_model) e.m_document_context_model->clear();
    if (e.m_long_local_repair) e.m_long_local_repair->set_document_context(u"", u"");
  }

  e.m_segment_left_context.clear();
  e.m_confirmed_segments.clear();

  clear_lookup_state(e);
}

void end_document(TkxEngineState& e) {
  e.m_left_context.clear();
  e.m_session_left_text.clear();
  e.m_left_context_document_key.clear();
  e.m_external_context_reported = false;
}

TkxEngineState& engine_state(TkxEngine& engine) { return *engine.m_state; }
const TkxEngineState& engine_state(const TkxEngine& engine) { return *engine.m_state; }

TkxEngine::TkxEngine(const TkxEngineConfig& config, bool defer_optional_dictionary_models,
                     bool allow_one_key_completion_lookup, std::unique_ptr<TkxDictionaryProvider> initial_dictionary)
    : m_state(std::make_unique<TkxEngineState>()) {
  // The fields not named below start at the defaults of kx_engine_state.h.
  TkxEngineState& e = *m_state;
  e.m_config = config;
  load_custom_phrases(e);
  e.m_defer_optional_dictionary_models = defer_optional_dictionary_models;
  e.m_allow_one_key_completion_lookup = allow_one_key_completion_lookup;
  normalize_engine_key_settings(e.m_config);

  clear_one_key_completion(e);
  clear_completion_feedback_origin(e);
  clear_pending_commit_fields(e);
  clear_last_lookup_records(e);
  e.m_composition_built_incrementally = false;
  clear_long_search_debug_state(e);

  e.m_document_context_model = std::make_unique<TkxDocumentContextModel>();

  // Every later provider change goes through the same road, which pushes the
  // script, the debug mode and the fuzzy rules into the provider.
  if (initial_dictionary)
    kx::set_dictionary_provider(e, std::move(initial_dictionary));
  else
    kx::set_dictionary_provider(e, create_default_dictionary_provider(e));
}

TkxEngine::~TkxEngine() {
  // The models first, then the document model, the provider and the parked
  // providers, in the order they were built on one another.
  TkxEngineState& e = *m_state;
  e.m_long_local_repair.reset();
  e.m_long_local_repair_model.reset();
  e.m_document_context_model.reset();
  e.m_dictionary.reset();
  e.m_cached_dictionary_simplified.reset();
  e.m_cached_dictionary_traditional.reset();
}

void TkxEngine::reset(bool preserve_document_context) { kx::reset(*m_state, preserve_document_context); }
void TkxEngine::end_document() { kx::end_document(*m_state); }

const TkxEngineConfig& TkxEngine::config() const { return m_state->m_config; }
bool TkxEngine::candidate_paging_expanded() const { return m_state->m_candidate_paging_expanded; }
double TkxEngine::debug_tab_typed_share() const { return m_state->m_debug_typed_share; }
const std::u16string& TkxEngine::raw_input_candidate() const { return m_state->m_raw_input_candidate; }
bool TkxEngine::raw_input_selected() const { return m_state->m_raw_input_selected; }
const std::u16string& TkxEngine::raw_input_debug() const { return m_state->m_raw_input_debug; }

void TkxEngine::update_config(const TkxEngineConfig& config) { kx::update_config(*m_state, config); }
void TkxEngine::set_dictionary_provider(std::unique_ptr<TkxDictionaryProvider> dictionary) {
  kx::set_dictionary_provider(*m_state, std::move(dictionary));
}
std::unique_ptr<TkxDictionaryProvider> TkxEngine::detach_dictionary_provider() {
  return kx::detach_dictionary_provider(*m_state);
}
void TkxEngine::adopt_ready_dictionary_provider(std::unique_ptr<TkxDictionaryProvider> dictionary) {
  kx::adopt_ready_dictionary_provider(*m_state, std::move(dictionary));
}
bool TkxEngine::dictionary_models_deferred() const { return m_state->m_defer_optional_dictionary_models; }
bool TkxEngine::rebuild_candidates_after_dictionary_upgrade() {
  return kx::rebuild_candidates_after_dictionary_upgrade(*m_state);
}
bool TkxEngine::try_upgrade_dictionary_from(TkxEngine* ready_engine, bool& candidates_rebuilt) {
  return kx::try_upgrade_dictionary_from(*m_state, ready_engine ? ready_engine->m_state.get() : nullptr,
                                         candidates_rebuilt);
}
void TkxEngine::reload_dictionary_if_needed() { kx::reload_dictionary_if_needed(*m_state); }
void TkxEngine::prewarm_dictionary_caches() { kx::prewarm_dictionary_caches(*m_state); }
void TkxEngine::set_char_lm(std::shared_ptr<IkxCharLm> model, bool long_enabled, bool short_enabled) {
  kx::set_char_lm(*m_state, std::move(model), long_enabled, short_enabled);
}
void TkxEngine::set_long_local_repair(std::shared_ptr<IkxLongLocalRepair> repair) {
  kx::set_long_local_repair(*m_state, std::move(repair));
}

void TkxEngine::set_external_left_context(const std::u16string& left_context, const std::u16string& document_key,
                                          const std::u16string& document_snapshot) {
  kx::set_external_left_context(*m_state, left_context, document_key, document_snapshot);
}
void TkxEngine::set_punctuation_preceding_char(char16_t value) {
  kx::set_punctuation_preceding_char(*m_state, value);
}
std::u16string TkxEngine::get_ranking_left_context(TkxLeftContextSource& source, bool& document_reported) const {
  return kx::get_ranking_left_context(*m_state, source, document_reported);
}

}  // namespace kx
