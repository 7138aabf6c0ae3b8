// Candidate penalties, removal and clearing.
#include "dictionary/kx_store_penalties.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_learning_sql.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_user_script.h"
#include "dictionary/kx_typed_memory.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_deferred_learning.h"

namespace kx {

namespace {

// A view of exactly one character, so it can be bound as the separator argument of replace()
// without relying on a terminator.
constexpr std::u16string_view k_segment_sep{&kx_segment_path_sep, 1};

// The values and the loaded marks have to go together: a pinyin still marked as loaded but without
// its values would make candidate_penalty cache 0 for a pair that does have a row. Setting the
// empty flag to -1 puts it back to not known.
void clear_penalty_caches(TkxSqliteStore& s) {
  s.m_penalties.m_candidate_penalty_cache.clear();
  s.m_penalties.m_candidate_penalty_pinyin_loaded_cache.clear();
  s.m_penalties.m_context_bonus_cache.clear();
  s.m_penalties.m_candidate_penalties_empty = -1;
}

// Raises the pair's penalty by `step` up to `cap`, or starts it at `step`.
void add_penalty(TkxSqliteConnection& user, const std::u16string& pinyin, const std::u16string& text, std::int32_t step,
                 std::int32_t cap) {
  // The update has to run before the insert. For an existing pair the update raises the row and
  // the insert is ignored; for a new pair the update matches nothing and the insert starts it. The
  // other way round, a new pair would get the step twice. With step 10 and cap 25, repeated calls
  // store 10, 20, 25, 25. The raise works on the stored value, not the aged one, and renewing
  // last_used restarts the ageing.
  run_learning_statement(user,
                         u"UPDATE dict_user_penalty SET penalty = MIN(penalty + ?3, ?4), "
                         u"last_used = strftime('%s','now') WHERE pinyin = ?1 AND text = ?2",
                         pinyin, text, step, cap);
  run_learning_statement(user,
                         u"INSERT OR IGNORE INTO dict_user_penalty(pinyin, text, penalty, last_used) "
                         u"VALUES (?1, ?2, ?3, strftime('%s','now'))",
                         pinyin, text, step);
}

// The separator keeps pairs apart that would otherwise join to the same string, such as "ab" + "c"
// and "a" + "bc". The query choice bonus cache is keyed the same way, so both sides must use this
// function on lowercased, trimmed input.
std::u16string penalty_key(const std::u16string& pinyin, const std::u16string& text) {
  return pinyin + kx_key_sep + text;
}

// The penalty of one pair read directly, both spellings of the pinyin; used
// only when the bulk load could not run.
std::int32_t read_single_penalty(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& letters,
                                 const std::u16string& text) {
  TkxSqliteConnection& user = *s.m_user_connection;
  // LIMIT 1 keeps the row with the larger stored penalty, or the later one on a tie; ageing is
  // applied only after that choice.
  TkxCachedStatement stmt(user,
                          u"SELECT penalty, last_used FROM dict_user_penalty WHERE text = ?2 AND "
                          u"(pinyin = ?1 OR pinyin = ?3) ORDER BY penalty DESC, last_used DESC LIMIT 1");
  // A failed prepare or bind reads as no penalty, the same answer as a missing row.
  if (!stmt.ok() || !user.bind_text(stmt.get(), 1, pinyin) || !user.bind_text(stmt.get(), 2, text) ||
      !user.bind_text(stmt.get(), 3, letters))
    return 0;
  if (user.step(stmt.get()) != k_sqlite_row) return 0;
  return decay_by_age(user.column_int64(stmt.get(), 0), user.column_int64(stmt.get(), 1), current_unix_seconds());
}

}  // namespace

// Reads all rows of one pinyin in a single query, so that further candidates of the same query are
// answered from memory. Both spellings are stored under the key built from `pinyin`, which is the
// one candidate_penalty looks up. Every early return before the mark is set leaves the pinyin
// unloaded, and the caller takes that as the sign to read the pair directly.
void load_candidate_penalties(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& letters) {
  if (s.m_penalties.m_candidate_penalty_pinyin_loaded_cache.count(pinyin) != 0) return;
  if (!user_usable(s)) return;
  TkxSqliteConnection& user = *s.m_user_connection;
  if (!prepare_kept_statement(
          s, true, s.m_penalties.m_stmt_candidate_penalty,
          u"SELECT text, penalty, last_used FROM dict_user_penalty WHERE pinyin = ?1 OR pinyin = ?2"))
    return;
  TkxSqliteStmt* stmt = s.m_penalties.m_stmt_candidate_penalty;
  // The statement is kept between calls, so it is reset before new values are bound; SQLite
  // refuses to bind to a statement that is still being stepped. The same pair of calls at the end
  // stops it from holding a read open while idle.
  user.reset(stmt);
  user.clear_bindings(stmt);
  if (user.bind_text(stmt, 1, pinyin) && user.bind_text(stmt, 2, letters)) {
    // One clock reading for the whole load, so all rows are aged against the same moment.
    const std::int64_t now = current_unix_seconds();
    while (user.step(stmt) == k_sqlite_row) {
      // Trimmed because lookups build their key from trimmed text; a stored text with outer blanks
      // would otherwise never be found.
      const std::u16string text = trim(user.column_text(stmt, 0));
      if (text.empty()) continue;
      // The aged value is what gets cached, so it stays fixed at this moment's age until the cache
      // is cleared.
      const std::int32_t value = decay_by_age(user.column_int64(stmt, 1), user.column_int64(stmt, 2), now);
      // Both spellings of the pinyin may hold a row; the larger counts.
      auto [it, inserted] = s.m_penalties.m_candidate_penalty_cache.try_emplace(penalty_key(pinyin, text), value);
      // If the two spellings give 30 and 12 after ageing, 30 is kept whichever row comes first.
      if (!inserted) it->second = std::max(it->second, value);
    }
    // Set even when no row matched. From then on a text missing from the cache means a penalty of
    // zero, not an unread one.
    s.m_penalties.m_candidate_penalty_pinyin_loaded_cache.insert_or_assign(pinyin, true);
  }
  user.reset(stmt);
  user.clear_bindings(stmt);
}

// Deletes by pinyin and text, and with `all_readings` also by text alone, which reaches rows under
// other pinyins and works with an empty pinyin. A penalty is stored per pinyin, so it can only be
// added when one is given.
void delete_user_entry(TkxSqliteStore& s, std::u16string_view pinyin_in, std::u16string_view text_in,
                       bool add_penalty_flag, bool all_readings) {
  const std::u16string pinyin = ascii_lower(trim_view(pinyin_in));
  const std::u16string text = trim(text_in);
  if (text.empty() || !user_usable(s)) return;
  TkxSqliteConnection& user = *s.m_user_connection;

  clear_penalty_caches(s);
  // Entries for other readings are keyed by pinyins not known here, so both caches are emptied
  // whole; with a single reading, erasing its own keys is enough.
  if (all_readings || pinyin.empty()) {
    s.m_commit_learning.m_query_choice_bonus_cache.clear();
    s.m_commit_learning.m_query_latest_choice_text_cache.clear();
  } else {
    s.m_commit_learning.m_query_choice_bonus_cache.erase(penalty_key(pinyin, text));
    s.m_commit_learning.m_query_latest_choice_text_cache.erase(pinyin);
  }

  if (!pinyin.empty()) {
    run_learning_statement(user, u"DELETE FROM dict_user WHERE pinyin = ?1 AND text = ?2", pinyin, text);
    run_learning_statement(user, u"DELETE FROM dict_user_stats WHERE pinyin = ?1 AND text = ?2", pinyin, text);
    run_learning_statement(user, u"DELETE FROM dict_user_query_latest WHERE query_pinyin = ?1 AND text = ?2", pinyin,
                           text);
    // A segment path whose segments joined spell the text.
    run_learning_statement(user,
                           u"DELETE FROM dict_user_query_path WHERE query_pinyin = ?1 AND "
                           u"replace(path_text, ?2, '') = ?3",
                           pinyin, k_segment_sep, text);
  }
  if (all_readings) {
    run_learning_statement(user, u"DELETE FROM dict_user_literal WHERE text = ?1", text);
    run_learning_statement(user, u"DELETE FROM dict_user WHERE text = ?1", text);
    run_learning_statement(user, u"DELETE FROM dict_user_stats WHERE text = ?1", text);
    run_learning_statement(user, u"DELETE FROM dict_user_query_latest WHERE text = ?1", text);
    // A path made of 中国 and 人 becomes 中国人 once its separators are taken out, so it is deleted with
    // that word however it was cut.
    run_learning_statement(user, u"DELETE FROM dict_user_query_path WHERE replace(path_text, ?1, '') = ?2",
                           k_segment_sep, text);
    // The word is removed from every position of the context tables, as the text that follows and
    // as the text before it, so no remaining row refers to it.
    run_learning_statement(user, u"DELETE FROM dict_user_bigram WHERE text = ?1", text);
    run_learning_statement(user, u"DELETE FROM dict_user_bigram WHERE left_text = ?1", text);
    run_learning_statement(user, u"DELETE FROM dict_user_trigram WHERE text = ?1", text);
    run_learning_statement(user, u"DELETE FROM dict_user_trigram WHERE prev_text = ?1", text);
    run_learning_statement(user, u"DELETE FROM dict_user_trigram WHERE prev_prev_text = ?1", text);
  }
  if (add_penalty_flag && !pinyin.empty()) {
    // Only a text with two to four Han characters is penalised; with one or five the rows are
    // deleted but no penalty is stored.
    const int han = count_han_characters(text);
    if (han >= 2 && han <= 4) add_penalty(user, pinyin, text, k_removed_word_penalty_step, k_removed_word_penalty_cap);
  }
  note_user_data_written(s);
  // Back to not known, since the deletes may or may not have taken the last literal row.
  s.m_literal_user_words_available = -1;
}

void TkxSqliteDictionary::record_candidate_penalty(const std::u16string& pinyin_in, const std::u16string& text_in) {
  TkxSqliteStore& s = *m_store;
  const std::u16string pinyin = ascii_lower(trim_view(pinyin_in));
  const std::u16string text = trim(text_in);
  // A closed store is not reopened for a penalty.
  if (pinyin.empty() || text.empty() || !user_usable(s)) return;
  // The operation carries the arguments as they came in, not the normalised copies. The object
  // lives until the end of the method, so it spans all the writes below. When the write is kept,
  // the method ends before any cache or table is touched.
  const TkxLearningWrite write(s, learning_op(lok_candidate_penalty, pinyin_in, text_in));
  if (write.kept()) return;
  TkxSqliteConnection& user = *s.m_user_connection;
  clear_penalty_caches(s);
  s.m_commit_learning.m_query_choice_bonus_cache.erase(penalty_key(pinyin, text));
  s.m_commit_learning.m_query_latest_choice_text_cache.erase(pinyin);
  // A penalised pair stops being the query's latest choice at once.
  run_learning_statement(user, u"DELETE FROM dict_user_query_latest WHERE query_pinyin = ?1 AND text = ?2", pinyin,
                         text);
  add_penalty(user, pinyin, text, k_candidate_penalty_step, k_candidate_penalty_cap);
  note_user_data_written(s);
}

// Tries the cheapest source first: the cached value, then the check for an empty table, then the
// bulk load of the pinyin, and last a direct read of the pair. Blank input or unusable user data
// gives 0, and nothing is cached for it.
std::int32_t candidate_penalty(TkxSqliteStore& s, std::u16string_view pinyin_in, std::u16string_view text_in) {
  const std::u16string pinyin = ascii_lower(trim_view(pinyin_in));
  const std::u16string text = trim(text_in);
  if (pinyin.empty() || text.empty() || !user_usable(s)) return 0;
  const std::u16string key = penalty_key(pinyin, text);
  std::int32_t value = 0;
  if (cache_get(s.m_penalties.m_candidate_penalty_cache, key, value)) return value;
  const std::u16string letters = pinyin_letter_key(pinyin);
  static constexpr std::u16string_view no_penalties_sql = u"SELECT NOT EXISTS (SELECT 1 FROM dict_user_penalty)";
  // With no penalties stored at all, the load is skipped. The answer is held in the empty flag,
  // which is why writers must call clear_penalty_caches: otherwise a first penalty would go
  // unseen.
  if (user_tables_empty(s, s.m_penalties.m_candidate_penalties_empty, s.m_penalties.m_stmt_candidate_penalties_empty,
                        no_penalties_sql))
    return 0;
  load_candidate_penalties(s, pinyin, letters);
  if (cache_get(s.m_penalties.m_candidate_penalty_cache, key, value)) return value;
  // The pinyin was loaded and this text had no row. Storing the zero lets the next lookup end at
  // the first cache check.
  if (s.m_penalties.m_candidate_penalty_pinyin_loaded_cache.count(pinyin) != 0) {
    s.m_penalties.m_candidate_penalty_cache.insert_or_assign(key, 0);
    return 0;
  }
  // Reached only when the load did not complete. The pinyin stays unmarked, so a lookup of another
  // text under it tries the bulk load again.
  value = read_single_penalty(s, pinyin, letters, text);
  s.m_penalties.m_candidate_penalty_cache.insert_or_assign(key, value);
  return value;
}

std::int32_t TkxSqliteDictionary::get_candidate_penalty(const std::u16string& pinyin, const std::u16string& text) {
  TkxSqliteStore& s = *m_store;
  // Blank input is answered before the store is made ready, which candidate_penalty does not do by
  // itself.
  if (trim_view(pinyin).empty() || trim_view(text).empty()) return 0;
  if (!ensure_dictionary_ready(s)) return 0;
  return candidate_penalty(s, pinyin, text);
}

// Removes the word under all readings, along with the stored texts that convert to it when the
// user script is enabled. Each removed text is also penalised under the given pinyin, within the
// limits delete_user_entry sets.
void TkxSqliteDictionary::remove_user_entry(const std::u16string& pinyin, const std::u16string& text_in) {
  TkxSqliteStore& s = *m_store;
  const std::u16string text = trim(text_in);
  if (text.empty()) return;
  if (!ensure_dictionary_ready(s) || !user_usable(s)) return;
  const TkxLearningWrite write(s, learning_op(lok_remove_entry, pinyin, text_in));
  if (write.kept()) return;
  std::vector<std::u16string> texts{text};
  if (s.m_user_script.enabled()) {
    // The same word may be stored in the other script under any reading.
    TkxSqliteConnection& user = *s.m_user_connection;
    // The rows are collected first and the statement's scope is closed before the deletes, so no
    // read is still running on tables that are about to change. UNION drops pairs that occur in
    // more than one table.
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    {
      TkxCachedStatement stmt(user,
                              u"SELECT pinyin, text FROM dict_user UNION SELECT pinyin, text FROM dict_user_literal "
                              u"UNION SELECT pinyin, text FROM dict_user_stats");
      if (stmt.ok()) {
        while (user.step(stmt.get()) == k_sqlite_row)
          rows.emplace_back(user.column_text(stmt.get(), 0), user.column_text(stmt.get(), 1));
      }
    }
    for (const auto& [row_pinyin, row_text] : rows) {
      // Skips texts already chosen, including the same text under another reading. A text that did
      // not match is tried again with its next reading, because the conversion also takes the
      // pinyin.
      if (std::find(texts.begin(), texts.end(), row_text) != texts.end()) continue;
      if (to_user_script_text(s, row_pinyin, row_text) == text) texts.push_back(row_text);
    }
  }
  for (const std::u16string& t : texts) delete_user_entry(s, pinyin, t, true, true);
}

// Empties the user tables in one transaction: either all of them are cleared and the result is
// true, or the rows stay and it is false. The state held in memory is reset only after the commit.
bool TkxSqliteDictionary::clear_user_dictionary() {
  TkxSqliteStore& s = *m_store;
  if (!ensure_dictionary_ready(s) || !user_usable(s)) return false;
  // A pending learning batch must end before BEGIN, since SQLite does not allow a transaction
  // inside another. Its rows would be deleted anyway.
  rollback_learning_batch();
  finalize_user_statements(s);
  TkxSqliteConnection& user = *s.m_user_connection;
  s.m_user_command_found_lock = false;
  // IMMEDIATE asks for the write lock at once, so another writer is met here, before anything has
  // been deleted.
  if (!user.exec(u"BEGIN IMMEDIATE TRANSACTION;")) {
    // The low byte of an extended SQLite code is its primary code: 517, a form of busy, gives 5,
    // plain busy. Without the mask such forms would not be reported as a lock.
    const int code = user.last_result() & 0xFF;
    s.m_user_command_found_lock = code == k_sqlite_busy || code == k_sqlite_locked;
    return false;
  }
  // COMMIT has to stay last, so that a failed commit takes the same rollback path as a failed
  // delete; a table added to this list belongs before it. Deleting the sqlite_sequence row
  // restarts the automatic ids of dict_user.
  static constexpr std::u16string_view k_clear_statements[] = {
      u"DELETE FROM dict_user;",
      u"DELETE FROM dict_user_literal;",
      u"DELETE FROM dict_user_stats;",
      u"DELETE FROM dict_user_fuzzy_choice;",
      u"DELETE FROM dict_user_query_latest;",
      u"DELETE FROM dict_user_context_query_choice;",
      u"DELETE FROM dict_user_completion_feedback;",
      u"DELETE FROM dict_user_long_completion_feedback;",
      u"DELETE FROM dict_user_typed_gram;",
      u"DELETE FROM dict_user_penalty;",
      u"DELETE FROM dict_user_bigram;",
      u"DELETE FROM dict_user_trigram;",
      u"DELETE FROM dict_user_query_path;",
      u"DELETE FROM dict_user_query_path_penalty;",
      u"DELETE FROM sqlite_sequence WHERE name = 'dict_user';",
      u"COMMIT;",
  };
  for (std::u16string_view sql : k_clear_statements) {
    if (!user.exec(sql)) {
      user.exec(u"ROLLBACK;");
      clear_user_derived_caches(s);
      return false;
    }
  }
  // The tables are now empty, so each countdown to pruning starts over from 64.
  s.m_bigram_prune_countdown = 64;
  s.m_trigram_prune_countdown = 64;
  s.m_query_path_prune_countdown = 64;
  s.m_query_path_penalty_prune_countdown = 64;
  s.m_context_query_choice_prune_countdown = 64;
  if (!s.m_user_db_path.empty()) shared_typed_memory(s.m_user_db_path)->clear();
  // Learning kept from before the clear must not come back after it.
  discard_deferred_learning(s);
  note_user_data_written(s);
  // Zero rather than -1: the literal table was just emptied, so the answer is known.
  s.m_literal_user_words_available = 0;
  return true;
}

}  // namespace kx

