/*
 * Prunes full-length readings of the lookup key from the candidate list when the dictionary gives
 * them no support as words. The filter first fills a TkxSelfDropRun with anchors and self words,
 * then judges each row against it; the run must be complete before the judging starts, because a
 * later row can condemn or excuse an earlier one. Shape tests pair the characters of a text with
 * the syllables of the key and look up spans of both, while path tests work on the segments of the
 * stored or inferred path. The drop rules and their exemptions are tried in a fixed order, so
 * moving one changes which rows survive.
 */
#include "engine/finishing/kx_finishing_self_drop.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

// A lone segment from this set does not count as loose in a path, and such a character may close a
// two-plus-one reading even when its match with the syllable is not strong.
constexpr std::u16string_view kx_function_chars =
    u"不与且也了于仍从他会你全再别却只可向吧和在多大太她好如对将小少就已并很想我才把挺新无是更最未极没的真给老而能被要让超较还都非高";
// Not a subset of the set above: 先, 又 and 第 are only here, while 他, 好 and 大 are only there. A
// character meant for both uses has to be added to both.
constexpr std::u16string_view kx_head_function_chars =
    u"不与也了于仍从会先全再别又只可向和在多太对将少就很想才把挺无是更最未没的真第给能被要让超较还都非高";
constexpr std::u16string_view kx_first_second_person_chars = u"你您我";
constexpr std::u16string_view kx_locality_chars = u"上下中内前后处外旁时边里间面";
// 了, 的 and 吧 are in kx_function_chars as well, so a particle ending can pass as a function
// character in the tests that use only that set.
constexpr std::u16string_view kx_particle_chars = u"了吗吧呀呢啊啦嘛地得的着过";
constexpr std::u16string_view kx_numeral_chars = u"一七三两九二五八六十四";
constexpr std::u16string_view kx_measure_chars = u"个列字层条次步段点种章类节行轮页项";
constexpr std::u16string_view kx_pronoun_chars = u"他你俺咱她它您我";
constexpr std::u16string_view kx_conjunction_chars = u"与同和跟";
constexpr char16_t kx_ordinal_prefix = u'\u7b2c';  // 第

bool is_head_function_char(const std::u16string& ch) {
  return one_unit_of(ch, kx_head_function_chars) || one_unit_of(ch, kx_first_second_person_chars);
}
bool is_particle_or_function_char(const std::u16string& ch) {
  return one_unit_of(ch, kx_particle_chars) || one_unit_of(ch, kx_function_chars);
}

TkxDictionaryProvider* provider(TkxCandidateBuildContext& ctx) { return ctx.provider(); }

TkxStringArray chars_of(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return key_reading(ctx).split_text_units(trim(text));
}
std::int32_t char_count(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return key_reading(ctx).count_text_units(trim(text));
}

// Gives an empty string, not a shortened key, when the range runs past the end: with four
// syllables, start 2 and n 3 yield nothing. Callers rely on this, since a truncated key could
// match a shorter word.
std::u16string span(const TkxStringArray& s, std::size_t start, std::size_t n) {
  std::u16string key;
  for (std::size_t i = start; i < start + n && i < s.size(); ++i) key += s[i];
  return start + n <= s.size() ? key : std::u16string();
}

bool matches(TkxCandidateBuildContext& ctx, const std::u16string& syllable, const std::u16string& ch, bool& strong) {
  // Cleared before the call so that a caller never reads a leftover value from an earlier match.
  strong = false;
  return key_reading(ctx).single_char_matches_key(syllable, ch, strong);
}
bool matches(TkxCandidateBuildContext& ctx, const std::u16string& syllable, const std::u16string& ch) {
  bool strong = false;
  return matches(ctx, syllable, ch, strong);
}

