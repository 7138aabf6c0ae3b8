#pragma once
// Strict-oracle sentence promotions.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Full-pinyin keys over 2 syllables: a strict-oracle sentence that beats the
// top by 256, 512 or 2048 (by key length).
void promote_oracle_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 3 syllables: a strict-oracle sentence that is also an
// exact entry of the key.
void promote_exact_oracle_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 9 syllables with exact entries: the first oracle
// sentence goes to the top; true when it did.
bool promote_top_oracle_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 9 syllables: the best oracle sentence replaces the top
// when it wins; true when it did.
bool promote_strict_oracle_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
