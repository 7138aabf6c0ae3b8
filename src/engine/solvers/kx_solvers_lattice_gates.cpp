/*
 * Weighs lattice candidates and decides which single characters may stand for a syllable.
 * accept_single_char_option tries the syllable's fixed character first, then the common list, and
 * for longer inputs the ranked test, which compares the character with the leading entries from
 * syllable_single_chars. Dictionary lookups go through the lookup cache of the build context.
 * lattice_option_weight damps short texts so that their large raw weights do not swamp longer
 * ones.
 */
#include "engine/solvers/kx_solvers_lattice_gates.h"

#include <algorithm>
#include <array>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

// A syllable listed here may take other characters besides its fixed one. The array size must
// match the list: spare slots would be empty views, and an empty syllable would match them.
constexpr std::array<std::u16string_view, 13> kFunctionSyllables = {
    u"de", u"ta", u"wei", u"yu", u"yong", u"qi", u"shi", u"zhe", u"ge", u"na", u"mei", u"zai", u"you"};
constexpr std::array<std::u16string_view, 12> kParticleSyllables = {u"shi", u"de", u"ba",  u"zai",  u"liao", u"dan",
                                                                    u"sui", u"er", u"que", u"bing", u"qie",  u"yu"};

// The three lists are nested: the prefix list is part of this one, and the light list is the
// prefix list without 一, 了, 着 and 过. The tests hold their sizes, so an edit here needs one there.
constexpr std::u16string_view kCommonChars =
    u"一上下不与个中为也了于从他以们会你其内再到前去又只各同后向和在地外太她它对将就已并很得想我把是最有来此每用的着给而能被要让该跟过还都里";
constexpr std::u16string_view kPrefixChars =
    u"一不与也了从他们会你再到去又同向和在太她它将就已很想我把是最有来着给能被要让跟过还都";
constexpr std::u16string_view kLightChars =
    u"不与也从他们会你再到去又同向和在太她它将就已很想我把是最有来给能被要让跟还都";

template <std::size_t N>
bool listed(const std::array<std::u16string_view, N>& list, std::u16string_view syllable) {
  const std::u16string s = normalize_lookup_key(syllable);
  return std::find(list.begin(), list.end(), std::u16string_view(s)) != list.end();
}

}  // namespace

bool is_function_syllable(std::u16string_view syllable) { return listed(kFunctionSyllables, syllable); }
bool is_particle_syllable(std::u16string_view syllable) { return listed(kParticleSyllables, syllable); }

std::u16string function_char_for_syllable(const TkxSegmentPathLatticeContext& lc, std::u16string_view syllable) {
  return syllable_table_char(kx_fixed_function_chars, normalize_lookup_key(syllable), lattice_traditional(lc));
}

bool is_common_single_char(std::u16string_view text) { return one_unit_of(text, kCommonChars); }
bool is_prefix_single_char(std::u16string_view text) { return one_unit_of(text, kPrefixChars); }
bool is_light_single_char(std::u16string_view text) { return one_unit_of(text, kLightChars); }
// size() counts UTF-16 units, which equals the number of characters because every listed character
// takes one unit.
std::int32_t common_single_char_count() { return static_cast<std::int32_t>(kCommonChars.size()); }
std::int32_t prefix_single_char_count() { return static_cast<std::int32_t>(kPrefixChars.size()); }
std::int32_t light_single_char_count() { return static_cast<std::int32_t>(kLightChars.size()); }

std::int32_t lattice_option_weight(const TkxSegmentPathLatticeContext& lc, const TkxCandidate& item) {
  const TkxEngineConfig& config = *lc.mode;
  // For a fuzzy match the dictionary weight is left out, as it belongs to a pinyin other than the
  // one typed; only the item's own score counts.
  const bool fuzzy = config.fuzzy_pinyin_active() && item.fuzzy_cost > 0;
  std::int32_t w = item.score;
  // An item without a score takes its whole dictionary weight, while a scored one is only lifted
  // to half of it: score 300 with weight 2000 becomes 1000.
  if (w <= 0)
    w = (!fuzzy && item.has_dict_weight) ? item.dict_weight : 0;
  else if (!fuzzy && item.has_dict_weight)
    w = std::max(w, item.dict_weight / 2);
  const std::int32_t c = lattice_char_count(lc, trim(item.text));
  // Only the part above the threshold is divided, so the order of weights is kept apart from
  // rounding. One character of 780 counts 600 / 12 + 180 = 230, and two characters of 1240 count
  // 100 + 240 = 340.
  if (c == 1 && w > 180)
    w = (w - 180) / 12 + 180;
  else if (c == 2 && w > 240)
    w = (w - 240) / 10 + 240;
  return w;
}