// Presence is enough here; neither weight nor source is looked at, unlike in
// is_supported_pair_word and the strict form of exact_span_entry_exists.
bool exact_list_has_text(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text) {
  TkxCandidateList list;
  if (!lookup_exact_full_pinyin_cached(ctx, key, list)) return false;
  for (const TkxCandidate& c : list)
    if (c.is_complete() && same_text_ascii_ci(trim_view(c.text), trim_view(text))) return true;
  return false;
}

// The candidate's segments, trimmed.
std::vector<std::u16string> segments_of(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  const std::u16string path = candidate_segment_path_or_inferred(ctx, c);
  std::vector<std::u16string> out;
  // No segments gives an empty vector, which the path tests below treat as having none of the
  // shapes they look for.
  if (count_path_segments(path) == 0) return out;
  for (const std::u16string& s : split_text(trim_view(path), kx_path_separator)) out.push_back(trim(s));
  return out;
}

bool is_short_three_pair_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return c.is_complete() && ranking_services(ctx).is_short_three_exact_pair_text(ctx.lookup_key, trim(c.text));
}

// A text is backed when some longer complete word found under the key as a prefix starts with it.
// On a two-syllable key, 你好 is backed by an entry such as 你好吗.
bool is_head_of_longer_prefix_word(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  if (!provider(ctx) || ctx.lookup_key.empty() || !c.is_complete()) return false;
  const std::u16string text = trim(c.text);
  const std::int32_t syl = ctx.syllable_count;
  if (text.empty() || char_count(ctx, text) != syl) return false;
  TkxCandidateList list;
  if (!lookup_prefix_candidates_cached(ctx, ctx.lookup_key, list)) return false;
  for (const TkxCandidate& e : list) {
    if (!e.is_complete()) continue;
    const TkxStringArray chars = chars_of(ctx, e.text);
    // Entries of the same length are skipped, as the text would otherwise vouch for itself. The
    // check also keeps the loop below within the bounds of chars.
    if (static_cast<std::int32_t>(chars.size()) <= syl) continue;
    std::u16string head;
    for (std::int32_t i = 0; i < syl; ++i) head += chars[static_cast<std::size_t>(i)];
    if (same_text_ascii_ci(head, text)) return true;
  }
  return false;
}

// The provider is used without a null test, so callers check it first. A base entry passes
// whatever its weight; otherwise the text must turn up among the first scan entries of the key's
// exact list.
bool is_supported_pair_word(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text,
                            std::int32_t minimum, std::size_t scan) {
  if (key.empty() || text.empty() || char_count(ctx, text) != 2) return false;
  if (provider(ctx)->is_base_entry(key, text)) return true;
  TkxCandidateList list;
  if (!lookup_exact_full_pinyin_cached(ctx, key, list)) return false;
  for (std::size_t i = 0; i < list.size() && i < scan; ++i) {
    const TkxCandidate& e = list[i];
    if (!e.is_complete() || !same_text_ascii_ci(trim_view(e.text), text)) continue;
    // The first entry with the same text settles the answer, so a heavier duplicate further down
    // is not consulted.
    return e.source == cs_user || e.weight() >= minimum;
  }
  return false;
}

// The candidate's characters when it is complete with n characters on a key
// of exactly n syllables.
bool split_against_key(TkxCandidateBuildContext& ctx, const TkxCandidate& c, std::size_t n, TkxStringArray& u,
                       TkxStringArray& s) {
  if (!c.is_complete()) return false;
  u = chars_of(ctx, c.text);
  s = key_reading(ctx).normalized_syllables(ctx.lookup_key);
  // Equal lengths are what make u[i] and s[i] a pair; callers index both arrays only after this
  // returns true.
  return u.size() == n && s.size() == n;
}

