#pragma once
// Window support of a whole-query text against the span solver, and the
// locked complete test that the window, promotion and list passes ask
// before they displace the top of a long full-pinyin query. Both are
// read-only: neither changes the list, the engine or the build context.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The four counters of count_supported_windows (also called matched,
// contradicted, strongly_matched and strongly_contradicted).
struct TkxWindowSupport {
  // Windows whose text equals the span solver's text.
  std::int32_t supported = 0;
  // Strong windows (3+ syllables, an anchor, or a span score of 4096+)
  // whose texts differ.
  std::int32_t strong_conflicts = 0;
  // Strong windows whose texts are equal.
  std::int32_t strong_supported = 0;
  // Strong conflicts whose span score is 12000+, or that have an anchor, or
  // span 4+ syllables.
  std::int32_t decisive_conflicts = 0;
};

// Compares a text of one character per syllable, window by window (lengths
// min_window .. max_window, never below 2), with resolve_query_span's
// answers. A text of any other length leaves every counter 0.
void count_supported_windows(TkxCandidateBuildContext& ctx, const std::u16string& text, std::int32_t min_window,
                             std::int32_t max_window, std::int32_t& supported, std::int32_t& strong_conflicts,
                             std::int32_t& strong_supported, std::int32_t& decisive_conflicts);
TkxWindowSupport count_supported_windows(TkxCandidateBuildContext& ctx, const std::u16string& text,
                                         std::int32_t min_window, std::int32_t max_window);

// units[start] .. units[start + count - 1] joined; empty unless count > 0,
// start >= 0 and the slice lies inside the array.
std::u16string join_text_unit_range(const TkxStringArray& units, std::int32_t start, std::int32_t count);

// One of the text's two- or three-syllable words is the first exact entry
// of its window only narrowly: the runner-up is positive and within 256 of
// the leader, or reaches 74 % of its weight.
bool has_contested_exact_window(TkxCandidateBuildContext& ctx, const std::u16string& text);

// Full-pinyin keys of 4+ syllables: the list's top is a complete exact-length
// text, not composed character by character, whose inferred or stored path
// and window support hold, that no near rival below it (the next seven rows)
// out-spells, and that a user word, a weighted entry with enough support, a
// plausible stored path or the dictionary's exact entries back.
bool is_locked_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);

}  // namespace kx
