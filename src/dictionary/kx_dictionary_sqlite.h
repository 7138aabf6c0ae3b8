/*
 * Puts a SQLite-backed store behind the provider interface, so callers can look up candidates and
 * record choices without seeing any database state. Construction only creates the store with its
 * paths; open() or open_deferred() makes databases ready, and destruction closes them. Lookups
 * generally fill a reference parameter and return a bool, while the record methods take in what
 * the user chose and the bonus and penalty getters answer as plain integers. All of these work on
 * the one store object that the class owns.
 */
#pragma once
// The dictionary provider the engine uses: a read-only base dictionary and a
// read-write user dictionary in SQLite. The operations are implemented topic
// by topic in kx_store_*.cpp over the shared state of kx_sqlite_store.h.
#include <cstdint>
#include <memory>
#include <string>

#include "common/kx_types.h"
#include "dictionary/kx_dictionary_intf.h"

namespace kx {

// An incomplete type is enough here because the class only holds a pointer to the store and
// returns a reference to it. Code that touches the store's members must include its own header.
struct TkxSqliteStore;

// Objects can be neither copied nor moved: the unique_ptr member rules out copying, and the
// declared destructor suppresses the implicit move. That matters because the store is given a
// reference to this object at construction, and a move would leave it pointing at the old address.
class TkxSqliteDictionary final : public TkxDictionaryProvider {
 public:
  // A closed store; nothing is opened.
  TkxSqliteDictionary(const std::u16string& base_db_path, const std::u16string& user_db_path,
                      bool prune_user_entries_on_open);
  // Must be defined where TkxSqliteStore is complete, since destroying the unique_ptr deletes the
  // store. Defaulting it in this header would not compile for files that see only the forward
  // declaration.
  ~TkxSqliteDictionary() override;

  // True when at least one database is ready.
  bool open();
  // The same with the optional base models left unloaded and no user file
  // created when it does not exist yet.
  bool open_deferred();
  bool reload_user_dictionary();
  // The destructor calls this as well, so an explicit call is optional and has to leave the object
  // in a state where a second call is harmless.
  void close();
  // Returns a copy of the store's hint, so the caller's string stays valid when the store changes
  // or goes away.
  std::u16string get_last_lookup_debug_hint() const;
  // When true (the default) a base database that cannot be opened read-only
  // is opened read-write and created when missing.
  void set_create_missing_base(bool value);
  // Reads back the setting alone; it does not tell whether a base database was in fact created.
  bool create_missing_base() const;
  void set_user_dictionary_variant(TkxDictionaryVariant variant);
  void prewarm_short_lookup_caches();
  std::int32_t get_prefix_popularity_hint(const std::u16string& prefix_text);
  std::vector<std::u16string> get_text_readings(const std::u16string& text);
  // Gives its own result type, because the plain string vector of get_text_readings has no place
  // for a weight.
  TkxTextReadings get_text_readings_weighted(const std::u16string& text);

  // The store's state, for the files that implement its operations.
  TkxSqliteStore& store() { return *m_store; }

  // Main lookup (kx_store_main_lookup.cpp)
  bool lookup(const std::u16string& pinyin, TkxCandidateList& results) override;

  // Exact full-pinyin lookups (kx_store_exact_lookup.cpp)
  bool lookup_exact_full_pinyin(const std::u16string& pinyin, TkxCandidateList& results) override;
  bool lookup_isolated_exact_component(const std::u16string& pinyin, TkxCandidateList& results) override;

  // Prefix and word completions (kx_store_completions.cpp)
  bool lookup_full_pinyin_prefix(const std::u16string& pinyin_prefix, TkxCandidateList& results) override;
  bool lookup_mixed_abbreviation_words(const std::u16string& pinyin, TkxCandidateList& results) override;
  bool lookup_candidate_prefix_completions(const std::u16string& pinyin_prefix,
                                           TkxOneKeyCompletionList& results) override;
  // Takes the syllables already split, where the neighbouring lookups take one joined string. The
  // two integers have the same type, so swapping max_syllables and limit compiles without
  // complaint.
  bool lookup_word_completions(const StringArray& syllables, std::int32_t max_syllables, std::int32_t limit,
                               TkxOneKeyCompletionList& results) override;
  bool lookup_next_characters(const std::u16string& tail, std::int32_t limit, StringArray& characters) override;
  // Three integers follow the prefix and the compiler cannot tell them apart. A call ending in 2,
  // 4, 10 sets min_length to 2, max_length to 4 and limit to 10.
  bool lookup_words_starting_with(const std::u16string& prefix, std::int32_t min_length, std::int32_t max_length,
                                  std::int32_t limit, TkxOneKeyCompletionList& results) override;

