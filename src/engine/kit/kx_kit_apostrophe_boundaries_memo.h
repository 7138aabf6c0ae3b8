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
};

}  // namespace kx
