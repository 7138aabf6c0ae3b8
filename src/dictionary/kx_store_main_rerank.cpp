// Reranking passes of the main lookup and its final order.
#include "dictionary/kx_store_main_rerank.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_popularity.h"
#include "dictionary/kx_store_single_chars.h"
#include "dictionary/kx_store_user_script.h"
#include "common/kx_int_math.h"

namespace kx {

namespace {

// An aggregate without GROUP BY yields one row even when nothing matches, and COALESCE turns its
// NULLs into zeros. The sum runs over each row holding the text, whatever pinyin it was committed
// under.
constexpr std::u16string_view k_sql_user_stats_text =
    u"SELECT COALESCE(SUM(commit_count), 0), COALESCE(MAX(last_used), 0) FROM dict_user_stats WHERE text = ?1";

// Batched popularity reads cover this many ranked candidates.
constexpr std::size_t k_ranked_popularity_window = 40;

// Halves go to the even neighbour, so 8.5 becomes 8 and 9.5 becomes 10; the bonus formulas and
// their expected values depend on it.
std::int64_t nearest(double x) { return round_half_even(x); }

// Bounds x from above only. Callers subtract the result to turn it into a penalty, so the cap then
// limits how far a score can fall.
std::int64_t capped(double x, std::int64_t cap) { return std::min(nearest(x), cap); }

bool is_one_character(const std::u16string& text) { return count_text_units(trim_view(text)) == 1; }

// The pointer refers into st.text_pinyin, so it must not be kept across a change to that map. A
// text without a recorded pinyin gives nullptr.
const std::u16string* row_pinyin_of(const TkxMainLookupState& st, const std::u16string& text) {
  const auto it = st.text_pinyin.find(text);
  return it == st.text_pinyin.end() ? nullptr : &it->second;
}

// First letter of a syllable's initial, or 0 for a vowel-initial syllable.
char16_t initial_letter(const std::u16string& syllable) {
  // A two-letter initial is reduced to its first letter, so zhuan answers to z. The 0 of a
  // vowel-initial syllable matches no typed letter.
  const std::u16string initial = syllable_initial(syllable);
  return initial.empty() ? u'\0' : initial.front();
}

// Whether the user-word script shows texts in the traditional script.
bool traditional_user_script(const TkxSqliteStore& s) {
  return s.m_user_script.enabled() && s.m_user_script.variant() == dv_traditional;
}

}  // namespace

TkxShortJianpinRerankParams short_jianpin_rerank_params(int n) {
  // The values are positional and follow the field order of the struct: commonness scale,
  // follow-up scale and cap, character weight factor and cap.
  if (n == 2) return {68.0, 20.0, 180, 0.5, 420};
  return {88.0, 28.0, 200, 0.32, 300};
}

std::int32_t reduplicated_pair_bonus(std::u16string_view query, const std::vector<std::u16string>& characters,
                                     const std::vector<std::u16string>& syllables, std::int32_t weight) {
  const std::size_t n = query.size();
  if (n != 2 && n != 3) return 0;
  if (characters.size() != n || syllables.size() != n) return 0;
  const char16_t letter = query.front();
  for (std::size_t i = 0; i < n; ++i) {
    // Comparing each position with the first covers both the AA and AAA shapes; one differing
    // letter, character or syllable rejects the word.
    if (query[i] != letter || characters[i] != characters.front() || syllables[i] != syllables.front()) return 0;
    if (initial_letter(syllables[i]) != letter) return 0;
  }
  return saturate_int32(nearest(weight * 0.85) + 160);
}

std::int32_t abb_pattern_bonus(std::u16string_view query, const std::vector<std::u16string>& characters,
                               const std::vector<std::u16string>& syllables, std::int32_t weight) {
  if (query.size() != 3 || characters.size() != 3 || syllables.size() != 3) return 0;
  // The first character is not compared with the others, so an AAA word passes too. For ttt with
  // weight 10 it earns nearest(6) + 700 = 706 here on top of the 168 from reduplicated_pair_bonus.
  if (characters[1] != characters[2] || syllables[1] != syllables[2]) return 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (initial_letter(syllables[i]) != query[i]) return 0;
  }
  return saturate_int32(nearest(weight * 0.6) + 700);
}

