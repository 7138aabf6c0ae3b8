/*
 * Works on candidate lists and their parallel source indices: counts and cuts pages, builds
 * shorter cuts of a long top candidate, merges that pool into the list and reorders rows by the
 * prefix length they cover. No state is kept between calls. The merge and the reordering build new
 * arrays and assign both at the end, taking text row and source index through the same steps, so
 * the pairs stay intact. Their argument checks run before the caller's arrays are touched.
 */
#include "engine/core/kx_candidate_presentation.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <stdexcept>

#include "common/kx_text.h"

namespace kx {

std::int32_t candidate_page_count(std::int32_t total, std::int32_t page_size) {
  if (total <= 0 || page_size <= 0) return 0;
  // Rounds up without adding page_size to total, a sum that could overflow. 10 rows at 9 per page
  // give 9 / 9 + 1 = 2, and 9 rows give 8 / 9 + 1 = 1.
  return (total - 1) / page_size + 1;
}

std::int32_t candidate_page_item_count(std::int32_t total, std::int32_t page_index, std::int32_t page_size) {
  if (total <= 0 || page_index < 0 || page_size <= 0) return 0;
  const std::int64_t start = std::int64_t(page_index) * page_size;
  if (start >= total) return 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>(page_size, total - start));
}

void slice_candidate_page(const TkxCandidateList& candidates, const TkxSourceIndices& sources, std::int32_t page_index,
                          std::int32_t page_size, TkxCandidateList& page, TkxSourceIndices& page_sources) {
  // The outputs are emptied before the pairing check, so they are empty after a throw too. They
  // must not be the input arrays, which would then be cleared before they are read.
  page.clear();
  page_sources.clear();
  if (candidates.size() != sources.size()) throw std::invalid_argument("Candidate/source count mismatch");
  const std::int32_t n = candidate_page_item_count(static_cast<std::int32_t>(candidates.size()), page_index, page_size);
  if (n == 0) return;
  // A non-zero n has already shown that start lies below the list size and that n rows follow it,
  // so the iterators below stay in range.
  const std::size_t start = std::size_t(page_index) * std::size_t(page_size);
  page.assign(candidates.begin() + start, candidates.begin() + start + n);
  page_sources.assign(sources.begin() + start, sources.begin() + start + n);
}

std::u16string candidate_dedup_key(const TkxCandidate& candidate, const std::u16string& comment) {
  // The U+0000 between the parts keeps "ab" with "c" and "a" with "bc" from giving the same key.
  return ascii_lower_joined(trim_view(candidate.text), u'\0', comment);
}

TkxCandidateList build_sentence_prefix_candidates(const TkxCandidate& top,
                                                  const std::vector<std::u16string>& segment_texts,
                                                  const std::vector<std::u16string>& prefix_comments,
                                                  std::int32_t max_count) {
  TkxCandidateList result;
  if (segment_texts.size() < 2 || prefix_comments.size() != segment_texts.size() || max_count <= 0) return result;
  std::u16string whole;
  std::vector<std::int32_t> ends;
  for (const std::u16string& segment : segment_texts) {
    if (segment.empty()) return result;
    whole += segment;
    ends.push_back(static_cast<std::int32_t>(whole.size()));
  }
  // The cut offsets index into whole, so they are only valid for the top candidate when the
  // segments spell its text exactly.
  if (whole != top.text) return result;

  // Starts one past the end, so the first cut may be a single unit shorter than the whole: for 10
  // units prev is 11 and a cut at 9 passes with 11 - 9 = 2.
  std::int32_t prev = static_cast<std::int32_t>(whole.size()) + 1;
  // Starts at the last but one boundary, since the last is the whole text, and the test before the
  // decrement ends the loop at 0 without wrapping the unsigned index.
  for (std::size_t i = ends.size() - 1; i-- > 0;) {
    const std::int32_t e = ends[i];
    // A skipped boundary leaves prev alone, so distance counts from the last accepted cut. With
    // cuts at 9, 8 and 7 of 10 units, 8 fails against 9 but 7 passes.
    if (e < 4 || prev - e < 2 || prefix_comments[i].empty()) continue;
    TkxCandidate prefix;
    prefix.text = whole.substr(0, e);
    prefix.comment = prefix_comments[i];
    prefix.score = top.score;
    prefix.source = cs_rule;
    prefix.display_kind = cdk_sentence_prefix;
    result.push_back(std::move(prefix));
    prev = e;
    if (static_cast<std::int32_t>(result.size()) >= max_count) break;
  }
  return result;
}

