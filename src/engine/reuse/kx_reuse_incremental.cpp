/*
 * Makes candidates for the current key out of what the previous key or the session already found.
 * A candidate's comment holds the pinyin its text does not cover yet, and most paths here work on
 * it: they either carry a row over with its comment brought up to date, or finish its text with an
 * exact word for the last syllables. The stable tail and the directional path can start from
 * remembered session paths instead. The public functions clear their outputs before they read
 * their sources and return true only when they filled them, so an output must never be one of the
 * context's previous lists.
 */
#include "engine/reuse/kx_reuse_incremental.h"

#include <algorithm>
#include <climits>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/spans/kx_spans_head_chars.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/repairs/kx_repairs_ranked_path.h"
#include "engine/kit/kx_kit_reuse_support.h"
#include "engine/repairs/kx_repairs_safe_fragment.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

namespace {

// The size as a signed number, so that differences such as total - n may go below zero instead of
// wrapping.
std::int32_t syllable_total(const TkxPinyinParseResult& s) { return static_cast<std::int32_t>(s.size()); }

// Normalized syllables from start to the end, concatenated.
std::u16string join_rest(const TkxPinyinParseResult& s, std::int32_t start) {
  // Callers keep start at or below the syllable count. At equality zero syllables are asked for,
  // and they read the empty result as "no tail left".
  return join_syllable_keys(s, start, syllable_total(s) - start);
}

// Counts text units, not UTF-16 code units, so a character outside the basic plane is not cut in
// half by a plain substr. A count beyond the text returns the whole text.
std::u16string first_units(const TkxKeyReading& reading, const std::u16string& text, std::int32_t count) {
  const TkxStringArray units = reading.split_text_units(text);
  std::u16string out;
  for (std::int32_t i = 0; i < count && i < static_cast<std::int32_t>(units.size()); ++i)
    out += units[static_cast<std::size_t>(i)];
  return out;
}

std::u16string last_unit(const TkxKeyReading& reading, const std::u16string& text) {
  const TkxStringArray units = reading.split_text_units(text);
  return units.empty() ? std::u16string() : units.back();
}

// The duplicate test of the list builders. Only the rows are trimmed and normalized here, so the
// caller must pass a trimmed text and a normalized comment; otherwise a duplicate goes unnoticed.
bool holds_text_and_comment(const TkxCandidateList& list, const std::u16string& text, const std::u16string& comment) {
  for (const TkxCandidate& c : list)
    if (same_text_ascii_ci(trim_view(c.text), text) && same_text_ascii_ci(normalized_comment(c), comment)) return true;
  return false;
}

// --- Incremental tail reuse ---------------------------------------------------

// The common entry of the tail reuse paths: previous candidates, a
// one-letter full-pinyin extension and its syllables.
bool tail_reuse_entry(TkxCandidateBuildContext& ctx, TkxPinyinParseResult& syllables) {
  // On false, syllables may be unfilled: it is set only after the key has proved to be full
  // pinyin. Callers therefore test the result before they look at the syllables.
  if (ctx.previous_candidates.empty() || !is_one_letter_extension(ctx)) return false;
  const std::u16string key = reuse_query_key(ctx);
  if (!key_reading(ctx).is_full_pinyin_key(key)) return false;
  syllables = key_reading(ctx).split_syllables(key, false);
  return !syllables.empty();
}

// A previous partial candidate whose characters cover every syllable but
// the last, whose comment the last syllable now completes.
bool is_finished_head(const TkxKeyReading& reading, const TkxCandidate& c, const TkxPinyinParseResult& syllables) {
  // For example, the key jintiany left 今天 with the comment y. After the letter i the last syllable
  // is yi, which starts with y, and 2 characters equal 3 syllables minus 1, so 今天 is a finished
  // head that lacks just the character for yi.
  const std::u16string text = trim(c.text);
  const std::u16string comment = normalized_comment(c);
  if (text.empty() || comment.empty()) return false;
  if (reading.count_text_units(text) != syllable_total(syllables) - 1) return false;
  return starts_with_ci(normalize_lookup_key(syllables.back().text), comment);
}

// --- Partial reuse --------------------------------------------------------------

// The format of m_short_phrase_key is composition U+0000 key U+0000 tail.
// The rejected split-particle texts belong to the previous key when that key
// is the key field, so the test looks for the previous key between the two
// U+0000 separators (a key enclosed in U+0001 never occurs in this field).
bool is_rejected_split_particle_text(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  // With an empty previous key the search below would look for two U+0000 in a row and would match
  // a phrase key whose key field is empty.
  if (ctx.previous_lookup_key.empty()) return false;
  const std::u16string& phrase_key = ctx.short_phrase().m_short_phrase_key;
  // The separator on both sides makes the whole field match, so that a key such as jin is not
  // found inside jintian. The one-character constructor is needed because a literal holding only
  // U+0000 would convert to an empty string.
  const std::u16string enclosed = std::u16string(1, u'\0') + normalize_lookup_key(ctx.previous_lookup_key) + u'\0';
  if (ascii_lower(phrase_key).find(enclosed) == std::u16string::npos) return false;
  for (const std::u16string& rejected : ctx.last_lookup().m_split_particle_rejected)
    if (same_text_ascii_ci(trim_view(rejected), trim_view(text))) return true;
  return false;
}

// The last n syllables (n from 1 to 5) have a complete exact word of n
// characters, or a key over 5 syllables has one for the whole key.
bool has_exact_tail_word(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables) {
  // Used to hold reuse back when the key's end already spells a word. A row counts only if it has
  // one character per syllable, so longer or shorter texts filed under the same pinyin do not stop
  // the reuse.
  const std::int32_t total = syllable_total(syllables);
  auto has_word = [&](const std::u16string& key, std::int32_t chars) {
    TkxCandidateList exact;
    if (!lookup_exact_candidates_cached(ctx, key, exact)) return false;
    for (const TkxCandidate& c : exact)
      if (!is_partial_candidate(c) && key_reading(ctx).count_text_units(trim(c.text)) == chars) return true;
    return false;
  };
  for (std::int32_t n = 1; n <= std::min(total, 5); ++n)
    if (has_word(join_syllable_keys(syllables, total - n, n), n)) return true;
  // With 5 syllables or fewer the loop's last turn was already the whole key; with 6, the loop
  // ends at the last 5 and this looks up all 6.
  return total > 5 && has_word(join_syllable_keys(syllables, 0, total), total);
}

// The single characters of the first syllable as partials with the rest of
// the key as comment.
void append_first_syllable_char_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  // Only appends, so the rows already in the list keep their places. For womenhao it adds the
  // characters of wo with the comment menhao. A key of one syllable has no rest to use as a
  // comment, and nothing is added for it.
  if (!has_dictionary(ctx) || ctx.syllable_count <= 1) return;
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(reuse_query_key(ctx), false);
  // Another split than the one the context was counted with would put the boundary after the first
  // syllable elsewhere, so the function gives up.
  if (syllable_total(syllables) != ctx.syllable_count) return;
  const std::u16string first = join_syllable_keys(syllables, 0, 1);
  const std::u16string rest = join_rest(syllables, 1);
  if (first.empty() || rest.empty()) return;
  TkxCandidateList exact;
  if (!lookup_exact_candidates_cached(ctx, first, exact)) return;
  for (const TkxCandidate& c : exact) {
    if (is_partial_candidate(c) || key_reading(ctx).count_text_units(trim(c.text)) != 1) continue;
    if (holds_text_and_comment(list, trim(c.text), rest)) continue;
    TkxCandidate copy = c;
    copy.comment = rest;
    list.push_back(copy);
  }
}

