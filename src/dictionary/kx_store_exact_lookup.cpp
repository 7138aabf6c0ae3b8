// Exact full-pinyin lookups: the words stored under exactly a typed full
// pinyin, from the user dictionary and the base dictionary (with its alias
// index of letters-only spellings), one candidate per text.
#include "dictionary/kx_store_exact_lookup.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_exact_component_sort.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_base_rows.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_learning_suppression.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_maintenance.h"
#include "dictionary/kx_store_user_script.h"

namespace kx {

namespace {

constexpr std::u16string_view k_sql_exact_user =
    u"SELECT text, weight, last_used FROM dict_user WHERE pinyin = ?1 ORDER BY weight DESC, last_used DESC, text ASC";
constexpr std::u16string_view k_sql_exact_base =
    u"SELECT pinyin, text, comment, weight FROM dict_base WHERE pinyin = ?1 ORDER BY weight DESC, text ASC";
constexpr std::u16string_view k_sql_exact_base_alias =
    u"SELECT b.pinyin, b.text, b.comment, b.weight FROM dict_base_pinyin_alias a INNER JOIN dict_base b ON b.id = "
    u"a.word_id WHERE a.compact_pinyin = ?1 ORDER BY b.weight DESC, b.text ASC";
constexpr std::u16string_view k_sql_exact_admin_prefix =
    u"SELECT pinyin, text, comment, weight FROM dict_base WHERE pinyin >= ?1 AND pinyin < ?2 ORDER BY weight DESC, "
    u"text ASC LIMIT ?3";

// The row cache's tags of the two base statements.
constexpr char16_t k_tag_exact_base = u'e';
constexpr char16_t k_tag_exact_base_alias = u'a';

constexpr std::int32_t k_admin_prefix_row_limit = 32;
constexpr std::int32_t k_choice_bonus_lift = 1200;
constexpr std::int32_t k_latest_choice_lift = 1800;

// Pinyin of the administrative suffixes, probed in the Bloom filter to see
// whether the query may spell a place name without its suffix.
constexpr std::array<std::u16string_view, 13> k_admin_suffix_pinyins = {
    u"qu",    u"xian", u"shi",   u"zhen",    u"xiang",     u"cun",      u"zhou",
    u"sheng", u"qi",   u"xinqu", u"zizhiqu", u"zizhizhou", u"zizhixian"};

// Suffix texts accepted in any script: the traditional forms and the ones
// both scripts write alike.
constexpr std::array<std::u16string_view, 13> k_admin_suffixes_any_script = {
    u"區", u"縣", u"鎮", u"鄉", u"新區", u"自治區", u"自治縣", u"市", u"村", u"州", u"省", u"旗", u"自治州"};
// Simplified forms that a traditional user script would never show.
constexpr std::array<std::u16string_view, 7> k_admin_suffixes_simplified = {u"区",   u"县",     u"镇",    u"乡",
                                                                            u"新区", u"自治区", u"自治县"};

bool is_admin_suffix_text(const TkxSqliteStore& s, std::u16string_view tail) {
  if (tail.empty()) return false;
  for (std::u16string_view suffix : k_admin_suffixes_any_script)
    if (suffix == tail) return true;
  const bool traditional_script = s.m_user_script.enabled() && s.m_user_script.variant() == dv_traditional;
  if (traditional_script) return false;
  for (std::u16string_view suffix : k_admin_suffixes_simplified)
    if (suffix == tail) return true;
  return false;
}

std::int32_t admin_alias_score(std::int32_t weight, int syllable_count) {
  std::int32_t score = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{weight} * 45 / 100, 320));
  if (syllable_count <= 2) return std::clamp(score, 160, 180);
  return std::max(score, 1);
}

