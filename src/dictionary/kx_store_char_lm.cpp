// Character n-gram scores and compound-tail support.
#include "dictionary/kx_store_char_lm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "common/kx_surrogates.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_lifecycle.h"

namespace kx {

namespace {

// Three-way order of the code points, that of the texts' UTF-8 bytes, which
// SQLite compares texts by: the code units' order but for the surrogates,
// which stand for code points above every unit; a proper prefix comes first.
int compare_code_point_order(std::u16string_view a, std::u16string_view b) {
  const auto rank = [](char16_t c) -> std::uint32_t {
    if (c < 0xD800) return c;
    return c < 0xE000 ? c + 0x2000u : c - 0x800u;
  };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t ra = rank(a[i]);
    const std::uint32_t rb = rank(b[i]);
    if (ra != rb) return ra < rb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

constexpr char16_t k_start_token = u'\u0002';
constexpr char16_t k_end_token = u'\u0003';
constexpr std::array<std::size_t, 8> k_batch_sizes = {1, 8, 16, 32, 64, 128, 256, 400};
constexpr std::size_t k_context_tokens = 3;
constexpr std::int32_t k_prefix_support_cap = 1500;

// The fields of one model.
struct TkxCharLmModel {
  TkxFifoTextTable<TkxCharLmCacheEntry>& entries;
  TkxFifoTextTable<std::int32_t>& text_scores;
  std::int32_t& available;
  TkxKeptStatementsBySize& statements;
  const char16_t* table;
  TkxCharLmWindowScores& windows;
};

TkxCharLmModel model_of(TkxSqliteStore& s, bool reverse) {
  TkxCharLmState& c = s.m_char_lm;
  if (reverse)
    return {c.m_char_reverse_lm_entry_cache,       c.m_char_reverse_lm_text_score_cache,
            c.m_char_reverse_lm_available.value(), c.m_stmt_char_reverse_lm_entries,
            u"dict_base_char_reverse_lm",          c.m_char_reverse_lm_window_scores};
  return {c.m_char_lm_entry_cache,  c.m_char_lm_text_score_cache, c.m_char_lm_available.value(),
          c.m_stmt_char_lm_entries, u"dict_base_char_lm",         c.m_char_lm_window_scores};
}

// The tokens of one text to score and where its own positions begin.
struct TkxScoredTokens {
  std::vector<std::u16string> tokens;
  std::size_t first = 0;
};

std::u16string ngram_at(const std::vector<std::u16string>& tokens, std::size_t end, std::size_t order) {
  std::u16string key;
  for (std::size_t k = end + 1 - order; k <= end; ++k) key += tokens[k];
  return key;
}

// The n-grams that scoring a position p reads: its token, the bi-, tri- and
// 4-grams ending at p, and the histories of 1, 2 and 3 tokens ending at p-1
// (a gram reaching before the first token is not read).
enum TkxPositionGram : std::size_t {
  pg_token,
  pg_bigram,
  pg_history1,
  pg_trigram,
  pg_history2,
  pg_fourgram,
  pg_history3,
  pg_count
};
constexpr std::array<std::size_t, pg_count> k_gram_end_offset = {0, 0, 1, 0, 1, 0, 1};
constexpr std::array<std::size_t, pg_count> k_gram_order = {1, 2, 1, 3, 2, 4, 3};

bool reads_gram(std::size_t p, std::size_t gram) { return p + 1 >= k_gram_end_offset[gram] + k_gram_order[gram]; }

std::u16string gram_at(const std::vector<std::u16string>& tokens, std::size_t p, std::size_t gram) {
  const std::size_t end = p - k_gram_end_offset[gram];
  return k_gram_order[gram] == 1 ? tokens[end] : ngram_at(tokens, end, k_gram_order[gram]);
}

// Calls need(gram, key) for every n-gram that scoring the position p reads,
// in the order of TkxPositionGram.
template <typename Need>
void needed_ngrams_at(const std::vector<std::u16string>& tokens, std::size_t p, Need need) {
  for (std::size_t gram = 0; gram < pg_count; ++gram)
    if (reads_gram(p, gram)) need(gram, gram_at(tokens, p, gram));
}

// The back-off recursion at position p over entries looked up by
// `find(gram)` (null for an n-gram without a found row).
template <typename Find>
std::int64_t position_score(std::size_t p, Find find) {
  auto backoff = [&](std::size_t order) -> std::int64_t {
    // The history of `order` tokens ending just before p.
    if (p < order) return 0;
    const TkxCharLmCacheEntry* e = find(order == 1 ? pg_history1 : order == 2 ? pg_history2 : pg_history3);
    return e != nullptr ? e->backoff : 0;
  };
  if (p >= 3) {
    if (const TkxCharLmCacheEntry* e = find(pg_fourgram)) return e->score;
  }
  if (p >= 2) {
    if (const TkxCharLmCacheEntry* e = find(pg_trigram)) return std::int64_t(e->score) + backoff(3);
  }
  if (p >= 1) {
    if (const TkxCharLmCacheEntry* e = find(pg_bigram)) return std::int64_t(e->score) + backoff(2) + backoff(3);
  }
  const TkxCharLmCacheEntry* unigram = find(pg_token);
  const std::int64_t score = unigram != nullptr ? unigram->score : k_char_lm_missing_unigram_score;
  return score + backoff(1) + backoff(2) + backoff(3);
}

std::int32_t floor_average(std::int64_t sum, std::int64_t positions) {
  std::int64_t average = sum / positions;
  if (sum % positions != 0 && sum < 0) --average;
  return static_cast<std::int32_t>(average);
}

template <typename Find>
std::int32_t text_score(const TkxScoredTokens& t, Find find) {
  if (t.first >= t.tokens.size()) return k_char_lm_missing_unigram_score;
  std::int64_t sum = 0;
  for (std::size_t p = t.first; p < t.tokens.size(); ++p)
    sum += position_score(p, [&](std::size_t gram) { return find(gram_at(t.tokens, p, gram)); });
  return floor_average(sum, static_cast<std::int64_t>(t.tokens.size() - t.first));
}

// A text without characters has no positions (not even the end token).
TkxScoredTokens tokens_for(const std::vector<std::u16string>& context, const std::u16string& text, bool end_mark) {
  TkxScoredTokens t;
  const std::vector<std::u16string> chars = text_units_of(text);
  if (chars.empty()) return t;
  t.tokens = context;
  t.first = context.size();
  t.tokens.insert(t.tokens.end(), chars.begin(), chars.end());
  if (end_mark) t.tokens.emplace_back(1, k_end_token);
  return t;
}

// A token as one number: a character's unit, or a surrogate pair's two units
// with the high one above (no single unit reaches 0x10000, so no pair
// equals a single unit).
using TkxToken = std::uint32_t;

// The token of one text unit (one or two UTF-16 units, as text_units_of
// splits a text).
TkxToken token_of(std::u16string_view unit) {
  return unit.size() == 2 ? (TkxToken(unit[0]) << 16) | unit[1] : TkxToken(unit[0]);
}

// Appends the tokens of text, split as text_units_of splits it.
void append_tokens(std::u16string_view text, std::vector<TkxToken>& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (char_units_at(text, i) == 2) {
      out.push_back((TkxToken(text[i]) << 16) | text[i + 1]);
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
}

// Where one pending text's tokens lie in the call's token buffer: from
// `begin`, its own from `first`, up to `end`.
struct TkxTokenRun {
  std::size_t begin = 0;
  std::size_t first = 0;
  std::size_t end = 0;
};

// A short key packed into two words: an n-gram's UTF-16 units (at most
// eight: four tokens of at most two units) with their count, or a window's
// tokens (at most four) with theirs. The count is never 0.
struct TkxPackedKey {
  std::uint64_t w[2] = {0, 0};
  std::uint32_t n = 0;

  bool operator==(const TkxPackedKey& o) const { return w[0] == o.w[0] && w[1] == o.w[1] && n == o.n; }
  // The n-gram's text, as its tokens concatenated spell it.
  std::u16string units() const {
    char16_t u[8];
    std::memcpy(u, w, sizeof u);
    return std::u16string(u, n);
  }
};

// The window of position p (its token and the three before it, fewer near
// the start): two windows are the same key exactly when their tokens are.
// Two positions with one window score alike, whatever text they stand in.
TkxPackedKey window_key(const TkxToken* t, std::size_t p) {
  TkxToken four[4] = {0, 0, 0, 0};
  const std::size_t from = p >= 3 ? p - 3 : 0;
  for (std::size_t k = from; k <= p; ++k) four[k - from] = t[k];
  TkxPackedKey key;
  key.w[0] = std::uint64_t(four[0]) | (std::uint64_t(four[1]) << 32);
  key.w[1] = std::uint64_t(four[2]) | (std::uint64_t(four[3]) << 32);
  key.n = static_cast<std::uint32_t>(p + 1 - from);
  return key;
}

// The n-gram `gram` of position p, by its text: tokens that spell the same
// units are one n-gram, as they are one row.
TkxPackedKey gram_key(const TkxToken* t, std::size_t p, std::size_t gram) {
  const std::size_t end = p - k_gram_end_offset[gram];
  char16_t u[8] = {};
  std::uint32_t n = 0;
  for (std::size_t k = end + 1 - k_gram_order[gram]; k <= end; ++k) {
    if (t[k] > 0xFFFF) u[n++] = static_cast<char16_t>(t[k] >> 16);
    u[n++] = static_cast<char16_t>(t[k] & 0xFFFF);
  }
  TkxPackedKey key;
  std::memcpy(key.w, u, sizeof u);
  key.n = n;
  return key;
}

TkxPackedKey start_tokens_key(std::size_t count) {
  char16_t u[8] = {};
  for (std::size_t k = 0; k < count; ++k) u[k] = k_start_token;
  TkxPackedKey key;
  std::memcpy(key.w, u, sizeof u);
  key.n = static_cast<std::uint32_t>(count);
  return key;
}

// The ids of one call's packed keys: a flat table probed in place, kept at
// most half full. It is only asked and added to, never walked, so its hash
// decides nothing but where a key sits.
class TkxPackedIndex {
 public:
  explicit TkxPackedIndex(std::size_t expected) {
    std::size_t size = 16;
    while (size < expected) size *= 2;
    m_slots.resize(size);
  }

  // The id held for key; else key gets `id`. Whether it was added.
  std::pair<std::size_t, bool> emplace(const TkxPackedKey& key, std::size_t id) {
    if ((m_size + 1) * 2 > m_slots.size()) grow();
    Slot& slot = m_slots[probe(key)];
    if (slot.key.n != 0) return {slot.id, false};
    slot.key = key;
    slot.id = static_cast<std::uint32_t>(id);
    ++m_size;
    return {id, true};
  }

 private:
  struct Slot {
    TkxPackedKey key;  // count 0: free
    std::uint32_t id = 0;
  };

  static std::uint64_t hash_of(const TkxPackedKey& key) {
    std::uint64_t z = key.w[0] ^ (key.w[1] * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(key.n) << 59);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::size_t probe(const TkxPackedKey& key) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash_of(key)) & mask;; at = (at + 1) & mask) {
      const Slot& slot = m_slots[at];
      if (slot.key.n == 0 || slot.key == key) return at;
    }
  }

  void grow() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots = std::vector<Slot>(old.size() * 2);
    for (const Slot& slot : old)
      if (slot.key.n != 0) m_slots[probe(slot.key)] = slot;
  }

