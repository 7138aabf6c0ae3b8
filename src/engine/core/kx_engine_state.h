#pragma once
// The state of one engine, for the engine's own units and the candidate
// passes. TkxEngine (kx_engine_intf.h) owns one TkxEngineState; every
// operation behind it is a free function over this state, grouped in files by
// topic. The fields are declared in groups (one struct per role) that the
// state inherits, so every field keeps its flat m_ name: e.m_composition_text.
//
// Ownership: the state owns its providers, the document context model and
// every map and list; the character LM and the repair model are shared
// references; the Wubi table belongs to the process-wide registry.
//
// Maps and queues start empty. The operations that insert into them apply the
// bounds (session memories, lookup caches). Composite keys join their parts
// with control characters that never occur in typed text (U+0001 between
// parts, U+0003 between the segments of a path).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_dictionary_intf.h"
#include "dictionary/kx_document_context_model.h"
#include "engine/core/kx_completion_records.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_models_intf.h"
#include "engine/core/kx_engine_records.h"
#include "engine/core/kx_long_search_records.h"
#include "input/kx_pinyin_parser.h"
#include "input/kx_quick_input.h"
#include "input/kx_wubi_table.h"

namespace kx {

template <class V>
using TkxStringMap = std::unordered_map<std::u16string, V>;
// Insertion order of a map's keys, oldest first.
using TkxStringQueue = std::deque<std::u16string>;
using TkxStringArray = std::vector<std::u16string>;
using TkxIntArray = std::vector<std::int32_t>;
// Date-times are day counts; 0 means "none recorded".
using TkxDateTime = double;

// --- Configuration and composition -----------------------------------------
struct TkxEngineCompositionFields {
  TkxEngineConfig m_config;
  std::u16string m_composition_text;          // as the lookup sees it (decoded for double pinyin)
  std::u16string m_composition_display_text;  // as typed and shown
  bool m_composition_built_incrementally = false;
  bool m_composition_decoded_as_whole = false;
  bool m_single_quote_open = false;
  bool m_double_quote_open = false;
};

// --- Quick input and Wubi ----------------------------------------------------
struct TkxEngineQuickInputFields {
  TkxQuickInputState m_quick_input;
  const TkxWubiTable* m_wubi_table = nullptr;  // not owned
  bool m_wubi_table_tried = false;
  bool m_wubi_page = false;
  std::u16string m_wubi_code;
  TkxCandidateList m_wubi_additions;
  TkxCandidateList m_wubi_followers;
  bool m_wubi_abbreviation = false;
  std::u16string m_wubi_commit_remaining;
  bool m_wubi_commit_explicit = false;
  std::u16string m_wubi_lm_key;
  std::u16string m_wubi_completion_key;
  std::u16string m_wubi_completion_text;
  std::vector<float> m_wubi_lm_logp;
};

// --- Raw input ---------------------------------------------------------------
struct TkxEngineRawInputFields {
  std::u16string m_raw_input_candidate;
  bool m_raw_input_selected = false;
  std::u16string m_raw_input_debug;
  std::u16string m_raw_input_arbitration_key;
  float m_raw_input_arbitration_margin = 0.0f;
  std::u16string m_raw_input_sticky;
  bool m_raw_input_chosen = false;
};

// --- Candidates and paging ---------------------------------------------------
struct TkxEngineCandidateFields {
  TkxCandidateList m_candidates;
  TkxCandidateList m_whole_key_readings;
  TkxStringMap<bool> m_split_syllable_partials;  // text U+0001 comment
  TkxCandidateList m_split_syllable_word;
  std::u16string m_split_syllable_word_key;
  bool m_candidate_navigation_started = false;
  bool m_candidate_paging_expanded = false;
  std::int32_t m_page_index = 0;
  std::int32_t m_selected_index = 0;
};

// --- Visible caches and forced top ------------------------------------------
struct TkxEngineVisibleCacheFields {
  TkxCandidateList m_visible_candidates_cache;
  TkxIntArray m_visible_candidate_source_indices_cache;  // -1: not from m_candidates
  std::u16string m_visible_candidates_cache_composition_text;
  std::u16string m_visible_candidates_cache_lookup_key;
  std::int32_t m_visible_candidates_cache_page_index = 0;
  std::int32_t m_visible_candidates_cache_page_size = 0;
  bool m_visible_candidates_cache_valid = false;
  std::u16string m_first_page_top_text;
  std::u16string m_first_page_top_composition_text;
  std::u16string m_first_page_top_lookup_key;
  TkxCandidateList m_long_visible_candidate_pool_cache;
  TkxIntArray m_long_visible_candidate_pool_source_indices_cache;
  std::u16string m_long_visible_candidate_pool_cache_key;
  std::uint64_t m_long_visible_candidate_pool_source_signature = 0;
  bool m_long_visible_candidate_pool_cache_valid = false;
  TkxCandidate m_forced_visible_top_candidate;
  std::u16string m_forced_visible_top_composition_text;
  std::u16string m_forced_visible_top_lookup_key;
  bool m_has_forced_visible_top_candidate = false;
  bool m_forced_visible_top_from_incremental_lm_prefix = false;
};

// --- One-key completion, Tab state and custom phrases -----------------------
struct TkxEngineCompletionFields {
  TkxOneKeyCompletion m_one_key_completion;
  TkxOneKeyCompletion m_tab_projection_shown;
  std::u16string m_tab_projection_query;
  std::u16string m_tab_projection_document;
  std::u16string m_tab_projection_raw_text;
  std::u16string m_tab_projection_raw_path;
  TkxOneKeyCompletion m_debug_lexical_one_key_completion;
  TkxOneKeyCompletionList m_debug_long_one_key_completion_pool;
  bool m_debug_capture_long_one_key_completion_pool = false;
  std::u16string m_one_key_completion_query_prefix;
  std::int32_t m_one_key_completion_score = kx_no_score;
  bool m_exact_tail_completion_checked = false;
  TkxLongNeuralCompletionRequest m_long_neural_completion_request;
  TkxOneKeyRerankRequest m_one_key_rerank_request;
  TkxOneKeyCompletionList m_one_key_rerank_pool;
  bool m_has_one_key_rerank_request = false;
  bool m_has_long_neural_completion_request = false;
  bool m_long_neural_completion_prefix_locked = false;
  std::vector<TkxTabBase> m_tab_bases;
  std::u16string m_partial_completion_key;
  TkxOneKeyCompletion m_tab_carry;
  double m_debug_typed_share = 0.0;
  std::u16string m_completion_feedback_origin_prefix;
  bool m_allow_one_key_completion_lookup = false;
  TkxStringMap<std::u16string> m_custom_phrases;  // normalised shortcut -> text
  std::vector<TkxCustomPhrase> m_custom_phrase_config;
  std::u16string m_short_phrase_tab_text;
  std::u16string m_short_phrase_tab_path;
  std::u16string m_short_phrase_tab_second;
  std::u16string m_short_phrase_tab_second_reading;
  std::u16string m_short_phrase_tab_second_path;
  bool m_short_phrase_tab_second_checked = false;
  std::u16string m_repaired_completion_query_key;
  std::u16string m_visible_completion_key;
};

// --- Dictionary and models ---------------------------------------------------
struct TkxEngineModelFields {
  std::unique_ptr<TkxDictionaryProvider> m_dictionary;
  std::unique_ptr<TkxDictionaryProvider> m_cached_dictionary_simplified;   // parked
  std::unique_ptr<TkxDictionaryProvider> m_cached_dictionary_traditional;  // parked
  bool m_defer_optional_dictionary_models = false;
  std::u16string m_dictionary_path;
  TkxDateTime m_dictionary_write_time = 0;
  std::u16string m_user_dictionary_path;
  TkxDateTime m_user_dictionary_write_time = 0;
  std::uint64_t m_last_dictionary_reload_check_tick = 0;  // 0 = never
  std::shared_ptr<IkxCharLm> m_char_lm_model;  // as attached
  std::shared_ptr<IkxCharLm> m_char_lm;        // as the passes use it
  bool m_char_lm_long_enabled = false;
  bool m_char_lm_short_enabled = false;
  TkxCandidateList m_char_lm_long_pool;
  TkxIntArray m_char_lm_long_pool_ranks;
  std::vector<TkxCharLmLongEvidence> m_char_lm_long_pool_evidence;
  std::shared_ptr<IkxLongLocalRepair> m_long_local_repair_model;  // as attached
  std::shared_ptr<IkxLongLocalRepair> m_long_local_repair;        // as the passes use it
  std::u16string m_local_repair_query_key;
  std::u16string m_local_repair_text;
  std::u16string m_local_repair_draft;
  std::u16string m_local_repair_original_path;
  TkxValidatedRepairPath m_local_repair_validated;
  std::u16string m_short_phrase_key;
  std::u16string m_short_phrase_debug;
  std::u16string m_short_phrase_refused_key;
  std::u16string m_single_char_lm_key;
  TkxStringArray m_single_char_lm_texts;
  std::vector<float> m_single_char_lm_logp;
  std::u16string m_split_particle_query;
  std::u16string m_split_particle_key;
  std::u16string m_split_particle_debug;
  TkxStringArray m_split_particle_rejected;
  TkxStringArray m_short_phrase_texts;
  TkxStringArray m_short_phrase_paths;
  // Dictionary attachments: base-file time of the last reopen that failed
  // (-1: none), so that a failure is logged once while the engine retries.
  TkxDateTime m_dictionary_reopen_failure_write_time = -1;
};

// --- Left and document context -----------------------------------------------
struct TkxEngineLeftContextFields {
  std::u16string m_left_context;  // sentence tail (64) of what this engine committed
  char16_t m_punctuation_preceding_char = 0;
  std::u16string m_external_left_context;  // sentence tail (64) of the reported context
  std::u16string m_external_left_tail;     // last 128 units of the report, unnormalised
  std::u16string m_external_left_text;     // normalised last 128 units of the report
  std::u16string m_session_left_text;      // normalised last 128 units committed here
  bool m_external_context_reported = false;
  std::u16string m_left_context_document_key;
  std::unique_ptr<TkxDocumentContextModel> m_document_context_model;
  std::u16string m_segment_left_context;  // sentence tail (64) of m_confirmed_text
};

// --- Session memories --------------------------------------------------------
struct TkxEngineSessionMemoryFields {
  TkxStringMap<std::int32_t> m_context_pairs;
  TkxStringQueue m_context_order;
  TkxStringMap<std::int32_t> m_phrase_context_pairs;
  TkxStringQueue m_phrase_context_order;
  TkxStringMap<std::int64_t> m_phrase_context_last_seen;
  TkxStringMap<std::int32_t> m_session_text_counts;
  TkxStringMap<std::int64_t> m_session_text_last_seen;
  TkxStringQueue m_session_text_order;
  TkxStringMap<std::int32_t> m_session_query_choice_counts;
  TkxStringMap<std::int64_t> m_session_query_choice_last_seen;
  TkxStringQueue m_session_query_choice_order;
  TkxStringMap<std::u16string> m_session_query_latest_text;
  TkxStringMap<std::int32_t> m_session_query_path_choice_counts;
  TkxStringMap<std::int64_t> m_session_query_path_choice_last_seen;
  TkxStringQueue m_session_query_path_choice_order;
  TkxStringMap<std::int32_t> m_session_query_path_penalty_counts;
  TkxStringMap<std::int64_t> m_session_query_path_penalty_last_seen;
  TkxStringQueue m_session_query_path_penalty_order;
  TkxStringMap<std::u16string> m_session_ranked_query_paths;
  TkxStringMap<std::int32_t> m_session_ranked_query_path_scores;
  TkxStringQueue m_session_ranked_query_path_order;
  TkxStringMap<std::int32_t> m_session_context_query_choice_counts;
  TkxStringMap<std::int64_t> m_session_context_query_choice_last_seen;
  TkxStringQueue m_session_context_query_choice_order;
  TkxStringMap<std::u16string> m_session_context_query_latest_text;
  std::int64_t m_session_commit_serial = 0;
  std::u16string m_last_output_commit_text;
  std::u16string m_prev_output_commit_text;
};

// --- Lookup caches -------------------------------------------------------------
// The m_lookup_ maps are emptied at the start of every lookup, except the two
// text-unit caches, which hold facts about texts alone.
struct TkxEngineLookupCacheFields {
  std::u16string m_context_db_bonus_cache_key;
  TkxStringMap<std::int32_t> m_context_db_bonus_cache;
  TkxStringMap<std::int32_t> m_lookup_text_unit_count_cache;
  TkxStringMap<TkxStringArray> m_lookup_text_units_cache;
  TkxStringMap<std::int32_t> m_lookup_session_bonus_cache;
  TkxStringMap<std::int32_t> m_lookup_query_bonus_cache;
  TkxStringMap<std::u16string> m_lookup_query_latest_text_cache;
  TkxStringMap<std::int32_t> m_lookup_query_path_bonus_cache;
  TkxStringMap<std::int32_t> m_lookup_context_query_bonus_cache;
  TkxStringMap<std::int32_t> m_lookup_context_query_latest_bonus_cache;
  TkxStringMap<std::int32_t> m_lookup_phrase_context_bonus_cache;
  TkxStringMap<std::int32_t> m_lookup_text_context_bonus_cache;
  TkxStringMap<std::int32_t> m_lookup_context_bonus_cache;
  TkxStringMap<std::int32_t> m_lookup_segment_path_context_bonus_cache;
  TkxStringMap<std::int32_t> m_lookup_segment_path_preference_cache;
  TkxStringMap<std::int32_t> m_lookup_candidate_path_confidence_cache;
  TkxStringMap<std::int32_t> m_lookup_single_char_match_cache;
  TkxStringMap<TkxInferredPathCacheValue> m_lookup_inferred_segment_path_cache;
  TkxStringMap<std::int32_t> m_lookup_char_lm_full_score_cache;
  TkxStringMap<std::int32_t> m_lookup_char_lm_suffix_score_cache;
  TkxStringMap<std::int32_t> m_lookup_char_lm_context_score_cache;
  TkxStringMap<std::int32_t> m_lookup_char_lm_span_score_cache;
  TkxStringMap<std::int32_t> m_lookup_char_lm_reverse_score_cache;
  TkxStringMap<TkxLongPathStructureCacheValue> m_lookup_long_path_structure_cache;
  TkxStringMap<TkxExactLexicalFeatureCacheValue> m_lookup_exact_lexical_feature_cache;
  TkxStringMap<std::int32_t> m_lookup_display_feature_cache;
  TkxStringMap<bool> m_lookup_admin_place_alias_cache;
  TkxStringMap<bool> m_full_pinyin_key_cache;
  TkxStringMap<TkxPinyinParseResult> m_effective_pinyin_parse_cache;
  TkxStringMap<bool> m_single_syllable_prefix_set;  // built once, on first need
  std::int32_t m_single_syllable_prefix_max_length = 0;
  TkxStringMap<TkxCandidateList> m_build_lookup_cache;
  TkxStringMap<TkxCandidateList> m_long_local_single_options_cache;
};

// --- Segment paths -------------------------------------------------------------
struct TkxEngineSegmentPathFields {
  TkxStringMap<std::u16string> m_current_segment_path_map;
  TkxStringMap<std::int32_t> m_current_segment_path_score_map;
  TkxStringMap<std::u16string> m_current_segment_path_query_prefix_map;
  TkxStringArray m_candidate_segment_paths;  // parallel to m_candidates
};

// --- Short-query caches --------------------------------------------------------
struct TkxEngineShortQueryFields {
  std::u16string m_short_two_single_pair_query;
  TkxStringArray m_short_two_single_pair_texts;
  std::u16string m_short_three_exact_pair_query;
  TkxStringArray m_short_three_exact_pair_texts;
  std::u16string m_short_three_char_pair_path;
  std::int32_t m_short_three_char_pair_evidence = 0;
  std::u16string m_short_exact_lexicon_completion_query;
  TkxStringArray m_short_exact_lexicon_completion_texts;
  TkxCandidateList m_short_exact_lexicon_completion_candidates;
  std::u16string m_short_exact_pair_tail_query;
  TkxCandidateList m_short_exact_pair_tail_candidates;
};

// --- Pending commit ------------------------------------------------------------
struct TkxEnginePendingCommitFields {
  std::u16string m_pending_commit_text;
  std::u16string m_pending_commit_remaining;
  std::u16string m_pending_commit_remaining_input_code;
  bool m_has_pending_commit = false;
  bool m_pending_commit_allow_learning = true;  // true after every reset
  bool m_pending_commit_learning_locked = false;
  bool m_pending_commit_explicit_choice = false;
  bool m_pending_commit_selected_short_phrase = false;
  bool m_pending_commit_literal_choice = false;
  bool m_pending_commit_fuzzy_choice = false;
  std::u16string m_pending_commit_fuzzy_text;
  std::u16string m_pending_commit_segment_path;
  std::u16string m_pending_commit_query_key;
  std::u16string m_last_debug_commit_segment_path;
};

// --- Confirmed text and commits ------------------------------------------------
struct TkxEngineConfirmedFields {
  std::u16string m_confirmed_text;
  bool m_confirmed_explicit_choice = false;
  std::u16string m_recent_partial_prefix_text;
  std::u16string m_prev_committed_text;
  std::u16string m_prev_committed_pinyin;
  std::u16string m_last_committed_text;
  std::u16string m_last_committed_pinyin;
  std::vector<TkxConfirmedSegment> m_confirmed_segments;  // oldest first
};

// --- Last-lookup results and debug strings -------------------------------------
struct TkxEngineLastLookupFields {
  std::u16string m_last_lookup_key;
  std::u16string m_last_lookup_normalized_from;
  std::u16string m_partial_tail_swap_key;
  std::int32_t m_last_lookup_syllable_count = 0;
  std::int32_t m_last_three_syllable_partial_preference_kind = 0;
  std::u16string m_last_three_syllable_head_exact_text;
  std::int32_t m_last_three_syllable_head_strength = 0;
  std::int32_t m_last_three_syllable_tail_strength = 0;
  std::int32_t m_last_three_syllable_first_single_strength = 0;
  std::int32_t m_last_three_syllable_last_single_strength = 0;
  std::int32_t m_last_three_syllable_head_path_bonus = 0;
  std::int32_t m_last_three_syllable_tail_path_bonus = 0;
  std::u16string m_last_three_syllable_partial_debug_info;
  std::u16string m_last_full_path_debug_info;
  std::u16string m_last_lookup_debug_extra;
  std::u16string m_debug_short_promotion_pinyin;
  std::u16string m_debug_short_promotion_baseline;
  std::u16string m_debug_short_promotion_text;
  std::int32_t m_debug_short_promotion_lead = 0;
  std::u16string m_debug_short_promotion_candidates;
  std::u16string m_last_lookup_timing_info;
  bool m_last_lookup_all_initial_fast = false;
  bool m_last_lookup_literal_user_fast = false;
  bool m_last_lookup_prefix_partial_fast = false;
  bool m_last_lookup_short312_head_fast = false;
  bool m_last_lookup_incremental_partial_reuse = false;
  std::u16string m_last_ranked_query_key;
  std::u16string m_last_ranked_top_path;
  bool m_last_candidates_incrementally_reusable = true;
};

// --- Runtime long-search records -----------------------------------------------
struct TkxEngineLongSearchFields {
  std::u16string m_runtime_chain_text;           // only ever emptied
  std::u16string m_runtime_common_pattern_text;  // erhua candidate of the lookup
  std::u16string m_runtime_redup_text;           // only ever emptied
  std::int32_t m_disable_subspan_standalone_oracle = 0;  // depth counter
  std::vector<TkxLongChainRuntimeCandidate> m_runtime_long_chain_candidates;
  std::vector<TkxLongCompletePoolRuntimeCandidate> m_runtime_long_complete_pool_candidates;
  std::vector<TkxLongRetainedExactEdge> m_runtime_long_retained_exact_edges;
};

// --- Debug captures ------------------------------------------------------------
struct TkxEngineDebugCaptureFields {
  std::u16string m_debug_target_recall_text;
  bool m_debug_target_final_state_found = false;
  std::int32_t m_debug_target_final_state_rank = 0;
  std::int32_t m_debug_target_final_state_count = 0;
  std::int32_t m_debug_target_max_generated_syllable = 0;
  std::int32_t m_debug_target_max_retained_syllable = 0;
  std::int32_t m_debug_target_chain_generated_syllable = 0;
  std::int32_t m_debug_target_chain_prebeam_syllable = 0;
  std::int32_t m_debug_target_chain_beam_syllable = 0;
  std::int32_t m_debug_target_full_path_generated_syllable = 0;
  std::int32_t m_debug_target_full_path_retained_syllable = 0;
  std::int32_t m_debug_target_final_state_source_mask = 0;
  std::int32_t m_debug_target_chain_final_state_rank = 0;
  std::int32_t m_debug_target_light_final_state_rank = 0;
  std::int32_t m_debug_target_lattice_final_state_rank = 0;
  std::int32_t m_debug_target_oracle_final_state_rank = 0;
  std::int32_t m_debug_target_full_final_state_rank = 0;
  bool m_debug_target_chain_build_attempted = false;
  bool m_debug_target_chain_build_accepted = false;
  std::int32_t m_debug_target_chain_top_score = 0;
  std::int32_t m_debug_target_chain_min_score = 0;
  std::int32_t m_debug_target_chain_search_status = 0;
  std::int32_t m_debug_target_candidate_stage_mask = 0;
  bool m_debug_target_full_path_budget_exhausted = false;
  bool m_debug_capture_long_beam_states = false;
  bool m_debug_capture_long_final_candidates = false;
  bool m_debug_expand_long_beam_states = false;
  std::vector<TkxLongBeamStateDebug> m_debug_long_beam_states;
  std::vector<TkxLongExactEdgeStageDebug> m_debug_long_exact_edge_stages;
  TkxStringMap<std::int32_t> m_debug_long_exact_edge_stage_index;
  std::vector<TkxLongChainCandidateDebug> m_debug_long_chain_candidates;
  std::vector<TkxLongFinalCandidateDebug> m_debug_long_final_candidates;
  bool m_debug_capture_long_ranking_stages = false;
  std::vector<TkxLongRankingStageDebug> m_debug_long_ranking_stages;
};

// --- Search budget and long-search overrides -----------------------------------
struct TkxEngineSearchBudgetFields {
  std::int32_t m_debug_long_chain_beam_width = 0;     // 0 = built-in
  std::int32_t m_debug_long_chain_prebeam_width = 0;  // 0 = built-in
  std::int32_t m_debug_long_chain_option_limit = 0;   // 0 = built-in
  std::int32_t m_debug_long_chain_probe_limit = 0;    // 0 = built-in
  std::int32_t m_debug_long_chain_ranker_profile = -1;  // -1 = built-in
  std::int32_t m_debug_long_final_ranker_profile = -1;  // -1 = built-in
  TkxSearchBudgetMode m_search_budget_mode = sbm_production;
  std::int32_t m_search_budget_scale_percent = 100;
};

// --- Longer-reading check --------------------------------------------------------
struct TkxEngineLongerCheckFields {
  std::u16string m_longer_check_query;  // emptied on every provider change
  std::int32_t m_longer_check_min_groups = 0;
  std::vector<TkxStringArray> m_longer_check_groups;
  std::vector<std::vector<bool>> m_longer_check_initials;
  TkxStringMap<bool> m_longer_check_verdicts;
};

struct TkxEngineState : TkxEngineCompositionFields,
                        TkxEngineQuickInputFields,
                        TkxEngineRawInputFields,
                        TkxEngineCandidateFields,
                        TkxEngineVisibleCacheFields,
                        TkxEngineCompletionFields,
                        TkxEngineModelFields,
                        TkxEngineLeftContextFields,
                        TkxEngineSessionMemoryFields,
                        TkxEngineLookupCacheFields,
                        TkxEngineSegmentPathFields,
                        TkxEngineShortQueryFields,
                        TkxEnginePendingCommitFields,
                        TkxEngineConfirmedFields,
                        TkxEngineLastLookupFields,
                        TkxEngineLongSearchFields,
                        TkxEngineDebugCaptureFields,
                        TkxEngineSearchBudgetFields,
                        TkxEngineLongerCheckFields {
  TkxEngineState() = default;
  TkxEngineState(const TkxEngineState&) = delete;
  TkxEngineState& operator=(const TkxEngineState&) = delete;
};

// The state behind an engine, for the engine's units and for tests.
TkxEngineState& engine_state(TkxEngine& engine);
const TkxEngineState& engine_state(const TkxEngine& engine);

}  // namespace kx
