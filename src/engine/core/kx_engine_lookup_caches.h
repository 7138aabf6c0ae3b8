#pragma once
// Per-lookup caches of provider and model answers, and the evidence helpers
// that read through them. Every function answers its neutral value (false, 0,
// empty) without a provider and then writes no cache entry.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// One complete exact entry of a span's key: its text, trimmed, and its
// stored weight.
struct TkxSpanWord {
  std::u16string text;
  std::int32_t weight = 0;
};
// The complete exact entries of span keys by key and character count, in
// the provider's order, which the word readings of a page's steps share.
using TkxSpanWordsMemo = TkxStringMap<std::vector<TkxSpanWord>>;

// Provider and model answers cached for the current lookup (the m_lookup_
// maps), the document-context bonuses of one context key, the raw lookups of
// the cascade and the long search's single-character options.
struct TkxLookupCacheState {
  std::u16string m_context_db_bonus_cache_key;
  TkxStringMap<std::int32_t> m_context_db_bonus_cache;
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
  TkxStringMap<TkxCandidateList> m_build_lookup_cache;
  TkxStringMap<TkxCandidateList> m_long_local_single_options_cache;
  TkxSpanWordsMemo m_lookup_span_words_cache;

  // The m_lookup_ maps.
  void clear() {
    TkxLookupCacheState kept;
    kept.m_context_db_bonus_cache_key = std::move(m_context_db_bonus_cache_key);
    kept.m_context_db_bonus_cache = std::move(m_context_db_bonus_cache);
    kept.m_build_lookup_cache = std::move(m_build_lookup_cache);
    kept.m_long_local_single_options_cache = std::move(m_long_local_single_options_cache);
    *this = std::move(kept);
  }
  void clear_context_db_bonuses() {
    m_context_db_bonus_cache_key.clear();
    m_context_db_bonus_cache.clear();
  }
  void on_new_lookup() {
    clear_context_db_bonuses();
    m_build_lookup_cache.clear();
    clear();
  }
  void on_dictionary_change() { *this = {}; }
  void on_user_data_change() {
    clear_context_db_bonuses();
    clear();
  }
};

// Provider answers for the current short key: the pair queries, the lexicon
// completions and the pair-tail memo. Emptied by every lookup and provider change.
struct TkxShortQueryMemos {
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

  void clear() { *this = {}; }
  void clear_pair_tail() {
    m_short_exact_pair_tail_query.clear();
    m_short_exact_pair_tail_candidates.clear();
  }
  void on_new_lookup() { clear(); }
  void on_dictionary_change() { clear(); }
};

bool is_low_evidence_admin_place_alias_cached(TkxEngineState& e, const std::u16string& query,
                                              const std::u16string& text);
// Kinds: 0 full, 1 suffix, 2 continuation (context), 3 short context (shares
// the key space of 2), 4 span, 5 reverse suffix. scores gets one entry per
// text (0 where unknown); false when the provider could not answer them all.
bool get_char_lm_scores_cached(TkxEngineState& e, const TkxStringArray& texts, TkxIntArray& scores, std::int32_t kind,
                               const std::u16string& context);
bool get_long_path_structure(TkxEngineState& e, const std::u16string& path, TkxLongPathStructureCacheValue& value);
std::int32_t get_query_segment_path_bonus_cached(TkxEngineState& e, const std::u16string& query,
                                                 const std::u16string& path);
std::int32_t get_query_segment_path_penalty_cached(TkxEngineState& e, const std::u16string& query,
                                                   const std::u16string& path);
// Helper of the pair evidence: 0 for q <= 0, else q*3/5 with steps, at most 420.
std::int32_t pair_path_weight_evidence(std::int32_t q);
std::int32_t evidence_weight(const TkxCandidate& candidate);
bool get_four_syllable_pair_evidence(TkxEngineState& e, const std::u16string& query, const std::u16string& text,
                                     std::u16string& path, std::int32_t& evidence);
bool get_four_syllable_particle_pair_evidence(TkxEngineState& e, const std::u16string& query,
                                              const std::u16string& text, std::u16string& path, std::int32_t& evidence);
bool is_short_two_single_pair_text(TkxEngineState& e, const std::u16string& query, const std::u16string& text);
bool is_short_three_exact_pair_text(TkxEngineState& e, const std::u16string& query, const std::u16string& text);
bool is_short_exact_lexicon_completion_text(TkxEngineState& e, const std::u16string& query, const std::u16string& text);
std::u16string get_query_latest_choice_text_cached(TkxEngineState& e, const std::u16string& query);
// The provider's learned choice bonus when it reaches 320, else 0.
std::int32_t strong_query_choice_bonus(TkxEngineState& e, const std::u16string& query, const std::u16string& text);
bool is_recent_repeated_query_choice_text(TkxEngineState& e, const std::u16string& query, const std::u16string& text);
// The word of two or more characters the user committed last for a full
// pinyin query: this session's last commit for it when there is one, else the
// store's latest choice as long as the store still counts it (a bonus above
// 0). The word picked once comes first the next time the query is typed.
bool is_last_query_choice_word(TkxEngineState& e, const std::u16string& query, const std::u16string& text);
void remember_pair_tail_candidates(TkxEngineState& e, const std::u16string& query, const std::u16string& head_text,
                                   const std::u16string& tail_query);
void promote_pair_tail_candidates(TkxEngineState& e);

}  // namespace kx
