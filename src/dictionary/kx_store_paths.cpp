// Segment-path and pair-path evidence: bonuses of the base dictionary's
// prebuilt query paths and language-model transitions, the pair-path
// evidence of a query, and the learned penalties of rejected paths.
#include "dictionary/kx_store_paths.h"

#include <algorithm>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_learning_sql.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_maintenance.h"
#include "dictionary/kx_store_shared_tables.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_deferred_learning.h"

namespace kx {

namespace {

// Each rejection adds one step, so the fifth in a row reaches the cap: 5 * 96 = 480. Both numbers
// are bound into the statements of record_query_segment_path_penalty, and a row already stored is
// capped only when it is next raised.
constexpr std::int32_t k_path_penalty_step = 96;
constexpr std::int32_t k_path_penalty_cap = 480;
constexpr int k_max_han_in_penalty_path = 10;

// A key spelled in the call's own buffer, so that the look-ups of every key
// of ordinary length allocate nothing; a longer one moves to the heap.
class TkxKeyText {
 public:
  TkxKeyText() = default;
  TkxKeyText(const TkxKeyText&) = delete;
  TkxKeyText& operator=(const TkxKeyText&) = delete;

  void append(std::u16string_view part) { add(part, false); }
  // The part with ASCII capitals in lower case.
  void append_lower(std::u16string_view part) { add(part, true); }
  // The view points into this object, either at m_inline or at the heap string, so it is good only
  // while the object lives and until the next append.
  std::u16string_view view() const {
    return m_on_heap ? std::u16string_view(m_heap) : std::u16string_view(m_inline, m_size);
  }

 private:
  static constexpr std::size_t k_inline = 128;

  // Text stays in m_inline while it fits, and exactly 128 units still fit. With 120 units held, a
  // part of 8 is copied in place and a part of 9 moves everything to m_heap. The move happens
  // once: m_on_heap is never set back, so later parts go straight to the string.
  void add(std::u16string_view part, bool lower) {
    if (!m_on_heap && part.size() > k_inline - m_size) {
      m_heap.assign(m_inline, m_size);
      m_on_heap = true;
    }
    if (m_on_heap) {
      if (lower) {
        append_ascii_lower(m_heap, part);
      } else {
        m_heap.append(part);
      }
      return;
    }
    for (const char16_t c : part) m_inline[m_size++] = lower ? ascii_lower_char(c) : c;
  }

