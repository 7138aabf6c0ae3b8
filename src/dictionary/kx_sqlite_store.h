#pragma once
// The state of one SQLite dictionary store, shared by the files that
// implement its operations topic by topic (kx_store_*.cpp). Not a public
// header: the engine sees only TkxSqliteDictionary.
//
// Cache mechanics used throughout:
// - bounded FIFO cache: a map plus a queue of keys (the fields ending in
//   _order); fifo_cache_store() drops the oldest keys while the map is at its
//   limit, then stores and appends the key (a key stored twice is queued
//   twice, and its first copy removes the entry although it was refreshed);
// - clear-all cache: a map emptied whole when, before an insertion, it holds
//   more than its limit (clear_all_cache_store()).
// Composite keys join their parts with U+0001 (a context suffix and its query
// with U+0002); the single-character weight cache joins with a TAB.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/kx_user_script.h"

namespace kx {

class TkxDictionaryProvider;
class TkxTypedMemory;

inline constexpr char16_t kx_key_sep = u'\u0001';
inline constexpr char16_t kx_context_key_sep = u'\u0002';

template <typename V>
using TkxStringMap = std::unordered_map<std::u16string, V>;
using TkxKeyQueue = std::deque<std::u16string>;

template <typename V>
void fifo_cache_store(TkxStringMap<V>& map, TkxKeyQueue& order, std::size_t limit, const std::u16string& key,
                      V value) {
  while (map.size() >= limit) {
    if (order.empty()) {
      map.clear();
      break;
    }
    map.erase(order.front());
    order.pop_front();
  }
  map.insert_or_assign(key, std::move(value));
  order.push_back(key);
}

template <typename V>
void clear_all_cache_store(TkxStringMap<V>& map, std::size_t limit, const std::u16string& key, V value) {
  if (map.size() > limit) map.clear();
  map.insert_or_assign(key, std::move(value));
}

// Looks a key up; copies the value out.
template <typename V>
bool cache_get(const TkxStringMap<V>& map, const std::u16string& key, V& out) {
  auto it = map.find(key);
  if (it == map.end()) return false;
  out = it->second;
  return true;
}

struct TkxRecentChoiceTimes {
  std::int64_t last_used = 0;
  std::int64_t previous_used = 0;
};

struct TkxCharLmCacheEntry {
  bool found = false;
  std::int32_t score = 0;
  std::int32_t backoff = 0;
};

struct TkxPinyinShape {
  std::u16string compact;
  std::vector<std::u16string> syllables;
};

// The process-wide user-data generation shared by every store.
std::atomic<std::int32_t>& process_user_data_generation();

struct TkxSqliteStore {
  TkxSqliteStore(TkxDictionaryProvider& self, std::u16string base_db_path, std::u16string user_db_path,
                 bool prune_user_entries_on_open);
  ~TkxSqliteStore();
  TkxSqliteStore(const TkxSqliteStore&) = delete;
  TkxSqliteStore& operator=(const TkxSqliteStore&) = delete;

  // The provider object itself: operations that ask another slot go through
  // it, so they get whatever the class's implementation of that slot answers.
  TkxDictionaryProvider& m_self;

  // --- State and settings (lifecycle) ---
  std::u16string m_base_db_path;
  std::u16string m_user_db_path;
  bool m_ready = false;
  bool m_base_ready = false;
  bool m_base_connection_read_only = false;
  bool m_create_missing_base = true;
  bool m_user_ready = false;
  bool m_user_initialization_deferred = false;
  bool m_defer_optional_model_loads = false;
  bool m_prune_user_entries_on_open = false;
  std::int32_t m_limit = 256;
  std::int32_t m_bigram_prune_countdown = 64;
  std::int32_t m_trigram_prune_countdown = 64;
  std::int32_t m_query_path_prune_countdown = 64;
  std::int32_t m_query_path_penalty_prune_countdown = 64;
  std::int32_t m_context_query_choice_prune_countdown = 64;
  std::int32_t m_write_batch_depth = 0;
  std::unique_ptr<TkxSqliteConnection> m_base_connection;
  std::unique_ptr<TkxSqliteConnection> m_user_connection;

