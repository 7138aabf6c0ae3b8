#pragma once
// Commit learning and choice bonuses: the shared workers other topics call.
//
// What a commit leaves: statistics (commit count, last two use times) and the
// query's latest choice for every committed pair; a user word only for 2 to 4
// Han characters typed in complete full pinyin that the base dictionary does
// not hold and that is not weak evidence (a particle phrase, a weak place
// alias, a chain of base words committed without an explicit choice).
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"

namespace kx {

struct TkxSqliteStore;

struct TkxRecentChoiceTimes {
  std::int64_t last_used = 0;
  std::int64_t previous_used = 0;
};

// Learned choices: the bonuses and latest choices that commits write. State the
// store keeps across calls, held as TkxSqliteStore::m_commit_learning; every
// cache registers the events that empty it.
struct TkxCommitLearningState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxStringMap<std::int32_t>> m_query_choice_bonus_cache{m_registries.m_caches,
                                                                       u"m_query_choice_bonus_cache", sce_user_derived};
  TkxStoreCache<TkxStringMap<std::int32_t>> m_context_query_choice_bonus_cache{
      m_registries.m_caches, u"m_context_query_choice_bonus_cache", sce_user_derived};
  TkxStoreCache<TkxStringMap<std::u16string>> m_query_latest_choice_text_cache{
      m_registries.m_caches, u"m_query_latest_choice_text_cache", sce_user_derived};
  TkxStoreCache<TkxStringMap<TkxRecentChoiceTimes>> m_recent_choice_times_cache{
      m_registries.m_caches, u"m_recent_choice_times_cache", sce_user_derived};
  TkxKeptStatement m_stmt_query_choice_bonus{m_registries.m_statements};
  TkxKeptStatement m_stmt_context_query_choice_bonus{m_registries.m_statements};
  TkxKeptStatement m_stmt_query_latest_choice_text{m_registries.m_statements};
  TkxKeptStatement m_stmt_recent_choice_times{m_registries.m_statements};
  // Whether the tables that learned choices live in (statistics, latest
  // choices, context choices) hold no row: -1 not yet read, 0 some row, 1
  // empty. Every write of user data and every reset read it again.
  TkxStoreCacheValue<std::int32_t> m_user_choices_empty{m_registries.m_caches, u"m_user_choices_empty",
                                                        sce_user_derived, -1};
  TkxKeptStatement m_stmt_user_choices_empty{m_registries.m_statements};
};

// Upper bounds of the choice bonuses, and the bonus of a remembered choice
// that has no statistics (a raw input choice).
inline constexpr std::int32_t k_query_choice_bonus_cap = 640;
inline constexpr std::int32_t k_single_char_query_choice_bonus_cap = 520;
inline constexpr std::int32_t k_remembered_choice_bonus = 1800;
inline constexpr std::int32_t k_context_query_choice_bonus_cap = 420;
// Longest context suffix recorded or rewarded, in UTF-16 units.
inline constexpr std::size_t k_context_suffix_max_units = 12;

// Learns one committed pair (the text untrimmed, 1 to 10 Han characters).
// short_phrase marks a chosen phrase of 3 or 4 characters, which is never
// dropped as a particle phrase. Also used by the import of user words.
void learn_commit_choice(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& text,
                         bool explicit_choice, bool short_phrase);

// The open-time clean-up of learned pairs that fail a reading test or are
// weak evidence (the entry belongs to the other script: kept). Runs inside
// the open, so it never reopens the store.
void prune_user_entries(TkxSqliteStore& s);

// The heaviest full reading that begins with the letters of a pinyin that is
// not full pinyin (zh -> zhong for 中), for a one-Han-character text.
bool complete_single_char_reading(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& text,
                                  std::u16string& reading);

// The choice bonus of the pair before the single-character filter (query
// trimmed and lower-cased, text trimmed by the caller).
std::int32_t query_choice_bonus_unfiltered(TkxSqliteStore& s, const std::u16string& query, const std::u16string& text);
// The text last chosen for the query (or the most recent qualifying commit),
// in the user script; empty when none. Cached, empty answers too.
std::u16string query_latest_choice_text_unfiltered(TkxSqliteStore& s, const std::u16string& query);

// No learned choice is stored: every choice bonus is 0 and no query has a
// latest choice, answered without a lookup per query.
bool user_choices_empty(TkxSqliteStore& s);

// The trimmed text is exactly one Han character that is not being chosen
// again and again for the query; such choices earn no choice bonus.
bool is_unrepeated_single_char_choice(TkxSqliteStore& s, const std::u16string& query, const std::u16string& text);

}  // namespace kx