// --- Long incomplete tail reuse ---------------------------------------------------

struct TkxCompoundCarry {
  TkxCandidateBuildContext& ctx;
  // The new key's pinyin after its first four and first three syllables. They become the comment
  // of a carried row of 4 or 3 characters; tail4 is empty for a key of four syllables.
  std::u16string tail4;
  std::u16string tail3;

  // Takes over one compound row if it fitted the previous key exactly. With require_empty it must
  // have covered that whole key, otherwise its comment must equal the old tail. out is written
  // only on success, so failed tries can follow one another without leaving half a row behind.
  bool carry(const TkxCandidate& c, std::int32_t chars, const std::u16string& previous_tail, bool require_empty,
             const std::u16string& new_tail, TkxCandidate& out) const {
    if (c.display_kind != cdk_lm_compound) return false;
    const std::u16string text = trim(c.text);
    if (key_reading(ctx).count_text_units(text) != chars || is_rejected_split_particle_text(ctx, text)) return false;
    const std::u16string comment = normalized_comment(c);
    if (require_empty ? !comment.empty() : !same_text_ascii_ci(comment, previous_tail)) return false;
    out = c;
    out.comment = new_tail;
    return true;
  }
  // The previous visible page first, then the previous list, 12 rows each.
  bool carry_from_lists(std::int32_t chars, const std::u16string& previous_tail, bool require_empty,
                        TkxCandidate& out) const {
    // chars must be 4 or 3, since each other value would get the three-syllable tail.
    const std::u16string& new_tail = chars == 4 ? tail4 : tail3;
    for (const TkxCandidateList* list : {&ctx.previous_visible_candidates, &ctx.previous_candidates}) {
      const std::size_t limit = std::min<std::size_t>(12, list->size());
      // The first fitting row wins, not the highest score, so the order in which the rows were
      // shown decides.
      for (std::size_t i = 0; i < limit; ++i)
        if (carry((*list)[i], chars, previous_tail, require_empty, new_tail, out)) return true;
    }
    return false;
  }
  bool carry_forced_visible_top(const std::u16string& previous_tail, TkxCandidate& out) const {
    // The forced top outlives the key it was made for, so it counts only if its stored key is the
    // previous one.
    if (!ctx.visible().m_has_forced_visible_top_candidate ||
        !same_text_ascii_ci(ctx.visible().m_forced_visible_top_lookup_key, ctx.previous_lookup_key))
      return false;
    return carry(ctx.visible().m_forced_visible_top_candidate, 3, previous_tail, false, tail3, out);
  }
  // The last resort for a compound of three characters: the texts recorded for the previous key,
  // of which the first with exactly 3 characters is taken.
  bool carry_three_exact_pair(TkxCandidate& out) const {
    if (!same_text_ascii_ci(ctx.previous_short_three_exact_pair_query, ctx.previous_lookup_key)) return false;
    for (const std::u16string& raw : ctx.previous_short_three_exact_pair_texts) {
      const std::u16string text = trim(raw);
      if (key_reading(ctx).count_text_units(text) != 3) continue;
      out = {};
      out.text = text;
      // This score stands only when no complete previous row has the same text; the loop below
      // replaces the whole row, score included, if it finds one.
      out.score = 16000;
      for (const TkxCandidate& c : ctx.previous_candidates) {
        if (is_partial_candidate(c) || !same_text_ascii_ci(trim_view(c.text), text)) continue;
        out = c;
        break;
      }
      // Set after the loop, because the copied row brings its own comment, source and kind. The
      // compound kind matters beyond this call: carry refuses other kinds, so without it the row
      // could not be carried on at the next letter.
      out.comment = tail3;
      out.source = cs_rule;
      out.display_kind = cdk_lm_compound;
      return true;
    }
    return false;
  }
};

// --- Pronoun and connector paths ----------------------------------------------------

bool is_pronoun_syllable(const std::u16string& s) {
  // Compares exactly and so expects normalized lowercase syllables. This list and is_pronoun_char
  // belong together: a syllable added only here would pass is_pronoun_key, but the predictive path
  // would then find no character for it. The same holds for the two connector lists.
  for (const char16_t* p : {u"wo", u"ni", u"nin", u"ta", u"zan", u"an"})
    if (s == p) return true;
  return false;
}

bool is_connector_syllable(const std::u16string& s) {
  for (const char16_t* p : {u"gen", u"he", u"yu", u"tong"})
    if (s == p) return true;
  return false;
}

bool is_pronoun_char(const std::u16string& t) {
  for (const char16_t* p : {u"我", u"你", u"您", u"他", u"她", u"它", u"咱", u"俺"})
    if (t == p) return true;
  return false;
}

bool is_connector_char(const std::u16string& t) {
  for (const char16_t* p : {u"跟", u"和", u"与", u"同"})
    if (t == p) return true;
  return false;
}

