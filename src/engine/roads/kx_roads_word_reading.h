#pragma once
// The page steps of the word reading of a short key (engine/page/
// kx_page_word_reading.h) and of the word sentence of a key
// (engine/page/kx_page_word_sentence.h): ask the page's facts, place the
// reading the choice gives first on the first page and in the list.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

// True when the page changed; placed is then what went on the page (the
// reading's path). A later page, a page the user moved on, a composition
// partly confirmed, fuzzy rules, a key typed with apostrophes, a
// key of abbreviations, a key with a fixed top, a whole reading the lookup
// keeps visible, a user word on top and a top the user chose before are left
// as they are.
bool place_short_word_reading(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources,
                              const std::u16string& key, const TkxPinyinParseResult& syllables, std::int32_t page_size,
                              TkxPlacedWord& placed);

// The word evidence over the full-length sentences of a long key's first
// page (choose_word_evidence_top): moves the one it gives to the top. True
// when the page changed, placed holding the top's text. The same states as above are left as they are, and
// so is a key of fewer than five syllables.
bool place_long_word_top(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources, const std::u16string& key,
                         const TkxPinyinParseResult& syllables, std::int32_t page_size, TkxPlacedWord& placed);

// The word sentence of the whole key (choose_word_sentence_top): goes on top
// of the first page, and into the list when no entry has its text, where the
// page's top reads as a clearly less likely sentence or as none; second
// where the character model alone keeps the top against the words and the
// n-grams (moved up when the page shows it lower). True when the page
// changed, placed holding the sentence's path and whether it went second. The same states as above are left as they are, and so is
// a key of fewer than three syllables.
bool place_word_sentence_top(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources, const std::u16string& key,
                             const TkxPinyinParseResult& syllables, std::int32_t page_size, TkxPlacedWord& placed);

}  // namespace kx
