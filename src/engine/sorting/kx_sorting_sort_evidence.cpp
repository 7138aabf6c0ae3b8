/*
 * Gathers dictionary evidence about the last lookup for use in sorting: how strongly characters
 * belong to their syllables, which phrases best fit a span, and how well a candidate built from
 * segments agrees with both. The results live in one evidence object that fills itself on demand:
 * the key is split into syllables once, and later questions index memos sized by that split.
 * Provider lookups go through one cached function. Because the memos are never refreshed here, an
 * evidence object must not outlive the lookup it was first asked about.
 */
#include "engine/sorting/kx_sorting_sort_evidence.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/sorting/kx_sorting_candidate_sort.h"

namespace kx {
namespace {

// A cache supplied by the current build is preferred; without one, the cache kept with the lookup
// caches is used. Both hold the same kind of entry, so callers need not know which they got.
TkxStringMap<TkxCandidateList>& sort_lookup_cache(TkxSortEvidence& ev) {
  return ev.ctx->build_lookup_cache ? *ev.ctx->build_lookup_cache : ev.ctx->lookup_caches().m_build_lookup_cache;
}

// Bounds guard for the memos kept per syllable. It triggers the split first, since before that
// there is nothing to index and a valid position would be refused.
bool in_parse(TkxSortEvidence& ev, std::int32_t index) {
  ensure_sort_syllable_parse(ev);
  return index >= 0 && index < static_cast<std::int32_t>(ev.syllables.size());
}

void build_reading_strength(TkxSortEvidence& ev, std::int32_t index) {
  auto& map = ev.reading_strength[static_cast<std::size_t>(index)];
  // Marked before the lookup, so a syllable without entries is not looked up again and simply
  // keeps an empty map.
  ev.reading_strength_built[static_cast<std::size_t>(index)] = true;
  TkxCandidateList list;
  if (!lookup_for_sort_cached(ev, trim(ev.syllables[static_cast<std::size_t>(index)].text), false, list)) return;
  std::int32_t rank = 0;
  std::int64_t top = 0;
  bool top_seen = false;
  for (const TkxCandidate& c : list) {
    const std::u16string text = trim(c.text);
    if (count_text_units(text) != 1) continue;
    // Only single-character entries take a rank, and a repeated character takes one each time.
    ++rank;
    const std::int64_t w = c.stored_weight();
    // The reference is the first positive weight in list order, which need not be the largest.
    if (!top_seen && w > 0) {
      top = w;
      top_seen = true;
    }
    // A weight below 120 is never strong. From there the first four ranks pass outright, and later
    // ones need 85 percent of the reference: with 1000 on top, 850 at rank ten is strong and 849
    // is not. The 64-bit type matters, as w * 100 would leave 32 bits above 21474836.
    const bool strong = w >= 120 && (rank <= 4 || w * 100 >= top * 85);
    map.emplace(text, strong);  // the first entry of a character decides
  }
}

}  // namespace

// Answers true only when out holds at least one entry, and out is emptied first, so nothing from
// an earlier call survives a refusal.
bool lookup_for_sort_cached(TkxSortEvidence& ev, const std::u16string& key, bool exact, TkxCandidateList& out) {
  out.clear();
  if (!ev.ctx->provider() || key.empty()) return false;
  // The prefix keeps the two kinds of lookup apart, because the same letters can give different
  // lists in each.
  const std::u16string cache_key = (exact ? u"#exact#" : u"#lookup#") + key;
  auto& cache = sort_lookup_cache(ev);
  // A stored empty list is a remembered miss, which spares the provider a second question.
  if (auto it = cache.find(cache_key); it != cache.end()) {
    out = it->second;
    return !out.empty();
  }
  const bool found =
      exact ? ev.ctx->provider()->lookup_exact_full_pinyin(key, out) : ev.ctx->provider()->lookup(key, out);
  // Whatever a failed lookup left behind is dropped, so the first call and later cached ones give
  // the same answer.
  if (!found) out.clear();
  cache[cache_key] = out;
  return !out.empty();
}

// Counts are remembered under the normalised key, so comments that normalise alike share one
// entry. A comment that normalises to nothing counts as 0 and is not stored.
std::int32_t comment_syllable_count(TkxSortEvidence& ev, const std::u16string& comment) {
  const std::u16string key = normalize_lookup_key(comment);
  if (key.empty()) return 0;
  if (auto it = ev.comment_syllables.find(key); it != ev.comment_syllables.end()) return it->second;
  const std::int32_t n = key_reading(*ev.ctx).count_key_syllables(key, false);
  ev.comment_syllables.emplace(key, n);
  return n;
}

// The answer tells a known word of weight 0 from an unknown one, which also leaves weight at 0.
// The table is built from the last lookup on the first call.
bool full_query_exact_weight_of(TkxSortEvidence& ev, const std::u16string& text, std::int32_t& weight) {
  weight = 0;
  const TkxKeyReading reading = key_reading(*ev.ctx);
  if (!ev.full_query_exact_built) {
    // Set before the conditions are tested: if the key is unsuitable at that moment, the table
    // stays empty for later calls too. The last lookup must therefore be in place before the first
    // question.
    ev.full_query_exact_built = true;
    const std::int32_t syl = ev.ctx->last_lookup().m_last_lookup_syllable_count;
    const std::u16string& key = ev.ctx->last_lookup().m_last_lookup_key;
    TkxCandidateList list;
    if (ev.ctx->provider() && syl >= 2 && reading.is_full_pinyin_key(key) &&
        lookup_for_sort_cached(ev, key, true, list)) {
      for (const TkxCandidate& c : list) {
        if (!trim_view(c.comment).empty()) continue;
        const std::u16string t = trim(c.text);
        // Only words with one character to each syllable count as covering the full query.
        if (t.empty() || reading.count_text_units(t) != syl) continue;
        // The larger of score and dictionary weight is kept, with negatives raised to 0: a score
        // of 700 and a weight of 900 give 900.
        std::int32_t w = c.score;
        if (c.has_dict_weight && c.dict_weight > w) w = c.dict_weight;
        ev.full_query_exact_weights[t] = w < 0 ? 0 : w;  // a later entry replaces
      }
    }
  }
  auto it = ev.full_query_exact_weights.find(trim(text));
  if (it == ev.full_query_exact_weights.end()) return false;
  weight = it->second;
  return true;
}

// Runs once, even if it gives up. Callers see a refusal as zero syllables, which makes their range
// checks fail.
void ensure_sort_syllable_parse(TkxSortEvidence& ev) {
  if (ev.parse_prepared) return;
  ev.parse_prepared = true;
  ev.parse_key = normalize_lookup_key(ev.ctx->last_lookup().m_last_lookup_key);
  // The typed composition stands in when the last lookup left no key.
  if (ev.parse_key.empty()) ev.parse_key = normalize_lookup_key(ev.ctx->composition().m_composition_text);
  if (ev.parse_key.empty()) return;
  TkxPinyinParseResult parse = TkxPinyinParser().parse(ev.parse_key);
  if (parse.size() < 2) return;
  // One syllable of a single letter, such as a, refuses the whole split. The syllables are moved
  // into place only after this check, so a refused split is never half visible.
  for (const TkxPinyinSyllable& s : parse)
    if (trim(s.text).size() < 2) return;
  ev.syllables = std::move(parse);
  const std::size_t n = ev.syllables.size();
  ev.reading_strength.assign(n, {});
  ev.reading_strength_built.assign(n, false);
  ev.best_single.assign(n, {});
  // A span of a given length has fewer starting places the longer it is: four syllables give three
  // pairs, two triples and one span of four. The outer index is the length minus 2.
  ev.best_phrase[0].assign(n - 1, {});
  if (n >= 3) ev.best_phrase[1].assign(n - 2, {});
  if (n >= 4) ev.best_phrase[2].assign(n - 3, {});
}

std::int32_t sort_syllable_count(TkxSortEvidence& ev) {
  ensure_sort_syllable_parse(ev);
  return static_cast<std::int32_t>(ev.syllables.size());
}

// Joins the normalised syllables without a separator: for wo, men, zou, lu, start 1 and count 2
// give menzou. A span outside the split gives an empty key, which lookup_for_sort_cached refuses.
std::u16string span_pinyin_key(TkxSortEvidence& ev, std::int32_t start, std::int32_t count) {
  ensure_sort_syllable_parse(ev);
  if (start < 0 || count <= 0 || start + count > static_cast<std::int32_t>(ev.syllables.size())) return {};
  std::u16string key;
  for (std::int32_t i = start; i < start + count; ++i)
    key += normalize_lookup_key(ev.syllables[static_cast<std::size_t>(i)].text);
  return key;
}

// Finds the heaviest dictionary phrase for a span of two to four syllables. User words, partials
// and entries made at runtime are passed over, so that a candidate is measured against dictionary
// words alone.
bool best_exact_phrase_of_span(TkxSortEvidence& ev, std::int32_t start, std::int32_t length, std::u16string& text,
                               std::int32_t& weight) {
  text.clear();
  weight = 0;
  ensure_sort_syllable_parse(ev);
  if (length < 2 || length > 4) return false;
  auto& memos = ev.best_phrase[length - 2];
  // The memo count equals the number of valid starts for this length, so this check also keeps the
  // end of the span inside the split.
  if (start < 0 || start >= static_cast<std::int32_t>(memos.size())) return false;
  TkxSortEvidenceMemo& memo = memos[static_cast<std::size_t>(start)];
  if (!memo.checked) {
    memo.checked = true;
    TkxCandidateList list;
    if (lookup_for_sort_cached(ev, span_pinyin_key(ev, start, length), true, list)) {
      // The limit counts raw entries, so one that is skipped still uses up one of the eight
      // places.
      const std::size_t limit = std::min<std::size_t>(list.size(), 8);
      for (std::size_t i = 0; i < limit; ++i) {
        const TkxCandidate& c = list[i];
        if (!trim_view(c.comment).empty() || c.source == cs_user || !c.has_dict_weight ||
            is_runtime_made_candidate(ev.ctx->long_search(), c))
          continue;
        const std::u16string t = trim(c.text);
        if (count_text_units(t) != length) continue;
        // On equal weights the earlier entry stays.
        if (c.dict_weight > 0 && c.dict_weight > memo.weight) {
          memo.text = t;
          memo.weight = c.dict_weight;
        }
      }
    }
  }
  text = memo.text;
  weight = memo.weight;
  return !memo.text.empty();
}

// A fixed function character wins outright; otherwise the heaviest single character among the
// first six entries is taken, provided its reading of the syllable is strong.
bool best_single_char_of_syllable(TkxSortEvidence& ev, std::int32_t index, std::u16string& character,
                                  std::int32_t& weight) {
  character.clear();
  weight = 0;
  if (!in_parse(ev, index)) return false;
  TkxSortEvidenceMemo& memo = ev.best_single[static_cast<std::size_t>(index)];
  if (!memo.checked) {
    memo.checked = true;
    const std::u16string syllable = trim(ev.syllables[static_cast<std::size_t>(index)].text);
    const std::u16string function_char = function_word_char_of_syllable(*ev.ctx, syllable);
    if (!function_char.empty()) {
      memo.text = function_char;
      // This weight is fixed, not looked up. Two function characters together reach 1920, which is
      // over the 1500 mark in sort_bridge_bonus.
      memo.weight = 960;
    } else {
      const TkxKeyReading reading = key_reading(*ev.ctx);
      TkxCandidateList list;
      if (lookup_for_sort_cached(ev, syllable, false, list)) {
        const std::size_t limit = std::min<std::size_t>(list.size(), 6);
        for (std::size_t i = 0; i < limit; ++i) {
          const TkxCandidate& c = list[i];
          const std::u16string t = trim(c.text);
          if (count_text_units(t) != 1) continue;
          bool strong = false;
          if (!reading.single_char_matches_key(syllable, t, strong) || !strong) continue;
          const std::int32_t w = c.stored_weight();
          if (w > 0 && w > memo.weight) {
            memo.text = t;
            memo.weight = w;
          }
        }
      }
    }
  }
  character = memo.text;
  weight = memo.weight;
  return !memo.text.empty();
}

// False has two meanings, so read found as well: with found set the character is listed but weak,
// without it the syllable does not list it or the index is out of range.
bool single_char_reading_strength(TkxSortEvidence& ev, std::int32_t index, const std::u16string& character,
                                  bool& found) {
  found = false;
  const std::u16string ch = trim(character);
  if (!in_parse(ev, index) || ch.empty()) return false;
  if (!ev.reading_strength_built[static_cast<std::size_t>(index)]) build_reading_strength(ev, index);
  const auto& map = ev.reading_strength[static_cast<std::size_t>(index)];
  auto it = map.find(ch);
  if (it == map.end()) return false;
  found = true;
  return it->second;
}

// Scores how a candidate's segments agree with the best words and characters under them. Partials,
// user words, single characters and texts with fewer than two path segments get 0.
std::int32_t sort_bridge_bonus(TkxSortEvidence& ev, const TkxCandidate& candidate) {
  const TkxKeyReading reading = key_reading(*ev.ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(*ev.ctx);
  const std::u16string text = trim(candidate.text);
  if (!trim_view(candidate.comment).empty() || candidate.source == cs_user ||
      reading.count_text_units(candidate.text) < 2)
    return 0;
  // This call also prepares the split, which the code below then indexes directly.
  const std::int32_t n = sort_syllable_count(ev);
  if (n < 2) return 0;
  const std::u16string path = path_memory.candidate_path(candidate, -1);
  if (count_path_segments(path) < 2) return 0;

  // The path is part of the key because the same text cut differently earns a different bonus. The
  // leading word keeps these entries apart in a cache shared with other features.
  const std::u16string memo_key = u"sortbridge" + std::u16string(1, kx_sep_text) +
                                  ev.ctx->last_lookup().m_last_lookup_key + kx_sep_text + text + kx_sep_text + path;
  auto& cache = ev.ctx->lookup_caches().m_lookup_display_feature_cache;
  if (auto it = cache.find(memo_key); it != cache.end()) return it->second;

  std::vector<std::u16string> segments;
  for (const std::u16string& s : split_text(path, kx_path_separator)) segments.push_back(trim(s));
  TkxStringArray chars;
  for (const std::u16string& s : segments)
    for (const std::u16string& u : reading.split_text_units(s)) chars.push_back(u);

  std::int32_t bonus = 0;
  // Syllable position of the current segment. It advances by the segment's characters, which
  // assumes one syllable to each.
  std::int32_t i = 0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const std::u16string& seg = segments[k];
    const std::int32_t units = reading.count_text_units(seg);
    if (units == 2 && i + 1 < n) {
      const std::u16string f1 = function_word_char_of_syllable(*ev.ctx, ev.syllables[static_cast<std::size_t>(i)].text);
      const std::u16string f2 =
          function_word_char_of_syllable(*ev.ctx, ev.syllables[static_cast<std::size_t>(i + 1)].text);
      std::u16string phrase;
      std::int32_t phrase_weight = 0;
      if (best_exact_phrase_of_span(ev, i, 2, phrase, phrase_weight)) {
        // Matching the best phrase earns 720. Two bare function characters lose 1600, but only
        // where the dictionary offers another phrase; any other mismatch is neutral here.
        if (same_text_ascii_ci(seg, phrase))
          bonus += 720;
        else if (!f1.empty() && !f2.empty() && same_text_ascii_ci(seg, f1 + f2))
          bonus -= 1600;
      }
      std::u16string c1, c2;
      std::int32_t w1 = 0, w2 = 0;
      // This test is independent of the one above. A segment that is the best phrase but differs
      // from the two best characters, whose weights reach 1500, ends at 720 - 1100 = -380.
      if (best_single_char_of_syllable(ev, i, c1, w1) && best_single_char_of_syllable(ev, i + 1, c2, w2) &&
          !same_text_ascii_ci(seg, c1 + c2)) {
        if (w1 + w2 >= 1500)
          bonus -= 1100;
        else if (w1 + w2 >= 1200)
          bonus -= 780;
      }
      if (k + 1 < segments.size() && i + 2 < n) {
        const TkxStringArray next = reading.split_text_units(segments[k + 1]);
        if (!next.empty()) {
          // Looks across the cut: the segment and the first character of the next may together be
          // the best three-syllable phrase, which speaks for the candidate despite the split.
          const std::u16string combination = seg + next.front();
          const std::u16string f3 =
              function_word_char_of_syllable(*ev.ctx, ev.syllables[static_cast<std::size_t>(i + 2)].text);
          if (best_exact_phrase_of_span(ev, i, 3, phrase, phrase_weight)) {
            if (same_text_ascii_ci(combination, phrase))
              bonus += 520;
            else if (!f1.empty() && !f2.empty() && !f3.empty() && same_text_ascii_ci(combination, f1 + f2 + f3))
              bonus -= 880;
          }
        }
      }
    }
    i += units;
  }

  // The windows below pair characters with syllables by position, so they are used only when the
  // counts agree.
  if (static_cast<std::int32_t>(chars.size()) == n) {
    static constexpr std::int32_t kx_gain[3] = {320, 480, 640};
    static constexpr std::int32_t kx_loss[3] = {720, 1040, 1520};
    for (std::int32_t length = 2; length <= 4; ++length) {
      for (std::int32_t s = 0; s + length <= n; ++s) {
        std::u16string phrase;
        std::int32_t weight = 0;
        // Only phrases of weight 1200 or more judge a window, and windows overlap. With four
        // syllables and strong phrases matching everywhere, the sum is 3 * 320 + 2 * 480 + 640 =
        // 2560.
        if (!best_exact_phrase_of_span(ev, s, length, phrase, weight) || weight < 1200) continue;
        std::u16string window;
        for (std::int32_t j = s; j < s + length; ++j) window += chars[static_cast<std::size_t>(j)];
        // A miss costs more than a hit earns at each length, so contradicting one strong pair
        // (-720) outweighs matching two others (+640).
        bonus += same_text_ascii_ci(window, phrase) ? kx_gain[length - 2] : -kx_loss[length - 2];
      }
    }
  }
  cache[memo_key] = bonus;
  return bonus;
}

}  // namespace kx