// Fills syllables for the caller as well as testing them, for example wo and gen at the start of
// the key. A split whose length differs from the context's count is refused, since the callers
// compute with that count.
bool is_pronoun_key(TkxCandidateBuildContext& ctx, TkxPinyinParseResult& syllables) {
  syllables = key_reading(ctx).split_syllables(reuse_query_key(ctx), false);
  if (syllable_total(syllables) != ctx.syllable_count || syllables.size() < 2) return false;
  return is_pronoun_syllable(join_syllable_keys(syllables, 0, 1)) &&
         is_connector_syllable(join_syllable_keys(syllables, 1, 1));
}

// text and weight are written only when a match is found, and equal weights keep the earlier row.
bool best_pronoun_or_connector_char(const TkxCandidateList& list, bool want_pronoun, std::u16string& text,
                                    std::int32_t& weight) {
  bool found = false;
  const std::size_t limit = std::min<std::size_t>(32, list.size());
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& c = list[i];
    if (is_partial_candidate(c)) continue;
    const std::u16string t = trim(c.text);
    if (want_pronoun ? !is_pronoun_char(t) : !is_connector_char(t)) continue;
    // The test of found lets the first match in whatever the caller's weight held before, so a
    // character of weight 0 or less can still be chosen.
    if (!found || c.weight() > weight) {
      found = true;
      text = t;
      weight = c.weight();
    }
  }
  return found;
}

// --- Stable tail -----------------------------------------------------------------------

// The path with its last count characters dropped; fallback when the cut
// does not fall on a segment boundary or nothing remains.
std::u16string drop_trailing_path_chars(const TkxKeyReading& reading, const std::u16string& path, std::int32_t count,
                                        const std::u16string& fallback) {
  // Works on whole segments only. From 今天, 天气, 很好 a count of 2 leaves 今天 and 天气, while a count of
  // 1 or 3 would cut a word in two and gives the fallback.
  if (count <= 0) return path;
  TkxStringArray segments = split_path_segments(path);
  std::int32_t left = count;
  while (left > 0 && !segments.empty()) {
    const std::int32_t units = reading.count_text_units(segments.back());
    // An empty segment would be removed without bringing the count down, so it counts as a path
    // that cannot be cut.
    if (units <= 0 || units > left) return fallback;
    left -= units;
    segments.pop_back();
  }
  if (left != 0) return fallback;
  const std::u16string kept = join_segments(segments);
  return kept.empty() ? fallback : kept;
}

// --- Directional paths -----------------------------------------------------------------

struct TkxDirectionWord {
  // Trimmed and exactly two characters long, which is why callers may take the front of its units
  // without testing for an empty list.
  std::u16string text;
  std::int32_t weight = 0;
};

// The direction words among the first 8 exact rows of the last two
// syllables; false when those have no exact row at all.
bool direction_tail_words(TkxCandidateBuildContext& ctx, TkxPinyinParseResult& syllables,
                          std::vector<TkxDirectionWord>& words) {
  // True with an empty words list is possible, when exact rows exist but none is a direction word;
  // the callers' loops then find nothing and they return false. The syllables are handed back so
  // that callers cut head and tail from the same split.
  words.clear();
  const std::u16string key = reuse_query_key(ctx);
  if (!key_reading(ctx).is_full_pinyin_key(key)) return false;
  syllables = key_reading(ctx).split_syllables(key, false);
  const std::int32_t total = syllable_total(syllables);
  // At least one syllable must be left for the head in front of the two-syllable tail.
  if (total <= 2) return false;
  TkxCandidateList exact;
  if (!lookup_exact_full_pinyin_cached(ctx, join_syllable_keys(syllables, total - 2, 2), exact)) return false;
  const std::size_t limit = std::min<std::size_t>(8, exact.size());
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& c = exact[i];
    const std::u16string t = trim(c.text);
    if (is_partial_candidate(c) || key_reading(ctx).count_text_units(t) != 2 || direction_compound_bonus(ctx, t) <= 0)
      continue;
    words.push_back({t, c.weight()});
  }
  return true;
}

}  // namespace

// Completes a finished head with the usual character for yi and needs no tail lookup. For the head
// 今天 of weight 900 the score is 900 + 1400 = 2300; a negative weight counts as 0. Only the first 8
// previous rows are tried, and a tie keeps the earlier one.
bool try_incremental_single_tail_reuse(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path) {
  out = {};
  out_path.clear();
  TkxPinyinParseResult syllables;
  if (!tail_reuse_entry(ctx, syllables) || syllables.size() <= 1) return false;
  if (normalize_lookup_key(syllables.back().text) != u"yi") return false;
  const std::u16string yi = common_head_syllable_char(lookup_mode(ctx), u"yi");
  if (yi.empty()) return false;
  bool found = false;
  std::int32_t best = 0;
  std::u16string head;
  const std::size_t limit = std::min<std::size_t>(8, ctx.previous_candidates.size());
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& c = ctx.previous_candidates[i];
    if (!is_finished_head(key_reading(ctx), c, syllables)) continue;
    const std::int32_t score = std::max(c.weight(), 0) + 1400;
    if (!found || score > best) {
      found = true;
      best = score;
      head = trim(c.text);
    }
  }
  if (!found) return false;
  out.text = head + yi;
  out.score = best;
  out.source = cs_rule;
  out_path = join_path(head, yi);
  return true;
}

