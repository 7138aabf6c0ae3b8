// Frequency scores and text readings, and the two reading checks of typed
// syllables built on them.
#include "dictionary/kx_store_frequency.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_segmentation_weights.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_sqlite_store.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

namespace {

// A common word whose readings disagree with the typed syllables must be at
// least this frequent to count against a candidate.
constexpr std::int32_t k_common_word_score = 250;
// A segmentation through a misread word is forgiven when a clean one with as
// many words is within this much weight.
constexpr std::int64_t k_misread_weight_margin = 100;
constexpr std::size_t k_max_word_chars = 4;

// Every unit is a CJK unified ideograph of the basic block or extension A.
bool is_checkable_han_text(const std::u16string& text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), is_cjk_ideograph_unit);
}

// The score column of a one-row frequency query, kept statement and
// missing-table flag of its table.
bool read_frequency(TkxSqliteStore& s, TkxKeptStatement& stmt, bool& missing, std::u16string_view sql,
                    const std::u16string& text, std::int32_t& score) {
  score = 0;
  if (!prepare_kept_statement(s, false, stmt, sql)) {
    missing = true;
    return false;
  }
  TkxSqliteConnection& base = *s.m_base_connection;
  base.reset(stmt);
  base.clear_bindings(stmt);
  int code = k_sqlite_error;
  if (base.bind_text(stmt, 1, text)) {
    code = base.step(stmt);
    if (code == k_sqlite_row) score = base.column_int(stmt, 0);
  }
  base.reset(stmt);
  base.clear_bindings(stmt);
  return code == k_sqlite_row || code == k_sqlite_done;
}

// The typed syllables and the text under test, with what both checks ask
// the store for.
struct TkxReadingCheck {
  TkxSqliteStore& s;
  const std::u16string& text;
  std::vector<std::u16string> typed;
  TkxPinyinParser parser;

  TkxReadingCheck(TkxSqliteStore& store, const std::u16string& text_, const std::vector<std::u16string>& typed_)
      : s(store), text(text_) {
    typed.reserve(typed_.size());
    for (const std::u16string& syllable : typed_) typed.push_back(ascii_lower(trim_view(syllable)));
  }

  std::size_t typed_count() const { return typed.size(); }
  std::u16string word(std::size_t start, std::size_t end) const { return text.substr(start, end - start); }
  TkxTextReadings readings(const std::u16string& w) { return text_readings_weighted(s, w); }
  std::int32_t frequency(const std::u16string& w) { return s.m_self.get_word_frequency_score(w); }

  // The typed syllables from `start` for `length` characters, stopping at
  // the last typed one.
  std::u16string typed_from(std::size_t start, std::size_t length) const {
    std::u16string joined;
    for (std::size_t k = start; k < start + length && k < typed.size(); ++k) joined += typed[k];
    return joined;
  }
};

double total_weight(const TkxTextReadings& r) {
  double total = 0;
  for (std::int32_t w : r.weights) total += std::max(w, 1);
  return total;
}

// Share of the word's reading weight that agrees with what was typed; a
// word running past the typed syllables agrees when its reading starts with
// them and the rest reads as one syllable per further character.
double reading_match_share(TkxReadingCheck& c, std::size_t start, std::size_t end) {
  const TkxTextReadings r = c.readings(c.word(start, end));
  if (r.readings.empty()) return 0;
  const std::u16string typed = c.typed_from(start, end - start);
  const std::size_t past = end > c.typed_count() ? end - c.typed_count() : 0;
  double matched = 0;
  for (std::size_t k = 0; k < r.readings.size(); ++k) {
    const std::u16string& reading = r.readings[k];
    bool match = reading == typed;
    if (!match && past > 0 && starts_with(reading, typed))
      match = parses_into_valid_syllables(&c.parser, std::u16string_view(reading).substr(typed.size()),
                                          static_cast<int>(past));
    if (match) matched += std::max(r.weights[k], 1);
  }
  return matched / total_weight(r);
}