std::int32_t interjection_bonus(char16_t letter, std::u16string_view character, bool traditional) {
  struct Entry {
    char16_t letter;
    std::u16string_view simplified;
    std::u16string_view traditional;
    std::int32_t bonus;
  };
  static constexpr Entry k_table[] = {
      {u'a', u"啊", u"啊", 220}, {u'a', u"阿", u"阿", 80},  {u'a', u"呵", u"呵", 60},  {u'a', u"吖", u"吖", 40},
      {u'e', u"呃", u"呃", 240}, {u'e', u"详", u"詳", 180}, {u'e', u"欸", u"欸", 160}, {u'e', u"饿", u"餓", 80},
      {u'e', u"哦", u"哦", 60},  {u'o', u"哦", u"哦", 240}, {u'o', u"噢", u"噢", 220}, {u'o', u"喔", u"喔", 160},
  };
  for (const Entry& entry : k_table) {
    // The letter is part of the key because one character can appear under two letters: 哦 earns 60
    // for e but 240 for o.
    if (entry.letter != letter) continue;
    if ((traditional ? entry.traditional : entry.simplified) == character) return entry.bonus;
  }
  return 0;
}

// Works in two stages. The loop replaces the score of each qualifying candidate outright; for
// two-letter queries without a digraph, the best of those are then refined with batched popularity
// reads. Because scores are replaced and not adjusted, this has to run before the passes that add
// bonuses.
void apply_short_jianpin_commonness_rerank(TkxSqliteStore& s, TkxMainLookupState& st) {
  const std::size_t n = st.query.size();
  if (st.is_full || st.is_mixed || (n != 2 && n != 3) || !all_ascii_lower_letters(st.query) ||
      st.candidates.size() <= 1) {
    return;
  }
  const TkxShortJianpinRerankParams params = short_jianpin_rerank_params(static_cast<int>(n));
  const int digraphs = count_retroflex_digraphs(st.query);
  // The window matters only when use_ranked is false: three-letter queries without a digraph get
  // 160 positions, while queries with one get 24. It limits how many separate popularity lookups a
  // single query can cause.
  const std::size_t followup_window = digraphs == 0 ? 160 : 24;
  const bool use_ranked = digraphs == 0 && n == 2;
  std::vector<std::size_t> ranked;

  for (std::size_t pos = 0; pos < st.candidates.size(); ++pos) {
    TkxCandidate& c = st.candidates[pos];
    // Candidates failing these tests keep the score they were gathered with and compete with the
    // rescored ones in the final sort.
    if (c.source != cs_rule || !c.comment.empty() || !c.has_dict_weight || c.dict_weight <= 0) continue;
    const std::u16string* row_pinyin = row_pinyin_of(st, c.text);
    if (row_pinyin == nullptr || !is_full_pinyin_query(*row_pinyin)) continue;
    if (count_text_units(trim_view(c.text)) <= 1) continue;
    const std::int32_t w = c.dict_weight;

    // The logarithm flattens large weights: with two letters, a weight of 1000 gives nearest(6.909
    // * 68) = 470. Adding 1 keeps the argument above 1, so the result is never negative.
    std::int64_t score = nearest(std::log(static_cast<double>(w) + 1.0) * params.commonness_scale);
    const std::vector<std::u16string> syllables = split_full_pinyin_syllables(*row_pinyin);
    // Without syllables neither the character fit nor the popularity can be worked out, so
    // commonness alone decides the score.
    if (syllables.empty()) {
      c.score = saturate_int32(score);
      continue;
    }
    if (syllables.size() == n) score += 18;

    const std::vector<std::u16string> characters = text_units_of(trim(c.text));
    if (characters.size() == n && syllables.size() == n) {
      std::int64_t sum = 0;
      std::int64_t low = std::numeric_limits<std::int64_t>::max();
      for (std::size_t i = 0; i < n; ++i) {
        // Each character is looked up with the syllable at the same index, which is why both lists
        // must have exactly n entries before this loop.
        const std::int64_t e = get_single_char_exact_weight(s, syllables[i], characters[i]);
        sum += e;
        low = std::min(low, e);
      }
      // For two letters a sum of 600 adds 300, and the cap of 420 is reached at a sum of 840.
      if (sum > 0) score += capped(static_cast<double>(sum) * params.char_weight_factor, params.char_weight_cap);
      // One rare character marks a doubtful two-letter reading even if the other is common. A
      // lowest weight of 300 costs 150, and from 283 downwards the penalty stays at 200.
      if (n == 2 && low < 350) score -= capped(static_cast<double>(350 - low) * 3.0, 200);
      score += reduplicated_pair_bonus(st.query, characters, syllables, w);
      score += abb_pattern_bonus(st.query, characters, syllables, w);
    }
    c.score = saturate_int32(score);

    if (use_ranked) {
      // Positions are stored, not copies, so the second stage can write back into the list. They
      // stay valid because this pass neither reorders nor resizes st.candidates.
      if (syllables.size() == n) ranked.push_back(pos);
    } else if (pos < followup_window) {
      // pos counts places in the gathered list, skipped candidates included, so the window is not
      // a number of rescored words.
      const std::int32_t f = get_pinyin_followup_popularity(s, *row_pinyin);
      if (f > 0) {
        c.score = saturate_int32(
            c.score + capped(std::log(static_cast<double>(f) + 1.0) * params.followup_scale, params.followup_cap));
      }
    }
  }

  if (ranked.size() > 1) {
    // Sorts the positions only; the list itself keeps its order until the end. Being stable, equal
    // scores keep their gathered order, which decides who falls inside the window of 40.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](std::size_t a, std::size_t b) { return st.candidates[a].score > st.candidates[b].score; });
  }
  const std::size_t window = std::min(k_ranked_popularity_window, ranked.size());
  // Also the exit for queries that did not use ranking, since their list of positions is empty.
  if (window == 0) return;
  std::vector<std::u16string> texts;
  std::vector<std::u16string> pinyins;
  for (std::size_t i = 0; i < window; ++i) {
    const TkxCandidate& c = st.candidates[ranked[i]];
    texts.push_back(c.text);
    const std::u16string* row_pinyin = row_pinyin_of(st, c.text);
    // An empty string holds the place of an absent pinyin, so texts, pinyins and ranked keep
    // sharing the same index in the loop below.
    pinyins.push_back(row_pinyin == nullptr ? std::u16string() : *row_pinyin);
  }
  TkxStringMap<std::int32_t> prefix_popularity;
  TkxStringMap<std::int32_t> followup_popularity;
  fill_prefix_popularity(s, texts, &prefix_popularity);
  fill_pinyin_followup_popularity(s, pinyins, &followup_popularity);
  for (std::size_t i = 0; i < window; ++i) {
    TkxCandidate& c = st.candidates[ranked[i]];
    std::int64_t score = c.score;
    const auto p_it = prefix_popularity.find(trim(c.text));
    const std::int64_t p = p_it == prefix_popularity.end() ? 0 : p_it->second;
    if (p > 0) {
      score += capped(std::log(static_cast<double>(p) + 1.0) * 18.0, 220);
      const std::int32_t w = c.dict_weight;
      if (w > 0) {
        const double ratio = static_cast<double>(p) / static_cast<double>(w);
        // A text much more popular as a prefix than as a word of its own gives part of the bonus
        // back. With p 4800 and w 1000 the bonus is 153, the ratio 4.8 and the deduction
        // nearest(ln 2 * 92) = 64, leaving 89.
        if (ratio > 2.4) score -= capped(std::log(ratio / 2.4) * 92.0, 180);
      }
    }
    const auto f_it = followup_popularity.find(pinyin_letter_key(pinyins[i]));
    const std::int64_t f = f_it == followup_popularity.end() ? 0 : f_it->second;
    if (f > 0) score += capped(std::log(static_cast<double>(f) + 1.0) * params.followup_scale, params.followup_cap);
    c.score = saturate_int32(score);
  }
}