// Finishes a head with an exact word of n syllables that overlaps it by n - 1 characters, so the
// new syllable gets its character from a word instead of standing alone. For jintiantianqi and n =
// 2, the head 今天天 with the comment q meets 天气: the shared 天 agrees and the text becomes 今天天气, with
// the path 今天 and 天气.
bool try_incremental_tail_reuse(TkxCandidateBuildContext& ctx, std::int32_t n, TkxCandidate& out,
                                std::u16string& out_path) {
  out = {};
  out_path.clear();
  TkxPinyinParseResult syllables;
  // With n = 1 there would be no overlap to check the word against, and the key must be longer
  // than the word so that some head is kept.
  if (!has_dictionary(ctx) || n <= 1 || !tail_reuse_entry(ctx, syllables) || syllable_total(syllables) <= n)
    return false;
  TkxCandidateList tail;
  if (!lookup_exact_full_pinyin_cached(ctx, join_syllable_keys(syllables, syllable_total(syllables) - n, n), tail))
    return false;
  bool found = false;
  std::int32_t best = 0;
  std::u16string best_text;
  std::u16string best_path;
  const std::size_t tail_limit = std::min<std::size_t>(8, tail.size());
  for (const TkxCandidate& c : ctx.previous_candidates) {
    if (!is_finished_head(key_reading(ctx), c, syllables)) continue;
    const TkxStringArray head_units = key_reading(ctx).split_text_units(trim(c.text));
    const std::int32_t k = static_cast<std::int32_t>(head_units.size());
    // The head's characters in front of the overlap: for 3 characters and n = 2, 3 - 2 + 1 = 2
    // stay and the word supplies the rest.
    const std::int32_t keep = k - n + 1;
    if (keep <= 0) continue;
    for (std::size_t i = 0; i < tail_limit; ++i) {
      const TkxCandidate& t = tail[i];
      if (is_partial_candidate(t) || t.weight() < 560) continue;
      const TkxStringArray word = key_reading(ctx).split_text_units(trim(t.text));
      if (static_cast<std::int32_t>(word.size()) != n) continue;
      // The word's first n - 1 characters are the head's last n - 1.
      bool agrees = true;
      for (std::int32_t j = 0; j < n - 1; ++j)
        if (!same_text_ascii_ci(head_units[static_cast<std::size_t>(keep + j)], word[static_cast<std::size_t>(j)]))
          agrees = false;
      if (!agrees) continue;
      // For a head of 900, a word of 700 and n = 2 this is 900 + 700 + 1024 = 2624. The last term
      // favours longer words, but it is the same for the whole call and matters only against other
      // candidates.
      const std::int32_t score = std::max(c.weight(), 0) + t.weight() + 512 * n;
      if (!found || score > best) {
        found = true;
        best = score;
        const std::u16string head = first_units(key_reading(ctx), trim(c.text), keep);
        best_text = head + trim(t.text);
        best_path = join_path(head, trim(t.text));
      }
    }
  }
  if (!found) return false;
  out = weighted_rule_candidate(best_text, best);
  out_path = best_path;
  return true;
}

// Carries previous rows over to the longer key: the text stays and the comment is cut anew from
// the new split. From jintiant to jintianti, 今天 keeps its 2 characters and its comment t becomes
// ti. The rows keep their previous order. min_chars drops shorter texts, and skip_tail_check
// leaves out the test for a strong word at the key's end.
bool build_incremental_partial_reuse(TkxCandidateBuildContext& ctx, TkxCandidateList& out, bool skip_tail_check,
                                     std::int32_t min_chars) {
  out.clear();
  if (!has_dictionary(ctx) || ctx.previous_candidates.empty() || !is_one_letter_extension(ctx) ||
      ctx.syllable_count <= 2 || !is_plain_reuse_key(ctx))
    return false;
  // A strong word already ends the key.
  if (!skip_tail_check && (has_strong_exact_suffix_word(ctx, 2) || has_strong_exact_suffix_word(ctx, 3))) return false;
  const TkxPinyinParseResult s1 = key_reading(ctx).split_syllables(reuse_query_key(ctx), false);
  const TkxPinyinParseResult s0 =
      key_reading(ctx).split_syllables(normalize_lookup_key(ctx.previous_lookup_key), false);
  const std::int32_t n1 = syllable_total(s1);
  const std::int32_t n0 = syllable_total(s0);
  // One letter either lengthens the last syllable or starts a new one. Another difference means
  // that earlier syllables were split anew, and then character positions no longer match between
  // the keys.
  if (n1 < 3 || n0 < 2 || (n1 != n0 && n1 != n0 + 1)) return false;
  const std::size_t limit = std::min<std::size_t>(64, ctx.previous_candidates.size());
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& c = ctx.previous_candidates[i];
    const std::u16string text = trim(c.text);
    const std::int32_t j = key_reading(ctx).count_text_units(text);
    if (text.empty() || j < min_chars || j >= n1 || is_rejected_split_particle_text(ctx, text)) continue;
    const std::u16string comment = normalized_comment(c);
    if (!comment.empty()) {
      // The candidate covered the whole previous key.
      const std::int32_t k = key_reading(ctx).count_key_syllables(comment, false);
      // The text and its comment together must account for the whole previous key, for example 2
      // characters and 1 syllable for a key of 3; otherwise position j in the new split means
      // nothing for this row.
      if (k <= 0 || j + k != n0) continue;
    } else if (j != n0) {
      // A complete row has n0 characters and must also stay below n1, so it passes only when the
      // letter began a new syllable; that syllable becomes its comment and the row turns partial.
      continue;
    }
    const std::u16string new_comment = join_rest(s1, j);
    // Even with matching counts the letter may have moved a syllable boundary. The new comment
    // must therefore continue the old one.
    if (new_comment.empty() || (!comment.empty() && !starts_with_ci(new_comment, comment))) continue;
    if (holds_text_and_comment(out, text, new_comment)) continue;
    TkxCandidate copy = c;
    copy.text = text;
    copy.comment = new_comment;
    // Rows that came without a dictionary weight get one from their score, with 300 as the floor:
    // a score of 10 becomes 300, one of 900 stays 900.
    if (!copy.has_dict_weight) {
      copy.has_dict_weight = true;
      copy.dict_weight = std::max(copy.score, 300);
    }
    out.push_back(copy);
  }
  return !out.empty();
}

// Reuse for long keys while the last syllable is still growing. As the syllable count must not
// change, complete previous rows cannot qualify in build_incremental_partial_reuse, and only
// partial ones are carried.
bool try_long_tail_partial_reuse(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  out.clear();
  const std::int32_t n = ctx.syllable_count;
  if (n < 5 || n > 40 || !is_incremental_composition_step(ctx) || !is_plain_reuse_key(ctx)) return false;
  const TkxPinyinParseResult s1 = key_reading(ctx).split_syllables(reuse_query_key(ctx), false);
  const TkxPinyinParseResult s0 =
      key_reading(ctx).split_syllables(normalize_lookup_key(ctx.previous_lookup_key), false);
  // The new letter did not add a syllable.
  if (syllable_total(s1) != n || syllable_total(s1) != syllable_total(s0)) return false;
  const std::u16string last = normalize_lookup_key(s1.back().text);
  // A last syllable of one letter is left to other paths.
  if (last.size() <= 1) return false;
  if (key_reading(ctx).is_full_pinyin_key(last)) {
    // A finished syllable may end a word that the previous key could not show, and a carried list
    // would not contain it. So reuse goes on only if the dictionary can be asked and knows no such
    // word; an unfinished syllable skips this test.
    const bool sqlite = is_sqlite_dictionary(ctx.provider());
    if (!sqlite || has_exact_tail_word(ctx, s1)) return false;
  }
  return build_incremental_partial_reuse(ctx, out, true, 1);
}

