// Main lookup (provider slot 0): one typed query (full pinyin, an
// abbreviation such as zg, or a mix such as zhongg) becomes word candidates
// from the user's learned entries and the base dictionary, gathered in ten
// phases, reranked (kx_store_main_rerank.cpp) and cached per query.
#include "dictionary/kx_store_main_lookup.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_abbreviation.h"
#include "dictionary/kx_store_base_rows.h"
#include "dictionary/kx_store_commit_learning.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_exact_lookup.h"
#include "dictionary/kx_store_learning_suppression.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_main_rerank.h"
#include "dictionary/kx_store_maintenance.h"
#include "dictionary/kx_store_popularity.h"
#include "dictionary/kx_store_single_chars.h"
#include "dictionary/kx_store_user_script.h"
#include "input/kx_pinyin_parser.h"
#include "common/kx_int_math.h"

namespace kx {

namespace {

constexpr std::u16string_view k_sql_lookup_base =
    u"SELECT pinyin, text, comment, weight FROM dict_base WHERE pinyin = ?1 ORDER BY weight DESC, text ASC LIMIT ?2";
// In SQLite length counts characters, so this keeps one-character texts only. It has its own limit
// because words of the same pinyin can fill the limit of the statement above and push the
// characters out.
constexpr std::u16string_view k_sql_lookup_single_char_exact =
    u"SELECT pinyin, text, comment, weight FROM dict_base WHERE pinyin = ?1 AND length(text) = 1 "
    u"ORDER BY weight DESC, text ASC LIMIT ?2";
// The readings with and without apostrophes, each through an index of its
// own (a large user dictionary is never scanned), in the table's order.
constexpr std::u16string_view k_sql_user_stats =
    u"SELECT pinyin, text, commit_count, last_used FROM dict_user_stats WHERE pinyin = ?1 OR "
    u"REPLACE(pinyin, char(39), substr(pinyin, 1, 0)) = ?1 ORDER BY rowid";
constexpr std::u16string_view k_sql_exact_user =
    u"SELECT text, weight, last_used FROM dict_user WHERE pinyin = ?1 ORDER BY weight DESC, last_used DESC, text ASC "
    u"LIMIT ?2";
constexpr std::u16string_view k_sql_user_like =
    u"SELECT pinyin, text, weight, last_used FROM dict_user WHERE pinyin LIKE ?1 "
    u"ORDER BY weight DESC, last_used DESC, text ASC LIMIT ?2";
// The same within the index ranges of the pattern's first letter
// (like_pattern_initial_ranges), so a large user dictionary is not scanned.
constexpr std::u16string_view k_sql_user_like_ranged =
    u"SELECT pinyin, text, weight, last_used FROM dict_user WHERE pinyin LIKE ?1 "
    u"AND (pinyin >= ?3 AND pinyin < ?4 OR pinyin >= ?5 AND pinyin < ?6) "
    u"ORDER BY weight DESC, last_used DESC, text ASC LIMIT ?2";
// ?3 and ?4 are the arguments of replace, bound by inject_learned_base_words: a row matches when
// its pinyin equals ?1 either as stored or after that replacement.
constexpr std::u16string_view k_sql_inject_learned =
    u"SELECT pinyin, text, comment, weight FROM dict_base WHERE text = ?2 AND (pinyin = ?1 OR replace(pinyin, ?3, ?4) = ?1) "
    u"ORDER BY weight DESC LIMIT 64";
constexpr std::u16string_view k_sql_alias_exists =
    u"SELECT 1 FROM dict_base_pinyin_alias WHERE compact_pinyin = ?1 LIMIT 1";
// The inner select cuts to the ?2 heaviest abbreviation rows before the join, and the LIKE filter
// applies only to what is left. A matching word beyond ?2 is therefore not found, and fewer than
// ?4 rows may come back. The weight returned is that of dict_jianpin, not of dict_base.
constexpr std::u16string_view k_sql_jianpin_like =
    u"SELECT b.pinyin, b.text, b.comment, j.weight FROM (SELECT word_id, weight FROM dict_jianpin WHERE jianpin = ?1 "
    u"ORDER BY weight DESC LIMIT ?2) j INNER JOIN dict_base b ON b.id = j.word_id WHERE b.pinyin LIKE ?3 "
    u"ORDER BY j.weight DESC, b.weight DESC, b.text ASC LIMIT ?4";
// The same without the pinyin filter, which moves the outer limit from ?4 to ?3; scan_jianpin_keys
// binds the two forms accordingly.
constexpr std::u16string_view k_sql_jianpin_plain =
    u"SELECT b.pinyin, b.text, b.comment, j.weight FROM (SELECT word_id, weight FROM dict_jianpin WHERE jianpin = ?1 "
    u"ORDER BY weight DESC LIMIT ?2) j INNER JOIN dict_base b ON b.id = j.word_id "
    u"ORDER BY j.weight DESC, b.weight DESC, b.text ASC LIMIT ?3";
// The LIKE scans (scan_base_like): rows of one weight and text come in the
// order of their ids, whichever form of the pinyin range serves the scan.
constexpr std::u16string_view k_sql_mixed_pattern =
    u"SELECT b.pinyin, b.text, b.comment, b.weight FROM dict_base b WHERE b.pinyin LIKE ?1 "
    u"ORDER BY b.weight DESC, b.text ASC, b.id ASC LIMIT ?2";
constexpr std::u16string_view k_sql_letter_chars =
    u"SELECT b.pinyin, b.text, b.comment, b.weight FROM dict_base b WHERE b.pinyin LIKE ?1 AND length(b.text) = 1 "
    u"ORDER BY b.weight DESC, b.text ASC, b.id ASC LIMIT ?2";

// The row cache's tags of the two kept base statements.
constexpr char16_t k_tag_lookup_base = u'b';
constexpr char16_t k_tag_lookup_single_char_exact = u'c';

constexpr std::u16string_view k_apostrophe = u"'";

// One lookup: the store, its provider object and the call's shared state.
struct TkxMainLookup {
  TkxSqliteStore& s;
  TkxMainLookupState st;

