#pragma once
// The candidate engine of one input session. The engine host creates one
// engine per client session, hands it every keystroke and reads the page, the
// composition, the committed text and the one-key completion back. An engine
// is used by one thread at a time; it starts no threads and takes no locks.
//
// The state lives in kx_engine_state.h; every operation below forwards to a
// free function over that state in the file of its topic.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_types.h"
#include "engine/core/kx_engine_pipeline_intf.h"

namespace kx {

class TkxDictionaryProvider;
class TkxWubiTable;
class IkxCharLm;
struct TkxEngineState;
struct TkxTargetRecallDebug;
struct TkxLongNeuralCompletionRequest;
struct TkxLongNeuralCompletionResult;
struct TkxOneKeyRerankRequest;
struct TkxLongBeamStateDebug;
struct TkxLongExactEdgeStageDebug;
struct TkxLongChainCandidateDebug;
struct TkxLongFinalCandidateDebug;
struct TkxLongRankingStageDebug;
struct TkxLongRetainedExactEdge;
struct TkxPageModelWork;
enum class TkxPageModelApply : std::uint8_t;
enum TkxSearchBudgetMode : std::uint8_t;

// The repair model the host attaches. The two further interfaces are optional
// capabilities of the same object; the passes ask for them with
// dynamic_pointer_cast and skip them when absent.
class IkxLongLocalRepair {
 public:
  virtual ~IkxLongLocalRepair() = default;
  virtual void set_document_context(const std::u16string& document_key, const std::u16string& preceding_text) = 0;
  virtual bool try_repair(const std::u16string& query_text, const std::u16string& draft_text,
                          const std::u16string& document_key, const std::u16string& preceding_text,
                          std::u16string& repaired_text, std::u16string& aligned_pinyin,
                          double& minimum_word_ratio) = 0;
};

class IkxLongLocalCorrector {
 public:
  virtual ~IkxLongLocalCorrector() = default;
  virtual std::u16string align_long(const std::u16string& query_text, const std::u16string& draft_text) = 0;
  // 1 when it produced a correction.
  virtual std::int32_t correct_long(const std::u16string& query_text, const std::u16string& draft_text,
                                    const std::u16string& preceding_text, const std::vector<std::u16string>& candidates,
                                    std::int32_t keep, float floor, std::u16string& corrected_text,
                                    std::u16string& aligned_pinyin, float& gain,
                                    std::vector<float>& candidate_gains) = 0;
};

class IkxShortPhraseCorrector {
 public:
  virtual ~IkxShortPhraseCorrector() = default;
  // 1 when it produced a correction.
  virtual std::int32_t correct_short_phrase(const std::u16string& query_text, const std::u16string& draft_text,
                                            const std::u16string& preceding_text, std::u16string& corrected_text,
                                            std::u16string& aligned_pinyin, float& gain) = 0;
};

class TkxEngine {
 public:
  // The engine takes ownership of initial_dictionary; without one it opens
  // the default provider for the configured script (an in-memory fallback
  // when no database can be opened).
  // The pipeline does the engine's lookups and page assembly
  // (candidate_pipeline() of kx_roads_pipeline.h in the programs).
  TkxEngine(std::shared_ptr<IkxCandidatePipeline> pipeline, const TkxEngineConfig& config,
            bool defer_optional_dictionary_models, bool allow_one_key_completion_lookup,
            std::unique_ptr<TkxDictionaryProvider> initial_dictionary = nullptr);
  ~TkxEngine();
  TkxEngine(const TkxEngine&) = delete;
  TkxEngine& operator=(const TkxEngine&) = delete;

  // --- Lifecycle -------------------------------------------------------------
  // Forgets the composition, the selection and everything built for it; the
  // document context survives only when asked to.
  void reset(bool preserve_document_context);
  // Forgets what the engine knows about the current document's committed text.
  void end_document();

  // --- Properties ------------------------------------------------------------
  const TkxEngineConfig& config() const;
  void set_config(const TkxEngineConfig& config) { update_config(config); }
  bool candidate_paging_expanded() const;
  double debug_tab_typed_share() const;
  const std::u16string& raw_input_candidate() const;
  bool raw_input_selected() const;
  const std::u16string& raw_input_debug() const;

