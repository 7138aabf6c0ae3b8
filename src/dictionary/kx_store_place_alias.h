#pragma once
// Weak aliases of administrative place names: a bare name (海淀) learned from
// one commit while the base dictionary holds the name with its suffix (海淀区)
// under a longer pinyin.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"

namespace kx {

struct TkxSqliteStore;

// Administrative place aliases. State the store keeps across calls, held as
// TkxSqliteStore::m_place_alias; every cache registers the events that empty
// it. Both hold what the open base dictionary (read-only while the store has
// it) or the pinyin alone answers, so a change of user data leaves them; the
// close, after which another base may open, empties them.
struct TkxPlaceAliasState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxStringMap<std::vector<std::u16string>>> m_admin_place_longer_prefix_cache{
      m_registries.m_caches, u"m_admin_place_longer_prefix_cache", sce_close};
  TkxStoreCache<TkxStringMap<std::int32_t>> m_admin_place_query_syllable_count_cache{
      m_registries.m_caches, u"m_admin_place_query_syllable_count_cache", sce_close};
};

// Bounds of the place-alias caches: a cache holding this many entries is
// emptied before the next insert. The longer words of a pinyin are up to 64
// texts with their letters, about 4 KB an entry.
inline constexpr std::size_t k_admin_place_cache_limit = 256;
inline constexpr std::size_t k_admin_place_longer_words_cache_limit = 64;
// The heaviest base words examined under the longer pinyin range.
inline constexpr std::int32_t k_admin_place_longer_word_limit = 64;

// The whole rest is an administrative suffix (区 县 市 镇 ... 特别行政区),
// ignoring ASCII case. The traditional forms count in both scripts, the
// simplified ones only while the traditional script is off.
bool is_admin_place_suffix(const TkxSqliteStore& s, std::u16string_view rest);

// What provider slot 72 answers, without ensure_dictionary_ready (so that the
// open-time pruning can ask it). A negative user_weight or commit_count is
// read from the user database.
bool low_evidence_admin_place_alias(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text,
                                    std::u16string_view latest_choice_text, std::int32_t user_weight,
                                    std::int32_t commit_count);

}  // namespace kx
