// Administrative place alias test.
#include "dictionary/kx_store_place_alias.h"

#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_learning_suppression.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

namespace {

struct TkxAdminSuffix {
  const char16_t* simplified;
  const char16_t* traditional;
};

// Compared with the whole remainder of a word, not with its ending, so compound suffixes such as
// 自治区 need entries of their own beside 区.
constexpr TkxAdminSuffix k_admin_place_suffixes[] = {
    {u"区", u"區"},
    {u"县", u"縣"},
    {u"市", u"市"},
    {u"镇", u"鎮"},
    {u"乡", u"鄉"},
    {u"村", u"村"},
    {u"州", u"州"},
    {u"省", u"省"},
    {u"旗", u"旗"},
    {u"盟", u"盟"},
    {u"新区", u"新區"},
    {u"地区", u"地區"},
    {u"街道", u"街道"},
    {u"自治区", u"自治區"},
    {u"自治州", u"自治州"},
    {u"自治县", u"自治縣"},
    {u"特别行政区", u"特別行政區"},
};

// Keeps a cache from growing past its limit by emptying it completely when full; no order of use
// is tracked. A lost entry only costs a new computation.
template <typename V>
void store_bounded(TkxStringMap<V>& map, const std::u16string& key, V value,
                   std::size_t limit = k_admin_place_cache_limit) {
  if (map.size() >= limit) map.clear();
  map.insert_or_assign(key, std::move(value));
}

// MAX(column) of the user row of the pair; 0 when unknown.
std::int32_t read_user_count(TkxSqliteStore& s, std::u16string_view sql, const std::u16string& q,
                             const std::u16string& t) {
  // Failures below also give 0, which the caller takes as no evidence, so a missing user database
  // does not stop the test.
  if (!s.m_user_ready || !s.m_user_connection) return 0;
  TkxSqliteConnection& user = *s.m_user_connection;
  TkxCachedStatement stmt(user, sql);
  if (!stmt.ok() || !user.bind_text(stmt.get(), 1, q) || !user.bind_text(stmt.get(), 2, t)) return 0;
  if (user.step(stmt.get()) != k_sqlite_row) return 0;
  return user.column_int(stmt.get(), 0);
}

std::int32_t query_syllable_count(TkxSqliteStore& s, const std::u16string& q) {
  std::int32_t n = 0;
  if (cache_get(s.m_place_alias.m_admin_place_query_syllable_count_cache, q, n)) return n;
  // 0 stands for a query that is not full pinyin. It is cached like any other count, and the
  // caller gives up on it.
  n = is_full_pinyin_query(q) ? static_cast<std::int32_t>(split_full_pinyin_syllables(q).size()) : 0;
  store_bounded(s.m_place_alias.m_admin_place_query_syllable_count_cache, q, n);
  return n;
}

// The heaviest base words under pinyins starting with q, each as its letter
// key, U+0001, its trimmed text. False when the statement could not run.
bool longer_base_words(TkxSqliteStore& s, const std::u16string& q, std::vector<std::u16string>& words) {
  if (cache_get(s.m_place_alias.m_admin_place_longer_prefix_cache, q, words)) return true;
  words.clear();
  if (!s.m_base_connection) return false;
  TkxSqliteConnection& base = *s.m_base_connection;
  // The two bounds select every pinyin that begins with q by plain comparison. Weight decides
  // which words survive the limit, and the text breaks ties so that the choice is repeatable.
  TkxCachedStatement stmt(base,
                          u"SELECT pinyin, text FROM dict_base WHERE pinyin >= ?1 AND pinyin < ?2 "
                          u"ORDER BY weight DESC, text ASC LIMIT ?3");
  if (!stmt.ok() || !base.bind_text(stmt.get(), 1, q) || !base.bind_text(stmt.get(), 2, pinyin_prefix_upper_bound(q)) ||
      !base.bind_int(stmt.get(), 3, k_admin_place_longer_word_limit))
    return false;
  while (base.step(stmt.get()) == k_sqlite_row) {
    words.push_back(pinyin_letter_key(base.column_text(stmt.get(), 0)) + kx_key_sep +
                    trim(base.column_text(stmt.get(), 1)));
  }
  // An empty list is cached too, but the failures above return earlier, so they are tried again
  // next time.
  store_bounded(s.m_place_alias.m_admin_place_longer_prefix_cache, q, words, k_admin_place_longer_words_cache_limit);
  return true;
}

// True when the element is the text plus an administrative suffix, under a longer pinyin. For
// haidian and 海淀 (u = 2, n = 2), haidianqu with 海淀区 passes: three syllables, the head 海淀 and the
// rest 区.
bool is_longer_admin_form(const TkxSqliteStore& s, const std::u16string& element, const std::u16string& q,
                          const std::u16string& t, int u, std::size_t n) {
  const std::size_t sep = element.find(kx_key_sep);
  if (sep == std::u16string::npos) return false;
  const std::u16string k = element.substr(0, sep);
  const std::u16string x = element.substr(sep + 1);
  if (k == q || !starts_with(k, q)) return false;
  if (!starts_with(x, t) || count_text_units(x) <= u) return false;
  // More letters are not enough; the longer pinyin must also have more syllables than the query.
  if (split_full_pinyin_syllables(k).size() <= n) return false;
  const std::u16string head = leading_text_units(x, u);
  // u counts text units, while substr counts UTF-16 code units, so the cut uses the length of the
  // head.
  return head == t && is_admin_place_suffix(s, std::u16string_view(x).substr(head.size()));
}

}  // namespace