bool is_two_plus_one_with_supported_pair(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  // Collected pair texts pass before the provider and syllable checks, so this can be true without
  // any dictionary lookup.
  if (is_collected_three_syllable_pair_text(ctx, trim(c.text))) return true;
  TkxStringArray u, s;
  if (!provider(ctx) || ctx.syllable_count != 3 || !split_against_key(ctx, c, 3, u, s)) return false;
  bool strong = false;
  // The pair needs a base entry, a user entry or a weight of 520 within the first 24 entries. The
  // third character must then match its syllable, and a match that is not strong counts only for a
  // function or locality character.
  return is_supported_pair_word(ctx, s[0] + s[1], u[0] + u[1], 520, 24) && matches(ctx, s[2], u[2], strong) &&
         (strong || one_unit_of(u[2], kx_function_chars) || one_unit_of(u[2], kx_locality_chars));
}

// Accepts one plus two plus one characters, as in 很快乐的: 很 read as hen, 快乐 under kuaile with a
// weight of 360 or more, and 的 read as de. A syllable count of 5 passes the first check, but the
// key must still normalize to four syllables.
bool is_function_head_pair_particle(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  TkxStringArray u, s;
  if (!provider(ctx) || ctx.syllable_count < 4 || ctx.syllable_count > 5 || !split_against_key(ctx, c, 4, u, s))
    return false;
  return is_head_function_char(u[0]) && matches(ctx, s[0], u[0]) &&
         is_supported_pair_word(ctx, s[1] + s[2], u[1] + u[2], 360, 32) && matches(ctx, s[3], u[3]) &&
         one_unit_of(u[3], kx_particle_chars);
}

// Unlike its two-plus-one counterpart, a match here is evidence for dropping the candidate, not
// for keeping it. The pair therefore needs only to exist, with no minimum weight.
bool is_one_plus_two_with_supported_pair(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  TkxStringArray u, s;
  if (!provider(ctx) || ctx.syllable_count != 3 || !split_against_key(ctx, c, 3, u, s)) return false;
  return matches(ctx, s[0], u[0]) &&
         (provider(ctx)->is_base_entry(s[1] + s[2], u[1] + u[2]) || exact_list_has_text(ctx, s[1] + s[2], u[1] + u[2]));
}

// In 我跟你好 on wogennihao, 我 and 跟 are matched one by one and 你好 is looked up under nihao. The lower
// limit of 4 syllables leaves at least two characters for that remaining word.
bool is_pronoun_conjunction_word(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  const std::int32_t syl = ctx.syllable_count;
  TkxStringArray u, s;
  if (!provider(ctx) || syl < 4 || syl > 6 || !split_against_key(ctx, c, static_cast<std::size_t>(syl), u, s))
    return false;
  if (!one_unit_of(u[0], kx_pronoun_chars) || !one_unit_of(u[1], kx_conjunction_chars)) return false;
  if (!matches(ctx, s[0], u[0]) || !matches(ctx, s[1], u[1])) return false;
  std::u16string rest, rest_key;
  for (std::size_t i = 2; i < u.size(); ++i) {
    rest += u[i];
    rest_key += s[i];
  }
  return provider(ctx)->is_base_entry(rest_key, rest) || provider(ctx)->is_user_entry(rest_key, rest) ||
         exact_list_has_text(ctx, rest_key, rest);
}

// --- Path tests --------------------------------------------------------------------

bool path_has_word_segment(TkxCandidateBuildContext& ctx, const std::vector<std::u16string>& seg) {
  // A path of one segment gives false even if that segment is a word, so the test speaks only for
  // texts put together from several segments.
  if (seg.size() < 2) return false;
  for (const std::u16string& s : seg)
    if (char_count(ctx, s) >= 2) return true;
  return false;
}

bool is_ordinal_text(TkxCandidateBuildContext& ctx, const std::u16string& t) {
  // The length test comes first, which also ensures that front() is not called on an empty text.
  return char_count(ctx, t) >= 2 && t.front() == kx_ordinal_prefix;
}
bool is_numeral_measure_text(TkxCandidateBuildContext& ctx, const std::u16string& t) {
  const TkxStringArray u = chars_of(ctx, t);
  return u.size() == 2 && one_unit_of(u[0], kx_numeral_chars) && one_unit_of(u[1], kx_measure_chars);
}

