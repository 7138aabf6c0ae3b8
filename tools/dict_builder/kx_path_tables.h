#pragma once
// Segment-path evidence from word-pair counts: for two adjacent words, the
// path "first U+0003 second" under the letters of their readings. The query
// path weight grows with the pair's count, the transition weight with the
// second word's share after the first.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "kx_dict_assembly.h"
#include "kx_dict_db_writer.h"

namespace kx {

struct TkxWordPair {
  std::u16string first;  // "<s>" at a sentence start
  std::u16string second;
  double count = 0;
};

// "first<TAB>second<TAB>count" lines.
std::vector<TkxWordPair> read_word_pairs(std::string_view bytes);

// How often each word occurs in the text the pairs were counted from: every
// occurrence is the second word of one pair (the sentence marks and words
// that are not BMP Han left out).
std::unordered_map<std::u16string, double> word_counts_of_pairs(const std::vector<TkxWordPair>& pairs);

// One list from two sources of pair counts on the same scale: each pair
// with the larger of its two counts (each source's repeats summed).
std::vector<TkxWordPair> merge_pair_sources(const std::vector<TkxWordPair>& a, const std::vector<TkxWordPair>& b);

// Pairs of two base texts with at least min_count occurrences, each word
// read with its heaviest reading. Query path weight round(100 ln(1 + count)),
// transition weight round(100 ln(1 + 1000 share)), both clamped to 1..1000.
void build_path_tables(const std::vector<TkxWordPair>& pairs, const std::vector<TkxBaseEntry>& entries,
                       double min_count, std::vector<TkxPathWeight>& query_paths,
                       std::vector<TkxPathWeight>& lm_transitions);

}  // namespace kx