  explicit TkxMainLookup(TkxSqliteStore& store) : s(store) {}

  // Null until the store marks the base as ready, so a non-null result stands for both conditions.
  // The phases that read the base test it first and then simply add nothing.
  TkxSqliteConnection* base() const { return s.m_base_ready ? s.m_base_connection.get() : nullptr; }
  TkxSqliteConnection* user() const { return s.m_user_ready ? s.m_user_connection.get() : nullptr; }
  bool full_list() const { return st.candidates.size() >= static_cast<std::size_t>(std::max(0, s.m_limit)); }
};

// query less its final r, an apostrophe and er (huar -> hua'er) when the
// query has at least 3 letters, ends in r but not in er, and that form is
// full pinyin; else empty.
std::u16string erhua_form(std::u16string_view query) {
  if (query.size() < 3 || query.back() != u'r' || ends_with(query, u"er")) return {};
  std::u16string form(query.substr(0, query.size() - 1));
  form += u"'er";
  return is_full_pinyin_query(form) ? form : std::u16string();
}

// False also covers a missing base and a failed statement, so analyse_query then treats a query of
// more than two syllables as one without an alias.
bool alias_row_exists(TkxMainLookup& m, const std::u16string& compact) {
  TkxSqliteConnection* db = m.base();
  if (db == nullptr) return false;
  TkxCachedStatement stmt(*db, k_sql_alias_exists);
  if (!stmt.ok() || !db->bind_text(stmt.get(), 1, compact)) return false;
  return db->step(stmt.get()) == k_sqlite_row;
}

// Derives every shape field from st.query. It runs a second time when lookup repairs the query, so
// fields that are only appended to or only set on some paths are reset first; a new field of that
// sort needs its reset here too.
void analyse_query(TkxMainLookup& m) {
  TkxMainLookupState& st = m.st;
  st.is_mixed = false;
  st.mixed_leading_full.clear();
  st.mixed_jianpin.clear();
  st.mixed_tokens.clear();
  st.mixed_like_pattern.clear();
  st.mixed_inner_initial = false;
  st.single_syllable = false;
  st.syllable_count = 0;
  st.full_jianpin.clear();
  st.long_full = false;
  st.jianpin_from_full = false;
  st.dual_jianpin = false;

  // 1. Mixed full syllables and initials.
  st.is_mixed = parse_mixed_query(st.query, st.mixed_leading_full, st.mixed_jianpin, st.mixed_tokens);
  // When the parser gives no abbreviation, the typed letters themselves serve as one.
  if (st.mixed_jianpin.empty()) st.mixed_jianpin = st.query;
  st.jianpin_key = st.mixed_jianpin;

  // 2. Full pinyin, possibly through its erhua form.
  st.is_full = is_full_pinyin_query(st.query);
  st.full_key = st.query;
  st.erhua_key = erhua_form(st.query);
  // Only full_key takes the erhua form. st.query stays as typed, so for huar phase D searches the
  // base for hua'er while the user statements are still bound with huar.
  if (!st.erhua_key.empty()) {
    st.is_full = true;
    st.full_key = st.erhua_key;
  }

  // 3. Shape of a full query and the abbreviation it may also be.
  if (st.is_full) {
    st.single_syllable = is_single_full_syllable(st.query);
    if (st.single_syllable) {
      st.syllable_count = 1;
    } else {
      // Counts as at least one syllable even when the parser returns nothing for the key.
      st.syllable_count = std::max<int>(1, static_cast<int>(st.parser.parse(st.full_key).size()));
    }
    // The alias table is asked only when there are more than two syllables. A query flagged here
    // gets no abbreviation key of its own below, and gather_jianpin_words leaves it out
    // altogether.
    st.long_full = st.syllable_count > 2 && !alias_row_exists(m, st.query);
    st.full_jianpin = full_pinyin_jianpin(st.full_key);
    if (!st.long_full && !st.full_jianpin.empty() && st.full_jianpin != st.query) {
      st.jianpin_key = st.full_jianpin;
      st.jianpin_from_full = true;
    }
    // A short syllable may also have been meant as a string of initials, so the typed letters
    // replace the key chosen just above; this block has to stay after that one. The flag makes
    // offer_jianpin_row rank rows of another pinyin below the exact ones.
    if (st.single_syllable && st.query.size() >= 2 && st.query.size() <= 4 && all_ascii_lower_letters(st.query)) {
      st.dual_jianpin = true;
      st.jianpin_key = st.query;
      st.jianpin_from_full = true;
    }
  }

  // 4. Abbreviation keys.
  st.jianpin_keys = build_jianpin_keys(st.jianpin_key, false);
  st.jianpin_keys_wide = build_jianpin_keys(st.jianpin_key, true);
  if (st.jianpin_keys.empty()) st.jianpin_keys.push_back(st.jianpin_key);
  if (st.jianpin_keys_wide.empty()) st.jianpin_keys_wide.push_back(st.jianpin_key);

  // 5. Penalty, patterns and the user abbreviation scan.
  st.jianpin_penalty = st.is_full ? 30 : 0;
  if (st.is_mixed) {
    // An initial is followed by % because the rest of its syllable is unknown; a full syllable is
    // taken literally. The tokens b, j, daxue build b%, b%j%, b%j%daxue, and the closing step adds
    // the last %. A final initial leaves %% at the end, which matches the same as a single %.
    for (const TkxMixedQueryToken& token : st.mixed_tokens) {
      if (token.text.empty()) continue;
      st.mixed_like_pattern += token.text;
      if (token.kind == mqt_initial) st.mixed_like_pattern += u'%';
    }
    if (!st.mixed_like_pattern.empty()) st.mixed_like_pattern += u'%';
    // Looks for an initial anywhere before the last token: b, j, daxue has one, a full syllable
    // followed by one initial has not. Writing i + 1 < size keeps an empty token list from
    // wrapping around.
    for (std::size_t i = 0; i + 1 < st.mixed_tokens.size(); ++i) {
      if (st.mixed_tokens[i].kind == mqt_initial) st.mixed_inner_initial = true;
    }
  }
  // Full queries are left out here because gather_exact_user_words serves them by equality.
  st.user_like = m.s.m_user_ready && !st.is_full && is_plain_letter_query(st.query);
  st.user_like_pattern.clear();
  if (st.user_like) {
    // The pattern is only a coarse prefix, the leading full syllables or else the first letter (zg
    // gives z%). gather_user_abbreviations compares each row with the whole query afterwards.
    if (st.is_mixed && !st.mixed_leading_full.empty()) {
      st.user_like_pattern = st.mixed_leading_full + u'%';
    } else {
      st.user_like_pattern = st.query.substr(0, 1) + u'%';
    }
  }

  // 6. Row limit of the abbreviation scans.
  st.jianpin_limit = jianpin_scan_limit(st.query, st.is_full, m.s.m_limit, st.jianpin_key);
}

// Admits one row as a candidate: the script and shape tests, the learned
// bonuses and penalties, then one entry per text.
void add_lookup_candidate(TkxMainLookup& m, const std::u16string& text, const std::u16string& comment,
                          std::int64_t score, bool is_user, bool has_weight, std::int32_t dict_weight,
                          const std::u16string& row_pinyin) {
  // The score is kept in 64 bits through all the additions and narrowed once at the end, so that
  // no bonus can overflow it. A row turned down on the way is not entered in seen, so a later
  // phase may still bring the same text from another source.
  TkxMainLookupState& st = m.st;
  if (text.empty()) return;

  // A single syllable does not take words whose stored pinyin splits the
  // same letters into two syllables (xian does not take xi'an).
  if (st.single_syllable) {
    // For the query xian a row stored as xi'an has an apostrophe, the same letters and a different
    // normalized form, so it is refused. A row stored as xian passes.
    const std::u16string normalized = normalize_query_pinyin(row_pinyin);
    if (normalized.find(u'\'') != std::u16string::npos && pinyin_letter_key(normalized) == st.query &&
        normalized != normalize_query_pinyin(st.query)) {
      return;
    }
  }

  if (!is_bmp_han_text(text)) return;
  if (is_user && !is_two_to_four_han_chars(text)) return;
  // The first row admitted for a text wins, even if a later one would score higher. The order of
  // the phases thus decides which source, comment and score a text keeps.
  if (st.seen.count(text) != 0) return;

  // Learned bonuses count for user rows and for base rows of some weight.
  const bool learn_ok = is_user || !has_weight || dict_weight > 220;
  if (learn_ok) {
    const auto bonus = st.stats_bonus.find(text);
    if (bonus != st.stats_bonus.end()) {
      score += bonus->second;
      ++st.learn;
    }
  }
  // The stored choice bonus only acts as a threshold and is not itself added. Reaching 200 gives
  // 1200, and being the latest choice as well gives 1800 more, 3000 in all. latest_choice is empty
  // for queries that are not full, so it cannot match there, as text is not empty at this point.
  if (learn_ok && comment.empty() && !row_pinyin.empty() && same_pinyin_letters(row_pinyin, st.query)) {
    if (m.s.m_self.get_query_choice_bonus(st.query, text) >= 200) {
      score += 1200;
      if (st.latest_choice == text) score += 1800;
    }
  }

  // A penalty of any size removes a user row outright. A base row stays but loses four times the
  // penalty, at most 480: a penalty of 50 costs 200, and from 120 upwards the cost stays at 480.
  if (!row_pinyin.empty() && comment.empty()) {
    const std::int32_t penalty = m.s.m_self.get_candidate_penalty(row_pinyin, text);
    if (penalty > 0) {
      if (is_user) return;
      score -= std::min<std::int64_t>(4 * static_cast<std::int64_t>(penalty), 480);
    }
  }

  TkxCandidate candidate;
  candidate.text = text;
  candidate.comment = comment;
  candidate.score = saturate_int32(score);
  candidate.source = is_user ? cs_user : cs_rule;
  // User rows are marked as having no dictionary weight, so dict_weight means nothing for them.
  candidate.has_dict_weight = has_weight && !is_user;
  candidate.dict_weight = dict_weight;
  st.candidates.push_back(std::move(candidate));
  // seen, text_pinyin and candidates describe the same set of texts, except that text_pinyin lacks
  // rows that came without a pinyin. Code that empties one must empty all three, as
  // clear_before_abbreviation_scans does.
  st.seen.insert(text);
  if (!row_pinyin.empty()) st.text_pinyin[text] = row_pinyin;
}

// The list must not be empty, since front() is read first; both callers check that.
std::int32_t lowest_score(const TkxCandidateList& candidates) {
  std::int32_t low = candidates.front().score;
  for (const TkxCandidate& c : candidates) low = std::min(low, c.score);
  return low;
}

// Phase A: learned bonuses of this pinyin from dict_user_stats.
void gather_stats_bonuses(TkxMainLookup& m) {
  TkxMainLookupState& st = m.st;
  TkxSqliteConnection* db = m.user();
  if (db == nullptr) return;
  TkxCachedStatement stmt(*db, k_sql_user_stats);
  if (!stmt.ok() || !db->bind_text(stmt.get(), 1, st.query)) return;
  while (db->step(stmt.get()) == k_sqlite_row) {
    const std::u16string row_pinyin = db->column_text(stmt.get(), 0);
    const std::u16string stored_text = db->column_text(stmt.get(), 1);
    const std::int32_t commit_count = db->column_int(stmt.get(), 2);
    const std::int64_t last_used = db->column_int64(stmt.get(), 3);
    if (!same_pinyin_letters(row_pinyin, st.query)) continue;
    const std::u16string text = to_user_script_text(m.s, row_pinyin, stored_text);
    // Only a full query fixes the reading, so only then is the text checked against it. The
    // evidence tests further down apply to every kind of query.
    if (st.is_full) {
      if (!is_valid_text_reading(m.s, st.query, text)) {
        ++st.noise;
        continue;
      }
      if (count_han_characters(text) == 1 && !m.s.m_self.single_char_matches_pinyin(st.query, text)) {
        ++st.sc_bad;
        continue;
      }
    }
    if (is_low_evidence_learned_entry(m.s, st.query, text, commit_count, 0) ||
        is_rare_single_char_reading(m.s, st.query, text, commit_count) ||
        is_unrepeated_single_char_choice(m.s, st.query, text) ||
        is_weak_char_by_char_phrase(m.s, st.query, text, commit_count, 0)) {
      ++st.noise;
      continue;
    }
    const std::int32_t bonus = user_entry_recency_score(commit_count, last_used, st.now);
    if (bonus <= 0) continue;
    // stats_bonus_order holds each text once, in the order it was first met, and phase E follows
    // it. If the pinyin is stored both with and without apostrophes for one text, the bonus of the
    // later row replaces the earlier one; the two are not added up.
    if (st.stats_bonus.count(text) == 0) st.stats_bonus_order.push_back(text);
    st.stats_bonus[text] = bonus;
  }
}

// Phase B: user words stored under exactly this full pinyin.
void gather_exact_user_words(TkxMainLookup& m) {
  TkxMainLookupState& st = m.st;
  TkxSqliteConnection* db = m.user();
  if (db == nullptr || !st.is_full) return;
  TkxCachedStatement stmt(*db, k_sql_exact_user);
  if (!stmt.ok() || !db->bind_text(stmt.get(), 1, st.query) || !db->bind_int(stmt.get(), 2, m.s.m_limit)) return;
  while (db->step(stmt.get()) == k_sqlite_row) {
    const std::u16string text = to_user_script_text(m.s, st.query, db->column_text(stmt.get(), 0));
    const std::int32_t weight = db->column_int(stmt.get(), 1);
    const std::int64_t last_used = db->column_int64(stmt.get(), 2);
    if (!is_valid_text_reading(m.s, st.query, text)) {
      ++st.noise;
      continue;
    }
    if (count_han_characters(text) == 1 && !m.s.m_self.single_char_matches_pinyin(st.query, text)) {
      ++st.sc_bad;
      continue;
    }
    // Skipping the user row here lets the base row bring its comment and dictionary weight;
    // otherwise the user row would claim the text in seen first.
    if (is_normalized_base_entry(m.s, st.query, text)) {
      ++st.dup;  // the base row stands for it
      continue;
    }
    // The weak phrase test is applied only to rows without a last-used time. An entry with a
    // positive last_used is kept even if it looks like characters strung together.
    if (m.s.m_self.is_low_evidence_admin_place_alias_user_entry(st.query, text, u"", 0, 0) ||
        is_low_evidence_learned_entry(m.s, st.query, text, 0, weight) ||
        (last_used < 1 && is_weak_char_by_char_phrase(m.s, st.query, text, 0, weight))) {
      ++st.noise;
      continue;
    }
    add_lookup_candidate(m, text, u"", weight, true, false, 0, st.query);
  }
}

// Phase C: user words whose pinyin the abbreviation or mixed query spells.
void gather_user_abbreviations(TkxMainLookup& m) {
  TkxMainLookupState& st = m.st;
  TkxSqliteConnection* db = m.user();
  if (db == nullptr || !st.user_like) return;
  TkxLikeInitialRanges ranges;
  const bool ranged = like_pattern_initial_ranges(st.user_like_pattern, ranges);
  TkxCachedStatement stmt(*db, ranged ? k_sql_user_like_ranged : k_sql_user_like);
  // Many rows of a mere prefix fail the tests below, so eight times the list limit is read: a
  // limit of 50 allows 400 rows. The product is formed in 64 bits and capped before it is narrowed
  // for binding.
  const std::int64_t row_limit =
      std::min<std::int64_t>(8 * static_cast<std::int64_t>(m.s.m_limit), std::numeric_limits<std::int32_t>::max());
  if (!stmt.ok() || !db->bind_text(stmt.get(), 1, st.user_like_pattern) ||
      !db->bind_int(stmt.get(), 2, static_cast<std::int32_t>(row_limit))) {
    return;
  }
  // Parameters 3 to 6 exist only in the ranged statement; binding them on the plain one would
  // fail.
  if (ranged && !(db->bind_text(stmt.get(), 3, ranges.lower_from) && db->bind_text(stmt.get(), 4, ranges.lower_to) &&
                  db->bind_text(stmt.get(), 5, ranges.upper_from) && db->bind_text(stmt.get(), 6, ranges.upper_to)))
    return;
  while (!m.full_list() && db->step(stmt.get()) == k_sqlite_row) {
    const std::u16string row_pinyin = db->column_text(stmt.get(), 0);
    const std::u16string stored_text = db->column_text(stmt.get(), 1);
    const std::int32_t weight = db->column_int(stmt.get(), 2);
    const std::int64_t last_used = db->column_int64(stmt.get(), 3);
    const bool matches = st.is_mixed ? pinyin_matches_mixed_tokens(&st.parser, row_pinyin, st.mixed_tokens)
                                     : pinyin_matches_any_jianpin(&st.parser, row_pinyin, st.jianpin_keys_wide);
    if (!matches) continue;
    const std::u16string text = to_user_script_text(m.s, row_pinyin, stored_text);
    if (is_normalized_base_entry(m.s, row_pinyin, text)) {
      ++st.dup;
      continue;
    }
    if (is_low_evidence_learned_entry(m.s, row_pinyin, text, 0, weight) ||
        (last_used < 1 && is_weak_char_by_char_phrase(m.s, row_pinyin, text, 0, weight))) {
      ++st.noise;
      continue;
    }
    add_lookup_candidate(m, text, u"", weight, true, false, 0, row_pinyin);
  }
}

// Runs a kept base statement bound with a pinyin and a limit, row by row.
template <typename RowFn>
void scan_kept_base_statement(TkxMainLookup& m, TkxKeptStatement& kept, std::u16string_view sql, char16_t tag,
                              const std::u16string& pinyin, std::int32_t limit, RowFn on_row) {
  // Cached rows are used without touching the statement. Only on a miss is it prepared and run,
  // and its rows are then stored under tag, pinyin and limit. A failed prepare, bind or read ends
  // the scan without calling on_row.
  TkxSqliteConnection* db = m.base();
  if (db == nullptr) return;
  const std::u16string cache_key = base_rows_key(tag, pinyin, limit);
  TkxBaseRowSetRef rows = cached_base_rows(m.s, cache_key);
  if (!rows) {
    if (!prepare_kept_statement(m.s, false, kept, sql)) return;
    // SQLite refuses to bind a statement that is still in the middle of a run, and a reset alone
    // keeps the old bindings, so both calls are needed before reuse.
    db->reset(kept);
    db->clear_bindings(kept);
    if (db->bind_text(kept, 1, pinyin) && db->bind_int(kept, 2, limit))
      rows = read_base_row_set(m.s, *db, kept, m.s.m_base_rows.m_base_rows_cache, cache_key);
    // A statement kept between lookups must not stay in the middle of a run, as that would hold
    // its read on the database open.
    db->reset(kept);
    db->clear_bindings(kept);
    if (!rows) return;
  }
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const TkxBaseRowSet::TkxRow& r = rows->row(i);
    on_row(std::u16string(rows->pinyin(r)), std::u16string(rows->text(r)), std::u16string(rows->comment(r)), r.weight);
  }
}

// Phase D: base words of exactly this pinyin, then the single characters of
// a single syllable.
void gather_exact_base_words(TkxMainLookup& m) {
  TkxMainLookupState& st = m.st;
  if (m.base() == nullptr) return;
  scan_kept_base_statement(m, m.s.m_main_lookup.m_stmt_lookup_base, k_sql_lookup_base, k_tag_lookup_base, st.full_key,
                           m.s.m_limit,
                           [&](const std::u16string& row_pinyin, const std::u16string& text,
                               const std::u16string& comment, std::int32_t weight) {
                             // A mixed query equal to the stored pinyin is not taken as a word
                             // here; other rows have to fit the tokens.
                             if (st.is_mixed) {
                               if (row_pinyin == st.query) return;
                               if (!pinyin_matches_mixed_tokens(&st.parser, row_pinyin, st.mixed_tokens)) return;
                             }
                             if (st.is_full && !aligns_pinyin_with_text(m.s, st.full_key, text)) return;
                             // When the query is not full pinyin, a direct hit on the stored
                             // pinyin is weaker evidence: a weight of 300 scores 200.
                             const std::int64_t score = st.is_full ? weight : static_cast<std::int64_t>(weight) - 100;
                             add_lookup_candidate(m, text, comment, score, false, true, weight, row_pinyin);
                             // Records that a row came this far, not that it was admitted;
                             // add_lookup_candidate may still have refused it. Phase E relies on
                             // this flag.
                             st.exact_seen = true;
                           });
  if (!st.single_syllable) return;
  // A limit of 10 would give 240 and is raised to 256, 15 gives 360, and 50 would give 1200 and is
  // cut to 512.
  const std::int32_t char_limit =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(24 * static_cast<std::int64_t>(m.s.m_limit), 256, 512));
  scan_kept_base_statement(
      m, m.s.m_main_lookup.m_stmt_lookup_single_char_exact, k_sql_lookup_single_char_exact,
      k_tag_lookup_single_char_exact, st.query, char_limit,
      [&](const std::u16string&, const std::u16string& text, const std::u16string& comment, std::int32_t weight) {
        // Characters that the first scan already admitted are offered again here and dropped
        // through seen.
        if (!aligns_pinyin_with_text(m.s, st.query, text)) return;
        add_lookup_candidate(m, text, comment, weight, false, true, weight, st.query);
      });
}

