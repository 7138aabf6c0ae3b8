// Short promotion, exact text prefix and completion feedback: a precomputed
// better text for a short query, the best cut of a text's beginning into
// exact base words, and the user's accept and reject counts of one-key and
// long completions.
#include "dictionary/kx_store_completion_feedback.h"

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_deferred_learning.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_lifecycle.h"

namespace kx {

namespace {

// Both caches are emptied whole above this size.
constexpr std::size_t k_short_promotion_cache_limit = 4095;
constexpr std::size_t k_exact_text_prefix_cache_limit = 4095;
constexpr std::int32_t k_max_text_prefix_segments = 3;
// A segment is looked up with at most six characters, which bounds the number of base queries made
// from one start position.
constexpr std::size_t k_max_segment_units = 6;
// Scores of a text-prefix path: each covered character, each segment and each
// one-character segment.
constexpr std::int64_t k_covered_unit_score = 100000;
// One more covered character outweighs the costs: three one-character segments cost 3 * (900 +
// 1400) = 6900 against 100000 per character. Weights are added unscaled, so coverage decides only
// while the weight sums of two paths differ by less than about that much.
constexpr std::int64_t k_segment_cost = 900;
constexpr std::int64_t k_single_segment_cost = 1400;

constexpr std::u16string_view k_sql_short_promotion =
    u"SELECT promoted_text, lead, candidates FROM dict_base_short_promotion WHERE pinyin = ?1 AND baseline_text = ?2";
// Rows come heaviest first, so the first one that passes the pinyin checks is the answer. A
// reading that ranks below the sixteenth is not seen.
constexpr std::u16string_view k_sql_exact_segment =
    u"SELECT pinyin, weight FROM dict_base WHERE text = ?1 ORDER BY weight DESC LIMIT 16";

// Each update is paired with an insert that starts the row when the update finds none. An accept
// also takes back one earlier reject, so 3 accepts and 2 rejects become 4 and 1; MAX keeps the
// reject count from going below 0 and MIN caps the accept count.
constexpr std::u16string_view k_sql_accept =
    u"UPDATE dict_user_completion_feedback SET accept_count = MIN(accept_count + 1, 1000000), "
    u"reject_count = MAX(reject_count - 1, 0), last_used = strftime('%s','now') "
    u"WHERE typed_prefix = ?1 AND full_pinyin = ?2 AND text = ?3";
// OR IGNORE relies on a uniqueness constraint over the three key columns; without one, this would
// add a row on every call.
constexpr std::u16string_view k_sql_accept_insert =
    u"INSERT OR IGNORE INTO dict_user_completion_feedback(typed_prefix, full_pinyin, text, accept_count, "
    u"reject_count, last_used) VALUES (?1, ?2, ?3, 1, 0, strftime('%s','now'))";
// Not the mirror of the accept: a reject raises its own count and leaves accept_count as it was.
constexpr std::u16string_view k_sql_reject =
    u"UPDATE dict_user_completion_feedback SET reject_count = MIN(reject_count + 1, 1000000), "
    u"last_used = strftime('%s','now') WHERE typed_prefix = ?1 AND full_pinyin = ?2 AND text = ?3";
constexpr std::u16string_view k_sql_reject_insert =
    u"INSERT OR IGNORE INTO dict_user_completion_feedback(typed_prefix, full_pinyin, text, accept_count, "
    u"reject_count, last_used) VALUES (?1, ?2, ?3, 0, 1, strftime('%s','now'))";
// Same counting rules as for one-key completions, but a row is identified by the anchor path and
// suffix alone.
constexpr std::u16string_view k_sql_long_accept =
    u"UPDATE dict_user_long_completion_feedback SET accept_count = MIN(accept_count + 1, 1000000), "
    u"reject_count = MAX(reject_count - 1, 0), last_used = strftime('%s','now') "
    u"WHERE anchor_path = ?1 AND suffix_text = ?2";
constexpr std::u16string_view k_sql_long_accept_insert =
    u"INSERT OR IGNORE INTO dict_user_long_completion_feedback(anchor_path, suffix_text, accept_count, "
    u"reject_count, last_used) VALUES (?1, ?2, 1, 0, strftime('%s','now'))";
constexpr std::u16string_view k_sql_long_reject =
    u"UPDATE dict_user_long_completion_feedback SET reject_count = MIN(reject_count + 1, 1000000), "
    u"last_used = strftime('%s','now') WHERE anchor_path = ?1 AND suffix_text = ?2";
constexpr std::u16string_view k_sql_long_reject_insert =
    u"INSERT OR IGNORE INTO dict_user_long_completion_feedback(anchor_path, suffix_text, accept_count, "
    u"reject_count, last_used) VALUES (?1, ?2, 0, 1, strftime('%s','now'))";

// --- Exact text prefix ---

struct TSearchBest {
  // The lowest possible start value; the search also tests value.valid, so the first candidate is
  // taken whatever its score.
  std::int64_t score = std::numeric_limits<std::int64_t>::min();
  std::int32_t total_weight = 0;
  std::int32_t single_count = 0;
  TkxExactTextPath value;
};

// State shared by all levels of one recursive search. It borrows the connection and the statement,
// so both must outlive it.
struct TkxTextPrefixSearch {
  TkxTextPrefixSearch(TkxSqliteConnection& connection, TkxSqliteStmt* statement) : db(connection), stmt(statement) {}

