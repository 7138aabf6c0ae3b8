// Commit learning and choice bonuses.
#include "dictionary/kx_store_commit_learning.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_learning_sql.h"
#include "dictionary/kx_store_learning_suppression.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_maintenance.h"
#include "dictionary/kx_store_penalties.h"
#include "dictionary/kx_store_place_alias.h"
#include "dictionary/kx_store_single_chars.h"
#include "dictionary/kx_store_user_script.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_deferred_learning.h"

namespace kx {

namespace {

// Pairs chosen twice within this span, the last time within it too, count
// as being chosen repeatedly.
constexpr std::int64_t k_repeat_window_seconds = 7200;
// If none of these newest statistics rows passes the checks, the query has no latest choice, even
// when an older row would pass.
constexpr std::int32_t k_latest_choice_fallback_rows = 16;

// ensure_dictionary_ready and a usable user database.
bool store_ready(TkxSqliteStore& s) { return ensure_dictionary_ready(s) && user_usable(s); }

// now minus then, 0 when negative; only meaningful when both are positive.
std::int64_t age_of(std::int64_t then, std::int64_t now) { return std::max<std::int64_t>(0, now - then); }
// A time of 0 or less counts as unknown. recency_points then gives no points, while the age limits
// further down treat such a row as not too old.
bool has_age(std::int64_t then, std::int64_t now) { return then > 0 && now > 0; }

// The separator keeps pairs apart: joined bare, "ab" with "c" and "a" with "bc" would share one
// cache entry.
std::u16string pair_key(const std::u16string& query, const std::u16string& text) { return query + kx_key_sep + text; }

// A kept statement reset and unbound before and after one use.
class TkxKeptStatementUse {
 public:
  // The user connection is dereferenced here, so callers check user_usable first. The statement is
  // prepared while m_ok is initialised, and m_stmt reads the kept statement after that.
  TkxKeptStatementUse(TkxSqliteStore& s, TkxKeptStatement& stmt, std::u16string_view sql)
      : m_db(*s.m_user_connection), m_ok(prepare_kept_statement(s, true, stmt, sql)), m_stmt(stmt) {
    if (m_ok) {
      m_db.reset(m_stmt);
      m_db.clear_bindings(m_stmt);
    }
  }
  // A statement that has returned a row keeps its read open in SQLite until it is reset, so a use
  // should end as soon as its columns are read. Clearing the bindings keeps this use's values out
  // of the next one.
  ~TkxKeptStatementUse() {
    if (m_ok) {
      m_db.reset(m_stmt);
      m_db.clear_bindings(m_stmt);
    }
  }
  // A copy would reset the shared statement a second time, possibly in the middle of another use.
  TkxKeptStatementUse(const TkxKeptStatementUse&) = delete;
  TkxKeptStatementUse& operator=(const TkxKeptStatementUse&) = delete;

  bool ok() const { return m_ok; }
  TkxSqliteStmt* get() const { return m_stmt; }
  TkxSqliteConnection& db() const { return m_db; }

