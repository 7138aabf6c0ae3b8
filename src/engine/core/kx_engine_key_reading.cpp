/*
 * Reads texts and keys for a holder of the handle by passing each question to the engine's free
 * helpers. Every method first tests m_engine: with an engine the helper gets it as an argument,
 * without one texts are still split by the overloads that need no engine, and keys answer empty,
 * zero or false.
 */
#include "engine/core/kx_engine_key_reading.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {

std::int32_t TkxKeyReading::count_text_units(const std::u16string& text) const {
  // The kx:: prefix is needed: inside the class the member of the same name hides the free
  // function.
  if (!m_engine) return kx::count_text_units(std::u16string_view(text));
  return kx::count_text_units(*m_engine, text);
}

TkxStringArray TkxKeyReading::split_text_units(const std::u16string& text) const {
  if (m_engine) return kx::split_text_units(*m_engine, text);
  return kx::split_text_units(std::u16string_view(text));
}

bool TkxKeyReading::is_full_pinyin_key(const std::u16string& key) const {
  return m_engine && kx::is_full_pinyin_key(*m_engine, key);
}

TkxPinyinParseResult TkxKeyReading::split_syllables(const std::u16string& key, bool prefer_zero_initial) const {
  if (!m_engine) return {};
  return split_query_syllables(*m_engine, key, prefer_zero_initial);
}

TkxStringArray TkxKeyReading::normalized_syllables(const std::u16string& key) const {
  TkxStringArray out;
  for (const TkxPinyinSyllable& s : split_syllables(key, false)) out.push_back(normalize_lookup_key(s.text));
  return out;
}

const TkxPinyinParseResult& TkxKeyReading::cached_syllables(const std::u16string& key, bool prefer_zero_initial) const {
  // A static empty result, so the returned reference stays valid when there is no engine.
  static const TkxPinyinParseResult none;
  if (!m_engine) return none;
  return cached_query_syllables(*m_engine, key, prefer_zero_initial);
}

std::int32_t TkxKeyReading::count_key_syllables(const std::u16string& key, bool prefer_zero_initial) const {
  return m_engine ? kx::count_key_syllables(*m_engine, key, prefer_zero_initial) : 0;
}

bool TkxKeyReading::single_char_matches_key(const std::u16string& key, const std::u16string& character,
                                            bool& strong) const {
  // Cleared first because without an engine the && below skips the helper, and the caller would
  // read its old value.
  strong = false;
  return m_engine && kx::single_char_matches_key(*m_engine, key, character, strong);
}

}  // namespace kx
