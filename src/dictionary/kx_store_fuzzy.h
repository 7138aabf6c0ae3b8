#pragma once
// Fuzzy pinyin lookups: every fuzzy rewrite of a typed full pinyin looked up
// exactly, the hits merged with a fixed cost per applied rule and part of it
// given back to texts the user once committed for the same query.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_lru_cache.h"

namespace kx {

struct TkxSqliteStore;

// The result cache keeps at most this many query-and-bounds keys and this
// many bytes of keys and candidate lists (least recently used out first).
inline constexpr std::size_t k_fuzzy_lookup_cache_limit = 4096;
inline constexpr std::size_t k_fuzzy_lookup_cache_bytes = std::size_t{2} << 20;

// Fuzzy pinyin: the settings, fuzzy lookups and fuzzy choice bonuses. State the
// store keeps across calls, held as TkxSqliteStore::m_fuzzy; every cache
// registers the events that empty it.
struct TkxFuzzyState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  bool m_fuzzy_pinyin_enabled = false;
  TkxFuzzyPinyinRules m_fuzzy_pinyin_rules{};
  TkxStoreCache<TkxLruCache<TkxCandidateList>> m_fuzzy_lookup_result_cache{
      m_registries.m_caches, u"m_fuzzy_lookup_result_cache", sce_user_derived | sce_fuzzy_rules_change,
      k_fuzzy_lookup_cache_limit, k_fuzzy_lookup_cache_bytes};
  TkxStoreCache<TkxStringMap<std::int32_t>> m_fuzzy_choice_bonus_cache{
      m_registries.m_caches, u"m_fuzzy_choice_bonus_cache", sce_user_data_change | sce_rollback};
  TkxStoreCache<TkxStringMap<bool>> m_fuzzy_choice_query_loaded_cache{
      m_registries.m_caches, u"m_fuzzy_choice_query_loaded_cache", sce_user_data_change | sce_rollback};
};

// Score taken off a candidate per rule its rewrite applied.
inline constexpr std::int32_t k_fuzzy_rewrite_cost_score = 480;
// Bonus per remembered commit of a text for the query, and its cap.
inline constexpr std::int32_t k_fuzzy_choice_bonus_step = 160;
inline constexpr std::int32_t k_fuzzy_choice_bonus_cap = 640;
// commit_count of dict_user_fuzzy_choice stops here.
inline constexpr std::int32_t k_fuzzy_choice_count_cap = 1000000;

// The bonus a text earned by being committed for the fuzzy query (pinyin
// normalised, text trimmed); 0 for an empty query or text.
std::int32_t get_fuzzy_choice_bonus(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& text);
// Reads the remembered choices of one normalised query into the bonus cache,
// once until the user-derived caches are next emptied.
void load_fuzzy_choice_bonuses(TkxSqliteStore& s, const std::u16string& key);

// Higher score first, then the cheaper rewrite, then text (ASCII letters
// compared without case).
bool compare_fuzzy_candidates(const TkxCandidate& a, const TkxCandidate& b);

}  // namespace kx
