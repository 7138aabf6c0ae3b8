// Literal user words: recorded verbatim with one full pinyin and offered back
// under that pinyin, a mixed full-and-initial form, or its abbreviation.
#include "dictionary/kx_store_literal_words.h"

#include <unordered_set>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_deferred_learning.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_user_script.h"

namespace kx {

namespace {

// Both limits count the letters left by pinyin_letter_key, not the characters typed.
constexpr std::size_t k_min_query_letters = 2;
constexpr std::size_t k_max_query_letters = 24;

bool all_syllable_lead_letters(std::u16string_view q) {
  for (char16_t c : q)
    if (!is_syllable_lead_letter(c)) return false;
  // An empty query passes the loop without a test, so it is turned down here.
  return !q.empty();
}

// The abbreviation variants of q with 2 to 4 letters, in expansion order.
std::vector<std::u16string> short_jianpin_variants(std::u16string_view q) {
  std::vector<std::u16string> out;
  // The range of 2 to 4 letters matches the 2 to 4 Han characters that record_literal_user_word
  // accepts.
  for (std::u16string& v : expand_retroflex_jianpin_variants(q))
    if (v.size() >= 2 && v.size() <= 4) out.push_back(std::move(v));
  return out;
}

// Whether the literal table holds any row; -1 while that is unknown.
std::int32_t probe_literal_presence(TkxSqliteStore& s) {
  // A known answer, 0 or 1, is reused without touching the database. A failed statement leaves the
  // flag at -1, so the next call asks again; meanwhile the lookup treats -1 like an empty table.
  if (s.m_literal_user_words_available >= 0) return s.m_literal_user_words_available;
  TkxSqliteConnection& db = *s.m_user_connection;
  TkxSqliteStatement stmt(db, u"SELECT 1 FROM dict_user_literal LIMIT 1");
  if (!stmt.ok()) return -1;
  const int rc = db.step(stmt.get());
  if (rc == k_sqlite_row)
    s.m_literal_user_words_available = 1;
  else if (rc == k_sqlite_done)
    s.m_literal_user_words_available = 0;
  return s.m_literal_user_words_available;
}

// Gathers literal candidates for one query in statement order; each shown
// text appears once.
struct TkxLiteralGather {
  // Both references are borrowed, so the store and the query must outlive the gatherer. One
  // gatherer serves all statements of a lookup, which is what lets `taken` drop repeats across
  // them.
  TkxSqliteStore& s;
  const std::u16string& q;
  TkxCandidateList results;
  std::unordered_set<std::u16string> taken;