// Share of the word's reading weight equal to the typed syllables; -1 for a
// word without readings.
double typed_reading_share(TkxReadingCheck& c, std::size_t start, std::size_t end) {
  const TkxTextReadings r = c.readings(c.word(start, end));
  if (r.readings.empty()) return -1;
  const std::u16string typed = c.typed_from(start, end - start);
  double matched = 0;
  for (std::size_t k = 0; k < r.readings.size(); ++k)
    if (r.readings[k] == typed) matched += std::max(r.weights[k], 1);
  return matched / total_weight(r);
}

// Every typed syllable where the word's reading departs from the typed
// letters lies inside a shorter word of the span that reads as typed.
bool mismatch_explained_by_subwords(TkxReadingCheck& c, std::size_t start, std::size_t end) {
  std::u16string typed;
  std::vector<std::pair<std::size_t, std::size_t>> syllable_spans;  // [begin, end) in `typed`
  for (std::size_t k = start; k < end; ++k) {
    const std::size_t begin = typed.size();
    typed += c.typed[k];
    syllable_spans.emplace_back(begin, typed.size());
  }
  std::vector<int> covered(end - start, -1);  // -1 not computed yet
  auto is_covered = [&](std::size_t q) {
    int& state = covered[q - start];
    if (state < 0) {
      state = 0;
      for (std::size_t j = start; j <= q && state == 0; ++j) {
        for (std::size_t k = std::max(q + 1, j + 2); k <= end && state == 0; ++k) {
          if (j == start && k == end) continue;  // proper sub-spans only
          if (typed_reading_share(c, j, k) > 0) state = 1;
        }
      }
    }
    return state == 1;
  };
  const TkxTextReadings r = c.readings(c.word(start, end));
  for (const std::u16string& reading : r.readings) {
    std::size_t lp = 0;
    while (lp < reading.size() && lp < typed.size() && reading[lp] == typed[lp]) ++lp;
    std::size_t ls = 0;
    while (ls < reading.size() - lp && ls < typed.size() - lp &&
           reading[reading.size() - 1 - ls] == typed[typed.size() - 1 - ls])
      ++ls;
    const std::size_t lo = lp;
    const std::size_t hi = typed.size() - ls;
    bool all_covered = true;
    for (std::size_t q = 0; q < syllable_spans.size() && all_covered; ++q) {
      const auto [b, e] = syllable_spans[q];
      if (b < hi && e > lo && !is_covered(start + q)) all_covered = false;
    }
    if (all_covered) return true;
  }
  return false;
}

// A segmentation of a prefix: words used and the weight they add up to.
struct TkxSegmentation {
  std::int64_t count = 0;
  std::int64_t weight = 0;
};

bool improves(const TkxSegmentation& from, std::int64_t freq, const TkxSegmentation& current) {
  if (from.count + 1 != current.count) return from.count + 1 < current.count;
  return from.weight + freq > current.weight;
}

}  // namespace

std::int32_t word_frequency_score(TkxSqliteStore& s, const std::u16string& text_in) {
  const std::u16string text = trim(text_in);
  if (text.empty() || s.m_frequency.m_word_frequency_missing) return 0;
  if (!ensure_dictionary_ready(s) || !base_usable(s) || s.m_frequency.m_word_frequency_missing) return 0;
  std::int32_t score = 0;
  if (cache_get(s.m_frequency.m_word_frequency_cache, text, score)) return score;
  if (!read_frequency(s, s.m_frequency.m_stmt_word_frequency, s.m_frequency.m_word_frequency_missing.value(),
                      u"SELECT score FROM dict_base_word_frequency WHERE text = ?1 LIMIT 1", text, score))
    return 0;
  clear_all_cache_store(s.m_frequency.m_word_frequency_cache, k_word_frequency_cache_limit, text, score);
  return score;
}