// Higher score, then a user word, then the higher stored weight, then text.
bool exact_result_before(const TkxCandidate& a, const TkxCandidate& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.source != b.source && (a.source == cs_user || b.source == cs_user)) return a.source == cs_user;
  if (a.dict_weight != b.dict_weight) return a.dict_weight > b.dict_weight;
  return compare_text_ascii_ci(a.text, b.text) < 0;
}

// A kept statement ready for new bindings; false when it cannot be prepared
// or reset (the lookup then goes on without its rows).
bool reuse_statement(TkxSqliteStore& s, bool user_connection, TkxKeptStatement& stmt, std::u16string_view sql) {
  if (!prepare_kept_statement(s, user_connection, stmt, sql)) return false;
  TkxSqliteConnection* connection = user_connection ? s.m_user_connection.get() : s.m_base_connection.get();
  if (connection == nullptr) return false;
  if (!connection->reset(stmt)) return false;
  connection->clear_bindings(stmt);
  return true;
}

// One candidate per text, in the order the texts were first found.
struct TkxCandidateCollector {
  TkxCandidateList list;
  std::unordered_map<std::u16string, std::size_t> index;

  TkxCandidate* find(const std::u16string& text) {
    auto it = index.find(text);
    return it == index.end() ? nullptr : &list[it->second];
  }
  TkxCandidate& append(TkxCandidate candidate) {
    index.emplace(candidate.text, list.size());
    list.push_back(std::move(candidate));
    return list.back();
  }
};

TkxCandidate new_exact_candidate(std::u16string text, std::u16string comment, std::int32_t score,
                                 std::int32_t raw_weight, bool is_user) {
  TkxCandidate c;
  c.text = std::move(text);
  c.comment = std::move(comment);
  c.score = score;
  c.source = is_user ? cs_user : cs_rule;
  c.has_dict_weight = true;
  c.dict_weight = raw_weight;
  return c;
}

// --- Exact full pinyin (slot 1) -------------------------------------------

struct TkxExactLookupContext {
  TkxSqliteStore& s;
  std::u16string q;
  std::u16string compact;
  bool is_full = false;
  bool can_full = false;
  std::u16string base_key;
  std::vector<std::u16string> syllables;
  int syllable_count = 0;
  std::u16string latest;
  TkxCandidateCollector found;
};

void add_exact_candidate(TkxExactLookupContext& cx, const std::u16string& raw_text, const std::u16string& comment,
                         std::int32_t score, bool is_user) {
  std::u16string spare;
  const std::u16string& text = trimmed(raw_text, spare);
  if (text.empty()) return;
  std::int64_t adjusted = score;

  // A text the user chose before for this very query is lifted, unless it
  // is only a weak alias of a place name.
  if (comment.empty() && cx.can_full && (is_user || score > 220)) {
    const std::int32_t bonus = cx.s.m_self.get_query_choice_bonus(cx.compact, text);
    const bool is_latest = !cx.latest.empty() && same_text_ascii_ci(cx.latest, text);
    bool low = false;
    if (bonus >= 200 || is_latest)
      low = cx.s.m_self.is_low_evidence_admin_place_alias_user_entry(cx.compact, text, u"", 0, 0);
    if (!low) {
      if (bonus >= 200) adjusted += k_choice_bonus_lift;
      if (is_latest) adjusted += k_latest_choice_lift;
    }
  }
  const std::int32_t adjusted_score = static_cast<std::int32_t>(std::min<std::int64_t>(adjusted, INT32_MAX));

  if (TkxCandidate* known = cx.found.find(text)) {
    if (!comment.empty()) known->comment = comment;
    known->score = std::max(known->score, adjusted_score);
    if (is_user) known->source = cs_user;
    known->dict_weight = std::max(known->dict_weight, score);
    known->has_dict_weight = true;
    return;
  }
  cx.found.append(new_exact_candidate(text, comment, adjusted_score, score, is_user));
}

