/*
 * Reorders the candidate list of one pinyin lookup after it has been built, and can add a
 * candidate the list lacks. Each pass takes the build context and the list, checks its
 * preconditions, and edits the list in place or leaves the order alone. The passes share one
 * distinction: a candidate with an empty comment covers the key, while a partial carries the
 * pinyin it leaves uncovered in its comment. Because passes judge the current first row and put
 * their own pick there, the order in which they are called changes the result. Two helpers list
 * and rank the syllables an unfinished tail could become, and the last pass uses them to finish a
 * partial that is one syllable short.
 */
#include "engine/promotions/kx_promotions_top.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_aligned_segment_paths.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_path_plausibility.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_build_context.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

// The order is the ranking: completion_syllable_priority turns the index into a score, so moving
// an entry changes which completion is tried first. The last entry still scores 1930 - 10 * 16 =
// 1770, well above the 1000 ceiling of syllables outside this table.
constexpr std::u16string_view kCommonSyllables[] = {u"wo", u"he",  u"yi",  u"you", u"yao", u"shi", u"zai",
                                                    u"bu", u"le",  u"hai", u"hen", u"jiu", u"hui", u"neng",
                                                    u"qu", u"lai", u"men", u"gei", u"bei", u"ba",  u"de"};
constexpr std::u16string_view kInitials[] = {u"zh", u"ch", u"sh", u"b", u"p", u"m", u"f", u"d", u"t", u"n", u"l", u"g",
                                             u"k",  u"h",  u"j",  u"q", u"x", u"r", u"z", u"c", u"s", u"y", u"w"};
constexpr std::u16string_view kFinals[] = {u"iang", u"iong", u"uang", u"uai", u"uan", u"iao", u"ian", u"ing", u"ang",
                                           u"eng",  u"ong",  u"ai",   u"an",  u"ao",  u"ei",  u"en",  u"er",  u"ou",
                                           u"ia",   u"ie",   u"in",   u"iu",  u"ua",  u"ui",  u"un",  u"uo",  u"ve",
                                           u"van",  u"vn",   u"ue",   u"a",   u"e",   u"i",   u"o",   u"u",   u"v"};
constexpr std::u16string_view kZeroInitialFinals[] = {u"ang", u"eng", u"ai", u"an", u"ao", u"ei",
                                                      u"en",  u"er",  u"ou", u"a",  u"e",  u"o"};
// Searched one UTF-16 unit at a time, so an entry has to be a character that fits in a single
// unit.
constexpr std::u16string_view kTailFunctionChars =
    u"一不与也了于从他会你再到去又同向和在太她它对将就已很想我把是最有来着给能被要让跟过还都";

// Rejects just one family of impossible pairs: the flat initials with finals that begin with i or
// ü, such as zh + ing. Everything else passes, so the generated list can hold strings that are not
// real syllables. The callers here look each one up in the dictionary, where a string without
// entries yields no character but still uses up one of the few tries.
bool is_allowed_initial_final(std::u16string_view initial, std::u16string_view final_text) {
  static constexpr std::u16string_view kFlat[] = {u"zh", u"ch", u"sh", u"r", u"z", u"c", u"s"};
  static constexpr std::u16string_view kFront[] = {u"ia",  u"in",   u"ing", u"iu", u"ie",  u"ian", u"iang",
                                                   u"iao", u"iong", u"ue",  u"ve", u"van", u"vn"};
  if (std::find(std::begin(kFlat), std::end(kFlat), initial) == std::end(kFlat)) return true;
  return std::find(std::begin(kFront), std::end(kFront), final_text) == std::end(kFront);
}

// A higher value is tried earlier. For example shi has index 5 and gets 1930 - 10 = 1920, while
// zhuang is not in the table and gets 1000 - 6 = 994, so uncommon syllables rank by shortness
// below all common ones.
std::int32_t completion_syllable_priority(std::u16string_view syllable) {
  // wo he yi you step by 20 from 2000; from yao on by 10 from 1930.
  for (std::size_t i = 0; i < std::size(kCommonSyllables); ++i) {
    if (kCommonSyllables[i] != syllable) continue;
    const std::int32_t k = static_cast<std::int32_t>(i);
    return k < 4 ? 2000 - 20 * k : 1930 - 10 * (k - 4);
  }
  return 1000 - static_cast<std::int32_t>(syllable.size());
}

bool is_tail_function_char(std::u16string_view text) {
  return text.size() == 1 && kTailFunctionChars.find(text[0]) != std::u16string_view::npos;
}

// Compares the normalized text, so spacing or case variants that normalize_lookup_key folds away
// still match. The match is on the whole syllable: an unfinished tail such as "d" is not a
// particle and is scored as an ordinary tail.
bool is_particle_tail_syllable(std::u16string_view text) {
  const std::u16string t = normalize_lookup_key(text);
  for (std::u16string_view p : {u"de", u"le", u"zhe", u"la", u"ba", u"ma", u"a", u"hao"})
    if (same_text_ascii_ci(t, p)) return true;
  return false;
}

}  // namespace

