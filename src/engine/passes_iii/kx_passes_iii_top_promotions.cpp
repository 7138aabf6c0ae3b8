/*
 * Finishes or moves up candidates that cover all but the tail of the typed key. A non-empty
 * comment marks such a partial and holds the key text still uncovered; an empty one marks a
 * complete candidate. One pass only reorders, lifting a partial that the top sentence starts with.
 * The other builds a new complete candidate: it picks a partial one syllable short, tries three
 * ways in turn to find the last character, then scores, records and merges the result. Both rely
 * on the syllable tables and the cached exact lookups, and segment paths have to stay matched to
 * the list whenever its rows move.
 */
#include "engine/passes_iii/kx_passes_iii_top_promotions.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_shape_tests.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/lookup/kx_lookup_partials_support.h"
#include "engine/passes_iii/kx_passes_iii_list_cleanup.h"
#include "engine/passes_ii/kx_passes_ii_lightweight_sort.h"

namespace kx {
namespace {

// Position is the priority here: the index feeds completion_syllable_priority, so inserting an
// entry lowers those behind it, and the first four places use a steeper step.
constexpr std::u16string_view kCommonSyllables[] = {u"wo",  u"he",   u"yi", u"you", u"yao", u"shi", u"zai",
                                                    u"bu",  u"le",   u"hai", u"hen", u"jiu", u"hui", u"neng",
                                                    u"qu",  u"lai",  u"men", u"gei", u"bei", u"ba",  u"de"};
constexpr std::u16string_view kInitials[] = {u"zh", u"ch", u"sh", u"b", u"p", u"m", u"f", u"d", u"t", u"n", u"l", u"g",
                                             u"k",  u"h",  u"j",  u"q", u"x", u"r", u"z", u"c", u"s", u"y", u"w"};
constexpr std::u16string_view kFinals[] = {u"iang", u"iong", u"uang", u"uai", u"uan", u"iao", u"ian", u"ing", u"ang",
                                           u"eng",  u"ong",  u"ai",   u"an",  u"ao",  u"ei",  u"en",  u"er",  u"ou",
                                           u"ia",   u"ie",   u"in",   u"iu",  u"ua",  u"ui",  u"un",  u"uo",  u"ve",
                                           u"van",  u"vn",   u"ue",   u"a",   u"e",   u"i",   u"o",   u"u",   u"v"};
constexpr std::u16string_view kZeroInitialFinals[] = {u"ang", u"eng", u"ai", u"an", u"ao", u"ei",
                                                      u"en",  u"er",  u"ou", u"a",  u"e",  u"o"};
// Every entry must be a single UTF-16 unit, because the test below accepts only one-unit text and
// looks that unit up here.
constexpr std::u16string_view kTailFunctionChars = u"一不与也了于从他会你再到去又同向和在太她它对将就已很想我把是最有来着给能被要让跟过还都";

// Filters one clash: the flat and retroflex initials do not combine with finals that begin with an
// i or ü sound, so zh + ia is refused while j + ia passes. For other initials any final is
// accepted.
bool is_allowed_initial_final(std::u16string_view initial, std::u16string_view final_text) {
  static constexpr std::u16string_view kFlat[] = {u"zh", u"ch", u"sh", u"r", u"z", u"c", u"s"};
  static constexpr std::u16string_view kFront[] = {u"ia",   u"in",  u"ing", u"iu", u"ie", u"ian", u"iang",
                                                   u"iao", u"iong", u"ue", u"ve", u"van", u"vn"};
  if (std::find(std::begin(kFlat), std::end(kFlat), initial) == std::end(kFlat)) return true;
  return std::find(std::begin(kFront), std::end(kFront), final_text) == std::end(kFront);
}

// Example: he is at index 1 and gets 1980, hai is at index 9 and gets 1930 - 50 = 1880. An
// unlisted syllable gets 1000 less its length, so it ranks below every listed one and shorter ones
// come first.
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

bool is_particle_tail_syllable(std::u16string_view text) {
  const std::u16string t = normalize_lookup_key(text);
  for (std::u16string_view p : {u"de", u"le", u"zhe", u"la", u"ba", u"ma", u"a", u"hao"})
    if (same_text_ascii_ci(t, p)) return true;
  return false;
}

std::int32_t length_of(TkxEngineState& e, const TkxCandidate& c) { return count_text_units(e, trim(c.text)); }

// A dictionary weight replaces the score even when it is lower; code that wants the larger of the
// two takes the maximum itself.
std::int32_t weight_or_score(const TkxCandidate& c) { return c.has_dict_weight ? c.dict_weight : c.score; }

}  // namespace

// Lists syllables the typed tail could grow into, without duplicates and in table order; callers
// here sort the list before cutting it. An empty tail gives an empty list.
TkxStringArray collect_tail_syllable_completions(const std::u16string& tail) {
  TkxStringArray out;
  const std::u16string t = normalize_lookup_key(tail);
  if (t.empty()) return out;
  auto take = [&out](const std::u16string& s) {
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  if (t.size() == 1) {
    for (std::u16string_view s : kCommonSyllables)
      if (starts_with(s, t)) take(std::u16string(s));
    // A single letter stops at the common syllables when it has any: y yields yi, you and yao
    // only. A letter such as a has none there and goes on to the full tables.
    if (!out.empty()) return out;
  }
  for (std::u16string_view initial : kInitials)
    for (std::u16string_view final_text : kFinals) {
      if (!is_allowed_initial_final(initial, final_text)) continue;
      const std::u16string s = std::u16string(initial) + std::u16string(final_text);
      if (starts_with(s, t)) take(s);
    }
  // Matching runs both ways, so the tail ang yields not only ang but also the shorter an and a
  // that it starts with.
  for (std::u16string_view f : kZeroInitialFinals)
    if (starts_with(f, t) || starts_with(t, f)) take(std::u16string(f));
  return out;
}

// Insertion sort that swaps only on a strict "before", so equal entries keep their order. Higher
// priority goes first, then shorter text, then alphabetical order.
void sort_completion_list_by_priority(TkxStringArray& syllables) {
  if (syllables.size() < 2) return;
  const auto before = [](const std::u16string& a, const std::u16string& b) {
    const std::int32_t pa = completion_syllable_priority(a);
    const std::int32_t pb = completion_syllable_priority(b);
    if (pa != pb) return pa > pb;
    if (a.size() != b.size()) return a.size() < b.size();
    return compare_text_ascii_ci(a, b) < 0;
  };
  for (std::size_t k = 1; k < syllables.size(); ++k)
    for (std::size_t at = k; at > 0 && before(syllables[at], syllables[at - 1]); --at)
      std::swap(syllables[at], syllables[at - 1]);
}

void promote_covering_weighted_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void promote_latest_user_choice(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void promote_longest_weighted_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void promote_long_head_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void promote_single_char_tail_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void promote_complete_extension_of_top_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void prefer_weighted_near_duplicate_top(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

namespace {

// Decides whether a complete row is good enough to make promoting its partial pointless: a user
// entry, a path of two or more segments, or a weight or score of at least 4096. The index must be
// the row's current place in the list, since it is used to find the path.
bool is_strong_complete_entry(TkxEngineState& e, const TkxCandidate& c, std::int32_t index) {
  if (c.source == cs_user) return true;
  if (count_path_segments(get_candidate_segment_path(e, c, index)) >= 2) return true;
  const std::int32_t w = c.has_dict_weight ? std::max(c.score, c.dict_weight) : c.score;
  return w >= 4096;
}

// Joins the partial's text with each complete exact entry for its comment and looks for the result
// among the list's complete rows. With 我喜欢 and comment ni, an entry 你 makes 我喜欢你; if that row is
// present and strong, the answer is true. A comment that is not full pinyin, or a missing
// dictionary, gives false, so the partial stays eligible.
bool is_partial_already_completed(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                  const TkxCandidate& partial) {
  TkxEngineState& e = *ctx.engine;
  const std::u16string p = trim(partial.text);
  const std::u16string t = normalize_lookup_key(trim(partial.comment));
  TkxDictionaryProvider* provider = e.dictionary.m_dictionary.get();
  if (p.empty() || t.empty() || !is_full_pinyin_key(e, t) || provider == nullptr) return false;
  TkxCandidateList exact;
  if (!provider->lookup_exact_full_pinyin(t, exact)) return false;
  for (const TkxCandidate& entry : exact) {
    if (!trim(entry.comment).empty()) continue;
    const std::u16string s = p + trim(entry.text);
    // An entry with blank text would rebuild the partial itself, which is no completion.
    if (s == p) continue;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const TkxCandidate& c = list[i];
      if (trim(c.comment).empty() && same_text_ascii_ci(trim(c.text), s) &&
          is_strong_complete_entry(e, c, static_cast<std::int32_t>(i)))
        return true;
    }
  }
  return false;
}

void tail_note(TkxCandidateBuildContext& ctx, const std::u16string& note) {
  TkxEngineState& e = *ctx.engine;
  if (e.settings.m_config.debug_mode) e.last_lookup.m_last_full_path_debug_info += note;
}

// Weight of the part already converted, plus 1000 for a user entry. When the comment is the same
// particle that ends the lookup key, the best exact weight of the head text is used instead of the
// partial's own.
std::int32_t tail_completion_base_weight(TkxCandidateBuildContext& ctx, const TkxCandidate& p) {
  TkxEngineState& e = *ctx.engine;
  const std::int32_t user = p.source == cs_user ? 1000 : 0;
  if (is_particle_tail_syllable(p.comment)) {
    std::u16string particle_key;
    std::u16string particle_char;
    std::u16string head_key;
    if (split_trailing_particle(e, ctx.lookup_key, particle_key, particle_char, head_key) &&
        same_text_ascii_ci(normalize_lookup_key(p.comment), particle_key)) {
      TkxCandidateList exact;
      lookup_exact_full_pinyin_cached(ctx, head_key, exact);
      std::int32_t r = 0;
      for (const TkxCandidate& c : exact)
        if (trim(c.comment).empty() && same_text_ascii_ci(trim(c.text), trim(p.text)))
          r = std::max(r, weight_or_score(c));
      if (r > 0) return r + user;
    }
  }
  // Reached also when the head has no positive exact weight. Negative weights are raised to 0
  // before the user bonus is added.
  return std::max(weight_or_score(p), 0) + user;
}

// Non-particle tails get a flat 880. Particle tails gain with length once the base reaches 80: a
// base of 500 with three units gives 500 + 72 + 160 = 732, against 1380 for a non-particle tail.
// Below 80 a particle adds just 8.
std::int32_t tail_completion_score(TkxCandidateBuildContext& ctx, const TkxCandidate& p) {
  const std::int32_t b = tail_completion_base_weight(ctx, p);
  if (!is_particle_tail_syllable(p.comment)) return b + 880;
  if (b >= 80) return b + 24 * length_of(*ctx.engine, p) + 160;
  return b + 8;
}

// Handles only a one-letter tail. It tries the three highest-priority syllables and the first 16
// entries of each, and returns the first matching function character. For h the syllables are he,
// hai and hen; hui, at 1850, comes fourth and is not tried.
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
      if (count_text_units(*ctx.engine, c) == 1 && single_char_matches_key(*ctx.engine, syllables[i], c, strong) &&
          is_tail_function_char(c))
        return c;
    }
  }
  return {};
}

// True when the tail is one syllable now and at least one further letter keeps it one, meaning the
// user may still be typing it.
bool is_extendable_single_syllable(TkxCandidateBuildContext& ctx, const std::u16string& tail) {
  TkxEngineState& e = *ctx.engine;
  if (split_query_syllables(e, tail, false).size() != 1) return false;
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (split_query_syllables(e, tail + letter, false).size() == 1) return true;
  return false;
}

// Last resort for the final character: it scores single characters across the likely syllables,
// using the preceding path segments as context. An empty result means no character was found or
// the choice was too close.
std::u16string syllable_route_completion(TkxCandidateBuildContext& ctx, const TkxCandidate& p,
                                         const std::u16string& tail) {
  TkxEngineState& e = *ctx.engine;
  TkxStringArray syllables = collect_tail_syllable_completions(p.comment);
  sort_completion_list_by_priority(syllables);
  const std::size_t limit = std::min<std::size_t>(tail.size() <= 1 ? 4 : 6, syllables.size());
  if (syllables.empty() || !is_extendable_single_syllable(ctx, tail)) return {};
  const TkxStringArray segments = split_text(get_candidate_segment_path(e, p, -1), kx_path_separator);
  std::u16string last = segments.empty() ? std::u16string() : trim(segments.back());
  const std::u16string before = segments.size() >= 2 ? trim(segments[segments.size() - 2]) : std::u16string();
  // Without a usable path the whole partial text serves as the left context for the bonus.
  if (last.empty()) last = trim(p.text);
  bool function_mode = false;
  // A first pass over the same syllables only asks whether any function character occurs. If one
  // does, the scoring pass ignores all other characters, however heavy, so this has to be settled
  // before scoring starts.
  for (std::size_t i = 0; i < limit && !function_mode; ++i) {
    TkxCandidateList exact;
    lookup_exact_full_pinyin_cached(ctx, syllables[i], exact);
    for (const TkxCandidate& c : exact) {
      const std::u16string t = trim(c.text);
      if (count_text_units(e, t) == 1 && is_tail_function_char(t)) {
        function_mode = true;
        break;
      }
    }
  }
  TkxDictionaryProvider* provider = e.dictionary.m_dictionary.get();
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
      if (count_text_units(e, t) != 1 || !single_char_matches_key(e, syllables[i], t, strong)) continue;
      const bool function_char = is_tail_function_char(t);
      if (function_mode && !function_char) continue;
      std::int32_t value = c.has_dict_weight ? std::max(c.score, c.dict_weight) : c.score;
      if (strong) value += 120;
      if (function_char) value += 180;
      if (provider != nullptr && !last.empty()) {
        value += provider->get_context_bonus(last, t);
        if (!before.empty()) value += provider->get_context_trigram_bonus(before, last, t);
      }
      // The old best must move to second before it is overwritten. A tie does not replace the
      // best, so the earlier syllable wins, but it does fill second and makes the margin 0.
      if (value > best) {
        second = best;
        best = value;
        chosen = t;
      } else if (value > second) {
        second = value;
      }
    }
  }
  // A one-letter tail needs a lead of 120: 900 against 800 is dropped. The floor on second skips
  // this test when there was no runner-up, and the 64-bit subtraction avoids overflow with very
  // low values. Longer tails accept any lead.
  if (!chosen.empty() && second > -1073741824 && static_cast<std::int64_t>(best) - second < 120 && tail.size() <= 1)
    chosen.clear();
  return chosen;
}

}  // namespace