// Tells whether segment i belongs to a counting phrase. In 一|个 the numeral is accepted by looking
// ahead and the measure by looking back; in 第|一个 the bare prefix is accepted because a numeral and
// a measure follow in one segment.
bool is_numeral_measure_segment(TkxCandidateBuildContext& ctx, const std::vector<std::u16string>& seg, std::size_t i) {
  if (i >= seg.size()) return false;
  const bool last = i + 1 == seg.size();
  if (!last && one_unit_of(seg[i], kx_numeral_chars) && one_unit_of(seg[i + 1], kx_measure_chars)) return true;
  // A measure is accepted only as the last segment, after either a numeral or an ordinal text such
  // as 第一.
  if (last && i > 0 && one_unit_of(seg[i], kx_measure_chars))
    return one_unit_of(seg[i - 1], kx_numeral_chars) || is_ordinal_text(ctx, seg[i - 1]);
  if (i == 0 && seg[0] == std::u16string(1, kx_ordinal_prefix) && seg.size() > 1)
    return is_numeral_measure_text(ctx, seg[1]);
  return false;
}

// Looks for a single character that no rule explains. In 天气|热 the 热 is loose, while in 在|家里 the 在
// is a function character and passes. Keys of more than four syllables are never reported as
// loose.
bool path_has_loose_single_char(TkxCandidateBuildContext& ctx, const std::vector<std::u16string>& seg) {
  if (ctx.syllable_count > 4 || seg.size() < 2) return false;
  for (std::size_t i = 0; i < seg.size(); ++i) {
    if (char_count(ctx, seg[i]) != 1) continue;
    if (is_numeral_measure_segment(ctx, seg, i) || one_unit_of(seg[i], kx_function_chars)) continue;
    // Locality characters are excused only at the end of the path, as in a noun followed by 里.
    if (i + 1 == seg.size() && one_unit_of(seg[i], kx_locality_chars)) continue;
    return true;
  }
  return false;
}

bool two_segments(TkxCandidateBuildContext& ctx, const TkxCandidate& c, const std::vector<std::u16string>& seg,
                  std::int32_t first, std::int32_t second) {
  return ctx.syllable_count == 3 && c.is_complete() && seg.size() == 2 && char_count(ctx, seg[0]) == first &&
         char_count(ctx, seg[1]) == second;
}
bool has_one_plus_two_path(TkxCandidateBuildContext& ctx, const TkxCandidate& c,
                           const std::vector<std::u16string>& seg) {
  return two_segments(ctx, c, seg, 1, 2);
}
bool has_function_head_one_plus_two_path(TkxCandidateBuildContext& ctx, const TkxCandidate& c,
                                         const std::vector<std::u16string>& seg) {
  return has_one_plus_two_path(ctx, c, seg) && is_head_function_char(seg[0]);
}
// 天气|热 has this shape, but 吃饭|了 does not, because its last segment is a particle.
bool has_two_plus_one_non_particle_path(TkxCandidateBuildContext& ctx, const TkxCandidate& c,
                                        const std::vector<std::u16string>& seg) {
  return two_segments(ctx, c, seg, 2, 1) && !one_unit_of(seg[1], kx_particle_chars);
}
bool has_ordinal_measure_path(TkxCandidateBuildContext& ctx, const TkxCandidate& c,
                              const std::vector<std::u16string>& seg) {
  return ctx.syllable_count == 3 && c.is_complete() && seg.size() == 2 && is_ordinal_text(ctx, seg[0]) &&
         one_unit_of(seg[1], kx_measure_chars);
}
bool path_ends_in_particle(TkxCandidateBuildContext& ctx, const TkxCandidate& c,
                           const std::vector<std::u16string>& seg) {
  return c.is_complete() && seg.size() >= 2 && char_count(ctx, seg.back()) == 1 &&
         one_unit_of(seg.back(), kx_particle_chars);
}