// Lists the syllables that a possibly unfinished tail could grow into, without duplicates and in
// table order; call sort_completion_list_by_priority to rank them. An empty tail gives an empty
// list.
TkxStringArray collect_tail_syllable_completions(const std::u16string& tail) {
  TkxStringArray out;
  const std::u16string t = normalize_lookup_key(tail);
  if (t.empty()) return out;
  auto take = [&out](const std::u16string& s) {
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  // A single letter matches a great many syllables, so the common ones replace the full
  // enumeration when there are any. The tail "b" gives just bu, bei and ba; the tail "c" starts no
  // common syllable and falls through to the tables.
  if (t.size() == 1) {
    for (std::u16string_view s : kCommonSyllables)
      if (starts_with(s, t)) take(std::u16string(s));
    if (!out.empty()) return out;
  }
  for (std::u16string_view initial : kInitials)
    for (std::u16string_view final_text : kFinals) {
      if (!is_allowed_initial_final(initial, final_text)) continue;
      const std::u16string s = std::u16string(initial) + std::u16string(final_text);
      if (starts_with(s, t)) take(s);
    }
  // The test runs in both directions here, so a tail may also shrink: "an" yields ang and an, and
  // also the shorter a.
  for (std::u16string_view f : kZeroInitialFinals)
    if (starts_with(f, t) || starts_with(t, f)) take(std::u16string(f));
  return out;
}

// Sorts in place by descending priority, then length, then text, so the result does not depend on
// the order in which the completions were collected.
void sort_completion_list_by_priority(TkxStringArray& syllables) {
  if (syllables.size() < 2) return;
  const auto before = [](const std::u16string& a, const std::u16string& b) {
    const std::int32_t pa = completion_syllable_priority(a);
    const std::int32_t pb = completion_syllable_priority(b);
    if (pa != pb) return pa > pb;
    if (a.size() != b.size()) return a.size() < b.size();
    return compare_text_ascii_ci(a, b) < 0;
  };
  // Insertion sort by adjacent swaps. The comparison is strict, so equal entries stop moving and
  // keep their order.
  for (std::size_t k = 1; k < syllables.size(); ++k)
    for (std::size_t at = k; at > 0 && before(syllables[at], syllables[at - 1]); --at)
      std::swap(syllables[at], syllables[at - 1]);
}

namespace {

constexpr std::int32_t kLowestScore = std::numeric_limits<std::int32_t>::min();

// The comment holds the pinyin that the text does not cover, so a blank one, including one of
// spaces only, means the candidate is complete.
bool is_partial(const TkxCandidate& c) { return !trim_view(c.comment).empty(); }

bool is_full_pinyin_text(const TkxKeyReading& reading, const std::u16string& text) {
  const std::u16string key = normalize_lookup_key(trim_view(text));
  return !key.empty() && reading.is_full_pinyin_key(key);
}

// An empty key counts as not full, so passes that require full pinyin skip it while passes for
// unfinished keys may go on to their own checks.
bool key_is_full_pinyin(TkxCandidateBuildContext& ctx) {
  return !ctx.lookup_key.empty() && key_reading(ctx).is_full_pinyin_key(ctx.lookup_key);
}

// A partial of more than one character that is dictionary-weighted, a user
// word or a rule candidate (the shared test of the partial promotions).
bool is_weighted_multi_char_partial(const TkxKeyReading& reading, const TkxCandidate& c) {
  return is_partial(c) && candidate_char_count(reading, c) > 1 &&
         (c.has_dict_weight || c.source == cs_user || c.source == cs_rule);
}

// The key has more than 2 syllables and its last syllable can still grow.
bool long_key_has_extendable_tail(TkxCandidateBuildContext& ctx) {
  // Probes the tail by appending each letter in turn. If the count stays at n, the letter was
  // absorbed by the last syllable, which is therefore still open. With "nihaom" read as three
  // syllables, appending "a" gives "nihaoma", still three, so the tail can grow.
  const std::int32_t n = key_reading(ctx).count_key_syllables(ctx.lookup_key, false);
  if (n <= 2) return false;
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (key_reading(ctx).count_key_syllables(ctx.lookup_key + letter, false) == n) return true;
  return false;
}

// Syllables that often begin a new phrase. promote_long_head_partial checks the syllable right
// after a head against this set as a hint that the head ends at a natural break. It is separate
// from the character table used for tail completion.
bool is_function_syllable(const std::u16string& syllable) {
  static constexpr std::u16string_view kFunction[] = {u"dan", u"sui", u"er",  u"wo",  u"ni",   u"he",
                                                      u"qu",  u"shi", u"ye",  u"yu",  u"hui",  u"ba",
                                                      u"de",  u"zai", u"zhe", u"que", u"bing", u"qie"};
  const std::u16string s = normalize_lookup_key(syllable);
  return std::find(std::begin(kFunction), std::end(kFunction), s) != std::end(kFunction);
}

// Adds up the evidence that the user picked this text. The two fixed bonuses are independent: a
// text that is a latest choice and also the latest one for query q gets 800 + 720 = 1520 before
// the provider's share. The sum is kept in 64 bits and saturated, so a large provider bonus cannot
// wrap around.
std::int32_t latest_choice_bonus(TkxCandidateBuildContext& ctx, const std::u16string& q, const std::u16string& latest,
                                 const TkxCandidate& c) {
  const std::u16string t = trim(c.text);
  std::int64_t bonus = 0;
  if (learned_evidence(ctx).is_latest_choice(t)) bonus += 800;
  if (!latest.empty() && same_text_ascii_ci(latest, t)) bonus += 720;
  if (!q.empty() && ctx.provider()) bonus += ctx.provider()->get_query_choice_bonus(q, t);
  return saturate_int32(bonus);
}

// Counts equal leading text units, not UTF-16 units, so the result can be compared with
// candidate_char_count and used as a syllable index.
std::int32_t common_prefix_units(const TkxKeyReading& reading, const std::u16string& a, const std::u16string& b) {
  const TkxStringArray x = reading.split_text_units(a);
  const TkxStringArray y = reading.split_text_units(b);
  std::int32_t k = 0;
  while (static_cast<std::size_t>(k) < x.size() && static_cast<std::size_t>(k) < y.size() &&
         same_text_ascii_ci(x[static_cast<std::size_t>(k)], y[static_cast<std::size_t>(k)]))
    ++k;
  return k;
}

// True when the dictionary has a complete entry for exactly this key and text. A missing provider
// or an empty key counts as no match.
bool key_has_exact_text(TkxDictionaryProvider* provider, const std::u16string& key, const std::u16string& text) {
  if (provider == nullptr || key.empty()) return false;
  TkxCandidateList exact;
  if (!provider->lookup_exact_full_pinyin(key, exact)) return false;
  for (const TkxCandidate& c : exact)
    if (!is_partial(c) && same_text_ascii_ci(trim_view(c.text), text)) return true;
  return false;
}

}  // namespace

// For full pinyin keys of five or more syllables, lifts a weighted partial over a first row that
// has no dictionary weight. The partial must be a user, rule or dictionary entry of at least two
// characters.
void promote_covering_weighted_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || n < 5 || !key_is_full_pinyin(ctx)) return;
  std::size_t best = list.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (!is_partial(c) || !is_full_pinyin_text(key_reading(ctx), c.comment) ||
        !is_weighted_multi_char_partial(key_reading(ctx), c))
      continue;
    const std::int32_t u = candidate_char_count(key_reading(ctx), c);
    // Characters plus remaining syllables must add up to the whole key. With n = 6, a
    // four-character text needs a two-syllable comment; any other sum means that text and comment
    // do not split this key cleanly.
    if (u < 2 || u + key_reading(ctx).count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false) != n)
      continue;
    if (best < list.size()) {
      const TkxCandidate& b = list[best];
      const std::int32_t bu = candidate_char_count(key_reading(ctx), b);
      // Dictionary weight outranks length, and length outranks score. A full tie keeps the earlier
      // row.
      const bool better = c.has_dict_weight != b.has_dict_weight ? c.has_dict_weight
                          : u != bu                              ? u > bu
                                                                 : c.score > b.score;
      if (!better) continue;
    }
    best = i;
  }
  if (best == 0 || best >= list.size()) return;
  const TkxCandidate& top = list.front();
  // A first row with dictionary weight is never displaced. Otherwise it gives way only if it is a
  // complete text stitched from several segments, or itself a partial with a full pinyin
  // remainder.
  if (top.has_dict_weight) return;
  const bool segmented_complete = !is_partial(top) && candidate_char_count(key_reading(ctx), top) == n &&
                                  count_path_segments(segment_path_memory(ctx).candidate_path(top, -1)) > 1;
  const bool pinyin_partial = is_partial(top) && is_full_pinyin_text(key_reading(ctx), top.comment);
  if (segmented_complete || pinyin_partial) move_entry_to_front(list, best);
}

