// Fuzzy pinyin lookups (z/zh, l/n, an/ang ...) and the choices remembered for
// fuzzy queries.
#include "dictionary/kx_store_fuzzy.h"

#include <algorithm>
#include <unordered_map>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_exact_lookup.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_deferred_learning.h"
#include "input/kx_fuzzy_pinyin.h"

namespace kx {

namespace {

// The engine's plain fuzzy lookup: up to four rules' worth of rewrites, the
// sixteen cheapest, queries of at most four syllables, every hit considered.
constexpr std::int32_t k_default_max_cost = 4;
constexpr std::int32_t k_default_max_variants = 16;
constexpr std::int32_t k_default_max_syllables = 4;
// Zero switches the per-rewrite cut off, since the bounded lookup shortens the hits only for a
// value above zero.
constexpr std::int32_t k_default_max_candidates_per_variant = 0;

// The four bounds belong to the key because the same query under other bounds can give another
// list. With the defaults the key is the query followed by 4, 16, 4 and 0, and a separator before
// each number keeps neighbours such as 1 and 16 from reading like 11 and 6.
std::u16string fuzzy_cache_key(const std::u16string& key, std::int32_t max_cost, std::int32_t max_variants,
                               std::int32_t max_syllables, std::int32_t max_candidates_per_variant) {
  std::u16string out = key;
  for (std::int32_t n : {max_cost, max_variants, max_syllables, max_candidates_per_variant}) {
    out += kx_key_sep;
    out += int_to_text(n);
  }
  return out;
}

void store_fuzzy_lookup_result(TkxSqliteStore& s, const std::u16string& cache_key, const TkxCandidateList& results) {
  s.m_fuzzy.m_fuzzy_lookup_result_cache.put(cache_key, results);
}

// One candidate per text (ASCII case aside); a cheaper rewrite, or the same
// cost with a higher score, replaces an earlier find.
struct TkxFuzzyMerge {
  // seen holds positions in merged, not pointers, because push_back may move the elements. The
  // positions stay valid only while merged is neither reordered nor shortened, so sorting has to
  // wait until the last add.
  TkxCandidateList merged;
  std::unordered_map<std::u16string, std::size_t> seen;

  void add(TkxCandidate candidate) {
    const std::u16string dedupe = ascii_lower(candidate.text) + kx_key_sep + ascii_lower(trim_view(candidate.comment));
    auto it = seen.find(dedupe);
    if (it == seen.end()) {
      seen.emplace(dedupe, merged.size());
      merged.push_back(std::move(candidate));
      return;
    }
    TkxCandidate& held = merged[it->second];
    // The cost is compared before the score: a find at cost 1 with score 300 stays against one at
    // cost 2 with score 900. On a full tie the earlier find stays.
    if (candidate.fuzzy_cost < held.fuzzy_cost ||
        (candidate.fuzzy_cost == held.fuzzy_cost && candidate.score > held.score))
      held = std::move(candidate);
  }
};

}  // namespace

// The score already has the rewrite cost taken off, so the cost only settles ties: 1480 at cost 2
// and 1000 at cost 1 both come to 520, and the second goes first.
bool compare_fuzzy_candidates(const TkxCandidate& a, const TkxCandidate& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.fuzzy_cost != b.fuzzy_cost) return a.fuzzy_cost < b.fuzzy_cost;
  return compare_text_ascii_ci(a.text, b.text) < 0;
}