bool is_admin_place_suffix(const TkxSqliteStore& s, std::u16string_view rest) {
  // A traditional user script accepts the traditional forms alone; otherwise either form will do.
  const bool traditional = user_script_is_traditional(s);
  for (const TkxAdminSuffix& suffix : k_admin_place_suffixes) {
    if (same_text_ascii_ci(rest, suffix.traditional)) return true;
    if (!traditional && same_text_ascii_ci(rest, suffix.simplified)) return true;
  }
  return false;
}

// Tells whether a barely used user word is just a place name cut short of its suffix. Cheap tests
// come first: the counts, then the latest choice, then the base words. A negative weight or count
// means that the caller does not know it, and it is read from the user tables.
bool low_evidence_admin_place_alias(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text,
                                    std::u16string_view latest_choice_text, std::int32_t user_weight,
                                    std::int32_t commit_count) {
  const std::u16string q = pinyin_letter_key(trim_view(pinyin));
  const std::u16string t = trim(text);
  if (q.empty() || t.empty() || !s.m_base_ready) return false;
  if (user_weight > 1 || commit_count > 1) return false;
  if (user_weight < 0)
    user_weight =
        read_user_count(s, u"SELECT COALESCE(MAX(weight), 0) FROM dict_user WHERE pinyin = ?1 AND text = ?2", q, t);
  if (commit_count < 0)
    commit_count = read_user_count(
        s, u"SELECT COALESCE(MAX(commit_count), 0) FROM dict_user_stats WHERE pinyin = ?1 AND text = ?2", q, t);
  // Repeated because the values just read may exceed 1, which the first check could not know.
  if (user_weight > 1 || commit_count > 1) return false;

  const std::u16string latest = trim(latest_choice_text);
  // The user's latest choice for the query is evidence enough to keep the word.
  if (!latest.empty() && same_text_ascii_ci(latest, t)) return false;

  const std::int32_t n = query_syllable_count(s, q);
  if (n == 0) return false;
  const int u = count_text_units(t);

  std::vector<std::u16string> words;
  if (!longer_base_words(s, q, words) || words.empty()) return false;
  bool matched = false;
  for (const std::u16string& element : words) {
    if (is_longer_admin_form(s, element, q, t, u, static_cast<std::size_t>(n))) {
      matched = true;
      break;
    }
  }
  // A text the base dictionary itself lists under this pinyin is a word in its own right. This
  // lookup runs only after a match.
  return matched && !is_normalized_base_entry(s, q, t);
}

bool TkxSqliteDictionary::is_low_evidence_admin_place_alias_user_entry(const std::u16string& pinyin,
                                                                       const std::u16string& text,
                                                                       const std::u16string& latest_choice_text,
                                                                       std::int32_t user_weight,
                                                                       std::int32_t commit_count) {
  TkxSqliteStore& s = *m_store;
  // Must come first: the function below checks that the base is ready but does not prepare it.
  if (!ensure_dictionary_ready(s)) return false;
  return low_evidence_admin_place_alias(s, pinyin, text, latest_choice_text, user_weight, commit_count);
}

}  // namespace kx