// Works from the key and syllable count stored for the last lookup, not from ctx.lookup_key, so
// that record must already describe this list. Considers only complete user entries of exactly
// that length that were not composed character by character.
void promote_latest_user_choice(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t l = ctx.last_lookup().m_last_lookup_syllable_count;
  if (list.size() < 2 || l < 2) return;
  const std::u16string q = normalize_lookup_key(ctx.last_lookup().m_last_lookup_key);
  const std::u16string latest =
      !q.empty() && ctx.provider() ? learned_evidence(ctx).latest_choice_text(q) : std::u16string();
  std::size_t pick = list.size();
  std::int32_t pick_bonus = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (c.source != cs_user || !c.comment.empty() || candidate_char_count(key_reading(ctx), c) != l ||
        segment_path_memory(ctx).is_char_composed(q, c))
      continue;
    const std::int32_t bonus = latest_choice_bonus(ctx, q, latest, c);
    // The bonus decides first and the score only breaks ties. The first eligible row is taken
    // unconditionally, even with a bonus of zero.
    if (pick < list.size() && !(bonus > pick_bonus || (bonus == pick_bonus && c.score > list[pick].score))) continue;
    pick = i;
    pick_bonus = bonus;
  }
  if (pick == 0 || pick >= list.size()) return;
  const TkxCandidate& top = list.front();
  const bool top_is_user_choice =
      top.source == cs_user && top.comment.empty() && candidate_char_count(key_reading(ctx), top) == l;
  const std::int32_t top_bonus = top_is_user_choice ? latest_choice_bonus(ctx, q, latest, top) : 0;
  // A first row from another source yields to any eligible user entry, even one without a bonus. A
  // user entry on top yields only to a strictly larger positive bonus, so equal evidence does not
  // make the two swap places. A user row that is partial or of another length counts as bonus 0.
  if (top.source != cs_user || (pick_bonus > 0 && pick_bonus > top_bonus)) move_entry_to_front(list, pick);
}