// Works on letters instead of syllables: a row whose comment is the end of the previous key gets
// the same ending plus the new letter. Complete rows have no comment and are passed over, and
// scores are left as they were.
bool try_short_321_tail_reuse(TkxCandidateBuildContext& ctx, TkxCandidateList& out, std::int32_t min_chars) {
  out.clear();
  if (ctx.previous_candidates.empty() || !is_one_letter_extension(ctx) || !is_plain_reuse_key(ctx)) return false;
  const std::u16string key = reuse_query_key(ctx);
  const std::u16string previous = normalize_lookup_key(ctx.previous_lookup_key);
  const std::size_t limit = std::min<std::size_t>(64, ctx.previous_candidates.size());
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& c = ctx.previous_candidates[i];
    const std::u16string text = trim(c.text);
    const std::u16string comment = normalized_comment(c);
    if (text.empty() || comment.empty() || key_reading(ctx).count_text_units(text) < min_chars) continue;
    // The length test has to come first, because the subtraction in substr is unsigned and would
    // wrap for a comment longer than the key.
    if (comment.size() > previous.size() ||
        !same_text_ascii_ci(std::u16string_view(previous).substr(previous.size() - comment.size()), comment))
      continue;
    // From nihaom to nihaoma, the comment m has length 1, so the cut starts at 7 - 1 - 1 = 5 and
    // gives ma. The key is one letter longer than the previous one, so the start cannot fall below
    // zero.
    const std::u16string new_comment = key.substr(key.size() - comment.size() - 1);
    if (holds_text_and_comment(out, text, normalize_lookup_key(new_comment))) continue;
    TkxCandidate copy = c;
    copy.text = text;
    copy.comment = new_comment;
    out.push_back(copy);
  }
  return !out.empty();
}

// Keeps a shown compound of 4 or, failing that, 3 characters in place while the user types or
// deletes one letter behind it. Unlike the other reuse paths it also works backward, and it
// returns a single row with the tail of the new key as comment.
bool try_long_incomplete_tail_reuse(TkxCandidateBuildContext& ctx, TkxCandidate& out) {
  out = {};
  const std::int32_t n = ctx.syllable_count;
  if (n < 4 || n > 8) return false;
  if (ctx.previous_candidates.empty() && ctx.previous_visible_candidates.empty() &&
      ctx.previous_short_three_exact_pair_texts.empty())
    return false;
  const std::u16string key = reuse_query_key(ctx);
  const std::u16string previous = normalize_lookup_key(ctx.previous_lookup_key);
  if (previous.empty() || !is_plain_reuse_key(ctx)) return false;
  const bool forward = is_one_letter_extension(ctx);
  // The user deleted the last letter.
  const bool backward = previous.size() == key.size() + 1 && starts_with_ci(previous, key);
  if (!forward && !backward) return false;
  const TkxPinyinParseResult s1 = key_reading(ctx).split_syllables(key, false);
  const TkxPinyinParseResult s0 = key_reading(ctx).split_syllables(previous, false);
  const std::int32_t n1 = syllable_total(s1);
  const std::int32_t n0 = syllable_total(s0);
  if (n1 != n || n0 < 3 || n0 > 8 || n1 - n0 < -1 || n1 - n0 > 1) return false;

  const TkxCompoundCarry carrier{ctx, join_rest(s1, 4), join_rest(s1, 3)};
  // The old and new tail must differ, and one must continue the other in the direction of the
  // edit: t to ti when typing, ti to t when deleting. Otherwise the letter changed something in
  // front of the tail and the compound may no longer fit.
  auto tail_moved = [&](const std::u16string& before, const std::u16string& now) {
    return !before.empty() && !same_text_ascii_ci(before, now) &&
           ((forward && starts_with_ci(now, before)) || (backward && starts_with_ci(before, now)));
  };

  if (!carrier.tail4.empty() && n0 >= 4) {
    const std::u16string head4 = join_syllable_keys(s1, 0, 4);
    std::u16string previous_tail4 = join_rest(s0, 4);
    // The two keys can split differently, so that the previous key counts four syllables but is
    // longer than the new key's first four. The letters beyond those four then serve as the old
    // tail.
    if (previous_tail4.empty() && head4.size() < previous.size() && starts_with_ci(previous, head4))
      previous_tail4 = previous.substr(head4.size());
    // The letter started the fifth syllable, so the compound covered the whole previous key and
    // still has an empty comment.
    if (n0 == 4 && previous_tail4.empty() && forward) {
      if (carrier.carry_from_lists(4, {}, true, out)) return true;
    } else if (tail_moved(previous_tail4, carrier.tail4)) {
      if (carrier.carry_from_lists(4, previous_tail4, false, out)) return true;
    }
  }
  out = {};
  if (carrier.tail3.empty()) return false;
  // The same two situations for 3 characters. A previous key of more than three syllables left a
  // tail that must have moved; one of exactly three was covered completely, which helps only when
  // typing forward, and only then are the recorded exact texts tried.
  if (n0 != 3) {
    const std::u16string previous_tail3 = join_rest(s0, 3);
    if (!tail_moved(previous_tail3, carrier.tail3)) return false;
    if (carrier.carry_from_lists(3, previous_tail3, false, out)) return true;
    if (carrier.carry_forced_visible_top(previous_tail3, out)) return true;
  } else if (forward) {
    if (carrier.carry_from_lists(3, {}, true, out)) return true;
    if (carrier.carry_three_exact_pair(out)) return true;
  }
  out = {};
  return false;
}

