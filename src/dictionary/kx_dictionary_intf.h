#pragma once
// The dictionary provider: the one interface through which the engine reaches
// every dictionary fact. The base class answers every operation except
// `lookup` with a defined, harmless behaviour (empty, 0, false, or a
// composition of other operations), so a provider that knows only `lookup`,
// such as the engine's in-memory fallback, is a complete provider.
//
// Rules every implementation keeps:
// - out-parameters are emptied or zeroed on entry, before anything can fail;
// - operations named record..., learn... and remove... report nothing and
//   never throw for bad input;
// - answers may come from caches; every write to user data refreshes them.
//
// A provider is used by one thread at a time.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "common/kx_types.h"

namespace kx {

// The no-score value of character n-gram scores.
inline constexpr std::int32_t kx_no_score = std::numeric_limits<std::int32_t>::min();

// A one-key completion with every field empty or zero (the record's own
// default marks a missing popularity prior with -1).
inline TkxOneKeyCompletion zeroed_completion() {
  TkxOneKeyCompletion c;
  c.popularity_prior = 0;
  return c;
}

class TkxDictionaryProvider {
 public:
  using StringArray = std::vector<std::u16string>;
  using IntArray = std::vector<std::int32_t>;

  TkxDictionaryProvider() = default;
  virtual ~TkxDictionaryProvider() = default;
  TkxDictionaryProvider(const TkxDictionaryProvider&) = delete;
  TkxDictionaryProvider& operator=(const TkxDictionaryProvider&) = delete;