// Adds a bonus to base words whose text the user has committed, skipping those with an entry in
// st.stats_bonus so that they are not rewarded twice. Results are kept in st.stats_text_bonus by
// text, so a text listed more than once is queried once.
void apply_user_stats_text_bonus(TkxSqliteStore& s, TkxMainLookupState& st) {
  if (!s.m_user_ready || s.m_user_connection == nullptr || st.candidates.empty()) return;
  TkxSqliteConnection& db = *s.m_user_connection;
  TkxCachedStatement stmt(db, k_sql_user_stats_text);
  for (TkxCandidate& c : st.candidates) {
    if (c.text.empty() || c.source != cs_rule || st.stats_bonus.count(c.text) != 0) continue;
    // In a full-pinyin lookup single characters get nothing from this pass.
    if (st.is_full && count_han_characters(c.text) == 1) continue;
    std::int32_t bonus = 0;
    if (!cache_get(st.stats_text_bonus, c.text, bonus)) {
      bonus = 0;
      if (stmt.ok()) {
        // The stats table stores the text in the spelling it was committed in.
        const std::u16string* row_pinyin = row_pinyin_of(st, c.text);
        const std::u16string stored =
            row_pinyin == nullptr ? c.text : to_user_storage_text(s, u"dict_user_stats", *row_pinyin, c.text);
        // The statement serves the whole loop, and SQLite accepts new bindings only after a reset.
        db.reset(stmt.get());
        db.clear_bindings(stmt.get());
        if (db.bind_text(stmt.get(), 1, stored) && db.step(stmt.get()) == k_sqlite_row) {
          bonus = user_stats_text_bonus(db.column_int64(stmt.get(), 0), db.column_int64(stmt.get(), 1), st.now);
        }
      }
      // Zero is stored as well, so a text without statistics is not queried again. The value is
      // kept before halving because the comment belongs to the candidate, not to the text.
      st.stats_text_bonus[c.text] = bonus;
    }
    if (bonus > 0 && !c.comment.empty()) bonus /= 2;
    // Tested again because halving a bonus of 1 leaves 0, which must not count as a boosted
    // candidate.
    if (bonus > 0) {
      c.score = saturate_int32(static_cast<std::int64_t>(c.score) + bonus);
      ++st.text;
    }
  }
}

