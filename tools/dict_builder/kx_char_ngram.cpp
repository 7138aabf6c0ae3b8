#include "kx_char_ngram.h"

#include <algorithm>
#include <cmath>

#include "common/kx_text.h"

namespace kx {

namespace {

using Key = std::uint64_t;
using CountMap = std::unordered_map<Key, double>;

constexpr std::int32_t k_unknown_score = -30000;
// ARPA's probability of the start token, which is never predicted.
constexpr std::int32_t k_start_score = -99000;

std::int32_t log_units(double p) {
  if (p <= 0.0) return k_unknown_score;
  return static_cast<std::int32_t>(round_half_even(std::log10(p) * 1000.0));
}

Key pack(std::u16string_view s) {
  Key k = 0;
  for (char16_t c : s) k = (k << 16) | static_cast<Key>(c);
  return k;
}

std::u16string unpack(Key k, std::size_t n) {
  std::u16string s(n, u'\0');
  for (std::size_t i = n; i-- > 0;) {
    s[i] = static_cast<char16_t>(k & 0xFFFF);
    k >>= 16;
  }
  return s;
}

// The history (all units but the last) and the lower-order n-gram (all
// but the first) of a key of order n.
Key history_of(Key k) { return k >> 16; }
Key suffix_of(Key k, std::size_t n) { return n <= 1 ? 0 : k & ((Key(1) << (16 * (n - 1))) - 1); }
char16_t first_unit(Key k, std::size_t n) { return static_cast<char16_t>((k >> (16 * (n - 1))) & 0xFFFF); }

bool all_start(Key k, std::size_t n) {
  if (n == 0) return false;
  for (std::size_t i = 0; i < n; ++i, k >>= 16)
    if ((k & 0xFFFF) != k_char_lm_start) return false;
  return true;
}

double find_or_zero(const CountMap& m, Key k) {
  auto it = m.find(k);
  return it == m.end() ? 0.0 : it->second;
}

// A back-off model over packed keys: kept probabilities per order and the
// back-off weight of each history.
struct BackoffModel {
  CountMap prob[5];
  CountMap backoff[4];  // by history order

  double p(Key k, std::size_t n) const {
    if (n == 0) return 0.0;
    auto it = prob[n].find(k);
    if (it != prob[n].end()) return it->second;
    if (n == 1) return 0.0;
    double bo = 1.0;
    auto b = backoff[n - 1].find(history_of(k));
    if (b != backoff[n - 1].end()) bo = b->second;
    return bo * p(suffix_of(k, n), n - 1);
  }

  // Back-off weights that make each kept history's distribution sum to one.
  void renormalise() {
    for (std::size_t n = 2; n <= 4; ++n) {
      struct Mass {
        double kept = 0.0;
        double lower = 0.0;
      };
      std::unordered_map<Key, Mass> mass;
      for (const auto& [g, pr] : prob[n]) {
        Mass& m = mass[history_of(g)];
        m.kept += pr;
        m.lower += p(suffix_of(g, n), n - 1);
      }
      for (const auto& [h, m] : mass) {
        double num = std::max(1.0 - m.kept, 1e-12);
        double den = std::max(1.0 - m.lower, 1e-12);
        backoff[n - 1][h] = num / den;
      }
    }
  }