void add_exact_user_rows(TkxExactLookupContext& cx) {
  TkxSqliteStore& s = cx.s;
  if (!s.m_user_ready || !cx.can_full) return;
  if (!reuse_statement(s, true, s.m_exact_lookup.m_stmt_exact_user, k_sql_exact_user)) return;
  TkxSqliteConnection& db = *s.m_user_connection;
  if (!db.bind_text(s.m_exact_lookup.m_stmt_exact_user, 1, cx.compact)) return;
  // Rows are gathered first: the tests below may run statements of their own.
  struct TkxUserRow {
    std::u16string text;
    std::int32_t weight;
  };
  std::vector<TkxUserRow> rows;
  while (db.step(s.m_exact_lookup.m_stmt_exact_user) == k_sqlite_row)
    rows.push_back({trim(db.column_text(s.m_exact_lookup.m_stmt_exact_user, 0)),
                    db.column_int(s.m_exact_lookup.m_stmt_exact_user, 1)});
  db.reset(s.m_exact_lookup.m_stmt_exact_user);

  for (const TkxUserRow& row : rows) {
    if (row.text.empty()) continue;
    const std::u16string text = to_user_script_text(s, cx.compact, row.text);
    if (!aligns_pinyin_with_text(s, cx.base_key, text)) continue;
    if (is_low_evidence_learned_entry(s, cx.compact, text, 0, row.weight)) continue;
    // Pairs that the base dictionary holds are listed from their base rows.
    if (is_normalized_base_entry(s, cx.compact, text)) continue;
    if (s.m_self.is_low_evidence_admin_place_alias_user_entry(cx.compact, text, u"", 0, 0)) continue;
    add_exact_candidate(cx, text, u"", row.weight, true);
  }
}

struct TkxBaseRow {
  std::u16string pinyin;
  std::u16string text;
  std::u16string comment;
  std::int32_t weight = 0;
  // The row stores pinyin and text as TEXT in exactly the spelling the
  // entry tests probe for (aligns_base_row_with_text).
  bool stored_as_read = false;
};

// Runs a kept base statement bound to ?1 = key and reads its rows, trimmed;
// the rows of a statement and key asked before come from the store's row
// cache (tag names the statement's SQL).
std::vector<TkxBaseRow> read_base_rows(TkxSqliteStore& s, TkxKeptStatement& stmt, std::u16string_view sql, char16_t tag,
                                       const std::u16string& key) {
  std::vector<TkxBaseRow> rows;
  const std::u16string cache_key = base_rows_key(tag, key);
  TkxBaseRowSetRef set = cached_base_rows(s, cache_key);
  if (!set) {
    if (!reuse_statement(s, false, stmt, sql)) return rows;
    TkxSqliteConnection& db = *s.m_base_connection;
    if (!db.bind_text(stmt, 1, key)) return rows;
    set = read_base_row_set(s, db, stmt, s.m_base_rows.m_base_rows_cache, cache_key);
    db.reset(stmt);
  }
  rows.reserve(set->size());
  for (std::size_t i = 0; i < set->size(); ++i) {
    const TkxBaseRowSet::TkxRow& r = set->row(i);
    const std::u16string_view pinyin = set->pinyin(r);
    const std::u16string_view text = set->text(r);
    TkxBaseRow& row = rows.emplace_back();
    row.pinyin = trim(pinyin);
    row.text = trim(text);
    row.comment = trim(set->comment(r));
    row.weight = r.weight;
    // The probe looks for the pinyin trimmed and in lower case, the text
    // trimmed: the row holds exactly those when trimming took nothing and
    // the pinyin has no capitals.
    row.stored_as_read =
        r.pinyin_exact && r.text_exact && row.pinyin.size() == pinyin.size() && row.text.size() == text.size() &&
        std::none_of(row.pinyin.begin(), row.pinyin.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; });
  }
  return rows;
}

// aligns_pinyin_with_text on a row's own pinyin and text.
bool base_row_aligns(TkxSqliteStore& s, const TkxBaseRow& row) {
  return row.stored_as_read ? aligns_base_row_with_text(s, row.pinyin, row.text)
                            : aligns_pinyin_with_text(s, row.pinyin, row.text);
}