// Moves the longest dictionary-weighted partial to the front, with score as the tie-break. The
// current first row is not weighed against it, so a complete candidate on top is displaced as
// well.
void promote_longest_weighted_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() < 2 || ctx.syllable_count < 3 || !key_is_full_pinyin(ctx)) return;
  std::size_t best = list.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (!is_partial(c) || !is_full_pinyin_text(key_reading(ctx), c.comment) || !c.has_dict_weight) continue;
    const std::int32_t u = candidate_char_count(key_reading(ctx), c);
    if (u < 2) continue;
    if (best < list.size()) {
      const std::int32_t bu = candidate_char_count(key_reading(ctx), list[best]);
      if (!(u > bu || (u == bu && c.score > list[best].score))) continue;
    }
    best = i;
  }
  if (best < list.size()) move_entry_to_front(list, best);
}

// For full pinyin keys of six or more syllables, puts a head of at least four characters first. It
// prefers a partial already in the list and builds one from the dictionary only when none
// qualifies. Either way the head must still beat the current first row.
void promote_long_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || n < 6 || !key_is_full_pinyin(ctx)) return;
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  // The syllables are indexed up to n below, so a split that disagrees with ctx.syllable_count
  // ends the pass.
  if (static_cast<std::int32_t>(syllables.size()) != n) return;
  // Looks at the first syllable after a head of the given length. With a four-syllable head this
  // is index 4, and a function syllable there adds 2600, more than four extra characters would.
  const auto function_bonus = [&](std::int32_t at) {
    return at < n && is_function_syllable(syllables[static_cast<std::size_t>(at)].text) ? 2600 : 0;
  };
  std::size_t listed = list.size();
  std::int64_t best_value = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (!is_partial(c) || !is_full_pinyin_text(key_reading(ctx), c.comment) || !c.has_dict_weight) continue;
    const std::int32_t u = candidate_char_count(key_reading(ctx), c);
    if (u < 4 || u >= n) continue;
    // Length weighs 600 per character and the weight share is capped at 1600. With score and
    // weight 3000, u = 4 and n = 7 the value is 3000 + 2400 + 1500 - 560 = 6340, or 8940 when a
    // function syllable follows.
    const std::int64_t value = static_cast<std::int64_t>(c.score) + 600LL * u + std::min(c.dict_weight / 2, 1600) -
                               80LL * n + function_bonus(u);
    if (listed < list.size() && value <= best_value) continue;
    listed = i;
    best_value = value;
  }
  TkxCandidate built;
  bool have_built = false;
  TkxDictionaryProvider* provider = ctx.provider();
  if (listed >= list.size() && provider != nullptr) {
    // Tries longer heads first, leaving at least two syllables for the tail: n = 6 tries only 4,
    // while n = 9 tries 6, 5 and 4. A later head needs a strictly higher value, so ties go to the
    // longer one.
    for (std::int32_t a = std::min(n - 2, 6); a >= 4; --a) {
      const std::u16string head_key = joined_syllable_range(syllables, 0, static_cast<std::size_t>(a));
      const std::u16string tail_key =
          joined_syllable_range(syllables, static_cast<std::size_t>(a), static_cast<std::size_t>(n));
      if (head_key.empty() || tail_key.empty()) continue;
      TkxCandidateList exact;
      if (!provider->lookup_exact_full_pinyin(head_key, exact)) continue;
      for (const TkxCandidate& c : exact) {
        if (is_partial(c) || candidate_char_count(key_reading(ctx), c) != a) continue;
        // Uses the larger of score and dictionary weight, since an exact entry may carry its
        // strength in either field.
        const std::int32_t w = c.has_dict_weight && c.dict_weight > c.score ? c.dict_weight : c.score;
        const std::int64_t value =
            static_cast<std::int64_t>(w) + 600LL * a + std::min(w / 2, 1600) - 80LL * n + function_bonus(a);
        if (have_built && value <= best_value) continue;
        have_built = true;
        best_value = value;
        built = TkxCandidate{};
        built.text = trim(c.text);
        built.comment = tail_key;
        // The stored score uses much smaller length terms than the ranking value, so it stays near
        // the entry's own weight. For w = 3000, a = 4 and n = 7 it is 3000 + 392 - 182 + 920 =
        // 4130.
        built.score = saturate_int32(static_cast<std::int64_t>(w) + 98LL * a - 26LL * n + 920);
        built.source = c.source;
        built.has_dict_weight = true;
        built.dict_weight = w;
        built.fuzzy_cost = 0;
        built.display_kind = cdk_default;
      }
    }
  }
  if (listed >= list.size() && !have_built) return;
  const TkxCandidate& top = list.front();
  // An unweighted partial on top always gives way. Any other first row must be beaten by more than
  // 2400, so a value of 6340 wins only over scores below 3940. The margin offsets the length and
  // function bonuses, which the first row's plain score lacks.
  if (!((is_partial(top) && !top.has_dict_weight) || best_value > static_cast<std::int64_t>(top.score) + 2400)) return;
  // Both branches shift the list, and top refers into it, so top must not be read after this
  // point.
  if (listed < list.size())
    move_entry_to_front(list, listed);
  else
    list.insert(list.begin(), built);
}

