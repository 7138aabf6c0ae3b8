// Long completions, competition evidence and pair audits: precomputed
// evidence of the base dictionary that the engine's one-key completion weighs
// (continuations of a long anchor, the completions that compete for a typed
// prefix after a left context, and the stored verdict between two of them).
// Every answer, an empty one too, is cached under its full key.
#include "dictionary/kx_store_long_completions.h"

#include <array>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"

namespace kx {

namespace {

// The long-completion cache is emptied when it holds this many entries.
constexpr std::size_t k_long_completion_cache_entries = 2048;
// The competition and pair-audit caches are emptied above this size.
constexpr std::size_t k_competition_cache_limit = 4095;
constexpr std::size_t k_pair_audit_cache_limit = 4095;
// These limits go into the SQL and count rows before blank ones are dropped, so a long-completion
// lookup can return fewer entries even when further rows exist.
constexpr std::int32_t k_long_rows_by_path = 8;
constexpr std::int32_t k_long_rows_by_text = 64;
constexpr std::int32_t k_competition_rows = 96;

// The length and text at the end of the ordering settle ties, so equal evidence and source counts
// still give a stable order and a stable cut at the limit.
constexpr std::u16string_view k_sql_long_by_path =
    u"SELECT suffix_pinyin, suffix_text, suffix_path, evidence, source_count FROM dict_base_long_completion "
    u"WHERE anchor_path = ?1 AND evidence > 0 ORDER BY evidence DESC, source_count DESC, length(suffix_text), "
    u"suffix_text LIMIT ?2";
constexpr std::u16string_view k_sql_long_feedback =
    u"SELECT suffix_text, accept_count, reject_count FROM dict_user_long_completion_feedback WHERE anchor_path = ?1";
constexpr std::u16string_view k_sql_long_by_text =
    u"SELECT anchor_path, suffix_pinyin, suffix_text, suffix_path, evidence, source_count FROM "
    u"dict_base_long_completion_text WHERE anchor_text = ?1 AND evidence > 0 ORDER BY evidence DESC, "
    u"source_count DESC, length(suffix_text), suffix_text LIMIT ?2";
// Each stored width is compared with the suffix of that width: ?2 to ?5 are the last one to four
// characters. Width 0 rows match whatever the context. Since wider contexts sort first, the limit
// cuts the least specific rows, and among those the weakest.
constexpr std::u16string_view k_sql_competition =
    u"SELECT context_width, full_pinyin, text, evidence_score, occurrence_count, source_count FROM "
    u"dict_base_completion_competition WHERE typed_prefix = ?1 AND (context_width = 0 OR (context_width = 1 AND "
    u"context_suffix = ?2) OR (context_width = 2 AND context_suffix = ?3) OR (context_width = 3 AND "
    u"context_suffix = ?4) OR (context_width = 4 AND context_suffix = ?5)) ORDER BY context_width DESC, "
    u"evidence_score DESC, text ASC LIMIT ?6";
// Uses the same width matching with ?6 to ?9. Descending width with LIMIT 1 picks the verdict of
// the widest context that matches, and falls back to a width 0 row if there is one.
constexpr std::u16string_view k_sql_pair_audit =
    u"SELECT context_width, decision, keep_count, switch_count, confidence_milli FROM "
    u"dict_base_completion_pair_audit WHERE typed_prefix = ?1 AND baseline_full_pinyin = ?2 AND baseline_text = ?3 "
    u"AND challenger_full_pinyin = ?4 AND challenger_text = ?5 AND (context_width = 0 OR (context_width = 1 AND "
    u"context_suffix = ?6) OR (context_width = 2 AND context_suffix = ?7) OR (context_width = 3 AND "
    u"context_suffix = ?8) OR (context_width = 4 AND context_suffix = ?9)) ORDER BY context_width DESC LIMIT 1";

// The lookups dereference m_base_connection after this check has passed, so it has to come before
// any use of the base database.
bool ready_with_base(TkxSqliteStore& s) { return ensure_dictionary_ready(s) && base_usable(s); }

// The last one to four characters of the left context (every character
// counts); a shorter context repeats itself whole in the longer suffixes.
std::array<std::u16string, 4> context_suffixes(const std::u16string& left_context) {
  // For 我爱中国 the four suffixes are 国, 中国, 爱中国 and 我爱中国. For 国 alone all four are 国, and an empty
  // context gives four empty strings.
  const std::vector<std::u16string> chars = text_units_of(left_context);
  std::array<std::u16string, 4> suffixes;
  for (std::size_t width = 1; width <= 4; ++width) {
    // The comparison guards the unsigned subtraction: one character minus width 4 would wrap
    // around to a huge index.
    const std::size_t from = chars.size() > width ? chars.size() - width : 0;
    for (std::size_t i = from; i < chars.size(); ++i) suffixes[width - 1] += chars[i];
  }
  return suffixes;
}

void store_long_completions(TkxSqliteStore& s, const std::u16string& key, const TkxLongOneKeyCompletionList& list) {
  // The helper empties a cache that is above the passed limit, so passing 2048 - 1 = 2047 makes
  // this one start over once it holds 2048 entries.
  clear_all_cache_store(s.m_long_completions.m_long_one_key_completion_cache, k_long_completion_cache_entries - 1, key,
                        list);
}

// The flag, and not an empty key, decides about the separator, so empty parts keep their place:
// zhongguo with no context ends in a separator, and later parts cannot slide into an earlier
// position.
std::u16string join_key(std::initializer_list<std::u16string_view> parts) {
  std::u16string key;
  bool first = true;
  for (std::u16string_view part : parts) {
    if (!first) key += kx_key_sep;
    key += part;
    first = false;
  }
  return key;
}

}  // namespace

// Reads the continuations of one segmented anchor from the base dictionary, then adds the user's
// accept and reject counts to them. The merged list is what gets cached, so a cached answer needs
// no database read.
bool TkxSqliteDictionary::lookup_long_one_key_completions(const std::u16string& anchor_path,
                                                          TkxLongOneKeyCompletionList& results) {
  results.clear();
  TkxSqliteStore& s = *m_store;
  const std::u16string a = trim(anchor_path);
  if (a.empty() || !ready_with_base(s)) return false;
  // Has to run before the cache is read: the cached lists contain feedback counts, and user data
  // changed elsewhere must be noticed before an old list is returned.
  refresh_user_data_freshness(s, false);
  // The lookup by text shares this cache. The leading tag keeps the two apart, since an anchor of
  // one segment such as 中国 is the same string as path and as text.
  const std::u16string key = join_key({u"path", a});
  if (cache_get(s.m_long_completions.m_long_one_key_completion_cache, key, results)) return !results.empty();

  std::u16string anchor_text;
  // The anchor's text is its path without the segment separators.
  for (char16_t c : a)
    if (c != kx_segment_path_sep) anchor_text += c;

  TkxSqliteConnection& db = *s.m_base_connection;
  {
    TkxCachedStatement stmt(db, k_sql_long_by_path);
    // A statement that cannot be prepared or bound returns before anything is cached, so a later
    // call tries the database again.
    if (!stmt.ok() || !db.bind_text(stmt.get(), 1, a) || !db.bind_int(stmt.get(), 2, k_long_rows_by_path)) return false;
    while (db.step(stmt.get()) == k_sqlite_row) {
      TkxLongOneKeyCompletion c;
      c.anchor_text = anchor_text;
      c.anchor_path = a;
      c.suffix_pinyin = db.column_text(stmt.get(), 0);
      c.suffix_text = trim(db.column_text(stmt.get(), 1));
      c.suffix_path = db.column_text(stmt.get(), 2);
      c.evidence = db.column_int(stmt.get(), 3);
      c.source_count = db.column_int(stmt.get(), 4);
      if (c.suffix_pinyin.empty() || c.suffix_text.empty() || c.suffix_path.empty()) continue;
      results.push_back(std::move(c));
    }
  }

  // Feedback is an extra. Without base rows there is nothing to attach it to, and a missing user
  // database or an unusable statement leaves the counts at their initial values while the
  // completions are still returned.
  if (!results.empty() && user_usable(s)) {
    TkxSqliteConnection& user = *s.m_user_connection;
    TkxCachedStatement stmt(user, k_sql_long_feedback);
    if (stmt.ok() && user.bind_text(stmt.get(), 1, a)) {
      while (user.step(stmt.get()) == k_sqlite_row) {
        const std::u16string suffix = trim(user.column_text(stmt.get(), 0));
        for (TkxLongOneKeyCompletion& c : results) {
          // Feedback rows are matched by trimmed text, ignoring ASCII case. The first completion
          // with that text takes the counts, and feedback for a suffix outside the rows read is
          // ignored.
          if (!same_text_ascii_ci(c.suffix_text, suffix)) continue;
          c.feedback_count = user.column_int(stmt.get(), 1);
          c.feedback_reject_count = user.column_int(stmt.get(), 2);
          break;
        }
      }
    }
  }

  store_long_completions(s, key, results);
  return !results.empty();
}

// The same text can be segmented in several ways, so the path comes from each row and one answer
// may mix different anchor paths. User feedback is not read here, and the feedback fields keep
// their initial values.
bool TkxSqliteDictionary::lookup_long_one_key_completions_by_text(const std::u16string& anchor_text,
                                                                  TkxLongOneKeyCompletionList& results) {
  results.clear();
  TkxSqliteStore& s = *m_store;
  const std::u16string a = trim(anchor_text);
  if (a.empty() || !ready_with_base(s)) return false;
  const std::u16string key = join_key({u"text", a});
  if (cache_get(s.m_long_completions.m_long_one_key_completion_cache, key, results)) return !results.empty();

  TkxSqliteConnection& db = *s.m_base_connection;
  TkxCachedStatement stmt(db, k_sql_long_by_text);
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, a) || !db.bind_int(stmt.get(), 2, k_long_rows_by_text)) return false;
  while (db.step(stmt.get()) == k_sqlite_row) {
    TkxLongOneKeyCompletion c;
    c.anchor_text = a;
    c.anchor_path = db.column_text(stmt.get(), 0);
    c.suffix_pinyin = db.column_text(stmt.get(), 1);
    c.suffix_text = trim(db.column_text(stmt.get(), 2));
    c.suffix_path = db.column_text(stmt.get(), 3);
    c.evidence = db.column_int(stmt.get(), 4);
    c.source_count = db.column_int(stmt.get(), 5);
    // Here the anchor path comes from the table too, so it is checked along with the suffix
    // fields.
    if (c.anchor_path.empty() || c.suffix_pinyin.empty() || c.suffix_text.empty() || c.suffix_path.empty()) continue;
    results.push_back(std::move(c));
  }
  store_long_completions(s, key, results);
  return !results.empty();
}

