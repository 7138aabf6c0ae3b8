/*
 * Thin wrappers that fix shared rules, such as the sentence length limit, plus a page search and a
 * saturating score conversion for the completion passes.
 */
#include "engine/completion/kx_completion_support.h"

#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_left_context.h"

namespace kx {

bool same_completion_text_and_pinyin(const TkxOneKeyCompletion& a, const TkxOneKeyCompletion& b) {
  // Both parts must agree, so one text under two readings counts as two proposals.
  return same_text_ascii_ci(a.text, b.text) && same_text_ascii_ci(a.full_pinyin, b.full_pinyin);
}

std::u16string completion_raw_left_context(const TkxLeftContextState& l) { return nearest_left_context(l); }

std::u16string completion_sentence_context(const TkxLeftContextState& left) {
  return sentence_tail(completion_raw_left_context(left), 12);
}

std::int32_t completion_text_units(std::u16string_view text) { return count_text_units(text); }

std::int32_t first_shown_complete_row(const TkxVisibleCacheState& v, std::int32_t units) {
  for (std::size_t i = 0; i < v.m_visible_candidates_cache.size(); ++i) {
    const TkxCandidate& row = v.m_visible_candidates_cache[i];
    const std::u16string text = trim(row.text);
    if (trim_view(row.comment).empty() && !text.empty() && completion_text_units(text) == units)
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t clamp_completion_score(std::int64_t score) {
  if (score > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  // The lowest 32-bit value is kept out of the results: -2147483648 comes back as -2147483647, so
  // a clamped score can be negated without overflow.
  if (score < std::numeric_limits<std::int32_t>::min() + 1) return std::numeric_limits<std::int32_t>::min() + 1;
  return static_cast<std::int32_t>(score);
}

}  // namespace kx