  // One-key completion lookups (kx_store_one_key.cpp)
  bool lookup_one_key_completions(const std::u16string& pinyin_prefix, TkxOneKeyCompletionList& results) override;
  bool lookup_one_key_completion_extras(const std::u16string& pinyin_prefix, TkxOneKeyCompletionList& results) override;

  // Long completions, competition evidence and pair audits (kx_store_long_completions.cpp)
  bool lookup_long_one_key_completions(const std::u16string& anchor_path,
                                       TkxLongOneKeyCompletionList& results) override;
  // Keyed by the anchor's text, while the overload-like method above is keyed by its path. Both
  // keys are plain UTF-16 strings, so passing the wrong kind is not caught at compile time.
  bool lookup_long_one_key_completions_by_text(const std::u16string& anchor_text,
                                               TkxLongOneKeyCompletionList& results) override;
  bool lookup_one_key_completion_competition(const std::u16string& pinyin_prefix, const std::u16string& left_context,
                                             TkxOneKeyCompletionCompetitionEvidenceList& results) override;
  // Six strings of one type precede the output. Each side of the pair gives its full pinyin before
  // its text, and the baseline comes before the challenger; a mix-up compiles and audits a
  // different pair.
  bool lookup_one_key_completion_pair_audit(const std::u16string& pinyin_prefix, const std::u16string& left_context,
                                            const std::u16string& baseline_full_pinyin,
                                            const std::u16string& baseline_text,
                                            const std::u16string& challenger_full_pinyin,
                                            const std::u16string& challenger_text,
                                            TkxOneKeyCompletionPairAudit& audit) override;

  // Short promotion, exact text prefix and completion feedback (kx_store_completion_feedback.cpp)
  bool lookup_short_promotion(const std::u16string& pinyin, const std::u16string& baseline_text,
                              std::u16string& promoted_text, std::u16string& candidates, std::int32_t& lead) override;
  bool resolve_exact_text_prefix(const std::u16string& text, std::int32_t max_segments, std::int32_t max_units,
                                 TkxExactTextPath& resolved) override;
  // Takes the same three arguments in the same order as the reject call below, so one set of
  // values can be passed to either. Nothing is returned, so a caller gets no result to test.
  void record_one_key_completion_accept(const std::u16string& typed_prefix, const std::u16string& full_pinyin,
                                        const std::u16string& text) override;
  void record_one_key_completion_reject(const std::u16string& typed_prefix, const std::u16string& full_pinyin,
                                        const std::u16string& text) override;
  // Long completions are identified by anchor path and suffix text, not by typed prefix and full
  // pinyin, so the values of the short accept call do not fit here.
  void record_long_one_key_completion_accept(const std::u16string& anchor_path,
                                             const std::u16string& suffix_text) override;
  void record_long_one_key_completion_reject(const std::u16string& anchor_path,
                                             const std::u16string& suffix_text) override;

  // Fuzzy pinyin (kx_store_fuzzy.cpp)
  bool lookup_fuzzy_full_pinyin(const std::u16string& pinyin, TkxCandidateList& results) override;
  // The four limits are adjacent integers in the order cost, variants, syllables, candidates per
  // variant. Keep that order in callers, as the compiler will not notice a swap.
  bool lookup_fuzzy_full_pinyin_bounded(const std::u16string& pinyin, TkxCandidateList& results, std::int32_t max_cost,
                                        std::int32_t max_variants, std::int32_t max_syllables,
                                        std::int32_t max_candidates_per_variant) override;
  void record_fuzzy_choice(const std::u16string& pinyin, const std::u16string& text) override;

  // Literal user words (kx_store_literal_words.cpp)
  bool lookup_literal_user_words(const std::u16string& query, TkxCandidateList& results) override;
  // The pinyin comes back through the last parameter, which is the only non-const string.
  bool resolve_literal_user_word_pinyin(const std::u16string& query, const std::u16string& text,
                                        std::u16string& full_pinyin) override;
  // Pinyin comes first here, whereas resolve_literal_user_word_pinyin has the text before the
  // pinyin it fills in. Take care when passing the result of one to the other.
  bool record_literal_user_word(const std::u16string& full_pinyin, const std::u16string& text) override;
  bool is_literal_user_entry(const std::u16string& query, const std::u16string& text) override;

  // Single-character readings and syllable-prefix characters (kx_store_single_chars.cpp)
  bool single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& text_unit) override;
  // The unit is a string and not a char16_t because a character beyond U+FFFF takes two UTF-16
  // code units.
  StringArray get_single_char_readings(const std::u16string& text_unit) override;
  bool lookup_key_single_chars(const std::u16string& pinyin, TkxCandidateList& results) override;
  // Both outputs are StringArray, characters first and syllables second, so exchanging them
  // compiles.
  bool lookup_syllable_prefix_chars(const std::u16string& letters, std::int32_t limit, StringArray& chars,
                                    StringArray& syllables) override;