// The key must already be normalised, as record_fuzzy_choice stores its rows under the normalised
// query and the SQL compares it exactly.
void load_fuzzy_choice_bonuses(TkxSqliteStore& s, const std::u16string& key) {
  if (s.m_fuzzy.m_fuzzy_choice_query_loaded_cache.count(key) != 0) return;
  // Marked first: a query whose choices cannot be read is not retried on
  // every candidate.
  s.m_fuzzy.m_fuzzy_choice_query_loaded_cache.insert_or_assign(key, true);
  if (!user_usable(s)) return;
  TkxSqliteConnection& db = *s.m_user_connection;
  TkxCachedStatement stmt(db, u"SELECT text, commit_count FROM dict_user_fuzzy_choice WHERE pinyin = ?1");
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, key)) return;
  while (db.step(stmt.get()) == k_sqlite_row) {
    const std::u16string text = trim(db.column_text(stmt.get(), 0));
    const std::int64_t count = db.column_int64(stmt.get(), 1);
    // record_fuzzy_choice inserts a row with count 0 before counting it up, and a row left at 0
    // earns nothing here.
    if (text.empty() || count <= 0) continue;
    // The product is formed in 64 bits and capped before it is narrowed: 3 commits give 480, 4
    // give 640, and 5 would give 800 but are held at 640.
    const std::int64_t bonus = std::min<std::int64_t>(k_fuzzy_choice_bonus_step * count, k_fuzzy_choice_bonus_cap);
    s.m_fuzzy.m_fuzzy_choice_bonus_cache.insert_or_assign(key + kx_key_sep + text, static_cast<std::int32_t>(bonus));
  }
}

std::int32_t get_fuzzy_choice_bonus(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& text) {
  const std::u16string key = normalize_query_pinyin(pinyin);
  const std::u16string t = trim(text);
  if (key.empty() || t.empty()) return 0;
  load_fuzzy_choice_bonuses(s, key);
  std::int32_t bonus = 0;
  // The lookup key has to be built just as the loader builds it, query, separator, trimmed text. A
  // text with no remembered choice keeps the 0 set above.
  cache_get(s.m_fuzzy.m_fuzzy_choice_bonus_cache, key + kx_key_sep + t, bonus);
  return bonus;
}

bool TkxSqliteDictionary::lookup_fuzzy_full_pinyin(const std::u16string& pinyin, TkxCandidateList& results) {
  results.clear();
  return lookup_fuzzy_full_pinyin_bounded(pinyin, results, k_default_max_cost, k_default_max_variants,
                                          k_default_max_syllables, k_default_max_candidates_per_variant);
}

bool TkxSqliteDictionary::lookup_fuzzy_full_pinyin_bounded(const std::u16string& pinyin, TkxCandidateList& results,
                                                           std::int32_t max_cost, std::int32_t max_variants,
                                                           std::int32_t max_syllables,
                                                           std::int32_t max_candidates_per_variant) {
  // Cleared ahead of the early returns, so a refused lookup does not leave the caller with an
  // earlier list.
  results.clear();
  TkxSqliteStore& s = *m_store;
  if (!s.m_fuzzy.m_fuzzy_pinyin_enabled || s.m_fuzzy.m_fuzzy_pinyin_rules.empty()) return false;
  if (max_cost <= 0 || max_variants <= 0 || max_syllables <= 0) return false;
  const std::u16string key = normalize_query_pinyin(pinyin);
  if (key.empty() || !ensure_dictionary_ready(s)) return false;

  const std::u16string cache_key =
      fuzzy_cache_key(key, max_cost, max_variants, max_syllables, max_candidates_per_variant);
  // An empty list in the cache counts as an answer too: it returns false without building the
  // rewrites again.
  if (cache_get(s.m_fuzzy.m_fuzzy_lookup_result_cache, cache_key, results)) return !results.empty();

  const std::vector<TkxFuzzyPinyinQueryVariant> variants =
      kx_build_fuzzy_query_variants(key, s.m_fuzzy.m_fuzzy_pinyin_rules, max_cost, max_variants, max_syllables);
  if (variants.empty()) {
    store_fuzzy_lookup_result(s, cache_key, results);
    return false;
  }
  // The first rewrite's syllable count serves as the required text length for the hits of every
  // rewrite.
  const int n = variants.front().syllable_count;
  if (n < 1) return false;

  // Typed apostrophes fix the syllable cut, so the hits must read the
  // rewrite's syllables one per character.
  const bool has_apostrophe = key.find(u'\'') != std::u16string::npos;
  TkxFuzzyMerge merge;
  for (const TkxFuzzyPinyinQueryVariant& variant : variants) {
    TkxCandidateList hits;
    const bool found = has_apostrophe ? lookup_exact_full_pinyin_internal(s, variant.text, hits, true)
                                      : lookup_isolated_exact_component_internal(s, variant.text, hits, true);
    if (!found) continue;
    std::size_t count = hits.size();
    // The cut comes before the filters below, so rejected hits use up places: with a limit of 3
    // and two rejected hits, one candidate remains.
    if (max_candidates_per_variant > 0) count = std::min<std::size_t>(count, max_candidates_per_variant);
    for (std::size_t i = 0; i < count; ++i) {
      TkxCandidate hit = std::move(hits[i]);
      hit.text = trim(hit.text);
      if (hit.text.empty() || !trim_view(hit.comment).empty()) continue;
      // One character per syllable: for a two-syllable query a three-character text is dropped.
      if (count_han_characters(hit.text) != n) continue;
      if (has_apostrophe && !aligns_pinyin_with_text(s, variant.text, hit.text)) continue;
      hit.comment.clear();
      // The bonus is looked up under the typed query, not the rewrite. A hit of 2000 at cost 2
      // with four commits becomes 2000 + 640 - 960 = 1680.
      hit.score = hit.score + get_fuzzy_choice_bonus(s, key, hit.text) - k_fuzzy_rewrite_cost_score * variant.cost;
      hit.source = cs_rule;
      hit.fuzzy_cost = variant.cost;
      hit.fuzzy_rules = variant.rules;
      merge.add(std::move(hit));
    }
  }

  std::stable_sort(merge.merged.begin(), merge.merged.end(), compare_fuzzy_candidates);
  results = std::move(merge.merged);
  // The stored list is sorted and has the choice bonuses worked in, so it must be dropped whenever
  // the remembered choices change.
  store_fuzzy_lookup_result(s, cache_key, results);
  return !results.empty();
}