void merge_sentence_prefix_pool(TkxCandidateList& candidates, TkxSourceIndices& sources, const TkxCandidateList& pool,
                                std::int32_t position) {
  // A position equal to the list size is valid and appends the pool.
  if (candidates.size() != sources.size() || position < 0 || position > static_cast<std::int32_t>(candidates.size()))
    throw std::invalid_argument("Invalid sentence prefix pool");
  if (pool.empty()) return;
  // The list is replaced by the merge: its entries are moved into it.
  TkxCandidateList merged(std::make_move_iterator(candidates.begin()),
                          std::make_move_iterator(candidates.begin() + position));
  TkxSourceIndices merged_sources(sources.begin(), sources.begin() + position);
  for (const TkxCandidate& entry : pool) {
    // Pool entries go in unchecked, even when one equals a head entry or another pool entry; only
    // the tail below is filtered.
    merged.push_back(entry);
    merged_sources.push_back(-1);
  }
  // Keys are taken from merged, because the head entries of candidates have been moved from. The
  // list of keys does not grow in the loop below, so tail entries are not compared with each
  // other.
  std::vector<std::u16string> head_keys;
  for (const TkxCandidate& entry : merged) head_keys.push_back(candidate_dedup_key(entry, entry.comment));
  for (std::size_t i = std::size_t(position); i < candidates.size(); ++i) {
    const std::u16string key = candidate_dedup_key(candidates[i], candidates[i].comment);
    if (std::find(head_keys.begin(), head_keys.end(), key) != head_keys.end()) continue;
    merged.push_back(std::move(candidates[i]));
    merged_sources.push_back(sources[i]);
  }
  candidates = std::move(merged);
  sources = std::move(merged_sources);
}

void order_candidates_by_prefix_length(TkxCandidateList& candidates, TkxSourceIndices& sources,
                                       const std::vector<std::int32_t>& prefix_lengths,
                                       std::int32_t max_prefix_length) {
  if (candidates.size() != sources.size() || candidates.size() != prefix_lengths.size())
    throw std::invalid_argument("Candidate/prefix/source count mismatch");
  std::int32_t m = 0;
  for (std::int32_t length : prefix_lengths) {
    if (length < 0 || length > max_prefix_length) throw std::invalid_argument("Invalid candidate prefix length");
    m = std::max(m, length);
  }
  // With no length above 1 the single queue would hand every row back to its own slot.
  if (m <= 1) return;

  // One queue per length, each holding list indices in their original order, so rows of equal
  // length never overtake each other.
  std::vector<std::deque<std::size_t>> queues(std::size_t(m) + 1);
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (prefix_lengths[i] == 0) continue;
    queues[std::size_t(prefix_lengths[i])].push_back(i);
    slots.push_back(i);
  }
  auto weighted_default = [&candidates](std::size_t i) {
    return candidates[i].has_dict_weight && candidates[i].display_kind == cdk_default;
  };
  auto value = [&](std::size_t i) {
    // The factor grows by 3 per unit of length: 4 for length 2, 7 for 3, 10 for 4. A negative
    // weight counts as 0, and the product is taken in 64 bits.
    return std::int64_t(std::max(candidates[i].dict_weight, 0)) * (3 * (std::int64_t(prefix_lengths[i]) - 2) + 4);
  };

  std::vector<std::size_t> order;  // the candidate that fills each slot
  bool changed = false;
  for (std::size_t slot : slots) {
    std::int32_t picked_length = 0;
    // The longest non-empty queue sets the first pick, then the head of each shorter one may
    // replace it. The comparison is strict, so on a tie the longer stays: 700 x 4 and 400 x 7 are
    // both 2800. Length 1 never competes by weight.
    for (std::int32_t length = m; length >= 2; --length) {
      std::deque<std::size_t>& queue = queues[std::size_t(length)];
      if (queue.empty()) continue;
      const std::size_t head = queue.front();
      if (picked_length == 0) {
        picked_length = length;
        continue;
      }
      const std::size_t picked = queues[std::size_t(picked_length)].front();
      if (weighted_default(picked) && weighted_default(head) && value(head) > value(picked)) picked_length = length;
    }
    // There are as many slots as queued rows, so once the longer queues are empty the queue for
    // length 1 still holds a row and front() is valid.
    if (picked_length == 0) picked_length = 1;
    std::deque<std::size_t>& queue = queues[std::size_t(picked_length)];
    const std::size_t picked = queue.front();
    queue.pop_front();
    order.push_back(picked);
    changed = changed || picked != slot;
  }
  if (!changed) return;

  // Rows are read from the untouched originals; writing in place would overwrite a row that a
  // later slot still needs, as when two rows swap.
  TkxCandidateList reordered = candidates;
  TkxSourceIndices reordered_sources = sources;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    reordered[slots[k]] = candidates[order[k]];
    reordered_sources[slots[k]] = sources[order[k]];
  }
  candidates = std::move(reordered);
  sources = std::move(reordered_sources);
}

}  // namespace kx
