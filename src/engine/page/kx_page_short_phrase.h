#pragma once
// The short-phrase promotion: for a full-pinyin key of three to five
// syllables on the first page, a phrase composed from the words of its spans
// (ranked by the character LM over the reading pool, then put to the
// short-phrase corrector) may stand above the current top. Up to three
// accepted phrases go to the top of the page in order. The outcome is kept
// per input state (composition, lookup key, left tail), so later page
// assemblies of the same state place the same phrases without judging; two
// readings are left for the one-key completion.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

// How much likelier (in weight units) the phrase the corrector accepted must
// read as words than a full-length top whose words it only breaks into
// smaller ones, for the phrase to take the top's place: the corrector judges
// by the character model, which often prefers common characters standing
// alone to the word they spell (和点项目 for 核电项目). Chosen on held-out
// splits of general, documentation and web text.
inline constexpr std::int64_t kShortPhraseWordsLead = 300;

// True when at least one phrase was moved onto the page.
bool apply_short_phrase_promotion(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                                  const std::u16string& key, const TkxPinyinParseResult& syllables,
                                  std::int32_t page_size);

// The text before the composition the promotion judges against: the
// preceding text of the repair, then the confirmed text.
std::u16string short_phrase_left_tail(const TkxPageServices& e);

// Aligns the characters of text to pinyin pieces of key (each a syllable
// the character reads), using the whole key; aligned gets the pieces joined
// by U+0003.
bool align_text_to_key(const TkxPageServices& e, const std::u16string& key, const std::u16string& text,
                       std::u16string& aligned);

}  // namespace kx