  std::vector<TkxCharNgramRow> rows() const {
    auto backoff_units = [&](Key h, std::size_t n) {
      auto b = backoff[n].find(h);
      return b == backoff[n].end() ? 0 : static_cast<std::int32_t>(round_half_even(std::log10(b->second) * 1000.0));
    };
    std::vector<TkxCharNgramRow> out;
    for (std::size_t n = 1; n <= 4; ++n) {
      for (const auto& [g, pr] : prob[n]) {
        TkxCharNgramRow row;
        row.ngram = unpack(g, n);
        row.score = log_units(pr);
        row.backoff = n < 4 ? backoff_units(g, n) : 0;
        out.push_back(std::move(row));
      }
    }
    // The start histories are rows too, so that their back-offs are found.
    for (std::size_t n = 1; n <= 3; ++n) {
      TkxCharNgramRow row;
      row.ngram = std::u16string(n, k_char_lm_start);
      row.score = k_start_score;
      row.backoff = backoff_units(pack(row.ngram), n);
      out.push_back(std::move(row));
    }
    std::sort(out.begin(), out.end(),
              [](const TkxCharNgramRow& a, const TkxCharNgramRow& b) { return a.ngram < b.ngram; });
    return out;
  }
};

// A kept n-gram needs its history as a row of the order below.
bool history_kept(const BackoffModel& m, Key g, std::size_t n) {
  const Key h = history_of(g);
  return all_start(h, n - 1) || m.prob[n - 1].count(h) != 0;
}

// The discounts of counts about 1, 2 and 3 or more, from the count-of-counts.
struct Discounts {
  double d[3] = {0.5, 1.0, 1.5};
  double of(double c) const {
    const double d0 = c < 1.5 ? d[0] : (c < 2.5 ? d[1] : d[2]);
    return std::min(d0, c);
  }
};

Discounts discounts_of(const CountMap& counts) {
  double n[5] = {0, 0, 0, 0, 0};
  for (const auto& [g, c] : counts) {
    const double r = std::floor(c + 0.5);
    if (r >= 1 && r <= 4) n[static_cast<int>(r)] += 1;
  }
  Discounts out;
  if (n[1] <= 0 || n[2] <= 0 || n[3] <= 0 || n[4] <= 0) return out;
  const double y = n[1] / (n[1] + 2 * n[2]);
  const double d[3] = {1 - 2 * y * n[2] / n[1], 2 - 3 * y * n[3] / n[2], 3 - 4 * y * n[4] / n[3]};
  for (int i = 0; i < 3; ++i)
    if (d[i] > 0 && d[i] < i + 1) out.d[i] = d[i];
  return out;
}

struct History {
  double total = 0.0;
  double discounted = 0.0;  // the mass given to the order below
};

// Interpolated modified Kneser-Ney over the counts of orders 1 to 4.
class KneserNey {
 public:
  KneserNey(const CountMap (&raw)[5], TkxSpanStartCounts span_starts) {
    // The top order counts as seen; below it an n-gram counts its distinct
    // left neighbours, except after start tokens, which have none.
    m_adjusted[4] = raw[4];
    for (std::size_t n = 1; n <= 3; ++n) {
      CountMap& adj = m_adjusted[n];
      CountMap extended;
      for (const auto& [g, c] : raw[n + 1]) {
        const Key s = suffix_of(g, n + 1);
        if (c > 0 && first_unit(s, n) != k_char_lm_start) {
          adj[s] += 1.0;
          extended[s] += c;
        }
      }
      if ((n == 3 && span_starts != TkxSpanStartCounts::neighbour) ||
          (n == 2 && span_starts == TkxSpanStartCounts::bigrams_and_trigrams))
        add_unextended(raw[n], extended, n, adj);
      for (const auto& [g, c] : raw[n]) {
        if (first_unit(g, n) == k_char_lm_start) {
          if (n > 1) adj[g] = c;
        } else {
          // An n-gram seen only at the start of a span without context
          // still has some left neighbour.
          double& a = adj[g];
          a = std::max(a, 1.0);
        }
      }
    }
    for (const auto& [g, c] : m_adjusted[1]) m_unigram_total += c;
    for (std::size_t n = 2; n <= 4; ++n) {
      m_discounts[n] = discounts_of(m_adjusted[n]);
      for (const auto& [g, c] : m_adjusted[n]) {
        History& h = m_histories[n][history_of(g)];
        h.total += c;
        h.discounted += m_discounts[n].of(c);
      }
      // Where raw counts are used, a history may have been seen more often
      // than its listed continuations: one that ends a word before a short
      // one has its longer continuations only from the triples. What the
      // lists miss goes to the order below.
      for (auto& [hk, h] : m_histories[n]) {
        if (all_start(hk, n - 1) || (n < 4 && first_unit(hk, n - 1) != k_char_lm_start)) continue;
        const double seen = find_or_zero(raw[n - 1], hk);
        if (seen > h.total) {
          h.discounted += seen - h.total;
          h.total = seen;
        }
      }
    }
  }