  // Runs one statement with ?1 = key; false when it failed.
  bool run(std::u16string_view sql, const std::u16string& key) {
    TkxSqliteConnection& db = *s.m_user_connection;
    TkxSqliteStatement stmt(db, sql);
    if (!stmt.ok() || !db.bind_text(stmt.get(), 1, key)) return false;
    int rc = 0;
    while ((rc = db.step(stmt.get())) == k_sqlite_row) {
      const std::u16string p = normalize_query_pinyin(db.column_text(stmt.get(), 0));
      const std::u16string shown = to_user_script_text(s, p, trim(db.column_text(stmt.get(), 1)));
      // Duplicates are judged by the shown text, so two stored spellings that convert to the same
      // text give one candidate. The pinyin check is needed because a match on jianpin says
      // nothing about the syllables the query spells out in full.
      if (shown.empty() || taken.count(shown) != 0 || !query_matches_stored_pinyin(q, p)) continue;
      taken.insert(shown);
      results.push_back(make_literal_user_candidate(shown));
    }
    // Rows may already have been collected when a step fails; returning false tells the caller to
    // discard them.
    return rc == k_sqlite_done;
  }
};

// char(39) is the apostrophe and a substr of length 0 is empty text, so the REPLACE strips
// separators: a row zhong'guo is found by zhongguo. Statements passed to run() must select pinyin
// first and text second.
constexpr std::u16string_view k_sql_literal_by_letters =
    u"SELECT pinyin, text FROM dict_user_literal WHERE REPLACE(pinyin, char(39), substr(pinyin, 1, 0)) = ?1 "
    u"ORDER BY text ASC";
constexpr std::u16string_view k_sql_literal_by_jianpin =
    u"SELECT pinyin, text FROM dict_user_literal WHERE jianpin = ?1 ORDER BY text ASC";

// Finds the first row whose pinyin the query may stand for. `filter` tells
// whether a row's text counts; false when the statement failed.
template <typename Filter>
bool first_matching_reading(TkxSqliteConnection& db, TkxSqliteStmt* stmt, const std::u16string& q, Filter filter,
                            std::u16string& full_pinyin) {
  // The loop ends on an error as well as on the last row, so false can also mean that no row
  // matched. The statement's ORDER BY decides which reading wins, as the first match is taken.
  while (db.step(stmt) == k_sqlite_row) {
    const std::u16string p = normalize_query_pinyin(db.column_text(stmt, 0));
    // The filter receives the second column as it is. In the base dictionary query that column is
    // the weight, which the filter used there ignores.
    if (!filter(p, db.column_text(stmt, 1))) continue;
    if (query_matches_stored_pinyin(q, p)) {
      full_pinyin = p;
      return true;
    }
  }
  return false;
}

}  // namespace

// The score is the same constant for each literal word, so it cannot rank them against each other;
// their relative order comes from the order in which they were gathered.
TkxCandidate make_literal_user_candidate(const std::u16string& shown_text) {
  TkxCandidate c;
  c.text = shown_text;
  c.score = k_literal_user_word_score;
  c.source = cs_user;
  return c;
}

// Works in stages: cheap refusals, the cached answer, classifying the query, then one statement
// per form it can take. The results are cleared first and filled from the gatherer only after all
// statements succeed, so a failed statement leaves them empty.
bool TkxSqliteDictionary::lookup_literal_user_words(const std::u16string& query, TkxCandidateList& results) {
  results.clear();
  TkxSqliteStore& s = *m_store;
  const std::u16string q = pinyin_letter_key(query);
  if (q.size() < k_min_query_letters || q.size() > k_max_query_letters) return false;
  if (!ensure_dictionary_ready(s) || !user_usable(s)) return false;
  // The presence flag and the result cache both reflect the user table, so freshness is dealt with
  // before either is read.
  refresh_user_data_freshness(s, false);
  if (probe_literal_presence(s) <= 0) return false;
  // Empty lists are cached as well, so a hit can still return false; that spares a query without
  // matches from running the statements again.
  if (cache_get(s.m_literal_words.m_literal_lookup_result_cache, q, results)) return !results.empty();

  // The three forms are tested independently and a query may fit more than one of them.
  const bool full = is_full_pinyin_query(q);
  std::u16string leading_full;
  std::u16string mixed_jianpin;
  TkxMixedQueryTokenList tokens;
  const bool mixed = parse_mixed_query(q, leading_full, mixed_jianpin, tokens);
  const bool abbreviation = all_syllable_lead_letters(q);
  const std::vector<std::u16string> variants = abbreviation ? short_jianpin_variants(q) : std::vector<std::u16string>{};

  // One qualifying form is enough. The statements below then run for each form that applies, not
  // just for the one that qualified.
  bool eligible = false;
  if (full) {
    const std::size_t n = split_full_pinyin_syllables(q).size();
    eligible = n >= 1 && n <= 4;
  }
  if (mixed && tokens.size() >= 2 && tokens.size() <= 4) eligible = true;
  if (abbreviation && !variants.empty()) eligible = true;
  if (!eligible) return false;

  TkxLiteralGather gather{s, q, {}, {}};
  // The order of the runs sets the order of the candidates: full pinyin, then mixed, then
  // abbreviations. A text found by several runs keeps its earliest place. Any failure returns
  // before the cache is written, so a partial list is not remembered.
  if (full && !gather.run(k_sql_literal_by_letters, q)) return false;
  if (mixed && !gather.run(k_sql_literal_by_jianpin, mixed_jianpin)) return false;
  for (const std::u16string& variant : variants)
    if (!gather.run(k_sql_literal_by_jianpin, variant)) return false;

  results = std::move(gather.results);
  clear_all_cache_store(s.m_literal_words.m_literal_lookup_result_cache, k_literal_lookup_cache_limit - 1, q, results);
  return !results.empty();
}

// Looks for a reading of the text that the query may stand for, first in the base dictionary and
// then among the user words in dict_user. The output is cleared at the start and set only on a
// match, so it is empty whenever the result is false.
bool TkxSqliteDictionary::resolve_literal_user_word_pinyin(const std::u16string& query, const std::u16string& text,
                                                           std::u16string& full_pinyin) {
  full_pinyin.clear();
  TkxSqliteStore& s = *m_store;
  const std::u16string q = pinyin_letter_key(query);
  const std::u16string t = trim(text);
  if (q.empty() || t.empty() || count_han_characters(t) <= 0 || !ensure_dictionary_ready(s)) return false;

  // For statements that already select on the exact text, where no further check of the row is
  // needed.
  auto any_text = [](const std::u16string&, const std::u16string&) { return true; };
  if (base_usable(s)) {
    TkxSqliteConnection& db = *s.m_base_connection;
    TkxSqliteStatement stmt(db,
                            u"SELECT pinyin, weight FROM dict_base WHERE text = ?1 "
                            u"ORDER BY weight DESC, pinyin ASC LIMIT 64");
    // A failed statement here does not end the search; control goes on to the user words. With the
    // LIMIT, at most the 64 heaviest readings are tried.
    if (stmt.ok() && db.bind_text(stmt.get(), 1, t) && first_matching_reading(db, stmt.get(), q, any_text, full_pinyin))
      return true;
  }
  if (!user_usable(s)) return false;

  TkxSqliteConnection& db = *s.m_user_connection;
  if (s.m_user_script.enabled()) {
    // Stored spellings may be in the other script: read every user word of
    // the query's first letter and length, and compare them as shown.
    const std::u16string first(1, q.front());
    // The half-open range on pinyin stands for a prefix test on the first letter. There is no
    // LIMIT, because rows with other texts come back too and could use it up before the wanted
    // word is reached. SQLite's length() counts characters, not UTF-16 units.
    TkxSqliteStatement stmt(db,
                            u"SELECT pinyin, text FROM dict_user WHERE pinyin >= ?1 AND pinyin < ?2 AND "
                            u"length(text) = ?3 ORDER BY weight DESC, pinyin ASC");
    if (!stmt.ok() || !db.bind_text(stmt.get(), 1, first) ||
        !db.bind_text(stmt.get(), 2, pinyin_prefix_upper_bound(first)) ||
        !db.bind_int(stmt.get(), 3, count_han_characters(t)))
      return false;
    // The conversion takes the row's pinyin along with its text, so the comparison has to be made
    // row by row here rather than in SQL.
    auto shows_as_text = [&s, &t](const std::u16string& p, const std::u16string& row_text) {
      return to_user_script_text(s, p, row_text) == t;
    };
    return first_matching_reading(db, stmt.get(), q, shows_as_text, full_pinyin);
  }
  TkxSqliteStatement stmt(db,
                          u"SELECT pinyin, text FROM dict_user WHERE text = ?1 "
                          u"ORDER BY weight DESC, pinyin ASC LIMIT 64");
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, t)) return false;
  return first_matching_reading(db, stmt.get(), q, any_text, full_pinyin);
}

