#pragma once
// The once-per-lookup memos of the typed apostrophes, kept in the build
// context's pass memos (the reset starts them empty at every lookup): the
// typed boundaries, and the provider's lookup of the apostrophe key.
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

// The provider's lookup of the apostrophe key, fetched once per lookup by
// the explicit-apostrophe test (kx_repairs_apostrophe.h).
struct TkxApostropheLookupMemo {
  bool done = false;
  TkxCandidateList entries;
};

}  // namespace kx
