#pragma once
// The key's facts a pass reads, fixed once the lookup is set up. A pass of
// the narrow contract takes them read-only, with the services it uses and the
// list it changes, instead of the whole build context; see the list filters
// (src/engine/finishing/kx_finishing_list_filters.h) for the first family.
#include <cstdint>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

struct TkxKeyFacts {
  std::u16string_view lookup_key;
  std::int32_t syllable_count = 0;
  bool multi_syllable = false;
  bool has_apostrophe = false;
  bool has_dangling_initial = false;
  bool all_initials = false;
};

// The facts of the lookup ctx has set up; the key's text stays the context's.
inline TkxKeyFacts key_facts(const TkxCandidateBuildContext& ctx) {
  TkxKeyFacts facts;
  facts.lookup_key = ctx.lookup_key;
  facts.syllable_count = ctx.syllable_count;
  facts.multi_syllable = ctx.multi_syllable;
  facts.has_apostrophe = ctx.has_apostrophe;
  facts.has_dangling_initial = ctx.has_dangling_initial;
  facts.all_initials = ctx.all_initials;
  return facts;
}

}  // namespace kx
