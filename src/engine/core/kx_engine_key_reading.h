#pragma once
// What a pass reads of keys and texts, through the engine's memos: the
// characters of a text, the syllables of a key as the lookups split it, whether
// a key is full pinyin, whether a character reads a syllable. A handle of the
// engine that reaches nothing else; the pass contract hands it to a pass
// among its services (kx_kit_pass_contract.h).
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_handle.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

class TkxKeyReading : public TkxEngineHandle {
 public:
  // Without an engine a text's characters are counted without a memo and no
  // key is read (no syllables, not full pinyin, no reading matches).
  using TkxEngineHandle::TkxEngineHandle;

  // count_text_units and split_text_units of kx_engine_text_units.h.
  std::int32_t count_text_units(const std::u16string& text) const;
  TkxStringArray split_text_units(const std::u16string& text) const;
  // is_full_pinyin_key, split_query_syllables and count_key_syllables of
  // kx_engine_lookup_key.h.
  bool is_full_pinyin_key(const std::u16string& key) const;
  TkxPinyinParseResult split_syllables(const std::u16string& key, bool prefer_zero_initial = false) const;
  // The same split without a copy (cached_query_syllables): valid until the
  // next split of a key the engine's memo does not hold.
  const TkxPinyinParseResult& cached_syllables(const std::u16string& key, bool prefer_zero_initial = false) const;
  std::int32_t count_key_syllables(const std::u16string& key, bool prefer_zero_initial = false) const;
  // The key's standard split (no zero-initial preference), each syllable
  // normalised as a lookup key.
  TkxStringArray normalized_syllables(const std::u16string& key) const;
  // single_char_matches_key of kx_engine_candidate_shapes.h.
  bool single_char_matches_key(const std::u16string& key, const std::u16string& character, bool& strong) const;
};

}  // namespace kx
