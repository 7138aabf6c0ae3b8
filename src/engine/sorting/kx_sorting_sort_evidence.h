#pragma once
// The dictionary evidence one call of the candidate sort gathers: cached
// provider lookups, the syllable parse of the current key with the best exact
// phrase of each 2..4-syllable span and the best single character of each
// syllable, reading strengths, the exact words of the whole key, comment
// syllable counts and the bridge bonus of multi-segment complete candidates.
// Everything lives for one sort call; only the provider lookups (in
// m_build_lookup_cache) and the bridge bonuses (in
// m_lookup_display_feature_cache) are kept in engine caches.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// A memo of one best phrase or best single character.
struct TkxSortEvidenceMemo {
  std::u16string text;
  std::int32_t weight = 0;
  bool checked = false;
};

struct TkxSortEvidence {
  TkxCandidateBuildContext* ctx = nullptr;  // not owned
  TkxStringMap<std::int32_t> comment_syllables;
  TkxStringMap<std::int32_t> full_query_exact_weights;
  bool full_query_exact_built = false;
  bool parse_prepared = false;
  std::u16string parse_key;
  TkxPinyinParseResult syllables;  // empty unless 2+ syllables of 2+ letters
  // Per syllable: character -> strong, built on first need.
  std::vector<TkxStringMap<bool>> reading_strength;
  std::vector<bool> reading_strength_built;
  std::vector<TkxSortEvidenceMemo> best_single;
  // Best exact phrases of spans of 2, 3 and 4 syllables, by start.
  std::vector<TkxSortEvidenceMemo> best_phrase[3];

  explicit TkxSortEvidence(TkxCandidateBuildContext& c) : ctx(&c) {}
};

// The provider's exact (lookup_exact_full_pinyin) or main lookup of the key
// through m_build_lookup_cache ("#exact#" / "#lookup#" + key); true when the
// list is not empty. Empty and false without a provider or key.
bool lookup_for_sort_cached(TkxSortEvidence& ev, const std::u16string& key, bool exact, TkxCandidateList& out);
// Syllables of the normalized comment (standard split); 0 when empty.
std::int32_t comment_syllable_count(TkxSortEvidence& ev, const std::u16string& comment);
// The weight of the trimmed text among the whole key's exact complete words
// of one character per syllable.
bool full_query_exact_weight_of(TkxSortEvidence& ev, const std::u16string& text, std::int32_t& weight);
// Prepares the key's syllable parse and its memos on first need.
void ensure_sort_syllable_parse(TkxSortEvidence& ev);
// Number of syllables of the usable parse (0 when it does not count).
std::int32_t sort_syllable_count(TkxSortEvidence& ev);
// The normalized syllables start .. start + count - 1 joined; empty outside.
std::u16string span_pinyin_key(TkxSortEvidence& ev, std::int32_t start, std::int32_t count);
// The heaviest exact dictionary phrase of length 2..4 syllables from start.
bool best_exact_phrase_of_span(TkxSortEvidence& ev, std::int32_t start, std::int32_t length, std::u16string& text,
                               std::int32_t& weight);
// (function_word_char_of_syllable is in kx_sorting_candidate_sort.h.)
// The best single character of syllable index (a function word's character
// weighs 960).
bool best_single_char_of_syllable(TkxSortEvidence& ev, std::int32_t index, std::u16string& character,
                                  std::int32_t& weight);
// Whether the character is a strong single-character reading of syllable
// index; found says whether it is a reading at all.
bool single_char_reading_strength(TkxSortEvidence& ev, std::int32_t index, const std::u16string& character,
                                  bool& found);
// How well a multi-segment complete candidate agrees with the strongest
// words and characters of the key's syllables; cached per key, text and path.
std::int32_t sort_bridge_bonus(TkxSortEvidence& ev, const TkxCandidate& candidate);

}  // namespace kx
