/*
 * Decides whether a repaired chain reading damages something the input text had right. Both
 * rejection tests first cut the two texts into units and reject nothing unless unit i can stand
 * for syllable i in both. One walks the changed windows of 2 to 6 units, looks up the old text as
 * an acceptable exact word and asks the justification test whether the new units have enough exact
 * support around them. The other looks at pairs that follow a place suffix and lose their
 * direction bonus. Weights come from the exact entries of a syllable span, and 0 stands for no
 * support.
 */
#include "engine/chain/kx_chain_repair_checks.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/chain/kx_chain_repair_words.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_syllable_char.h"

namespace kx {
namespace {

// Both texts cut into units, when both have one unit per syllable.
bool unit_pair(TkxChunkChainSearchContext& sc, const std::u16string& input_text, const std::u16string& repaired_text,
               TkxStringArray& input, TkxStringArray& repaired) {
  input = sc.reading().split_text_units(input_text);
  repaired = sc.reading().split_text_units(repaired_text);
  // The clamp keeps a negative syllable count from becoming a huge size in the cast. With a count
  // of 0 only two texts without units pass, and the callers' loops then do nothing.
  const auto n = static_cast<std::size_t>(std::max(sc.syllable_count, 0));
  return input.size() == n && repaired.size() == n;
}

}  // namespace

std::u16string join_text_units_range(const TkxStringArray& units, std::int32_t first, std::int32_t count) {
  return join_text_units(units, first, count);
}

std::int32_t exact_span_weight_any(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t count,
                                   const std::u16string& text) {
  if (text.empty() || start < 0 || count < 1 || start + count > sc.syllable_count) return 0;
  const std::u16string key = syllable_span_key(sc, start, count);
  if (key.empty()) return 0;
  // Starting from 0 makes a span whose matches have negative weights look the same as a span
  // without a match.
  std::int32_t best = 0;
  for (const TkxCandidate& c : chain_exact_list(sc, key))
    if (trim_view(c.comment).empty() && compare_chain_text(trim(c.text), text) == 0)
      best = std::max(best, c.stored_weight());
  return best;
}

bool is_repair_place_suffix_char(const TkxChunkChainSearchContext& sc, const std::u16string& text) {
  if (text.empty()) return false;
  const bool traditional = chain_traditional(sc);
  for (const TkxVariantChar& c : kx_place_noun_chars) {
    // The whole text has to equal one listed form, so a text of two units fails even when its
    // first unit is listed. An entry with an empty form in the current variant is skipped.
    const std::u16string_view form = variant_form(c, traditional);
    if (!form.empty() && form == text) return true;
  }
  return false;
}

std::int32_t exact_support_at_position(TkxChunkChainSearchContext& sc, const TkxStringArray& repaired, std::int32_t p) {
  const std::int32_t n = sc.syllable_count;
  if (p < 0 || p >= n) return 0;
  std::int32_t best = 0;
  // A window holds at most 6 units, so one starting before p - 5 cannot reach p. With n = 4 and p
  // = 3 the windows that count start at 0, 1 and 2 and end at the last unit.
  for (std::int32_t s = std::max(0, p - 5); s <= p; ++s)
    for (std::int32_t c = 2; c <= std::min(6, n - s); ++c)
      if (s <= p && p < s + c)
        best = std::max(best, exact_span_weight_any(sc, s, c, join_text_units_range(repaired, s, c)));
  return best;
}

// The tests form one long "or": the first that holds settles the answer, so their order affects
// only how many lookups are made. The repaired units must already line up with the syllables,
// because the same index is used for both.
bool is_repair_justified_at(TkxChunkChainSearchContext& sc, const TkxStringArray& repaired, std::int32_t a,
                            std::int32_t b, std::int32_t w) {
  const std::int32_t n = sc.syllable_count;
  auto span = [&](std::int32_t s, std::int32_t c) { return join_text_units_range(repaired, s, c); };
  // A longer exact word covers the span.
  for (std::int32_t s = std::max(0, a + b - 6); s <= a; ++s)
    for (std::int32_t len = b + 1; len <= std::min(6, n - s); ++len) {
      // Together with s <= a and len > b this leaves the windows that contain the whole span plus
      // at least one more unit.
      if (s + len < a + b) continue;
      const std::int32_t d = exact_span_weight_any(sc, s, len, span(s, len));
      // From 260 up the old weight no longer matters. Below that the new word may be at most 360
      // lighter: 100 justifies replacing a word of 460, but not one of 461.
      if (d >= 260 || (d > 0 && std::int64_t{d} + 360 >= w)) return true;
    }
  // Every position keeps exact support.
  {
    // Starting from b > 0 also protects the division below, which is reached only while this flag
    // holds.
    bool all = b > 0;
    std::int64_t sum = 0;
    for (std::int32_t p = a; p < a + b; ++p) {
      const std::int32_t s = exact_support_at_position(sc, repaired, p);
      if (s < 260) {
        all = false;
        break;
      }
      sum += s;
    }
    // Two supports of 260 carry an old weight up to 620 through the average, while 450 and 520
    // carry one up to 970 through the sum. A window that covers two positions is counted for both.
    if (all && (sum / b + 360 >= w || sum >= w)) return true;
  }
  // Neighbouring pairs.
  if (b == 2 && a > 0 && a + 2 < n) {
    // Each of the two pairs takes one unit of the span and one neighbour outside it. Weights of
    // 450 and 520 justify an old weight up to 450 + 520 + 360 = 1330; a right pair of 900
    // justifies any.
    const std::int32_t l = exact_span_weight_any(sc, a - 1, 2, span(a - 1, 2));
    const std::int32_t m = exact_span_weight_any(sc, a + 1, 2, span(a + 1, 2));
    if (l >= 450 && m >= 520 && (m >= 900 || std::int64_t{l} + m + 360 >= w)) return true;
  }
  // The word moved right after a function character.
  if (b >= 2 && a + b < n && a >= 0 && a < static_cast<std::int32_t>(repaired.size())) {
    const std::u16string& unit = repaired[static_cast<std::size_t>(a)];
    const std::u16string syllable = repair_syllable_at(sc, a);
    std::u16string head;
    const bool head_char = head_function_char_of_syllable(sc, syllable, head) && !head.empty() && head == unit;
    const std::u16string own = function_char_of_syllable(sc, syllable);
    // The unit at a has to be a function character as written, either the one belonging to its own
    // syllable or a structural connector; only then is the word of the same length looked up one
    // place later.
    if (head_char || is_structural_connector_char(sc, unit) || (!own.empty() && own == unit)) {
      const std::int32_t m = exact_span_weight_any(sc, a + 1, b, span(a + 1, b));
      if (m > 0 && (std::int64_t{m} + 160 >= w || m >= 520)) return true;
    }
  }
  // The word moved left before a function character.
  if (b >= 2 && a > 0 && a + b <= n) {
    const std::int32_t l = exact_span_weight_any(sc, a - 1, b, span(a - 1, b));
    const std::u16string r = function_char_of_syllable(sc, repair_syllable_at(sc, a + b - 1));
    // The last unit of the span must be exactly the function character of its syllable. A word of
    // 300 then covers an old weight up to 460, and one of 520 covers any.
    if (l > 0 && !r.empty() && span(a + b - 1, 1) == r && (std::int64_t{l} + 160 >= w || l >= 520)) return true;
  }
  return false;
}

bool breaks_acceptable_exact_word(TkxChunkChainSearchContext& sc, const std::u16string& input_text,
                                  const std::u16string& repaired_text) {
  TkxStringArray input;
  TkxStringArray repaired;
  if (!unit_pair(sc, input_text, repaired_text, input, repaired)) return false;
  const std::int32_t n = sc.syllable_count;
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t c = 2; c <= std::min(6, n - i); ++c) {
      const std::u16string old_text = join_text_units_range(input, i, c);
      const std::u16string new_text = join_text_units_range(repaired, i, c);
      if (compare_chain_text(old_text, new_text) == 0) continue;
      const std::u16string key = syllable_span_key(sc, i, c);
      if (key.empty()) continue;
      for (const TkxCandidate& entry : chain_exact_list(sc, key)) {
        if (!trim_view(entry.comment).empty() || compare_chain_text(trim(entry.text), old_text) != 0) continue;
        const std::int32_t w = entry.stored_weight();
        // Words under 240 are not protected. The cheap weight test also spares the acceptability
        // call for them.
        if (w < 240 || !is_acceptable_chunk_word(sc, key, c, old_text, entry)) continue;
        if (!is_repair_justified_at(sc, repaired, i, c, w)) return true;
      }
    }
  return false;
}

