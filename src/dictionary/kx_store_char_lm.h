#pragma once
// The base dictionary's character n-gram models (forward and reverse) as the
// store serves them: n-gram rows fetched in batches of up to 400, one row a
// step through the kept statement of one n-gram inside a read transaction a
// batch, and cached (missing n-grams too), texts scored with a 4-gram
// back-off recursion, and the scores cached per scoring mode.
//
// Tokens are characters (a surrogate pair is one token), U+0002 for the
// sentence start and U+0003 for the end of the text; an n-gram's key is its
// tokens concatenated. Scores are the tables' integer log units.
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_fifo_table.h"
#include "dictionary/kx_store_lru_cache.h"

namespace kx {

struct TkxSqliteStore;

// Bounds of the compound-tail support cache (least recently used out first).
// A tail read again may cost a scan of the query paths on a base without
// their tail totals, hence room for every tail a long session asks.
inline constexpr std::size_t k_compound_tail_cache_limit = 16384;
inline constexpr std::size_t k_compound_tail_cache_bytes = std::size_t{2} << 20;

// A 64-bit count kept in two 32-bit halves, so a record holding it is
// aligned to 4 bytes, not 8: an n-gram row cache entry is 32 bytes, not 40.
class TkxRowNumber {
 public:
  TkxRowNumber() = default;
  TkxRowNumber(std::uint64_t n) : m_low(static_cast<std::uint32_t>(n)), m_high(static_cast<std::uint32_t>(n >> 32)) {}
  operator std::uint64_t() const { return (static_cast<std::uint64_t>(m_high) << 32) | m_low; }

 private:
  std::uint32_t m_low = 0;
  std::uint32_t m_high = 0;
};

struct TkxCharLmCacheEntry {
  bool found = false;
  std::int32_t score = 0;
  std::int32_t backoff = 0;
  // The row's number in the entry cache (in the order rows entered it).
  TkxRowNumber added{};
};
static_assert(sizeof(TkxCharLmCacheEntry) == 20 && alignof(TkxCharLmCacheEntry) == 4);

// The bounds of the n-gram row caches and of the text score caches (first
// in, first out; a present key is updated in place).
inline constexpr std::size_t k_char_lm_entry_cache_limit = 65536;
inline constexpr std::size_t k_char_lm_text_score_cache_limit = 16384;
inline constexpr std::size_t k_char_lm_short_context_cache_limit = 65536;

// The score of each window a text was scored with (a position's token and
// the three before it, fewer near the start: the window alone decides its
// score), so a window read again needs none of its n-grams looked up. A
// window counts only while every n-gram row it was scored with is still in
// the entry cache: rows enter that cache in order and leave it oldest first,
// so a window keeps the earliest entry number of its rows and holds while
// no more rows have left than that number (TkxCharLmCacheEntry::added). The
// table is emptied on close, with the entry cache, and whole past its limit;
// a flat table probed in place, allocated at its first window.
class TkxCharLmWindowScores {
 public:
  // A window's tokens (a character's unit, or a surrogate pair with the
  // high unit above), two to a word, and their count (never 0).
  struct TkxKey {
    std::uint64_t w[2] = {0, 0};
    std::uint32_t n = 0;
    bool operator==(const TkxKey& o) const { return w[0] == o.w[0] && w[1] == o.w[1] && n == o.n; }
  };

  // The score kept for the window while its rows are all cached, else null.
  const std::int64_t* find(const TkxKey& key) const;
  // Keeps a window's score and the earliest entry number of the rows it was
  // scored with (the table is emptied first when it holds its limit).
  void put(const TkxKey& key, std::int64_t score, std::uint64_t first_added);
  void clear();
  std::size_t size() const { return m_size; }
  std::size_t bytes() const;

  // The entry cache's bookkeeping: the number the next new row gets, and
  // how many rows have left it (a row numbered below that may be gone).
  std::uint64_t m_rows_added = 0;
  std::uint64_t m_rows_dropped = 0;

 private:
  struct TkxSlot {
    TkxKey key;  // count 0: free
    std::int64_t score = 0;
    std::uint64_t first_added = 0;
  };
  std::size_t probe(const TkxKey& key) const;

