/*
 * Judges function characters such as 的, 在, 为 and 与 where two chunks meet, by looking their
 * neighbours up in fixed character sets. Two scoring functions view the join from either side: one
 * takes a function character that ends the chunk, the other one that begins the following text;
 * function_char_join_adjustments runs both and can refuse the join. Two further functions propose
 * another spelling with its own score, one for the tail of the chunk, one for the head of the
 * chain behind it. The only state they change is a miss counter for debug notes, kept in the build
 * context.
 */
#include "engine/chain/kx_chain_context_alternatives.h"

#include <string_view>

#include "common/kx_surrogates.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

// Set A.
constexpr std::u16string_view kx_complement_verb_chars =
    u"不也会住做再写准出到去发取变听回在多好学容开得忐快想慢成打找把拿持接提收改放明是有来没清用皱看着研确离稳给继联能被要见让记讲说赢走跑转输过送选锁问难顺";
// size() counts UTF-16 code units, so each edit of a set must be matched by its assert or the
// build stops. Sets overlap on purpose of the rules below: 好 is in A, C and E, and 学 is in A, B
// and D, which makes the order of tests matter.
static_assert(kx_complement_verb_chars.size() == 75);
// Set B.
constexpr std::u16string_view kx_verb_after_adverbial_chars =
    u"修做写出利到去发取变听呼回学完宣将应开忐想成打找拿持接提握搬改攻放散敲来洒深点用皱看着研离称稳给继联胡脱融被见让记讲说赢走跑跳躺转输迅过追送选逐锁问阐阻降首";
static_assert(kx_verb_after_adverbial_chars.size() == 78);
// Set C.
constexpr std::u16string_view kx_complement_head_chars = u"不了出到好完开很快慢明有清熟白直真稳红老起近远透错高";
static_assert(kx_complement_head_chars.size() == 26);
// Set D.
constexpr std::u16string_view kx_locative_or_classifier_chars =
    u"上下东个中些们件位元入内前北南后国地场城外学家层屋工市年方时月本条枚次片种类组者西里间项";
static_assert(kx_locative_or_classifier_chars.size() == 44);
// Set E.
constexpr std::u16string_view kx_manner_chars =
    u"严主低兴决净准力功和围坚外大奇奋好定密小待心快思急性悄意慢挚料断明极楚正浅深清满激然畅直真确禁稳细经续般苦荒觉讶赅轻速重静顺顾高默";
static_assert(kx_manner_chars.size() == 65);
// Set F.
constexpr std::u16string_view kx_yi_object_chars = u"不他你便创同她它对形我梦此";
static_assert(kx_yi_object_chars.size() == 13);
// Set G.
constexpr std::u16string_view kx_wei_object_chars = u"人他们件位你公其各大她它客家层工市技数本条此每系者行该这那银项";
static_assert(kx_wei_object_chars.size() == 31);
// Set H.
constexpr std::u16string_view kx_degree_adverb_chars = u"尤愈更最稍越较颇";
static_assert(kx_degree_adverb_chars.size() == 8);
// Set I.
constexpr std::u16string_view kx_yu_compound_head_chars = u"位便关出利基处对属急源焦用由等至鉴限";
static_assert(kx_yu_compound_head_chars.size() == 18);
// Set J.
constexpr std::u16string_view kx_yu_verb_head_chars = u"乐便利善忙急疲";
static_assert(kx_yu_verb_head_chars.size() == 7);

// The character before the last one of the trimmed text; empty for one character.
std::u16string char_before_last(const TkxKeyReading& reading, const std::u16string& text) {
  // Splits into whole characters, so a surrogate pair before the last character comes back as one
  // unit.
  const TkxStringArray units = reading.split_text_units(trim(text));
  return units.size() >= 2 ? units[units.size() - 2] : std::u16string();
}

