#pragma once
// The full segment path search: a left-to-right beam search over syllable
// positions that segments the whole composition into dictionary words and
// turns the best segmentations into complete candidates, partial candidates
// that stop one or two syllables short, and boundary-anchored head partials.
// It runs inside the segment builder and shares its state.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sorting/kx_sorting_segment_candidates.h"

namespace kx {

// One partial sentence of the search (TkxSegmentPathState in the search's own
// terms; that name belongs to the engine's path store here).
struct TkxSegmentPathSearchState {
  std::u16string text;  // the concatenated entry texts, untrimmed
  std::int32_t score = 0;
  std::int32_t path_preference_score = 0;
  std::int32_t path_confidence_score = 0;  // the preference floored at 0
  TkxCandidateSource source = cs_rule;
  bool has_multi_segment = false;
  bool uses_prefix_completion = false;  // never set by this search
  std::u16string prev_text;
  std::u16string prev_pinyin_text;
  std::u16string prev_prev_text;
  std::u16string path_text;  // trimmed segment texts joined by U+0003
  std::int32_t fuzzy_cost = 0;
  TkxFuzzyPinyinRules fuzzy_rules;
};

// The state order: negative when a comes first. It is not transitive (scores
// within 144 compare by path confidence), so states are ordered only by
// sort_path_states' exchange sort.
std::int32_t compare_path_states(const TkxSegmentPathSearchState& a, const TkxSegmentPathSearchState& b);
void sort_path_states(std::vector<TkxSegmentPathSearchState>& states);
// Lower-cased trimmed text, prev_text, prev_pinyin_text, prev_prev_text and
// "1"/"0" for has_multi_segment, joined by U+0001.
std::u16string path_state_signature(const TkxSegmentPathSearchState& state);
// Segments of the path whose trimmed text has two or more characters.
std::int32_t count_multi_char_segments(const std::u16string& path);

// Runs the search for 2..7 syllables (a key of 8 or more only writes the end
// note); candidates go into sc.segment_candidates, paths and path scores into
// the engine's maps, the end note into m_last_full_path_debug_info.
void search_full_segment_path(TkxSegmentBuildContext& sc);

}  // namespace kx
