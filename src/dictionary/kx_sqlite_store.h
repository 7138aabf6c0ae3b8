#pragma once
// The state of one SQLite dictionary store, shared by the files that
// implement its operations topic by topic (kx_store_*.cpp). Not a public
// header: the engine sees only TkxSqliteDictionary.
//
// Shape: the store itself holds what every topic shares (the two
// connections, readiness, settings and the freshness protocol of user data).
// State that one topic keeps across calls is a struct declared in that
// topic's header (TkxCharLmState in kx_store_char_lm.h, ...) and held here by
// name. Caches are TkxStoreCache / TkxStoreCacheValue members registered
// with the events that empty them (kx_store_caches.h); kept statements are
// TkxKeptStatement handles registered with the store's statement list
// (kx_store_statements.h), finalised when their connection closes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/kx_types.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/kx_store_base_rows.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_char_lm.h"
#include "dictionary/kx_store_commit_learning.h"
#include "dictionary/kx_store_completion_feedback.h"
#include "dictionary/kx_store_completions.h"
#include "dictionary/kx_store_deferred_learning.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_exact_lookup.h"
#include "dictionary/kx_store_frequency.h"
#include "dictionary/kx_store_fuzzy.h"
#include "dictionary/kx_store_literal_words.h"
#include "dictionary/kx_store_long_completions.h"
#include "dictionary/kx_store_main_lookup.h"
#include "dictionary/kx_store_maintenance.h"
#include "dictionary/kx_store_one_key.h"
#include "dictionary/kx_store_paths.h"
#include "dictionary/kx_store_penalties.h"
#include "dictionary/kx_store_place_alias.h"
#include "dictionary/kx_store_popularity.h"
#include "dictionary/kx_store_single_chars.h"
#include "dictionary/kx_store_typed_runs.h"
#include "dictionary/kx_user_script.h"

namespace kx {

class TkxDictionaryProvider;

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
  // Declared before every cache and statement that registers with them.
  TkxStoreRegistries m_registries;

  // --- State and settings (lifecycle) ---
  std::u16string m_base_db_path;
  std::u16string m_user_db_path;
  bool m_ready = false;
  bool m_base_ready = false;
  bool m_base_connection_read_only = false;
  bool m_create_missing_base = true;
  bool m_user_ready = false;
  // "learning is off" was logged; logged again only after the user database came back.
  bool m_user_unavailable_logged = false;
  bool m_defer_optional_model_loads = false;
  bool m_prune_user_entries_on_open = false;
  std::int32_t m_limit = 256;
  std::int32_t m_bigram_prune_countdown = 64;
  std::int32_t m_trigram_prune_countdown = 64;
  std::int32_t m_query_path_prune_countdown = 64;
  std::int32_t m_query_path_penalty_prune_countdown = 64;
  std::int32_t m_context_query_choice_prune_countdown = 64;
  std::int32_t m_write_batch_depth = 0;
  // The user connection's write failures when the outermost batch began: a
  // batch during which the count moved lost some of its writes.
  std::uint32_t m_batch_write_failures_mark = 0;
  // Rows the user connection had changed when the batch began (-1: unknown).
  std::int64_t m_batch_changes_mark = -1;
  // Learning failed since the last batch that was learned: said once, with
  // the learning batches lost so far (a commit writes one or two), and again when learning resumes.
  bool m_learning_failing = false;
  std::int32_t m_learning_batches_lost = 0;
  std::u16string m_learning_failure;
  std::unique_ptr<TkxSqliteConnection> m_base_connection;
  std::unique_ptr<TkxSqliteConnection> m_user_connection;
  // Learning batches kept while another connection held the write lock.
  TkxDeferredLearningState m_deferred;
  // The last user command (import, forget, clear, penalty removal) changed
  // nothing because another connection held the write lock.
  bool m_user_command_found_lock = false;

  // --- User-text script ---
  // Holds m_user_script_enabled, m_user_script_variant, m_user_script_cache
  // and m_user_storage_text_cache; reach it through kx_store_user_script.h.
  TkxUserScript m_user_script{m_registries.m_statements};

  // Whether the user database has literal words; -1 until probed. Reset by
  // hand with the user-derived caches wherever the answer may have changed.
  std::int32_t m_literal_user_words_available = -1;

  // --- Debug and freshness ---
  bool m_debug_mode = false;
  std::u16string m_last_lookup_debug_hint;
  std::int32_t m_user_data_version = 0;
  std::uint64_t m_last_user_data_version_check_tick = 0;
  std::int32_t m_process_user_data_generation = 0;

  // --- Lifecycle: retry of a partly failed open ---
  // Set when an open left a database that should be ready unready; retries
  // then wait k_open_retry_interval_ms from m_last_open_attempt_tick.
  bool m_open_retry_pending = false;
  std::uint64_t m_last_open_attempt_tick = 0;
  // While an open runs, ensure_dictionary_ready answers without reopening.
  bool m_open_in_progress = false;

  // --- Topic state, each declared in its topic's header ---
  TkxPopularityState m_popularity{m_registries};
  TkxSingleCharsState m_single_chars{m_registries};
  TkxCommitLearningState m_commit_learning{m_registries};
  TkxPathsState m_paths{m_registries};
  TkxCharLmState m_char_lm{m_registries};
  TkxPenaltiesState m_penalties{m_registries};
  TkxBaseRowsState m_base_rows{m_registries};
  TkxExactLookupState m_exact_lookup{m_registries};
  TkxMainLookupCaches m_main_lookup{m_registries};
  TkxCompletionsState m_completions{m_registries};
  TkxOneKeyState m_one_key{m_registries};
  TkxLongCompletionsState m_long_completions{m_registries};
  TkxCompletionFeedbackState m_completion_feedback{m_registries};
  TkxEntryTestsState m_entry_tests{m_registries};
  TkxLiteralWordsState m_literal_words{m_registries};
  TkxFrequencyState m_frequency{m_registries};
  TkxPlaceAliasState m_place_alias{m_registries};
  TkxFuzzyState m_fuzzy{m_registries};
  TkxMaintenanceState m_maintenance{m_registries};
  TkxTypedRunsState m_typed_runs;
};

// Whether the base (the user) database is open for lookups.
inline bool base_usable(const TkxSqliteStore& s) {
  return s.m_base_ready && s.m_base_connection && s.m_base_connection->opened();
}
inline bool user_usable(const TkxSqliteStore& s) {
  return s.m_user_ready && s.m_user_connection && s.m_user_connection->opened();
}

}  // namespace kx