std::u16string unit_at(const TkxStringArray& units, std::size_t i) {
  // An index past the end gives an empty string, which belongs to no set, so callers need no
  // length check of their own.
  return i < units.size() ? units[i] : std::u16string();
}

std::u16string variant(const TkxChunkChainSearchContext& sc, const char16_t* simplified, const char16_t* traditional) {
  // The choice follows the search's script setting, so a comparison against the result matches one
  // written form, not both.
  return chain_traditional(sc) ? traditional : simplified;
}

}  // namespace

bool is_complement_verb_char(const std::u16string& text) { return one_unit_of(text, kx_complement_verb_chars); }
bool is_verb_after_adverbial_char(const std::u16string& text) {
  return one_unit_of(text, kx_verb_after_adverbial_chars);
}
bool is_complement_head_char(const std::u16string& text) { return one_unit_of(text, kx_complement_head_chars); }
bool is_locative_or_classifier_char(const std::u16string& text) {
  return one_unit_of(text, kx_locative_or_classifier_chars);
}
bool is_manner_char(const std::u16string& text) { return one_unit_of(text, kx_manner_chars); }
bool is_yi_object_char(const std::u16string& text) { return one_unit_of(text, kx_yi_object_chars); }
bool is_wei_object_char(const std::u16string& text) { return one_unit_of(text, kx_wei_object_chars); }
bool is_degree_adverb_char(const std::u16string& text) { return one_unit_of(text, kx_degree_adverb_chars); }
bool is_yu_compound_head_char(const std::u16string& text) { return one_unit_of(text, kx_yu_compound_head_chars); }
bool is_yu_verb_head_char(const std::u16string& text) { return one_unit_of(text, kx_yu_verb_head_chars); }