  // --- User-text script ---
  // Holds m_user_script_enabled, m_user_script_variant, m_user_script_cache
  // and m_user_storage_text_cache; reach it through kx_store_user_script.h.
  TkxUserScript m_user_script;

  // --- Popularity and prewarm ---
  TkxStringMap<std::int32_t> m_contains_popularity_cache;
  TkxStringMap<std::int32_t> m_prefix_popularity_cache;
  TkxStringMap<std::int32_t> m_pinyin_followup_popularity_cache;
  TkxStringMap<std::int32_t> m_single_char_weight_cache;

  // --- Learned choices ---
  TkxStringMap<std::int32_t> m_context_bonus_cache;
  TkxStringMap<std::int32_t> m_query_choice_bonus_cache;
  TkxStringMap<std::int32_t> m_context_query_choice_bonus_cache;
  TkxStringMap<std::u16string> m_query_latest_choice_text_cache;
  TkxStringMap<TkxRecentChoiceTimes> m_recent_choice_times_cache;

  // --- Segment paths ---
  TkxStringMap<std::int32_t> m_query_path_bonus_cache;
  bool m_query_path_bonus_cache_loaded = false;
  TkxStringMap<bool> m_base_query_path_pinyin_cache;
  bool m_base_query_path_pinyin_cache_loaded = false;
  TkxStringMap<std::int32_t> m_lm_transition_bonus_cache;
  TkxStringMap<bool> m_lm_transition_loaded_queries;
  TkxStringMap<TkxPairPathEvidenceList> m_exact_pair_path_evidence_cache;

  // --- Character n-gram model ---
  TkxStringMap<TkxCharLmCacheEntry> m_char_lm_entry_cache;
  TkxKeyQueue m_char_lm_cache_order;
  TkxStringMap<std::int32_t> m_char_lm_text_score_cache;
  TkxKeyQueue m_char_lm_text_score_cache_order;
  TkxStringMap<std::int32_t> m_char_lm_short_context_text_score_cache;
  TkxKeyQueue m_char_lm_short_context_text_score_cache_order;
  std::int32_t m_char_lm_available = -1;
  TkxSqliteStmt* m_stmt_char_lm_entries_1 = nullptr;
  TkxSqliteStmt* m_stmt_char_lm_entries_8 = nullptr;
  TkxSqliteStmt* m_stmt_char_lm_entries_16 = nullptr;
  TkxSqliteStmt* m_stmt_char_lm_entries_32 = nullptr;
  TkxSqliteStmt* m_stmt_char_lm_entries_64 = nullptr;
  TkxSqliteStmt* m_stmt_char_lm_entries_128 = nullptr;
  TkxSqliteStmt* m_stmt_char_lm_entries_256 = nullptr;
  TkxSqliteStmt* m_stmt_char_lm_entries_400 = nullptr;
  TkxStringMap<TkxCharLmCacheEntry> m_char_reverse_lm_entry_cache;
  TkxKeyQueue m_char_reverse_lm_cache_order;
  TkxStringMap<std::int32_t> m_char_reverse_lm_text_score_cache;
  TkxKeyQueue m_char_reverse_lm_text_score_cache_order;
  std::int32_t m_char_reverse_lm_available = -1;
  TkxSqliteStmt* m_stmt_char_reverse_lm_entries_1 = nullptr;
  TkxSqliteStmt* m_stmt_char_reverse_lm_entries_8 = nullptr;
  TkxSqliteStmt* m_stmt_char_reverse_lm_entries_16 = nullptr;
  TkxSqliteStmt* m_stmt_char_reverse_lm_entries_32 = nullptr;
  TkxSqliteStmt* m_stmt_char_reverse_lm_entries_64 = nullptr;
  TkxSqliteStmt* m_stmt_char_reverse_lm_entries_128 = nullptr;
  TkxSqliteStmt* m_stmt_char_reverse_lm_entries_256 = nullptr;
  TkxSqliteStmt* m_stmt_char_reverse_lm_entries_400 = nullptr;
  TkxStringMap<std::int32_t> m_compound_tail_support_cache;

