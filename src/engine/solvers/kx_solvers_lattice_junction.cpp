/*
 * Scores how well a function character fits the character next to it, using three fixed character
 * tables for verb starts, place or unit characters and noun starts. particle_tail_rule_bonus
 * judges the end of a text against the word that first_char_of_next_word predicts from the lookup,
 * while junction_char_rule_bonus judges two texts that are both already known. Both go through
 * classify and return a signed amount, with 0 for no opinion. Only the prediction touches shared
 * state: it fills a per-position cache in the lattice context.
 */
#include "engine/solvers/kx_solvers_lattice_junction.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_context.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

constexpr std::u16string_view kVerbStarts =
    u"修做写利到去告呼回宣寻将应开忐想成打找拿持接提握搬改攻放散敲来洒深点用皱看着研离称稳给继联胡脱融被见让记讲说赢走跑跳躺转输迅过追送选逐锁问阐阻降首";
constexpr std::u16string_view kPlaceUnits =
    u"上下东个中些们件位元入内前北南后国地场城外学家层屋工市年方时月本条枚次片种类组者西里间项";
constexpr std::u16string_view kNounStarts =
    u"事人件公关内分功原图地城声学家工市年形情数文方时服本机样模次法物理用电目系结网能色规计语质路软问面项风";

bool text_is_char(const std::u16string& text, char16_t c) { return text.size() == 1 && text[0] == c; }

struct TkxCharClass {
  bool verb = false;
  bool place = false;
  bool noun = false;
};

TkxCharClass classify(const std::u16string& c) {
  TkxCharClass k;
  k.verb = is_verb_start_char(c);
  k.place = is_place_unit_char(c);
  // Place characters count as nouns too, so the noun rules also fire for characters missing from
  // the noun table. 上 is only in the place table, yet 于 before 上 earns the noun bonus.
  k.noun = k.place || is_noun_start_char(c);
  return k;
}

}  // namespace

bool is_verb_start_char(std::u16string_view text) { return one_unit_of(text, kVerbStarts); }
bool is_place_unit_char(std::u16string_view text) { return one_unit_of(text, kPlaceUnits); }
bool is_noun_start_char(std::u16string_view text) { return one_unit_of(text, kNounStarts); }
// size() counts UTF-16 units, which equals the number of characters here because each of them fits
// in one unit.
std::int32_t verb_start_char_count() { return static_cast<std::int32_t>(kVerbStarts.size()); }
std::int32_t place_unit_char_count() { return static_cast<std::int32_t>(kPlaceUnits.size()); }
std::int32_t noun_start_char_count() { return static_cast<std::int32_t>(kNounStarts.size()); }

std::u16string first_char_of_next_word(TkxSegmentPathLatticeContext& lc, std::int32_t pos) {
  if (pos < 0 || pos >= lc.n) return {};
  const std::size_t at = static_cast<std::size_t>(pos);
  if (lc.next_word_known[at]) return lc.next_word_first_char[at];
  std::u16string answer;
  bool found = false;
  // Longer spans are tried first and the first hit ends the search, so a four-syllable word beats
  // a two-syllable one whatever their weights.
  for (std::int32_t l = std::min(lc.n - pos, 4); l >= 2 && !found; --l) {
    const std::u16string pinyin = lattice_span_pinyin(lc, pos, l);
    TkxCandidateList items;
    if (pinyin.empty() || !lookup_exact_candidates_cached(lc.ctx(), pinyin, items)) continue;
    const std::size_t count = std::min<std::size_t>(items.size(), 4);
    for (std::size_t i = 0; i < count; ++i) {
      const TkxCandidate& item = items[i];
      if (!trim_view(item.comment).empty() || is_runtime_lookup_item(lc, item)) continue;
      // The text must have one character per syllable; otherwise its first character would not
      // stand for the syllable at pos.
      if (lattice_char_count(lc, trim(item.text)) != l) continue;
      answer = first_char_of(item.text);
      found = true;
      break;
    }
  }
  // With no word of two to four syllables, the first single character among the provider's top
  // four items for this syllable stands in.
  if (!found && lattice_has_provider(lc)) {
    const std::u16string syllable = normalize_lookup_key(lattice_syllable(lc, pos));
    TkxCandidateList items;
    if (!syllable.empty() && lc.services.provider->lookup(syllable, items)) {
      const std::size_t count = std::min<std::size_t>(items.size(), 4);
      for (std::size_t i = 0; i < count; ++i) {
        const std::u16string t = trim(items[i].text);
        if (trim_view(items[i].comment).empty() && lattice_char_count(lc, t) == 1) {
          answer = first_char_of(t);
          break;
        }
      }
    }
  }
  lc.next_word_first_char[at] = answer;
  lc.next_word_known[at] = true;
  return answer;
}