// Works from three characters: p before the function character, l the function character itself,
// and n the first one of the next chunk. The syllable selects the rule group and l must belong to
// that group, so 现在 with syllable de scores 0. Positive favours the spelling, negative speaks
// against it, 0 is no opinion.
std::int32_t function_char_context_adjustment(TkxChunkChainSearchContext& sc, const std::u16string& syllable,
                                              const std::u16string& chunk_text, const std::u16string& next_text) {
  if (syllable.empty() || chunk_text.empty() || next_text.empty()) return 0;
  const std::u16string l = last_char_of(chunk_text);
  // Most chunks can leave here before the text is split for p. The size test comes first because l
  // is empty for blank text and l[0] is read next.
  if (l.size() != 1 || std::u16string_view(u"的地得再在一以着这为未与于").find(l[0]) == std::u16string_view::npos)
    return 0;
  const std::u16string p = char_before_last(sc.reading(), chunk_text);
  const std::u16string n = first_char_of(next_text);
  const std::u16string s = normalize_lookup_key(syllable);
  if (s == u"de") {
    // 地 and 得 have no neutral outcome: 慢慢地 before 走 gives 16000, before 书 -82000.
    if (l == u"地") return is_verb_after_adverbial_char(n) ? 16000 : -82000;
    if (l == u"得") return is_complement_head_char(n) ? 12000 : -52000;
    if (l == u"的") {
      // 的 loses only when both neighbours call for 地: 认真的 before 做 gives -26000, 书的 before 做 gives
      // 0. A next character that is also in set D, such as 学, keeps the 1500 below.
      if (is_verb_after_adverbial_char(n) && !is_locative_or_classifier_char(n)) return is_manner_char(p) ? -26000 : 0;
      return 1500;
    }
    return 0;
  }
  if (s == u"zai") {
    if (l == u"再" && is_complement_verb_char(n)) return 6000;
    if (l == u"在" && is_locative_or_classifier_char(n)) return 4500;
    return 0;
  }
  if (s == u"yi") {
    if (l == u"以") {
      // 为, 后 and 来 are compared in the form of the current script; 及, 前, 上 and 下 are written alike
      // in both.
      const bool follows = n == variant(sc, u"为", u"為") || n == u"及" || n == variant(sc, u"后", u"後") ||
                           n == u"前" || n == variant(sc, u"来", u"來") || n == u"上" || n == u"下" ||
                           is_yi_object_char(n);
      return follows ? 5000 : 0;
    }
    if (l == u"一") {
      if (is_yi_object_char(n)) return -4500;
      if (is_locative_or_classifier_char(n)) return 2500;
    }
    return 0;
  }
  if (s == u"zhe") {
    if (l == u"这" && is_locative_or_classifier_char(n)) return 6000;
    if (l == u"着" && is_complement_verb_char(n)) return 2500;
    return 0;
  }
  if (s == u"wei") {
    // Must stay ahead of the next two tests, because set E shares characters with sets A and G.
    // With 最未 before 好 this line gives -120000, while the complement-verb test would reward 未 with
    // 5000.
    if (is_degree_adverb_char(p) && is_manner_char(n)) return l == u"为" ? 14000 : l == u"未" ? -120000 : 0;
    if (is_wei_object_char(n)) return l == u"为" ? 12000 : l == u"未" ? -18000 : 0;
    if (is_complement_verb_char(n)) return l == u"未" ? 5000 : l == u"为" ? -5000 : 0;
    return 0;
  }
  if (s == u"yu") {
    const bool n_verb = is_complement_verb_char(n);
    const bool n_place = is_locative_or_classifier_char(n);
    if (is_yu_compound_head_char(p)) {
      if (l == u"于") {
        const bool p_verb_head = is_yu_verb_head_char(p);
        // 是 is in set A but is exempt from the verb penalty. 由于 before 做 gives -6000; 关于 before 是
        // gives 3600.
        const std::int32_t first = n_verb && n != u"是" && !n_place && !p_verb_head ? -6000 : 3600;
        // Added on top of the first part: 便 is also a verb head, so 便于 before 做 gives 3600 + 16000
        // = 19600.
        const std::int32_t second = n_verb && n != u"是" && p_verb_head ? 16000 : 0;
        return first + second;
      }
      if (l == u"与") return -30000;
      return 0;
    }
    // Needs its place before the general cases: 是 counts as a verb, so 终于 before 是 would otherwise
    // end at 2200 instead of 5000.
    if (l == u"于" && n == u"是") return 5000;
    // Without a verb or place character behind it 与 is preferred: 给与 before 书 gives 6000, 终于
    // before 书 gives -5000.
    if (!n_verb && !n_place) return l == u"与" ? 6000 : l == u"于" ? -5000 : 0;
    return l == u"于" ? 2200 : 0;
  }
  return 0;
}

// Takes the other side of the join: the function character is the first of the following text, and
// its neighbours are the chunk's last character and the second character of that text. No syllable
// is needed, since the text alone decides.
std::int32_t function_char_head_adjustment(TkxChunkChainSearchContext& sc, const std::u16string& chunk_text,
                                           const std::u16string& following_text) {
  if (chunk_text.empty() || following_text.empty()) return 0;
  const std::u16string l = last_char_of(chunk_text);
  const TkxStringArray r = sc.reading().split_text_units(trim(following_text));
  if (l.empty() || r.empty()) return 0;
  const std::u16string r1 = unit_at(r, 1);
  // Both neighbours must fit, or the result is a dropping score. 认真 before 地做 gives 18000; a text
  // of 地 alone has an empty r1 and gives -120000.
  if (r[0] == u"地") return is_manner_char(l) && is_verb_after_adverbial_char(r1) ? 18000 : -120000;
  if (r[0] == u"得") return is_complement_verb_char(l) && is_complement_head_char(r1) ? 14000 : -90000;
  // Unlike 地 and 得, these two are left at 0 when the neighbours do not form the pattern: 很 is not
  // in set H, so 很 before 为重要 scores nothing.
  if ((r[0] == u"为" || r[0] == u"未") && is_degree_adverb_char(l) && is_manner_char(r1))
    return r[0] == u"为" ? 14000 : -120000;
  return 0;
}