// Lists the completions recorded for a typed prefix, the widest matching left context first. A
// text can appear several times, once for each context width that has a row for it.
bool TkxSqliteDictionary::lookup_one_key_completion_competition(const std::u16string& pinyin_prefix,
                                                                const std::u16string& left_context,
                                                                TkxOneKeyCompletionCompetitionEvidenceList& results) {
  results.clear();
  TkxSqliteStore& s = *m_store;
  const std::u16string c = pinyin_letter_key(pinyin_prefix);
  // A prefix without letters, such as a lone separator, is refused before the database or the
  // cache is touched.
  if (c.empty()) return false;
  const std::array<std::u16string, 4> suffixes = context_suffixes(left_context);
  // The four-character suffix determines the three shorter ones, so it is enough for the key.
  // Contexts that differ only further left, such as 我爱中国 and 你说我爱中国, share one entry.
  const std::u16string key = join_key({c, suffixes[3]});
  if (!ready_with_base(s)) return false;
  if (cache_get(s.m_long_completions.m_one_key_completion_competition_cache, key, results)) return !results.empty();

  TkxSqliteConnection& db = *s.m_base_connection;
  TkxCachedStatement stmt(db, k_sql_competition);
  bool bound = stmt.ok() && db.bind_text(stmt.get(), 1, c);
  // Suffix i goes to placeholder 2 + i, which is width i + 1 in the SQL. The first failed bind
  // ends the loop and the lookup fails uncached.
  for (int i = 0; bound && i < 4; ++i) bound = db.bind_text(stmt.get(), 2 + i, suffixes[std::size_t(i)]);
  if (!bound || !db.bind_int(stmt.get(), 6, k_competition_rows)) return false;
  while (db.step(stmt.get()) == k_sqlite_row) {
    TkxOneKeyCompletionCompetitionEvidence e;
    e.context_width = db.column_int(stmt.get(), 0);
    e.full_pinyin = db.column_text(stmt.get(), 1);
    e.text = db.column_text(stmt.get(), 2);
    e.evidence_score = db.column_int(stmt.get(), 3);
    e.occurrence_count = db.column_int(stmt.get(), 4);
    e.source_count = db.column_int(stmt.get(), 5);
    results.push_back(std::move(e));
  }
  clear_all_cache_store(s.m_long_completions.m_one_key_completion_competition_cache, k_competition_cache_limit, key,
                        results);
  return !results.empty();
}