namespace kx {

namespace {

// Both caches of penalties and what was computed from them.
void forget_penalty_caches(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& text) {
  clear_penalty_caches(s);
  // Path penalties are dropped whole, since one text can have many paths and the key here names
  // only a pair. The two erases below match only if the caller has already normalised the pinyin.
  s.m_paths.m_query_path_penalty_cache.clear();
  s.m_paths.m_query_path_penalties_empty = -1;
  s.m_commit_learning.m_query_choice_bonus_cache.erase(penalty_key(pinyin, text));
  s.m_commit_learning.m_query_latest_choice_text_cache.erase(pinyin);
}

// Any failure counts as no row, so a caller that deletes only what it finds skips the entry.
bool row_exists(TkxSqliteConnection& user, std::u16string_view sql, const std::u16string& a, const std::u16string& b) {
  TkxSqliteStatement stmt(user, sql);
  return stmt.ok() && user.bind_text(stmt.get(), 1, a) && user.bind_text(stmt.get(), 2, b) &&
         user.step(stmt.get()) == k_sqlite_row;
}

}  // namespace

// Looks for a row in either penalty table first, and opens a learning write only if there is one.
// Both spellings of the pinyin are covered because loading takes the larger of the two: a row left
// under the other spelling would keep the text penalised.
void TkxSqliteDictionary::clear_committed_penalties(const std::u16string& pinyin_in, const std::u16string& text_in) {
  TkxSqliteStore& s = *m_store;
  const std::u16string pinyin = ascii_lower(trim_view(pinyin_in));
  const std::u16string text = trim(text_in);
  if (pinyin.empty() || text.empty() || !user_usable(s)) return;
  TkxSqliteConnection& user = *s.m_user_connection;
  const std::u16string letters = pinyin_letter_key(pinyin);
  // Nothing to write (and no user-data change) when nothing is penalised.
  bool any = false;
  {
    TkxSqliteStatement stmt(user, u"SELECT 1 FROM dict_user_penalty WHERE (pinyin = ?1 OR pinyin = ?2) AND text = ?3");
    any = stmt.ok() && user.bind_text(stmt.get(), 1, pinyin) && user.bind_text(stmt.get(), 2, letters) &&
          user.bind_text(stmt.get(), 3, text) && user.step(stmt.get()) == k_sqlite_row;
  }
  {
    // Matches by the joined text, so a penalty on the path 你 + 好 is found when 你好 is committed.
    TkxSqliteStatement stmt(user,
                            u"SELECT 1 FROM dict_user_query_path_penalty WHERE (query_pinyin = ?1 OR "
                            u"query_pinyin = ?2) AND replace(path_text, ?3, '') = ?4");
    any = any || (stmt.ok() && user.bind_text(stmt.get(), 1, pinyin) && user.bind_text(stmt.get(), 2, letters) &&
                  user.bind_text(stmt.get(), 3, k_segment_sep) && user.bind_text(stmt.get(), 4, text) &&
                  user.step(stmt.get()) == k_sqlite_row);
  }
  if (!any) return;
  const TkxLearningWrite write(s, learning_op(lok_clear_committed_penalties, pinyin_in, text_in));
  if (write.kept()) return;
  // Cached values must not outlive the rows deleted below, or the text would still be ranked with
  // its old penalty.
  forget_penalty_caches(s, pinyin, text);
  run_learning_statement(user, u"DELETE FROM dict_user_penalty WHERE (pinyin = ?1 OR pinyin = ?2) AND text = ?3",
                         pinyin, letters, text);
  // Every way of cutting the text into segments.
  run_learning_statement(user,
                         u"DELETE FROM dict_user_query_path_penalty WHERE (query_pinyin = ?1 OR query_pinyin = ?2) "
                         u"AND replace(path_text, ?3, '') = ?4",
                         pinyin, letters, k_segment_sep, text);
  note_user_data_written(s);
}

// Lists pair penalties first, then path penalties, each newest first. A false result can come
// after the first group was already added, so `entries` is complete only when the result is true.
bool TkxSqliteDictionary::export_candidate_penalties(std::vector<TkxCandidatePenaltyEntry>& entries) {
  entries.clear();
  TkxSqliteStore& s = *m_store;
  if (!ensure_dictionary_ready(s) || !user_usable(s)) return false;
  TkxSqliteConnection& user = *s.m_user_connection;
  const std::int64_t now = current_unix_seconds();
  static constexpr std::u16string_view k_queries[] = {
      u"SELECT pinyin, text, penalty, last_used FROM dict_user_penalty ORDER BY last_used DESC, pinyin, text",
      u"SELECT query_pinyin, path_text, penalty, last_used FROM dict_user_query_path_penalty "
      u"ORDER BY last_used DESC, query_pinyin, path_text",
  };
  // The index doubles as the kind: 1 must remain the path query, as `entry.path` is set from it.
  for (std::size_t kind = 0; kind < 2; ++kind) {
    TkxSqliteStatement stmt(user, k_queries[kind]);
    if (!stmt.ok()) return false;
    while (user.step(stmt.get()) == k_sqlite_row) {
      TkxCandidatePenaltyEntry entry;
      entry.pinyin = user.column_text(stmt.get(), 0);
      entry.text = user.column_text(stmt.get(), 1);
      // The penalty is given as aged to now, not as stored, and a row is listed however far it has
      // decayed.
      entry.penalty = decay_by_age(user.column_int64(stmt.get(), 2), user.column_int64(stmt.get(), 3), now);
      entry.path = kind == 1;
      if (!trim_view(entry.pinyin).empty() && !trim_view(entry.text).empty()) entries.push_back(std::move(entry));
    }
  }
  return true;
}

// Deletes the listed entries in one batch. Only the spelling given in each entry is matched,
// unlike clear_committed_penalties, so the other spelling needs an entry of its own. True with
// `removed` at 0 means that none of the entries was found.
bool TkxSqliteDictionary::remove_candidate_penalties(const std::vector<TkxCandidatePenaltyEntry>& entries,
                                                     std::int32_t& removed) {
  removed = 0;
  TkxSqliteStore& s = *m_store;
  if (!ensure_dictionary_ready(s) || !user_usable(s)) return false;
  if (!begin_user_command_batch(s)) return false;
  TkxSqliteConnection& user = *s.m_user_connection;
  for (const TkxCandidatePenaltyEntry& entry : entries) {
    const std::u16string pinyin = ascii_lower(trim_view(entry.pinyin));
    // A path text is compared whole with the stored path_text, so it is passed on unchanged; a
    // plain text is trimmed as it is when recorded.
    const std::u16string text = entry.path ? entry.text : trim(entry.text);
    if (pinyin.empty() || trim_view(text).empty()) continue;
    const std::u16string_view find =
        entry.path ? u"SELECT 1 FROM dict_user_query_path_penalty WHERE query_pinyin = ?1 AND path_text = ?2"
                   : u"SELECT 1 FROM dict_user_penalty WHERE pinyin = ?1 AND text = ?2";
    // Checking first keeps `removed` to entries that were really there. An entry listed twice
    // counts once, because the second check already sees the first delete.
    if (!row_exists(user, find, pinyin, text)) continue;
    run_learning_statement(user,
                           entry.path
                               ? u"DELETE FROM dict_user_query_path_penalty WHERE query_pinyin = ?1 AND path_text = ?2"
                               : u"DELETE FROM dict_user_penalty WHERE pinyin = ?1 AND text = ?2",
                           pinyin, text);
    forget_penalty_caches(s, pinyin, text);
    ++removed;
  }
  // Runs even when nothing was removed, since the batch was opened before the loop and must be
  // closed.
  commit_learning_batch();
  if (removed > 0) note_user_data_written(s);
  return true;
}

}  // namespace kx
