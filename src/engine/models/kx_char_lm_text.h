#pragma once
// Small questions put to the character LM by the local completion worker
// and by the page assembly: which candidate character completes a partly
// typed one, the sure next character, a greedy extension of a text, and the
// best of a few ordered texts. Each takes a possibly empty model reference
// and asks it for the capability the question needs; without the model or
// the capability it gives a negative answer and the caller keeps its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/kx_char_lm.h"

namespace kx {

// Which of the candidate characters most likely follows base_text (after
// context): best_index into candidates, its share of the probability of the
// scored candidates, and the share of the candidates whose reading (readings
// run parallel to candidates and may be shorter) equals typed_letters. With
// an empty base text the context's last character becomes the base. Only
// the first 128 candidates are scored, 64 per query call. False (best index
// -1, shares 0.0) when there is no decision.
bool choose_partial_completion_with_char_lm(const std::shared_ptr<IkxCharLm>& model, const std::u16string& context,
                                            const std::u16string& base_text,
                                            const std::vector<std::u16string>& candidates,
                                            const std::vector<std::u16string>& readings,
                                            const std::u16string& typed_letters, std::int32_t& best_index,
                                            double& best_share, double& letters_share);

// The most likely next character after text (after context) with its
// probability; False with an empty character and 0.0 when there is none.
bool predict_next_char_with_char_lm(const std::shared_ptr<IkxCharLm>& model, const std::u16string& context,
                                    const std::u16string& text, std::u16string& next_char, double& probability);

// Up to three characters to append to text, each taken while its
// probability is at least min_probability; next-character requests when the
// model offers them, else one continuation call.
std::u16string extend_text_greedily_with_char_lm(const std::shared_ptr<IkxCharLm>& model, const std::u16string& context,
                                                 const std::u16string& text, double min_probability);

// Which of the first five texts (in the caller's order of preference) reads
// best after context, position i paying ln(i + 1); False (index 0) with
// fewer than two texts or no full answer.
bool pick_best_text_with_char_lm(const std::shared_ptr<IkxCharLm>& model, const std::u16string& context,
                                 const std::vector<std::u16string>& texts, std::int32_t& best_index);

}  // namespace kx