  TkxSqliteConnection& db;
  TkxSqliteStmt* stmt;
  std::vector<std::u16string> chars;
  // Number of characters the search may cover, which can be smaller than chars.size() when the
  // caller's limit cuts the text.
  std::size_t units = 0;
  std::int32_t max_segments = 0;
  // Holds failed lookups as well as found ones, so a segment reached through several cuts is
  // queried once.
  std::unordered_map<std::u16string, TkxExactTextPath> segments;
  TSearchBest best;
};

// Both ends are inclusive: from 1 to 2 joins two characters.
std::u16string join_text_units(const std::vector<std::u16string>& chars, std::size_t from, std::size_t to) {
  std::u16string joined;
  for (std::size_t i = from; i <= to && i < chars.size(); ++i) joined += chars[i];
  return joined;
}

// The heaviest base reading of the segment that is full pinyin with one
// syllable per character; memoised for the call.
TkxExactTextPath lookup_exact_segment(TkxTextPrefixSearch& search, const std::u16string& segment, std::size_t n) {
  auto it = search.segments.find(segment);
  if (it != search.segments.end()) return it->second;
  TkxExactTextPath path;
  TkxSqliteConnection& db = search.db;
  // The statement is reused for each segment and may still stand on a row from the last lookup;
  // SQLite refuses new bindings until it is reset.
  if (db.reset(search.stmt) && db.clear_bindings(search.stmt) && db.bind_text(search.stmt, 1, segment)) {
    while (db.step(search.stmt) == k_sqlite_row) {
      const std::u16string p = ascii_lower(trim_view(db.column_text(search.stmt, 0)));
      // A two-character segment needs a reading of exactly two syllables, all written in full. A
      // row that fails is skipped and the next lighter reading is tried.
      if (split_full_pinyin_syllables(p).size() != n || !is_full_pinyin_query(p)) continue;
      path.valid = true;
      path.text = segment;
      path.path_text = segment;
      path.full_pinyin = pinyin_letter_key(p);
      path.weight = db.column_int(search.stmt, 1);
      path.segment_count = 1;
      path.unit_count = std::int32_t(n);
      break;
    }
  }
  search.segments.emplace(segment, path);
  return path;
}

// Depth-first search over the cuts of the text. Each level picks one segment beginning at start,
// offers the path so far as a candidate and then recurses behind it. The sums and strings are
// passed down by value or const reference, so returning from a level needs no undo.
void search_segment_paths(TkxTextPrefixSearch& search, std::size_t start, std::int32_t segments,
                          std::int32_t weight_sum, std::int32_t singles, const std::u16string& pinyin_so_far,
                          const std::u16string& path_so_far) {
  if (start >= search.units || segments >= search.max_segments) return;
  // The check above guarantees units > start, so units - 1 cannot wrap. With units 10 and start 3
  // the last end is min(9, 8) = 8, a segment of six characters.
  const std::size_t last = std::min(search.units - 1, start + k_max_segment_units - 1);
  for (std::size_t end = start; end <= last; ++end) {
    const std::u16string seg = join_text_units(search.chars, start, end);
    const TkxExactTextPath found = lookup_exact_segment(search, seg, end - start + 1);
    // Skip this end only: a longer segment may be a base word even where its beginning is not.
    if (!found.valid) continue;
    const std::u16string pinyin = pinyin_so_far + found.full_pinyin;
    const std::u16string path = segments == 0 ? seg : path_so_far + kx_segment_path_sep + seg;
    const std::int32_t w = weight_sum + found.weight;
    const std::int32_t s = singles + (end == start ? 1 : 0);
    const std::size_t covered = end + 1;
    // A single covered character is no result, but the recursion below still runs, so such a
    // segment can open a longer path.
    if (covered >= 2) {
      // Four characters cut 2 + 2 with weights 500 and 300 score 400000 + 800 - 1800 = 399000. Cut
      // 1 + 3 with the same weights they lose another 1400 and score 397600.
      const std::int64_t score = std::int64_t(covered) * k_covered_unit_score + w -
                                 std::int64_t(segments + 1) * k_segment_cost - std::int64_t(s) * k_single_segment_cost;
      TSearchBest& best = search.best;
      // Equal scores go to the path with fewer segments; if that ties too, the path found first
      // stays.
      if (!best.value.valid || score > best.score || (score == best.score && segments + 1 < best.value.segment_count)) {
        best.score = score;
        best.total_weight = w;
        best.single_count = s;
        best.value.valid = true;
        best.value.text = join_text_units(search.chars, 0, end);
        best.value.full_pinyin = pinyin;
        best.value.path_text = path;
        best.value.segment_count = segments + 1;
        best.value.unit_count = std::int32_t(covered);
        // The result carries the integer mean per segment, while the score uses the sum: 500 and
        // 300 give 400 here.
        best.value.weight = w / (segments + 1);
      }
    }
    // Runs whether or not this path became the best, since a weaker beginning can lead to a better
    // whole.
    search_segment_paths(search, end + 1, segments + 1, w, s, pinyin, path);
  }
}

// --- Feedback writers ---

void run_feedback_statement(TkxSqliteConnection& db, std::u16string_view sql, const std::vector<std::u16string>& args) {
  TkxSqliteStatement stmt(db, sql);
  if (!stmt.ok()) return;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (!db.bind_text(stmt.get(), int(i + 1), args[i])) return;
  db.step(stmt.get());
}

// Shared by accept and reject. Keys are normalised before the tables are touched, so different
// spellings that reduce to the same letters share one row.
void record_completion_feedback(TkxSqliteStore& s, const std::u16string& typed_prefix,
                                const std::u16string& full_pinyin, const std::u16string& text, bool accept) {
  const std::u16string p = pinyin_letter_key(typed_prefix);
  const std::u16string f = pinyin_letter_key(full_pinyin);
  const std::u16string t = trim(text);
  if (p.empty() || f.empty() || t.empty() || !ensure_dictionary_ready(s) || !user_usable(s)) return;
  // Only a completion strictly longer than what was typed is counted.
  if (p.size() >= f.size() || !same_text_ascii_ci(std::u16string_view(f).substr(0, p.size()), p)) return;
  const TkxLearningWrite write(
      s, learning_op(accept ? lok_completion_accept : lok_completion_reject, typed_prefix, full_pinyin, text));
  // When the write is kept, neither table nor the written note is touched by this call.
  if (write.kept()) return;
  TkxSqliteConnection& db = *s.m_user_connection;
  // The update must come first. For a new key it matches nothing and the insert starts the count
  // at 1; for a known key it adds one and the insert is ignored. In the other order a first accept
  // would count as 2.
  run_feedback_statement(db, accept ? k_sql_accept : k_sql_reject, {p, f, t});
  run_feedback_statement(db, accept ? k_sql_accept_insert : k_sql_reject_insert, {p, f, t});
  note_user_data_written(s);
}

// Unlike the one-key variant, this only trims its keys and makes no check of prefix or length.
void record_long_completion_feedback(TkxSqliteStore& s, const std::u16string& anchor_path,
                                     const std::u16string& suffix_text, bool accept) {
  const std::u16string a = trim(anchor_path);
  const std::u16string t = trim(suffix_text);
  if (a.empty() || t.empty() || !ensure_dictionary_ready(s) || !user_usable(s)) return;
  const TkxLearningWrite write(
      s, learning_op(accept ? lok_long_completion_accept : lok_long_completion_reject, anchor_path, suffix_text));
  if (write.kept()) return;
  TkxSqliteConnection& db = *s.m_user_connection;
  run_feedback_statement(db, accept ? k_sql_long_accept : k_sql_long_reject, {a, t});
  run_feedback_statement(db, accept ? k_sql_long_accept_insert : k_sql_long_reject_insert, {a, t});
  note_user_data_written(s);
}

}  // namespace

// Outputs are cleared first, so a false return leaves them empty and lead at 0. Both hits and
// misses are cached under pinyin and baseline text together.
bool TkxSqliteDictionary::lookup_short_promotion(const std::u16string& pinyin, const std::u16string& baseline_text,
                                                 std::u16string& promoted_text, std::u16string& candidates,
                                                 std::int32_t& lead) {
  promoted_text.clear();
  candidates.clear();
  lead = 0;
  TkxSqliteStore& s = *m_store;
  if (pinyin.empty() || baseline_text.empty() || !ensure_dictionary_ready(s) || !base_usable(s)) return false;
  std::u16string key = pinyin;
  key += kx_key_sep;
  key += baseline_text;

  std::u16string cached;
  if (cache_get(s.m_completion_feedback.m_short_promotion_cache, key, cached)) {
    // The cached value is one string of promoted text, lead and candidates, in the order written
    // below; a miss is stored as an empty string.
    const std::vector<std::u16string> parts = split_text(cached, kx_key_sep);
    if (parts.size() != 3) return false;  // the negative entry
    promoted_text = parts[0];
    lead = parse_int_def(parts[1], 0);
    candidates = parts[2];
    return true;
  }

  TkxSqliteConnection& db = *s.m_base_connection;
  TkxSqliteStatement stmt(db, k_sql_short_promotion);
  // A failed prepare or bind returns without caching, so the next call queries again.
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, pinyin) || !db.bind_text(stmt.get(), 2, baseline_text)) return false;
  if (db.step(stmt.get()) == k_sqlite_row) {
    promoted_text = db.column_text(stmt.get(), 0);
    lead = db.column_int(stmt.get(), 1);
    candidates = db.column_text(stmt.get(), 2);
  }
  const bool found = !promoted_text.empty();
  std::u16string value;
  if (found) {
    value = promoted_text;
    value += kx_key_sep;
    value += int_to_text(lead);
    value += kx_key_sep;
    value += candidates;
  } else {
    // A row without a promoted text is no promotion: answer as the cached
    // negative entry will.
    candidates.clear();
    lead = 0;
  }
  clear_all_cache_store(s.m_completion_feedback.m_short_promotion_cache, k_short_promotion_cache_limit, key,
                        std::move(value));
  return found;
}