  std::vector<Slot> m_slots;  // a power of two of them
  std::size_t m_size = 0;
};

// Score-cache key prefixes of the modes.
std::u16string mode_prefix(bool sentence_start, const std::vector<std::u16string>& context, bool end_mark) {
  std::u16string prefix;
  if (sentence_start) {
    prefix += u'B';
  } else if (!context.empty()) {
    prefix += u'C';
    prefix += kx_key_sep;
    for (const std::u16string& token : context) prefix += token;
  } else {
    prefix += end_mark ? u'S' : u'N';
  }
  prefix += kx_key_sep;
  return prefix;
}

std::vector<std::u16string> context_tokens(bool sentence_start, const std::u16string& left_context) {
  if (sentence_start) return std::vector<std::u16string>(k_context_tokens, std::u16string(1, k_start_token));
  std::vector<std::u16string> chars = text_units_of(trim(left_context));
  if (chars.size() > k_context_tokens) chars.erase(chars.begin(), chars.end() - k_context_tokens);
  return chars;
}

// Short texts after a context keep their scores apart, in a larger cache.
bool uses_short_context_cache(bool short_context, bool reverse, bool sentence_start, bool end_mark,
                              const std::u16string& left_context, const std::vector<std::u16string>& texts) {
  if (!short_context || reverse || sentence_start || end_mark || trim_view(left_context).empty()) return false;
  return std::all_of(texts.begin(), texts.end(), [](const std::u16string& text) {
    const int n = count_text_units(trim_view(text));
    return n >= 1 && n <= 4;
  });
}

// Runs a prepared aggregate statement of the base with the values bound in
// order: count, sum and maximum of its row (left as they are when it gives
// none). False when a value cannot be bound or the statement fails.
bool run_base_aggregate(TkxSqliteConnection& base, TkxSqliteStmt* stmt, std::span<const std::u16string> values,
                        std::int64_t& count, std::int64_t& sum, std::int64_t& max) {
  base.reset(stmt);
  base.clear_bindings(stmt);
  bool ok = true;
  for (std::size_t i = 0; i < values.size() && ok; ++i) ok = base.bind_text(stmt, static_cast<int>(i + 1), values[i]);
  if (ok) {
    const int code = base.step(stmt);
    ok = code == k_sqlite_row || code == k_sqlite_done;
    if (code == k_sqlite_row) {
      count = base.column_int64(stmt, 0);
      sum = base.column_int64(stmt, 1);
      max = base.column_int64(stmt, 2);
    }
  }
  base.reset(stmt);
  base.clear_bindings(stmt);
  return ok;
}

// One of the compound-tail aggregate statements: count, sum and maximum
// of the weights. False when it cannot be prepared or run.
bool read_tail_aggregate(TkxSqliteStore& s, TkxKeptStatement& stmt, std::u16string_view sql,
                         const std::vector<std::u16string>& values, std::int64_t& count, std::int64_t& sum,
                         std::int64_t& max) {
  if (!prepare_kept_statement(s, false, stmt, sql)) return false;
  return run_base_aggregate(*s.m_base_connection, stmt, values, count, sum, max);
}

// The totals of the query paths whose last segment is the tail, from the
// builder's table; the same as the LIKE scan gives, as the tail is all Han
// (no wildcard, nothing the scan would fold). False when the base has no
// such table or its statement fails, so the caller scans.
bool tail_aggregate_from_table(TkxSqliteStore& s, const std::u16string& tail, std::int64_t& count, std::int64_t& sum,
                               std::int64_t& max) {
  TkxCharLmState& m = s.m_char_lm;
  if (!m.m_query_path_tail_table_checked) {
    m.m_query_path_tail_table_checked = true;
    m.m_query_path_tail_table_ready = prepare_kept_statement(
        s, false, m.m_stmt_query_path_tail,
        u"SELECT path_count, weight_sum, weight_max FROM dict_base_query_path_tail WHERE tail = ?1");
  }
  if (!m.m_query_path_tail_table_ready || !m.m_stmt_query_path_tail.held()) return false;
  count = sum = max = 0;
  return run_base_aggregate(*s.m_base_connection, m.m_stmt_query_path_tail, {&tail, 1}, count, sum, max);
}

}  // namespace

