/*
 * Turns the leading syllables of a key into candidates, often with the pinyin they leave uncovered
 * as comment, and also serves last syllables still being typed and fuzzy readings. The usual path
 * through a builder is to check the key and its syllable count, split it, look up the joined head,
 * filter the entries by length or reading, and copy the survivors with a new score and tail. Each
 * builder empties its output first and returns true only when something was added, so a false
 * return leaves the list empty. Lookups and the pair memo go through the build context; duplicate
 * tracking lasts for one call.
 */
#include "engine/partials/kx_partials_head_tail.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_short_pair_evidence_memo.h"
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/sources/kx_sources_short_pairs.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {
namespace {

// The tab keeps text and tail apart, so that "ab" with "c" and "a" with "bc" give different keys.
// The same word may therefore appear again with another tail, but not twice with the same one.
std::u16string seen_key(const std::u16string& text, const std::u16string& tail) {
  return ascii_lower(trim_view(text)) + u'\t' + ascii_lower(tail);
}

// The first letters of the composition covering the head's syllables, with
// the apostrophes typed among them.
std::u16string typed_head_with_apostrophes(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                           std::int32_t h) {
  // Letters are counted without apostrophes, because the syllable texts are what the typed letters
  // are measured against.
  std::size_t wanted = 0;
  for (std::int32_t i = 0; i < h && i < static_cast<std::int32_t>(syllables.size()); ++i)
    wanted += syllables[i].text.size();
  if (wanted == 0) return {};
  std::u16string out;
  std::size_t counted = 0;
  // The count is tested before a character is taken, so an apostrophe right after the last wanted
  // letter stays out. With xi, an, shi typed as "xi'an'shi" and h = 2, wanted is 4 and the result
  // is "xi'an".
  for (const char16_t c : ctx.composition().m_composition_text) {
    if (counted >= wanted) break;
    out += c;
    if (c != u'\'') ++counted;
  }
  return ascii_lower(trim_view(out));
}

// True when the text has exactly h units and each one reads the syllable at its own position. This
// rejects a word that has the right letters but divides them at another boundary.
bool chars_match_head_syllables(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables, std::int32_t h,
                                const std::u16string& text) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxStringArray chars = reading.split_text_units(trim(text));
  if (static_cast<std::int32_t>(chars.size()) != h) return false;
  for (std::int32_t i = 0; i < h; ++i) {
    bool strong = false;
    if (!reading.single_char_matches_key(normalize_lookup_key(syllables[i].text), chars[i], strong)) return false;
  }
  return true;
}

// Letter search of text_matches_incomplete_key: character d from letter p.
bool letters_fit_chars(TkxCandidateBuildContext& ctx, const std::u16string& k, const TkxStringArray& chars,
                       std::size_t d, std::size_t p) {
  // Callers pass at least one character; the unsigned subtraction below would wrap for an empty
  // array.
  const std::size_t n = chars.size();
  // The last character needs one letter left over and is accepted whatever it reads, since its
  // syllable may be unfinished.
  if (d + 1 == n) return p < k.size();
  const TkxKeyReading reading = key_reading(ctx);
  const std::size_t still_needed = n - 1 - d;
  // Tries the shortest piece first and backtracks when the rest does not fit. The bound keeps one
  // letter for each later character: for "nihaom" and three characters, the first piece may end at
  // index 3 at most. 你 takes "ni", 好 takes "hao", and the "m" is left for the third.
  for (std::size_t end = p; end + still_needed < k.size(); ++end) {
    const std::u16string piece = k.substr(p, end - p + 1);
    if (!reading.is_full_pinyin_key(piece)) continue;
    if (!ctx.provider()->single_char_matches_pinyin(piece, chars[d])) continue;
    if (letters_fit_chars(ctx, k, chars, d + 1, end + 1)) return true;
  }
  return false;
}

// A prefix word of n characters whose leading characters read the key's
// leading syllables (or some split of its letters into full syllables); the
// last character stands for the incomplete letters and is not compared.
bool text_matches_incomplete_key(TkxCandidateBuildContext& ctx, const std::u16string& k,
                                 const TkxPinyinParseResult& split, std::int32_t n, const std::u16string& text) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxStringArray chars = reading.split_text_units(text);
  if (static_cast<std::int32_t>(chars.size()) != n) return false;
  // With one syllable per character the split can be compared directly. A mismatch is not final,
  // because the letters may divide into syllables in another way, which the search below tries.
  if (static_cast<std::int32_t>(split.size()) == n) {
    if (n < 2) return true;
    bool all = true;
    for (std::int32_t i = 0; i + 1 < n && all; ++i)
      all = ctx.provider()->single_char_matches_pinyin(normalize_lookup_key(split[i].text), chars[i]);
    if (all) return true;
  }
  return letters_fit_chars(ctx, k, chars, 0, 0);
}