void add_admin_place_aliases(TkxExactLookupContext& cx) {
  TkxSqliteStore& s = cx.s;
  if (!cx.can_full || cx.syllable_count < 2 || !s.m_base_ready) return;
  const std::u16string letters = pinyin_letter_key(cx.base_key);
  bool may_exist = false;
  for (std::u16string_view suffix : k_admin_suffix_pinyins) {
    if (base_pinyin_may_exist(s, letters + std::u16string(suffix))) {
      may_exist = true;
      break;
    }
  }
  if (!may_exist) return;

  if (!reuse_statement(s, false, s.m_exact_lookup.m_stmt_exact_admin_prefix, k_sql_exact_admin_prefix)) return;
  TkxSqliteConnection& db = *s.m_base_connection;
  TkxSqliteStmt* stmt = s.m_exact_lookup.m_stmt_exact_admin_prefix;
  if (!db.bind_text(stmt, 1, cx.base_key) || !db.bind_text(stmt, 2, pinyin_prefix_upper_bound(cx.base_key)) ||
      !db.bind_int(stmt, 3, k_admin_prefix_row_limit))
    return;
  std::vector<TkxBaseRow> rows;
  while (db.step(stmt) == k_sqlite_row)
    rows.push_back({trim(db.column_text(stmt, 0)), trim(db.column_text(stmt, 1)), trim(db.column_text(stmt, 2)),
                    db.column_int(stmt, 3), false});
  db.reset(stmt);

  for (const TkxBaseRow& row : rows) {
    if (!row.comment.empty() || !starts_with(row.pinyin, cx.base_key)) continue;
    if (static_cast<int>(split_full_pinyin_syllables(row.pinyin).size()) <= cx.syllable_count) continue;
    if (count_text_units(row.text) <= cx.syllable_count) continue;
    const std::u16string head = leading_text_units(row.text, cx.syllable_count);
    const std::u16string tail = row.text.substr(head.size());
    if (head.empty() || tail.empty() || !is_admin_suffix_text(s, tail)) continue;
    add_exact_candidate(cx, head, u"", admin_alias_score(row.weight, cx.syllable_count), false);
  }
}

void add_exact_base_rows(TkxExactLookupContext& cx) {
  TkxSqliteStore& s = cx.s;
  if (!s.m_base_ready) return;
  const std::size_t before = cx.found.list.size();
  if (cx.can_full && base_pinyin_may_exist(s, cx.base_key)) {
    for (const TkxBaseRow& row :
         read_base_rows(s, s.m_exact_lookup.m_stmt_exact_base, k_sql_exact_base, k_tag_exact_base, cx.base_key))
      if (base_row_aligns(s, row)) add_exact_candidate(cx, row.text, row.comment, row.weight, false);
  }
  // The alias index holds letters-only spellings of pinyin stored with
  // apostrophes (xian for xi'an). Letters that several syllables spell also
  // read the other split: fangan lists 方案 (fang'an) beside 反感 (fan'gan).
  // A single syllable with words of its own keeps them alone (xian does not
  // list 西安), and a word of the other split has a character a syllable.
  const bool found_base = cx.found.list.size() != before;
  if ((!found_base || cx.syllable_count >= 2) && base_pinyin_may_exist(s, cx.compact)) {
    for (const TkxBaseRow& row : read_base_rows(s, s.m_exact_lookup.m_stmt_exact_base_alias, k_sql_exact_base_alias,
                                                k_tag_exact_base_alias, cx.compact)) {
      if (!base_row_aligns(s, row)) continue;
      if (cx.can_full && !aligns_pinyin_with_text(s, cx.base_key, row.text)) continue;
      if (found_base && count_text_units(row.text) != cx.syllable_count) continue;
      add_exact_candidate(cx, row.text, row.comment, row.weight, false);
    }
  }
  add_admin_place_aliases(cx);
}