void boost_prefix_popular_exact_ties(TkxSqliteStore& s, TkxMainLookupState& st) {
  if (!st.is_full || st.is_mixed || (st.syllable_count != 2 && st.syllable_count != 3) || st.candidates.size() <= 1) {
    return;
  }
  std::vector<std::size_t> eligible;
  std::int64_t top = 0;
  for (std::size_t i = 0; i < st.candidates.size(); ++i) {
    const TkxCandidate& c = st.candidates[i];
    if (c.source != cs_rule || !c.comment.empty() || !c.has_dict_weight || c.dict_weight <= 0) continue;
    if (count_text_units(c.text) != st.syllable_count) continue;
    const std::u16string* row_pinyin = row_pinyin_of(st, c.text);
    if (row_pinyin == nullptr || *row_pinyin != st.query) continue;
    eligible.push_back(i);
    top = std::max<std::int64_t>(top, c.dict_weight);
  }
  // A single exact word has no rival, so there is no tie to break.
  if (eligible.size() < 2) return;
  for (std::size_t i : eligible) {
    TkxCandidate& c = st.candidates[i];
    const std::int64_t w = c.dict_weight;
    // A word is near the top if it passes either limit. With a top of 1000, 900 qualifies by the
    // 90 percent rule; with a top of 500, 404 qualifies by the margin of 96. The products use 64
    // bits to avoid overflow.
    if (w < top - 96 && w * 100 < top * 90) continue;
    const std::int64_t p = s.m_self.get_base_text_prefix_bonus(c.text);
    // The cap of 960 is reached at a prefix bonus of 120.
    if (p > 0) c.score = saturate_int32(c.score + std::min<std::int64_t>(8 * p, 960));
  }
}

