#pragma once
// Segment-path evidence of the store: the loaders of the base dictionary's
// prebuilt query paths and language-model transitions, and the path test of
// the learned path penalties. Queries are trimmed and lower-cased pinyin,
// paths the segments' texts joined by U+0003.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_list_table.h"
#include "dictionary/kx_store_lru_cache.h"
#include "dictionary/kx_store_query_path_table.h"
#include "dictionary/kx_store_string_table.h"

namespace kx {

struct TkxSqliteStore;

// Bounds of the pair-path evidence cache (least recently used out first).
inline constexpr std::size_t k_pair_path_evidence_cache_limit = 8192;
inline constexpr std::size_t k_pair_path_evidence_cache_bytes = std::size_t{4} << 20;
// Bounds of the transition bonus cache, by queries (least recently used out
// first): a query dropped is read again from the base, unchanged.
inline constexpr std::size_t k_lm_transition_cache_limit = 16384;
inline constexpr std::size_t k_lm_transition_cache_bytes = std::size_t{2} << 20;

// The transition bonus of one path of a query (the path trimmed).
struct TkxPathBonus {
  std::u16string path;
  std::int32_t bonus = 0;
};
using TkxPathBonusList = std::vector<TkxPathBonus>;
inline std::size_t cache_value_bytes(const TkxPathBonus& b) {
  return sizeof(TkxPathBonus) - sizeof(std::u16string) + cache_value_bytes(b.path);
}
// The transition bonuses and the pair evidence of a query, packed in their
// caches.
struct TkxPathBonusCodec {
  using Item = TkxPathBonus;
  static void write(const Item& b, std::u16string& out) {
    packed_units::put_text(out, b.path);
    packed_units::put_u32(out, static_cast<std::uint32_t>(b.bonus));
  }
  static Item read(std::u16string_view in, std::size_t& at) {
    Item b;
    b.path = packed_units::get_text(in, at);
    b.bonus = static_cast<std::int32_t>(packed_units::get_u32(in, at));
    return b;
  }
  // The bonus of the first of `count` packed items whose path is `path`; 0
  // when none is.
  static std::int32_t bonus_of(std::u16string_view in, std::uint32_t count, std::u16string_view path) {
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t n = packed_units::get_u32(in, at);
      const bool same = in.substr(at, n) == path;
      at += n;
      const std::uint32_t bonus = packed_units::get_u32(in, at);
      if (same) return static_cast<std::int32_t>(bonus);
    }
    return 0;
  }
};
struct TkxPairPathEvidenceCodec {
  using Item = TkxPairPathEvidence;
  static void write(const Item& e, std::u16string& out) {
    packed_units::put_text(out, e.encoded_path);
    packed_units::put_u32(out, static_cast<std::uint32_t>(e.query_path_weight));
    packed_units::put_u32(out, static_cast<std::uint32_t>(e.lm_transition_weight));
  }
  static Item read(std::u16string_view in, std::size_t& at) {
    Item e;
    e.encoded_path = packed_units::get_text(in, at);
    e.query_path_weight = static_cast<std::int32_t>(packed_units::get_u32(in, at));
    e.lm_transition_weight = static_cast<std::int32_t>(packed_units::get_u32(in, at));
    return e;
  }
};

// A read-only table read from the base dictionary, held by every store open
// on the same file: the first store that needs it reads it, the others take
// the same one (share_base_table in kx_store_paths.cpp), and it is freed with
// the last store that holds it. Emptying a store's copy lets go of its share.
template <typename Table>
class TkxSharedBaseTable {
 public:
  void clear() { m_table.reset(); }
  std::size_t size() const { return m_table ? m_table->size() : 0; }
  bool empty() const { return size() == 0; }
  std::size_t count(std::u16string_view key) const { return m_table ? m_table->count(key) : 0; }
  const Table* table() const { return m_table.get(); }
  // What the table holds; the stores sharing it each say the same.
  std::size_t bytes() const { return m_table ? m_table->bytes() : 0; }
  void share(std::shared_ptr<const Table> table) { m_table = std::move(table); }

 private:
  std::shared_ptr<const Table> m_table;
};

