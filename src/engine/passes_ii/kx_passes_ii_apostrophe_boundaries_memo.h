#pragma once
// The once-per-lookup memo of the typed apostrophe boundaries, kept in the
// build context's pass memos (the reset starts it empty at every lookup).
#include <string>

#include "common/kx_types.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

struct TkxApostropheBoundaryMemo {
  bool apostrophe_syllables_parsed = false;
  // The explicit syllables of the composition: texts normalized, start
  // indexes counted in the concatenation of the normalized pieces; empty
  // when a piece yields no syllable.
  TkxPinyinParseResult apostrophe_syllables;
  // The provider's general lookup of the lower-cased trimmed composition,
  // asked once per lookup (is_explicit_apostrophe_key_candidate).
  bool explicit_lookup_done = false;
  TkxCandidateList explicit_lookup;
};

}  // namespace kx
