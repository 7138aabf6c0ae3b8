/*
 * Turns word-pair counts into weighted rows for the query path and transition tables.
 * read_word_pairs parses the counts, merge_pair_sources can combine two lists, and
 * build_path_tables keeps the frequent pairs whose words both have a reading, then scales their
 * counts and shares logarithmically.
 */
#include "kx_path_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "common/kx_text.h"
#include "kx_builder_sources.h"

namespace kx {

namespace {

// Maps 0 to 1 and 1 to 69, and reaches the cap of 1000 near x = 22000. A share of 1 arrives as
// 1000 and gives 691.
std::int32_t path_weight(double x) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(round_half_even(100.0 * std::log1p(x)), 1, 1000));
}

}  // namespace

std::vector<TkxWordPair> read_word_pairs(std::string_view bytes) {
  std::vector<TkxWordPair> pairs;
  for (const std::string& line : split_utf8_lines(bytes)) {
    auto f = split_fields(line);
    if (f.size() < 3) continue;
    char* end = nullptr;
    double count = std::strtod(f[2].c_str(), &end);
    // strtod leaves end at the start when it finds no number. The negated comparison also drops
    // NaN.
    if (end == f[2].c_str() || !(count > 0)) continue;
    pairs.push_back({u16(f[0]), u16(f[1]), count});
  }
  return pairs;
}

std::unordered_map<std::u16string, double> word_counts_of_pairs(const std::vector<TkxWordPair>& pairs) {
  std::unordered_map<std::u16string, double> counts;
  for (const auto& p : pairs)
    if (is_bmp_han(p.second)) counts[p.second] += p.count;
  return counts;
}

std::vector<TkxWordPair> merge_pair_sources(const std::vector<TkxWordPair>& a, const std::vector<TkxWordPair>& b) {
  // Counts of 3 and 4 in a against 5 in b give max(7, 5) = 7. The map also leaves the output
  // sorted by pair.
  std::map<std::pair<std::u16string, std::u16string>, std::pair<double, double>> counts;
  for (const auto& p : a) counts[{p.first, p.second}].first += p.count;
  for (const auto& p : b) counts[{p.first, p.second}].second += p.count;
  std::vector<TkxWordPair> out;
  out.reserve(counts.size());
  for (const auto& [key, c] : counts) out.push_back({key.first, key.second, std::max(c.first, c.second)});
  return out;
}

void build_path_tables(const std::vector<TkxWordPair>& pairs, const std::vector<TkxBaseEntry>& entries,
                       double min_count, std::vector<TkxPathWeight>& query_paths,
                       std::vector<TkxPathWeight>& lm_transitions) {
  query_paths.clear();
  lm_transitions.clear();
  std::unordered_map<std::u16string, std::u16string> letters;  // text -> letters of its heaviest reading
  // A later eligible entry with the same text overwrites an earlier one.
  for (const auto& e : entries)
    if (e.eligible) letters[e.text] = join_text(e.syllables, u"");
  std::unordered_map<std::u16string, double> first_total;
  // Totals include pairs dropped below. With counts 30 and 10 after one word and min_count 20,
  // only the first pair stays, with share 30 / 40 = 0.75 and transition weight 662.
  for (const auto& p : pairs) first_total[p.first] += p.count;

  std::map<std::pair<std::u16string, std::u16string>, std::pair<double, double>> merged;  // count, share
  for (const auto& p : pairs) {
    if (p.count < min_count) continue;
    auto a = letters.find(p.first);
    auto b = letters.find(p.second);
    if (a == letters.end() || b == letters.end()) continue;
    std::u16string path = p.first + u'\u0003' + p.second;
    auto& slot = merged[{a->second + b->second, path}];
    slot.first += p.count;
    slot.second += p.count / first_total[p.first];
  }
  for (const auto& [key, v] : merged) {
    query_paths.push_back({key.first, key.second, path_weight(v.first)});
    lm_transitions.push_back({key.first, key.second, path_weight(1000.0 * v.second)});
  }
}

}  // namespace kx