  // Where a span's context ends (a word pair's first word, a dictionary
  // word) an n-gram was seen with no left neighbour to count. A pair
  // (早点, 睡) seen forty times would give 早点睡 one neighbour, and its
  // evidence would go to the order below, where 点水 after other words
  // outweighs it. Those occurrences count instead at the rate the
  // continuations of the same history turned occurrences into neighbours
  // where their left neighbours were seen (one an occurrence, at most; the
  // order's own rate for a history none of whose continuations showed one),
  // so that a history's continuations stay in one unit.
  static void add_unextended(const CountMap& raw, const CountMap& extended, std::size_t n, CountMap& adj) {
    struct Rate {
      double neighbours = 0.0;
      double occurrences = 0.0;
    };
    std::unordered_map<Key, Rate> rates;
    Rate order;
    for (const auto& [g, c] : extended) {
      Rate& r = rates[history_of(g)];
      r.neighbours += find_or_zero(adj, g);
      r.occurrences += c;
      order.neighbours += find_or_zero(adj, g);
      order.occurrences += c;
    }
    const double order_rate = order.occurrences > 0 ? std::min(1.0, order.neighbours / order.occurrences) : 1.0;
    for (const auto& [g, c] : raw) {
      if (first_unit(g, n) == k_char_lm_start) continue;
      const double unextended = c - find_or_zero(extended, g);
      if (!(unextended > 0.5)) continue;
      const auto r = rates.find(history_of(g));
      const double rate = r == rates.end() || !(r->second.occurrences > 0)
                              ? order_rate
                              : std::min(1.0, r->second.neighbours / r->second.occurrences);
      adj[g] += unextended * rate;
    }
  }

  double p(Key g, std::size_t n) const {
    if (n == 1) return m_unigram_total > 0 ? find_or_zero(m_adjusted[1], g) / m_unigram_total : 0.0;
    const double lower = p(suffix_of(g, n), n - 1);
    auto h = m_histories[n].find(history_of(g));
    if (h == m_histories[n].end() || h->second.total <= 0) return lower;
    const double c = find_or_zero(m_adjusted[n], g);
    return (c - m_discounts[n].of(c)) / h->second.total + h->second.discounted / h->second.total * lower;
  }

  const CountMap& unigrams() const { return m_adjusted[1]; }