  // 0: candidates for a typed query (full pinyin, abbreviation or a mix).
  virtual bool lookup(const std::u16string& pinyin, TkxCandidateList& results) = 0;
  // 1: candidates whose pinyin is exactly the typed full pinyin. Base: lookup.
  virtual bool lookup_exact_full_pinyin(const std::u16string& pinyin, TkxCandidateList& results);
  // 2: the same for one component of a longer query. Base: slot 1.
  virtual bool lookup_isolated_exact_component(const std::u16string& pinyin, TkxCandidateList& results);
  // 3: words whose pinyin begins with the prefix.
  virtual bool lookup_full_pinyin_prefix(const std::u16string& pinyin_prefix, TkxCandidateList& results);
  // 4: words for a query mixing full syllables and initials.
  virtual bool lookup_mixed_abbreviation_words(const std::u16string& pinyin, TkxCandidateList& results);
  // 5: words extending a typed prefix, as one-key completions. Base: slot 3
  // candidates joined with the slot 9 base-exact completions; entry i belongs
  // to candidate i, and a partial candidate (non-empty comment) leaves its
  // entry empty with source okcs_none.
  virtual bool lookup_candidate_prefix_completions(const std::u16string& pinyin_prefix,
                                                   TkxOneKeyCompletionList& results);
  // 6: base words that continue the given syllables.
  virtual bool lookup_word_completions(const StringArray& syllables, std::int32_t max_syllables, std::int32_t limit,
                                       TkxOneKeyCompletionList& results);
  // 7: likely next characters after a text tail.
  virtual bool lookup_next_characters(const std::u16string& tail, std::int32_t limit, StringArray& characters);
  // 8: base words whose text begins with prefix, within a length range.
  virtual bool lookup_words_starting_with(const std::u16string& prefix, std::int32_t min_length,
                                          std::int32_t max_length, std::int32_t limit,
                                          TkxOneKeyCompletionList& results);
  // 9: one-key completions of a typed prefix.
  virtual bool lookup_one_key_completions(const std::u16string& pinyin_prefix, TkxOneKeyCompletionList& results);
  // 10: the extra completions gathered with slot 9.
  virtual bool lookup_one_key_completion_extras(const std::u16string& pinyin_prefix, TkxOneKeyCompletionList& results);
  // 11: long continuations of an anchor segment path.
  virtual bool lookup_long_one_key_completions(const std::u16string& anchor_path, TkxLongOneKeyCompletionList& results);
  // 12: long continuations of an anchor text.
  virtual bool lookup_long_one_key_completions_by_text(const std::u16string& anchor_text,
                                                       TkxLongOneKeyCompletionList& results);
  // 13: competing completions of a prefix after a left context.
  virtual bool lookup_one_key_completion_competition(const std::u16string& pinyin_prefix,
                                                     const std::u16string& left_context,
                                                     TkxOneKeyCompletionCompetitionEvidenceList& results);
  // 14: the stored verdict between a baseline and a challenger completion.
  virtual bool lookup_one_key_completion_pair_audit(const std::u16string& pinyin_prefix,
                                                    const std::u16string& left_context,
                                                    const std::u16string& baseline_full_pinyin,
                                                    const std::u16string& baseline_text,
                                                    const std::u16string& challenger_full_pinyin,
                                                    const std::u16string& challenger_text,
                                                    TkxOneKeyCompletionPairAudit& audit);
  // 15: promoted text, candidate list and lead for a short query.
  virtual bool lookup_short_promotion(const std::u16string& pinyin, const std::u16string& baseline_text,
                                      std::u16string& promoted_text, std::u16string& candidates, std::int32_t& lead);
  // 16: a text prefix cut into exact base words.
  virtual bool resolve_exact_text_prefix(const std::u16string& text, std::int32_t max_segments, std::int32_t max_units,
                                         TkxExactTextPath& resolved);
  // 17-20: one-key completion feedback.
  virtual void record_one_key_completion_accept(const std::u16string& typed_prefix, const std::u16string& full_pinyin,
                                                const std::u16string& text);
  virtual void record_one_key_completion_reject(const std::u16string& typed_prefix, const std::u16string& full_pinyin,
                                                const std::u16string& text);
  virtual void record_long_one_key_completion_accept(const std::u16string& anchor_path,
                                                     const std::u16string& suffix_text);
  virtual void record_long_one_key_completion_reject(const std::u16string& anchor_path,
                                                     const std::u16string& suffix_text);
  // 21: candidates of the fuzzy variants of a pinyin, default bounds.
  virtual bool lookup_fuzzy_full_pinyin(const std::u16string& pinyin, TkxCandidateList& results);
  // 22: the same with explicit bounds. Base: slot 21, bounds ignored.
  virtual bool lookup_fuzzy_full_pinyin_bounded(const std::u16string& pinyin, TkxCandidateList& results,
                                                std::int32_t max_cost, std::int32_t max_variants,
                                                std::int32_t max_syllables, std::int32_t max_candidates_per_variant);
  // 23-25: literal user words (texts learned under a typed abbreviation).
  virtual bool lookup_literal_user_words(const std::u16string& query, TkxCandidateList& results);
  virtual bool resolve_literal_user_word_pinyin(const std::u16string& query, const std::u16string& text,
                                                std::u16string& full_pinyin);
  virtual bool record_literal_user_word(const std::u16string& full_pinyin, const std::u16string& text);
  // 26: whether one character reads as the pinyin. Base: through lookup.
  virtual bool single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& text_unit);
  // 27: the readings of one character, in syllable-inventory order. Base:
  // slot 26 over every syllable of the inventory.
  virtual StringArray get_single_char_readings(const std::u16string& text_unit);
  // 28: single characters of exactly this pinyin.
  virtual bool lookup_key_single_chars(const std::u16string& pinyin, TkxCandidateList& results);
  // 29: characters and syllables that begin with typed letters.
  virtual bool lookup_syllable_prefix_chars(const std::u16string& letters, std::int32_t limit, StringArray& chars,
                                            StringArray& syllables);
  // 30-31: the typed-run memory.
  virtual void learn_typed_run(const std::u16string& run, std::int32_t new_from);
  virtual bool lookup_typed_continuation(const std::u16string& typed, const std::u16string& allowed_first,
                                         std::u16string& suffix, std::int32_t& anchor_chars, std::int32_t& support,
                                         std::int32_t& total);
  // 32-34: write batches; they nest, only the outermost commit or a rollback
  // ends the transaction.
  virtual void begin_learning_batch();
  virtual void commit_learning_batch();
  virtual void rollback_learning_batch();
  // Learning batches that found the user data locked by another writer and
  // were kept for later: writes them when the lock comes within wait_ms.
  // True when nothing is kept any more. Base: nothing is ever kept.
  virtual bool flush_deferred_learning(std::int32_t wait_ms);
  // Whether the last import, forget, clear or penalty removal changed
  // nothing because another writer held the user data's lock (a retry may
  // succeed). Base: false.
  virtual bool user_data_was_locked() const;
  // 35-36: settings.
  virtual void set_debug_mode(bool enabled);
  virtual void set_fuzzy_pinyin_config(bool enabled, TkxFuzzyPinyinRules rules);
  // 37-47: learning.
  virtual void record_fuzzy_choice(const std::u16string& pinyin, const std::u16string& text);
  virtual void record_commit(const std::u16string& pinyin, const std::u16string& text, bool explicit_choice);
  // Base: record_commit with explicit_choice true.
  virtual void record_selected_short_phrase(const std::u16string& pinyin, const std::u16string& text);
  virtual void record_raw_input_choice(const std::u16string& input_key, const std::u16string& text);
  virtual std::u16string get_raw_input_choice(const std::u16string& input_key);
  virtual void record_context_pair(const std::u16string& left_text, const std::u16string& committed_text);
  virtual void record_context_trigram(const std::u16string& prev_prev_text, const std::u16string& prev_text,
                                      const std::u16string& committed_text);
  virtual void record_context_query_choice(const std::u16string& context_suffix, const std::u16string& query_key,
                                           const std::u16string& candidate_text);
  virtual void record_query_segment_path(const std::u16string& query_key, const std::u16string& encoded_path);
  virtual void record_query_segment_path_penalty(const std::u16string& query_key, const std::u16string& encoded_path);
  virtual void record_candidate_penalty(const std::u16string& pinyin, const std::u16string& text);
  // 48-57: learned bonuses.
  virtual std::int32_t get_context_bonus(const std::u16string& left_text, const std::u16string& candidate_text);
  virtual std::int32_t get_context_trigram_bonus(const std::u16string& prev_prev_text, const std::u16string& prev_text,
                                                 const std::u16string& candidate_text);
  virtual std::int32_t get_context_query_choice_bonus(const std::u16string& context_suffix,
                                                      const std::u16string& query_key,
                                                      const std::u16string& candidate_text);
  virtual std::int32_t get_query_choice_bonus(const std::u16string& query_key, const std::u16string& candidate_text);
  virtual std::u16string get_query_latest_choice_text(const std::u16string& query_key);
  virtual bool is_recent_repeated_query_choice(const std::u16string& query_key, const std::u16string& candidate_text);
  virtual std::int32_t get_query_segment_path_bonus(const std::u16string& query_key,
                                                    const std::u16string& encoded_path);
  // Base: slot 54.
  virtual std::int32_t get_long_query_segment_path_bonus(const std::u16string& query_key,
                                                         const std::u16string& encoded_path);
  virtual std::int32_t get_lm_transition_bonus(const std::u16string& query_key, const std::u16string& encoded_path);
  virtual bool get_exact_pair_path_evidence(const std::u16string& query_key, TkxPairPathEvidenceList& results);
  // 58-65: character n-gram scores.
  virtual bool get_char_lm_text_scores(const StringArray& texts, IntArray& scores);
  // Base: slot 58.
  virtual bool get_char_lm_suffix_scores(const StringArray& texts, IntArray& scores);
  // Base: one kx_no_score per n-gram, and false.
  virtual bool get_char_lm_attested_scores(const StringArray& ngrams, IntArray& scores);
  virtual bool get_char_lm_parameters(const StringArray& ngrams, IntArray& scores, IntArray& backoffs,
                                      bool reverse_model);
  virtual bool get_char_reverse_lm_suffix_scores(const StringArray& texts, IntArray& scores);
  virtual bool get_char_lm_cached_span_scores(const StringArray& texts, IntArray& scores);
  // Base: slot 59 over trimmed left context + trimmed text, one per text.
  virtual bool get_char_lm_continuation_scores(const std::u16string& left_context, const StringArray& texts,
                                               IntArray& scores);
  // Base: slot 64.
  virtual bool get_char_lm_short_context_scores(const std::u16string& left_context, const StringArray& texts,
                                                IntArray& scores);
  // 66-79: penalties, entry tests and frequency scores.
  virtual std::int32_t get_query_segment_path_penalty(const std::u16string& query_key,
                                                      const std::u16string& encoded_path);
  virtual std::int32_t get_compound_tail_support(const std::u16string& tail_text);
  virtual std::int32_t get_base_text_prefix_bonus(const std::u16string& prefix_text);
  virtual bool is_base_entry(const std::u16string& pinyin, const std::u16string& text);
  virtual bool is_user_entry(const std::u16string& pinyin, const std::u16string& text);
  virtual bool is_literal_user_entry(const std::u16string& query, const std::u16string& text);
  virtual bool is_low_evidence_admin_place_alias_user_entry(const std::u16string& pinyin, const std::u16string& text,
                                                            const std::u16string& latest_choice_text,
                                                            std::int32_t user_weight, std::int32_t commit_count);
  virtual bool should_suppress_exact_query_learning(const std::u16string& pinyin, const std::u16string& text);
  virtual void remove_user_entry(const std::u16string& pinyin, const std::u16string& text);
  virtual bool clear_user_dictionary();
  virtual std::int32_t get_word_frequency_score(const std::u16string& text);
  virtual std::int32_t get_conversation_frequency_score(const std::u16string& text);
  virtual bool text_rereads_typed_syllables(const std::u16string& text, const StringArray& typed);
  virtual bool text_misreads_typed_syllables(const std::u16string& text, const StringArray& typed,
                                             const IntArray& parts);
  // 80-83: user data.
  virtual bool import_user_choices(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& imported);
  virtual bool export_user_choices(std::vector<TkxUserWordImportEntry>& entries);
  virtual bool forget_user_choices(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed);
  virtual std::int32_t get_candidate_penalty(const std::u16string& pinyin, const std::u16string& text);
  // The user committed text for pinyin: neither the text nor any segment
  // path that spells it stays penalised under that pinyin.
  virtual void clear_committed_penalties(const std::u16string& pinyin, const std::u16string& text);
  // The penalties of the user data, for the learned-words window; base:
  // none, false.
  virtual bool export_candidate_penalties(std::vector<TkxCandidatePenaltyEntry>& entries);
  // Deletes the penalties the entries name (pinyin, text and kind); removed
  // counts the rows deleted.
  virtual bool remove_candidate_penalties(const std::vector<TkxCandidatePenaltyEntry>& entries, std::int32_t& removed);
};

// Span scores for the engine: the cached span scores, else (at most 64 texts
// of at most 40 UTF-16 units) continuation scores with an empty left context.
// True only with exactly one score per text; false for a null provider or no
// texts.
bool char_lm_span_scores_with_fallback(TkxDictionaryProvider* provider, const TkxDictionaryProvider::StringArray& texts,
                                       TkxDictionaryProvider::IntArray& scores);

// The engine's fallback when no dictionary database can be opened: a fixed
// table of three keys answered by an exact, case-sensitive match. Every
// operation but lookup keeps the base behaviour.
class TkxInMemoryDictionary final : public TkxDictionaryProvider {
 public:
  // Seeds "ni" -> "ni", "hao" -> "hao", "nihao" -> "ni_hao".
  TkxInMemoryDictionary();

  // One candidate per stored text, in order: score and dictionary weight n - i
  // for the i-th of n texts, source cs_rule.
  bool lookup(const std::u16string& pinyin, TkxCandidateList& results) override;

 private:
  std::map<std::u16string, std::vector<std::u16string>> m_map;
};

}  // namespace kx
