#pragma once
// Strict chunk-oracle sentence candidates.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// A forward beam over exact segment options: the strict oracle's sentences.
bool build_strict_chunk_oracle_sentence_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                                   TkxCandidateList& out);

// The weight of a two-syllable word above 240 keeps a tenth of what lies
// above; other lengths keep the weight.
std::int32_t compress_two_syllable_weight(std::int32_t weight, std::int32_t syllables);

void prepare_strict_chunk_oracle(TkxCandidateBuildContext& ctx);

}  // namespace kx
