#pragma once
// The long one-key completion: the top candidate of a query of four or more
// syllables, continued by a stored phrase that followed its trustworthy
// trailing words (the anchors) in the corpus. On the way the request of the
// background neural completion is prepared.
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_types.h"
#include "engine/completion/kx_completion_tab_bases.h"
#include "engine/core/kx_engine_completion_parts.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

struct TkxLongCompletionPathAnalysis {
  bool valid = false;
  std::vector<std::u16string> segments;  // untrimmed
  std::vector<bool> exact_segments;      // a base entry under the syllables it covers
};

struct TkxLongCompletionAnchor {
  std::u16string path_text;
  std::u16string text;
  std::int32_t segment_count = 0;
};

struct TkxLongCompletionScoredItem {
  TkxLongOneKeyCompletion value;
  TkxLongCompletionAnchor anchor;
  std::int32_t score = 0;
};

// The score of a stored continuation before the model and document terms.
std::int32_t long_completion_base_score(const TkxLongOneKeyCompletion& value, std::int32_t anchor_segments);
// Whether a stored continuation may compete at all.
bool long_completion_admitted(const TkxLongOneKeyCompletion& value);

// syllables: the composition's parse; query_prefix: its normalised key;
// current: the proposal shown before. True with the completion and its score.
bool try_refresh_long_one_key_completion(const TkxCompletionParts& e, const TkxPinyinParseResult& syllables,
                                         const std::u16string& query_prefix, const TkxOneKeyCompletion& current,
                                         TkxOneKeyCompletion& completion, std::int32_t& score);
// Offers the completion try_refresh_long_one_key_completion finds, if any,
// for the query prefix.
void offer_refreshed_long_completion(const TkxCompletionParts& e, const TkxPinyinParseResult& syllables,
                                     const std::u16string& query_prefix, const TkxOneKeyCompletion& current);

// Runs the long completion once per composition and lookup key once the
// visible page is known.
void refresh_visible_long_completion(const TkxCompletionParts& e, TkxTabBaseMemory& memory);

// The last n segments of the analysis joined, when each is exact.
bool tail_anchor_path(const TkxLongCompletionPathAnalysis& analysis, std::int32_t n, std::u16string& anchor_path);

}  // namespace kx
