#pragma once
// The exact tail after a partial top candidate: when the first visible
// candidate covers the first syllables and leaves the rest of the typed
// pinyin as its comment, the whole text is that candidate followed by an
// exact word for the typed tail. Plain functions over a provider, the typed
// text, the visible candidates and an optional character model.
#include <string>

#include "common/kx_types.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

class TkxDictionaryProvider;
class IkxCharLm;

struct TkxExactTailSplit {
  std::u16string head_raw;  // typed text through the head's last letter
  std::u16string tail_raw;  // the rest, without one leading apostrophe
  std::u16string tail_key;  // normalised pinyin of the partial candidate's comment
  TkxPinyinParseResult head_syllables;
  TkxPinyinParseResult tail_syllables;
};

// Lower-cased letters without apostrophes; empty for any other character.
std::u16string kx_normalize_pinyin_key(std::u16string_view text);
// 1 to 4 full syllables spelling the text, apostrophes only between them.
bool kx_parse_full_syllables(const TkxPinyinParser& parser, std::u16string_view text, TkxPinyinParseResult& syllables);
// A complete, exact, weighted candidate whose characters read the syllables
// start..start+count-1 (count -1: to the end), one per character.
bool kx_candidate_reads_syllables(TkxDictionaryProvider& provider, const TkxCandidate& candidate,
                                  const TkxPinyinParseResult& syllables, std::int32_t start, std::int32_t count);
bool split_exact_tail(TkxDictionaryProvider* provider, const TkxPinyinParser& parser, const std::u16string& typed,
                      const TkxCandidateList& candidates, TkxExactTailSplit& split);
// The partial top followed by the best exact word for the tail.
bool kx_exact_tail_completion(TkxDictionaryProvider* provider, const std::u16string& typed,
                              const TkxCandidateList& candidates, TkxOneKeyCompletion& completion, IkxCharLm* char_lm,
                              const std::u16string& context);
// An anchor of one character per syllable (the partial top and exact words
// for the tail's spans) for a neural request.
bool kx_decode_tail_reading(TkxDictionaryProvider* provider, const std::u16string& typed,
                            const TkxCandidateList& candidates, IkxCharLm* char_lm, const std::u16string& context,
                            std::u16string& anchor_text, std::u16string& anchor_path);

}  // namespace kx
