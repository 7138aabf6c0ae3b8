/*
 * Builds a whole-key candidate that differs from the one passed in, by pairing the words of a
 * candidate list with readings of the syllables they leave uncovered. An entry that spans the
 * whole key needs a path of at least two segments, from the path memory or else from
 * infer_head_tail_path. An entry that leaves part of the key in its comment gets a tail from
 * solve_tail_greedily or, failing that, from the passed candidate's own characters. Scores start
 * from the passed candidate's score, and the highest one is returned with its path.
 */
#include "engine/chain/kx_chain_head_tail_builder.h"

#include <algorithm>
#include <climits>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_builders.h"
#include "engine/chain/kx_chain_context.h"
#include "engine/chain/kx_chain_head_tail_probe.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_head_chars.h"
#include "engine/kit/kx_kit_pipeline_frame.h"

namespace kx {

namespace {

constexpr char16_t kSep = u'\u0003';

using pipeline_terms::same_text;
std::int32_t units(TkxCandidateBuildContext&, const std::u16string& t) { return count_text_units(trim_view(t)); }

// Effective weight, except that a fuzzy entry keeps its score.
std::int32_t head_tail_entry_weight(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  if (!c.has_dict_weight) return c.score;
  const TkxEngineConfig& config = ctx.mode();
  // With fuzzy matching active, an entry with score 300, dictionary weight 900 and a fuzzy cost
  // stays at 300; without the cost it would count as 900.
  if (config.fuzzy_pinyin_active() && c.fuzzy_cost > 0) return c.score;
  return std::max(c.score, c.dict_weight);
}

// The effective weight of t among the exact entries of the key without its
// uncovered tail c; INT32_MIN when there is none.
std::int32_t head_weight_by_key_tail(TkxCandidateBuildContext& ctx, const std::u16string& t, const std::u16string& c) {
  const std::u16string& key = ctx.lookup_key;
  // The comment must be a proper suffix of the key, which also keeps the subtraction below from
  // wrapping. For the key womenxihuan and the comment xihuan, the head looked up is women.
  if (t.empty() || c.empty() || c.size() >= key.size() || !ends_with(key, c)) return INT32_MIN;
  const std::u16string head = key.substr(0, key.size() - c.size());
  if (head.empty()) return INT32_MIN;
  TkxCandidateList exact;
  lookup_exact_full_pinyin_cached(ctx, head, exact);
  for (std::size_t i = 0; i < exact.size() && i < 32; ++i)
    if (exact[i].is_complete() && same_text(exact[i].text, t)) return exact[i].weight();
  return INT32_MIN;
}

// Takes the first complete entry whose unit count equals the span, without any weight test, so
// list order decides. The outputs are written only on success.
bool tail_longest_exact_word(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& split, std::int32_t p,
                             std::u16string& word, std::int32_t& length) {
  const std::int32_t remaining = static_cast<std::int32_t>(split.size()) - p;
  for (std::int32_t len = std::min(remaining, 5); len >= 2; --len) {
    const std::u16string key = join_syllable_keys(split, p, len);
    TkxCandidateList exact;
    if (key.empty() || !lookup_exact_candidates_cached(ctx, key, exact)) continue;
    for (std::size_t i = 0; i < exact.size() && i < 12; ++i) {
      if (exact[i].is_complete() && units(ctx, exact[i].text) == len) {
        word = trim(exact[i].text);
        length = len;
        return true;
      }
    }
  }
  return false;
}

std::u16string tail_single_char(TkxCandidateBuildContext& ctx, const std::u16string& syllable) {
  const std::u16string key = normalize_lookup_key(syllable);
  if (key.empty()) return {};
  std::u16string c = common_head_syllable_char(ctx.mode(), key);
  if (!c.empty()) return c;
  TkxCandidateList list;
  // The broader lookup runs only when the exact one reports failure; an exact list that holds no
  // single character is not retried.
  if (!lookup_exact_candidates_cached(ctx, key, list)) lookup_candidates_cached(ctx, key, list);
  for (std::size_t i = 0; i < list.size() && i < 12; ++i)
    if (list[i].is_complete() && units(ctx, list[i].text) == 1 && is_single_cjk_candidate(list[i]))
      return trim(list[i].text);
  return {};
}

}  // namespace

// Takes the longest word at each position, then a single character, and never revises a choice. On
// failure text and syllables keep the part solved so far, so callers must test the result or
// compare the count with the length they need.
bool solve_tail_greedily(TkxCandidateBuildContext& ctx, const std::u16string& key, std::u16string& text,
                         std::int32_t& syllables) {
  text.clear();
  syllables = 0;
  const TkxPinyinParseResult split = key_reading(ctx).split_syllables(key, false);
  if (split.empty()) return false;
  const std::int32_t total = static_cast<std::int32_t>(split.size());
  std::int32_t p = 0;
  while (p < total) {
    std::u16string word;
    std::int32_t len = 0;
    if (tail_longest_exact_word(ctx, split, p, word, len)) {
      text += word;
      p += len;
      continue;
    }
    const std::u16string c = tail_single_char(ctx, split[p].text);
    if (c.empty()) break;
    text += c;
    ++p;
  }
  syllables = p;
  return p == total;
}

// Needs exactly one text unit per syllable, so that cutting the text after unit h matches cutting
// the key after syllable h. The tail must equal what solve_tail_greedily produces for its key; a
// valid tail that the solver reads differently is not recognised.
bool infer_head_tail_path(TkxCandidateBuildContext& ctx, const std::u16string& text, std::u16string& path,
                          std::int32_t& score, std::int32_t& segments) {
  path.clear();
  score = 0;
  segments = 0;
  const std::int32_t n = ctx.syllable_count;
  const TkxPinyinParseResult split = key_reading(ctx).split_syllables(normalize_lookup_key(ctx.lookup_key), false);
  const TkxStringArray chars = key_reading(ctx).split_text_units(trim(text));
  if (static_cast<std::int32_t>(split.size()) != n || static_cast<std::int32_t>(chars.size()) != n || n < 3)
    return false;
  // A head of three is tried before one of two, and the bound n - 1 leaves at least one syllable
  // for the tail.
  for (std::int32_t h = std::min(n - 1, 3); h >= 2; --h) {
    const std::u16string head_key = join_syllable_keys(split, 0, h);
    TkxCandidateList exact;
    if (head_key.empty() || !lookup_exact_candidates_cached(ctx, head_key, exact)) continue;
    std::u16string head;
    std::u16string tail;
    for (std::int32_t i = 0; i < n; ++i) (i < h ? head : tail) += chars[i];
    if (head.empty() || tail.empty()) continue;
    bool found = false;
    std::int64_t hw = 0;
    for (std::size_t i = 0; i < exact.size() && i < 12; ++i) {
      if (exact[i].is_complete() && units(ctx, exact[i].text) == h && same_text(exact[i].text, head)) {
        hw = exact[i].weight();
        found = true;
        break;
      }
    }
    if (!found) continue;
    const std::u16string tail_key = join_syllable_keys(split, h, n - h);
    if (tail_key.empty()) continue;
    std::u16string solved;
    std::int32_t covered = 0;
    if (!solve_tail_greedily(ctx, tail_key, solved, covered) || covered != n - h || !same_text(solved, tail)) continue;
    path = head + kSep + tail;
    // A head weight of 900 with h = 2 and n = 4 gives 900 + 2400 + 1800 = 5100. The sum is formed
    // in 64 bits and clamped only at the end.
    score = saturate_int32(hw + 1200LL * h + 900LL * (n - h));
    segments = 2;
    return true;
  }
  return false;
}

bool build_head_tail_chain_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                     const TkxCandidate& candidate, TkxCandidate& out, std::u16string& out_path) {
  // The outputs are cleared first, so a false result leaves an empty candidate and path.
  out = TkxCandidate{};
  out_path.clear();
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory paths = segment_path_memory(ctx);
  const std::int32_t n = ctx.syllable_count;
  const std::u16string light_text = trim(candidate.text);
  if (list.empty() || light_text.empty() || n <= 3) return false;
  const std::int32_t light_units = static_cast<std::int32_t>(reading.split_text_units(light_text).size());
  const TkxStringArray light_chars = reading.split_text_units(light_text);
  const std::int64_t light_score = candidate.score;
  const std::u16string light_lower = ascii_lower(light_text);

  bool accepted = false;
  std::int64_t best = 0;
  std::u16string best_text;
  std::u16string best_path;
  // The first offer is taken whatever its value, even a negative one; later ones must be strictly
  // better, so ties go to the earlier list entry.
  const auto accept = [&](std::int64_t v, const std::u16string& text, const std::u16string& path) {
    if (accepted && v <= best) return;
    accepted = true;
    best = v;
    best_text = text;
    best_path = path;
  };

  const std::size_t limit = std::min<std::size_t>(list.size(), 32);
  for (std::size_t pos = 0; pos < limit; ++pos) {
    const TkxCandidate& entry = list[pos];
    const std::u16string t = trim(entry.text);
    const std::u16string c = trim(entry.comment);
    const std::int32_t u = units(ctx, t);
    const std::int64_t w = head_tail_entry_weight(ctx, entry);
    const std::int32_t b = head_weight_by_key_tail(ctx, t, c);
    // The weight found under the head's own key overrules the entry's weight: a three-unit head
    // with 400 there is dropped even if w is 900. Only when that lookup finds nothing does w
    // decide.
    if (u >= 3 && ((b != INT32_MIN && b < 512) || (b == INT32_MIN && w < 512))) continue;
    const std::int64_t pos_penalty = 120LL * static_cast<std::int64_t>(pos);

    if (!t.empty() && c.empty() && u == n) {
      if (same_text(t, light_text)) continue;
      std::int32_t ps = 0;
      std::int32_t segs = 0;
      std::u16string path = paths.infer_path(ctx.lookup_key, t, ps, segs, false);
      if (path.empty() || segs <= 1) {
        std::u16string p2;
        std::int32_t ps2 = 0;
        std::int32_t s2 = 0;
        // This fallback also replaces a path of a single segment, which would not show the text as
        // a chain.
        if (infer_head_tail_path(ctx, t, p2, ps2, s2)) {
          path = p2;
          ps = ps2;
          segs = s2;
        }
      }
      if (path.empty() || segs <= 1) continue;
      // With u = 4, pos = 2 and ps = 8000 this adds 1680 + 2000 - 240 + 8200 = 11640 to the passed
      // candidate's score. A negative ps counts as 0.
      std::int64_t v = 420LL * u + light_score + std::min<std::int64_t>(std::max<std::int64_t>(ps / 4, 0), 12000) -
                       pos_penalty + 8200;
      if (u >= 3) v += 1800;
      accept(v, t, path);
      continue;
    }

    if (t.empty() || c.empty() || u < 2 || !reading.is_full_pinyin_key(c)) continue;
    std::u16string tail;
    std::int32_t tail_syllables = 0;
    if (!solve_tail_greedily(ctx, c, tail, tail_syllables)) {
      // The borrowed tail is cut by position, so the passed candidate must have one unit per
      // syllable. With n = 6 and u = 2 it supplies units 2 to 5.
      if (light_units != n || u >= n) continue;
      tail.clear();
      for (std::int32_t i = u; i < n; ++i) tail += light_chars[i];
      tail_syllables = n - u;
    }
    // Head and tail together must cover the key exactly, or the text would not line up with the
    // syllables.
    if (tail.empty() || u + tail_syllables != n) continue;
    const std::u16string s = t + tail;
    if (same_text(s, light_text)) continue;
    // The weight part is 0 up to w = 200 and reaches its cap of 7200 at w = 1400.
    std::int64_t v = 420LL * u + light_score - pos_penalty + 8200 +
                     std::min<std::int64_t>(std::max<std::int64_t>(6 * w - 1200, 0), 7200);
    // A light w can still arrive here when the head's own key gave at least 512; such an entry
    // pays 2600 instead of gaining 1800.
    if (u >= 3) v += w >= 512 ? 1800 : -2600;
    // A head that departs from the start of the passed candidate is favoured, as it offers a
    // different reading and not just another tail.
    if (!starts_with(light_lower, ascii_lower(t))) v += 3600;
    std::int32_t ps = 0;
    std::int32_t segs = 0;
    const std::u16string path = paths.infer_path(ctx.lookup_key, s, ps, segs, false);
    // Fewer segments earn more: with n = 6, two segments add 960 and three add 720.
    if (!path.empty() && segs > 0) v += std::min<std::int64_t>(ps, 36000) + 240LL * (n - segs);
    // Without an inferred path the plain head and tail pair serves as the path, whereas a
    // whole-key entry without one is skipped.
    accept(v, s, path.empty() ? t + kSep + tail : path);
  }
  if (!accepted) return false;
  out.text = best_text;
  out.score = saturate_int32(best);
  out.source = cs_rule;
  out.has_dict_weight = true;
  // The dictionary weight repeats the clamped score, so taking the greater of the two fields
  // yields the same value.
  out.dict_weight = out.score;
  out_path = best_path;
  return true;
}

}  // namespace kx
