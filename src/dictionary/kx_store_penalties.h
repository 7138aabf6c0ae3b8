#pragma once
// Candidate penalties and the deletion of learned words: the shared worker
// that commit learning, forgetting and removal use.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"

namespace kx {

struct TkxSqliteStore;

// Context bonuses and candidate penalties of the user database. State the store
// keeps across calls, held as TkxSqliteStore::m_penalties; every cache
// registers the events that empty it.
struct TkxPenaltiesState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxStringMap<std::int32_t>> m_context_bonus_cache{m_registries.m_caches, u"m_context_bonus_cache",
                                                                  sce_user_derived};
  TkxStoreCache<TkxStringMap<std::int32_t>> m_candidate_penalty_cache{m_registries.m_caches,
                                                                      u"m_candidate_penalty_cache", sce_user_derived};
  TkxStoreCache<TkxStringMap<bool>> m_candidate_penalty_pinyin_loaded_cache{
      m_registries.m_caches, u"m_candidate_penalty_pinyin_loaded_cache", sce_user_derived};
  // Whether dict_user_penalty holds no row: -1 not yet read, 0 some row, 1
  // empty. While it is empty every candidate penalty is 0 without a query.
  // Read again after every event that empties the penalty caches and after
  // every penalty added.
  TkxStoreCacheValue<std::int32_t> m_candidate_penalties_empty{m_registries.m_caches, u"m_candidate_penalties_empty",
                                                               sce_user_derived, -1};
  TkxKeptStatement m_stmt_candidate_penalty{m_registries.m_statements};
  TkxKeptStatement m_stmt_candidate_penalties_empty{m_registries.m_statements};
};

// Penalty steps and caps: a rejected candidate, a removed word.
inline constexpr std::int32_t k_candidate_penalty_step = 24;
inline constexpr std::int32_t k_candidate_penalty_cap = 120;
inline constexpr std::int32_t k_removed_word_penalty_step = 80;
inline constexpr std::int32_t k_removed_word_penalty_cap = 360;

// Deletes the pair's user word, statistics, latest choice and the segment
// paths that spell the text; with all_readings also every trace of the text
// under any pinyin (literal words, bigrams and trigrams included); with
// add_penalty a word of 2 to 4 Han characters gets the word-removal penalty.
// Nothing when the text is empty or the user database is not open. Needs no
// ensure_dictionary_ready, so the open-time pruning may call it.
void delete_user_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text, bool add_penalty,
                       bool all_readings);

// What provider slot 83 answers once the store is known to be ready: the
// decayed penalty of the pair (pinyin trimmed and lower-cased, text trimmed),
// the larger of the pinyin's own and its letters-only spelling.
std::int32_t candidate_penalty(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);

// Loads every penalty row of the pinyin and of its letters-only spelling into
// the penalty cache, once per pinyin until the caches are emptied. pinyin is
// trimmed and lower-cased, letters its pinyin_letter_key.
void load_candidate_penalties(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& letters);

}  // namespace kx
