/*
 * Settles for each complete candidate without a dictionary weight whether it has enough support to
 * stay; the tests run in order and the first that applies decides.
 */
#include "engine/finishing/kx_finishing_list_filters.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/spans/kx_spans_path_plausibility.h"

namespace kx {

bool drop_unweighted_complete_candidates(const TkxLookupFacts& facts, const TkxSegmentPathState& paths,
                                         const TkxLongSearchRuntime& runtime, TkxCandidateList& list) {
  const std::int32_t n = facts.key.syllable_count;
  if (n <= 1) return false;
  const bool anchored = std::any_of(list.begin(), list.end(), [n](const TkxCandidate& c) {
    return is_stored_complete(c) && stored_text_length(c) == n && (c.has_dict_weight || c.source == cs_user);
  });
  const TkxEngineConfig& config = facts.config();
  const bool fuzzy_on = config.fuzzy_pinyin_active();
  const bool full_pinyin_key = n < 5 && facts.key.full_pinyin;
  return remove_candidates_if(list, [&](const TkxCandidate& c) {
    if (!is_stored_complete(c) || c.has_dict_weight || c.source == cs_user) return false;
    const std::int32_t length = stored_text_length(c);
    if (length < 2) return false;
    // Has to come before the anchor test, or a weighted rival of the same length would remove the
    // fuzzy match.
    if (fuzzy_on && c.fuzzy_cost > 0 && length == n) return false;
    if (anchored && length == n) return true;
    if (n < 3) return true;
    const std::u16string path = get_candidate_segment_path(paths, c, -1);
    if (count_path_segments(path) <= 1) return true;
    if (is_runtime_made_candidate(runtime, c)) return true;
    // With three or four syllables the key must be full pinyin and the path plausible; from five
    // on, two segments are enough.
    if (n < 5 && !(full_pinyin_key && is_plausible_segment_path(path))) return true;
    return false;
  });
}

}  // namespace kx