// Moves a partial above a complete top of at least three units when the top begins with the
// partial's text. Each exit leaves a note in debug mode naming the reason.
void promote_incomplete_tail_completion(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxEngineState& e = *ctx.engine;
  if (list.size() < 2) return tail_note(ctx, u" itail=[skip short]");
  const TkxCandidate& top = list.front();
  if (!trim(top.comment).empty()) return tail_note(ctx, u" itail=[skip top-partial]");
  const std::int32_t u = length_of(e, top);
  if (u < 3) return tail_note(ctx, u" itail=[skip top-units=" + int_to_text(u) + u"]");
  const std::u16string top_text = trim(top.text);
  std::size_t pick = 0;
  std::int32_t pick_units = 0;
  for (std::size_t i = 1; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (trim(c.comment).empty()) continue;
    const std::int32_t d = length_of(e, c);
    // The partial may be at most one unit shorter than the top and must be shorter than the key:
    // for a top of four units, two is too short and three is allowed.
    if (d < 2 || d >= ctx.syllable_count || d < u - 1) continue;
    const std::u16string text = trim(c.text);
    if (top_text.size() < text.size() || !same_text_ascii_ci(top_text.substr(0, text.size()), text)) continue;
    // Index 0 is the top and is never a pick, so 0 doubles as "none yet". The longest partial
    // wins, then the higher score; on a full tie the earlier row stays.
    if (pick != 0 && (d < pick_units || (d == pick_units && c.score <= list[pick].score))) continue;
    // Placed last because it does a dictionary lookup and scans the list, so it runs only for rows
    // that would become the pick.
    if (is_partial_already_completed(ctx, list, c)) continue;
    pick = i;
    pick_units = d;
  }
  if (pick == 0) return tail_note(ctx, u" itail=[skip no-partial]");
  {
    // The guard must be created before the rows move and must outlive the rotate, hence the inner
    // scope. With pick 3, rows 0 1 2 3 become 3 0 1 2, and the others keep their relative order.
    TkxAlignedSegmentPaths aligned(e, list);
    std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(pick),
                list.begin() + static_cast<std::ptrdiff_t>(pick) + 1);
  }
  tail_note(ctx, u" itail=[promote text=" + trim(list.front().text) + u" comment=" + trim(list.front().comment) + u"]");
}