bool function_char_join_adjustments(TkxChunkChainSearchContext& sc, const std::u16string& syllable,
                                    const std::u16string& chunk_text, const std::u16string& chain_text,
                                    const std::u16string& chain_first_chunk_text, std::int32_t& context,
                                    std::int32_t& head) {
  // The context side needs just the next character, so the first chunk is enough. The head side
  // gets the whole chain text, because its second character may lie in the next chunk: for 快跑
  // before 得 and 很好, the first chunk alone would give -90000 instead of 14000.
  context = function_char_context_adjustment(sc, syllable, chunk_text, chain_first_chunk_text);
  head = 0;
  // Keeps other chains from being split into characters. The list mirrors the cases of
  // function_char_head_adjustment, so a case added there has no effect here until it is listed
  // too.
  if (first_char_is(chain_text, u'地') || first_char_is(chain_text, u'得') || first_char_is(chain_text, u'为') ||
      first_char_is(chain_text, u'未')) {
    head = function_char_head_adjustment(sc, chunk_text, chain_text);
    // The bound is inclusive because -90000 is exactly the penalty for an ill-fitting 得. Both
    // outputs are already set when the join is refused.
    if (head <= -90000) return false;
  }
  return true;
}

// The next character picks the candidate spelling, then the character before the final de has to
// confirm it. Any refusal leaves alt_text empty and score 0.
bool de_tail_alternative(TkxChunkChainSearchContext& sc, const std::u16string& syllable,
                         const std::u16string& chunk_text, const std::u16string& next_text, std::u16string& alt_text,
                         std::int32_t& score) {
  alt_text.clear();
  score = 0;
  const TkxKeyReading& reading = sc.reading();
  if (chunk_text.empty() || next_text.empty() || count_text_units(chunk_text) < 1) return false;
  if (normalize_lookup_key(syllable) != u"de") return false;
  const TkxStringArray u = reading.split_text_units(trim(chunk_text));
  if (u.empty()) return false;
  const std::u16string n = first_char_of(next_text);
  std::u16string alt;
  std::int32_t value = 0;
  // Set B is asked before set C, and 出 is in both. So 跑的 before 出 tries 地, fails because 跑 is no
  // manner character, and is not tried again with 得.
  if (is_verb_after_adverbial_char(n)) {
    alt = u"地";
    value = 42000;
  } else if (is_complement_head_char(n)) {
    alt = u"得";
    value = 18000;
  } else {
    return false;
  }
  // Guards the index below: a chunk of one character has nothing before its de.
  if (u.size() == 1) return false;
  const std::u16string& p = u[u.size() - 2];
  if (alt == u"地" && !is_manner_char(p)) return false;
  if (alt == u"得" && !is_complement_verb_char(p)) return false;
  // The syllable marks the last character as replaceable, whatever it is, so 认真得 before 做 also
  // becomes 认真地. A chunk already written with the candidate is no alternative.
  if (same_text_ascii_ci(u.back(), alt)) return false;
  for (std::size_t i = 0; i + 1 < u.size(); ++i) alt_text += u[i];
  alt_text += alt;
  score = value;
  return !alt_text.empty();
}