TkxTextReadings text_readings_weighted(TkxSqliteStore& s, const std::u16string& text) {
  TkxTextReadings result;
  if (text.empty() || !ensure_dictionary_ready(s) || !base_usable(s)) return result;
  if (cache_get(s.m_frequency.m_text_readings_cache, text, result)) return result;
  TkxSqliteConnection& base = *s.m_base_connection;
  TkxSqliteStatement stmt(base,
                          u"SELECT pinyin, MAX(weight) AS heaviest FROM dict_base WHERE text = ?1 AND weight > 0 "
                          u"GROUP BY pinyin ORDER BY heaviest DESC, pinyin ASC LIMIT 16");
  if (!stmt.ok() || !base.bind_text(stmt.get(), 1, text)) return result;
  int code = k_sqlite_error;
  while ((code = base.step(stmt.get())) == k_sqlite_row) {
    const std::u16string reading = pinyin_letter_key(base.column_text(stmt.get(), 0));
    if (!is_full_pinyin_query(reading)) continue;
    if (std::find(result.readings.begin(), result.readings.end(), reading) != result.readings.end()) continue;
    result.readings.push_back(reading);
    result.weights.push_back(base.column_int(stmt.get(), 1));
  }
  if (code != k_sqlite_done) return TkxTextReadings{};
  clear_all_cache_store(s.m_frequency.m_text_readings_cache, k_text_readings_cache_limit, text, result);
  return result;
}

// --- Public operations and provider slots ---

TkxTextReadings TkxSqliteDictionary::get_text_readings_weighted(const std::u16string& text) {
  return text_readings_weighted(*m_store, text);
}

std::vector<std::u16string> TkxSqliteDictionary::get_text_readings(const std::u16string& text) {
  return text_readings_weighted(*m_store, text).readings;
}

std::int32_t TkxSqliteDictionary::get_word_frequency_score(const std::u16string& text) {
  return word_frequency_score(*m_store, text);
}

std::int32_t TkxSqliteDictionary::get_conversation_frequency_score(const std::u16string& text_in) {
  TkxSqliteStore& s = *m_store;
  const std::u16string text = trim(text_in);
  if (text.empty() || s.m_frequency.m_conversation_frequency_missing) return 0;
  if (!ensure_dictionary_ready(s) || !base_usable(s) || s.m_frequency.m_conversation_frequency_missing) return 0;
  std::int32_t score = 0;
  if (!read_frequency(s, s.m_frequency.m_stmt_conversation_frequency,
                      s.m_frequency.m_conversation_frequency_missing.value(),
                      u"SELECT score FROM dict_base_conversation_frequency WHERE text = ?1 LIMIT 1", text, score))
    return 0;
  return score;
}

bool TkxSqliteDictionary::text_rereads_typed_syllables(const std::u16string& text, const StringArray& typed_in) {
  const std::size_t n = typed_in.size();
  const std::size_t length = text.size();
  if (n == 0 || n >= length || is_long_ablated(las_tab_typed_reading) || !is_checkable_han_text(text)) return false;
  TkxReadingCheck c(*m_store, text, typed_in);

  // Typed positions near the end read with a secondary reading of their
  // character.
  std::vector<bool> marked(n, false);
  bool any_marked = false;
  for (std::size_t p = n >= 3 ? n - 3 : 0; p < n; ++p) {
    const TkxTextReadings r = c.readings(text.substr(p, 1));
    if (r.readings.size() > 1 && std::find(r.readings.begin() + 1, r.readings.end(), c.typed[p]) != r.readings.end()) {
      marked[p] = true;
      any_marked = true;
    }
  }
  if (!any_marked) return false;

  std::int64_t best_match = 0;
  std::int64_t best_unmatched = 0;
  for (std::size_t i = n >= 6 ? n - 6 : 0; i < n; ++i) {
    for (std::size_t j = i + 2; j <= std::min(length, i + k_max_word_chars); ++j) {
      bool covers_mark = false;
      for (std::size_t p = i; p < std::min(j, n) && !covers_mark; ++p) covers_mark = marked[p];
      if (!covers_mark) continue;
      const std::u16string word = c.word(i, j);
      const std::int32_t score = c.frequency(word);
      if (score <= 0 || c.readings(word).readings.empty()) continue;
      const double share = reading_match_share(c, i, j);
      if (share > 0) {
        best_match = std::max<std::int64_t>(best_match, score + round_half_even(100.0 * std::log10(share)));
      } else if (j > n && score >= k_common_word_score) {
        best_unmatched = std::max<std::int64_t>(best_unmatched, score);
      }
    }
  }
  return best_match < best_unmatched;
}