// The strict form wants proof of a real word: a user entry or a positive dictionary weight. The
// loose form accepts a complete entry of the right text and length with no weight at all.
bool exact_span_entry_exists(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text,
                             std::int32_t n, bool strict) {
  if (key.empty() || text.empty() || n <= 0) return false;
  TkxCandidateList list;
  if (!lookup_exact_full_pinyin_cached(ctx, key, list)) return false;
  for (const TkxCandidate& e : list) {
    if (!e.is_complete() || !same_text_ascii_ci(trim_view(e.text), text) || char_count(ctx, e.text) != n) continue;
    if (!strict || e.source == cs_user || (e.has_dict_weight && e.dict_weight > 0)) return true;
  }
  return false;
}

// Finds a three-character segment that nothing supports as a whole although its parts exist. In
// 中国人|好 the segment is loose when zhongguoren has no weighted or user entry, 中国 is listed under
// zhongguo and 人 can be read as ren.
bool has_loose_three_char_segment(TkxCandidateBuildContext& ctx, const TkxCandidate& c,
                                  const std::vector<std::u16string>& seg) {
  if (!provider(ctx) || !is_full_length_complete(ctx, c) || seg.size() < 2) return false;
  const TkxStringArray s = key_reading(ctx).normalized_syllables(ctx.lookup_key);
  if (static_cast<std::int32_t>(s.size()) != ctx.syllable_count) return false;
  // Index of the first syllable of the current segment; it advances by the segment's character
  // count, one syllable for each character.
  std::size_t a = 0;
  for (const std::u16string& segment : seg) {
    const std::size_t n = static_cast<std::size_t>(char_count(ctx, segment));
    if (n == 0) continue;
    // A path with more characters than the key has syllables cannot be lined up with it, so no
    // verdict is given.
    if (a + n > s.size()) return false;
    if (n == 3) {
      const std::u16string k = span(s, a, 3);
      const TkxStringArray u = chars_of(ctx, segment);
      if (!k.empty() && !provider(ctx)->is_user_entry(k, segment) &&
          !exact_span_entry_exists(ctx, k, segment, 3, true) && u.size() == 3 && !is_particle_or_function_char(u[2]) &&
          exact_span_entry_exists(ctx, span(s, a, 2), u[0] + u[1], 2, false) &&
          (provider(ctx)->single_char_matches_pinyin(span(s, a + 2, 1), u[2]) ||
           exact_span_entry_exists(ctx, span(s, a + 2, 1), u[2], 1, false)))
        return true;
    }
    a += n;
  }
  return false;
}

// The row's source alone is not enough: the entry must still be in the user store for this key and
// not be suppressed. The provider must be non-null.
bool is_live_user_word(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  const std::u16string text = trim(c.text);
  return c.source == cs_user && provider(ctx)->is_user_entry(ctx.lookup_key, text) &&
         !provider(ctx)->should_suppress_exact_query_learning(ctx.lookup_key, text);
}

// With no self word the maximum stays INT32_MIN and passes the weight check, which is why the
// filter tests has_self_word before asking. A self word from the user sets it to INT32_MAX and so
// ends the excuse.
bool is_word_plus_trailing_char(TkxCandidateBuildContext& ctx, const TkxSelfDropRun& run,
                                const std::vector<std::u16string>& seg) {
  if (run.max_self_word_weight >= 300 || seg.size() < 2) return false;
  bool word_before = false;
  for (std::size_t i = 0; i + 1 < seg.size(); ++i)
    if (char_count(ctx, seg[i]) >= 2) word_before = true;
  return word_before && char_count(ctx, seg.back()) == 1;
}

}  // namespace