// Keeps longer heads in view when a key that starts with a pronoun and a connector gets the first
// letter of a new syllable. It needs more than 2 characters both in the previous top and in the
// first carried row, so that a bare pair such as 我和 does not take the lead.
bool try_pronoun_connector_partial_early(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  out.clear();
  const std::int32_t n = ctx.syllable_count;
  if (n < 5 || n > 8 || ctx.previous_candidates.empty()) return false;
  if (key_reading(ctx).count_text_units(trim(ctx.previous_candidates.front().text)) <= 2) return false;
  TkxPinyinParseResult syllables;
  if (!key_has_extendable_tail(ctx, reuse_query_key(ctx)) || !is_pronoun_key(ctx, syllables)) return false;
  // A bare initial was just typed.
  if (normalize_lookup_key(syllables.back().text).size() != 1) return false;
  if (!build_incremental_partial_reuse(ctx, out, false, 2)) return false;
  // Only the front is tested: the carried rows keep the previous order, so it is the best-placed
  // row that still fits.
  if (key_reading(ctx).count_text_units(trim(out.front().text)) > 2) return true;
  out.clear();
  return false;
}

// The counterpart for finished syllables: it succeeds only if a complete sentence of n characters
// is in the list, and it offers partial rows beside it.
bool try_pronoun_connector_tail(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  out.clear();
  const std::int32_t n = ctx.syllable_count;
  TkxPinyinParseResult syllables;
  if (n < 4 || n > 6 || ctx.previous_candidates.empty() || !key_reading(ctx).is_full_pinyin_key(reuse_query_key(ctx)) ||
      !is_plain_reuse_key(ctx) || !is_pronoun_key(ctx, syllables))
    return false;
  // The result is not tested because an empty list has its own way on. Carried rows have fewer
  // characters than the key has syllables, so a complete one must come from the previous top below
  // or from ensure_sentence_particle_tail_visible.
  build_incremental_partial_reuse(ctx, out, true, 2);
  if (out.empty() && is_one_letter_extension(ctx)) {
    // The previous top may already have one character per syllable, when it foresaw the syllable
    // that the new letter continues; then it stays valid in length and is kept as it is.
    const TkxCandidate& first = ctx.previous_candidates.front();
    if (!is_partial_candidate(first) && key_reading(ctx).count_text_units(trim(first.text)) == n) out = {first};
  }
  if (out.empty()) return false;
  ensure_sentence_particle_tail_visible(ctx, out);
  std::int32_t complete = -1;
  std::int32_t partial = -1;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(out.size()); ++i) {
    const TkxCandidate& c = out[static_cast<std::size_t>(i)];
    if (is_partial_candidate(c)) {
      if (partial < 0 || c.score > out[static_cast<std::size_t>(partial)].score) partial = i;
    } else if (key_reading(ctx).count_text_units(trim(c.text)) == n) {
      if (complete < 0 || c.score > out[static_cast<std::size_t>(complete)].score) complete = i;
    }
  }
  if (complete < 0) {
    out.clear();
    return false;
  }
  // A partial row goes first only with a lead of 2048: against a complete score of 3000, 5047
  // stays where it is and 5048 moves. Index 0 is in front already and -1 means there is none. The
  // 64-bit sum keeps a score near the Integer limit from overflowing.
  if (partial > 0 && static_cast<std::int64_t>(out[static_cast<std::size_t>(partial)].score) >=
                         static_cast<std::int64_t>(out[static_cast<std::size_t>(complete)].score) + 2048)
    move_list_entry(out, partial, 0);
  append_first_syllable_char_partials(ctx, out);
  return true;
}

// Writes a whole sentence while the last syllable is still unfinished: the best pronoun, the best
// connector and a general lookup word for the rest, whose n - 2 characters make the length come
// out at n.
bool try_pronoun_connector_predictive(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  out.clear();
  const std::int32_t n = ctx.syllable_count;
  const std::u16string key = reuse_query_key(ctx);
  TkxPinyinParseResult syllables;
  if (!has_dictionary(ctx) || n < 4 || n > 6 || ctx.previous_candidates.empty() || !is_one_letter_extension(ctx) ||
      key_reading(ctx).is_full_pinyin_key(key) || !key_has_extendable_tail(ctx, key) || !is_plain_reuse_key(ctx) ||
      !is_pronoun_key(ctx, syllables))
    return false;
  TkxCandidateList first;
  TkxCandidateList second;
  std::u16string pronoun;
  std::u16string connector;
  std::int32_t pronoun_weight = 0;
  std::int32_t connector_weight = 0;
  // The results of both lookups need no test of their own, as a list without a suitable character
  // ends the function just below.
  lookup_exact_candidates_cached(ctx, join_syllable_keys(syllables, 0, 1), first);
  lookup_exact_candidates_cached(ctx, join_syllable_keys(syllables, 1, 1), second);
  if (!best_pronoun_or_connector_char(first, true, pronoun, pronoun_weight) ||
      !best_pronoun_or_connector_char(second, false, connector, connector_weight))
    return false;
  TkxCandidateList rest;
  if (!lookup_candidates_cached(ctx, join_rest(syllables, 2), rest)) return false;
  bool found = false;
  std::int32_t rest_weight = 0;
  std::u16string rest_word;
  const std::size_t limit = std::min<std::size_t>(24, rest.size());
  for (std::size_t i = 0; i < limit; ++i) {
    const std::u16string t = trim(rest[i].text);
    if (t.empty() || key_reading(ctx).count_text_units(t) != n - 2 || rest[i].weight() < 300) continue;
    if (!found || rest[i].weight() > rest_weight) {
      found = true;
      rest_weight = rest[i].weight();
      rest_word = t;
    }
  }
  if (!found) return false;
  TkxCandidate c;
  c.text = pronoun + connector + rest_word;
  // Weights of 800, 700 and 900 give 2400 + 24576 = 26976.
  c.score = pronoun_weight + connector_weight + rest_weight + 24576;
  c.source = cs_rule;
  const std::u16string path = join_path(join_path(pronoun, connector), rest_word);
  // There is no path output here, so the three-part path goes into the path memory under the
  // sentence and an empty comment.
  segment_path_memory(ctx).remember(c.text, u"", path, c.score);
  out.push_back(c);
  append_first_syllable_char_partials(ctx, out);
  return true;
}

