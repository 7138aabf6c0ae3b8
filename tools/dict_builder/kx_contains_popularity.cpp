/*
 * Sums, for each piece of running characters found in the counted base rows, the weights of the
 * rows that hold it. A first pass over the entries learns which texts have an eligible row and
 * which row of each text is heaviest; a second cuts the counted rows at character boundaries and
 * adds up their weights. A piece gets its place in the parallel lists of tokens and sums when
 * first met, which fixes the order of the result.
 */
#include "kx_contains_popularity.h"

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/kx_surrogates.h"

namespace kx {

namespace {

// Offsets of the character boundaries of a text, its end included.
std::vector<std::size_t> character_boundaries(const std::u16string& text) {
  // n characters give n + 1 offsets, so an empty text gives {0} and no pieces. A surrogate without
  // its partner counts as one character.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < text.size();) {
    out.push_back(i);
    i += (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) ? 2 : 1;
  }
  out.push_back(text.size());
  return out;
}

}  // namespace

std::vector<TkxTextScore> compute_contains_popularity(const std::vector<TkxBaseEntry>& entries) {
  // Which rows count: every eligible row, and for a text without one its
  // heaviest row (the first among equals).
  std::unordered_set<std::u16string> has_eligible;
  std::unordered_map<std::u16string, std::size_t> heaviest;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TkxBaseEntry& e = entries[i];
    if (e.eligible) has_eligible.insert(e.text);
    auto [it, inserted] = heaviest.try_emplace(e.text, i);
    // Strictly greater, so the earliest row stays among equals.
    if (!inserted && e.weight > entries[it->second].weight) it->second = i;
  }

  std::unordered_map<std::u16string, std::size_t> index;
  std::vector<std::int64_t> sums;
  std::vector<std::u16string> tokens;
  std::unordered_set<std::u16string> seen_in_row;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TkxBaseEntry& e = entries[i];
    const bool counts = e.eligible || (has_eligible.count(e.text) == 0 && heaviest.at(e.text) == i);
    if (!counts) continue;
    const std::vector<std::size_t> b = character_boundaries(e.text);
    seen_in_row.clear();
    for (std::size_t from = 0; from + 1 < b.size(); ++from) {
      for (std::size_t to = from + 1; to < b.size(); ++to) {
        std::u16string token = e.text.substr(b[from], b[to] - b[from]);
        // A repeat within the row stops here: 国国 at weight 7 adds 7 to 国, not 14.
        if (!seen_in_row.insert(token).second) continue;
        auto [it, inserted] = index.try_emplace(token, tokens.size());
        if (inserted) {
          tokens.push_back(std::move(token));
          sums.push_back(0);
        }
        // Added up in 64 bits; the cap is applied once, when the rows are made.
        sums[it->second] += e.weight;
      }
    }
  }

  std::vector<TkxTextScore> out;
  out.reserve(tokens.size());
  constexpr std::int64_t k_max = std::numeric_limits<std::int32_t>::max();
  for (std::size_t i = 0; i < tokens.size(); ++i)
    out.push_back({std::move(tokens[i]), static_cast<std::int32_t>(sums[i] > k_max ? k_max : sums[i])});
  return out;
}

}  // namespace kx