std::u16string candidate_segment_path_or_inferred(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  std::u16string path = ranking_services(ctx).get_candidate_segment_path(c, -1);
  // A stored path of nothing but blanks counts as missing and leads to inference, whose score and
  // segment count are discarded.
  if (!trim_view(path).empty()) return path;
  std::int32_t score = 0, segments = 0;
  return ranking_services(ctx).infer_segment_path_for_query_text_with_score(ctx.lookup_key, trim(c.text), score,
                                                                            segments, false);
}

// Only the text of the candidate matters here; its source and weight play no part, so a composed
// row passes if the key's exact list also holds that text.
bool is_exact_word_of_key(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  const std::u16string text = trim(c.text);
  if (!provider(ctx) || text.empty()) return false;
  if (provider(ctx)->is_base_entry(ctx.lookup_key, text)) return true;
  TkxCandidateList list;
  if (!lookup_exact_candidates_cached(ctx, ctx.lookup_key, list)) return false;
  for (const TkxCandidate& e : list)
    if (e.is_complete() && same_text_ascii_ci(trim_view(e.text), text)) return true;
  return false;
}

bool is_trusted_exact_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  if (!provider(ctx) || ctx.lookup_key.empty() || !is_full_length_complete(ctx, c)) return false;
  if (provider(ctx)->is_base_entry(ctx.lookup_key, trim(c.text))) return true;
  // The weight alone does not suffice, since a composed row may carry one too; the key's exact
  // words must hold the text as well.
  if (c.source == cs_rule && c.has_dict_weight && c.dict_weight >= 160 && is_exact_word_of_key(ctx, c)) return true;
  return is_live_user_word(ctx, c);
}

bool is_self_word_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  // Comes before the evidence tests, so a row composed character by character is no self word even
  // when the dictionary holds its text.
  if (!is_full_length_complete(ctx, c) || ranking_services(ctx).is_char_composed_candidate(ctx.lookup_key, c))
    return false;
  if (is_trusted_exact_candidate(ctx, c) || is_head_of_longer_prefix_word(ctx, c) ||
      is_two_plus_one_with_supported_pair(ctx, c) || is_short_three_pair_candidate(ctx, c) ||
      is_pronoun_conjunction_word(ctx, c) || is_function_head_pair_particle(ctx, c))
    return true;
  const std::vector<std::u16string> seg = segments_of(ctx, c);
  // Without direct evidence, a weighted row still counts if its path contains a word and no loose
  // character, as 在|家里 does.
  return c.has_dict_weight && path_has_word_segment(ctx, seg) && !path_has_loose_single_char(ctx, seg);
}