// Arguments out of range give false rather than being clamped: max_segments must be 1 to 3 and
// max_units at least 2. The result may cover only the beginning of the text; resolved.text holds
// the covered part.
bool TkxSqliteDictionary::resolve_exact_text_prefix(const std::u16string& text, std::int32_t max_segments,
                                                    std::int32_t max_units, TkxExactTextPath& resolved) {
  resolved = TkxExactTextPath{};
  TkxSqliteStore& s = *m_store;
  const std::u16string t = trim(text);
  if (t.empty() || max_segments < 1 || max_segments > k_max_text_prefix_segments || max_units < 2) return false;
  std::u16string key = t;
  // Both limits belong to the key, because the same text can resolve differently under other
  // limits.
  key += kx_key_sep;
  key += int_to_text(max_segments);
  key += kx_key_sep;
  key += int_to_text(max_units);
  // A cached failure also answers here, with resolved.valid false.
  if (cache_get(s.m_completion_feedback.m_exact_text_prefix_cache, key, resolved)) return resolved.valid;

  if (!ensure_dictionary_ready(s) || !base_usable(s)) return false;
  std::vector<std::u16string> chars = text_units_of(t);
  const std::size_t units = std::min<std::size_t>(std::size_t(max_units), chars.size());
  if (units < 2) return false;

  TkxSqliteConnection& db = *s.m_base_connection;
  // Prepared once and rebound for each segment. It stays alive in this scope until the search has
  // ended.
  TkxSqliteStatement stmt(db, k_sql_exact_segment);
  if (!stmt.ok()) return false;
  TkxTextPrefixSearch search(db, stmt.get());
  search.chars = std::move(chars);
  search.units = units;
  search.max_segments = max_segments;
  search_segment_paths(search, 0, 0, 0, 0, u"", u"");

  resolved = search.best.value;
  // Stored even when no path was found, which spares the whole search on a repeat.
  clear_all_cache_store(s.m_completion_feedback.m_exact_text_prefix_cache, k_exact_text_prefix_cache_limit, key,
                        resolved);
  return resolved.valid;
}

void TkxSqliteDictionary::record_one_key_completion_accept(const std::u16string& typed_prefix,
                                                           const std::u16string& full_pinyin,
                                                           const std::u16string& text) {
  record_completion_feedback(*m_store, typed_prefix, full_pinyin, text, true);
}

void TkxSqliteDictionary::record_one_key_completion_reject(const std::u16string& typed_prefix,
                                                           const std::u16string& full_pinyin,
                                                           const std::u16string& text) {
  record_completion_feedback(*m_store, typed_prefix, full_pinyin, text, false);
}

void TkxSqliteDictionary::record_long_one_key_completion_accept(const std::u16string& anchor_path,
                                                                const std::u16string& suffix_text) {
  record_long_completion_feedback(*m_store, anchor_path, suffix_text, true);
}

void TkxSqliteDictionary::record_long_one_key_completion_reject(const std::u16string& anchor_path,
                                                                const std::u16string& suffix_text) {
  record_long_completion_feedback(*m_store, anchor_path, suffix_text, false);
}

}  // namespace kx