bool char_lm_available(TkxSqliteStore& s, bool reverse) {
  if (s.m_defer_optional_model_loads) return false;
  TkxCharLmModel m = model_of(s, reverse);
  if (m.available >= 0) return m.available == 1;
  m.available = 0;
  if (!ensure_dictionary_ready(s) || !base_usable(s)) return false;
  TkxSqliteConnection& base = *s.m_base_connection;
  TkxSqliteStatement stmt(base, std::u16string(u"SELECT 1 FROM ") + m.table + u" LIMIT 1");
  if (stmt.ok() && base.step(stmt.get()) == k_sqlite_row) m.available = 1;
  return m.available == 1;
}

std::size_t char_lm_batch_size(std::size_t n) {
  for (std::size_t size : k_batch_sizes)
    if (size >= n) return size;
  return k_batch_sizes.back();
}

TkxSqliteStmt* char_lm_entries_statement(TkxSqliteStore& s, std::size_t size, bool reverse) {
  TkxCharLmModel m = model_of(s, reverse);
  TkxKeptStatement* kept = m.statements.find(size);
  if (kept == nullptr) return nullptr;
  TkxKeptStatement& stmt = *kept;
  if (stmt.held()) return stmt;
  std::u16string sql = std::u16string(u"SELECT ngram, score, backoff FROM ") + m.table + u" WHERE ngram IN (";
  for (std::size_t i = 1; i <= size; ++i) {
    if (i > 1) sql += u',';
    sql += u'?';
    sql += int_to_text(static_cast<std::int64_t>(i));
  }
  sql += u')';
  if (!prepare_kept_statement(s, false, stmt, sql)) return nullptr;
  return stmt;
}