// The first rule that applies decides. Early drops for split shapes come before the exemptions for
// self words, so being in self_word_texts does not protect a row from the one-plus-two or anchor
// rules.
bool is_self_drop_target(TkxCandidateBuildContext& ctx, const TkxSelfDropRun& run, const TkxCandidate& c) {
  const bool f = is_full_length_complete(ctx, c);
  const bool t = is_trusted_exact_candidate(ctx, c);
  const std::u16string text = trim(c.text);
  const bool p = is_collected_three_syllable_pair_text(ctx, text);
  const std::vector<std::u16string> seg = segments_of(ctx, c);
  // Stands ahead of the exemptions below, so a two-plus-one path outside the collected pairs and
  // ordinals is a target even if a later rule would have kept it.
  if (ctx.syllable_count == 3 && f && !t && has_two_plus_one_non_particle_path(ctx, c, seg) && !p &&
      !has_ordinal_measure_path(ctx, c, seg))
    return true;
  if (f && is_short_three_pair_candidate(ctx, c)) return false;
  if (f && is_pronoun_conjunction_word(ctx, c)) return false;
  if (f && !t && (has_one_plus_two_path(ctx, c, seg) || is_one_plus_two_with_supported_pair(ctx, c)) && !p) return true;
  // Once the key has a supported word, unsupported readings outside the anchor texts go. A
  // particle ending is tolerated up to an anchor weight of 1599; from 1600 on, or beside a live
  // user word, it no longer helps.
  if (f && !t && run.has_anchor && run.anchor_texts.count(text) == 0 && !is_two_plus_one_with_supported_pair(ctx, c) &&
      !is_function_head_pair_particle(ctx, c) && (!path_ends_in_particle(ctx, c, seg) || run.max_anchor_weight >= 1600))
    return true;
  if (f && c.source == cs_rule && c.has_dict_weight && path_has_word_segment(ctx, seg) &&
      !path_has_loose_single_char(ctx, seg))
    return false;
  if (!f || run.self_word_texts.count(text) > 0 || is_two_plus_one_with_supported_pair(ctx, c) ||
      is_function_head_pair_particle(ctx, c))
    return false;
  if (!t && path_has_loose_single_char(ctx, seg)) return true;
  // A user row whose backing is gone falls here when it is composed character by character, or
  // when its weight is at most 8 and the key's exact list lacks it. A weight of 9 escapes the
  // second condition.
  if (c.source == cs_user && !t &&
      (ranking_services(ctx).is_char_composed_candidate(ctx.lookup_key, c) ||
       (c.has_dict_weight && c.dict_weight <= 8 && !is_exact_word_of_key(ctx, c))))
    return true;
  // What is left concerns rule rows only. Exact words stay, rows without weight go, and weighted
  // rows stay if their path holds a word.
  if (c.source != cs_rule) return false;
  if (is_exact_word_of_key(ctx, c)) return false;
  if (!c.has_dict_weight) return true;
  if (path_has_word_segment(ctx, seg)) return false;
  return true;
}

