#pragma once
// Records of the one-key completion that cross the engine boundary: the bases
// completions are built from, and the requests the host hands to its rerank
// and neural completion workers with their results. All are plain values,
// copied wherever they cross a thread.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_models_intf.h"

namespace kx {

struct TkxTabBase {
  std::u16string query;        // normalised lookup key the base belongs to
  std::u16string syllables;    // its syllables joined by "'"
  std::u16string text;         // one character per syllable
  std::u16string path;         // segment path
  std::u16string anchor_path;  // anchor segments
};

struct TkxOneKeyRerankRequest {
  std::u16string query_prefix;
  std::u16string context;
  std::int32_t typed_units = 0;
  std::int32_t incumbent = 0;
  std::u16string incumbent_text;
  std::u16string incumbent_pinyin;
  std::vector<TkxCharLmCompletionCandidate> candidates;
};

struct TkxLongNeuralCompletionCandidate {
  std::u16string suffix_text;
  std::u16string suffix_pinyin_path;
  std::u16string suffix_path;
  std::int32_t base_rank = 0;
  std::int32_t replace_units = 0;
  std::int32_t tail_rank = 0;
};

struct TkxLongNeuralCompletionRequest {
  std::u16string query_prefix;
  std::u16string query_syllables;
  std::u16string context_text;
  bool phonetic_only = false;
  std::u16string top1_text;
  std::u16string top1_path;
  std::u16string top1_anchor_path;
  std::u16string top2_text;
  std::u16string top2_path;
  std::u16string top2_anchor_path;
  std::vector<TkxLongNeuralCompletionCandidate> tail_candidates;
  std::u16string partial_letters;
  bool partial_is_syllable = false;
  std::u16string partial_base_text;
  std::u16string partial_base_path;
  std::u16string partial_base_anchor_path;
  std::vector<std::u16string> partial_chars;
  std::vector<std::u16string> partial_syllables;
  bool sure_next_only = false;
};

struct TkxLongNeuralCompletionResult {
  std::u16string suffix_text;  // empty: no result
  std::u16string suffix_pinyin_path;
  std::u16string suffix_path;
  std::int32_t base_rank = 0;
  std::int32_t replace_units = 0;
  float confidence = 0.0f;
  std::vector<TkxLongNeuralCompletionCandidate> candidates;
  bool lm_next = false;
  std::u16string extension;
  bool partial = false;
  double typed_share = -1.0;
};

}  // namespace kx