// Asks which of two completions was found better for a prefix and context. The audit is reset
// first, so after each false return the caller holds a default value and not an earlier verdict.
bool TkxSqliteDictionary::lookup_one_key_completion_pair_audit(
    const std::u16string& pinyin_prefix, const std::u16string& left_context, const std::u16string& baseline_full_pinyin,
    const std::u16string& baseline_text, const std::u16string& challenger_full_pinyin,
    const std::u16string& challenger_text, TkxOneKeyCompletionPairAudit& audit) {
  audit = TkxOneKeyCompletionPairAudit{};
  TkxSqliteStore& s = *m_store;
  const std::u16string c = pinyin_letter_key(pinyin_prefix);
  const std::u16string bp = pinyin_letter_key(baseline_full_pinyin);
  const std::u16string cp = pinyin_letter_key(challenger_full_pinyin);
  const std::u16string bt = trim(baseline_text);
  const std::u16string ct = trim(challenger_text);
  if (c.empty() || bp.empty() || cp.empty() || bt.empty() || ct.empty()) return false;
  // The same completion twice has no verdict.
  if (bp == cp && same_text_ascii_ci(bt, ct)) return false;
  const std::array<std::u16string, 4> suffixes = context_suffixes(left_context);
  // The pair enters the key in its roles, baseline first. Swapping the two is a different question
  // with its own entry.
  const std::u16string key = join_key({c, suffixes[3], bp, bt, cp, ct});
  if (!ready_with_base(s)) return false;
  // A cached audit that is not available is a remembered miss, and it answers false without
  // another query.
  if (cache_get(s.m_long_completions.m_one_key_completion_pair_audit_cache, key, audit)) return audit.available;

  TkxSqliteConnection& db = *s.m_base_connection;
  TkxCachedStatement stmt(db, k_sql_pair_audit);
  // Listed in the order of placeholders ?1 to ?9. Changing the SQL parameters means changing this
  // order and the count in the loop below.
  const std::u16string* args[] = {&c, &bp, &bt, &cp, &ct, &suffixes[0], &suffixes[1], &suffixes[2], &suffixes[3]};
  bool bound = stmt.ok();
  for (int i = 0; bound && i < 9; ++i) bound = db.bind_text(stmt.get(), i + 1, *args[i]);
  if (!bound) return false;
  // One step is enough because the query returns at most one row. Without a row the default audit
  // is cached as the miss.
  if (db.step(stmt.get()) == k_sqlite_row) {
    audit.available = true;
    audit.context_width = db.column_int(stmt.get(), 0);
    audit.decision = db.column_int(stmt.get(), 1);
    audit.keep_count = db.column_int(stmt.get(), 2);
    audit.switch_count = db.column_int(stmt.get(), 3);
    audit.confidence_milli = db.column_int(stmt.get(), 4);
  }
  clear_all_cache_store(s.m_long_completions.m_one_key_completion_pair_audit_cache, k_pair_audit_cache_limit, key,
                        audit);
  return audit.available;
}

}  // namespace kx