bool is_place_suffix_pair_context(const TkxChunkChainSearchContext& sc, const TkxStringArray& input, std::int32_t i) {
  const std::int32_t n = sc.syllable_count;
  if (i <= 0 || i + 1 >= n || i - 1 >= static_cast<std::int32_t>(input.size())) return false;
  if (!is_repair_place_suffix_char(sc, input[static_cast<std::size_t>(i - 1)])) return false;
  // The pair must close the key or be followed by de, so that it can be read as ending the place
  // phrase.
  return i + 2 >= n || repair_syllable_at(sc, i + 2) == u"de";
}

bool rejects_direction_context_repair(TkxChunkChainSearchContext& sc, const std::u16string& input_text,
                                      const std::u16string& repaired_text) {
  TkxStringArray input;
  TkxStringArray repaired;
  if (!unit_pair(sc, input_text, repaired_text, input, repaired)) return false;
  const std::int32_t n = sc.syllable_count;
  // Stopping at n - 3 leaves at least one syllable after the pair, so from this loop the context
  // test passes only when that syllable is de.
  for (std::int32_t i = 1; i <= n - 3; ++i) {
    if (!is_place_suffix_pair_context(sc, input, i)) continue;
    const std::u16string op = join_text_units_range(input, i, 2);
    const std::u16string np = join_text_units_range(repaired, i, 2);
    // Changing one direction compound into another is allowed; only a pair that had a bonus and
    // ends up without one is rejected.
    if (compare_chain_text(op, np) != 0 && direction_compound_bonus(*sc.build_context, op) > 0 &&
        direction_compound_bonus(*sc.build_context, np) <= 0) {
      chain_debug_note(sc, u" dirctxrepairreject=[" + op + u">" + np + u"]");
      return true;
    }
  }
  return false;
}

}  // namespace kx