// Phase E: learned texts of this pinyin that the row limits left out.
void inject_learned_base_words(TkxMainLookup& m) {
  TkxMainLookupState& st = m.st;
  TkxSqliteConnection* db = m.base();
  if (db == nullptr || !st.is_full || st.stats_bonus.empty()) return;
  TkxCachedStatement stmt(*db, k_sql_inject_learned);
  if (!stmt.ok()) return;
  // One prepared statement serves all learned texts, hence the reset and cleared bindings on each
  // turn. A failed bind skips only that text.
  for (const std::u16string& learned : st.stats_bonus_order) {
    if (st.seen.count(learned) != 0) continue;
    db->reset(stmt.get());
    db->clear_bindings(stmt.get());
    if (!db->bind_text(stmt.get(), 1, st.query) || !db->bind_text(stmt.get(), 2, learned) ||
        !db->bind_text(stmt.get(), 3, k_apostrophe) || !db->bind_text(stmt.get(), 4, u"")) {
      continue;
    }
    while (db->step(stmt.get()) == k_sqlite_row) {
      const std::u16string row_pinyin = trim(db->column_text(stmt.get(), 0));
      if (!same_pinyin_letters(row_pinyin, st.query)) continue;
      // Once some exact row is known, a syllable that may also be an abbreviation accepts only
      // rows with precisely its own pinyin. exact_seen is also set within this loop, so the first
      // injected row can tighten the test for those after it.
      if (st.dual_jianpin && st.exact_seen && !same_text_ascii_ci(row_pinyin, st.full_key)) continue;
      const std::int32_t weight = db->column_int(stmt.get(), 3);
      add_lookup_candidate(m, db->column_text(stmt.get(), 1), db->column_text(stmt.get(), 2), weight, false, true,
                           weight, row_pinyin);
      st.exact_seen = true;
      // Counts the rows offered, including those add_lookup_candidate refuses.
      ++st.inj;
    }
  }
}