// Handles the opposite case to the passes above: a key that is not full pinyin, has at least three
// syllables and ends in one that can still grow. The best-scored candidate whose path ends in a
// single character goes first, and equal scores keep the earlier row.
void promote_single_char_tail_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.empty() || ctx.syllable_count < 3 || key_is_full_pinyin(ctx) || !long_key_has_extendable_tail(ctx)) return;
  std::size_t best = list.size();
  std::int32_t best_score = kLowestScore;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!has_single_char_tail_path(ctx, list[i]) || list[i].score <= best_score) continue;
    best = i;
    best_score = list[i].score;
  }
  if (best < list.size()) move_entry_to_front(list, best);
}

// When the first row is a partial with a full pinyin remainder, looks for a complete candidate
// that continues the same text and puts it on top. The user then sees the whole phrase in place of
// its beginning.
void promote_complete_extension_of_top_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || !key_is_full_pinyin(ctx)) return;
  const TkxCandidate& top = list.front();
  const std::u16string top_text = trim(top.text);
  const std::int32_t a = candidate_char_count(key_reading(ctx), top);
  if (!is_partial(top) || !is_full_pinyin_text(key_reading(ctx), top.comment) || top_text.empty() || a < 2) return;
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  if (static_cast<std::int32_t>(syllables.size()) != n) return;
  std::size_t pick = list.size();
  std::int32_t pick_e = 0;
  for (std::size_t i = 1; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (is_partial(c) || candidate_char_count(key_reading(ctx), c) != n) continue;
    const std::u16string t = trim(c.text);
    const std::int32_t shared = common_prefix_units(key_reading(ctx), t, top_text);
    // The candidate may differ from the partial in its last character at most, and must share at
    // least two. For a = 4 three shared units are enough; for a = 2 both must match.
    if (shared < std::max(a - 1, 2)) continue;
    // If the last character of the partial was replaced, the rest of the candidate must be a
    // dictionary word of its own. With n = 5, a = 3 and two shared units, syllables three to five
    // have to look up exactly to the last three characters.
    if (shared < a) {
      const TkxStringArray units = key_reading(ctx).split_text_units(t);
      std::u16string rest;
      for (std::size_t k = static_cast<std::size_t>(shared); k < units.size(); ++k) rest += units[k];
      if (!key_has_exact_text(ctx.provider(),
                              joined_syllable_range(syllables, static_cast<std::size_t>(shared), syllables.size()),
                              rest))
        continue;
    } else if (t.size() < top_text.size() || !same_text_ascii_ci(t.substr(0, top_text.size()), top_text)) {
      continue;
    }
    if (pick < list.size() && !(shared > pick_e || (shared == pick_e && c.score > list[pick].score))) continue;
    pick = i;
    pick_e = shared;
  }
  if (pick < list.size()) move_entry_to_front(list, pick);
}

// For keys that are not full pinyin: if the first row is a partial, looks for a weighted row with
// the same remainder and length that differs at most in the last character. The one with the
// highest dictionary weight goes first.
void prefer_weighted_near_duplicate_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() < 2 || key_is_full_pinyin(ctx)) return;
  const TkxCandidate& top = list.front();
  const std::int32_t a = candidate_char_count(key_reading(ctx), top);
  if (!is_partial(top) || a < 2) return;
  const TkxStringArray top_units = key_reading(ctx).split_text_units(trim(top.text));
  std::size_t pick = list.size();
  // Only the seven rows after the first are considered, so a distant entry cannot jump to the top
  // on its weight.
  for (std::size_t i = 1; i < list.size() && i <= 7; ++i) {
    const TkxCandidate& c = list[i];
    if (!same_text_ascii_ci(trim_view(c.comment), trim_view(top.comment)) || !c.has_dict_weight ||
        candidate_char_count(key_reading(ctx), c) != a)
      continue;
    const TkxStringArray units = key_reading(ctx).split_text_units(trim(c.text));
    bool same_head = true;
    // Compares the first a - 1 units and leaves the last one free; for a = 3 these are units 0 and
    // 1.
    for (std::int32_t k = 0; k + 1 < a && same_head; ++k)
      same_head = same_text_ascii_ci(units[static_cast<std::size_t>(k)], top_units[static_cast<std::size_t>(k)]);
    if (!same_head) continue;
    if (pick < list.size() && c.dict_weight <= list[pick].dict_weight) continue;
    pick = i;
  }
  if (pick < list.size()) move_entry_to_front(list, pick);
}

