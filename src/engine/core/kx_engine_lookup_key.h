#pragma once
// Lookup key normalisation, double-pinyin decoding and syllable splitting,
// with the parse caches they keep.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// Parses of keys. The full-key verdicts and the prefix set hold facts about
// the syllable inventory and are kept; the effective parses follow the
// provider's fuzzy rules and go with every lookup and provider change.
struct TkxLookupKeyCaches {
  TkxStringMap<bool> m_full_pinyin_key_cache;
  TkxStringMap<TkxPinyinParseResult> m_effective_pinyin_parse_cache;
  TkxStringMap<bool> m_single_syllable_prefix_set;  // built once, on first need
  std::int32_t m_single_syllable_prefix_max_length = 0;

  void on_new_lookup() { m_effective_pinyin_parse_cache.clear(); }
  void on_dictionary_change() { m_effective_pinyin_parse_cache.clear(); }
};

}  // namespace kx
