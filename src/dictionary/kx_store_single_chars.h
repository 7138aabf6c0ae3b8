#pragma once
// Single-character weight evidence of the base dictionary: how heavy one
// reading of a character is, how heavy the heaviest character of a pinyin
// is, and whether a reading is so much lighter that it counts as rare.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_list_table.h"

namespace kx {

struct TkxSqliteStore;

// Single characters: weights, readings and syllable prefixes. State the store
// keeps across calls, held as TkxSqliteStore::m_single_chars; every cache
// registers the events that empty it.
struct TkxSingleCharsState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxStringMap<std::int32_t>> m_single_char_weight_cache{m_registries.m_caches,
                                                                       u"m_single_char_weight_cache", sce_close};
  // A character's readings and the characters of a syllable prefix read the
  // base database alone, so a change of user data leaves them; closing the
  // store empties them.
  TkxStoreCache<TkxStringMap<std::vector<std::u16string>>> m_single_char_readings_cache{
      m_registries.m_caches, u"m_single_char_readings_cache", sce_close};
  // Emptied whole at its bound, and packed flat.
  TkxStoreCache<TkxPackedListTable<TkxPackedTextCodec>> m_syllable_prefix_cache{m_registries.m_caches,
                                                                                u"m_syllable_prefix_cache", sce_close};
  TkxKeptStatement m_stmt_single_char_exact_weight{m_registries.m_statements};
};

// Statement kept in m_stmt_single_char_exact_weight (prepare_kept_statement
// on the base connection); the prewarm may prepare it ahead of first use.
inline constexpr std::u16string_view kx_sql_single_char_exact_weight =
    u"SELECT COALESCE(MAX(weight), 0) FROM dict_base WHERE pinyin = ?1 AND text = ?2 AND length(text) = 1";

// Key of m_single_char_weight_cache: pinyin letter key, TAB, character. The
// top weight of a pinyin sits under the character "<top-single-char>".
std::u16string single_char_weight_key(std::u16string_view pinyin_key, std::u16string_view character);
inline constexpr std::u16string_view kx_top_single_char_marker = u"<top-single-char>";

// The greatest base weight of the one-unit character under the pinyin's
// letters; 0 when there is none or the base is not ready.
std::int32_t get_single_char_exact_weight(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view character);
// The greatest weight of any one-character base word under the pinyin.
std::int32_t get_top_single_char_weight(TkxSqliteStore& s, std::u16string_view pinyin);
// A reading of the character far lighter than the pinyin's top character,
// which the user has not confirmed (fewer than two commits).
bool is_rare_single_char_reading(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view character,
                                 std::int32_t commit_count);

}  // namespace kx
