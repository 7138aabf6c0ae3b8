#pragma once
// The reading pool of the short-phrase promotion: for a key of three to five
// syllables, up to four syllable cuts, the dictionary options of every span
// of every cut, up to 64 readings composed from them (one character per
// syllable), the character LM's judgement of the pool and its ranking. One
// run state lives for one promotion call.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_pass_contract.h"

namespace kx {

struct TkxShortPhraseReading {
  std::u16string text;  // exactly n UTF-16 units
  std::int32_t support = 0;
  std::int32_t cut = 0;             // the current cut when the text first entered
  std::vector<std::int32_t> parts;  // span lengths; empty unless 2 or more
  // Set when the pool was judged.
  float a = 0.0f;  // the query form's score
  float b = 0.0f;  // the plain text's score
  float substitution_gain = 0.0f;
  std::u16string substitute;
  bool vouched = false;
};

class TkxShortPhraseRun {
 public:
  static constexpr std::size_t kx_max_cuts = 4;
  static constexpr std::size_t kx_max_readings = 64;

  // cut0: the query parse's syllables (normalised); the key is their
  // concatenation. The run reads the provider, the character model and the
  // reading of texts of the services, the script of the mode and the left
  // context the model judges the pool after.
  TkxShortPhraseRun(const TkxPassServices& services, const TkxEngineConfig& mode,
                    const TkxLeftContextState& left_context, std::u16string key, std::vector<std::u16string> cut0);

  std::u16string phrase_span_key(std::int32_t start, std::int32_t count) const;
  static std::int32_t phrase_span_option_limit(std::int32_t count) { return count == 1 ? 6 : 4; }
  std::u16string phrase_span_option(std::int32_t start, std::int32_t count, std::int32_t number);
  std::int32_t phrase_span_option_weight(std::int32_t cut, std::int32_t start, std::int32_t count,
                                         const std::u16string& text);
  void enumerate_syllable_cuts();
  void select_syllable_cut(std::int32_t i);
  void enumerate_phrase_segmentations();
  std::u16string compose_segmentation_text(const std::vector<std::int32_t>& parts, std::int32_t first_pick,
                                           std::int32_t second_pick, std::int32_t& strong_units);
  void add_phrase_reading(const std::u16string& text, std::int32_t support, const std::vector<std::int32_t>& parts);
  // Builds the pool from every cut (steps in the order that settles ties).
  void build_pool();
  // Lets the character LM judge the pool and ranks it; unjudged the order
  // stays 0, 1, 2, ...
  void judge_pool();
  void rank_pool();

  std::vector<std::u16string> reading_pieces(std::size_t reading) const;
  std::int32_t reading_strong_units(std::size_t reading, const std::u16string& text);
  std::u16string aligned_pinyin_of_cut(std::int32_t cut) const;
  std::u16string lm_query_form(const std::u16string& text, std::int32_t cut) const;
  std::int32_t weakest_word_frequency(const std::u16string& text);
  bool is_rarer_reading(const std::u16string& a, const std::u16string& b);
  void move_reading_to_front(std::int32_t reading);
  static bool is_close_alternative(const std::u16string&, float margin) { return margin <= 1.0f; }
  bool has_unvouched_substitution(std::size_t reading) const;
  bool plain_gap_exceeds_query_gap(std::size_t reading) const;
  std::int32_t leader() const { return order.empty() ? -1 : order.front(); }

  TkxPassServices services;
  const TkxEngineConfig* mode = nullptr;
  const TkxLeftContextState* left_context = nullptr;
  std::u16string key;
  std::int32_t n = 0;
  std::vector<std::vector<std::u16string>> cuts;
  std::int32_t current_cut = 0;
  std::vector<std::vector<std::int32_t>>& segmentations() {
    return m_segmentations[static_cast<std::size_t>(current_cut)];
  }
  std::vector<TkxShortPhraseReading> readings;
  std::u16string top_text;
  bool top_full = false;
  std::u16string lm_context;
  bool no_context = false;
  std::int32_t judged = 0;
  std::vector<std::int32_t> order;
  std::int32_t draft_cut = 0;
  std::u16string corrector_aligned;

 private:
  struct TSpan {
    bool computed = false;
    std::vector<std::u16string> texts;
    std::vector<std::int32_t> weights;
  };
  TSpan& span(std::int32_t cut, std::int32_t start, std::int32_t count);
  void cut_search(std::size_t at, std::vector<std::u16string>& cut);
  void segmentation_search(std::int32_t at, std::vector<std::int32_t>& parts);
  bool reads_current_cut(const std::u16string& text, const std::vector<std::int32_t>& parts);

  std::vector<std::vector<TSpan>> m_memo;  // per cut, n * 5 (start * 5 + count)
  std::vector<std::vector<std::vector<std::int32_t>>> m_segmentations;
};

}  // namespace kx