// Long abbreviations that only loosely resemble what was gathered so far
// start the abbreviation scans afresh.
void clear_before_abbreviation_scans(TkxMainLookup& m) {
  TkxMainLookupState& st = m.st;
  if (m.base() == nullptr || st.is_full || st.query.size() < 6 || !all_ascii_lower_letters(st.query)) return;
  // Together with the next line this leaves two cases with something to clear: seven letters or
  // more, or exactly six when the query is mixed.
  if (!(st.query.size() >= 7 || st.is_mixed || st.candidates.empty())) return;
  if (st.candidates.empty()) return;
  const bool has_user = std::any_of(st.candidates.begin(), st.candidates.end(),
                                    [](const TkxCandidate& c) { return c.source == cs_user; });
  // User words normally protect the list. With an initial before the last token, as in bjdaxue, it
  // is cleared even if it holds some. seen has to be emptied too, or the abbreviation scans could
  // not bring the same texts back; the learned bonuses stay.
  if (st.mixed_inner_initial || !has_user) {
    st.candidates.clear();
    st.seen.clear();
    st.text_pinyin.clear();
  }
}

void offer_jianpin_row(TkxMainLookup& m, const std::u16string& row_pinyin, const std::u16string& text,
                       const std::u16string& comment, std::int32_t jianpin_weight) {
  TkxMainLookupState& st = m.st;
  if (st.is_mixed) {
    if (row_pinyin == st.query) return;
    if (!pinyin_matches_mixed_tokens(&st.parser, row_pinyin, st.mixed_tokens)) return;
  }
  // For a full query that is not also read as initials, the abbreviation serves only to reach the
  // word: the row must still have the same letters, and its text must align with them.
  if (st.is_full && !st.dual_jianpin) {
    if (!same_pinyin_letters(row_pinyin, st.query)) return;
    if (!aligns_pinyin_with_text(m.s, st.query, text)) return;
  }
  std::int64_t score = static_cast<std::int64_t>(jianpin_weight) - st.jianpin_penalty;
  // A row of another pinyin must stay under the exact ones. With weight 500 the score is 500 - 30
  // - 20 = 450, and if the lowest exact candidate has 300 the ceiling of 299 applies. Learned
  // bonuses are added after this cap, so they can still lift the row above it.
  if (st.dual_jianpin && !same_text_ascii_ci(trim_view(row_pinyin), st.full_key)) {
    score -= 20;
    if (st.has_dual_ceiling) score = std::min<std::int64_t>(score, st.dual_ceiling);
  }
  add_lookup_candidate(m, text, comment, score, false, true, jianpin_weight, row_pinyin);
}