std::uint64_t cache_char_lm_entry(TkxSqliteStore& s, const std::u16string& ngram, const TkxCharLmCacheEntry& entry,
                                  bool reverse) {
  // Each new row is numbered and the rows that leave are counted, for the
  // window scores; a row stored again keeps its number and its place.
  TkxCharLmModel m = model_of(s, reverse);
  TkxCharLmWindowScores& windows = m.windows;
  if (TkxCharLmCacheEntry* held = m.entries.find(ngram)) {
    const std::uint64_t number = held->added;
    *held = entry;
    held->added = number;
    return number;
  }
  TkxCharLmCacheEntry numbered = entry;
  numbered.added = windows.m_rows_added++;
  windows.m_rows_dropped += m.entries.put(ngram, numbered);
  return numbered.added;
}

const std::int64_t* TkxCharLmWindowScores::find(const TkxKey& key) const {
  if (m_slots.empty()) return nullptr;
  const TkxSlot& slot = m_slots[probe(key)];
  if (slot.key.n == 0 || slot.first_added < m_rows_dropped) return nullptr;
  return &slot.score;
}

void TkxCharLmWindowScores::put(const TkxKey& key, std::int64_t score, std::uint64_t first_added) {
  if (m_size >= k_char_lm_window_score_limit) clear();
  if (m_slots.empty()) m_slots.resize(2 * k_char_lm_window_score_limit);
  TkxSlot& slot = m_slots[probe(key)];
  if (slot.key.n == 0) ++m_size;
  slot.key = key;
  slot.score = score;
  slot.first_added = first_added;
}

void TkxCharLmWindowScores::clear() {
  if (m_size == 0) return;
  std::fill(m_slots.begin(), m_slots.end(), TkxSlot{});
  m_size = 0;
}

std::size_t TkxCharLmWindowScores::bytes() const { return m_slots.capacity() * sizeof(TkxSlot); }

std::size_t TkxCharLmWindowScores::probe(const TkxKey& key) const {
  std::uint64_t z = key.w[0] ^ (key.w[1] * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(key.n) << 59);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(z) & mask;; at = (at + 1) & mask) {
    const TkxSlot& slot = m_slots[at];
    if (slot.key.n == 0 || slot.key == key) return at;
  }
}

