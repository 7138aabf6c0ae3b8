#pragma once
// Lookup key normalisation, double-pinyin decoding and syllable splitting,
// with the parse caches they keep.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_state_types.h"

namespace kx {
class TkxKeyReading;
}  // namespace kx

namespace kx {

// Parses of keys. The full-key verdicts and the prefix set hold facts about
// the syllable inventory and are kept; the effective parses follow the
// provider's fuzzy rules and go with every lookup and provider change.
struct TkxLookupKeyCaches {
  TkxStringMap<bool> m_full_pinyin_key_cache;
  // The key last asked of it, as given, and its verdict: the span solvers ask
  // about the lookup's own key at every span, and a verdict depends on the
  // key's letters alone, so it never goes stale.
  std::u16string m_full_pinyin_last_key;
  bool m_full_pinyin_last_verdict = false;
  TkxStringMap<TkxPinyinParseResult> m_effective_pinyin_parse_cache;
  TkxStringMap<bool> m_single_syllable_prefix_set;  // built once, on first need
  std::int32_t m_single_syllable_prefix_max_length = 0;

  void on_new_lookup() { m_effective_pinyin_parse_cache.clear(); }
  void on_dictionary_change() { m_effective_pinyin_parse_cache.clear(); }
};

std::u16string normalize_lookup_key(std::u16string_view text);
// Whether the text holds an apostrophe (a syllable boundary the user typed).
bool has_apostrophe(std::u16string_view text);
// The normalised texts of syllables [from, to) joined; a range past the end
// stops at the last syllable, and an empty or reversed range gives nothing.
std::u16string joined_syllable_range(const TkxPinyinParseResult& syllables, std::size_t from, std::size_t to);
bool shuangpin_active(const TkxEngineState& e);
void decode_shuangpin_composition(TkxEngineState& e);
std::u16string shuangpin_raw_tail_after(const TkxEngineState& e, const std::u16string& committed_text);
bool is_full_pinyin_key(TkxEngineState& e, const std::u16string& key);
TkxPinyinParseResult split_query_syllables(TkxEngineState& e, const std::u16string& key, bool prefer_zero_initial);
// The same split without a copy: the entry of the engine's parse cache,
// valid until the next split of a key the cache does not hold.
const TkxPinyinParseResult& cached_query_syllables(TkxEngineState& e, const std::u16string& key,
                                                   bool prefer_zero_initial);
std::int32_t count_key_syllables(TkxEngineState& e, const std::u16string& key, bool prefer_zero_initial);
// The key holds apostrophes and each one stands where the standard split of
// its letters puts a syllable boundary anyway (or at either end): bing'qie'zai,
// not xi'an. Such apostrophes only confirm the split the letters give.
bool apostrophes_confirm_standard_split(TkxEngineState& e, const std::u16string& key);
// The same through the reading of keys, which is all it asks of the engine.
bool apostrophes_confirm_standard_split(const TkxKeyReading& reading, const std::u16string& key);
// Empty when no repair applies.
std::u16string repair_swapped_letters(TkxEngineState& e, const std::u16string& key, bool allow_short);
// The same through the reading of keys, which is all it asks of the engine.
std::u16string repair_swapped_letters(const TkxKeyReading& reading, const std::u16string& key, bool allow_short);
bool is_zero_initial_syllable(std::u16string_view text);
bool find_zero_initial_split(const TkxPinyinParser* parser, std::u16string_view key, std::u16string& head,
                             std::u16string& tail);
bool has_zero_initial_resplit(std::u16string_view key);
TkxPinyinParseResult parse_with_zero_initial_splits(std::u16string_view key);

}  // namespace kx