// Accepts a word of 2 to 4 Han characters whose pinyin is full and valid for the text, and stores
// it with its abbreviation, which the jianpin statement searches by. These checks come before the
// learning write is created, so a rejected word never gets that far.
bool TkxSqliteDictionary::record_literal_user_word(const std::u16string& full_pinyin, const std::u16string& text) {
  TkxSqliteStore& s = *m_store;
  const std::u16string p = normalize_query_pinyin(full_pinyin);
  const std::u16string t = trim(text);
  const std::u16string j = full_pinyin_jianpin(p);
  if (p.empty() || j.empty() || !is_full_pinyin_query(p)) return false;
  const int han = count_han_characters(t);
  if (han < 2 || han > 4) return false;
  if (!ensure_dictionary_ready(s) || !user_usable(s) || !is_valid_text_reading(s, p, t)) return false;
  // This is a named object, so it lives until the function returns and spans the INSERT below.
  // When kept() is true, the call reports success without running the INSERT itself.
  const TkxLearningWrite write(s, learning_op(lok_literal_word, full_pinyin, text));
  if (write.kept()) return true;

  const std::u16string stored = to_user_storage_text(s, u"dict_user_literal", p, t);
  TkxSqliteConnection& db = *s.m_user_connection;
  // OR IGNORE lets a row that breaks a uniqueness constraint be skipped while the step still ends
  // as done, so recording such a word again counts as success. created_at is in Unix seconds.
  TkxSqliteStatement stmt(db,
                          u"INSERT OR IGNORE INTO dict_user_literal(pinyin, jianpin, text, created_at) "
                          u"VALUES (?1, ?2, ?3, strftime('%s','now'))");
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, p) || !db.bind_text(stmt.get(), 2, j) ||
      !db.bind_text(stmt.get(), 3, stored))
    return false;
  if (db.step(stmt.get()) != k_sqlite_done) return false;
  note_user_data_written(s);
  // A remembered 0 would make lookup_literal_user_words return before it reads the table, hiding
  // the new word.
  s.m_literal_user_words_available = 1;
  return true;
}

// The answer depends on the query as well as the text: a recorded word counts only if the lookup
// offers it for this query. A one-letter query therefore gives false, being below the lookup's
// minimum.
bool TkxSqliteDictionary::is_literal_user_entry(const std::u16string& query, const std::u16string& text) {
  TkxSqliteStore& s = *m_store;
  const std::u16string q = pinyin_letter_key(query);
  const std::u16string t = trim(text);
  if (q.empty() || t.empty() || !ensure_dictionary_ready(s) || !user_usable(s)) return false;
  std::u16string key = q;
  // The separator keeps different pairs apart; without it, zhong with guo国 and zhongguo with 国
  // would form the same key.
  key += kx_key_sep;
  key += t;
  bool cached = false;
  // A remembered false is an answer too, so the value comes back through `cached` while the return
  // of cache_get tells whether there was one.
  if (cache_get(s.m_literal_words.m_literal_user_entry_cache, key, cached)) return cached;
  TkxCandidateList words;
  s.m_self.lookup_literal_user_words(q, words);
  bool found = false;
  for (const TkxCandidate& word : words) {
    // The candidates carry texts converted to the user's script, so the given text is compared in
    // its shown form, not its stored one.
    if (same_text_ascii_ci(trim_view(word.text), t)) {
      found = true;
      break;
    }
  }
  clear_all_cache_store(s.m_literal_words.m_literal_user_entry_cache, k_literal_user_entry_cache_limit - 1, key, found);
  return found;
}

}  // namespace kx