  // Typed-run memory (kx_store_typed_runs.cpp)
  void learn_typed_run(const std::u16string& run, std::int32_t new_from) override;
  // Four outputs follow the two inputs: the suffix and then three integers. The integers share a
  // type, so their order anchor_chars, support, total must be kept at the call.
  bool lookup_typed_continuation(const std::u16string& typed, const std::u16string& allowed_first,
                                 std::u16string& suffix, std::int32_t& anchor_chars, std::int32_t& support,
                                 std::int32_t& total) override;

  // Learning batches and settings (kx_store_lifecycle.cpp)
  void begin_learning_batch() override;
  // Ends a batch started by begin_learning_batch, as does the rollback below. Neither returns a
  // value, so a caller cannot learn of a failure from the call itself.
  void commit_learning_batch() override;
  void rollback_learning_batch() override;
  // The wait is in milliseconds, so 1500 means one and a half seconds. Unlike the batch calls
  // above, this one returns a result to check.
  bool flush_deferred_learning(std::int32_t wait_ms) override;
  // Reads a flag kept in the store and does not probe the database, so the answer reflects what an
  // earlier command met, not the lock state at this moment.
  bool user_data_was_locked() const override;
  void set_debug_mode(bool enabled) override;
  void set_fuzzy_pinyin_config(bool enabled, TkxFuzzyPinyinRules rules) override;

  // Commit learning and choice bonuses (kx_store_commit_learning.cpp)
  void record_commit(const std::u16string& pinyin, const std::u16string& text, bool explicit_choice) override;
  void record_selected_short_phrase(const std::u16string& pinyin, const std::u16string& text) override;
  void record_raw_input_choice(const std::u16string& input_key, const std::u16string& text) override;
  // The input key must be the same string that was given to record_raw_input_choice.
  std::u16string get_raw_input_choice(const std::u16string& input_key) override;
  void record_context_pair(const std::u16string& left_text, const std::u16string& committed_text) override;
  // Texts go from oldest to newest. After A and then B, committing C is recorded as A, B, C.
  void record_context_trigram(const std::u16string& prev_prev_text, const std::u16string& prev_text,
                              const std::u16string& committed_text) override;
  void record_context_query_choice(const std::u16string& context_suffix, const std::u16string& query_key,
                                   const std::u16string& candidate_text) override;
  std::int32_t get_context_bonus(const std::u16string& left_text, const std::u16string& candidate_text) override;
  // Uses the order of record_context_trigram, with the candidate in the place of the committed
  // text. Swapping the two earlier texts asks about a different sequence.
  std::int32_t get_context_trigram_bonus(const std::u16string& prev_prev_text, const std::u16string& prev_text,
                                         const std::u16string& candidate_text) override;
  // The context suffix precedes the query key, as in record_context_query_choice; both are
  // strings, so a reversed pair goes unnoticed.
  std::int32_t get_context_query_choice_bonus(const std::u16string& context_suffix, const std::u16string& query_key,
                                              const std::u16string& candidate_text) override;
  std::int32_t get_query_choice_bonus(const std::u16string& query_key, const std::u16string& candidate_text) override;
  std::u16string get_query_latest_choice_text(const std::u16string& query_key) override;
  bool is_recent_repeated_query_choice(const std::u16string& query_key, const std::u16string& candidate_text) override;

  // Segment-path and pair-path evidence (kx_store_paths.cpp)
  void record_query_segment_path(const std::u16string& query_key, const std::u16string& encoded_path) override;
  // Has its own getter, get_query_segment_path_penalty, separate from the path bonuses.
  void record_query_segment_path_penalty(const std::u16string& query_key, const std::u16string& encoded_path) override;
  // The path arrives already encoded, and this class offers no encoder, so callers must build it
  // the same way for recording and for asking.
  std::int32_t get_query_segment_path_bonus(const std::u16string& query_key,
                                            const std::u16string& encoded_path) override;
  std::int32_t get_long_query_segment_path_bonus(const std::u16string& query_key,
                                                 const std::u16string& encoded_path) override;
  std::int32_t get_lm_transition_bonus(const std::u16string& query_key, const std::u16string& encoded_path) override;
  bool get_exact_pair_path_evidence(const std::u16string& query_key, TkxPairPathEvidenceList& results) override;
  std::int32_t get_query_segment_path_penalty(const std::u16string& query_key,
                                              const std::u16string& encoded_path) override;

