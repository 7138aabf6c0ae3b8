#pragma once
// Word and conversation frequencies of the base dictionary's optional
// frequency tables, and the weighted base readings of a text, for the
// topics that need them without going through the provider.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"

namespace kx {

struct TkxSqliteStore;

// Word and conversation frequencies and text readings. State the store keeps
// across calls, held as TkxSqliteStore::m_frequency; every cache registers the
// events that empty it.
struct TkxFrequencyState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxStringMap<std::int32_t>> m_word_frequency_cache{m_registries.m_caches, u"m_word_frequency_cache",
                                                                   sce_user_derived};
  TkxStoreCacheValue<bool> m_word_frequency_missing{m_registries.m_caches, u"m_word_frequency_missing",
                                                    sce_user_derived, false};
  TkxStoreCacheValue<bool> m_conversation_frequency_missing{m_registries.m_caches, u"m_conversation_frequency_missing",
                                                            sce_user_derived, false};
  TkxStoreCache<TkxStringMap<TkxTextReadings>> m_text_readings_cache{m_registries.m_caches, u"m_text_readings_cache",
                                                                     sce_user_derived};
  TkxKeptStatement m_stmt_word_frequency{m_registries.m_statements};
  TkxKeptStatement m_stmt_conversation_frequency{m_registries.m_statements};
};

inline constexpr std::size_t k_word_frequency_cache_limit = 16383;
inline constexpr std::size_t k_text_readings_cache_limit = 16383;

// The letters-only full-pinyin readings of a text in the base dictionary,
// heaviest first (at most 16), each with its heaviest weight. Empty for an
// empty text or when the base is not ready.
TkxTextReadings text_readings_weighted(TkxSqliteStore& s, const std::u16string& text);
// The text's score in dict_base_word_frequency; 0 when absent or when the
// table is missing (then not asked again until the lookup caches clear).
std::int32_t word_frequency_score(TkxSqliteStore& s, const std::u16string& text);

}  // namespace kx