  std::vector<TkxSlot> m_slots;  // a power of two of them, or none
  std::size_t m_size = 0;
};

// The character n-gram models: cached rows and text scores, the entry
// statements and compound-tail support. State the store keeps across calls,
// held as TkxSqliteStore::m_char_lm; every cache registers the events that
// empty it.
struct TkxCharLmState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxFifoTextTable<TkxCharLmCacheEntry>> m_char_lm_entry_cache{
      m_registries.m_caches, u"m_char_lm_entry_cache", sce_close, k_char_lm_entry_cache_limit};
  TkxStoreCache<TkxFifoTextTable<std::int32_t>> m_char_lm_text_score_cache{
      m_registries.m_caches, u"m_char_lm_text_score_cache", sce_close, k_char_lm_text_score_cache_limit};
  TkxStoreCache<TkxFifoTextTable<std::int32_t>> m_char_lm_short_context_text_score_cache{
      m_registries.m_caches, u"m_char_lm_short_context_text_score_cache", sce_close,
      k_char_lm_short_context_cache_limit};
  TkxStoreCache<TkxCharLmWindowScores> m_char_lm_window_scores{m_registries.m_caches, u"m_char_lm_window_scores",
                                                               sce_close};
  TkxStoreCacheValue<std::int32_t> m_char_lm_available{m_registries.m_caches, u"m_char_lm_available", sce_close, -1};
  TkxKeptStatementsBySize m_stmt_char_lm_entries{m_registries.m_statements, {1, 8, 16, 32, 64, 128, 256, 400}};
  TkxStoreCache<TkxFifoTextTable<TkxCharLmCacheEntry>> m_char_reverse_lm_entry_cache{
      m_registries.m_caches, u"m_char_reverse_lm_entry_cache", sce_close, k_char_lm_entry_cache_limit};
  TkxStoreCache<TkxFifoTextTable<std::int32_t>> m_char_reverse_lm_text_score_cache{
      m_registries.m_caches, u"m_char_reverse_lm_text_score_cache", sce_close, k_char_lm_text_score_cache_limit};
  TkxStoreCache<TkxCharLmWindowScores> m_char_reverse_lm_window_scores{m_registries.m_caches,
                                                                       u"m_char_reverse_lm_window_scores", sce_close};
  TkxStoreCacheValue<std::int32_t> m_char_reverse_lm_available{m_registries.m_caches, u"m_char_reverse_lm_available",
                                                               sce_close, -1};
  TkxKeptStatementsBySize m_stmt_char_reverse_lm_entries{m_registries.m_statements, {1, 8, 16, 32, 64, 128, 256, 400}};
  // Tail supports, the most recently used within their bounds: an answer
  // dropped is read again from the base, unchanged.
  TkxStoreCache<TkxFlatLruCache<std::int32_t>> m_compound_tail_support_cache{
      m_registries.m_caches, u"m_compound_tail_support_cache", sce_close, k_compound_tail_cache_limit,
      k_compound_tail_cache_bytes};
  TkxKeptStatement m_stmt_compound_tail_support{m_registries.m_statements};
  // The builder's per-tail totals of the query paths (dict_base_query_path_tail),
  // read instead of the scan when the base has them.
  TkxStoreCacheValue<bool> m_query_path_tail_table_checked{m_registries.m_caches, u"m_query_path_tail_table_checked",
                                                           sce_close, false};
  TkxStoreCacheValue<bool> m_query_path_tail_table_ready{m_registries.m_caches, u"m_query_path_tail_table_ready",
                                                         sce_close, false};
  TkxKeptStatement m_stmt_query_path_tail{m_registries.m_statements};
  // BEGIN and COMMIT around the entry rows' lookups (fetch_distinct_char_lm_entries).
  TkxKeptStatement m_stmt_entries_begin{m_registries.m_statements};
  TkxKeptStatement m_stmt_entries_commit{m_registries.m_statements};
  TkxKeptStatement m_stmt_compound_tail_prefix_support{m_registries.m_statements};
  TkxKeptStatement m_stmt_compound_tail_prefix_range_support{m_registries.m_statements};
};

inline constexpr std::int32_t k_char_lm_missing_unigram_score = -30000;
inline constexpr std::int32_t k_char_lm_no_score = -2147483647 - 1;
inline constexpr std::size_t k_char_lm_window_score_limit = 16384;
inline constexpr std::size_t k_char_lm_max_batch = 400;
inline constexpr std::size_t k_char_lm_max_parameter_ngrams = 4096;

// The model's table has rows. Probed once per open; false while optional
// models are deferred.
bool char_lm_available(TkxSqliteStore& s, bool reverse);
// The smallest of 1, 8, 16, 32, 64, 128, 256, 400 that is at least n.
std::size_t char_lm_batch_size(std::size_t n);
// The kept statement with `size` placeholders, prepared on first use; null
// when it cannot be prepared.
TkxSqliteStmt* char_lm_entries_statement(TkxSqliteStore& s, std::size_t size, bool reverse);
// Fills `entries` for every non-empty n-gram: from the entry cache, else
// from the table (found or not, both cached). False when the model is not
// available or a batch failed (what was fetched before stays cached).
bool fetch_char_lm_entries(TkxSqliteStore& s, const std::vector<std::u16string>& ngrams,
                           TkxStringMap<TkxCharLmCacheEntry>& entries, bool reverse);
// The same for n-grams listed once each, answered in a list: entries[i]
// for ngrams[i], not found for an empty one and for those a failed batch
// left unread.
bool fetch_distinct_char_lm_entries(TkxSqliteStore& s, const std::vector<std::u16string>& ngrams,
                                    std::vector<TkxCharLmCacheEntry>& entries, bool reverse);
// Stores a row (found or not) in the entry cache, oldest rows out past its
// limit; answers the row's entry number.
std::uint64_t cache_char_lm_entry(TkxSqliteStore& s, const std::u16string& ngram, const TkxCharLmCacheEntry& entry,
                                  bool reverse);
// Scores every text (one score per text, in order): the average position
// score, rounded toward negative infinity; -30000 for a blank text.
// sentence_start puts three start tokens before each text, a non-blank
// left_context its last three characters; end_mark adds the end token.
// short_context keeps scores of 1 to 4 characters after a context in their
// own larger cache.
bool score_char_lm_texts(TkxSqliteStore& s, const std::vector<std::u16string>& texts, std::vector<std::int32_t>& scores,
                         bool sentence_start, const std::u16string& left_context, bool end_mark, bool reverse,
                         bool short_context);
// The same without a context, from cached scores and cached n-gram rows
// alone; false (later scores 0) at the first text that needs a row the cache
// does not hold.
bool score_char_lm_texts_from_cache(TkxSqliteStore& s, const std::vector<std::u16string>& texts,
                                    std::vector<std::int32_t>& scores, bool end_mark, bool reverse);

}  // namespace kx
