#pragma once
// Literal user words: texts the engine records verbatim with one full pinyin
// (dict_user_literal) and offers back as user candidates under that pinyin,
// a mixed full-and-initial form of it, or its abbreviation. The operations
// are provider slots 23, 24, 25 and 71 of TkxSqliteDictionary.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"

namespace kx {

struct TkxSqliteStore;

// Literal words: lookups and entry tests. State the store keeps across calls,
// held as TkxSqliteStore::m_literal_words; every cache registers the events
// that empty it.
struct TkxLiteralWordsState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxStringMap<TkxCandidateList>> m_literal_lookup_result_cache{
      m_registries.m_caches, u"m_literal_lookup_result_cache", sce_user_derived};
  TkxStoreCache<TkxStringMap<bool>> m_literal_user_entry_cache{m_registries.m_caches, u"m_literal_user_entry_cache",
                                                               sce_user_derived};
};

// Score of every literal candidate.
inline constexpr std::int32_t k_literal_user_word_score = 500000000;
// Bounds of the literal caches (emptied whole when an insert finds them full).
inline constexpr std::size_t k_literal_lookup_cache_limit = 2048;
inline constexpr std::size_t k_literal_user_entry_cache_limit = 4096;

// A literal candidate of the shown text: user source, fixed score, no comment.
TkxCandidate make_literal_user_candidate(const std::u16string& shown_text);

}  // namespace kx