  // --- Statements kept across calls, user connection ---
  TkxSqliteStmt* m_stmt_query_choice_bonus = nullptr;
  TkxSqliteStmt* m_stmt_context_query_choice_bonus = nullptr;
  TkxSqliteStmt* m_stmt_query_latest_choice_text = nullptr;
  TkxSqliteStmt* m_stmt_recent_choice_times = nullptr;
  TkxSqliteStmt* m_stmt_query_path_penalty = nullptr;
  TkxSqliteStmt* m_stmt_candidate_penalty = nullptr;
  TkxSqliteStmt* m_stmt_exact_user = nullptr;
  TkxSqliteStmt* m_stmt_exact_component_user = nullptr;

  // --- Statements kept across calls, base connection ---
  TkxSqliteStmt* m_stmt_exact_pair_path_evidence = nullptr;
  TkxSqliteStmt* m_stmt_lm_transition_query = nullptr;
  TkxSqliteStmt* m_stmt_compound_tail_support = nullptr;
  TkxSqliteStmt* m_stmt_compound_tail_prefix_support = nullptr;
  TkxSqliteStmt* m_stmt_compound_tail_prefix_range_support = nullptr;
  TkxSqliteStmt* m_stmt_prefix_popularity = nullptr;
  TkxSqliteStmt* m_stmt_pinyin_followup_popularity = nullptr;
  TkxSqliteStmt* m_stmt_contains_popularity = nullptr;
  TkxSqliteStmt* m_stmt_single_char_exact_weight = nullptr;
  TkxSqliteStmt* m_stmt_exact_base = nullptr;
  TkxSqliteStmt* m_stmt_exact_base_alias = nullptr;
  TkxSqliteStmt* m_stmt_exact_component_base = nullptr;
  TkxSqliteStmt* m_stmt_exact_component_base_alias = nullptr;
  TkxSqliteStmt* m_stmt_exact_admin_prefix = nullptr;
  TkxSqliteStmt* m_stmt_lookup_base = nullptr;
  TkxSqliteStmt* m_stmt_lookup_single_char_exact = nullptr;
  TkxSqliteStmt* m_stmt_word_frequency = nullptr;
  TkxSqliteStmt* m_stmt_conversation_frequency = nullptr;

  // --- Penalties ---
  TkxStringMap<std::int32_t> m_query_path_penalty_cache;
  TkxStringMap<std::int32_t> m_candidate_penalty_cache;
  TkxStringMap<bool> m_candidate_penalty_pinyin_loaded_cache;