  char16_t m_inline[k_inline] = {};
  std::size_t m_size = 0;
  bool m_on_heap = false;
  std::u16string m_heap;
};

// query_of in a key buffer.
void spell_query(TkxKeyText& key, std::u16string_view query_key) { key.append_lower(trim_view(query_key)); }

// The key of the penalty cache. The separator marks where the query ends, so that ab with c and a
// with bc do not meet under one key.
std::u16string path_key(std::u16string_view query, std::u16string_view path) {
  std::u16string key;
  key.reserve(query.size() + 1 + path.size());
  key.append(query);
  key += kx_key_sep;
  key.append(path);
  return key;
}

// Query and path present, the path of at least two segments.
bool usable_path_query(std::u16string_view query, std::u16string_view path) {
  return !query.empty() && !path.empty() && segment_path_segment_count(path) >= 2;
}

// What the base bonus operations need before they touch the database.
bool base_models_usable(TkxSqliteStore& s) {
  // Asked first, so that a store with deferred models answers without ensure_dictionary_ready
  // being called at all.
  if (s.m_defer_optional_model_loads) return false;
  return ensure_dictionary_ready(s) && base_usable(s);
}

}  // namespace

void load_query_path_bonuses(TkxSqliteStore& s) {
  // Leaving here sets neither loaded flag, so the next bonus lookup tries the load again. A
  // missing table differs: the statement fails, an empty table is built and both flags are set.
  if (!base_usable(s)) return;
  TkxSqliteConnection& base = *s.m_base_connection;
  s.m_paths.m_query_path_bonus_cache.clear();
  // One table holds the bonuses and the query pinyins of the same rows, so
  // the set of pinyins is the bonus table itself.
  std::shared_ptr<const TkxQueryPathTable> table = share_base_table<TkxQueryPathTable>(s, sbt_path_bonuses, [&base] {
    TkxQueryPathTableBuilder rows;
    TkxSqliteStatement stmt(base, u"SELECT query_pinyin, path_text, weight FROM dict_base_query_path");
    if (stmt.ok()) {
      while (base.step(stmt.get()) == k_sqlite_row) {
        const std::u16string query = trimmed_ascii_lower(base.column_text(stmt.get(), 0));
        // Added before the weight is looked at: a query whose rows all weigh 0 or less still
        // counts as a known pinyin, though none of its paths earns a bonus.
        rows.add_query(query);
        const std::u16string path_text = base.column_text(stmt.get(), 1);
        const std::u16string_view path = trim_view(path_text);
        const std::int64_t weight = base.column_int64(stmt.get(), 2);
        if (path.empty() || weight <= 0) continue;
        // Rows differing only in case or blanks meet under one path: the larger counts.
        rows.add_path(query, path, query_path_weight_bonus(weight));
      }
    }
    return rows.build();
  });
  s.m_paths.m_query_path_bonus_cache.share(table);
  // Added to a set the store already holds (the pinyins read alone), as the
  // rows are read into it.
  std::shared_ptr<const TkxPinyinSet> pinyins = table;
  const TkxPinyinSet* held = s.m_paths.m_base_query_path_pinyin_cache.table();
  // A different, filled set means load_query_path_pinyins ran earlier. The union of both sets then
  // becomes a table of this store alone; otherwise the pinyin cache takes the bonus table itself
  // and no second copy is built.
  if (held != nullptr && !held->empty() && held != table.get()) {
    TkxQueryPathTableBuilder merged;
    held->for_each_query([&merged](std::u16string_view pinyin) { merged.add_query(pinyin); });
    table->for_each_query([&merged](std::u16string_view pinyin) { merged.add_query(pinyin); });
    pinyins = std::make_shared<const TkxPinyinSet>(merged.build());
  }
  s.m_paths.m_base_query_path_pinyin_cache.share(std::move(pinyins));
  s.m_paths.m_query_path_bonus_cache_loaded = true;
  s.m_paths.m_base_query_path_pinyin_cache_loaded = true;
}

void load_query_path_pinyins(TkxSqliteStore& s) {
  if (!base_usable(s)) return;
  TkxSqliteConnection& base = *s.m_base_connection;
  s.m_paths.m_base_query_path_pinyin_cache.share(share_base_table<TkxPinyinSet>(s, sbt_path_pinyins, [&base] {
    TkxQueryPathTableBuilder pinyins;
    TkxSqliteStatement stmt(base, u"SELECT DISTINCT query_pinyin FROM dict_base_query_path");
    if (stmt.ok())
      while (base.step(stmt.get()) == k_sqlite_row) pinyins.add_query(base.column_text(stmt.get(), 0));
    return pinyins.build();
  }));
  s.m_paths.m_base_query_path_pinyin_cache_loaded = true;
}

bool is_query_path_pinyin(TkxSqliteStore& s, std::u16string_view query) {
  if (s.m_defer_optional_model_loads && !s.m_paths.m_base_query_path_pinyin_cache_loaded) return false;
  if (!s.m_paths.m_base_query_path_pinyin_cache_loaded) load_query_path_pinyins(s);
  return s.m_paths.m_base_query_path_pinyin_cache.count(query) != 0;
}

// Steps through the query's transition rows and turns each positive weight into a bonus, in the
// order the rows come. Neither an unusable base nor a statement that cannot be prepared is told
// apart from a query without rows: all give an empty list.
TkxPathBonusList load_lm_transition_bonuses(TkxSqliteStore& s, const std::u16string& query) {
  TkxPathBonusList bonuses;
  if (!base_usable(s)) return bonuses;
  if (!prepare_kept_statement(s, false, s.m_paths.m_stmt_lm_transition_query,
                              u"SELECT path_text, weight FROM dict_base_lm_transition WHERE query_pinyin = ?1"))
    return bonuses;
  TkxSqliteConnection& base = *s.m_base_connection;
  TkxSqliteStmt* stmt = s.m_paths.m_stmt_lm_transition_query;
  base.reset(stmt);
  base.clear_bindings(stmt);
  if (base.bind_text(stmt, 1, query)) {
    while (base.step(stmt) == k_sqlite_row) {
      const std::u16string path = trim(base.column_text(stmt, 0));
      const std::int64_t weight = base.column_int64(stmt, 1);
      if (path.empty() || weight <= 0) continue;
      // A pair of single characters has its own, much lower scale. With the weight 500 the pair
      // 中|国 gets 48, while 中国|人 gets 1500 from the ordinary one.
      const std::int32_t bonus = is_single_char_pair_path(path) ? single_char_pair_transition_bonus(weight)
                                                                : lm_transition_weight_bonus(weight);
      // A later row of the same path replaces the earlier one.
      const auto same =
          std::find_if(bonuses.begin(), bonuses.end(), [&path](const TkxPathBonus& b) { return b.path == path; });
      if (same != bonuses.end())
        same->bonus = bonus;
      else
        bonuses.push_back(TkxPathBonus{path, bonus});
    }
  }
  // SQLite keeps a stepped statement's read open until it ends or is reset, so a kept statement is
  // reset before the function returns.
  base.reset(stmt);
  base.clear_bindings(stmt);
  return bonuses;
}

// Skips blank segments and refuses the path at the first segment that breaks a bound. Segments of
// 4, 4 and 2 characters total 10 and pass; with 4, 4 and 3 the total becomes 11 at the third and
// the answer is false. The result is also false when only one segment is left after skipping.
bool is_han_segment_path(std::u16string_view path) {
  int counted = 0;
  int total = 0;
  for (const std::u16string& piece : split_text(path, kx_segment_path_sep)) {
    const std::u16string_view segment = trim_view(piece);
    if (segment.empty()) continue;
    const int han = count_han_characters(segment);
    if (han < 1 || han > k_max_han_in_penalty_path) return false;
    total += han;
    if (total > k_max_han_in_penalty_path) return false;
    ++counted;
  }
  return counted >= 2;
}

// --- Provider slots ---

void TkxSqliteDictionary::record_query_segment_path(const std::u16string&, const std::u16string&) {
  // Segment paths are not learned: dict_user_query_path gets no rows.
}

// Raises the stored penalty of one rejected path by a step, or creates its row. Rejections meet in
// one row whatever the blanks and capitals of the query or the blanks around the path, because
// both are normalised before they are bound.
void TkxSqliteDictionary::record_query_segment_path_penalty(const std::u16string& query_key,
                                                            const std::u16string& encoded_path) {
  TkxSqliteStore& s = *m_store;
  const std::u16string query = trimmed_ascii_lower(query_key);
  const std::u16string path = trim(encoded_path);
  if (!usable_path_query(query, path) || !is_han_segment_path(encoded_path)) return;
  // A closed store is not reopened for a penalty.
  if (!user_usable(s)) return;
  const TkxLearningWrite write(s, learning_op(lok_segment_path_penalty, query_key, encoded_path));
  if (write.kept()) return;
  TkxSqliteConnection& user = *s.m_user_connection;
  // Both remembered answers go with the write. Without the reset to -1 a store that had found the
  // table empty would go on answering 0 from that flag and miss the new row.
  s.m_paths.m_query_path_penalty_cache.clear();
  s.m_paths.m_query_path_penalties_empty = -1;
  // The order matters: for a new path the update finds nothing and the insert stores 96. Were the
  // insert first, the update would raise the fresh row at once and the first rejection would count
  // as 192. The sum starts from the stored number, not from the decayed one a lookup returns.
  run_learning_statement(user,
                         u"UPDATE dict_user_query_path_penalty SET penalty = MIN(penalty + ?3, ?4), "
                         u"last_used = strftime('%s','now') WHERE query_pinyin = ?1 AND path_text = ?2",
                         query, path, k_path_penalty_step, k_path_penalty_cap);
  run_learning_statement(user,
                         u"INSERT OR IGNORE INTO dict_user_query_path_penalty(query_pinyin, path_text, penalty, "
                         u"last_used) VALUES (?1, ?2, ?3, strftime('%s','now'))",
                         query, path, k_path_penalty_step);
  prune_query_path_penalties(s, false);
}

std::int32_t TkxSqliteDictionary::get_query_segment_path_bonus(const std::u16string& query_key,
                                                               const std::u16string& encoded_path) {
  TkxSqliteStore& s = *m_store;
  TkxKeyText key;
  spell_query(key, query_key);
  const std::u16string_view query = key.view();
  const std::u16string_view path = trim_view(encoded_path);
  if (!usable_path_query(query, path) || !base_models_usable(s)) return 0;
  if (!s.m_paths.m_query_path_bonus_cache_loaded) load_query_path_bonuses(s);
  const TkxQueryPathTable* table = s.m_paths.m_query_path_bonus_cache.table();
  const std::int32_t* bonus = table != nullptr ? table->find(query, path) : nullptr;
  return bonus != nullptr ? *bonus : 0;
}

std::int32_t TkxSqliteDictionary::get_long_query_segment_path_bonus(const std::u16string& query_key,
                                                                    const std::u16string& encoded_path) {
  TkxSqliteStore& s = *m_store;
  TkxKeyText query;
  spell_query(query, query_key);
  if (query.view().empty() || trim_view(encoded_path).empty() || !base_models_usable(s)) return 0;
  // Asks the set of pinyins first, which can be loaded alone. A query outside it returns here
  // without the full bonus table being read.
  if (!is_query_path_pinyin(s, query.view())) return 0;
  return s.m_self.get_query_segment_path_bonus(std::u16string(query.view()), encoded_path);
}

std::int32_t TkxSqliteDictionary::get_lm_transition_bonus(const std::u16string& query_key,
                                                          const std::u16string& encoded_path) {
  TkxSqliteStore& s = *m_store;
  TkxKeyText query;
  spell_query(query, query_key);
  const std::u16string_view path = trim_view(encoded_path);
  if (!usable_path_query(query.view(), path) || !base_models_usable(s)) return 0;
  // A query whose statement fails is remembered without bonuses, as one
  // without rows.
  // The held list is read in place.
  std::u16string_view held;
  std::uint32_t count = 0;
  // A hit is settled by walking the packed units up to the matching path, without building the
  // list. A path the query does not have gives 0 here too, and the base is not read.
  if (s.m_paths.m_lm_transition_bonus_cache.find_units(query.view(), held, count))
    return TkxPathBonusCodec::bonus_of(held, count, path);
  const std::u16string query_text(query.view());
  const TkxPathBonusList loaded = load_lm_transition_bonuses(s, query_text);
  s.m_paths.m_lm_transition_bonus_cache.put(query_text, loaded);
  for (const TkxPathBonus& b : loaded)
    if (b.path == path) return b.bonus;
  return 0;
}

bool TkxSqliteDictionary::get_exact_pair_path_evidence(const std::u16string& query_key,
                                                       TkxPairPathEvidenceList& results) {
  TkxSqliteStore& s = *m_store;
  results.clear();
  const std::u16string query = trimmed_ascii_lower(query_key);
  if (query.empty() || !base_models_usable(s)) return false;
  if (cache_get(s.m_paths.m_exact_pair_path_evidence_cache, query, results)) return !results.empty();
  // The third column tells the two tables apart, 1 for a transition row and 0 for a query-path
  // row, which lets one statement fill both weights of an entry.
  if (!prepare_kept_statement(
          s, false, s.m_paths.m_stmt_exact_pair_path_evidence,
          u"SELECT path_text, weight, 1 FROM dict_base_lm_transition WHERE query_pinyin = ?1 "
          u"UNION ALL SELECT path_text, weight, 0 FROM dict_base_query_path WHERE query_pinyin = ?1"))
    return false;
  TkxSqliteConnection& base = *s.m_base_connection;
  TkxSqliteStmt* stmt = s.m_paths.m_stmt_exact_pair_path_evidence;
  base.reset(stmt);
  base.clear_bindings(stmt);
  // Starts as an error so that a failed bind, which skips the loop, is handled like a read that
  // broke off.
  int code = k_sqlite_error;
  if (base.bind_text(stmt, 1, query)) {
    while ((code = base.step(stmt)) == k_sqlite_row) {
      const std::u16string path = trim(base.column_text(stmt, 0));
      const std::int32_t weight = std::max(base.column_int(stmt, 1), 0);
      const bool lm_row = base.column_int(stmt, 2) == 1;
      if (path.empty() || weight == 0 || segment_path_segment_count(path) != 2) continue;
      auto it = std::find_if(results.begin(), results.end(),
                             [&](const TkxPairPathEvidence& e) { return same_text_ascii_ci(e.encoded_path, path); });
      // insert may move the vector's storage, so the iterator it returns replaces the old one. The
      // entry keeps the spelling of the row that made it, and later rows differing only in ASCII
      // case can just raise its weights.
      if (it == results.end()) it = results.insert(results.end(), TkxPairPathEvidence{path, 0, 0});
      std::int32_t& slot = lm_row ? it->lm_transition_weight : it->query_path_weight;
      slot = std::max(slot, weight);
    }
  }
  base.reset(stmt);
  base.clear_bindings(stmt);
  if (code != k_sqlite_done) {
    // A read cut short is not remembered as the query's evidence.
    results.clear();
    return false;
  }
  s.m_paths.m_exact_pair_path_evidence_cache.put(query, results);
  return !results.empty();
}

// Returns the stored penalty reduced by its age, going from the cheapest answer to the dearest:
// the cache, the knowledge that no penalty exists, then the row itself.
std::int32_t TkxSqliteDictionary::get_query_segment_path_penalty(const std::u16string& query_key,
                                                                 const std::u16string& encoded_path) {
  TkxSqliteStore& s = *m_store;
  const std::u16string query = trimmed_ascii_lower(query_key);
  const std::u16string_view path = trim_view(encoded_path);
  if (!usable_path_query(query, path)) return 0;
  if (!ensure_dictionary_ready(s) || !user_usable(s)) return 0;
  const std::u16string key = path_key(query, path);
  std::int32_t penalty = 0;
  if (cache_get(s.m_paths.m_query_path_penalty_cache, key, penalty)) return penalty;
  static constexpr std::u16string_view no_penalties_sql =
      u"SELECT NOT EXISTS (SELECT 1 FROM dict_user_query_path_penalty)";
  if (user_tables_empty(s, s.m_paths.m_query_path_penalties_empty, s.m_paths.m_stmt_query_path_penalties_empty,
                        no_penalties_sql))
    return 0;
  if (!prepare_kept_statement(s, true, s.m_paths.m_stmt_query_path_penalty,
                              u"SELECT penalty, last_used FROM dict_user_query_path_penalty "
                              u"WHERE query_pinyin = ?1 AND path_text = ?2 LIMIT 1"))
    return 0;
  TkxSqliteConnection& user = *s.m_user_connection;
  TkxSqliteStmt* stmt = s.m_paths.m_stmt_query_path_penalty;
  user.reset(stmt);
  user.clear_bindings(stmt);
  int code = k_sqlite_error;
  if (user.bind_text(stmt, 1, query) && user.bind_text(stmt, 2, path)) {
    code = user.step(stmt);
    if (code == k_sqlite_row)
      penalty = decay_by_age(user.column_int64(stmt, 0), user.column_int64(stmt, 1), current_unix_seconds());
  }
  user.reset(stmt);
  user.clear_bindings(stmt);
  // An outcome other than a row or a finished read is an error: it answers 0 but is not cached, so
  // the next call reads again. A missing row is cached as 0.
  if (code != k_sqlite_row && code != k_sqlite_done) return 0;
  s.m_paths.m_query_path_penalty_cache.insert_or_assign(key, penalty);
  return penalty;
}

}  // namespace kx
