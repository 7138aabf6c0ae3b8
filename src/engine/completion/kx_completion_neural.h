#pragma once
// The long neural completion: the tail candidates a request lists for the
// background worker, and the installation of the worker's answer.
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_types.h"
#include "engine/core/kx_completion_records.h"
#include "engine/core/kx_engine_completion_parts.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

class TkxDictionaryProvider;

// Words that spell the last 1 to 3 typed syllables again and continue past
// them (replace_units k), for a top text of one character per syllable.
std::vector<TkxLongNeuralCompletionCandidate> build_long_neural_completion_candidates(
    TkxDictionaryProvider* provider, const TkxPinyinParseResult& syllables, const std::u16string& top_text);
// Likely next characters after the top text's last two characters, then
// short words starting with the first three of them; ranks from first_rank.
std::vector<TkxLongNeuralCompletionCandidate> lookup_next_character_completions(TkxDictionaryProvider* provider,
                                                                                const std::u16string& top_text,
                                                                                std::int32_t first_rank);

// Installs the worker's result for the request as the proposal when it
// still belongs to the pending request and may replace what is shown.
bool apply_long_neural_completion(const TkxCompletionParts& e, const TkxLongNeuralCompletionRequest& request,
                                  const TkxLongNeuralCompletionResult& result);

// The path without its last n code units: segments dropped from the end,
// the last one kept cut; empty when the path is too short.
std::u16string drop_path_tail_units(const std::u16string& path, std::int32_t n);

// The proposal's weight for a worker's confidence: × 1000, halves to even.
std::int32_t neural_completion_weight(float confidence);

}  // namespace kx
