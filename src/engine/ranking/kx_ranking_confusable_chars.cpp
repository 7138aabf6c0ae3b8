/*
 * Replaces the top candidate with a nearby row that is the same sentence with one to three
 * homophone characters changed. The promotion filters rows by completeness and length, splits both
 * texts into units and has the pair compared position by position. Each differing position must
 * match a known pair of characters, and then the neighbours are read from the candidate's units,
 * not the top's. All of that only reads the list; the single change is the move at the end.
 */
#include "engine/ranking/kx_ranking_confusable_chars.h"

#include <algorithm>
#include <string_view>

#include "common/kx_text.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

constexpr std::u16string_view kZaiPlaceChars =
    u"上下东中人他们优你公其内前北南各后地场城外大她学它家小数林此每现电网西这那里";
constexpr std::u16string_view kZaiLocativeChars = u"上中前后地处旁时期里间际面";
constexpr std::u16string_view kVerbChars =
    u"修做写出利到升去发取变听回学完将开忐想成打找持接提搬改攻放来点用看着研离给继联胡融被见让记讲说走跑躺转输过追送选问降";
constexpr std::u16string_view kDeNounChars =
    u"人件作值光力功号器型境奇子层屋展工序库忆性息成我文时果案桌法注点码程类系索级线经统置者觉路面题";
constexpr std::u16string_view kDeComplementChars = u"不了出到好完开很快慢明有清熟白直真稳红老起近远透错高";

std::int32_t size_of(const TkxStringArray& c) { return static_cast<std::int32_t>(c.size()); }

// The unit at p is one code unit and that unit is one of the set.
bool unit_in(const TkxStringArray& c, std::int32_t p, std::u16string_view set) {
  // The range check lets callers ask about p - 1 or p + 1 at either end of the sentence and simply
  // get false.
  if (p < 0 || p >= size_of(c)) return false;
  const std::u16string& u = c[static_cast<std::size_t>(p)];
  return u.size() == 1 && set.find(u[0]) != std::u16string_view::npos;
}

bool unit_is(const TkxStringArray& c, std::int32_t p, char16_t ch) {
  if (p < 0 || p >= size_of(c)) return false;
  const std::u16string& u = c[static_cast<std::size_t>(p)];
  return u.size() == 1 && u[0] == ch;
}

// Looks ahead only: the scan starts at p + 1 and stops at the end of the text, so a reach of 4
// covers p + 1 to p + 4.
bool any_within(const TkxStringArray& c, std::int32_t p, std::int32_t reach, std::u16string_view set) {
  for (std::int32_t k = 1; k <= reach && p + k < size_of(c); ++k)
    if (unit_in(c, p + k, set)) return true;
  return false;
}

// Whether the differing position p passes a rule.
bool position_passes(const TkxStringArray& t, const TkxStringArray& c, std::int32_t p) {
  if (unit_is(c, p, u'的') && (unit_is(t, p, u'地') || unit_is(t, p, u'得')) && attributive_de_context_holds(c, p))
    return true;
  if (unit_is(c, p, u'得') && (unit_is(t, p, u'的') || unit_is(t, p, u'地')) && complement_de_context_holds(c, p))
    return true;
  // The rule has one direction: a candidate with 再 where the top has 在 matches nothing here and is
  // refused.
  if (unit_is(c, p, u'在') && unit_is(t, p, u'再') && zai_context_holds(c, p)) return true;
  if (unit_is(c, p, u'地') && (unit_is(t, p, u'的') || unit_is(t, p, u'得')) && adverbial_di_context_holds(c, p))
    return true;
  return unit_is(c, p, u'是') && (unit_is(t, p, u'视') || unit_is(t, p, u'实')) && unit_is(c, p + 1, u'为');
}

}  // namespace

bool attributive_de_context_holds(const TkxStringArray& c, std::int32_t p) {
  if (p + 1 > size_of(c) - 1) return false;
  // A verb or 点 right after 的 has to end the test before the noun scan, because 点 and 成 are in the
  // noun set too and would be accepted there.
  if (unit_is(c, p + 1, u'点') || unit_in(c, p + 1, kVerbChars)) return false;
  return any_within(c, p, 4, kDeNounChars);
}

bool complement_de_context_holds(const TkxStringArray& c, std::int32_t p) {
  return p >= 1 && p + 1 <= size_of(c) - 1 && unit_in(c, p - 1, kVerbChars) && unit_in(c, p + 1, kDeComplementChars);
}

bool zai_context_holds(const TkxStringArray& c, std::int32_t p) {
  if (p + 1 > size_of(c) - 1) return false;
  // In 他在一个小房间里 the next character 一 is no place, but 间 five positions after 在 satisfies the wider
  // scan.
  return unit_in(c, p + 1, kZaiPlaceChars) || any_within(c, p, 8, kZaiLocativeChars);
}

bool adverbial_di_context_holds(const TkxStringArray& c, std::int32_t p) {
  // Something must stand before 地 for it to mark an adverb, so position 0 fails even with a verb
  // next.
  return p >= 1 && p + 1 <= size_of(c) - 1 && unit_in(c, p + 1, kVerbChars);
}

bool is_confusable_char_fix(const TkxStringArray& top, const TkxStringArray& candidate) {
  // Units are compared index by index, which needs equal lengths.
  if (top.size() != candidate.size()) return false;
  std::int32_t differences = 0;
  bool accepted = false;
  for (std::int32_t p = 0; p < size_of(candidate); ++p) {
    if (same_text_ascii_ci(top[static_cast<std::size_t>(p)], candidate[static_cast<std::size_t>(p)])) continue;
    if (++differences > 3) return false;
    if (!position_passes(top, candidate, p)) return false;
    accepted = true;
  }
  // Stays false when no position differed, so an identical text is not a fix.
  return accepted;
}

void promote_confusable_char_fix_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::int32_t n = frame.syllable_count;
  if (frame.short_exact || list.size() < 2 || n < 6) return;
  if (!is_full_length_complete(e, frame, list.front())) return;
  const TkxStringArray top = e.split_text_units(trim(list.front().text));
  // The comparison needs one unit for each syllable in the top as well.
  if (size_of(top) != n) return;
  const std::int32_t last = std::min(static_cast<std::int32_t>(list.size()) - 1, 11);
  for (std::int32_t i = 1; i <= last; ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    if (!is_full_length_complete(e, frame, row)) continue;
    const TkxStringArray units = e.split_text_units(trim(row.text));
    if (size_of(units) != n || !is_confusable_char_fix(top, units)) continue;
    // Return right after the move, since row refers into the list being reordered.
    move_display_candidate(e, i, 0);
    return;
  }
}

}  // namespace kx