  // --- Dictionary and model attachments ----------------------------------------
  void update_config(const TkxEngineConfig& config);
  void set_dictionary_provider(std::unique_ptr<TkxDictionaryProvider> dictionary);
  std::unique_ptr<TkxDictionaryProvider> detach_dictionary_provider();
  void adopt_ready_dictionary_provider(std::unique_ptr<TkxDictionaryProvider> dictionary);
  bool dictionary_models_deferred() const;
  bool rebuild_candidates_after_dictionary_upgrade();
  bool try_upgrade_dictionary_from(TkxEngine* ready_engine, bool& candidates_rebuilt);
  void reload_dictionary_if_needed();
  // The same check at once, whenever the last one was (a benchmark that
  // cleared the user dictionary between clauses reopens it there, not in
  // the next clause's timed keys).
  void reload_dictionary_now();
  void prewarm_dictionary_caches();
  void set_char_lm(std::shared_ptr<IkxCharLm> model, bool long_enabled, bool short_enabled);
  void set_long_local_repair(std::shared_ptr<IkxLongLocalRepair> repair);

  // --- Left context ------------------------------------------------------------
  void set_external_left_context(const std::u16string& left_context, const std::u16string& document_key,
                                 const std::u16string& document_snapshot);
  void set_punctuation_preceding_char(char16_t value);
  std::u16string get_ranking_left_context(TkxLeftContextSource& source, bool& document_reported) const;

  // --- Keys and commit -----------------------------------------------------------
  bool process_key(std::uint16_t key_code, const TkxKeyState& key_state);
  bool should_handle_key(std::uint16_t key_code, const TkxKeyState& key_state);
  // False and an empty text when no commit is pending.
  bool commit_text(std::u16string& out_text);

  // --- Paging and what the host reads after a key --------------------------------
  TkxCandidateList get_candidates();
  TkxCandidateList get_candidate_page_snapshot(std::int32_t page_index);
  bool activate_candidate_page(std::int32_t page_index, std::int32_t selected_index);
  void set_candidate_paging_expanded(bool expanded);
  std::int32_t get_page_index();
  std::int32_t get_page_count();
  std::int32_t get_selected_index();
  bool next_page();
  bool prev_page();
  std::u16string get_composition_text() const;
  bool quick_input_active() const;
  std::u16string candidate_selection_keys() const;
  std::u16string get_last_lookup_key() const;
  std::u16string get_display_text();
  std::int32_t get_confirmed_length() const;
  TkxOneKeyCompletion get_one_key_completion();

  // --- One-key completion workers --------------------------------------------------
  std::int32_t get_one_key_completion_word_length();
  bool get_long_neural_completion_request(TkxLongNeuralCompletionRequest& request);
  bool apply_long_neural_completion(const TkxLongNeuralCompletionRequest& request,
                                    const TkxLongNeuralCompletionResult& completion_result);
  bool get_one_key_rerank_request(TkxOneKeyRerankRequest& request);
  bool apply_one_key_rerank(const TkxOneKeyRerankRequest& request, std::int32_t chosen);

  // --- The first page's long model work, off the key's path ----------------------
  // With deferred set, a key's first page leaves the calls of its long model
  // steps open as questions (kx_page_model_work.h, kx_engine_deferred_page.h)
  // instead of waiting for the models; off by default.
  void set_page_model_deferred(bool deferred);
  // The open questions of the page shown and its generation; false when the
  // page is final.
  bool page_model_work(TkxPageModelWork& work) const;
  // Gives the answers; a finished page is read again like a key's.
  TkxPageModelApply apply_page_model_work(const TkxPageModelWork& work);
  // Keeps the page shown as the final one.
  void forget_page_model_work();

  // --- User dictionary maintenance -------------------------------------------------
  bool remove_user_candidate(const std::u16string& pinyin, const std::u16string& text);
  bool remove_user_candidate(const std::u16string& pinyin, const std::u16string& text,
                             const TkxCandidate& preserve_candidate, bool has_preserve_candidate);
  bool clear_user_dictionary();
  bool import_user_words(const std::u16string& path, std::int32_t& entries, std::int32_t& imported);
  bool export_user_words(const std::u16string& path, std::int32_t& exported);
  bool forget_user_words(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed);
  bool export_candidate_penalties(std::vector<TkxCandidatePenaltyEntry>& entries);
  bool remove_candidate_penalties(const std::vector<TkxCandidatePenaltyEntry>& entries, std::int32_t& removed);
  void notify_user_dictionary_cleared();
  // Whether the last user-dictionary command above changed nothing because
  // another process held the user dictionary's write lock (a retry may
  // succeed).
  bool user_dictionary_was_locked() const;
  // Learning the provider kept while the user dictionary was locked is
  // written when the lock comes within wait_ms; true when none is kept.
  bool flush_deferred_learning(std::int32_t wait_ms);

