#pragma once
// Small helpers the completion passes share: letter-case-blind prefix tests,
// the completion's left context, text and pinyin identity of two proposals.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/kx_types.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_left_context.h"

namespace kx {

// The same text and full pinyin, without regard to ASCII letter case.
bool same_completion_text_and_pinyin(const TkxOneKeyCompletion& a, const TkxOneKeyCompletion& b);
// The segment, external or session left context (the first not empty),
// reduced to its last sentence of at most 12 characters.
std::u16string completion_sentence_context(const TkxLeftContextState& left);
// The left context as the rerank request carries it: the first non-empty
// of the segment, external and session contexts, whole.
std::u16string completion_raw_left_context(const TkxLeftContextState& left);
// Characters of a text, a surrogate pair counted once.
std::int32_t completion_text_units(std::u16string_view text);
// The first row of the shown page whose trimmed comment is empty and whose
// trimmed text has `units` characters; -1 when none.
std::int32_t first_shown_complete_row(const TkxVisibleCacheState& v, std::int32_t units);
// A score held in 64 bits, brought back into the Integer range.
std::int32_t clamp_completion_score(std::int64_t score);

}  // namespace kx
