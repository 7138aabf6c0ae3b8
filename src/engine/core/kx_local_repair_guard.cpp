/*
 * Finds the highest-scoring way to cut a text into segments that its syllables can spell.
 * build_repair_path splits the pinyin, asks the provider which characters match their syllables,
 * then fills one state per text prefix from left to right, taking word weights from
 * exact_segment_weight. Links back through the states give the segment path. Nothing is kept
 * between calls.
 */
#include "engine/core/kx_local_repair_guard.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/kx_text.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

constexpr char16_t kSegmentSeparator = u'\x0003';
constexpr std::int32_t kMaxSegmentChars = 4;
constexpr std::int64_t kPerExtraCharScore = 10000;
constexpr std::int32_t kMaxSegmentWeight = 9999;

// Best reading of the first e units, held at states[e]. The separate valid flag is needed because
// 0 is a genuine score: a prefix read only as single characters has it.
struct TState {
  bool valid = false;
  std::int64_t score = 0;
  std::int32_t previous = 0;  // start index of the last segment
};

std::vector<std::u16string> split_syllables(const std::u16string& aligned_pinyin) {
  std::vector<std::u16string> syllables;
  for (std::u16string& part : split_text(aligned_pinyin, kSegmentSeparator))
    if (!part.empty()) syllables.push_back(std::move(part));
  return syllables;
}

// The weight of a word segment, or -1 when the dictionary does not hold the
// segment as a complete non-user entry of the segment's pinyin.
std::int32_t exact_segment_weight(TkxDictionaryProvider* provider, const std::u16string& pinyin,
                                  const std::u16string& segment) {
  TkxCandidateList entries;
  if (!provider->lookup_isolated_exact_component(pinyin, entries)) return -1;
  std::int32_t weight = -1;
  for (const TkxCandidate& entry : entries) {
    if (entry.text != segment || !entry.comment.empty() || entry.source == cs_user) continue;
    // A negative weight is raised to 0, since the caller takes anything below 0 as not found;
    // among duplicates the highest weight counts.
    weight = std::max(weight, std::max(entry.has_dict_weight ? entry.dict_weight : entry.score, 0));
  }
  return weight;
}

}  // namespace

TkxValidatedRepairPath build_repair_path(TkxDictionaryProvider* provider, const std::u16string& text,
                                         const std::u16string& aligned_pinyin) {
  TkxValidatedRepairPath result;
  result.text = text;
  result.aligned_pinyin = aligned_pinyin;
  const std::vector<std::u16string> syllables = split_syllables(aligned_pinyin);
  const std::int32_t n = static_cast<std::int32_t>(syllables.size());
  // An empty text has no reading to offer.
  if (provider == nullptr || n == 0 || static_cast<std::int32_t>(text.size()) != n) return result;

  std::vector<bool> match(n);
  for (std::int32_t i = 0; i < n; ++i) match[i] = provider->single_char_matches_pinyin(syllables[i], text.substr(i, 1));

  std::vector<TState> states(n + 1);
  states[0].valid = true;
  for (std::int32_t e = 1; e <= n; ++e) {
    for (std::int32_t s = std::max(0, e - kMaxSegmentChars); s < e; ++s) {
      if (!states[s].valid) continue;
      std::int32_t weight = -1;
      if (e - s == 1) {
        if (match[s]) weight = 0;
      } else {
        std::u16string pinyin;
        bool all_match = true;
        for (std::int32_t i = s; i < e; ++i) {
          pinyin += syllables[i];
          all_match = all_match && match[i];
        }
        // When some character does not match its own syllable, the word is looked up only if the
        // joined letters cut one way. The lookup gets zhongguo without separators, so an ambiguous
        // string could fetch a word spelled from other syllables.
        if (all_match || has_unique_syllable_segmentation(pinyin, e - s))
          weight = exact_segment_weight(provider, pinyin, text.substr(s, e - s));
      }
      if (weight < 0) continue;
      // A two-character word of weight 300 adds 10000 + 300 to the score of the prefix before it;
      // a single character adds 0.
      const std::int64_t score =
          states[s].score + std::int64_t(e - s - 1) * kPerExtraCharScore + std::min(weight, kMaxSegmentWeight);
      if (!states[e].valid || states[e].score < score) states[e] = {true, score, s};  // earlier starts win ties
    }
  }
  if (!states[n].valid) return result;

  std::vector<std::u16string> segments;
  // previous is always below e, so the walk ends at 0. It collects segments last to first, hence
  // the reversal.
  for (std::int32_t e = n; e > 0; e = states[e].previous)
    segments.push_back(text.substr(states[e].previous, e - states[e].previous));
  std::reverse(segments.begin(), segments.end());
  result.segment_path = join_text(segments, std::u16string_view(&kSegmentSeparator, 1));
  result.exact_path = true;
  return result;
}

}  // namespace kx