namespace {

// One read transaction for the statements run while it lives, where the
// connection has none open: a statement run alone opens one of its own and
// ends it when done, and each opening reads and checks the file's first page
// again, which costs about as much as one n-gram's seek.
class TkxEntriesReadTransaction {
 public:
  explicit TkxEntriesReadTransaction(TkxSqliteStore& s) : m_s(s) {
    TkxCharLmState& m = s.m_char_lm;
    TkxSqliteConnection& base = *s.m_base_connection;
    if (!prepare_kept_statement(s, false, m.m_stmt_entries_begin, u"BEGIN") ||
        !prepare_kept_statement(s, false, m.m_stmt_entries_commit, u"COMMIT"))
      return;
    m_open = base.step(m.m_stmt_entries_begin) == k_sqlite_done;
    base.reset(m.m_stmt_entries_begin);
  }
  ~TkxEntriesReadTransaction() {
    if (!m_open) return;
    TkxCharLmState& m = m_s.m_char_lm;
    TkxSqliteConnection& base = *m_s.m_base_connection;
    const bool ended = base.step(m.m_stmt_entries_commit) == k_sqlite_done;
    base.reset(m.m_stmt_entries_commit);
    if (!ended) base.exec(u"ROLLBACK;");
  }
  TkxEntriesReadTransaction(const TkxEntriesReadTransaction&) = delete;
  TkxEntriesReadTransaction& operator=(const TkxEntriesReadTransaction&) = delete;

 private:
  TkxSqliteStore& m_s;
  bool m_open = false;
};

}  // namespace

bool fetch_distinct_char_lm_entries(TkxSqliteStore& s, const std::vector<std::u16string>& ngrams,
                                    std::vector<TkxCharLmCacheEntry>& entries, bool reverse) {
  entries.assign(ngrams.size(), TkxCharLmCacheEntry{});
  if (!char_lm_available(s, reverse)) return false;
  TkxCharLmModel m = model_of(s, reverse);
  std::vector<std::size_t> missing;
  for (std::size_t i = 0; i < ngrams.size(); ++i) {
    if (ngrams[i].empty()) continue;
    if (const TkxCharLmCacheEntry* hit = m.entries.find(ngrams[i])) {
      entries[i] = *hit;
    } else {
      missing.push_back(i);
    }
  }
  if (missing.empty()) return true;
  if (!ensure_dictionary_ready(s) || !base_usable(s)) return false;
  TkxSqliteConnection& base = *s.m_base_connection;
  // One n-gram a step: for a list of them in one statement SQLite first
  // builds and fills a table of the list, which costs more than a statement
  // of one n-gram run once for each inside one transaction.
  TkxSqliteStmt* stmt = char_lm_entries_statement(s, 1, reverse);
  if (stmt == nullptr) return false;
  const TkxEntriesReadTransaction transaction(s);
  std::vector<const std::u16string*> order;
  for (std::size_t start = 0; start < missing.size(); start += k_char_lm_max_batch) {
    const std::size_t count = std::min(k_char_lm_max_batch, missing.size() - start);
    // The n-grams of the batch without a row yet, each with its place in
    // `ngrams`; those left are cached as missing, in this map's order.
    std::unordered_map<std::u16string, std::size_t> batch;
    order.clear();
    for (std::size_t i = 0; i < count; ++i)
      if (batch.emplace(ngrams[missing[start + i]], missing[start + i]).second)
        order.push_back(&ngrams[missing[start + i]]);
    // Rows are numbered as they are cached, so they are asked for in the
    // order a statement over the whole list gives them: by code point.
    std::sort(order.begin(), order.end(),
              [](const std::u16string* a, const std::u16string* b) { return compare_code_point_order(*a, *b) < 0; });
    for (const std::u16string* value : order) {
      base.reset(stmt);
      if (!base.bind_text(stmt, 1, *value)) {
        base.reset(stmt);
        return false;
      }
      const int code = base.step(stmt);
      if (code == k_sqlite_row) {
        const std::u16string ngram = base.column_text(stmt, 0);
        const auto pending = batch.find(ngram);
        if (pending == batch.end()) continue;
        TkxCharLmCacheEntry entry{true, base.column_int(stmt, 1), base.column_int(stmt, 2)};
        entry.added = cache_char_lm_entry(s, ngram, entry, reverse);
        entries[pending->second] = entry;
        batch.erase(pending);
      } else if (code != k_sqlite_done) {
        base.reset(stmt);
        base.clear_bindings(stmt);
        return false;
      }
    }
    base.reset(stmt);
    base.clear_bindings(stmt);
    for (const auto& [ngram, at] : batch)
      entries[at].added = cache_char_lm_entry(s, ngram, TkxCharLmCacheEntry{}, reverse);
  }
  return true;
}

bool fetch_char_lm_entries(TkxSqliteStore& s, const std::vector<std::u16string>& ngrams,
                           TkxStringMap<TkxCharLmCacheEntry>& entries, bool reverse) {
  if (!char_lm_available(s, reverse)) return false;
  std::vector<std::u16string> distinct;
  std::unordered_set<std::u16string> listed;
  for (const std::u16string& ngram : ngrams) {
    if (ngram.empty() || entries.count(ngram) != 0) continue;
    if (listed.insert(ngram).second) distinct.push_back(ngram);
  }
  if (distinct.empty()) return true;
  std::vector<TkxCharLmCacheEntry> fetched;
  const bool ok = fetch_distinct_char_lm_entries(s, distinct, fetched, reverse);
  for (std::size_t i = 0; i < distinct.size(); ++i) entries.insert_or_assign(std::move(distinct[i]), fetched[i]);
  return ok;
}