  // Candidate penalties, removal and clearing (kx_store_penalties.cpp)
  void record_candidate_penalty(const std::u16string& pinyin, const std::u16string& text) override;
  void remove_user_entry(const std::u16string& pinyin, const std::u16string& text) override;
  bool clear_user_dictionary() override;
  std::int32_t get_candidate_penalty(const std::u16string& pinyin, const std::u16string& text) override;
  void clear_committed_penalties(const std::u16string& pinyin, const std::u16string& text) override;
  bool export_candidate_penalties(std::vector<TkxCandidatePenaltyEntry>& entries) override;
  // Accepts the entry type that export_candidate_penalties fills, so an exported list, or a
  // selection from it, can be passed straight back. The count comes out through removed, apart
  // from the bool.
  bool remove_candidate_penalties(const std::vector<TkxCandidatePenaltyEntry>& entries, std::int32_t& removed) override;

  // Character n-gram scores (kx_store_char_lm.cpp)
  bool get_char_lm_text_scores(const StringArray& texts, IntArray& scores) override;
  bool get_char_lm_suffix_scores(const StringArray& texts, IntArray& scores) override;
  bool get_char_lm_attested_scores(const StringArray& ngrams, IntArray& scores) override;
  // One flag chooses the model for the whole call, so forward and reverse values need two calls.
  // Scores come before backoffs, and both are IntArray, so a swap compiles.
  bool get_char_lm_parameters(const StringArray& ngrams, IntArray& scores, IntArray& backoffs,
                              bool reverse_model) override;
  bool get_char_reverse_lm_suffix_scores(const StringArray& texts, IntArray& scores) override;
  bool get_char_lm_cached_span_scores(const StringArray& texts, IntArray& scores) override;
  // A single left context applies to the whole batch of texts; candidates that follow different
  // contexts need separate calls.
  bool get_char_lm_continuation_scores(const std::u16string& left_context, const StringArray& texts,
                                       IntArray& scores) override;
  bool get_char_lm_short_context_scores(const std::u16string& left_context, const StringArray& texts,
                                        IntArray& scores) override;
  std::int32_t get_compound_tail_support(const std::u16string& tail_text) override;

  // Base text prefix bonus (kx_store_maintenance.cpp)
  std::int32_t get_base_text_prefix_bonus(const std::u16string& prefix_text) override;

  // User and base entry tests (kx_store_entry_kinds.cpp)
  bool is_base_entry(const std::u16string& pinyin, const std::u16string& text) override;
  bool is_user_entry(const std::u16string& pinyin, const std::u16string& text) override;

  // Administrative place alias test (kx_store_place_alias.cpp)
  bool is_low_evidence_admin_place_alias_user_entry(const std::u16string& pinyin, const std::u16string& text,
                                                    const std::u16string& latest_choice_text, std::int32_t user_weight,
                                                    std::int32_t commit_count) override;

  // Exact-query learning suppression (kx_store_learning_suppression.cpp)
  bool should_suppress_exact_query_learning(const std::u16string& pinyin, const std::u16string& text) override;

  // Frequency scores and text readings (kx_store_frequency.cpp)
  std::int32_t get_word_frequency_score(const std::u16string& text) override;
  std::int32_t get_conversation_frequency_score(const std::u16string& text) override;
  bool text_rereads_typed_syllables(const std::u16string& text, const StringArray& typed) override;
  // Not the plain negation of text_rereads_typed_syllables: it also takes parts, so the two tests
  // do not work from the same input.
  bool text_misreads_typed_syllables(const std::u16string& text, const StringArray& typed,
                                     const IntArray& parts) override;

  // User-data import, export and forgetting (kx_store_user_data.cpp)
  bool import_user_choices(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& imported) override;
  bool export_user_choices(std::vector<TkxUserWordImportEntry>& entries) override;
  // Import, export and forgetting share one entry type, so an exported list can be imported
  // elsewhere or handed to this call to forget the same choices.
  bool forget_user_choices(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed) override;

 private:
  // Sole owner of the store. A unique_ptr does not pass constness on, so const methods of this
  // class can still reach a modifiable store.
  std::unique_ptr<TkxSqliteStore> m_store;
};

// Whether the provider is the SQLite store rather than another provider (a
// test double answers from its own tables).
inline bool is_sqlite_dictionary(const TkxDictionaryProvider* provider) {
  // The pointer form of dynamic_cast gives null for a null provider as well as for another type,
  // so both return false. Since the class is final, true means exactly this class.
  return dynamic_cast<const TkxSqliteDictionary*>(provider) != nullptr;
}

}  // namespace kx