bool TkxSqliteDictionary::text_misreads_typed_syllables(const std::u16string& text, const StringArray& typed_in,
                                                        const IntArray& parts) {
  const std::size_t n = text.size();
  if (n <= 2 || typed_in.size() != n || is_long_ablated(las_short_phrase_reading) || !is_checkable_han_text(text))
    return false;
  TkxReadingCheck c(*m_store, text, typed_in);

  std::vector<bool> poly(n, false);
  bool any_poly = false;
  for (std::size_t i = 0; i < n; ++i) {
    poly[i] = c.readings(text.substr(i, 1)).readings.size() > 1;
    any_poly = any_poly || poly[i];
  }
  if (!any_poly) return false;

  // The entry of `parts` that covers each syllable; -1 past the parts.
  std::vector<std::int64_t> part(n, -1);
  std::size_t pos = 0;
  for (std::size_t k = 0; k < parts.size() && pos < n; ++k)
    for (std::int32_t q = 0; q < parts[k] && pos < n; ++q) part[pos++] = static_cast<std::int64_t>(k);

  // A: best segmentation of each prefix, with whether it goes through a
  // misread word; B: best one that never does.
  std::vector<TkxSegmentation> a(n + 1), b(n + 1);
  std::vector<bool> flag(n + 1, false);
  for (std::size_t p = 1; p <= n; ++p) {
    const std::int64_t single = char_segmentation_weight(text[p - 1]);
    a[p] = {a[p - 1].count + 1, a[p - 1].weight + single};
    flag[p] = flag[p - 1];
    b[p] = {b[p - 1].count + 1, b[p - 1].weight + single};
    for (std::size_t s = p >= k_max_word_chars ? p - k_max_word_chars : 0; s + 2 <= p; ++s) {
      const std::u16string word = c.word(s, p);
      const bool inside = part[s] >= 0 && part[s] == part[p - 1];
      const bool exact = inside && (s == 0 || part[s - 1] != part[s]) && (p == n || part[p] != part[s]);
      std::int64_t freq = c.frequency(word);
      if (exact) {
        freq = std::max<std::int64_t>(freq, 0);
      } else if (freq <= 0 || c.readings(word).readings.empty()) {
        continue;
      }
      const bool better_a = improves(a[s], freq, a[p]);
      const bool better_b = improves(b[s], freq, b[p]);
      if (!better_a && !better_b) continue;
      bool misread = false;
      if (!inside && freq >= k_common_word_score) {
        bool has_poly = false;
        for (std::size_t i = s; i < p && !has_poly; ++i) has_poly = poly[i];
        misread = has_poly && typed_reading_share(c, s, p) == 0 && !mismatch_explained_by_subwords(c, s, p);
      }
      if (better_a) {
        a[p] = {a[s].count + 1, a[s].weight + freq};
        flag[p] = flag[s] || misread;
      }
      if (better_b && !misread) b[p] = {b[s].count + 1, b[s].weight + freq};
    }
  }
  if (!flag[n]) return false;
  return !(b[n].count == a[n].count && a[n].weight - b[n].weight < k_misread_weight_margin);
}

}  // namespace kx