// Rewrites the first character of the chain behind the chunk when that character's neighbours call
// for another one. The chunk itself is not changed; its last character is just evidence.
bool function_char_context_alternative(TkxChunkChainSearchContext& sc, const std::u16string& chunk_text,
                                       const std::u16string& rest_text, const std::u16string& rest_path,
                                       const std::u16string& rest_first_chunk_text,
                                       const std::u16string& rest_first_chunk_key, std::u16string& alt_text,
                                       std::u16string& alt_path, std::int32_t& score) {
  alt_text.clear();
  alt_path.clear();
  score = 0;
  const TkxKeyReading& reading = sc.reading();
  if (chunk_text.empty() || rest_text.empty() || rest_first_chunk_text.empty()) return false;
  // Every case reads a rest of two characters or more that begins with 的,
  // 与, 于, 为 or 未 (a surrogate pair would be one character, none of them):
  // any other rest is answered without cutting it into characters.
  const std::u16string_view rest = trim_view(rest_text);
  if (rest.size() < 2) return false;
  const char16_t head = rest.front();
  const bool pair_head = char_units_at(rest, 0) == 2;
  if (pair_head || (head != u'的' && head != u'与' && head != u'于' && head != u'为' && head != u'未')) return false;
  // This is the key of the whole first chunk, so the yu and wei cases below need a chunk read with
  // that single syllable: 与是 as one chunk does not qualify.
  const std::u16string k = normalize_lookup_key(rest_first_chunk_key);
  const TkxStringArray r = reading.split_text_units(trim(rest_text));
  if (r.size() < 2) return false;
  const std::u16string l = last_char_of(chunk_text);
  const std::u16string& r0 = r[0];
  const std::u16string& r1 = r[1];

  std::u16string c;
  std::int32_t value = 0;
  bool case_applies = false;
  if (r0 == u"的") {
    // Either sign is enough, the key de or a first chunk beginning with 的. A first chunk 目的 with
    // key mudi shows neither.
    if (k != u"de" && first_char_of(rest_first_chunk_text) != u"的") return false;
    case_applies = true;
    // Tested before the 得 rule, which matters when the neighbours fit both: 快 before 的出 is
    // rewritten with 地 for 22000.
    if (is_manner_char(l) && is_verb_after_adverbial_char(r1)) {
      c = u"地";
      value = 22000;
    } else if (is_complement_verb_char(l) && is_complement_head_char(r1)) {
      c = u"得";
      value = 18000;
    }
  } else if (k == u"yu" && (r0 == u"与" || r0 == u"于")) {
    case_applies = true;
    // The strongest yu rule, independent of the chunk: 与是 becomes 于是 for 52000 even after a
    // compound head such as 关.
    if (r0 == u"与" && r1 == u"是") {
      c = variant(sc, u"于", u"於");
      value = 52000;
    } else if (is_yu_compound_head_char(l) && r0 == u"与") {
      c = variant(sc, u"于", u"於");
      value = 42000;
    } else if (!is_yu_compound_head_char(l) && r0 == u"于" && is_wei_object_char(r1)) {
      c = variant(sc, u"与", u"與");
      value = 16000;
    }
  } else if (k == u"wei" && (r0 == u"为" || r0 == u"未")) {
    case_applies = true;
    // Only 未 is rewritten: 最 before 未重要 becomes 为重要 for 36000. A chain already beginning with 为
    // falls through to the miss note.
    if (is_degree_adverb_char(l) && is_manner_char(r1) && r0 == u"未") {
      c = variant(sc, u"为", u"為");
      value = 36000;
    }
  }
  if (!case_applies) return false;
  // A case applied but no rule produced a character. The counter sits in the build context, so the
  // limit of eight notes covers all calls that share it, and it moves in debug mode only.
  if (c.empty()) {
    std::int32_t& misses = sc.build_context->memos.chunk_chain.context_alternative_misses;
    if (chain_debug_mode(sc) && misses < 8) {
      ++misses;
      chain_debug_note(sc, u" ctxalt_miss=[left=" + l + u" next=" + r1 + u" key=" + k + u" suffix=" + rest_text + u"]");
    }
    return false;
  }
  alt_text = c;
  // Rebuilt from the trimmed units, so blanks around the chain do not reach the alternative.
  for (std::size_t i = 1; i < r.size(); ++i) alt_text += r[i];
  const std::size_t sep = rest_path.find(kx_chain_path_separator);
  alt_path = sep == std::u16string::npos ? c : c + rest_path.substr(sep);
  score = value;
  return !alt_text.empty();
}

}  // namespace kx