// Takes a partial head, c characters long with b syllables left, and looks for the best exact word
// to finish it. The word may also replace up to 3 of the head's last characters, so that a longer
// word can win over a poor cut. With c = 3 and b = 2 it tries words of 2, 3 and 4 syllables behind
// 3, 2 and 1 kept characters.
bool try_stable_tail_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path) {
  out = {};
  out_path.clear();
  const std::u16string key = reuse_query_key(ctx);
  if (!has_dictionary(ctx) || !key_reading(ctx).is_full_pinyin_key(key)) return false;
  TkxCandidate base;
  std::u16string base_path;
  if (!extend_last_ranked_path(ctx, base, base_path) || !is_partial_candidate(base)) {
    // The first call may have written a path for a complete row that is not used; left in place,
    // it would be taken for the path of the fragment.
    base_path.clear();
    if (!get_safe_initial_fragment_candidate(ctx, base)) return false;
  }
  const std::u16string tail_key = normalized_comment(base);
  if (!key_reading(ctx).is_full_pinyin_key(tail_key)) return false;
  const std::int32_t b = key_reading(ctx).count_key_syllables(tail_key, false);
  if (b < 1 || b > 4) return false;
  const std::u16string base_text = trim(base.text);
  const std::int32_t c = key_reading(ctx).count_text_units(base_text);
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(key, false);
  const std::int32_t total = syllable_total(syllables);
  // Head characters and tail syllables must add up to the key, because the syllables are cut by
  // character positions from here on.
  if (c <= 0 || total != c + b) return false;
  const std::u16string head_pinyin = join_syllable_keys(syllables, 0, c);

  std::u16string head_path;
  // Looks for a head path that really has several segments, in order: the base's own, the
  // session's for the same pinyin, an inferred one. After that a remembered path of one segment
  // will do, and at last the text itself as a single segment.
  if (count_path_segments(base_path) > 1) {
    head_path = base_path;
  } else {
    auto it = ctx.session().m_session_ranked_query_paths.find(head_pinyin);
    if (it != ctx.session().m_session_ranked_query_paths.end() && count_path_segments(it->second) > 1) {
      head_path = it->second;
    } else {
      std::int32_t score = 0;
      std::int32_t segments = 0;
      const std::u16string inferred =
          segment_path_memory(ctx).infer_path(head_pinyin, base_text, score, segments, false);
      if (!inferred.empty() && count_path_segments(inferred) > 1)
        head_path = inferred;
      else
        head_path = segment_path_memory(ctx).candidate_path(base, -1);
      if (head_path.empty()) head_path = base_text;
    }
  }
  head_path = trim(head_path);

  bool found = false;
  std::int32_t best = 0;
  // Stopping at c - 1 leaves at least one character of the head. d only grows with k, so the loop
  // can end at the first word length over 4.
  for (std::int32_t k = 0; k <= std::min(c - 1, 3); ++k) {
    const std::int32_t d = b + k;
    if (d > 4) break;
    TkxCandidateList tail;
    if (!lookup_exact_full_pinyin_cached(ctx, join_syllable_keys(syllables, total - d, d), tail)) continue;
    const std::u16string kept_head = first_units(key_reading(ctx), base_text, c - k);
    // If the cut falls inside a word of the path, the old segments no longer describe the kept
    // head, and it is entered as one segment.
    const std::u16string kept_path = drop_trailing_path_chars(key_reading(ctx), head_path, k, kept_head);
    const std::u16string previous_char = last_unit(key_reading(ctx), kept_head);
    const std::size_t limit = std::min<std::size_t>(8, tail.size());
    for (std::size_t i = 0; i < limit; ++i) {
      const TkxCandidate& t = tail[i];
      const std::u16string word = trim(t.text);
      if (is_partial_candidate(t) || word.empty() || key_reading(ctx).count_text_units(word) != d) continue;
      const std::int32_t w = t.weight();
      if (w < 560) continue;
      const std::u16string text = kept_head + word;
      if (key_reading(ctx).count_text_units(text) != total) continue;
      const std::u16string path = join_path(kept_path, word);
      // With no learned score, c = 3, d = 2 and a word of 900 this is 768 + 900 + 1024 + 64000 =
      // 66692. A character moved from the head to the word loses 256 and gains 512, so at equal
      // weight the longer word wins.
      std::int32_t score = path_learned_score(ctx, path) + 256 * (c - k) + w + 512 * d + 64000;
      if (is_place_suffix_char(previous_char) && direction_compound_bonus(ctx, word) > 0) score += 12000;
      if (!found || score > best) {
        found = true;
        best = score;
        out = weighted_rule_candidate(text, score);
        out_path = path;
      }
    }
  }
  return found;
}

// Finishes a previous head that ends in a place suffix with a direction word of two characters.
// The key only has to begin with the previous key, so several new letters are fine. First the
// heaviest fitting head is chosen, then the heaviest word that goes with it.
bool try_directional_previous_reuse(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path) {
  out = {};
  out_path.clear();
  if (!has_dictionary(ctx) || ctx.previous_candidates.empty() || ctx.previous_lookup_key.empty()) return false;
  const std::u16string key = reuse_query_key(ctx);
  if (!starts_with_ci(key, normalize_lookup_key(ctx.previous_lookup_key))) return false;
  TkxPinyinParseResult syllables;
  std::vector<TkxDirectionWord> words;
  if (!direction_tail_words(ctx, syllables, words)) return false;
  const std::int32_t total = syllable_total(syllables);
  const std::u16string tail_pinyin = join_syllable_keys(syllables, total - 2, 2);
  const std::u16string last_syllable = join_syllable_keys(syllables, total - 1, 1);
  auto starts_direction_word = [&](const std::u16string& ch) {
    for (const TkxDirectionWord& w : words)
      if (key_reading(ctx).split_text_units(w.text).front() == ch) return true;
    return false;
  };

  bool found = false;
  std::int32_t head_weight = 0;
  std::u16string head;
  std::u16string required;
  const std::size_t limit = std::min<std::size_t>(32, ctx.previous_candidates.size());
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& c = ctx.previous_candidates[i];
    const std::u16string text = trim(c.text);
    const std::u16string comment = normalized_comment(c);
    if (text.empty() || comment.empty()) continue;
    const TkxStringArray units = key_reading(ctx).split_text_units(text);
    const std::int32_t k = static_cast<std::int32_t>(units.size());
    std::u16string this_head;
    std::u16string this_required;
    // With 5 syllables, a row of 3 characters must end in the place suffix and both tail syllables
    // are open. A row of 4 has the suffix as its third character, and its fourth must start one of
    // the direction words. As total is over 2, the first form has at least one unit to look at.
    if (total == k + 2 && is_place_suffix_char(units.back()) && starts_with_ci(tail_pinyin, comment)) {
      this_head = text;
    } else if (total == k + 1 && k >= 2 && is_place_suffix_char(units[static_cast<std::size_t>(k - 2)]) &&
               starts_direction_word(units.back()) && starts_with_ci(last_syllable, comment)) {
      // The previous candidate already wrote the direction word's first character.
      this_head = text.substr(0, text.size() - units.back().size());
      this_required = units.back();
    } else {
      continue;
    }
    if (!found || c.weight() > head_weight) {
      found = true;
      head_weight = c.weight();
      head = this_head;
      required = this_required;
    }
  }
  if (!found) return false;
  // The flag is used again for the second search, which may fail although a head was found.
  found = false;
  std::int32_t best = 0;
  for (const TkxDirectionWord& w : words) {
    if (!required.empty() && key_reading(ctx).split_text_units(w.text).front() != required) continue;
    // A head of 900 and a word of 700 give 900 + 700 + 12000 = 13600; a negative head weight
    // counts as 0.
    const std::int32_t score = std::max(head_weight, 0) + w.weight + 12000;
    if (!found || score > best) {
      found = true;
      best = score;
      out = weighted_rule_candidate(head + w.text, score);
      out_path = join_path(head, w.text);
    }
  }
  return found;
}

