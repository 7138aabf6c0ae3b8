#pragma once
// Procedures over candidate lists that the page assembly uses: the page
// slicer, the sentence-prefix pool of a long top candidate and the ordering
// of candidates by the length of the prefix they cover.
//
// Every page travels with a parallel array of source indices (the row's
// index in the engine's candidate list, -1 for a row from elsewhere). Arrays
// that are not paired are a programming error of the caller and raise
// std::invalid_argument.
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_types.h"

namespace kx {

using TkxSourceIndices = std::vector<std::int32_t>;

std::int32_t candidate_page_count(std::int32_t total, std::int32_t page_size);
// Rows on the page; 0 past the end or for invalid arguments.
std::int32_t candidate_page_item_count(std::int32_t total, std::int32_t page_index, std::int32_t page_size);
void slice_candidate_page(const TkxCandidateList& candidates, const TkxSourceIndices& sources, std::int32_t page_index,
                          std::int32_t page_size, TkxCandidateList& page, TkxSourceIndices& page_sources);
// Lower-cased trimmed text, U+0000, lower-cased comment (not trimmed).
std::u16string candidate_dedup_key(const TkxCandidate& candidate, const std::u16string& comment);
// Prefixes of the top candidate cut at its segment boundaries, longest
// first: each at least 4 units long and at least 2 units shorter than the
// one before, and only at boundaries with a prefix comment.
TkxCandidateList build_sentence_prefix_candidates(const TkxCandidate& top,
                                                  const std::vector<std::u16string>& segment_texts,
                                                  const std::vector<std::u16string>& prefix_comments,
                                                  std::int32_t max_count);
// Inserts the pool at position (source index -1 each); later entries that
// duplicate the head or the pool are dropped.
void merge_sentence_prefix_pool(TkxCandidateList& candidates, TkxSourceIndices& sources, const TkxCandidateList& pool,
                                std::int32_t position);
// Reorders the candidates that carry a prefix length (above 0) among their
// own slots, longer prefixes first; a weighted default candidate may pass a
// longer one when its weight, scaled by its prefix length, is higher.
void order_candidates_by_prefix_length(TkxCandidateList& candidates, TkxSourceIndices& sources,
                                       const std::vector<std::int32_t>& prefix_lengths, std::int32_t max_prefix_length);

}  // namespace kx