namespace {

// Decides whether a complete row is good enough to make a partial with the same beginning
// redundant. The row index is passed along to find its path, so it must be the position in the
// current list.
bool is_strong_complete_entry(const TkxSegmentPathMemory& paths, const TkxCandidate& c, std::int32_t index) {
  if (c.source == cs_user) return true;
  if (count_path_segments(paths.candidate_path(c, index)) >= 2) return true;
  const std::int32_t w = c.has_dict_weight ? std::max(c.score, c.dict_weight) : c.score;
  return w >= 4096;
}

// Joins the partial's text with each complete dictionary entry for its remainder and looks for the
// result among the complete rows. Only a strong row counts; a weak one leaves the partial
// eligible. A remainder that is not full pinyin cannot be looked up and counts as not completed.
bool is_partial_already_completed(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                  const TkxCandidate& partial) {
  const std::u16string p = trim(partial.text);
  const std::u16string t = normalize_lookup_key(trim_view(partial.comment));
  TkxDictionaryProvider* provider = ctx.provider();
  if (p.empty() || t.empty() || !key_reading(ctx).is_full_pinyin_key(t) || provider == nullptr) return false;
  TkxCandidateList exact;
  if (!provider->lookup_exact_full_pinyin(t, exact)) return false;
  for (const TkxCandidate& entry : exact) {
    if (!trim_view(entry.comment).empty()) continue;
    const std::u16string s = p + trim(entry.text);
    if (s == p) continue;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const TkxCandidate& c = list[i];
      if (trim_view(c.comment).empty() && same_text_ascii_ci(trim_view(c.text), s) &&
          is_strong_complete_entry(segment_path_memory(ctx), c, static_cast<std::int32_t>(i)))
        return true;
    }
  }
  return false;
}

void tail_note(TkxCandidateBuildContext& ctx, const std::u16string& note) { append_full_path_note(ctx, note); }

// Returns the weight a completion inherits from partial p, with 1000 added for user entries. If
// the remainder is a particle, the head is looked up under its own key and its stored weight there
// is preferred, because the head is then a word in its own right. Without a positive match it
// falls back to p's stored weight, never below zero.
std::int32_t tail_completion_base_weight(TkxCandidateBuildContext& ctx, const TkxCandidate& p) {
  const std::int32_t user = p.source == cs_user ? 1000 : 0;
  if (is_particle_tail_syllable(p.comment)) {
    std::u16string particle_key;
    std::u16string particle_char;
    std::u16string head_key;
    if (ranking_services(ctx).split_trailing_particle(ctx.lookup_key, particle_key, particle_char, head_key) &&
        same_text_ascii_ci(normalize_lookup_key(p.comment), particle_key)) {
      TkxCandidateList exact;
      lookup_exact_full_pinyin_cached(ctx, head_key, exact);
      std::int32_t r = 0;
      for (const TkxCandidate& c : exact)
        if (trim_view(c.comment).empty() && same_text_ascii_ci(trim_view(c.text), trim_view(p.text)))
          r = std::max(r, c.stored_weight());
      if (r > 0) return r + user;
    }
  }
  return std::max(p.stored_weight(), 0) + user;
}

// Ordinary tails get a large lift and particle tails a small one. With base 500 and two
// characters, an ordinary tail scores 1380 and a particle tail 500 + 48 + 160 = 708. Below a base
// of 80 a particle tail gets only 8, so weak heads stay low.
std::int32_t tail_completion_score(TkxCandidateBuildContext& ctx, const TkxCandidate& p) {
  const std::int32_t b = tail_completion_base_weight(ctx, p);
  if (!is_particle_tail_syllable(p.comment)) return b + 880;
  if (b >= 80) return b + 24 * candidate_char_count(key_reading(ctx), p) + 160;
  return b + 8;
}