  // --- Lookup results ---
  TkxStringMap<TkxCandidateList> m_lookup_result_cache;
  TkxStringMap<TkxCandidateList> m_mixed_abbreviation_cache;
  TkxStringMap<TkxOneKeyCompletionList> m_word_completion_cache;
  TkxStringMap<std::vector<std::u16string>> m_next_character_cache;
  TkxStringMap<std::vector<std::u16string>> m_syllable_prefix_cache;
  TkxTypedMemory* m_typed_memory = nullptr;  // not owned (process-wide registry)
  TkxKeyQueue m_lookup_result_cache_order;
  TkxStringMap<TkxCandidateList> m_exact_lookup_result_cache;
  TkxKeyQueue m_exact_lookup_result_cache_order;
  TkxStringMap<TkxCandidateList> m_exact_component_lookup_cache;
  TkxKeyQueue m_exact_component_lookup_cache_order;
  std::vector<std::uint8_t> m_base_exact_pinyin_bloom;
  bool m_base_exact_pinyin_bloom_ready = false;
  TkxStringMap<TkxCandidateList> m_prefix_lookup_result_cache;
  TkxStringMap<TkxOneKeyCompletionList> m_candidate_prefix_completion_cache;
  TkxStringMap<TkxOneKeyCompletionList> m_one_key_completion_cache;
  TkxStringMap<TkxOneKeyCompletionList> m_one_key_completion_extra_cache;
  TkxStringMap<TkxPinyinShape> m_pinyin_shape_cache;
  TkxStringMap<TkxLongOneKeyCompletionList> m_long_one_key_completion_cache;
  TkxStringMap<TkxOneKeyCompletionCompetitionEvidenceList> m_one_key_completion_competition_cache;
  TkxStringMap<TkxOneKeyCompletionPairAudit> m_one_key_completion_pair_audit_cache;
  TkxStringMap<std::u16string> m_short_promotion_cache;
  TkxStringMap<TkxExactTextPath> m_exact_text_prefix_cache;

  // --- Literal words and entry tests ---
  TkxStringMap<TkxCandidateList> m_literal_lookup_result_cache;
  std::int32_t m_literal_user_words_available = -1;
  TkxStringMap<bool> m_exact_base_entry_cache;
  TkxStringMap<bool> m_normalized_base_entry_cache;

  // --- Frequencies and readings ---
  TkxStringMap<std::int32_t> m_word_frequency_cache;
  bool m_word_frequency_missing = false;
  bool m_conversation_frequency_missing = false;
  TkxStringMap<std::vector<std::u16string>> m_single_char_readings_cache;
  TkxStringMap<TkxTextReadings> m_text_readings_cache;

  // --- More entry tests ---
  TkxStringMap<bool> m_explicit_user_entry_cache;
  TkxStringMap<bool> m_literal_user_entry_cache;
  TkxStringMap<std::vector<std::u16string>> m_admin_place_longer_prefix_cache;
  TkxStringMap<std::int32_t> m_admin_place_query_syllable_count_cache;

  // --- Fuzzy pinyin ---
  bool m_fuzzy_pinyin_enabled = false;
  TkxFuzzyPinyinRules m_fuzzy_pinyin_rules;
  TkxStringMap<TkxCandidateList> m_fuzzy_lookup_result_cache;
  TkxKeyQueue m_fuzzy_lookup_result_cache_order;
  TkxStringMap<std::int32_t> m_fuzzy_choice_bonus_cache;
  TkxStringMap<bool> m_fuzzy_choice_query_loaded_cache;

  // --- Debug and freshness ---
  bool m_debug_mode = false;
  std::u16string m_last_lookup_debug_hint;
  bool m_short_lookup_cache_prewarmed = false;
  std::int32_t m_user_data_version = 0;
  std::uint64_t m_last_user_data_version_check_tick = 0;
  std::int32_t m_process_user_data_generation = 0;
  bool m_contains_popularity_index_checked = false;
  bool m_contains_popularity_index_ready = false;

  // Fields added by the topic files below this line, each under a comment
  // naming its topic.

  // --- Lifecycle: retry of a partly failed open ---
  // Set when an open left a database that should be ready unready; retries
  // then wait k_open_retry_interval_ms from m_last_open_attempt_tick.
  bool m_open_retry_pending = false;
  std::uint64_t m_last_open_attempt_tick = 0;
  // While an open runs, ensure_dictionary_ready answers without reopening.
  bool m_open_in_progress = false;
  // Statements kept by prepare_kept_statement(), finalised with the Data
  // model's own lists by close and (user side) reload_user_dictionary.
  std::vector<TkxSqliteStmt**> m_kept_user_statements;
  std::vector<TkxSqliteStmt**> m_kept_base_statements;
};

}  // namespace kx