// The query pinyins of dict_base_query_path and the bonuses of their paths.
// The bonus cache and the set of query pinyins hold the same table when the
// pinyins were read with the bonuses.
using TkxPathBonusTable = TkxQueryPathTable;
using TkxPinyinSet = TkxQueryPathTable;

// Segment paths: base path bonuses, transition bonuses, pair evidence and path
// penalties. State the store keeps across calls, held as
// TkxSqliteStore::m_paths; every cache registers the events that empty it.
struct TkxPathsState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxSharedBaseTable<TkxPathBonusTable>> m_query_path_bonus_cache{m_registries.m_caches,
                                                                                u"m_query_path_bonus_cache", sce_close};
  TkxStoreCacheValue<bool> m_query_path_bonus_cache_loaded{m_registries.m_caches, u"m_query_path_bonus_cache_loaded",
                                                           sce_close, false};
  TkxStoreCache<TkxSharedBaseTable<TkxPinyinSet>> m_base_query_path_pinyin_cache{
      m_registries.m_caches, u"m_base_query_path_pinyin_cache", sce_close};
  TkxStoreCacheValue<bool> m_base_query_path_pinyin_cache_loaded{
      m_registries.m_caches, u"m_base_query_path_pinyin_cache_loaded", sce_close, false};
  // The transition bonuses of the most recently used queries, by query.
  TkxStoreCache<TkxPackedLruCache<TkxPathBonusCodec>> m_lm_transition_bonus_cache{
      m_registries.m_caches, u"m_lm_transition_bonus_cache", sce_close, k_lm_transition_cache_limit,
      k_lm_transition_cache_bytes};
  // Pair evidence of the most recently used queries within its bounds: a
  // query dropped is read again from the base, unchanged.
  TkxStoreCache<TkxPackedLruCache<TkxPairPathEvidenceCodec>> m_exact_pair_path_evidence_cache{
      m_registries.m_caches, u"m_exact_pair_path_evidence_cache", sce_close, k_pair_path_evidence_cache_limit,
      k_pair_path_evidence_cache_bytes};
  TkxStoreCache<TkxStringMap<std::int32_t>> m_query_path_penalty_cache{m_registries.m_caches,
                                                                       u"m_query_path_penalty_cache", sce_user_derived};
  // Whether dict_user_query_path_penalty holds no row: -1 not yet read, 0
  // some row, 1 empty. While it is empty every penalty is 0 without a query.
  // Read again after every event that empties the penalty cache and after
  // every penalty recorded.
  TkxStoreCacheValue<std::int32_t> m_query_path_penalties_empty{m_registries.m_caches, u"m_query_path_penalties_empty",
                                                                sce_user_derived, -1};
  TkxKeptStatement m_stmt_query_path_penalty{m_registries.m_statements};
  TkxKeptStatement m_stmt_query_path_penalties_empty{m_registries.m_statements};
  TkxKeptStatement m_stmt_exact_pair_path_evidence{m_registries.m_statements};
  TkxKeptStatement m_stmt_lm_transition_query{m_registries.m_statements};
};

// Reads every row of dict_base_query_path once: the bonus of each weighted
// path under its query, and every query pinyin. Marks both
// loaded even when the table cannot be read, so a base without it is asked
// once per open. The open runs it unless deferred; the bonus lookup runs it
// on first use otherwise. Both tables are shared with the other stores open
// on the same base file.
void load_query_path_bonuses(TkxSqliteStore& s);
// The set of query pinyins alone ("SELECT DISTINCT query_pinyin ...").
void load_query_path_pinyins(TkxSqliteStore& s);
// The base dictionary holds segment paths for this query. False while the
// optional models are deferred and the set is not loaded.
bool is_query_path_pinyin(TkxSqliteStore& s, std::u16string_view query);
// The transition bonuses of one query, read from the base.
TkxPathBonusList load_lm_transition_bonuses(TkxSqliteStore& s, const std::u16string& query);
// At least two non-blank segments of 1 to 10 Han characters each, at most
// 10 in all.
bool is_han_segment_path(std::u16string_view path);

}  // namespace kx
