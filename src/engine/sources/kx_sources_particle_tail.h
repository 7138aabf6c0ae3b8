#pragma once
// The particle-tail span solver and its character tables: the helpers of
// the sentence particle tail pass (ensure_sentence_particle_tail_visible).
// A run takes the key's standard syllable split once; every operation here
// reads that split.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_key_reading.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The particle or function character of a syllable (normalized, exact): yi
// 一, wo 我, he 和, qu 去, de 的, le and liao 了, ba 吧, ma 吗 (嗎 under the
// traditional variant), ne 呢, a 啊, ya 呀, la 啦, wa 哇; else empty.
std::u16string particle_tail_char(const TkxEngineConfig& mode, const std::u16string& syllable);
// ba ma ne a ya la le liao wa.
bool is_sentence_particle_tail_syllable(const std::u16string& syllable);
// One character (first UTF-16 unit of a one-character text) of the fixed
// sets of tail function words (52), pronouns (8) and connectors (4).
bool is_tail_function_char(const TkxKeyReading& reading, const std::u16string& text);
bool is_pronoun_char(const TkxKeyReading& reading, const std::u16string& text);
bool is_connector_char(const TkxKeyReading& reading, const std::u16string& text);
// The text's single code point (one unit, or a valid surrogate pair) is one
// of the 29 measure words.
bool is_measure_word_char(const std::u16string& text);
// has_dict_weight, dict_weight > 0, and score <= 0 or dict_weight <= 4 x score.
bool has_credible_dict_weight(const TkxCandidate& c);

// A span answer: its text, score and whether it rests on user words or
// credible dictionary weights only.
struct TkxParticleSpanAnswer {
  std::u16string text;
  std::int32_t score = 0;
  bool strong = false;
};

// A composed whole-key sentence: text, segment path and score.
struct TkxComposedSentence {
  std::u16string text;
  std::u16string path;
  std::int32_t score = 0;
};

class TkxParticleTailSolver {
 public:
  // Takes the standard split of the build context's key.
  explicit TkxParticleTailSolver(TkxCandidateBuildContext& ctx);

  std::int32_t syllable_total() const { return static_cast<std::int32_t>(m_syllables.size()); }
  // Normalized syllable i of the split; empty out of range.
  std::u16string syllable(std::int32_t index) const;
  // Normalized syllables start .. start + count - 1 joined; empty when the
  // range leaves the split.
  std::u16string tail_span_key(std::int32_t start, std::int32_t count) const;

  // The best text of exactly count characters for the span: one of the first
  // 8 exact entries, or (for 3+ syllables without a strong word) a split
  // into two solved spans. Recursive, every list through the tagged cache.
  bool solve_particle_tail_span(std::int32_t start, std::int32_t count, bool numeral_context, bool tail_support,
                                TkxParticleSpanAnswer& out);
  // The syllable's particle character, scored by its exact strength (520 when
  // it has none) + 2600.
  bool resolve_particle_tail_char(std::int32_t index, std::u16string& character, std::int32_t& score);
  bool best_function_head_char(std::int32_t index, std::u16string& character, std::int32_t& score);
  bool best_pronoun_or_connector_char(std::int32_t index, bool pronoun, std::u16string& character, std::int32_t& score);
  // Keys of 4+ syllables: a function character + the strong rest.
  bool compose_function_head_sentence(TkxComposedSentence& out);
  // Keys of 4 to 6 syllables: pronoun + connector + an exact word of the rest.
  bool compose_pronoun_connector_sentence(TkxComposedSentence& out);
  bool is_exact_span_entry(std::int32_t start, std::int32_t count, const std::u16string& text, bool require_support);
  // A multi-segment path with a one-character segment that is neither a tail
  // function character nor a measure word.
  bool path_has_orphan_single_char(const std::u16string& path);
  // A three-character segment that is no word of its span but reads as an
  // exact two-character word plus a loose third character.
  bool path_has_composed_three_char_segment(const std::u16string& path);

 private:
  bool exact_list(const std::u16string& key, TkxCandidateList& out);
  bool best_char_of(std::int32_t index, std::int32_t kind, std::u16string& character, std::int32_t& score);

  TkxCandidateBuildContext& m_ctx;
  TkxPinyinParseResult m_syllables;
};

}  // namespace kx
