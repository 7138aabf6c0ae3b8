#pragma once
// The state of one main lookup (provider slot 0), shared by the gathering
// phases in kx_store_main_lookup.cpp and the reranking passes in
// kx_store_main_rerank.cpp. Everything here lives for one call; only the
// result cache (m_lookup_result_cache) and the two kept statements of the
// store survive it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_store_base_rows.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_lru_cache.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

struct TkxSqliteStore;

// Bounds of the main result cache (least recently used out first): fewer
// than this many queries after a store, and this many bytes of keys and
// candidate lists.
inline constexpr std::size_t k_lookup_result_cache_limit = 8192;
inline constexpr std::size_t k_lookup_result_cache_bytes = std::size_t{6} << 20;

// Bounds of the cache of base scans (least recently used out first); its
// rows are packed (kx_store_base_rows.h), a few dozen bytes a row.
inline constexpr std::size_t k_base_scan_cache_limit = 2048;
inline constexpr std::size_t k_base_scan_cache_bytes = std::size_t{2} << 20;

// Bounds of the cache of the single-character scans of one letter or
// initial (z%, zh%): a few dozen patterns of at most 24 rows, about 1 KB
// each, where one scan steps every base row of its letter.
inline constexpr std::size_t k_letter_scan_cache_limit = 64;
inline constexpr std::size_t k_letter_scan_cache_bytes = std::size_t{128} << 10;

// The main lookup's results and statements. State the store keeps across calls,
// held as TkxSqliteStore::m_main_lookup; every cache registers the events that
// empty it.
struct TkxMainLookupCaches : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxLruCache<TkxCandidateList>> m_lookup_result_cache{m_registries.m_caches, u"m_lookup_result_cache",
                                                                     sce_user_derived, k_lookup_result_cache_limit,
                                                                     k_lookup_result_cache_bytes};
  // The rows of the base scans by pattern (the LIKE scans and the jianpin
  // scans): what the read-only base dictionary answers for a statement and
  // its bindings, so only a close (a new base file may open) empties it;
  // held by every store open on the same file (kx_store_base_rows.h).
  TkxStoreCache<TkxBaseRowsShare> m_base_scan_cache{
      m_registries.m_caches, u"m_base_scan_cache",    sce_close,
      sbt_base_scans,        k_base_scan_cache_limit, k_base_scan_cache_bytes};
  // The single-character scans of a letter or an initial, kept apart: each
  // steps every base row of its letter (tens of thousands), so the larger
  // scans above must not push them out.
  TkxStoreCache<TkxBaseRowsShare> m_letter_scan_cache{
      m_registries.m_caches, u"m_letter_scan_cache",    sce_close,
      sbt_letter_scans,      k_letter_scan_cache_limit, k_letter_scan_cache_bytes};
  TkxKeptStatement m_stmt_lookup_base{m_registries.m_statements};
  TkxKeptStatement m_stmt_lookup_single_char_exact{m_registries.m_statements};
};

struct TkxMainLookupState {
  // --- The query and its analysis ---
  std::u16string query;       // umlaut spelling normalised, lower case; may be repaired once
  std::u16string lookup_key;  // query as first computed: the cache key
  std::int64_t now = 0;
  bool is_full = false;
  std::u16string full_key;   // pinyin bound to exact dict_base queries
  std::u16string erhua_key;  // huar -> hua'er when that is full pinyin
  bool is_mixed = false;
  std::u16string mixed_leading_full;
  std::u16string mixed_jianpin;
  TkxMixedQueryTokenList mixed_tokens;
  std::u16string mixed_like_pattern;
  bool mixed_inner_initial = false;
  bool single_syllable = false;
  int syllable_count = 0;
  std::u16string full_jianpin;
  bool long_full = false;
  std::u16string jianpin_key;
  bool jianpin_from_full = false;
  bool dual_jianpin = false;
  std::vector<std::u16string> jianpin_keys;
  std::vector<std::u16string> jianpin_keys_wide;
  std::int32_t jianpin_penalty = 0;
  std::int32_t jianpin_limit = 0;
  bool user_like = false;
  std::u16string user_like_pattern;
  bool one_letter = false;
  std::u16string latest_choice;
  TkxPinyinParser parser;  // shared by every row matcher of the call

  // --- The gathered list ---
  TkxCandidateList candidates;  // insertion order until the final sort
  std::unordered_set<std::u16string> seen;
  TkxStringMap<std::u16string> text_pinyin;       // the row pinyin each text entered through
  TkxStringMap<std::int32_t> stats_bonus;         // learned bonus per text of this pinyin
  std::vector<std::u16string> stats_bonus_order;  // texts of stats_bonus, first recorded first
  TkxStringMap<std::int32_t> stats_text_bonus;    // memo of the text-wide stats bonus
  bool exact_seen = false;
  std::int32_t dual_ceiling = 0;
  bool has_dual_ceiling = false;

  // --- Debug counters ---
  int learn = 0;
  int text = 0;
  int sc_bad = 0;
  int noise = 0;
  int dup = 0;
  int inj = 0;
};

}  // namespace kx