// Adds a complete candidate built from the best partial that lacks exactly one syllable. The list
// is left alone when there is no such partial or no character can be chosen.
void ensure_short_exact_tail_completion_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxEngineState& e = *ctx.engine;
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < 3) return;
  const TkxCandidate* base = nullptr;
  for (const TkxCandidate& c : list) {
    if (trim(c.comment).empty()) continue;
    const std::int32_t a = length_of(e, c);
    // For a key of four syllables the partial must have three units and its comment must count as
    // one syllable. Two units is the minimum, which agrees with the early exit below three
    // syllables.
    if (a < 2 || n != a + 1 || count_key_syllables(e, normalize_lookup_key(c.comment), false) != 1) continue;
    if (base == nullptr || c.score > base->score) base = &c;
  }
  if (base == nullptr) return;
  const TkxCandidate p = *base;
  const std::u16string tail = normalize_lookup_key(p.comment);
  std::u16string chosen;
  if (e.dictionary.m_dictionary) {
    TkxCandidateList exact;
    lookup_exact_full_pinyin_cached(ctx, tail, exact);
    std::int32_t best_score = 0;
    bool have = false;
    for (const TkxCandidate& c : exact) {
      const std::u16string t = trim(c.text);
      bool strong = false;
      if (count_text_units(e, t) != 1 || !single_char_matches_key(e, tail, t, strong)) continue;
      // A strong match ends the search at once, even after a higher-scored weak one. Otherwise the
      // best score wins, and the have flag lets a first match with a score of 0 or less be taken.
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
  // The order matters: the exact reading of the tail comes first, then a function character for a
  // one-letter tail, then the scored route. Each step runs only if the previous one found nothing.
  if (chosen.empty()) chosen = pick_function_char_completion(ctx, p.comment);
  if (chosen.empty()) chosen = syllable_route_completion(ctx, p, tail);
  if (chosen.empty()) return;
  TkxCandidate completed;
  completed.text = trim(p.text) + chosen;
  completed.score = tail_completion_score(ctx, p);
  completed.source = p.source;
  // The comment is left unset, which marks the row as complete. The stored weight is the plain
  // base, without the tail bonus that the score includes.
  completed.has_dict_weight = true;
  completed.dict_weight = tail_completion_base_weight(ctx, p);
  std::u16string path = get_candidate_segment_path(e, p, -1);
  // A partial without a recorded path counts as one segment, so the new path still has the chosen
  // character as its own last segment.
  if (path.empty()) path = trim(p.text);
  path += kx_path_separator;
  path += chosen;
  remember_candidate_segment_path(e, completed.text, std::u16string(), path, completed.score);
  // Created while the list still has its old rows, and alive until after the merge and the sort,
  // since both can change which row sits where.
  TkxAlignedSegmentPaths aligned(e, list);
  list = merge_candidate_lists(e, list, TkxCandidateList{completed}, 0);
  sort_candidates_lightweight(ctx, list);
}

}  // namespace kx