void apply_interjection_bonus(TkxSqliteStore& s, TkxMainLookupState& st) {
  // The one_letter test also protects the st.query.front() call below, which needs a non-empty
  // query.
  if (!st.is_full || !st.one_letter || st.candidates.size() <= 1) return;
  const bool traditional = traditional_user_script(s);
  for (TkxCandidate& c : st.candidates) {
    if (c.source != cs_rule || !c.comment.empty() || !is_one_character(c.text)) continue;
    const std::int32_t bonus = interjection_bonus(st.query.front(), trim(c.text), traditional);
    if (bonus != 0) c.score = saturate_int32(static_cast<std::int64_t>(c.score) + bonus);
  }
}

// The first loop finds the lowest score among characters whose pinyin equals the query, and the
// second pulls the other characters below it. Scores are only ever lowered here.
void cap_loose_single_chars(TkxMainLookupState& st) {
  if (!st.is_full || !st.one_letter || st.candidates.size() <= 1) return;
  bool has_own = false;
  std::int64_t ceiling = 0;
  for (const TkxCandidate& c : st.candidates) {
    if (!c.comment.empty() || !is_one_character(c.text)) continue;
    const std::u16string* row_pinyin = row_pinyin_of(st, c.text);
    if (row_pinyin == nullptr || *row_pinyin != st.query) continue;
    ceiling = has_own ? std::min<std::int64_t>(ceiling, c.score) : c.score;
    has_own = true;
  }
  if (!has_own) return;
  // One below the ceiling, because an equal score would leave the order to the tie-break keys.
  const std::int32_t cap = saturate_int32(ceiling - 1);
  for (TkxCandidate& c : st.candidates) {
    if (!c.comment.empty() || !is_one_character(c.text)) continue;
    const std::u16string* row_pinyin = row_pinyin_of(st, c.text);
    // A character without a recorded pinyin is treated like one of another pinyin and capped.
    if (row_pinyin != nullptr && *row_pinyin == st.query) continue;
    if (c.score > cap) c.score = cap;
  }
}

namespace {

int source_rank(TkxCandidateSource source) {
  if (source == cs_user) return 0;
  if (source == cs_rule) return 1;
  return 2;
}

}  // namespace

// Each key is consulted only when all earlier ones are equal, which gives the strict ordering that
// std::stable_sort requires. Candidates equal in every key compare false both ways and keep their
// gathered order.
bool main_lookup_candidate_before(const TkxCandidate& a, const TkxCandidate& b) {
  if (a.score != b.score) return a.score > b.score;
  const int ra = source_rank(a.source);
  const int rb = source_rank(b.source);
  if (ra != rb) return ra < rb;
  if (a.comment.empty() != b.comment.empty()) return a.comment.empty();
  if (a.text.size() != b.text.size()) return a.text.size() < b.text.size();
  const int by_text = compare_text_ascii_ci(a.text, b.text);
  if (by_text != 0) return by_text < 0;
  return compare_text_ascii_ci(a.comment, b.comment) < 0;
}

void sort_candidate_list_by_score(TkxCandidateList& candidates) {
  if (candidates.size() <= 1) return;
  std::stable_sort(candidates.begin(), candidates.end(), main_lookup_candidate_before);
}

// The first pass works only when st.is_full is false and passes three to five only when it is
// true. The cap follows the interjection bonus because that bonus ignores pinyin and could lift a
// character of another reading over the ceiling; the sort comes last, once no score changes any
// more.
void run_main_lookup_reranks(TkxSqliteStore& s, TkxMainLookupState& st) {
  apply_short_jianpin_commonness_rerank(s, st);
  apply_user_stats_text_bonus(s, st);
  boost_prefix_popular_exact_ties(s, st);
  apply_interjection_bonus(s, st);
  cap_loose_single_chars(st);
  sort_candidate_list_by_score(st.candidates);
}

}  // namespace kx