bool score_char_lm_texts(TkxSqliteStore& s, const std::vector<std::u16string>& texts, std::vector<std::int32_t>& scores,
                         bool sentence_start, const std::u16string& left_context, bool end_mark, bool reverse,
                         bool short_context) {
  scores.assign(texts.size(), 0);
  if (texts.empty()) return false;
  if (!char_lm_available(s, reverse)) return false;
  TkxCharLmModel m = model_of(s, reverse);
  const bool short_cache =
      uses_short_context_cache(short_context, reverse, sentence_start, end_mark, left_context, texts);
  TkxFifoTextTable<std::int32_t>& score_cache =
      short_cache ? s.m_char_lm.m_char_lm_short_context_text_score_cache : m.text_scores;

  const std::vector<std::u16string> context = context_tokens(sentence_start, left_context);
  const std::u16string prefix = mode_prefix(sentence_start, context, end_mark);

  std::vector<std::size_t> pending;
  std::vector<std::u16string> keys(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::u16string_view text = trim_view(texts[i]);
    keys[i].reserve(prefix.size() + text.size());
    keys[i].assign(prefix).append(text);
    if (!cache_get(score_cache, keys[i], scores[i])) pending.push_back(i);
  }
  if (pending.empty()) return true;

  // Each pending text's tokens (the context's, its characters', the end
  // mark), back to back; a text without characters has none.
  std::vector<TkxToken> context_ids;
  context_ids.reserve(context.size());
  for (const std::u16string& token : context) context_ids.push_back(token_of(token));
  std::vector<TkxToken> tokens;
  std::vector<TkxTokenRun> runs(pending.size());
  for (std::size_t k = 0; k < pending.size(); ++k) {
    TkxTokenRun& run = runs[k];
    run.begin = run.first = tokens.size();
    const std::u16string_view text = trim_view(texts[pending[k]]);
    if (text.empty()) {
      run.end = run.begin;
      continue;
    }
    tokens.insert(tokens.end(), context_ids.begin(), context_ids.end());
    run.first = tokens.size();
    append_tokens(text, tokens);
    if (end_mark) tokens.push_back(k_end_token);
    run.end = tokens.size();
  }

  // The texts of one call share most of their windows (chains that differ
  // in a chunk, sentences that differ in a character): each window's n-grams
  // are listed, and its score summed, once. A window seen again adds no
  // n-gram the first did not, so the rows asked for stay the same.
  std::size_t positions = 0;
  for (const TkxTokenRun& run : runs) positions += run.end - run.first;
  std::vector<std::size_t> window_ids;
  window_ids.reserve(positions);
  TkxPackedIndex window_index(positions);
  // Each window's n-grams, by their place in `needed` (absent: not read),
  // and its position, counted up to 3 (all the recursion tells apart).
  constexpr std::size_t k_absent = static_cast<std::size_t>(-1);
  struct TkxWindowGrams {
    std::array<std::size_t, pg_count> at;
    std::size_t position;
  };
  std::vector<TkxWindowGrams> window_grams;
  // The distinct windows first, each with where its tokens start, then
  // their n-grams: the n-gram index is sized by the distinct windows, not by
  // every position (most texts of a call repeat the others' windows).
  std::vector<const TkxToken*> window_tokens;
  // Each distinct window's key, and whether the model's window scores gave
  // its score (then none of its n-grams is read).
  std::vector<TkxCharLmWindowScores::TkxKey> window_keys;
  std::vector<std::int64_t> window_scores;
  std::vector<bool> window_known;
  std::size_t start_after = k_absent;  // the windows before the start tokens
  for (const TkxTokenRun& run : runs) {
    const TkxToken* t = tokens.data() + run.begin;
    for (std::size_t p = run.first - run.begin; p < run.end - run.begin; ++p) {
      const TkxPackedKey key = window_key(t, p);
      const auto [id, added] = window_index.emplace(key, window_grams.size());
      window_ids.push_back(id);
      if (!added) continue;
      TkxWindowGrams& grams = window_grams.emplace_back();
      grams.at.fill(k_absent);
      grams.position = p;
      window_tokens.push_back(t);
      TkxCharLmWindowScores::TkxKey& kept = window_keys.emplace_back();
      kept.w[0] = key.w[0];
      kept.w[1] = key.w[1];
      kept.n = key.n;
      const std::int64_t* score = m.windows.find(kept);
      window_scores.push_back(score != nullptr ? *score : 0);
      window_known.push_back(score != nullptr);
    }
    if (sentence_start && run.end > run.begin && start_after == k_absent) start_after = window_grams.size();
  }
  std::vector<std::u16string> needed;
  TkxPackedIndex needed_index(window_grams.size() * pg_count + (sentence_start ? k_context_tokens : 0));
  auto need = [&](const TkxPackedKey& key) {
    const auto [at, added] = needed_index.emplace(key, needed.size());
    if (added) needed.push_back(key.units());
    return at;
  };
  for (std::size_t w = 0; w <= window_grams.size(); ++w) {
    if (w == start_after) {
      for (std::size_t n = 1; n <= k_context_tokens; ++n) need(start_tokens_key(n));
    }
    if (w == window_grams.size()) break;
    if (window_known[w]) continue;
    TkxWindowGrams& grams = window_grams[w];
    const std::size_t p = grams.position;
    for (std::size_t gram = 0; gram < pg_count; ++gram)
      if (reads_gram(p, gram)) grams.at[gram] = need(gram_key(window_tokens[w], p, gram));
    grams.position = std::min<std::size_t>(p, 3);
  }
  std::vector<TkxCharLmCacheEntry> entries;
  if (!needed.empty() && !fetch_distinct_char_lm_entries(s, needed, entries, reverse)) return false;

  for (std::size_t w = 0; w < window_grams.size(); ++w) {
    if (window_known[w]) continue;
    const TkxWindowGrams& grams = window_grams[w];
    window_scores[w] = position_score(grams.position, [&](std::size_t gram) -> const TkxCharLmCacheEntry* {
      const std::size_t at = grams.at[gram];
      return at != k_absent && entries[at].found ? &entries[at] : nullptr;
    });
    std::uint64_t first_added = std::numeric_limits<std::uint64_t>::max();
    for (const std::size_t at : grams.at)
      if (at != k_absent) first_added = std::min<std::uint64_t>(first_added, entries[at].added);
    m.windows.put(window_keys[w], window_scores[w], first_added);
  }
  std::size_t next_window = 0;
  for (std::size_t k = 0; k < pending.size(); ++k) {
    const std::size_t i = pending[k];
    const TkxTokenRun& run = runs[k];
    if (run.first >= run.end) {
      scores[i] = k_char_lm_missing_unigram_score;
    } else {
      std::int64_t sum = 0;
      for (std::size_t p = run.first; p < run.end; ++p) sum += window_scores[window_ids[next_window++]];
      scores[i] = floor_average(sum, static_cast<std::int64_t>(run.end - run.first));
    }
    score_cache.put(keys[i], scores[i]);
  }
  return true;
}

