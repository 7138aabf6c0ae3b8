#pragma once
// Sub-span sentence assembly: for a long full-pinyin key, a backward dynamic
// program over the syllable positions picks for every position a chunk of
// one to five syllables from the exact entries (the head character of a
// function syllable, single characters, words of 2 to 5 syllables) and keeps
// the best-scoring assembly of the rest of the key. The result is one
// whole-key sentence with its segment path.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// True with a whole-key candidate (comment empty, cs_rule, no dictionary
// weight, score = the assembly's score) and its trimmed segment path; false
// with both empty. Needs a provider, 6 or more syllables, a full-pinyin key,
// no chunk-oracle search running and a split of exactly syllable_count
// syllables (zero-initial splits when the key was normalized from another
// spelling). An assembly of single characters only is refused.
bool assemble_sentence_from_resolved_spans(TkxCandidateBuildContext& ctx, TkxCandidate& candidate,
                                           std::u16string& path);

// The normalized syllables start .. start + count - 1 of syllables joined;
// empty when start < 0, count < 1 or the range runs past the last syllable.
std::u16string join_syllable_span(const TkxPinyinParseResult& syllables, std::int32_t start, std::int32_t count);

}  // namespace kx