// Guesses a function character for a tail of one letter; longer tails return empty. It tries the
// three best-ranked syllables, for "b" these are bu, bei and ba, and takes the first function
// character among the first 16 entries whose reading matches.
std::u16string pick_function_char_completion(TkxCandidateBuildContext& ctx, const std::u16string& tail) {
  if (normalize_lookup_key(tail).size() > 1) return {};
  TkxStringArray syllables = collect_tail_syllable_completions(tail);
  sort_completion_list_by_priority(syllables);
  for (std::size_t i = 0; i < syllables.size() && i < 3; ++i) {
    TkxCandidateList exact;
    lookup_exact_full_pinyin_cached(ctx, syllables[i], exact);
    for (std::size_t k = 0; k < exact.size() && k < 16; ++k) {
      const std::u16string c = trim(exact[k].text);
      bool strong = false;
      if (key_reading(ctx).count_text_units(c) == 1 &&
          key_reading(ctx).single_char_matches_key(syllables[i], c, strong) && is_tail_function_char(c))
        return c;
    }
  }
  return {};
}

// The tail must be one syllable and still be one after some letter is appended. A syllable that no
// letter can extend is finished and needs no guess.
bool is_extendable_single_syllable(TkxCandidateBuildContext& ctx, const std::u16string& tail) {
  if (key_reading(ctx).split_syllables(tail, false).size() != 1) return false;
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (key_reading(ctx).split_syllables(tail + letter, false).size() == 1) return true;
  return false;
}

// Last resort for finishing the tail: scores the single characters of the likeliest syllables
// against the words before them and returns the best, or an empty string when the choice is
// unclear.
std::u16string syllable_route_completion(TkxCandidateBuildContext& ctx, const TkxCandidate& p,
                                         const std::u16string& tail) {
  TkxStringArray syllables = collect_tail_syllable_completions(p.comment);
  sort_completion_list_by_priority(syllables);
  const std::size_t limit = std::min<std::size_t>(tail.size() <= 1 ? 4 : 6, syllables.size());
  if (syllables.empty() || !is_extendable_single_syllable(ctx, tail)) return {};
  const TkxStringArray segments = split_text(segment_path_memory(ctx).candidate_path(p, -1), kx_path_separator);
  // The last two path segments serve as context for the provider's bonuses. Without a path, the
  // partial's whole text stands in as the last segment.
  std::u16string last = segments.empty() ? std::u16string() : trim(segments.back());
  const std::u16string before = segments.size() >= 2 ? trim(segments[segments.size() - 2]) : std::u16string();
  if (last.empty()) last = trim(p.text);
  // If any of the tried syllables has a function character, only function characters compete
  // below. This needs a pass of its own, because the scoring loop must know the mode before its
  // first entry.
  bool function_mode = false;
  for (std::size_t i = 0; i < limit && !function_mode; ++i) {
    TkxCandidateList exact;
    lookup_exact_full_pinyin_cached(ctx, syllables[i], exact);
    for (const TkxCandidate& c : exact) {
      const std::u16string t = trim(c.text);
      if (key_reading(ctx).count_text_units(t) == 1 && is_tail_function_char(t)) {
        function_mode = true;
        break;
      }
    }
  }
  TkxDictionaryProvider* provider = ctx.provider();
  constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
  std::int32_t best = kLowest;
  std::int32_t second = kLowest;
  std::u16string chosen;
  for (std::size_t i = 0; i < limit; ++i) {
    TkxCandidateList exact;
    lookup_exact_full_pinyin_cached(ctx, syllables[i], exact);
    for (const TkxCandidate& c : exact) {
      const std::u16string t = trim(c.text);
      bool strong = false;
      if (key_reading(ctx).count_text_units(t) != 1 ||
          !key_reading(ctx).single_char_matches_key(syllables[i], t, strong))
        continue;
      const bool function_char = is_tail_function_char(t);
      if (function_mode && !function_char) continue;
      std::int32_t value = c.has_dict_weight ? std::max(c.score, c.dict_weight) : c.score;
      if (strong) value += 120;
      if (function_char) value += 180;
      if (provider != nullptr && !last.empty()) {
        value += provider->get_context_bonus(last, t);
        if (!before.empty()) value += provider->get_context_trigram_bonus(before, last, t);
      }
      if (value > best) {
        second = best;
        best = value;
        chosen = t;
      } else if (value > second) {
        second = value;
      }
    }
  }
  // With a one-letter tail, a lead under 120 is too thin and no guess is made: 900 against 800 is
  // dropped, but the same pair is kept for a two-letter tail. With a single contender, second
  // stays at its minimum and the check is skipped. The subtraction is done in 64 bits so that it
  // cannot overflow.
  if (!chosen.empty() && second > -1073741824 && static_cast<std::int64_t>(best) - second < 120 && tail.size() <= 1)
    chosen.clear();
  return chosen;
}

}  // namespace