bool score_char_lm_texts_from_cache(TkxSqliteStore& s, const std::vector<std::u16string>& texts,
                                    std::vector<std::int32_t>& scores, bool end_mark, bool reverse) {
  scores.assign(texts.size(), 0);
  if (texts.empty() || !char_lm_available(s, reverse)) return false;
  TkxCharLmModel m = model_of(s, reverse);
  const std::u16string prefix = mode_prefix(false, {}, end_mark);
  auto find = [&m](const std::u16string& key) -> const TkxCharLmCacheEntry* {
    const TkxCharLmCacheEntry* held = m.entries.find(key);
    return held != nullptr && held->found ? held : nullptr;
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::u16string text = trim(texts[i]);
    if (cache_get(m.text_scores, prefix + text, scores[i])) continue;
    const TkxScoredTokens t = tokens_for({}, text, end_mark);
    bool complete = true;
    for (std::size_t p = t.first; p < t.tokens.size() && complete; ++p) {
      needed_ngrams_at(t.tokens, p, [&](std::size_t, const std::u16string& key) {
        if (m.entries.count(key) == 0) complete = false;
      });
    }
    if (!complete) return false;
    scores[i] = text_score(t, find);
  }
  return true;
}

// --- Provider slots ---

bool TkxSqliteDictionary::get_char_lm_text_scores(const StringArray& texts, IntArray& scores) {
  return score_char_lm_texts(*m_store, texts, scores, true, {}, true, false, false);
}

bool TkxSqliteDictionary::get_char_lm_suffix_scores(const StringArray& texts, IntArray& scores) {
  return score_char_lm_texts(*m_store, texts, scores, false, {}, true, false, false);
}

bool TkxSqliteDictionary::get_char_reverse_lm_suffix_scores(const StringArray& texts, IntArray& scores) {
  return score_char_lm_texts(*m_store, texts, scores, false, {}, true, true, false);
}

bool TkxSqliteDictionary::get_char_lm_continuation_scores(const std::u16string& left_context, const StringArray& texts,
                                                          IntArray& scores) {
  return score_char_lm_texts(*m_store, texts, scores, false, left_context, false, false, false);
}

bool TkxSqliteDictionary::get_char_lm_short_context_scores(const std::u16string& left_context, const StringArray& texts,
                                                           IntArray& scores) {
  return score_char_lm_texts(*m_store, texts, scores, false, left_context, false, false, true);
}

bool TkxSqliteDictionary::get_char_lm_cached_span_scores(const StringArray& texts, IntArray& scores) {
  return score_char_lm_texts_from_cache(*m_store, texts, scores, false, false);
}

