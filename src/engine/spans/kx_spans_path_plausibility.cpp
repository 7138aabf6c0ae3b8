/*
 * Judges a candidate by how its text was cut into segments, looking at the segments of one
 * character. Paths are split at U+0003 and measured in text units, then single characters are
 * checked against two sets: a wider one for the trailing run, a narrower one between longer words.
 * The candidate checks build on each other: completeness first, then the recorded path, then its
 * plausibility.
 */
#include "engine/spans/kx_spans_path_plausibility.h"

#include <string_view>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {

namespace {

constexpr std::u16string_view kInnerSingles =
    u"不与也从他们会你再到去又同向和在太她它将就已很想我把是最有来给能被要让跟还都";
constexpr std::u16string_view kTailOnlySingles = u"一了着过";
constexpr char16_t kPathSeparator = u'\x03';

}  // namespace

bool is_path_inner_single_char(const std::u16string& text) { return one_unit_of(text, kInnerSingles); }

bool is_path_tail_single_char(const std::u16string& text) {
  return one_unit_of(text, kInnerSingles) || one_unit_of(text, kTailOnlySingles);
}

// 我, 喜欢, 你 passes: the trailing 你 is in the set, and a leading single before a longer word is not
// tested. 喜欢, 西, 北京 fails at 西. Two singles in a row between longer words are not tested either,
// as neither has long neighbours on both sides.
bool is_plausible_segment_path(const std::u16string& path) {
  if (trim_view(path).empty()) return true;
  std::vector<std::u16string> segments = split_text(path, kPathSeparator);
  const std::size_t m = segments.size();
  if (m < 2) return true;
  std::vector<int> lengths(m);
  for (std::size_t i = 0; i < m; ++i) {
    segments[i] = trim(segments[i]);
    lengths[i] = count_text_units(segments[i]);
  }
  // The trailing run of one-character segments: each must be a tail single.
  std::size_t t = m;
  while (t > 0 && lengths[t - 1] == 1) --t;
  for (std::size_t i = t; i < m; ++i) {
    if (!is_path_tail_single_char(segments[i])) return false;
  }
  // A lone single between two longer words must be an inner single.
  for (std::size_t j = 1; j + 1 < m && j < t; ++j) {
    if (lengths[j] == 1 && lengths[j - 1] >= 2 && lengths[j + 1] >= 2 && !is_path_inner_single_char(segments[j]))
      return false;
  }
  return true;
}

bool is_full_length_complete_with_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  const std::int32_t n = ctx.syllable_count;
  if (n <= 2) return false;
  if (!trim_view(candidate.comment).empty()) return false;
  if (count_text_units(trim(candidate.text)) != n) return false;
  return count_path_segments(segment_path_memory(ctx).candidate_path(candidate, -1)) > 0;
}

bool has_single_char_tail_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  if (!is_full_length_complete_with_path(ctx, candidate)) return false;
  const std::u16string path = segment_path_memory(ctx).candidate_path(candidate, -1);
  if (trim_view(path).empty()) return false;
  const std::vector<std::u16string> segments = split_text(path, kPathSeparator);
  // Needed here because the plausibility test accepts a path of one segment.
  if (segments.size() <= 1) return false;
  if (count_text_units(trim(segments.back())) != 1) return false;
  return is_plausible_segment_path(path);
}

}  // namespace kx
