#pragma once
// The candidate rows every test program builds its lists from:
//   rule_candidate(text, score, comment)   a scored rule row, no weight; with
//                                          a comment it is a partial
//   fake_candidate(text, weight, comment)  a dictionary word: score = weight
//   with_dict_weight(c, weight), with_source(c, source)
//   completion_item(text, full_pinyin, weight, source)
//                                          a one-key completion of the
//                                          dictionary
// The engine's pass tests add their own builders on top of these
// (src/engine/kit/testing/kx_candidate_builders.h).
#include <cstdint>
#include <string>
#include <utility>

#include "common/kx_types.h"

namespace kx::testing {

inline TkxCandidate rule_candidate(std::u16string text, std::int32_t score, std::u16string comment = {}) {
  TkxCandidate c;
  c.text = std::move(text);
  c.comment = std::move(comment);
  c.score = score;
  return c;
}

inline TkxCandidate with_dict_weight(TkxCandidate c, std::int32_t weight) {
  c.has_dict_weight = true;
  c.dict_weight = weight;
  return c;
}

inline TkxCandidate with_source(TkxCandidate c, TkxCandidateSource source) {
  c.source = source;
  return c;
}

// A dictionary word: its score and its dictionary weight are both weight.
inline TkxCandidate fake_candidate(std::u16string text, std::int32_t weight, std::u16string comment = {}) {
  return with_dict_weight(rule_candidate(std::move(text), weight, std::move(comment)), weight);
}

inline TkxOneKeyCompletion completion_item(std::u16string text, std::u16string full_pinyin, std::int32_t weight,
                                           TkxOneKeyCompletionSource source = okcs_base_exact) {
  TkxOneKeyCompletion c;
  c.text = std::move(text);
  c.full_pinyin = std::move(full_pinyin);
  c.weight = weight;
  c.source = source;
  return c;
}

}  // namespace kx::testing