// For full-pinyin keys of 2..5 syllables with a multi-syllable parse,
// full-length complete drop targets go (a word plus one trailing character
// stays beside self words weighing under 300), the rest keep their order and
// their m_candidate_segment_paths entries; in debug mode
// " selfdrop=[n=.. top=..]" notes the drops.
void apply_self_drop_filter(TkxCandidateBuildContext& ctx) {
  const TkxKeyReading reading = key_reading(ctx);
  TkxCandidateList& list = ctx.candidate_list();
  const std::int32_t syl = ctx.syllable_count;
  if (list.empty() || !ctx.multi_syllable || !reading.is_full_pinyin_key(ctx.lookup_key) || syl < 2 || syl > 5) return;
  TkxSelfDropRun run;

  // Phase 1: anchors from the whole key's exact words.
  TkxCandidateList exact;
  // The exact words are read separately because an anchor counts even when it is not among the
  // rows of the list.
  if (provider(ctx) && lookup_exact_candidates_cached(ctx, ctx.lookup_key, exact)) {
    for (const TkxCandidate& c : exact) {
      const std::u16string text = trim(c.text);
      if (!c.is_complete() || text.empty() || char_count(ctx, text) != syl) continue;
      const bool live_user = c.source == cs_user && is_live_user_word(ctx, c);
      // The same bar as is_trusted_exact_candidate, without the search for the text, since these
      // entries already come from the key's exact list.
      const bool trusted = provider(ctx)->is_base_entry(ctx.lookup_key, text) ||
                           (c.source == cs_rule && c.has_dict_weight && c.dict_weight >= 160) || live_user;
      if (!trusted) continue;
      run.anchor_texts.insert(text);
      run.has_anchor = true;
      // A live user word lifts the maximum to the limit, so it always reaches the 1600 at which
      // particle endings stop being spared.
      if (live_user)
        run.max_anchor_weight = INT32_MAX;
      else
        run.max_anchor_weight = std::max(run.max_anchor_weight, c.has_dict_weight ? c.dict_weight : c.score);
    }
  }

  // Phase 2: anchors and self words of the list.
  for (const TkxCandidate& c : list) {
    if (is_full_length_complete(ctx, c) && is_trusted_exact_candidate(ctx, c)) {
      run.anchor_texts.insert(trim(c.text));
      run.has_anchor = true;
      if (is_live_user_word(ctx, c))
        run.max_anchor_weight = INT32_MAX;
      else if (c.dict_weight > run.max_anchor_weight)
        run.max_anchor_weight = c.dict_weight;
      else if (!c.has_dict_weight)
        run.max_anchor_weight = std::max(run.max_anchor_weight, c.score);
    }
    // Separate from the anchor test: one row can be both, and a self word need not be an anchor.
    if (is_self_word_candidate(ctx, c)) {
      run.self_word_texts.insert(trim(c.text));
      run.has_self_word = true;
      // Remembered for the whole run, because it later removes two-plus-one rows that a light self
      // word would otherwise excuse.
      if (has_function_head_one_plus_two_path(ctx, c, segments_of(ctx, c))) run.has_function_head_self_word = true;
      // After a user self word the maximum stays at INT32_MAX, as std::max keeps it for the rows
      // that follow.
      run.max_self_word_weight = c.source == cs_user ? INT32_MAX : std::max(run.max_self_word_weight, c.dict_weight);
    }
  }

  // Phase 3: the filter; kept rows move up with their paths.
  const TkxEngineConfig& config = ctx.mode();
  const bool fuzzy = config.fuzzy_pinyin_active();
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  const std::size_t old_path_count = paths.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    const std::vector<std::u16string> seg = segments_of(ctx, c);
    bool keep;
    // Fuzzy rows are settled before any drop rule. The row must have a real fuzzy cost and some
    // backing: a user source, a weighted rule or a word in its path.
    if (fuzzy && c.fuzzy_cost > 0 && is_full_length_complete(ctx, c) &&
        (c.source == cs_user || (c.source == cs_rule && c.has_dict_weight) || path_has_word_segment(ctx, seg))) {
      keep = true;
    } else if (is_self_drop_target(ctx, run, c) && (!run.has_self_word || !is_word_plus_trailing_char(ctx, run, seg))) {
      keep = false;
    } else if (has_loose_three_char_segment(ctx, c, seg) && !is_collected_three_syllable_pair_text(ctx, trim(c.text))) {
      keep = false;
    } else if (run.has_function_head_self_word && has_two_plus_one_non_particle_path(ctx, c, seg) &&
               !is_collected_three_syllable_pair_text(ctx, trim(c.text)) && !has_ordinal_measure_path(ctx, c, seg)) {
      // Reached by two-plus-one rows that were excused beside a light self word. With 在|家里 of
      // weight 200 in the list, 再加|力 passes the first test and goes here.
      keep = false;
    } else {
      keep = true;
    }
    if (!keep) continue;
    // Until the first drop kept equals i, so nothing is moved onto itself. The tests above read c,
    // a reference into list[i], and therefore have to finish before the move.
    if (kept != i) {
      list[kept] = std::move(list[i]);
      // The path list may be shorter than the candidate list. A row that had no path takes an
      // empty one, so it does not inherit the path of a dropped row.
      if (kept < old_path_count) paths[kept] = i < old_path_count ? std::move(paths[i]) : std::u16string();
    }
    ++kept;
  }
  const std::size_t dropped = list.size() - kept;
  // With no drops no row has moved either, so list, paths and debug text are left as they were.
  if (dropped == 0) return;
  list.resize(kept);
  // A path list already shorter than the kept rows is not padded.
  if (paths.size() > kept) paths.resize(kept);
  // Runs after the resize, so top names the first surviving row and is empty when none survived.
  if (config.debug_mode)
    ctx.last_lookup().m_last_full_path_debug_info += u" selfdrop=[n=" +
                                                     int_to_text(static_cast<std::int64_t>(dropped)) + u" top=" +
                                                     (list.empty() ? std::u16string() : trim(list.front().text)) + u"]";
}

}  // namespace kx