void TkxSqliteDictionary::record_fuzzy_choice(const std::u16string& pinyin, const std::u16string& text) {
  TkxSqliteStore& s = *m_store;
  const std::u16string key = normalize_query_pinyin(pinyin);
  const std::u16string t = trim(text);
  if (key.empty() || t.empty() || !ensure_dictionary_ready(s) || !user_usable(s)) return;
  const TkxLearningWrite write(s, learning_op(lok_fuzzy_choice, pinyin, text));
  // When kept() is true the call ends here, with neither statement below run.
  if (write.kept()) return;
  TkxSqliteConnection& db = *s.m_user_connection;
  {
    // Insert and update work as a pair: a new row starts at 0 and the update makes it 1, while a
    // row already at 5 is left alone by OR IGNORE and goes to 6. This relies on the table holding
    // pinyin and text unique together.
    TkxSqliteStatement insert(db,
                              u"INSERT OR IGNORE INTO dict_user_fuzzy_choice(pinyin, text, commit_count, last_used) "
                              u"VALUES(?1, ?2, 0, strftime('%s','now'))");
    if (!insert.ok() || !db.bind_text(insert.get(), 1, key) || !db.bind_text(insert.get(), 2, t) ||
        db.step(insert.get()) != k_sqlite_done)
      return;
  }
  {
    // The limit is written out in the SQL, so it has to be changed together with
    // k_fuzzy_choice_count_cap.
    TkxSqliteStatement update(db,
                              u"UPDATE dict_user_fuzzy_choice SET commit_count = MIN(commit_count + 1, 1000000), "
                              u"last_used = strftime('%s','now') WHERE pinyin = ?1 AND text = ?2");
    if (!update.ok() || !db.bind_text(update.get(), 1, key) || !db.bind_text(update.get(), 2, t) ||
        db.step(update.get()) != k_sqlite_done)
      return;
  }
  // Reached only once both statements have succeeded. The bonus, loaded-query and result caches
  // are registered for changes of user data, so the new count shows in the next lookup.
  note_user_data_written(s);
}

}  // namespace kx