// Near-tied base words of 2 or 3 characters whose text is a popular prefix
// of longer words are lifted a little.
void boost_prefix_popular_ties(TkxExactLookupContext& cx) {
  if (cx.syllable_count < 2 || cx.syllable_count > 3 || cx.found.list.size() <= 1) return;
  auto eligible = [&](const TkxCandidate& c) {
    return c.source == cs_rule && c.comment.empty() && c.has_dict_weight && c.dict_weight > 0 &&
           count_text_units(c.text) == cx.syllable_count;
  };
  std::int64_t top = 0;
  int eligible_count = 0;
  for (const TkxCandidate& c : cx.found.list) {
    if (!eligible(c)) continue;
    ++eligible_count;
    top = std::max<std::int64_t>(top, c.dict_weight);
  }
  if (eligible_count < 2) return;
  for (TkxCandidate& c : cx.found.list) {
    if (!eligible(c)) continue;
    const std::int64_t w = c.dict_weight;
    if (w < top - 96 && w * 100 < top * 90) continue;
    const std::int32_t p = cx.s.m_self.get_base_text_prefix_bonus(c.text);
    if (p > 0)
      c.score = static_cast<std::int32_t>(
          std::min<std::int64_t>(std::int64_t{c.score} + std::min<std::int64_t>(std::int64_t{8} * p, 960), INT32_MAX));
  }
}

// The erhua reading of a compact key (huar reads hua'er), or empty.
std::u16string erhua_form(const std::u16string& compact) {
  if (compact.size() < 3 || compact.back() != u'r' || ends_with(compact, u"er")) return {};
  std::u16string form = compact.substr(0, compact.size() - 1) + u"'er";
  return is_full_pinyin_query(form) ? form : std::u16string();
}

// --- Isolated component (slot 2) --------------------------------------------

void add_component_candidate(TkxCandidateCollector& found, const std::u16string& raw_text,
                             const std::u16string& comment, std::int32_t weight, bool is_user) {
  std::u16string spare;
  const std::u16string& text = trimmed(raw_text, spare);
  if (text.empty()) return;
  if (TkxCandidate* known = found.find(text)) {
    known->score = std::max(known->score, weight);
    known->dict_weight = std::max(known->dict_weight, weight);
    if (is_user) known->source = cs_user;
    return;
  }
  found.append(new_exact_candidate(text, trim(comment), weight, weight, is_user));
}

}  // namespace

bool lookup_exact_full_pinyin_internal(TkxSqliteStore& s, const std::u16string& pinyin, TkxCandidateList& results,
                                       bool keep_separators) {
  results.clear();
  const std::u16string trimmed = trim(pinyin);
  TkxExactLookupContext cx{s, {}, {}, false, false, {}, {}, 0, {}, {}};
  std::u16string cache_key;
  if (keep_separators) {
    cx.q = normalize_query_pinyin(trimmed);
    cache_key = std::u16string(1, kx_key_sep) + cx.q;
  } else {
    cx.q = pinyin_letter_key(trimmed);
    cache_key = cx.q;
  }
  cx.compact = pinyin_letter_key(cx.q);
  if (cx.compact.empty() || !ensure_dictionary_ready(s)) return false;
  refresh_user_data_freshness(s, false);

  if (cache_get(s.m_exact_lookup.m_exact_lookup_result_cache, cache_key, results)) {
    if (s.m_debug_mode)
      s.m_last_lookup_debug_hint =
          u"dict=[exact_cache=1 n=" + int_to_text(static_cast<std::int64_t>(results.size())) + u"]";
    return !results.empty();
  }

  cx.is_full = is_full_pinyin_query(cx.q);
  const std::u16string erhua = erhua_form(cx.compact);
  cx.base_key = erhua.empty() ? cx.q : erhua;
  cx.can_full = cx.is_full || !erhua.empty();
  if (cx.can_full) {
    cx.syllables = split_full_pinyin_syllables(cx.base_key);
    cx.syllable_count = static_cast<int>(cx.syllables.size());
    cx.latest = s.m_self.get_query_latest_choice_text(cx.compact);
  }

  add_exact_user_rows(cx);
  add_exact_base_rows(cx);
  boost_prefix_popular_ties(cx);

  results = std::move(cx.found.list);
  std::stable_sort(results.begin(), results.end(), exact_result_before);

  if (results.empty() && !cx.is_full) s.m_self.lookup(cx.compact, results);

  s.m_exact_lookup.m_exact_lookup_result_cache.put(cache_key, results);
  return !results.empty();
}