// The key of a base scan in m_base_scan_cache: the statement's tag, then its
// bindings.
std::u16string base_scan_key(char16_t tag, std::initializer_list<std::int32_t> numbers,
                             std::initializer_list<std::u16string_view> texts) {
  // A separator follows every part, so that the numbers 1, 23 and 12, 3 give different keys. The
  // tag keeps statements apart that share a cache, such as the two abbreviation scans and the
  // mixed pattern scan.
  std::u16string key(1, tag);
  for (const std::int32_t n : numbers) {
    key += int_to_text(n);
    key += kx_key_sep;
  }
  for (const std::u16string_view t : texts) {
    key += t;
    key += kx_key_sep;
  }
  return key;
}

// One scan of dict_jianpin per key; like adds the leading-syllable filter.
// The rows of each scan are kept by their bindings (m_base_scan_cache).
void scan_jianpin_keys(TkxMainLookup& m, bool like) {
  TkxMainLookupState& st = m.st;
  TkxSqliteConnection* db = m.base();
  if (db == nullptr) return;
  const std::u16string leading_pattern = st.mixed_leading_full + u'%';
  for (const std::u16string& k : st.jianpin_keys) {
    // The number of candidates is taken anew for each key, so what earlier keys brought in can
    // decide whether a later one is scanned.
    if (skip_collapsed_jianpin_key(st.jianpin_key, k, static_cast<std::int32_t>(st.candidates.size()))) continue;
    const std::int32_t inner = jianpin_inner_limit(st.jianpin_key, k, like, st.jianpin_limit);
    const std::int32_t outer = jianpin_outer_limit(st.jianpin_key, k, st.jianpin_limit);
    const std::u16string key =
        like ? base_scan_key(u'J', {inner, outer}, {k, leading_pattern}) : base_scan_key(u'j', {inner, outer}, {k});
    TkxBaseRowSetRef rows;
    rows = m.s.m_main_lookup.m_base_scan_cache.find(m.s, key);
    if (!rows) {
      TkxCachedStatement stmt(*db, like ? k_sql_jianpin_like : k_sql_jianpin_plain);
      // A statement that cannot be prepared would fail for each key alike, so the scan ends; a
      // failed bind below gives up only the current key.
      if (!stmt.ok()) return;
      bool bound = db->bind_text(stmt.get(), 1, k) && db->bind_int(stmt.get(), 2, inner);
      if (like) {
        bound = bound && db->bind_text(stmt.get(), 3, leading_pattern) && db->bind_int(stmt.get(), 4, outer);
      } else {
        bound = bound && db->bind_int(stmt.get(), 3, outer);
      }
      if (!bound) continue;
      rows = read_base_row_set(m.s, *db, stmt.get(), m.s.m_main_lookup.m_base_scan_cache, key);
    }
    // The list limit is not tested here, so abbreviations can take the list past it. Phases H to J
    // then find it full and add nothing.
    for (std::size_t i = 0; i < rows->size(); ++i) {
      const TkxBaseRowSet::TkxRow& row = rows->row(i);
      offer_jianpin_row(m, std::u16string(rows->pinyin(row)), std::u16string(rows->text(row)),
                        std::u16string(rows->comment(row)), row.weight);
    }
  }
}

