/*
 * Gives the first syllable of a longer key one character of its own and puts it near the top of
 * the list, with the remaining syllables in its comment. place_first_syllable_char_partial drives
 * the work: it asks the measure-aware builder, then takes a partial already listed, then falls
 * back on the plain builder. Both builders split the composition into head and rest and look up
 * the head's entries. The measure-aware builder resets ctx.numeral_measure_used on entry and the
 * placing step reads it afterwards to choose the slot, so that order has to stay.
 */
#include "engine/partials/kx_partials_first_syllable.h"

#include <algorithm>
#include <array>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/partials/kx_partials_head.h"

namespace kx {
namespace {

constexpr std::u16string_view kMeasureChars[] = {u"个", u"位", u"次", u"点", u"些", u"种", u"天", u"年", u"月",
                                                 u"里", u"下", u"回", u"遍", u"声", u"面", u"眼", u"边"};
constexpr std::u16string_view kNumeralChars[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九",
                                                 u"十", u"百", u"千", u"万", u"两", u"几", u"这", u"那", u"哪",
                                                 u"每", u"各", u"半", u"多", u"整", u"单", u"双", u"俩", u"仨"};

// Each simplified form here also stands in kMeasureChars. in_char_set consults this table first,
// so 个 is refused in traditional mode although the plain set holds it.
constexpr TkxVariantChar kTraditionalMeasures[] = {{u"个", u"個"}, {u"点", u"點"}, {u"种", u"種"},
                                                   {u"里", u"裡"}, {u"声", u"聲"}, {u"边", u"邊"}};
constexpr TkxVariantChar kTraditionalNumerals[] = {{u"万", u"萬"}, {u"两", u"兩"}, {u"几", u"幾"}, {u"这", u"這"},
                                                   {u"单", u"單"}, {u"双", u"雙"}, {u"俩", u"倆"}};

template <std::size_t N, std::size_t M>
bool in_char_set(const TkxEngineConfig& mode, std::u16string_view text, const std::u16string_view (&chars)[N],
                 const TkxVariantChar (&forms)[M]) {
  // Text with blanks around it is refused, not trimmed, so callers trim first.
  if (text.empty() || !is_single_code_point_text(text) || trim(text).size() != text.size()) return false;
  const bool traditional = mode.traditional_script();
  for (const TkxVariantChar& f : forms) {
    if (text == f.traditional) return traditional;
    if (text == f.simplified) return !traditional;
  }
  return std::find(std::begin(chars), std::end(chars), text) != std::end(chars);
}

// The head syllables of this file: the composition's standard parse.
struct TkxHeadSyllables {
  TkxPinyinParseResult syllables;
  std::u16string head;
  std::u16string rest;
  std::int32_t r = 0;  // syllables after the head
};

// For gehaoma the head is ge, the rest haoma and r is 2. Fewer than two syllables give false,
// since a partial needs a rest to carry as its comment.
bool head_syllables(TkxCandidateBuildContext& ctx, TkxHeadSyllables& out) {
  out.syllables = key_reading(ctx).split_syllables(ctx.composition().m_composition_text, false);
  if (out.syllables.size() < 2) return false;
  out.head = out.syllables.front().text;
  out.rest.clear();
  for (std::size_t i = 1; i < out.syllables.size(); ++i) out.rest += out.syllables[i].text;
  out.r = static_cast<std::int32_t>(out.syllables.size()) - 1;
  return !out.head.empty() && !out.rest.empty();
}

bool two_identical_chars(const TkxKeyReading& reading, const std::u16string& text) {
  const TkxStringArray chars = reading.split_text_units(trim(text));
  return chars.size() == 2 && chars[0] == chars[1];
}

// Ranks entries against each other. The 1000 for a user entry does not enter the score that a
// partial receives.
std::int32_t user_value(const TkxCandidate& c) { return c.score + (c.source == cs_user ? 1000 : 0); }

// 800 gives 520, 600 gives 420, 450 gives 320 and 100 gives 220. Zero, the start value when no
// pair was found, stays 0 and lets the caller try the numeral rule.
std::int32_t map_pair_value(std::int64_t value) {
  if (value >= 720) return 520;
  if (value >= 560) return 420;
  if (value >= 420) return 320;
  if (value >= 1) return 220;
  return 0;
}

}  // namespace

bool is_measure_char(const TkxEngineConfig& mode, std::u16string_view text) {
  return in_char_set(mode, text, kMeasureChars, kTraditionalMeasures);
}

bool is_numeral_char(const TkxEngineConfig& mode, std::u16string_view text) {
  return in_char_set(mode, text, kNumeralChars, kTraditionalNumerals);
}

// A recent prefix or last segment of several characters is not cut down here; control falls
// through to the confirmed text and takes its last character. With no source at all the result is
// false and character is empty.
bool get_left_context_char(TkxCandidateBuildContext& ctx, std::u16string& character) {
  const TkxKeyReading reading = key_reading(ctx);
  character.clear();
  const std::u16string recent = trim(ctx.confirmed().m_recent_partial_prefix_text);
  if (is_single_code_point_text(recent)) {
    character = recent;
    return true;
  }
  if (!ctx.confirmed().m_confirmed_segments.empty()) {
    const std::u16string last = trim(ctx.confirmed().m_confirmed_segments.back().text);
    if (is_single_code_point_text(last)) {
      character = last;
      return true;
    }
  }
  const TkxStringArray chars = reading.split_text_units(trim(ctx.confirmed().m_confirmed_text));
  if (chars.empty()) return false;
  character = chars.back();
  return true;
}

// The pair of last segment and head character is tried before the numeral rule. A numeral with a
// light pair of 100 therefore gets 220, and one without a pair gets 260.
std::int32_t numeral_measure_context_bonus(TkxCandidateBuildContext& ctx, const std::u16string& head_character) {
  const TkxKeyReading reading = key_reading(ctx);
  std::u16string c;
  if (!get_left_context_char(ctx, c) || !is_measure_char(ctx.mode(), head_character)) return 0;
  TkxConfirmedSegment segment;
  if (!ctx.confirmed().m_confirmed_segments.empty()) {
    segment = ctx.confirmed().m_confirmed_segments.back();
  } else {
    // This segment has no pinyin, so the pair lookup below is skipped and the numeral rule alone
    // can give a bonus.
    segment.text = c;
  }
  const std::u16string segment_text = trim(segment.text);
  if (!is_single_code_point_text(segment_text)) return 0;

  std::int32_t bonus = 0;
  TkxHeadSyllables hs;
  if (!segment.pinyin.empty() && head_syllables(ctx, hs)) {
    TkxCandidateList found;
    std::int64_t best = 0;
    // A last segment yi and the composition gehao give the key yige.
    if (lookup_candidates_cached(ctx, normalize_lookup_key(segment.pinyin) + hs.head, found)) {
      for (const TkxCandidate& w : found) {
        if (!w.comment.empty()) continue;
        if (w.source != cs_user && !w.has_dict_weight) continue;
        const TkxStringArray chars = reading.split_text_units(trim(w.text));
        if (chars.size() != 2 || !same_text_ascii_ci(chars[0], segment_text) ||
            !same_text_ascii_ci(chars[1], head_character))
          continue;
        // The larger figure counts. The extra 1000 puts a user pair with a value of 0 or more into
        // the top band.
        std::int64_t value = w.has_dict_weight && w.dict_weight > w.score ? w.dict_weight : w.score;
        if (w.source == cs_user) value += 1000;
        best = std::max(best, value);
      }
    }
    bonus = map_pair_value(best);
  }
  if (bonus == 0 && is_numeral_char(ctx.mode(), c)) bonus = 260;
  return bonus;
}

// First a measure character after a numeral, then the head of a preferred word in the list. The
// candidate and the flag are cleared at the start, so a false result leaves neither from an
// earlier call.
bool build_measure_aware_head_partial(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                      TkxCandidate& candidate) {
  const TkxKeyReading reading = key_reading(ctx);
  candidate = TkxCandidate();
  ctx.numeral_measure_used = false;
  TkxHeadSyllables hs;
  if (!ctx.provider() || !head_syllables(ctx, hs)) return false;
  TkxCandidateList found;
  if (!lookup_candidates_cached(ctx, hs.head, found)) return false;

  // A measure word right after a numeral.
  std::u16string left;
  if (get_left_context_char(ctx, left) && is_numeral_char(ctx.mode(), left)) {
    const TkxCandidate* best = nullptr;
    for (const TkxCandidate& c : found)
      if (is_single_cjk_candidate(c) && is_measure_char(ctx.mode(), trim(c.text)) && (!best || c.score > best->score))
        best = &c;
    if (best) {
      candidate = *best;
      candidate.comment = hs.rest;
      // Nothing is deducted for the syllables left open: 个 at 600 becomes 880.
      candidate.score = best->score + 280;
      ctx.numeral_measure_used = true;
      return true;
    }
  }

  // A head already shown as a partial in the first nine rows gives no reason to build it again,
  // unless its word earns a measure bonus.
  TkxStringArray visible_heads;
  for (std::size_t i = 0; i < std::min<std::size_t>(9, list.size()); ++i)
    if (list[i].comment == hs.rest && is_single_code_point_text(list[i].text))
      visible_heads.push_back(trim(list[i].text));

  const TkxCandidate* winner = nullptr;
  const TkxCandidate* winner_head = nullptr;
  bool winner_bonus = false;
  std::int64_t winner_value = 0;
  for (const TkxCandidate& w : list) {
    if (!w.comment.empty()) continue;
    const TkxStringArray chars = reading.split_text_units(trim(w.text));
    if (chars.size() < 2) continue;
    const std::u16string& f = chars.front();
    const std::int32_t bonus = numeral_measure_context_bonus(ctx, f);
    if (bonus <= 0 && std::find(visible_heads.begin(), visible_heads.end(), f) != visible_heads.end()) continue;
    const bool redup = ctx.reduplicated_key && two_identical_chars(key_reading(ctx), w.text);
    const bool runtime = is_runtime_made_candidate(ctx.long_search(), w);
    // A high score alone does not qualify a word; it has to be a user word, a reduplication,
    // runtime made or backed by a bonus.
    if (w.source != cs_user && !redup && !runtime && bonus <= 0) continue;
    // The head must also be an entry of the first syllable, because that entry supplies the
    // candidate to copy and a base for its score.
    auto head = std::find_if(found.begin(), found.end(), [&](const TkxCandidate& c) {
      return same_text_ascii_ci(trim_view(c.text), f) && is_single_cjk_candidate(c);
    });
    if (head == found.end()) continue;
    // With equal bonuses, a user word has to score some 3096 higher to beat a reduplication that
    // is not a user entry.
    const std::int64_t value = static_cast<std::int64_t>(user_value(w)) + bonus + (redup ? 4096 : 0);
    if (!winner || value > winner_value) {
      winner = &w;
      winner_head = &*head;
      winner_bonus = bonus > 0;
      winner_value = value;
    }
  }
  if (!winner) return false;

  TkxCandidate demonstrative;
  std::int32_t weight = 0;
  // A demonstrative replaces the winner's own head, yet the score below still starts from the
  // winner's head and word.
  candidate =
      get_demonstrative_head_candidate(ctx, hs.syllables, 1, demonstrative, weight) ? demonstrative : *winner_head;
  candidate.comment = hs.rest;
  // With one syllable after the head, a head of 800 and a word of 300 give max(760, 132) = 760. A
  // user word of 2000 gives 1832 instead.
  candidate.score = std::max(winner_head->score - 120 * hs.r + 80, winner->score - 120 * hs.r - 48) +
                    demonstrative_head_adjustment(ctx, hs.syllables, candidate.text, 1);
  if (winner_bonus) {
    candidate.score += 180;
    ctx.numeral_measure_used = true;
  }
  return true;
}

bool build_first_syllable_char_partial(TkxCandidateBuildContext& ctx, TkxCandidate& candidate) {
  candidate = TkxCandidate();
  TkxHeadSyllables hs;
  if (!ctx.provider() || !head_syllables(ctx, hs)) return false;
  TkxCandidateList found;
  if (!lookup_candidates_cached(ctx, hs.head, found)) return false;

  TkxCandidate chosen;
  std::int32_t weight = 0;
  if (!get_demonstrative_head_candidate(ctx, hs.syllables, 1, chosen, weight)) {
    const TkxCandidate* best = nullptr;
    // The second pass runs only if the first found no strong character, so a weak one cannot beat
    // a strong one by score.
    for (int pass = 0; pass < 2 && !best; ++pass) {
      for (const TkxCandidate& c : found) {
        if (!is_single_code_point_text(c.text) || !is_single_cjk_candidate(c)) continue;
        if (pass == 0 && !is_strong_single_cjk_candidate(c)) continue;
        if (!best || user_value(c) > user_value(*best)) best = &c;
      }
    }
    if (!best) return false;
    chosen = *best;
  }
  candidate = chosen;
  candidate.comment = hs.rest;
  // The whole key counts here, head included: 900 in a two-syllable key gives 900 - 240 + 200 =
  // 860.
  candidate.score = chosen.score - 120 * static_cast<std::int32_t>(hs.syllables.size()) + 200 +
                    demonstrative_head_adjustment(ctx, hs.syllables, chosen.text, 1);
  return true;
}

void place_first_syllable_char_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  if (!ctx.multi_syllable || list.empty()) return;
  const std::int32_t n = ctx.syllable_count;
  const bool longer = n >= 3 && std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
                        return c.comment.empty() && reading.count_text_units(trim(c.text)) > 1;
                      });

  // b equal to list.size() means that no partial has been found yet.
  std::size_t b = list.size();
  TkxCandidate built;
  if (build_measure_aware_head_partial(ctx, list, built)) {
    const std::u16string built_text = trim(built.text);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].comment == built.comment && same_text_ascii_ci(trim_view(list[i].text), built_text)) {
        // Overwriting in place lets the new score replace the old one without adding a duplicate
        // row.
        list[i] = built;
        b = i;
        break;
      }
    }
    if (b == list.size()) list.push_back(built);
  } else {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const TkxCandidate& c = list[i];
      // The test for an unset b has to come first, since list[b] would then be past the end.
      if (!c.comment.empty() && is_single_cjk_candidate(c) && (b == list.size() || c.score > list[b].score)) b = i;
    }
    if (b == list.size()) {
      if (!build_first_syllable_char_partial(ctx, built)) return;
      list.push_back(built);
    }
  }

  std::int32_t slot = 2;
  if (ctx.numeral_measure_used && n == 2)
    slot = 0;
  else if (longer && n >= 3 && n <= 5)
    slot = 4;
  else if (longer && n >= 6)
    slot = 5;
  // With two rows and one appended, a wanted slot 4 ends at index 2.
  slot = std::min({slot, max_candidate_page_size() - 1, static_cast<std::int32_t>(list.size()) - 1});
  // A row already at or above the slot stays. Since slot is less than b, the erase does not shift
  // the insert position.
  if (b > static_cast<std::size_t>(slot)) {
    TkxCandidate moved = list[b];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(b));
    list.insert(list.begin() + slot, std::move(moved));
  }
}

}  // namespace kx