 private:
  // Members are initialised in this order, whatever the constructor lists. m_stmt has to stay
  // after m_ok, or it would take the statement's value from before the preparation.
  TkxSqliteConnection& m_db;
  bool m_ok;
  TkxSqliteStmt* m_stmt;
};

// The three tests a remembered choice must pass to be offered as the
// query's latest choice.
bool latest_choice_acceptable(TkxSqliteStore& s, const std::u16string& query, const std::u16string& text,
                              std::int32_t commit_count) {
  // The reading is tested for full pinyin only; raw input keys and unfinished pinyin share the
  // latest-choice table and pass this step.
  if (is_full_pinyin_query(query) && !is_valid_text_reading(s, query, text)) return false;
  if (candidate_penalty(s, query, text) > 0) return false;
  return !is_rare_single_char_reading(s, query, text, commit_count);
}

// The limit counts UTF-16 units, so a character beyond the BMP takes two. The writer and the
// lookup both ask here, so a suffix that is too long is neither stored nor searched for.
bool is_context_suffix_usable(const std::u16string& suffix) {
  return !suffix.empty() && suffix.size() <= k_context_suffix_max_units;
}

// Limits are inclusive: an age of exactly one day still earns 220, one second more earns 120. A
// last use later than now has age 0 and earns 220 as well.
std::int32_t recency_points(std::int64_t last_used, std::int64_t now) {
  if (!has_age(last_used, now)) return 0;
  const std::int64_t age = age_of(last_used, now);
  if (age <= kx_age_1_day) return 220;
  if (age <= kx_age_3_days) return 120;
  if (age <= kx_age_7_days) return 64;
  if (age <= kx_age_30_days) return 28;
  return 0;
}

// The bonus formula of a pair committed c times, last at last_used.
std::int32_t commit_choice_bonus(int han_count, std::int64_t c, std::int64_t last_used, std::int64_t now) {
  // The sums are done in 64 bits so that a large commit count cannot overflow before the cap is
  // applied.
  const std::int64_t r = recency_points(last_used, now);
  const std::int64_t recency_score = user_entry_recency_score(c, last_used, now);
  std::int64_t bonus = 0;
  if (han_count >= 2) {
    // Three commits, the last within a day: 56 * 3 + 220 + 40 = 428, and the two extras of 56 and
    // 32 make it 516.
    bonus = 56 * c + r + 40;
    if (c >= 2 && r >= 120) bonus += 56;
    if (c >= 3 && r >= 64) bonus += 32;
    // A third of the recency score is a floor, and the cap is applied after it, so the cap wins
    // when both would act.
    bonus = std::min<std::int64_t>(std::max(bonus, recency_score / 3), k_query_choice_bonus_cap);
  } else {
    // Two commits of a single character, the last within a day: 34 * 2 + 220 + 10 = 298, plus 18
    // is 316. Four commits give 366 + 18 + 28 = 412.
    bonus = 34 * c + r + 10;
    if (c >= 2) bonus += 18;
    if (c >= 4) bonus += 28;
    bonus = std::min<std::int64_t>(std::max(bonus, recency_score / 2), k_single_char_query_choice_bonus_cap);
  }
  return static_cast<std::int32_t>(std::max<std::int64_t>(bonus, 0));
}

// Reads the last two commit times of a pair, both 0 when it has no statistics row. That empty
// result is cached too, so a pair without a row does not cost a query at each call.
TkxRecentChoiceTimes recent_choice_times(TkxSqliteStore& s, const std::u16string& query, const std::u16string& text) {
  const std::u16string key = pair_key(query, text);
  TkxRecentChoiceTimes times;
  if (user_choices_empty(s)) return times;
  if (cache_get(s.m_commit_learning.m_recent_choice_times_cache, key, times)) return times;
  TkxKeptStatementUse use(
      s, s.m_commit_learning.m_stmt_recent_choice_times,
      u"SELECT last_used, previous_used FROM dict_user_stats WHERE pinyin = ?1 AND text = ?2 LIMIT 1");
  // Returning here and after a failed bind skips the cache, so the next call tries the read again.
  if (!use.ok()) return times;
  TkxSqliteConnection& db = use.db();
  // The row is looked up under the text's storage form, while the cache key keeps the text as the
  // caller gave it.
  if (!db.bind_text(use.get(), 1, query) ||
      !db.bind_text(use.get(), 2, to_user_storage_text(s, u"dict_user_stats", query, text)))
    return times;
  if (db.step(use.get()) == k_sqlite_row) {
    times.last_used = db.column_int64(use.get(), 0);
    times.previous_used = db.column_int64(use.get(), 1);
  }
  s.m_commit_learning.m_recent_choice_times_cache.insert_or_assign(key, times);
  return times;
}

// True when the pair is the query's latest choice, earns a bonus, and was committed twice in close
// succession and recently. With commits at 1000 and 5000 it holds at 12000 (gap 4000, age 7000)
// and fails at 12201 (age 7201).
bool recent_repeated_query_choice(TkxSqliteStore& s, const std::u16string& query, const std::u16string& text) {
  if (query.empty() || text.empty() || !user_usable(s)) return false;
  if (!same_text_ascii_ci(query_latest_choice_text_unfiltered(s, query), text)) return false;
  // This has to be the unfiltered bonus: the filtered getter asks
  // is_unrepeated_single_char_choice, which calls back into this function and would recurse
  // without end for a single character.
  if (query_choice_bonus_unfiltered(s, query, text) <= 0) return false;
  const TkxRecentChoiceTimes times = recent_choice_times(s, query, text);
  const std::int64_t now = current_unix_seconds();
  // A previous_used of 0 means no earlier commit is recorded, so one choice alone does not count
  // as repeated.
  return times.previous_used > 0 && times.last_used >= times.previous_used &&
         times.last_used - times.previous_used <= k_repeat_window_seconds &&
         now - times.last_used <= k_repeat_window_seconds;
}

// Sets the query's latest choice (pinyin query or raw input key).
void write_latest_choice(TkxSqliteConnection& user, const std::u16string& query, const std::u16string& text) {
  // The update does nothing when the query has no row yet, and the insert after it is ignored when
  // there is one. This relies on query_pinyin being unique in the table.
  run_learning_statement(user,
                         u"UPDATE dict_user_query_latest SET text = ?2, last_used = strftime('%s','now') "
                         u"WHERE query_pinyin = ?1",
                         query, text);
  run_learning_statement(user,
                         u"INSERT OR IGNORE INTO dict_user_query_latest(query_pinyin, text, last_used) "
                         u"VALUES (?1, ?2, strftime('%s','now'))",
                         query, text);
}

// One pair merged from the word table and the statistics table. The weight is 0 when only
// statistics exist, the commit count is 0 when only the word exists.
struct TkxLearnedPair {
  std::u16string pinyin;
  std::u16string text;
  std::int32_t weight = 0;
  std::int32_t commit_count = 0;
  std::int64_t last_used = 0;
};

// Each half of the union fills the column it lacks with 0, and MAX merges the halves. A word of
// weight 3 used at 100 and statistics of 5 commits used at 200 become weight 3, count 5, last used
// 200. If the statement cannot be prepared the list is empty and pruning removes nothing.
std::vector<TkxLearnedPair> read_learned_pairs(TkxSqliteConnection& user) {
  std::vector<TkxLearnedPair> pairs;
  TkxCachedStatement stmt(
      user,
      u"SELECT pinyin, text, MAX(user_weight), MAX(commit_count), MAX(last_used) FROM (SELECT pinyin, text, "
      u"weight AS user_weight, 0 AS commit_count, last_used FROM dict_user UNION ALL SELECT pinyin, text, "
      u"0 AS user_weight, commit_count, last_used FROM dict_user_stats) GROUP BY pinyin, text");
  if (!stmt.ok()) return pairs;
  while (user.step(stmt.get()) == k_sqlite_row) {
    pairs.push_back({user.column_text(stmt.get(), 0), user.column_text(stmt.get(), 1), user.column_int(stmt.get(), 2),
                     user.column_int(stmt.get(), 3), user.column_int64(stmt.get(), 4)});
  }
  return pairs;
}

// A context's query choice as the table keys it: the suffix and the text
// trimmed, the query in lower case.
struct TkxContextQueryChoiceKey {
  // The callers unpack these by position into three names of the same type, so reordering the
  // fields would swap the values without a compile error.
  std::u16string suffix, query, text;
};
TkxContextQueryChoiceKey context_query_choice_key(const std::u16string& context_suffix, const std::u16string& query_key,
                                                  const std::u16string& candidate_text) {
  // The recorder and the lookup both build their key here; a normalisation done on one side only
  // would leave stored rows unfindable.
  return {trim(context_suffix), trimmed_ascii_lower(query_key), trim(candidate_text)};
}

}  // namespace

// Finds a full reading for a single character typed with unfinished pinyin, by taking the heaviest
// base reading that begins with the typed letters. For "zho" and 中 it yields "zhong" if the base
// holds that reading. False leaves the reading empty.
bool complete_single_char_reading(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& text,
                                  std::u16string& reading) {
  reading.clear();
  const std::u16string key = pinyin_letter_key(pinyin);
  // A query that is already full pinyin needs no completion, so it is answered with false rather
  // than with itself.
  if (key.empty() || is_full_pinyin_query(key)) return false;
  const std::u16string character = trim(text);
  if (count_han_characters(character) != 1 || !s.m_base_ready || !s.m_base_connection) return false;
  TkxSqliteConnection& base = *s.m_base_connection;
  // The half-open range from the key to its upper bound selects the readings that begin with the
  // key. Ordering by weight makes the first usable row the heaviest one, and 16 rows bound the
  // search.
  TkxCachedStatement stmt(base,
                          u"SELECT pinyin FROM dict_base WHERE text = ?1 AND comment = '' AND pinyin >= ?2 AND "
                          u"pinyin < ?3 ORDER BY weight DESC LIMIT 16");
  if (!stmt.ok() || !base.bind_text(stmt.get(), 1, character) || !base.bind_text(stmt.get(), 2, key) ||
      !base.bind_text(stmt.get(), 3, pinyin_prefix_upper_bound(key)))
    return false;
  while (base.step(stmt.get()) == k_sqlite_row) {
    const std::u16string candidate = pinyin_letter_key(base.column_text(stmt.get(), 0));
    // The candidate has to be longer than the typed key and full pinyin itself; a row that is just
    // another unfinished form is passed over.
    if (candidate.size() > key.size() && is_full_pinyin_query(candidate)) {
      reading = candidate;
      return true;
    }
  }
  return false;
}

// Learns one committed pair in up to three places: statistics and the query's latest choice for
// any pair that passes the first checks, and the user word table for the narrower set tested near
// the end. Invalid readings are deleted instead of learned.
void learn_commit_choice(TkxSqliteStore& s, const std::u16string& pinyin_in, const std::u16string& text,
                         bool explicit_choice, bool short_phrase) {
  std::u16string pinyin = trimmed_ascii_lower(pinyin_in);
  if (pinyin.empty() || text.empty() || !is_one_to_ten_han_chars(text) || !store_ready(s)) return;
  // Literal words are learned by their own writer.
  if (s.m_self.is_literal_user_entry(pinyin, text)) return;
  // This comes before the reading checks so that the path which deletes an invalid pair and
  // returns also leaves no derived answers behind from before the deletion.
  clear_user_derived_caches(s);

  // Pinyin that is not full is still learned. A single character moves to its completed reading
  // where one is found; other pairs keep the typed key and get no word row.
  bool full = is_full_pinyin_query(pinyin);
  if (!full) {
    std::u16string reading;
    if (complete_single_char_reading(s, pinyin, text, reading)) {
      pinyin = reading;
      full = true;
    }
  }
  // An invalid reading may have been stored earlier, so the commit removes that entry rather than
  // just skipping the write.
  if (full && !is_valid_text_reading(s, pinyin, text)) {
    delete_user_entry(s, pinyin, text, false, false);
    return;
  }
  const int han = count_han_characters(text);
  // Here the commit is only ignored; rows of this kind that are already stored are deleted by
  // prune_user_entries.
  if (full && han == 1 && !s.m_self.single_char_matches_pinyin(pinyin, text)) return;

  const bool base = s.m_self.is_base_entry(pinyin, text);
  // A word the user entered explicitly is exempt from the particle and suppression tests below,
  // but not from the place-alias test.
  const bool kept_word = han >= 2 && han <= 4 && is_explicit_user_entry(s, pinyin, text);
  const bool particle = full && !short_phrase && !kept_word && is_particle_phrase(s, pinyin, text);
  const bool alias = full && low_evidence_admin_place_alias(s, pinyin, text, u"", 0, 0);
  // Dropping concerns the word row alone: the statistics and the latest choice are written all the
  // same. An explicit choice skips just the suppression test.
  const bool drop =
      particle || alias || (full && !explicit_choice && !kept_word && suppress_exact_query_learning(s, pinyin, text));

  TkxSqliteConnection& user = *s.m_user_connection;
  const std::u16string stats_text = to_user_storage_text(s, u"dict_user_stats", pinyin, text);
  // With its penalty left in place the pair would still be refused as latest choice and get a
  // bonus of 0, however often it is committed.
  run_learning_statement(user, u"DELETE FROM dict_user_penalty WHERE pinyin = ?1 AND text = ?2", pinyin, text);
  // SQL evaluates the right-hand sides against the old row, so previous_used receives the time of
  // the commit before this one. recent_repeated_query_choice depends on that gap.
  run_learning_statement(user,
                         u"UPDATE dict_user_stats SET commit_count = commit_count + 1, previous_used = last_used, "
                         u"last_used = strftime('%s','now') WHERE pinyin = ?1 AND text = ?2",
                         pinyin, stats_text);
  // Takes effect for the pair's first commit; when the update above found a row, this insert is
  // ignored and the count is not touched again.
  run_learning_statement(user,
                         u"INSERT OR IGNORE INTO dict_user_stats(pinyin, text, commit_count, last_used) "
                         u"VALUES (?1, ?2, 1, strftime('%s','now'))",
                         pinyin, stats_text);
  write_latest_choice(user, pinyin, text);

  const std::u16string word_text = to_user_storage_text(s, u"dict_user", pinyin, text);
  // Words need a full reading and two to four Han characters. Base entries are left to their
  // statistics, since the base already offers them. The delete also clears a word row learned
  // before the pair stopped qualifying.
  if (han < 2 || han > 4 || drop || !full || base) {
    run_learning_statement(user, u"DELETE FROM dict_user WHERE pinyin = ?1 AND text = ?2", pinyin, word_text);
  } else {
    // Same pairing as for the statistics: a known word gains 1 in weight, a new one starts at 1.
    run_learning_statement(user,
                           u"UPDATE dict_user SET weight = weight + 1, last_used = strftime('%s','now') "
                           u"WHERE pinyin = ?1 AND text = ?2",
                           pinyin, word_text);
    run_learning_statement(user,
                           u"INSERT OR IGNORE INTO dict_user(pinyin, text, weight, last_used) "
                           u"VALUES (?1, ?2, 1, strftime('%s','now'))",
                           pinyin, word_text);
  }
  note_user_data_written(s);
}

// Tests each learned pair against the rules in turn, and the first branch that matches decides.
// The order matters because the place-alias branch keeps the statistics, while the others go
// through delete_user_entry.
void prune_user_entries(TkxSqliteStore& s) {
  if (!user_usable(s)) return;
  TkxSqliteConnection& user = *s.m_user_connection;
  // Read whole before deleting: a deletion under every reading may remove
  // rows the scan has not reached yet, and those are then tested as read.
  for (const TkxLearnedPair& row : read_learned_pairs(user)) {
    const std::u16string& p = row.pinyin;
    const std::u16string& t = row.text;
    // An entry of the other script is judged in that script's store.
    if (to_user_script_text(s, p, t) != t) continue;
    const bool full = !p.empty() && is_full_pinyin_query(p);
    if (full && !is_valid_text_reading(s, p, t)) {
      delete_user_entry(s, p, t, false, false);
    } else if (full && count_han_characters(t) == 1 && !s.m_self.single_char_matches_pinyin(p, t)) {
      delete_user_entry(s, p, t, false, false);
    } else if (row.last_used <= 0 && suppress_exact_query_learning(s, p, t)) {
      // Suppression removes only pairs with no recorded time of use; a pair with a last use goes
      // on to the later tests.
      delete_user_entry(s, p, t, false, false);
    } else if (low_evidence_admin_place_alias(s, p, t, u"", 0, 0)) {
      // The statistics stay: only the word stops being offered.
      if (run_learning_statement(user, u"DELETE FROM dict_user WHERE pinyin = ?1 AND text = ?2", p, t) == k_sqlite_done)
        note_user_data_written(s);
    } else if (is_low_evidence_learned_entry(s, p, t, row.commit_count, row.weight)) {
      delete_user_entry(s, p, t, false, false);
    } else if (row.last_used <= 0 && is_weak_char_by_char_phrase(s, p, t, row.commit_count, row.weight)) {
      delete_user_entry(s, p, t, false, true);
    }
  }
}

bool user_choices_empty(TkxSqliteStore& s) {
  // Measured once, not at every call (the flag is known at almost every one).
  static constexpr std::u16string_view sql =
      u"SELECT NOT (EXISTS (SELECT 1 FROM dict_user_stats) OR EXISTS (SELECT 1 FROM "
      u"dict_user_query_latest) OR EXISTS (SELECT 1 FROM dict_user_context_query_choice))";
  TkxCommitLearningState& m = s.m_commit_learning;
  // A negative flag means the tables have not been measured yet. With no usable database the
  // answer is then false, meaning not known to be empty, and callers continue with their own
  // handling.
  if (m.m_user_choices_empty.value() < 0 && !user_usable(s)) return false;
  return user_tables_empty(s, m.m_user_choices_empty, m.m_stmt_user_choices_empty, sql);
}

// Prefers the stored latest choice and falls back to the newest acceptable commit when that choice
// is absent, over 180 days old or refused. The single-character repeat filter is left to the
// public getter.
std::u16string query_latest_choice_text_unfiltered(TkxSqliteStore& s, const std::u16string& query_in) {
  const std::u16string query = trimmed_ascii_lower(query_in);
  if (query.empty() || !user_usable(s)) return {};
  if (user_choices_empty(s)) return {};
  std::u16string answer;
  if (cache_get(s.m_commit_learning.m_query_latest_choice_text_cache, query, answer)) return answer;
  const std::int64_t now = current_unix_seconds();
  bool has_row = false;
  std::u16string latest_text;
  std::int64_t latest_used = 0;
  std::int32_t latest_count = 0;
  {
    // The left join keeps raw input choices, which have no statistics row, with a commit count of
    // 0. The block ends the use of the statement before the acceptance tests run queries of their
    // own.
    TkxKeptStatementUse use(s, s.m_commit_learning.m_stmt_query_latest_choice_text,
                            u"SELECT l.text, l.last_used, COALESCE(s.commit_count, 0) FROM dict_user_query_latest l "
                            u"LEFT JOIN dict_user_stats s ON s.pinyin = l.query_pinyin AND s.text = l.text "
                            u"WHERE l.query_pinyin = ?1 LIMIT 1");
    if (use.ok() && use.db().bind_text(use.get(), 1, query) && use.db().step(use.get()) == k_sqlite_row) {
      has_row = true;
      latest_text = trim(use.db().column_text(use.get(), 0));
      latest_used = use.db().column_int64(use.get(), 1);
      latest_count = use.db().column_int(use.get(), 2);
    }
  }
  bool found = false;
  if (has_row) {
    const std::u16string text = to_user_script_text(s, query, latest_text);
    // A row without a usable time is not treated as old.
    const bool too_old = has_age(latest_used, now) && age_of(latest_used, now) > kx_age_180_days;
    if (!too_old && !text.empty() && latest_choice_acceptable(s, query, text, latest_count)) {
      answer = text;
      found = true;
    }
  }
  if (!found) {
    // The most recent qualifying commit of the query instead.
    std::vector<std::tuple<std::u16string, std::int32_t, std::int64_t>> rows;
    TkxSqliteConnection& user = *s.m_user_connection;
    {
      // The rows are copied out first, so this statement is finished before the loop below runs
      // the acceptance queries. The newest-first order is what allows that loop to stop early.
      TkxCachedStatement stmt(user,
                              u"SELECT text, commit_count, last_used FROM dict_user_stats WHERE pinyin = ?1 "
                              u"ORDER BY last_used DESC, commit_count DESC LIMIT ?2");
      if (stmt.ok() && user.bind_text(stmt.get(), 1, query) &&
          user.bind_int(stmt.get(), 2, k_latest_choice_fallback_rows)) {
        while (user.step(stmt.get()) == k_sqlite_row)
          rows.emplace_back(user.column_text(stmt.get(), 0), user.column_int(stmt.get(), 1),
                            user.column_int64(stmt.get(), 2));
      }
    }
    for (const auto& [stored, count, last_used] : rows) {
      const std::u16string text = to_user_script_text(s, query, trim(stored));
      if (text.empty()) continue;
      // Rows come newest first, so those after this one are at least as old or have no time at
      // all; stopping loses no candidate within the limit.
      if (has_age(last_used, now) && age_of(last_used, now) > kx_age_180_days) break;
      if (latest_choice_acceptable(s, query, text, count)) {
        answer = text;
        break;
      }
    }
  }
  // An empty answer is cached as well. The age was judged at this moment and is not judged again
  // until the cache is cleared.
  s.m_commit_learning.m_query_latest_choice_text_cache.insert_or_assign(query, answer);
  return answer;
}

// Computes the bonus without the single-character repeat filter, which callers apply outside the
// cache because it changes with the clock. The zeros returned early and the fixed bonus for a
// remembered choice are not cached; only a result of the formula is.
std::int32_t query_choice_bonus_unfiltered(TkxSqliteStore& s, const std::u16string& query_in,
                                           const std::u16string& text_in) {
  const std::u16string query = trimmed_ascii_lower(query_in);
  const std::u16string text = trim(text_in);
  if (query.empty() || text.empty() || !user_usable(s)) return 0;
  if (user_choices_empty(s)) return 0;
  const std::u16string key = pair_key(query, text);
  std::int32_t bonus = 0;
  if (cache_get(s.m_commit_learning.m_query_choice_bonus_cache, key, bonus)) return bonus;

  const int han = count_han_characters(text);
  if (candidate_penalty(s, query, text) > 0) return 0;
  if (is_full_pinyin_query(query) && han == 1 && !is_valid_text_reading(s, query, text)) return 0;
  // Worked out before the statistics are read, but used only when the pair has no statistics row.
  const bool remembered = same_text_ascii_ci(query_latest_choice_text_unfiltered(s, query), text);

  std::int32_t c = 0;
  std::int64_t last_used = 0;
  bool has_row = false;
  {
    TkxKeptStatementUse use(s, s.m_commit_learning.m_stmt_query_choice_bonus,
                            u"SELECT commit_count, last_used FROM dict_user_stats WHERE pinyin = ?1 AND text = ?2 "
                            u"LIMIT 1");
    if (!use.ok()) return 0;
    TkxSqliteConnection& db = use.db();
    if (!db.bind_text(use.get(), 1, query) ||
        !db.bind_text(use.get(), 2, to_user_storage_text(s, u"dict_user_stats", query, text)))
      return 0;
    if (db.step(use.get()) == k_sqlite_row) {
      has_row = true;
      c = db.column_int(use.get(), 0);
      last_used = db.column_int64(use.get(), 1);
    }
  }
  if (!has_row) {
    // A remembered choice without statistics: a raw input choice.
    return (remembered && !is_rare_single_char_reading(s, query, text, 0)) ? k_remembered_choice_bonus : 0;
  }
  if (c <= 0 || is_rare_single_char_reading(s, query, text, c)) return 0;
  // An explicit user entry overrides this test and the next, but not the penalty or rare-reading
  // tests above.
  if (suppress_exact_query_learning(s, query, text) && !is_explicit_user_entry(s, query, text)) return 0;
  if (is_low_evidence_learned_entry(s, query, text, c, 0) && !is_explicit_user_entry(s, query, text)) return 0;

  bonus = commit_choice_bonus(han, c, last_used, current_unix_seconds());
  s.m_commit_learning.m_query_choice_bonus_cache.insert_or_assign(key, bonus);
  return bonus;
}

// Holds back single characters until they have been chosen twice in close succession. Longer and
// empty texts give false, so they are not filtered.
bool is_unrepeated_single_char_choice(TkxSqliteStore& s, const std::u16string& query, const std::u16string& text) {
  const std::u16string t = trim(text);
  return count_han_characters(t) == 1 && !recent_repeated_query_choice(s, trimmed_ascii_lower(query), t);
}

// --- Provider slots ---

void TkxSqliteDictionary::record_commit(const std::u16string& pinyin, const std::u16string& text,
                                        bool explicit_choice) {
  const TkxLearningWrite write(*m_store, learning_op(lok_commit, pinyin, text, {}, 0, explicit_choice));
  // When the operation was kept for later, learning it here as well would count the commit twice
  // once it is carried out.
  if (write.kept()) return;
  learn_commit_choice(*m_store, pinyin, text, explicit_choice, false);
}

void TkxSqliteDictionary::record_selected_short_phrase(const std::u16string& pinyin, const std::u16string& text) {
  const TkxLearningWrite write(*m_store, learning_op(lok_short_phrase, pinyin, text));
  if (write.kept()) return;
  const int han = count_han_characters(text);
  // The choice counts as explicit, so exact-query suppression does not apply. Three and four
  // characters also skip the particle test; two characters still go through it.
  learn_commit_choice(*m_store, pinyin, text, true, han == 3 || han == 4);
}

void TkxSqliteDictionary::record_raw_input_choice(const std::u16string& input_key, const std::u16string& text) {
  TkxSqliteStore& s = *m_store;
  const std::u16string key = trimmed_ascii_lower(input_key);
  // The key need not be pinyin and the text need not be Han characters; both only have to be
  // non-empty.
  if (key.empty() || text.empty() || !store_ready(s)) return;
  const TkxLearningWrite write(s, learning_op(lok_raw_input_choice, input_key, text));
  if (write.kept()) return;
  clear_user_derived_caches(s);
  // No statistics row is written, which is why query_choice_bonus_unfiltered has a separate fixed
  // bonus for a remembered choice without one.
  write_latest_choice(*s.m_user_connection, key, text);
  // Other stores of the process must see the new choice too.
  note_user_data_written(s);
}

std::u16string TkxSqliteDictionary::get_raw_input_choice(const std::u16string& input_key) {
  TkxSqliteStore& s = *m_store;
  const std::u16string key = trimmed_ascii_lower(input_key);
  if (key.empty() || !store_ready(s)) return {};
  TkxSqliteConnection& user = *s.m_user_connection;
  // Reads the stored row directly: the age, penalty and reading tests of the query's latest choice
  // are not applied, and the text comes back as stored.
  TkxCachedStatement stmt(user, u"SELECT text FROM dict_user_query_latest WHERE query_pinyin = ?1 LIMIT 1");
  if (!stmt.ok() || !user.bind_text(stmt.get(), 1, key) || user.step(stmt.get()) != k_sqlite_row) return {};
  return user.column_text(stmt.get(), 0);
}

// Context pairs and trigrams are not learned by this store.
void TkxSqliteDictionary::record_context_pair(const std::u16string&, const std::u16string&) {}

void TkxSqliteDictionary::record_context_trigram(const std::u16string&, const std::u16string&, const std::u16string&) {}

std::int32_t TkxSqliteDictionary::get_context_bonus(const std::u16string&, const std::u16string&) { return 0; }

std::int32_t TkxSqliteDictionary::get_context_trigram_bonus(const std::u16string&, const std::u16string&,
                                                            const std::u16string&) {
  return 0;
}

void TkxSqliteDictionary::record_context_query_choice(const std::u16string& context_suffix,
                                                      const std::u16string& query_key,
                                                      const std::u16string& candidate_text) {
  TkxSqliteStore& s = *m_store;
  const auto [suffix, query, text] = context_query_choice_key(context_suffix, query_key, candidate_text);
  if (!is_context_suffix_usable(suffix) || query.empty() || !is_one_to_ten_han_chars(text)) return;
  if (!store_ready(s)) return;
  const TkxLearningWrite write(s, learning_op(lok_context_query_choice, context_suffix, query_key, candidate_text));
  if (write.kept()) return;
  // Read again at the next lookup, whatever the writes below manage.
  s.m_commit_learning.m_user_choices_empty = -1;
  TkxSqliteConnection& user = *s.m_user_connection;
  // The insert starts a new row at 0 and the update then adds 1, so a first choice ends at 1 and a
  // known one grows by 1. The insert has to come first, or a first choice would stay at 0 and earn
  // no bonus.
  if (run_learning_statement(user,
                             u"INSERT OR IGNORE INTO dict_user_context_query_choice(context_suffix, query_pinyin, "
                             u"text, commit_count, last_used) VALUES(?1, ?2, ?3, 0, strftime('%s','now'))",
                             suffix, query, text) != k_sqlite_done)
    return;
  // The count stops at 255, far above the 8 choices that the bonus takes into account.
  if (run_learning_statement(user,
                             u"UPDATE dict_user_context_query_choice SET commit_count = MIN(commit_count + 1, 255), "
                             u"last_used = strftime('%s','now') WHERE context_suffix = ?1 AND query_pinyin = ?2 "
                             u"AND text = ?3",
                             suffix, query, text) != k_sqlite_done)
    return;
  s.m_commit_learning.m_context_query_choice_bonus_cache.clear();
  prune_context_query_choices(s, false);
  note_user_data_written(s);
}

std::int32_t TkxSqliteDictionary::get_context_query_choice_bonus(const std::u16string& context_suffix,
                                                                 const std::u16string& query_key,
                                                                 const std::u16string& candidate_text) {
  TkxSqliteStore& s = *m_store;
  const auto [suffix, query, text] = context_query_choice_key(context_suffix, query_key, candidate_text);
  if (!is_context_suffix_usable(suffix) || query.empty() || text.empty()) return 0;
  if (!store_ready(s)) return 0;
  if (user_choices_empty(s)) return 0;
  // Tested ahead of the cache because the answer depends on the clock and on other tables; a
  // cached bonus would otherwise outlive the repeat window.
  if (is_unrepeated_single_char_choice(s, query, text)) return 0;
  const std::u16string key = suffix + kx_context_key_sep + query + kx_key_sep + text;
  std::int32_t bonus = 0;
  if (cache_get(s.m_commit_learning.m_context_query_choice_bonus_cache, key, bonus)) return bonus;

  std::int32_t count = 0;
  std::int64_t last_used = 0;
  {
    TkxKeptStatementUse use(s, s.m_commit_learning.m_stmt_context_query_choice_bonus,
                            u"SELECT commit_count, last_used FROM dict_user_context_query_choice WHERE "
                            u"context_suffix = ?1 AND query_pinyin = ?2 AND text = ?3 LIMIT 1");
    // A failed read or a missing row gives 0 without being cached.
    if (!use.ok()) return 0;
    TkxSqliteConnection& db = use.db();
    if (!db.bind_text(use.get(), 1, suffix) || !db.bind_text(use.get(), 2, query) ||
        !db.bind_text(use.get(), 3, text) || db.step(use.get()) != k_sqlite_row)
      return 0;
    count = db.column_int(use.get(), 0);
    last_used = db.column_int64(use.get(), 1);
  }
  if (count > 0) {
    // Three choices give 46 * 3 + 26 = 164. Two days after the last one that is 123, after ten
    // days 82, after forty 41 and past ninety 0. From eight choices on the base stays at 394.
    bonus = 46 * std::min(count, 8) + 26;
    const std::int64_t now = current_unix_seconds();
    // Without a usable time the bonus is not reduced.
    if (has_age(last_used, now)) {
      const std::int64_t age = age_of(last_used, now);
      if (age > kx_age_90_days)
        bonus = 0;
      else if (age > kx_age_30_days)
        bonus = bonus / 4;
      else if (age > kx_age_7_days)
        bonus = bonus / 2;
      else if (age > kx_age_1_day)
        bonus = bonus * 3 / 4;
    }
    // The cap comes after the ageing, so a reduction starts from the full sum and not from the
    // capped one.
    bonus = std::min(bonus, k_context_query_choice_bonus_cap);
  }
  s.m_commit_learning.m_context_query_choice_bonus_cache.insert_or_assign(key, bonus);
  return bonus;
}

std::int32_t TkxSqliteDictionary::get_query_choice_bonus(const std::u16string& query_key,
                                                         const std::u16string& candidate_text) {
  TkxSqliteStore& s = *m_store;
  const std::u16string query = trimmed_ascii_lower(query_key);
  const std::u16string text = trim(candidate_text);
  if (query.empty() || text.empty() || !store_ready(s)) return 0;
  const std::int32_t bonus = query_choice_bonus_unfiltered(s, query, text);
  // The repeat filter is applied to the result and not inside the cached bonus, so a single
  // character loses its bonus as soon as its two-hour window has passed.
  if (bonus > 0 && is_unrepeated_single_char_choice(s, query, text)) return 0;
  return bonus;
}

std::u16string TkxSqliteDictionary::get_query_latest_choice_text(const std::u16string& query_key) {
  TkxSqliteStore& s = *m_store;
  const std::u16string query = trimmed_ascii_lower(query_key);
  if (query.empty() || !store_ready(s)) return {};
  std::u16string text = query_latest_choice_text_unfiltered(s, query);
  // An empty text has no Han character, so it passes through unchanged.
  if (is_unrepeated_single_char_choice(s, query, text)) text.clear();
  return text;
}

bool TkxSqliteDictionary::is_recent_repeated_query_choice(const std::u16string& query_key,
                                                          const std::u16string& candidate_text) {
  TkxSqliteStore& s = *m_store;
  const std::u16string query = trimmed_ascii_lower(query_key);
  const std::u16string text = trim(candidate_text);
  if (query.empty() || text.empty() || !store_ready(s)) return false;
  // The normalising above is needed because the helper passes the query and text on to the
  // commit-time lookup exactly as given.
  return recent_repeated_query_choice(s, query, text);
}

}  // namespace kx