TkxCandidateList fuzzy_lookup(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  TkxCandidateList list;
  // A failed lookup may not leave entries behind, so callers can loop over the result without a
  // check.
  if (!ctx.provider()->lookup_fuzzy_full_pinyin_bounded(key, list, 1, 6, 4, 16)) list.clear();
  return list;
}

constexpr std::size_t kMaxFuzzyPartials = 40;

// Adds one entry reached by a fuzzy reading. Entries with no fuzzy cost, with a comment of their
// own or with a length other than the given one are refused, as are repeats and anything beyond
// the cap.
bool add_fuzzy_partial_candidate(TkxCandidateBuildContext& ctx, TkxStringMap<bool>& seen, const TkxCandidate& entry,
                                 const std::u16string& tail, std::int32_t length, bool scored, std::int32_t n,
                                 TkxCandidateList& out) {
  if (out.size() >= kMaxFuzzyPartials) return false;
  const std::u16string text = trim(entry.text);
  if (text.empty() || key_reading(ctx).count_text_units(text) != length || !entry.comment.empty() ||
      entry.fuzzy_cost <= 0)
    return false;
  // build_fuzzy_head_partial_candidates forms this same key to test for repeats beforehand; both
  // must change together.
  const std::u16string key = ascii_lower(text) + u'\u0001' + ascii_lower(tail);
  if (!seen.emplace(key, true).second) return false;
  TkxCandidate c = entry;
  c.text = text;
  c.comment = tail;
  // With n = 3 and an entry score of 100, a two-character head gets 360 + 100 + 220 + 780 - 42 =
  // 1418 and a single character 180 + 100 + 220 - 84 = 416. Whole-key matches come unscored and
  // keep the score of the lookup.
  if (scored) c.score = 180 * length + entry.score + 220 + (length > 1 ? 780 : 0) - 42 * (n - length);
  out.push_back(std::move(c));
  return true;
}

// State shared by the calls for the different head lengths of one key, so that repeats and the
// total are tracked across all of them.
struct TkxLongHeadFrame {
  std::u16string k;
  TkxPinyinParseResult split;
  TkxStringMap<bool> seen;
  std::int32_t added = 0;
};

// Adds exact dictionary words for the first h syllables. Heads of three syllables or fewer and
// heads covering the whole key add nothing.
void add_long_head_partials(TkxCandidateBuildContext& ctx, TkxLongHeadFrame& f, std::int32_t h, TkxCandidateList& out) {
  const TkxKeyReading reading = key_reading(ctx);
  const std::int32_t n = static_cast<std::int32_t>(f.split.size());
  if (h <= 3 || h >= n) return;
  const std::u16string head = joined_syllable_range(f.split, 0, h);
  const std::u16string tail = joined_syllable_range(f.split, h, n);
  if (head.empty() || tail.empty()) return;
  TkxCandidateList entries;
  if (!lookup_exact_candidates_cached(ctx, head, entries)) return;
  std::int32_t per_head = 0;
  for (const TkxCandidate& entry : entries) {
    // At most 3 words for one head length and 12 for the key. The total carries over between
    // calls, so lengths tried early can use it up.
    if (f.added >= 12 || per_head >= 3) return;
    if (!entry.is_complete()) continue;
    if (is_runtime_made_candidate(ctx.long_search(), entry)) continue;
    const std::u16string t = trim(entry.text);
    if (t.empty() || reading.count_text_units(t) != h) continue;
    if (!f.seen.emplace(seen_key(t, tail), true).second) continue;
    TkxCandidate c = entry;
    c.comment = tail;
    const std::int32_t peak = entry.weight();
    // Each further syllable in the head is worth 98 points: 72 for covering it and 26 for no
    // longer leaving it over. A peak of 1000 with h = 5 and n = 6 gives 1000 + 360 - 26 + 920 =
    // 2254.
    c.score = peak + 72 * h - 26 * (n - h) + 920;
    c.has_dict_weight = true;
    c.dict_weight = peak;
    out.push_back(std::move(c));
    ++f.added;
    ++per_head;
  }
}

}  // namespace