std::int32_t particle_tail_rule_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& syllable,
                                      const std::u16string& text, std::int32_t end) {
  // The rule is picked by syllable first, so a text ending in 的 scores nothing here unless it was
  // read as de.
  const std::u16string p = normalize_lookup_key(syllable);
  const std::u16string last = last_char_of(text);
  if (last.empty()) return 0;
  const std::u16string c = first_char_of_next_word(lc, end);
  const TkxCharClass k = classify(c);
  if (p == u"yu") {
    if (text_is_char(last, u'于')) return k.noun ? 2600 : 0;
    if (text_is_char(last, u'与')) return k.place ? -2600 : 0;
  } else if (p == u"de") {
    std::int32_t bonus = 0;
    if (text_is_char(last, u'地')) {
      // The verb test comes first and decides for characters in both classes. 用 is in the verb and
      // noun tables, so 地 before it gets 3200, not -4200.
      bonus = k.verb ? 3200 : (k.noun ? -4200 : 0);
      // c is empty at the end of the key and also when no following word was found; both cases
      // count against 地 and, below, in favour of 的.
      if (c.empty()) bonus -= 1600;
    } else if (text_is_char(last, u'的')) {
      bonus = k.verb ? -2200 : (k.noun ? 2600 : 0);
      if (c.empty()) bonus += 1400;
    } else if (text_is_char(last, u'得')) {
      bonus = k.verb ? 2200 : 0;
    }
    return bonus;
  } else if (p == u"zai") {
    if (text_is_char(last, u'在')) return k.noun ? 2200 : 0;
    if (text_is_char(last, u'再')) return k.place ? -2200 : 0;
  } else if (p == u"dao") {
    if (text_is_char(last, u'到')) return (k.verb || k.place) ? 1800 : 0;
    if (text_is_char(last, u'道')) return k.place ? -1800 : 0;
  }
  return 0;
}

std::int32_t junction_char_rule_bonus(const std::u16string& prev_text, const std::u16string& text) {
  const std::u16string last = last_char_of(prev_text);
  const std::u16string first = first_char_of(text);
  if (last.empty() || first.empty()) return 0;
  const TkxCharClass k = classify(first);
  // No syllable is available here, so the last character alone selects the rule. 得 has no case and
  // yields 0, and an empty neighbour has already returned 0 instead of getting the end-of-key
  // adjustment of the tail rule.
  switch (last[0]) {
    case u'于': return k.noun ? 5200 : 0;
    case u'与': return k.place ? -2600 : 0;
    case u'在': return k.noun ? 2800 : 0;
    case u'再': return k.place ? -2400 : 0;
    case u'地': return k.verb ? 4200 : (k.noun ? -3600 : 0);
    case u'的': return k.verb ? -1800 : (k.noun ? 2600 : 0);
    case u'到': return (k.verb || k.place) ? 2400 : 0;
    case u'道': return k.place ? -1800 : 0;
    default: return 0;
  }
}

}  // namespace kx