  // --- Wubi and raw input --------------------------------------------------------
  void set_wubi_table(const TkxWubiTable* table);
  std::u16string wubi_code_hint(const std::u16string& text);
  bool activate_raw_input_candidate();

  // --- Diagnosis (the host logs the three lines; the rest is for tools) ----------
  std::u16string get_lookup_perf_info() const;
  std::u16string get_lookup_debug_info() const;
  std::u16string get_dictionary_debug_info() const;
  void debug_set_search_budget_policy(TkxSearchBudgetMode mode, std::int32_t scale_percent);
  void debug_note_typed_text(const std::u16string& text);
  void debug_set_target_recall_text(const std::u16string& text);
  void debug_enable_long_beam_state_capture(bool enabled);
  void debug_enable_long_beam_state_expansion(bool enabled);
  void debug_enable_long_final_candidate_capture(bool enabled);
  void debug_enable_long_ranking_stage_capture(bool enabled);
  void debug_set_long_chain_beam_widths(std::int32_t beam_width, std::int32_t prebeam_width);
  void debug_set_long_chain_option_limits(std::int32_t option_limit, std::int32_t probe_limit);
  void debug_set_long_chain_ranker_profile(std::int32_t profile);
  void debug_set_long_final_ranker_profile(std::int32_t profile);
  void debug_enable_long_one_key_completion_pool_capture(bool enabled);
  void debug_set_composition_text(const std::u16string& text);
  TkxOneKeyCompletion debug_query_one_key_completion(const std::u16string& query_text,
                                                     const std::u16string& left_context);
  bool debug_query_one_key_completion_candidates(const std::u16string& query_text,
                                                 TkxOneKeyCompletionList& completions);
  bool debug_score_one_key_completion_candidates(const std::u16string& query_text, const std::u16string& left_context,
                                                 TkxOneKeyCompletionList& completions,
                                                 std::vector<std::int32_t>& char_lm_scores,
                                                 std::vector<std::int32_t>& reverse_char_lm_scores,
                                                 std::vector<std::int32_t>& prefix1_lm_scores,
                                                 std::vector<std::int32_t>& prefix2_lm_scores);
  bool debug_score_one_key_completion_pool(const TkxOneKeyCompletionList& completions,
                                           std::vector<std::int32_t>& char_lm_scores,
                                           std::vector<std::int32_t>& suffix_lm_scores,
                                           std::vector<std::int32_t>& reverse_char_lm_scores,
                                           std::vector<std::int32_t>& path_lm_scores);
  bool debug_get_long_one_key_completion_pool(TkxOneKeyCompletionList& completions);
  bool debug_get_lexical_one_key_completion(TkxOneKeyCompletion& completion);
  bool debug_get_ranked_candidates(TkxCandidateList& candidates);
  bool get_debug_short_promotion(std::u16string& pinyin, std::u16string& baseline_text, std::u16string& promoted_text,
                                 std::u16string& candidates, std::int32_t& lead);
  std::u16string get_debug_last_output_commit_text() const;
  std::u16string get_debug_last_commit_segment_path() const;
  std::u16string get_debug_pending_commit_segment_path() const;
  std::int32_t get_debug_phrase_context_pair_count(const std::u16string& left_text,
                                                   const std::u16string& candidate_text) const;
  std::u16string get_debug_candidate_segment_path(std::int32_t candidate_index);
  TkxTargetRecallDebug get_debug_target_recall(const std::u16string& target_text);
  std::vector<TkxLongBeamStateDebug> get_debug_long_beam_states() const;
  std::vector<TkxLongExactEdgeStageDebug> get_debug_long_exact_edge_stages() const;
  std::vector<TkxLongChainCandidateDebug> get_debug_long_chain_candidates() const;
  std::vector<TkxLongFinalCandidateDebug> get_debug_long_final_candidates() const;
  std::vector<TkxLongRankingStageDebug> get_debug_long_ranking_stages() const;
  std::vector<TkxLongRetainedExactEdge> get_debug_long_retained_exact_edges() const;

 private:
  friend TkxEngineState& engine_state(TkxEngine& engine);
  friend const TkxEngineState& engine_state(const TkxEngine& engine);
  std::unique_ptr<TkxEngineState> m_state;
};

}  // namespace kx