// Phase G: abbreviations through dict_jianpin.
void gather_jianpin_words(TkxMainLookup& m) {
  TkxMainLookupState& st = m.st;
  if (m.base() == nullptr || !is_plain_letter_query(st.jianpin_key)) return;
  // jianpin_from_full is not set for a long full query, so such a query ends here, even with no
  // candidates yet.
  if (st.long_full && !st.jianpin_from_full) return;
  if (!(st.candidates.empty() || st.is_mixed || !st.is_full || st.dual_jianpin || st.jianpin_from_full)) return;
  // Must come before the scans, because the condition of the plain scan looks at whether the list
  // is empty.
  clear_before_abbreviation_scans(m);
  // The scan filtered by the leading syllables goes first, so its rows claim their texts before
  // the plain scan offers the same words.
  if (st.is_mixed && !st.mixed_leading_full.empty()) scan_jianpin_keys(m, true);
  if (st.candidates.empty() || !st.is_full || st.jianpin_from_full) scan_jianpin_keys(m, false);
}

// Runs a base "pinyin LIKE ?1" statement in its indexed form
// (base_like_query) with ?2 = limit, stopping once the list is full. The
// statement stays prepared for the next pattern of its shape; its rows are
// read whole once and kept by tag, limit and pattern in the cache given.
template <typename RowFn>
void scan_base_like(TkxMainLookup& m, TkxBaseRowsShare& cache, char16_t tag, std::u16string_view sql,
                    const std::u16string& pattern, std::int32_t limit, RowFn on_row) {
  TkxSqliteConnection* db = m.base();
  // An unopened connection would open itself read-write on prepare.
  if (db == nullptr || !db->opened()) return;
  const std::u16string key = base_scan_key(tag, {limit}, {pattern});
  TkxBaseRowSetRef rows;
  rows = cache.find(m.s, key);
  if (!rows) {
    const TkxBaseLikeQuery query = base_like_query(m.s, sql, pattern);
    TkxCachedStatement stmt(*db, query.sql);
    if (stmt.ok() && bind_base_like_query(*db, stmt.get(), query, pattern) && db->bind_int(stmt.get(), 2, limit))
      rows = read_base_row_set(m.s, *db, stmt.get(), cache, key);
    if (!rows) return;
  }
  // The fullness test is on the replay, not on the reading. The cached set therefore does not
  // depend on how full the list was when it was first read.
  for (std::size_t i = 0; i < rows->size(); ++i) {
    if (m.full_list()) break;
    const TkxBaseRowSet::TkxRow& row = rows->row(i);
    on_row(std::u16string(rows->pinyin(row)), std::u16string(rows->text(row)), std::u16string(rows->comment(row)),
           row.weight);
  }
}