// The same kind of sentence without the previous rows: the head comes from the session's path for
// the head pinyin or, failing that, from the leading prefixes of the key.
bool try_directional_previous_path(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path) {
  out = {};
  out_path.clear();
  if (!has_dictionary(ctx)) return false;
  TkxPinyinParseResult syllables;
  std::vector<TkxDirectionWord> words;
  if (!direction_tail_words(ctx, syllables, words)) return false;
  const std::int32_t total = syllable_total(syllables);
  const std::u16string head_pinyin = join_syllable_keys(syllables, 0, total - 2);
  const std::u16string tail_pinyin = join_syllable_keys(syllables, total - 2, 2);
  std::u16string head_text;
  std::u16string head_path;
  auto it = ctx.session().m_session_ranked_query_paths.find(head_pinyin);
  if (it != ctx.session().m_session_ranked_query_paths.end() && !trim_view(it->second).empty()) {
    head_path = trim(it->second);
    // The session keeps only the path, so the text is put together from its segments. Its length
    // and last character are checked below like those of a looked-up head.
    for (const std::u16string& s : split_path_segments(head_path)) head_text += s;
  } else {
    const std::u16string key = reuse_query_key(ctx);
    TkxCandidateList leading;
    TkxCandidateList partials;
    lookup_exact_leading_prefix_candidates(ctx, key, leading);
    build_leading_syllables_partials(ctx, key, partials);
    const TkxCandidateList pool = merge_candidate_lists(lookup_mode(ctx), leading, partials, 0);
    if (pool.empty()) return false;
    bool found = false;
    std::int32_t weight = 0;
    for (const TkxCandidate& c : pool) {
      // A comment equal to the last two syllables means that the row ends exactly where the
      // direction word begins.
      if (!same_text_ascii_ci(normalized_comment(c), tail_pinyin)) continue;
      if (key_reading(ctx).count_text_units(trim(c.text)) != total - 2) continue;
      if (!found || c.weight() > weight) {
        found = true;
        weight = c.weight();
        head_text = trim(c.text);
        head_path = trim(segment_path_memory(ctx).candidate_path(c, -1));
      }
    }
    if (!found) return false;
    if (head_path.empty()) head_path = head_text;
  }
  if (key_reading(ctx).count_text_units(head_text) != total - 2 ||
      !is_place_suffix_char(last_unit(key_reading(ctx), head_text)))
    return false;
  bool found = false;
  std::int32_t best = 0;
  for (const TkxDirectionWord& w : words) {
    // The head's weight is left out since one head serves for the whole loop. With 5 syllables and
    // a word of 900 the score is 900 + 768 + 76000 = 77668.
    const std::int32_t score = w.weight + 256 * (total - 2) + 76000;
    if (!found || score > best) {
      found = true;
      best = score;
      out = weighted_rule_candidate(head_text + w.text, score);
      out_path = join_path(head_path, w.text);
    }
  }
  return found;
}

// Adds the heaviest direction word to a candidate given by the caller, whose comment must be the
// key's last two syllables. out and out_path are cleared before candidate and path are read, so
// they must not be the same objects.
bool extend_with_direction_tail(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate,
                                const std::u16string& path, TkxCandidate& out, std::u16string& out_path) {
  out = {};
  out_path.clear();
  if (!has_dictionary(ctx)) return false;
  const std::u16string text = trim(candidate.text);
  const std::u16string comment = normalized_comment(candidate);
  if (text.empty() || comment.empty()) return false;
  TkxPinyinParseResult syllables;
  std::vector<TkxDirectionWord> words;
  if (!direction_tail_words(ctx, syllables, words)) return false;
  const std::int32_t total = syllable_total(syllables);
  if (!same_text_ascii_ci(comment, join_syllable_keys(syllables, total - 2, 2))) return false;
  if (key_reading(ctx).count_text_units(text) != total - 2 || !is_place_suffix_char(last_unit(key_reading(ctx), text)))
    return false;
  const std::int32_t base = candidate.weight();
  bool found = false;
  std::int32_t best = 0;
  for (const TkxDirectionWord& w : words) {
    // Comparing the words' own weights is enough, because the candidate's share of the score is
    // the same for each of them.
    if (found && w.weight <= best) continue;
    found = true;
    best = w.weight;
    out = weighted_rule_candidate(text + w.text, std::max(base, 0) + w.weight + 12000);
    // The score keeps the full sum, but the dictionary weight is set back to the word's own: a
    // candidate of 1000 and a word of 700 give a score of 13700 and a weight of 700. This must
    // follow the line above, which replaces the whole row.
    out.dict_weight = w.weight;
    const std::u16string head_path = trim_view(path).empty() ? text : trim(path);
    out_path = join_path(head_path, w.text);
  }
  return found;
}

}  // namespace kx