 private:
  CountMap m_adjusted[5];
  std::unordered_map<Key, History> m_histories[5];
  Discounts m_discounts[5];
  double m_unigram_total = 0.0;
};

}  // namespace

void TkxCharNgramModel::add_span(std::u16string_view context, std::u16string_view counted, double count,
                                 std::size_t start_before) {
  if (counted.empty() || !(count > 0.0)) return;
  const std::size_t used = std::min<std::size_t>(context.size(), 3);
  const std::size_t dropped = context.size() - used;
  std::size_t limit = std::u16string_view::npos;
  if (start_before != std::u16string_view::npos) {
    if (start_before <= dropped) return;
    limit = start_before - dropped;
  }
  std::u16string tokens(context.substr(dropped));
  tokens += counted;
  for (std::size_t p = used; p < tokens.size(); ++p) {
    for (std::size_t n = 1; n <= 4 && n <= p + 1; ++n) {
      const std::size_t s = p + 1 - n;
      if (s >= limit) continue;
      m_counts[n][pack(std::u16string_view(tokens).substr(s, n))] += count;
    }
  }
}

void TkxCharNgramModel::add_text(std::u16string_view text, double count) {
  if (text.empty()) return;
  std::u16string counted(text);
  counted += k_char_lm_end;
  add_span(std::u16string(3, k_char_lm_start), counted, count);
}

double TkxCharNgramModel::total_count() const {
  double total = 0.0;
  for (const auto& [g, c] : m_counts[1]) total += c;
  return total;
}

double TkxCharNgramModel::count(std::u16string_view ngram) const {
  if (ngram.empty() || ngram.size() > 4) return 0.0;
  return find_or_zero(m_counts[ngram.size()], pack(ngram));
}

std::vector<TkxCharNgramRow> TkxCharNgramModel::build(const TkxCharNgramOptions& options) const {
  BackoffModel model;
  if (options.estimate == TkxCharLmEstimate::absolute_discount) {
    const double total = total_count();
    if (total <= 0.0) return {};
    for (const auto& [g, c] : m_counts[1]) model.prob[1][g] = c / total;
    for (std::size_t n = 2; n <= 4; ++n) {
      CountMap history_total;
      for (const auto& [g, c] : m_counts[n]) history_total[history_of(g)] += c;
      for (const auto& [g, c] : m_counts[n]) {
        if (c < options.min_count[n] || !history_kept(model, g, n)) continue;
        model.prob[n][g] = std::max(c - options.discount, c * 0.5) / history_total[history_of(g)];
      }
    }
  } else {
    const KneserNey kn(m_counts, options.span_starts);
    for (const auto& [g, c] : kn.unigrams()) {
      if (g == k_char_lm_start) continue;
      const double pr = kn.p(g, 1);
      if (pr > 0) model.prob[1][g] = pr;
    }
    if (model.prob[1].empty()) return {};
    for (std::size_t n = 2; n <= 4; ++n) {
      for (const auto& [g, c] : m_counts[n]) {
        if (c < options.min_count[n] || !history_kept(model, g, n)) continue;
        model.prob[n][g] = kn.p(g, n);
      }
    }
  }
  model.renormalise();
  return model.rows();
}

namespace {

// Sum of the position scores of one sentence and the number of positions.
template <typename Find>
std::int64_t sentence_sum(Find find, std::u16string_view text, std::int64_t& positions, std::int64_t& unknown) {
  std::u16string t(3, k_char_lm_start);
  t += text;
  t += k_char_lm_end;
  auto at = [&](std::size_t from, std::size_t len) { return find(std::u16string_view(t).substr(from, len)); };
  std::int64_t sum = 0;
  for (std::size_t p = 3; p < t.size(); ++p) {
    ++positions;
    const TkxCharNgramRow* h1 = at(p - 1, 1);
    const TkxCharNgramRow* h2 = at(p - 2, 2);
    const TkxCharNgramRow* h3 = at(p - 3, 3);
    if (const auto* g4 = at(p - 3, 4)) {
      sum += g4->score;
    } else if (const auto* g3 = at(p - 2, 3)) {
      sum += g3->score + (h3 ? h3->backoff : 0);
    } else if (const auto* g2 = at(p - 1, 2)) {
      sum += g2->score + (h2 ? h2->backoff : 0) + (h3 ? h3->backoff : 0);
    } else {
      const auto* g1 = at(p, 1);
      if (!g1) ++unknown;
      sum +=
          (g1 ? g1->score : k_unknown_score) + (h1 ? h1->backoff : 0) + (h2 ? h2->backoff : 0) + (h3 ? h3->backoff : 0);
    }
  }
  return sum;
}

}  // namespace

std::int32_t char_lm_sentence_score(const std::unordered_map<std::u16string, TkxCharNgramRow>& rows,
                                    std::u16string_view text) {
  if (text.empty()) return k_unknown_score;
  auto find = [&](std::u16string_view key) -> const TkxCharNgramRow* {
    auto it = rows.find(std::u16string(key));
    return it == rows.end() ? nullptr : &it->second;
  };
  std::int64_t positions = 0;
  std::int64_t unknown = 0;
  const std::int64_t sum = sentence_sum(find, text, positions, unknown);
  std::int64_t q = sum / positions;
  if (sum % positions != 0 && sum < 0) --q;
  return static_cast<std::int32_t>(q);
}

TkxPerplexity char_lm_perplexity(const std::vector<TkxCharNgramRow>& rows,
                                 const std::vector<std::u16string>& sentences) {
  std::unordered_map<Key, const TkxCharNgramRow*> index[5];
  for (const auto& r : rows)
    if (!r.ngram.empty() && r.ngram.size() <= 4) index[r.ngram.size()].emplace(pack(r.ngram), &r);
  auto find = [&](std::u16string_view key) -> const TkxCharNgramRow* {
    auto it = index[key.size()].find(pack(key));
    return it == index[key.size()].end() ? nullptr : it->second;
  };
  TkxPerplexity out;
  std::int64_t sum = 0;
  for (const auto& s : sentences)
    if (!s.empty()) sum += sentence_sum(find, s, out.positions, out.unknown_characters);
  if (out.positions > 0) out.perplexity = std::pow(10.0, -static_cast<double>(sum) / 1000.0 / out.positions);
  return out;
}

}  // namespace kx
