#pragma once
// The function-character repair of a sentence top (5 or more syllables): a
// weak two-character word of the top where two strong function characters
// (与, 和, 在, 的 ...) read the syllables better, or else one position between
// two exact words where a better function character fits, gives a variant of
// the top that goes to row 0.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void repair_weak_spans_with_function_chars(const TkxRankingServices& e, TkxPageFrame& frame);

// The top's characters, one per syllable, and the span tests of the stage on
// them. Built for the current top of a query of frame.syllable_count
// syllables; `usable` is false when the top is not a complete sentence of
// that length.
class TkxTopSpans {
 public:
  TkxTopSpans(const TkxRankingServices& e, TkxPageFrame& frame);
  bool usable() const { return m_usable; }
  std::u16string text(std::int32_t start, std::int32_t length) const;
  std::u16string replaced(std::int32_t start, std::int32_t length, const std::u16string& replacement) const;
  bool is_exact_word(std::int32_t start, std::int32_t length) const;
  bool exact_word_starts_at(std::int32_t a) const;
  bool exact_word_ends_at(std::int32_t a) const;
  // Some exact word of up to 4 characters of weight 700 or more holds the span.
  bool inside_heavy_exact_word(std::int32_t a, std::int32_t b) const;
  // The best grammar character reading syllable p among its first 10 exact
  // entries (weight + (10 - i) * 32, 260 more for 与/和 between two words).
  bool best_function_char(std::int32_t p, bool neighbours_required, std::u16string& character,
                          std::int32_t& value) const;
  // Two function characters of 780 or more each for a bordering exact pair
  // weighing under 1100, together 280 above its weight.
  bool function_char_pair_replacement(std::int32_t start, const std::u16string& pair, std::u16string& replacement,
                                      std::int32_t& value) const;

 private:
  const TkxRankingServices& m_e;
  TkxPageFrame& m_frame;
  TkxStringArray m_units;
  std::int32_t m_n = 0;
  bool m_usable = false;
};

// Moves the complete row of the new text to the top, or inserts a copy of the
// top with that text (weight: the larger of the top's score and value + 52000).
void apply_top_span_repair(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text,
                           std::int32_t value);

}  // namespace kx