// When the first row is a complete text of three or more characters, puts a partial that is a
// prefix of it on top, so the user can confirm the beginning and choose the ending separately.
// Each exit leaves a note saying why the pass stopped or what it promoted.
void promote_incomplete_tail_completion(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() < 2) return tail_note(ctx, u" itail=[skip short]");
  const TkxCandidate& top = list.front();
  if (!trim_view(top.comment).empty()) return tail_note(ctx, u" itail=[skip top-partial]");
  const std::int32_t u = candidate_char_count(key_reading(ctx), top);
  if (u < 3) return tail_note(ctx, u" itail=[skip top-units=" + int_to_text(u) + u"]");
  const std::u16string top_text = trim(top.text);
  std::size_t pick = 0;
  std::int32_t pick_units = 0;
  for (std::size_t i = 1; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (trim_view(c.comment).empty()) continue;
    const std::int32_t d = candidate_char_count(key_reading(ctx), c);
    // The partial may be at most one character shorter than the first row, and must leave part of
    // the key uncovered. For a four-character first row, partials of three or more characters
    // qualify.
    if (d < 2 || d >= ctx.syllable_count || d < u - 1) continue;
    const std::u16string text = trim(c.text);
    if (top_text.size() < text.size() || !same_text_ascii_ci(top_text.substr(0, text.size()), text)) continue;
    // Index 0 is the first row and is never a pick, so pick == 0 means nothing has been found yet.
    if (pick != 0 && (d < pick_units || (d == pick_units && c.score <= list[pick].score))) continue;
    // Checked last because it does a dictionary lookup and scans the whole list for each entry
    // found.
    if (is_partial_already_completed(ctx, list, c)) continue;
    pick = i;
    pick_units = d;
  }
  if (pick == 0) return tail_note(ctx, u" itail=[skip no-partial]");
  {
    TkxAlignedSegmentPaths aligned(ctx.candidate_state(), ctx.segment_paths(), list);
    // Moves the picked row to the front and shifts the rows above it down by one, keeping their
    // order. The path alignment object is created before the move and its scope ends right after
    // it.
    std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(pick),
                list.begin() + static_cast<std::ptrdiff_t>(pick) + 1);
  }
  tail_note(ctx, u" itail=[promote text=" + trim(list.front().text) + u" comment=" + trim(list.front().comment) + u"]");
}

// Makes sure that a partial one syllable short of the key also appears in finished form. It takes
// the best-scored such partial, chooses one character for the tail, and merges the joined text
// into the list as a complete candidate.
void ensure_short_exact_tail_completion_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < 3) return;
  const TkxCandidate* base = nullptr;
  for (const TkxCandidate& c : list) {
    if (trim_view(c.comment).empty()) continue;
    const std::int32_t a = candidate_char_count(key_reading(ctx), c);
    // The text must cover all but one syllable and the comment must be exactly that one: for n =
    // 3, two characters plus a single syllable.
    if (a < 2 || n != a + 1 || key_reading(ctx).count_key_syllables(normalize_lookup_key(c.comment), false) != 1)
      continue;
    if (base == nullptr || c.score > base->score) base = &c;
  }
  if (base == nullptr) return;
  // Copied because base points into list, which is replaced further down.
  const TkxCandidate p = *base;
  const std::u16string tail = normalize_lookup_key(p.comment);
  std::u16string chosen;
  if (ctx.provider()) {
    TkxCandidateList exact;
    lookup_exact_full_pinyin_cached(ctx, tail, exact);
    std::int32_t best_score = 0;
    bool have = false;
    for (const TkxCandidate& c : exact) {
      const std::u16string t = trim(c.text);
      bool strong = false;
      if (key_reading(ctx).count_text_units(t) != 1 || !key_reading(ctx).single_char_matches_key(tail, t, strong))
        continue;
      // A strong reading match ends the search at once, whatever its score. Otherwise the
      // best-scored character wins, and the earlier one on a tie.
      if (strong) {
        chosen = t;
        break;
      }
      if (!have || c.score > best_score) {
        chosen = t;
        best_score = c.score;
        have = true;
      }
    }
  }
  // The fallbacks run from narrow to broad, each only if the one before found nothing: first a
  // function character for a one-letter tail, then the context-scored guess. If both fail, the
  // list stays as it was.
  if (chosen.empty()) chosen = pick_function_char_completion(ctx, p.comment);
  if (chosen.empty()) chosen = syllable_route_completion(ctx, p, tail);
  if (chosen.empty()) return;
  TkxCandidate completed;
  completed.text = trim(p.text) + chosen;
  completed.score = tail_completion_score(ctx, p);
  completed.source = p.source;
  // The comment stays empty, which marks the new entry as complete for the tests in the other
  // passes.
  completed.has_dict_weight = true;
  completed.dict_weight = tail_completion_base_weight(ctx, p);
  std::u16string path = segment_path_memory(ctx).candidate_path(p, -1);
  // A partial without a stored path counts as one segment, so the new path always separates the
  // head from the added character.
  if (path.empty()) path = trim(p.text);
  path += kx_path_separator;
  path += chosen;
  segment_path_memory(ctx).remember(completed.text, std::u16string(), path, completed.score);
  // Stays alive until the function returns, so it spans both the merge and the sort that change
  // the row order.
  TkxAlignedSegmentPaths aligned(ctx.candidate_state(), ctx.segment_paths(), list);
  list = merge_candidate_lists(lookup_mode(ctx), list, TkxCandidateList{completed}, 0);
  sort_candidates_lightweight(ctx, list);
}

}  // namespace kx
