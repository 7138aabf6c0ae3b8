/*
 * Looks through the first 18 rows for another full-length text that divides the key into better
 * chunks than a given candidate does. Reference and rows get a path and a quality in the same way;
 * the quality joins path score, candidate score, segment count and a structure score built from
 * dictionary weights. The best row that qualifies is returned as a copy with its score lifted over
 * the reference, and the list itself is not changed.
 */
#include "engine/chain/kx_chain_segmented_choice.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_builders.h"
#include "engine/chain/kx_chain_head_tail_probe.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_pipeline_frame.h"

namespace kx {

namespace {

using pipeline_terms::same_text;

// The largest effective weight of the complete k-character entries (with
// that text when one is given) among the first 12 exact entries of the span.
bool exact_span_text_weight(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& split, std::int32_t s,
                            std::int32_t k, const std::u16string* text, std::int64_t& weight) {
  weight = 0;
  const std::u16string key = join_syllable_keys(split, s, k);
  TkxCandidateList exact;
  if (key.empty() || !lookup_exact_candidates_cached(ctx, key, exact)) return false;
  bool found = false;
  for (std::size_t i = 0; i < exact.size() && i < 12; ++i) {
    const TkxCandidate& c = exact[i];
    if (!c.is_complete() || count_text_units(trim_view(c.text)) != k) continue;
    if (text && !same_text(c.text, *text)) continue;
    // The first match sets the weight even when it is zero or less; after that only a heavier one
    // does.
    if (!found || c.weight() > weight) weight = c.weight();
    found = true;
  }
  return found;
}

// Every syllable saved by a longer chunk is worth 500. With 8 syllables, 4 segments, a path score
// of 3000 and a candidate score of 2400 this gives 3000 + 100 + 2000 = 5100 before the structure
// score.
std::int64_t segment_path_quality(TkxCandidateBuildContext& ctx, std::int32_t ps, std::int32_t s, std::int32_t score,
                                  const std::u16string& path) {
  std::int64_t q = static_cast<std::int64_t>(ps) + score / 24;
  if (s > 0) q += 500LL * (ctx.syllable_count - s);
  return q + segment_path_structure_score(ctx, path);
}

// The mapped path of the candidate, empty when none is recorded.
std::u16string mapped_path(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  const auto& map = ctx.segment_paths().m_current_segment_path_map;
  const std::u16string key = segment_path_map_key(c.text, c.comment);
  if (key.empty()) return {};
  const auto it = map.find(key);
  return it == map.end() ? std::u16string() : it->second;
}

}  // namespace

bool is_light_lead_char(const std::u16string& text) {
  static constexpr std::u16string_view kLeads =
      u"不与也了于仍从会全再别只可向和在多大太好如对将小少就已很想才把挺新无是更最未极没的真给老能被要让超较还都非高";
  // Compares a single UTF-16 unit, so longer texts and characters outside the basic plane don't
  // match.
  return text.size() == 1 && kLeads.find(text[0]) != std::u16string_view::npos;
}

// Walks the path along the syllables of the key, with a as the start of the current segment, and
// rates each segment against the dictionary entries of its span. A blank path or a key that can't
// be split gives 0.
std::int32_t segment_path_structure_score(TkxCandidateBuildContext& ctx, const std::u16string& path) {
  if (trim_view(path).empty()) return 0;
  const TkxPinyinParseResult split = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  if (split.empty()) return 0;
  const std::int32_t total = static_cast<std::int32_t>(split.size());
  std::int64_t sum = 0;
  std::int32_t a = 0;
  for (const std::u16string& raw : split_text(path, kx_path_separator)) {
    const std::u16string segment = trim(raw);
    if (segment.empty()) continue;
    const TkxStringArray chars = key_reading(ctx).split_text_units(segment);
    const std::int32_t b = static_cast<std::int32_t>(chars.size());
    // A path longer than the key ends the walk, but the points gathered so far still count.
    if (b <= 0 || a + b > total) break;
    std::int64_t w = 0;
    // A segment not found among the entries adds nothing, yet its syllables are still passed over
    // below.
    if (exact_span_text_weight(ctx, split, a, b, &segment, w)) {
      std::int64_t wb = 0;
      // Penalty for a segment when another text on the same span is at least 240 heavier. Weights
      // of 500 and 800 cost 80 * 300 + 12000 = 36000; from a gap of 850 on, the cap of 80000
      // applies.
      if (exact_span_text_weight(ctx, split, a, b, nullptr, wb) && wb >= w + 240)
        sum -= std::min<std::int64_t>(80 * (wb - w) + 12000, 80000);
      // Long chunks are favoured: four characters add 20000, five add 23000, six add 26000.
      if (b >= 4) {
        sum += 20000 + 3000LL * (b - 4);
      } else if (b == 3 && w >= 1000) {
        sum += 1200;
      }
      // A light three-character chunk loses 20000, once at most, if a strong pair lies inside it.
      // At weight 600 the first two syllables need an entry of 780; failing that, after a light
      // lead character, the last two need 720.
      if (b == 3 && w < 1000) {
        std::int64_t w2 = 0;
        std::int64_t w3 = 0;
        if (exact_span_text_weight(ctx, split, a, 2, nullptr, w2) && w2 >= std::max<std::int64_t>(w + 180, 700)) {
          sum -= 20000;
        } else if (is_light_lead_char(chars[0]) && exact_span_text_weight(ctx, split, a + 1, 2, nullptr, w3) &&
                   w3 >= std::max<std::int64_t>(w + 120, 700)) {
          sum -= 20000;
        }
      }
    }
    a += b;
  }
  return saturate_int32(sum);
}

bool choose_better_segmented_chain_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                             const TkxCandidate& candidate, const std::u16string& path,
                                             TkxCandidate& out, std::u16string& out_path) {
  // Cleared before the inputs are read, so out and out_path must not be the same objects as
  // candidate and path.
  out = TkxCandidate{};
  out_path.clear();
  const TkxSegmentPathMemory paths = segment_path_memory(ctx);
  const TkxLongSearchRuntime& runtime = ctx.long_search();
  const std::int32_t n = ctx.syllable_count;
  const std::u16string ref_text = trim(candidate.text);
  if (list.empty() || n < 4 || n > 24 || ref_text.empty() || count_text_units(ref_text) != n) return false;

  std::int32_t ps_r = 0;
  std::int32_t s_r = 0;
  // The path comes from the first source that has one: inference, the recorded map, then the
  // caller's argument. The last two carry no path score, so the candidate's own score stands in.
  std::u16string p_r = paths.infer_path(ctx.lookup_key, ref_text, ps_r, s_r, false);
  if (p_r.empty()) {
    p_r = mapped_path(ctx, candidate);
    if (!p_r.empty()) {
      s_r = count_path_segments(p_r);
      ps_r = candidate.score;
    }
  }
  if (p_r.empty()) {
    p_r = path;
    s_r = count_path_segments(p_r);
    ps_r = candidate.score;
  }
  if (s_r <= 0) return false;
  const std::int64_t r = segment_path_quality(ctx, ps_r, s_r, candidate.score, p_r);

  bool taken = false;
  std::int64_t best = 0;
  const std::size_t limit = std::min<std::size_t>(list.size(), 18);
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || t.empty() || same_text(t, ref_text) || is_runtime_made_candidate(runtime, c) ||
        count_text_units(t) != n)
      continue;
    std::int32_t ps = 0;
    std::int32_t s = 0;
    std::u16string p = paths.infer_path(ctx.lookup_key, t, ps, s, false);
    if (p.empty()) {
      p = mapped_path(ctx, c);
      if (!p.empty()) {
        s = count_path_segments(p);
        ps = c.score;
      }
    }
    // A list row has no caller's path to fall back on, so without an inferred or recorded one it
    // is passed over.
    if (p.empty() || s <= 0) continue;
    std::int64_t q = segment_path_quality(ctx, ps, s, c.score, p);
    // Against a reference of 5 segments, 3 or fewer gain 6000, 4 gain 3200, 5 and 6 stay as they
    // are, and 7 or more lose 2800.
    if (s <= s_r - 2) {
      q += 6000;
    } else if (s < s_r) {
      q += 3200;
    } else if (s > s_r + 1) {
      q -= 2800;
    }
    // Fewer segments are enough to qualify, even with a lower quality; otherwise the row must be
    // more than 300 better.
    if (!(q > r + 300 || s < s_r)) continue;
    // On equal quality the earlier row stays.
    if (taken && q <= best) continue;
    taken = true;
    best = q;
    out = c;
    out.comment.clear();
    // A row not above the reference is lifted over it by the quality gap, held between 1600 and
    // 12000. A gap of 400, or a negative one from a row with fewer segments, thus gives 1600.
    if (out.score <= candidate.score)
      out.score = saturate_int32(static_cast<std::int64_t>(candidate.score) +
                                 std::min<std::int64_t>(std::max<std::int64_t>(q - r, 1600), 12000));
    out.has_dict_weight = true;
    out.dict_weight = out.score;
    out_path = p;
  }
  return taken;
}

}  // namespace kx
