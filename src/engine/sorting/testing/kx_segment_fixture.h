#pragma once
// Test support for the segment builder, its analysis and the full path
// search: a segment build context over the pass harness's engine, set up the
// way the builder sets it up, and short ways to write lookup rows.
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/sorting/kx_sorting_segment_candidates.h"

namespace kx::testing {

// The builder's context for the fixture's composition, with the full-path
// switch as given (prefixes up to 4 syllables, pools of 256).
inline TkxSegmentBuildContext segment_context(TkxLookupFixture& f, const std::u16string& composition,
                                              bool include_full_path = true) {
  f.set_up(composition);
  TkxSegmentBuildContext sc;
  sc.build = &f.ctx;
  sc.services = TkxSegmentSearchServices(f.e());
  sc.include_full_path = include_full_path;
  sc.segment_lookup_cache = &f.e().lookup_caches.m_build_lookup_cache;
  sc.syllables = split_query_syllables(f.e(), composition, false);
  sc.no_confirmed_segments = f.e().confirmed.m_confirmed_segments.empty();
  sc.max_prefix_syllables = std::min<std::int32_t>(4, sc.syllable_count());
  if (!include_full_path && sc.syllable_count() >= 8) sc.max_prefix_syllables = 2;
  sc.prefix_pool_cap = 256;
  sc.lookup_limit = 256;
  return sc;
}

// A dictionary-weighted complete entry (score and weight equal).
inline TkxCandidate segment_weighted(const std::u16string& text, std::int32_t weight) {
  return word(text, weight, u"", weight);
}

// "text|comment|score" of each candidate, in list order.
inline std::vector<std::u16string> rows_of(const TkxCandidateList& list) {
  std::vector<std::u16string> rows;
  for (const TkxCandidate& c : list) rows.push_back(c.text + u"|" + c.comment + u"|" + int_to_text(c.score));
  return rows;
}

// The path score remembered for (text, comment) in this lookup; the lowest
// integer when none.
inline std::int32_t remembered_path_score(const TkxEngineState& e, const std::u16string& text,
                                          const std::u16string& comment) {
  const auto& map = e.segment_paths.m_current_segment_path_score_map;
  auto it = map.find(segment_path_map_key(text, comment));
  return it != map.end() ? it->second : std::numeric_limits<std::int32_t>::min();
}

}  // namespace kx::testing