bool TkxSqliteDictionary::get_char_lm_parameters(const StringArray& ngrams, IntArray& scores, IntArray& backoffs,
                                                 bool reverse_model) {
  TkxSqliteStore& s = *m_store;
  scores.assign(ngrams.size(), k_char_lm_no_score);
  backoffs.assign(ngrams.size(), 0);
  if (ngrams.empty() || ngrams.size() > k_char_lm_max_parameter_ngrams) return false;
  if (!char_lm_available(s, reverse_model)) return false;
  // Each n-gram asked once, answered at every place that names it.
  std::vector<std::u16string> distinct;
  std::vector<std::size_t> place(ngrams.size(), ngrams.size());
  std::unordered_map<std::u16string_view, std::size_t> first;
  for (std::size_t i = 0; i < ngrams.size(); ++i) {
    if (ngrams[i].empty()) continue;
    const auto [at, added] = first.try_emplace(ngrams[i], distinct.size());
    if (added) distinct.push_back(ngrams[i]);
    place[i] = at->second;
  }
  if (distinct.empty()) return true;
  std::vector<TkxCharLmCacheEntry> entries;
  const bool fetched = fetch_distinct_char_lm_entries(s, distinct, entries, reverse_model);
  for (std::size_t i = 0; i < ngrams.size(); ++i) {
    if (place[i] == ngrams.size() || !entries[place[i]].found) continue;
    scores[i] = entries[place[i]].score;
    backoffs[i] = entries[place[i]].backoff;
  }
  return fetched;
}

bool TkxSqliteDictionary::get_char_lm_attested_scores(const StringArray& ngrams, IntArray& scores) {
  TkxSqliteStore& s = *m_store;
  scores.assign(ngrams.size(), k_char_lm_no_score);
  if (ngrams.empty() || !char_lm_available(s, false)) return false;
  std::vector<std::u16string> trimmed;
  trimmed.reserve(ngrams.size());
  for (const std::u16string& ngram : ngrams) trimmed.push_back(trim(ngram));
  TkxStringMap<TkxCharLmCacheEntry> entries;
  const bool fetched = fetch_char_lm_entries(s, trimmed, entries, false);
  bool any_found = false;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    auto it = entries.find(trimmed[i]);
    if (it == entries.end() || !it->second.found) continue;
    scores[i] = it->second.score;
    any_found = true;
  }
  return fetched && any_found;
}

std::int32_t TkxSqliteDictionary::get_compound_tail_support(const std::u16string& tail_text) {
  TkxSqliteStore& s = *m_store;
  if (s.m_defer_optional_model_loads) return 0;
  const std::u16string tail = trim(tail_text);
  if (count_han_characters(tail) < 2) return 0;
  if (!ensure_dictionary_ready(s) || !base_usable(s)) return 0;
  std::int32_t support = 0;
  if (cache_get(s.m_char_lm.m_compound_tail_support_cache, tail, support)) return support;

  std::int64_t count = 0, sum = 0, max = 0;
  // Base paths whose last segment is the tail.
  if (!tail_aggregate_from_table(s, tail, count, sum, max) &&
      !read_tail_aggregate(s, s.m_char_lm.m_stmt_compound_tail_support,
                           u"SELECT COUNT(1), COALESCE(SUM(weight), 0), COALESCE(MAX(weight), 0) "
                           u"FROM dict_base_query_path WHERE path_text LIKE ?1",
                           {std::u16string(u"%") + kx_segment_path_sep + tail}, count, sum, max))
    return 0;
  support = tail_support_score(count, sum, max);
  if (support <= 0) {
    // Longer base words that begin with the tail, each text counted once: a
    // row left out of popularity sums still stands for its text when no row
    // of that text is eligible and it is the heaviest (then oldest) one.
    static constexpr std::u16string_view k_counted_once =
        u" AND (b.contains_popularity_eligible <> 0 OR NOT EXISTS (SELECT 1 FROM dict_base AS counted "
        u"WHERE counted.text = b.text AND (counted.contains_popularity_eligible <> 0 OR counted.weight > b.weight "
        u"OR (counted.weight = b.weight AND counted.id < b.id))))";
    const std::u16string head =
        u"SELECT COUNT(1), COALESCE(SUM(b.weight), 0), COALESCE(MAX(b.weight), 0) FROM dict_base AS b "
        u"WHERE b.comment = ''";
    std::u16string bound;
    count = sum = max = 0;
    bool ok = false;
    if (text_prefix_upper_bound(tail, bound)) {
      ok = read_tail_aggregate(
          s, s.m_char_lm.m_stmt_compound_tail_prefix_range_support,
          head + u" AND b.text >= ?1 AND b.text < ?3 AND b.text <> ?2" + std::u16string(k_counted_once),
          {tail, tail, bound}, count, sum, max);
    } else {
      ok = read_tail_aggregate(s, s.m_char_lm.m_stmt_compound_tail_prefix_support,
                               head + u" AND b.text LIKE ?1 AND b.text <> ?2" + std::u16string(k_counted_once),
                               {tail + u"%", tail}, count, sum, max);
    }
    if (!ok) return 0;
    support = std::min(tail_support_score(count, sum, max), k_prefix_support_cap);
  }
  s.m_char_lm.m_compound_tail_support_cache.put(tail, support);
  return support;
}

}  // namespace kx