bool lookup_isolated_exact_component_internal(TkxSqliteStore& s, const std::u16string& pinyin,
                                              TkxCandidateList& results, bool require_bloom) {
  results.clear();
  const std::u16string key = pinyin_letter_key(trim_view(pinyin));
  if (key.empty() || !ensure_dictionary_ready(s)) return false;
  refresh_user_data_freshness(s, false);

  if (cache_get(s.m_exact_lookup.m_exact_component_lookup_cache, key, results)) return !results.empty();
  if (!is_full_pinyin_query(key)) return false;

  TkxCandidateCollector found;
  if (s.m_user_ready && reuse_statement(s, true, s.m_exact_lookup.m_stmt_exact_component_user, k_sql_exact_user)) {
    TkxSqliteConnection& db = *s.m_user_connection;
    TkxSqliteStmt* stmt = s.m_exact_lookup.m_stmt_exact_component_user;
    std::vector<std::pair<std::u16string, std::int32_t>> rows;
    if (db.bind_text(stmt, 1, key)) {
      while (db.step(stmt) == k_sqlite_row) rows.emplace_back(trim(db.column_text(stmt, 0)), db.column_int(stmt, 1));
      db.reset(stmt);
    }
    for (const auto& [text, weight] : rows) {
      if (text.empty()) continue;
      add_component_candidate(found, to_user_script_text(s, key, text), u"", weight, true);
    }
  }

  if (s.m_base_ready && (!require_bloom || base_pinyin_may_exist(s, key))) {
    const std::size_t before = found.list.size();
    for (const TkxBaseRow& row :
         read_base_rows(s, s.m_exact_lookup.m_stmt_exact_component_base, k_sql_exact_base, k_tag_exact_base, key))
      add_component_candidate(found, row.text, row.comment, row.weight, false);
    // Words of the other split of the same letters, as in the exact lookup.
    const bool found_base = found.list.size() != before;
    const std::size_t syllables = found_base ? split_full_pinyin_syllables(key).size() : 0;
    if (!found_base || syllables >= 2) {
      for (const TkxBaseRow& row : read_base_rows(s, s.m_exact_lookup.m_stmt_exact_component_base_alias,
                                                  k_sql_exact_base_alias, k_tag_exact_base_alias, key)) {
        if (found_base && (static_cast<std::size_t>(count_text_units(row.text)) != syllables ||
                           !aligns_pinyin_with_text(s, key, row.text)))
          continue;
        add_component_candidate(found, row.text, row.comment, row.weight, false);
      }
    }
  }

  kx_sort_exact_components(found.list);
  results = std::move(found.list);
  s.m_exact_lookup.m_exact_component_lookup_cache.put(key, results);
  return !results.empty();
}

bool TkxSqliteDictionary::lookup_exact_full_pinyin(const std::u16string& pinyin, TkxCandidateList& results) {
  return lookup_exact_full_pinyin_internal(store(), pinyin, results, false);
}

bool TkxSqliteDictionary::lookup_isolated_exact_component(const std::u16string& pinyin, TkxCandidateList& results) {
  return lookup_isolated_exact_component_internal(store(), pinyin, results, false);
}

}  // namespace kx