bool is_eligible_lattice_item(const TkxSegmentPathLatticeContext& lc, const TkxCandidate& item) {
  return trim_view(item.comment).empty() && item.source != cs_user && item.has_dict_weight &&
         !is_runtime_lookup_item(lc, item);
}

bool lattice_has_two_char_word(TkxSegmentPathLatticeContext& lc, std::int32_t pos) {
  // Two syllables are needed, so the last position has no word to offer.
  if (pos < 0 || pos + 1 >= lc.n) return false;
  TkxCandidateList items;
  if (!lookup_exact_candidates_cached(lc.ctx(), lattice_span_key(lc, pos, 2), items)) return false;
  const std::size_t count = std::min<std::size_t>(items.size(), 6);
  for (std::size_t i = 0; i < count; ++i)
    if (is_eligible_lattice_item(lc, items[i]) && lattice_char_count(lc, trim(items[i].text)) == 2) return true;
  return false;
}

bool is_ranked_single_char_reading(TkxSegmentPathLatticeContext& lc, const std::u16string& syllable,
                                   const std::u16string& character, std::int32_t weight) {
  // The size test counts UTF-16 units, so a character written as a surrogate pair is refused here.
  if (!lattice_has_provider(lc) || syllable.empty() || character.empty() || trim(character).size() != 1) return false;
  const std::u16string f = function_char_for_syllable(lc, syllable);
  if (!f.empty()) {
    if (character == f) return true;
    // A fixed character shuts out all others unless the syllable is also a function syllable.
    if (!is_function_syllable(syllable)) return false;
  }
  if (!lc.services.provider->single_char_matches_pinyin(syllable, character)) return false;
  TkxSyllableSingleChars chars;
  // Without entries there is no ranking to hold against the character, so the provider's
  // confirmation of the reading is enough.
  if (!syllable_single_chars(lc, syllable, chars)) return true;
  std::int32_t top = 0;
  for (std::size_t i = 0; i < chars.count; ++i) {
    const auto r = static_cast<std::int32_t>(i + 1);
    // The first positive weight in list order becomes the yardstick, even if a later entry weighs
    // more.
    if (top <= 0) top = chars.weights[i];
    // Rank counts one-character entries only. The first four pass at once; a later one needs 85%
    // of the top, so against 1000 a weight of 850 passes and 849 fails. The weight compared is the
    // caller's, not the stored one.
    if (same_text_ascii_ci(chars.texts[i], character))
      return r <= 4 || top <= 0 || static_cast<std::int64_t>(weight) * 100 >= static_cast<std::int64_t>(top) * 85;
  }
  return false;
}

bool syllable_single_chars(TkxSegmentPathLatticeContext& lc, const std::u16string& syllable,
                           TkxSyllableSingleChars& chars) {
  chars.count = 0;
  // Only the first eight rows are read: the cached list is read in place
  // rather than copied whole (nothing below empties the cache).
  TkxCandidateList scratch;
  const TkxCandidateList& items = exact_full_pinyin_cached_entries(lc.ctx(), normalize_lookup_key(syllable), scratch);
  if (items.empty()) return false;
  const std::size_t count = std::min<std::size_t>(items.size(), 8);
  for (std::size_t i = 0; i < count; ++i) {
    const TkxCandidate& item = items[i];
    std::u16string t = trim(item.text);
    // Skipped entries still use up one of the eight rows read, so fewer than eight characters may
    // come back.
    if (t.empty() || !item.comment.empty() || lattice_char_count(lc, t) != 1) continue;
    chars.texts[chars.count] = std::move(t);
    chars.weights[chars.count] = item.stored_weight();
    ++chars.count;
  }
  // True with a count of 0 is possible: the syllable has entries, but none of the leading ones is
  // a single character.
  return true;
}

bool accept_single_char_option(TkxSegmentPathLatticeContext& lc, const std::u16string& syllable,
                               const std::u16string& character, std::int32_t weight) {
  const std::u16string f = function_char_for_syllable(lc, syllable);
  if (!f.empty()) {
    if (character == f) return true;
    if (!is_function_syllable(syllable)) return false;
  }
  if (is_common_single_char(character)) return true;
  // The cheap conditions come first, so the ranked test with its lookups runs only for inputs of
  // five syllables or more and weights from 560.
  return lc.ctx().syllable_count >= 5 && trim(character).size() == 1 && weight >= 560 &&
         is_ranked_single_char_reading(lc, syllable, character, weight);
}

}  // namespace kx