// Offers whole words for two to four syllables whose last one may be incomplete, from a prefix
// lookup on the letters typed so far. They stand for the full key, so no tail is set.
bool build_incomplete_last_syllable_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                               TkxCandidateList& out) {
  out.clear();
  const TkxKeyReading reading = key_reading(ctx);
  const std::u16string k = normalize_lookup_key(key);
  if (!has_dictionary(ctx) || k.empty()) return false;
  // The build's syllable count, even for another key.
  std::int32_t n = ctx.syllable_count;
  if (n <= 0) n = reading.count_key_syllables(k, false);
  if (n < 2 || n > 4) return false;
  const TkxPinyinParseResult split = reading.split_syllables(k, false);
  // Guards against a count that belongs to another key: a build count of 3 with a key that splits
  // into 2 syllables ends here.
  if (static_cast<std::int32_t>(split.size()) != n) return false;
  TkxCandidateList entries;
  if (!lookup_prefix_candidates_cached(ctx, k, entries)) return false;
  for (const TkxCandidate& entry : entries) {
    // The cap counts accepted entries in lookup order and the sort runs afterwards, so a later
    // entry cannot displace one of the first eight.
    if (out.size() >= 8) break;
    if (!entry.is_complete()) continue;
    const std::u16string t = trim(entry.text);
    if (t.empty() || reading.count_text_units(t) != n) continue;
    if (!text_matches_incomplete_key(ctx, k, split, n, t)) continue;
    TkxCandidate c = entry;
    const std::int32_t peak = entry.weight();
    c.score = peak + 620;
    // A positive dictionary weight is kept; otherwise the entry's own weight fills in, without the
    // 620 bonus.
    if (c.dict_weight <= 0) {
      c.has_dict_weight = true;
      c.dict_weight = peak;
    }
    out.push_back(std::move(c));
  }
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

// Partials for a composition with typed apostrophes and at least three syllables. The boundaries
// come from the composition itself, not from a key passed in.
bool build_apostrophe_head_partial_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  out.clear();
  if (!has_dictionary(ctx) || !ctx.has_apostrophe || !parse_apostrophe_syllables(ctx)) return false;
  TkxPinyinParseResult syllables;
  if (!parse_key_syllables(ctx, ctx.composition().m_composition_text, syllables)) return false;
  const std::int32_t n = static_cast<std::int32_t>(syllables.size());
  if (n <= 2) return false;
  TkxStringMap<bool> seen;
  // Short heads come first, so they fill the 16 places before longer ones are looked up.
  for (std::int32_t h = 2; h <= n - 1 && out.size() < 16; ++h) {
    const std::u16string head = joined_syllable_range(syllables, 0, h);
    const std::u16string tail = joined_syllable_range(syllables, h, n);
    if (tail.empty()) continue;
    TkxCandidateList entries;
    const std::u16string typed = typed_head_with_apostrophes(ctx, syllables, h);
    // The head is tried as typed first, since its apostrophes carry the boundaries the user chose.
    // The joined letters are a fallback, with the exact lookup leading there.
    bool found = !typed.empty() &&
                 (lookup_candidates_cached(ctx, typed, entries) || lookup_exact_candidates_cached(ctx, typed, entries));
    if (!found)
      found = lookup_exact_candidates_cached(ctx, head, entries) || lookup_candidates_cached(ctx, head, entries);
    for (const TkxCandidate& entry : entries) {
      if (out.size() >= 16) break;
      if (!entry.is_complete()) continue;
      const std::u16string t = trim(entry.text);
      if (t.empty() || !chars_match_head_syllables(ctx, syllables, h, t)) continue;
      if (!seen.emplace(seen_key(t, tail), true).second) continue;
      TkxCandidate c = entry;
      c.comment = tail;
      const std::int32_t peak = entry.weight();
      // A longer head gains 222 per syllable. With n = 4 and a weight of 500, h = 2 gives 360 +
      // 500 + 1800 - 84 = 2576 and h = 3 gives 2798.
      c.score = 180 * h + peak + 1800 - 42 * (n - h);
      c.has_dict_weight = true;
      c.dict_weight = peak;
      out.push_back(std::move(c));
    }
  }
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

// For a key of exactly four full syllables, takes the three-character results of the trailing
// particle split for the first three and leaves the fourth as tail. Scores stay as that builder
// set them.
bool build_three_plus_one_partials(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  out.clear();
  const TkxKeyReading reading = key_reading(ctx);
  const std::u16string k = normalize_lookup_key(key);
  if (k.empty() || !reading.is_full_pinyin_key(k)) return false;
  const TkxPinyinParser parser;
  const TkxPinyinParseResult parse = parser.parse(k);
  if (parse.size() != 4) return false;
  const std::u16string head = joined_syllable_range(parse, 0, 3);
  const std::u16string last = joined_syllable_range(parse, 3, 4);
  if (head.empty() || last.empty()) return false;
  TkxCandidateList head_list;
  if (!build_trailing_particle_split_candidates(ctx, head, head_list)) return false;
  for (const TkxCandidate& entry : head_list) {
    if (!entry.is_complete() || reading.count_text_units(trim(entry.text)) != 3) continue;
    TkxCandidate c = entry;
    c.comment = last;
    out.push_back(std::move(c));
  }
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

// Words for everything but the last syllable, at most six. The last one must be complete pinyin,
// so a key ending in a lone initial gives nothing here.
bool build_all_but_last_syllable_partials(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                          TkxCandidateList& out) {
  out.clear();
  const TkxKeyReading reading = key_reading(ctx);
  if (!has_dictionary(ctx) || normalize_lookup_key(key).empty()) return false;
  TkxPinyinParseResult split;
  if (!parse_key_syllables(ctx, key, split) || split.size() < 2) return false;
  const std::size_t n = split.size();
  const std::u16string last = joined_syllable_range(split, n - 1, n);
  if (last.empty() || !reading.is_full_pinyin_key(last)) return false;
  TkxCandidateList entries;
  if (!lookup_exact_candidates_cached(ctx, joined_syllable_range(split, 0, n - 1), entries)) return false;
  for (const TkxCandidate& entry : entries) {
    if (out.size() >= 6) break;
    if (!entry.is_complete()) continue;
    TkxCandidate c = entry;
    c.comment = last;
    c.score = entry.score + 160;
    if (c.dict_weight <= 0) {
      c.has_dict_weight = true;
      c.dict_weight = c.score;
    }
    out.push_back(std::move(c));
  }
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

// Partials for keys of three or more syllables, with heads of two to six syllables.
bool build_head_split_partials(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  out.clear();
  const TkxKeyReading reading = key_reading(ctx);
  if (!has_dictionary(ctx) || normalize_lookup_key(key).empty()) return false;
  TkxPinyinParseResult split;
  if (!parse_key_syllables(ctx, key, split) || split.size() < 3) return false;
  const std::int32_t n = static_cast<std::int32_t>(split.size());
  TkxStringMap<bool> seen;
  // Longest head first, so at the cap of 10 it is the short heads that are left out. A key of nine
  // syllables tries 6 down to 2.
  for (std::int32_t h = std::min(n - 1, 6); h >= 2 && out.size() < 10; --h) {
    const std::u16string head = joined_syllable_range(split, 0, h);
    const std::u16string tail = joined_syllable_range(split, h, n);
    if (head.empty() || tail.empty()) continue;
    TkxCandidateList entries;
    if (!lookup_exact_candidates_cached(ctx, head, entries)) continue;
    for (const TkxCandidate& entry : entries) {
      if (out.size() >= 10) break;
      if (!entry.is_complete()) continue;
      const std::u16string t = trim(entry.text);
      if (t.empty() || reading.count_text_units(t) != h) continue;
      if (!seen.emplace(seen_key(t, tail), true).second) continue;
      TkxCandidate c = entry;
      c.comment = tail;
      // The bonus grows with coverage: 500 for two syllables, 660 for three.
      c.score = entry.score + 160 * h + 180;
      if (c.dict_weight < 1) {
        c.has_dict_weight = true;
        c.dict_weight = c.score;
      }
      out.push_back(std::move(c));
    }
  }
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

// Head partials for keys of six or more full syllables, in two runs over the head length that
// share one frame.
bool build_long_key_head_partials(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  out.clear();
  const TkxKeyReading reading = key_reading(ctx);
  TkxLongHeadFrame f;
  f.k = normalize_lookup_key(key);
  if (!has_dictionary(ctx) || f.k.empty() || !reading.is_full_pinyin_key(f.k)) return false;
  f.split = reading.split_syllables(f.k, false);
  const std::int32_t n = static_cast<std::int32_t>(f.split.size());
  if (n <= 5) return false;
  // The first run leaves at most four syllables over and never goes below a head of four. For n =
  // 12 it tries 11 down to 8, for n = 6 only 5 and 4.
  const std::int32_t lo = std::max(n - 4, 4);
  for (std::int32_t h = n - 1; h >= lo; --h) add_long_head_partials(ctx, f, h, out);
  // The second run adds shorter heads that the first did not reach. For n = 12 these are 6, 5 and
  // 4, while 7 is in neither run; for n = 9 only 4 remains.
  for (std::int32_t h = std::min(n - 2, 6); h >= 4; --h)
    if (h < lo) add_long_head_partials(ctx, f, h, out);
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

// Needs fuzzy pinyin switched on with at least one rule, and two to four syllables.
bool build_fuzzy_head_partial_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                         TkxCandidateList& out) {
  out.clear();
  const TkxKeyReading reading = key_reading(ctx);
  const std::u16string k = normalize_lookup_key(key);
  if (!has_dictionary(ctx) || k.empty()) return false;
  if (!ctx.mode().fuzzy_pinyin_enabled || ctx.mode().fuzzy_pinyin_rules.empty()) return false;
  TkxPinyinParseResult split;
  if (!parse_key_syllables(ctx, key, split) || split.size() < 2 || split.size() > 4) return false;
  const std::int32_t n = static_cast<std::int32_t>(split.size());
  TkxStringMap<bool> seen;
  // Matches for the whole key go in first with an empty tail, so they have first claim on the
  // shared cap of 40.
  for (const TkxCandidate& entry : fuzzy_lookup(ctx, k))
    add_fuzzy_partial_candidate(ctx, seen, entry, u"", n, false, n, out);
  for (std::int32_t h = n - 1; h >= 1; --h) {
    const std::u16string head = joined_syllable_range(split, 0, h);
    const std::u16string tail = joined_syllable_range(split, h, n);
    if (head.empty() || tail.empty()) continue;
    // Single characters get twice the tries of longer heads.
    const std::int32_t limit = h == 1 ? 16 : 8;
    std::int32_t tries = 0;
    for (const TkxCandidate& entry : fuzzy_lookup(ctx, head)) {
      if (out.size() > 39 || tries >= limit) break;
      const std::u16string t = trim(entry.text);
      if (t.empty() || reading.count_text_units(t) != h) continue;
      if (seen.count(ascii_lower(t) + u'\u0001' + ascii_lower(tail))) continue;
      add_fuzzy_partial_candidate(ctx, seen, entry, tail, h, true, n, out);
      // A try is used up even when the entry is refused, for example for having no fuzzy cost.
      // Wrong lengths and repeats are skipped above and cost nothing.
      ++tries;
    }
  }
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

bool get_three_syllable_char_pair_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                             TkxCandidateList& out) {
  out.clear();
  // The memo belongs to the build's own lookup key, so a request for a different key is turned
  // down instead of getting pairs for the wrong syllables.
  if (normalize_lookup_key(key) != normalize_lookup_key(ctx.lookup_key)) return false;
  // Must run before the memo is read, as it is what collects the pairs. The caller gets its own
  // list and can change it without touching the memo.
  collect_three_syllable_char_pairs(ctx);
  out = ctx.memos.short_pair_evidence.three_syllable_pair_candidates;
  return !out.empty();
}

}  // namespace kx
