#include "kx_char_ngram.h"

#include <algorithm>
#include <cmath>

#include "common/kx_text.h"

namespace kx {

namespace {

constexpr std::int32_t k_unknown_score = -30000;
// ARPA's probability of the start token, which is never predicted.
constexpr std::int32_t k_start_score = -99000;

std::int32_t log_units(double p) {
  if (p <= 0.0) return k_unknown_score;
  return static_cast<std::int32_t>(round_half_even(std::log10(p) * 1000.0));
}

bool all_start(std::u16string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char16_t c) { return c == k_char_lm_start; });
}

struct Model {
  // Kept n-grams of each order with their probability; back-off per history.
  std::unordered_map<std::u16string, double> prob[5];
  std::unordered_map<std::u16string, double> backoff;

  // Probability of the last token after the others, backing off as the
  // tables say.
  double p(std::u16string_view ngram) const {
    const std::size_t n = ngram.size();
    if (n == 0) return 0.0;
    auto it = prob[n].find(std::u16string(ngram));
    if (it != prob[n].end()) return it->second;
    if (n == 1) return 0.0;
    double bo = 1.0;
    auto b = backoff.find(std::u16string(ngram.substr(0, n - 1)));
    if (b != backoff.end()) bo = b->second;
    return bo * p(ngram.substr(1));
  }
};

}  // namespace

void TkxCharNgramModel::add_text(std::u16string_view text, double count) {
  if (text.empty() || !(count > 0.0)) return;
  std::u16string tokens(3, k_char_lm_start);
  tokens += text;
  tokens += k_char_lm_end;
  for (std::size_t p = 3; p < tokens.size(); ++p) {
    for (std::size_t n = 1; n <= 4; ++n) m_counts[n][tokens.substr(p + 1 - n, n)] += count;
  }
}

std::vector<TkxCharNgramRow> TkxCharNgramModel::build(const TkxCharNgramOptions& options) const {
  Model model;
  double total = 0.0;
  for (const auto& [g, c] : m_counts[1]) total += c;
  if (total <= 0.0) return {};
  for (const auto& [g, c] : m_counts[1]) model.prob[1][g] = c / total;

  for (std::size_t n = 2; n <= 4; ++n) {
    std::unordered_map<std::u16string, double> history_total;
    for (const auto& [g, c] : m_counts[n]) history_total[g.substr(0, n - 1)] += c;
    struct Mass {
      double kept = 0.0;
      double lower = 0.0;
    };
    std::unordered_map<std::u16string, Mass> mass;
    for (const auto& [g, c] : m_counts[n]) {
      if (c < options.min_count[n]) continue;
      std::u16string h = g.substr(0, n - 1);
      // A kept n-gram needs its history as a row of the order below.
      if (!all_start(h) && model.prob[n - 1].find(h) == model.prob[n - 1].end()) continue;
      double pr = std::max(c - options.discount, c * 0.5) / history_total[h];
      model.prob[n][g] = pr;
      Mass& m = mass[h];
      m.kept += pr;
      m.lower += model.p(std::u16string_view(g).substr(1));
    }
    for (const auto& [h, m] : mass) {
      double num = std::max(1.0 - m.kept, 1e-12);
      double den = std::max(1.0 - m.lower, 1e-12);
      model.backoff[h] = num / den;
    }
  }

  std::vector<TkxCharNgramRow> rows;
  for (std::size_t n = 1; n <= 4; ++n) {
    for (const auto& [g, pr] : model.prob[n]) {
      TkxCharNgramRow row;
      row.ngram = g;
      row.score = log_units(pr);
      auto b = model.backoff.find(g);
      row.backoff = b == model.backoff.end() ? 0 : static_cast<std::int32_t>(round_half_even(std::log10(b->second) * 1000.0));
      rows.push_back(std::move(row));
    }
  }
  // The start histories are rows too, so that their back-offs are found.
  for (std::size_t n = 1; n <= 3; ++n) {
    std::u16string h(n, k_char_lm_start);
    TkxCharNgramRow row;
    row.ngram = h;
    row.score = k_start_score;
    auto b = model.backoff.find(h);
    row.backoff = b == model.backoff.end() ? 0 : static_cast<std::int32_t>(round_half_even(std::log10(b->second) * 1000.0));
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(),
            [](const TkxCharNgramRow& a, const TkxCharNgramRow& b) { return a.ngram < b.ngram; });
  return rows;
}

std::int32_t char_lm_sentence_score(const std::unordered_map<std::u16string, TkxCharNgramRow>& rows,
                                    std::u16string_view text) {
  if (text.empty()) return k_unknown_score;
  std::u16string t(3, k_char_lm_start);
  t += text;
  t += k_char_lm_end;
  auto find = [&](std::size_t from, std::size_t len) -> const TkxCharNgramRow* {
    auto it = rows.find(t.substr(from, len));
    return it == rows.end() ? nullptr : &it->second;
  };
  std::int64_t sum = 0;
  std::int64_t positions = 0;
  for (std::size_t p = 3; p < t.size(); ++p) {
    ++positions;
    const TkxCharNgramRow* h1 = find(p - 1, 1);
    const TkxCharNgramRow* h2 = find(p - 2, 2);
    const TkxCharNgramRow* h3 = find(p - 3, 3);
    if (const auto* g4 = find(p - 3, 4)) {
      sum += g4->score;
    } else if (const auto* g3 = find(p - 2, 3)) {
      sum += g3->score + (h3 ? h3->backoff : 0);
    } else if (const auto* g2 = find(p - 1, 2)) {
      sum += g2->score + (h2 ? h2->backoff : 0) + (h3 ? h3->backoff : 0);
    } else {
      const auto* g1 = find(p, 1);
      sum += (g1 ? g1->score : k_unknown_score) + (h1 ? h1->backoff : 0) + (h2 ? h2->backoff : 0) +
             (h3 ? h3->backoff : 0);
    }
  }
  std::int64_t q = sum / positions;
  if (sum % positions != 0 && sum < 0) --q;
  return static_cast<std::int32_t>(q);
}

}  // namespace kx