// The single characters of every base pinyin beginning with `initial`, in
// the letter scans' own cache (at most 24 rows).
template <typename RowFn>
void scan_letter_chars(TkxMainLookup& m, const std::u16string& initial, RowFn on_row) {
  scan_base_like(m, m.s.m_main_lookup.m_letter_scan_cache, u'l', k_sql_letter_chars, initial + u'%',
                 std::min<std::int32_t>(m.s.m_limit, 24), on_row);
}

// Phase H: base words matching the mixed pattern (bjdaxue -> b%j%daxue%).
void gather_mixed_pattern_words(TkxMainLookup& m) {
  // Runs after the abbreviation scans and only fills places still free. The pattern lets % stand
  // for any letters, so each row is checked again against the tokens before it is admitted.
  TkxMainLookupState& st = m.st;
  if (!st.is_mixed || m.base() == nullptr || st.mixed_like_pattern.empty() || m.full_list()) return;
  scan_base_like(m, m.s.m_main_lookup.m_base_scan_cache, u'm', k_sql_mixed_pattern, st.mixed_like_pattern, m.s.m_limit,
                 [&](const std::u16string& row_pinyin, const std::u16string& text, const std::u16string& comment,
                     std::int32_t weight) {
                   if (row_pinyin == st.query) return;
                   if (!pinyin_matches_mixed_tokens(&st.parser, row_pinyin, st.mixed_tokens)) return;
                   add_lookup_candidate(m, text, comment, static_cast<std::int64_t>(weight) - st.jianpin_penalty, false,
                                        true, weight, row_pinyin);
                 });
}

// Phase I: single characters of every pinyin beginning with the one letter.
void gather_letter_chars(TkxMainLookup& m) {
  TkxMainLookupState& st = m.st;
  if (!st.one_letter || m.base() == nullptr || m.full_list()) return;
  bool has_letter_floor = false;
  std::int64_t letter_floor = 0;
  // A letter that is a full syllable by itself already has exact candidates, and characters of
  // longer pinyin must rank beneath them. If the lowest has 300, the floor starts at 292.
  if (st.is_full && !st.candidates.empty()) {
    letter_floor = static_cast<std::int64_t>(lowest_score(st.candidates)) - 8;
    has_letter_floor = true;
  }
  const std::int64_t drop = st.is_full ? 240 : 120;
  scan_letter_chars(m, st.query,
                    [&](const std::u16string& row_pinyin, const std::u16string& text, const std::u16string& comment,
                        std::int32_t weight) {
                      // Rows with exactly this pinyin belong to phase D.
                      if (st.is_full && row_pinyin == st.query) return;
                      std::int64_t score = static_cast<std::int64_t>(weight) - drop;
                      // With a floor of 292, a weight of 900 gives 660 and is cut to 292, and the
                      // next row of 800 gives 560 and is cut to 291. Lowering the floor after each
                      // row keeps the order of the weights among capped rows.
                      if (has_letter_floor) score = std::min(score, letter_floor);
                      add_lookup_candidate(m, text, comment, score, false, true, weight, row_pinyin);
                      if (has_letter_floor) --letter_floor;
                    });
}

// Phase J: characters of the first initial of a mixed query.
void gather_first_initial_chars(TkxMainLookup& m) {
  TkxMainLookupState& st = m.st;
  // Only a query that begins with an initial qualifies, as bjdaxue does with b. One that begins
  // with a full syllable gets no loose characters.
  if (!st.is_mixed || m.base() == nullptr || st.mixed_tokens.empty() || st.mixed_tokens.front().kind != mqt_initial ||
      m.full_list()) {
    return;
  }
  scan_letter_chars(m, st.mixed_tokens.front().text,
                    [&](const std::u16string& row_pinyin, const std::u16string& text, const std::u16string& comment,
                        std::int32_t weight) {
                      add_lookup_candidate(m, text, comment, static_cast<std::int64_t>(weight) - 120, false, true,
                                           weight, row_pinyin);
                    });
}

std::u16string format_debug_hint(const TkxMainLookupState& st, std::size_t count) {
  char buffer[320];
  // snprintf cuts the text off at the buffer size, so an overlong hint is shortened and still
  // terminated.
  std::snprintf(buffer, sizeof buffer,
                "dict=[full=%d mixed=%d user_nf=%d exact=%d typo=%d dual_jp=%d long_jp_off=%d learn=%d text=%d "
                "sc_bad=%d noise=%d dup=%d inj=%d n=%d]",
                st.is_full ? 1 : 0, st.is_mixed ? 1 : 0, st.user_like ? 1 : 0, st.exact_seen ? 1 : 0, 0,
                st.dual_jianpin ? 1 : 0, st.long_full ? 1 : 0, st.learn, st.text, st.sc_bad, st.noise, st.dup, st.inj,
                static_cast<int>(count));
  return u16(buffer);
}

}  // namespace

// Returns true only if there are candidates. False covers an empty query, a dictionary that is not
// ready and a query without matches alike; results is emptied at the start, so no earlier contents
// survive.
bool TkxSqliteDictionary::lookup(const std::u16string& pinyin, TkxCandidateList& results) {
  TkxSqliteStore& s = *m_store;
  results.clear();
  s.m_last_lookup_debug_hint.clear();
  if (pinyin.empty() || !ensure_dictionary_ready(s)) return false;

  // A typed apostrophe fixes the syllables: that is the exact lookup's job.
  const std::u16string normalized = normalize_query_pinyin(pinyin);
  if (normalized.find(u'\'') != std::u16string::npos) {
    return lookup_exact_full_pinyin_internal(s, normalized, results, true);
  }

  refresh_user_data_freshness(s, false);
  TkxMainLookup m(s);
  TkxMainLookupState& st = m.st;
  st.query = ascii_lower(normalize_umlaut_spelling(pinyin));
  // Kept apart from st.query, which the transposition repair may replace. The answer is stored
  // under what was typed, so typing the same slip again hits the cache without a new repair.
  st.lookup_key = st.query;

  // An empty list is cached as well, so a hit may still return false.
  if (cache_get(s.m_main_lookup.m_lookup_result_cache, st.lookup_key, results)) {
    if (s.m_debug_mode) {
      s.m_last_lookup_debug_hint =
          u"dict=[lookup_cache=1 n=" + int_to_text(static_cast<std::int64_t>(results.size())) + u"]";
    }
    return !results.empty();
  }

  // huar is first tried as hua'er (through the exact lookup); its answer is
  // not cached under huar.
  const std::u16string erhua = erhua_form(st.query);
  if (!erhua.empty()) {
    // The form carries an apostrophe, so the nested call takes the exact branch above and does not
    // come back to this point. If it finds nothing, the typed letters go through the ordinary
    // phases.
    if (m_store->m_self.lookup(erhua, results)) return true;
    results.clear();
  }

  st.now = current_unix_seconds();
  analyse_query(m);
  if (!st.is_full) {
    const std::u16string repaired = repair_adjacent_transposition(st.query);
    if (!repaired.empty() && repaired != st.query) {
      // Every shape field was derived from the old spelling, so the whole analysis has to be
      // repeated for the repaired one.
      st.query = repaired;
      analyse_query(m);
    }
  }

  // Read after the repair, so that it belongs to the spelling actually searched.
  st.latest_choice = st.is_full ? s.m_self.get_query_latest_choice_text(st.query) : std::u16string();
  st.one_letter = st.query.size() == 1 && is_ascii_lower(st.query[0]);

  // The order matters: A supplies the bonuses that the others apply, and B and C come before the
  // base phases so that a user word claims its text first.
  gather_stats_bonuses(m);                          // A
  gather_exact_user_words(m);                       // B
  gather_user_abbreviations(m);                     // C
  gather_exact_base_words(m);                       // D
  inject_learned_base_words(m);                     // E
  if (st.dual_jianpin && !st.candidates.empty()) {  // F
    // Taken after E, when all exact candidates are in, and before G, which applies it: one below
    // the lowest score, for example 299 under 300. With no candidates there is nothing to stay
    // below, and no ceiling is set.
    st.dual_ceiling = saturate_int32(static_cast<std::int64_t>(lowest_score(st.candidates)) - 1);
    st.has_dual_ceiling = true;
  }
  gather_jianpin_words(m);        // G
  gather_mixed_pattern_words(m);  // H
  gather_letter_chars(m);         // I
  gather_first_initial_chars(m);  // J

  // Works on the shared state, so the candidates are copied out and cached only afterwards.
  run_main_lookup_reranks(s, st);

  results = st.candidates;
  if (s.m_debug_mode) {
    s.m_last_lookup_debug_hint = format_debug_hint(st, results.size());
  } else {
    s.m_last_lookup_debug_hint.clear();
  }
  s.m_main_lookup.m_lookup_result_cache.put(st.lookup_key, results);
  return !results.empty();
}

}  // namespace kx
