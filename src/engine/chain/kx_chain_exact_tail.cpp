/*
 * Tries to turn a partial candidate into a reading of the whole key by looking up the pinyin held
 * in its comment as one exact word. A first pass scores the pairs of head and tail and keeps just
 * the best text with its segment path. The list is changed only after that pass, so entries read
 * during the scan stay where they are. When no pair qualifies, the list is left as it came.
 */
#include "engine/chain/kx_chain_exact_tail.h"

#include <algorithm>
#include <climits>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_head_tail_probe.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_path_services.h"
#include "common/kx_int_math.h"

namespace kx {

namespace {}  // namespace

void complete_chain_with_exact_tail(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxDictionaryProvider* provider = pass_services(ctx).provider;
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory paths = segment_path_memory(ctx);
  if (list.empty() || !provider || ctx.lookup_key.empty() || !reading.is_full_pinyin_key(ctx.lookup_key)) return;
  const std::int32_t n = ctx.syllable_count;
  std::int64_t best = INT64_MIN;
  std::u16string best_text;
  std::u16string best_path;
  const std::size_t limit = std::min<std::size_t>(list.size(), 18);
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& entry = list[i];
    const std::u16string t = trim(entry.text);
    const std::u16string k = normalize_lookup_key(trim_view(entry.comment));
    if (t.empty() || k.empty() || !reading.is_full_pinyin_key(k)) continue;
    const std::int32_t len = count_text_units(t);
    const std::int32_t d = reading.count_key_syllables(k, false);
    // Head units and tail syllables must add up to the key's syllable count. For a key of four, a
    // two-unit head needs a two-syllable tail, and a one-unit head is refused even when its tail
    // has three.
    if (len < 2 || d < 1 || d > 4 || len + d != n) continue;
    TkxCandidateList exact;
    if (!lookup_exact_full_pinyin_cached(ctx, k, exact)) continue;
    for (std::size_t x = 0; x < exact.size() && x < 12; ++x) {
      const TkxCandidate& tail = exact[x];
      const std::u16string word = trim(tail.text);
      const std::int64_t w = tail.weight();
      if (!tail.is_complete() || word.empty() || count_text_units(word) != d || w < 260) continue;
      const std::u16string s = t + word;
      // A leading complete candidate that already has this text is left alone. This also means
      // that the index searched for below cannot turn out to be 0.
      if (list.front().is_complete() && same_text_ascii_ci(trim_view(list.front().text), s)) continue;
      std::int64_t h =
          800LL * len + 3000LL * d + 4 * w + std::min<std::int64_t>(std::max<std::int64_t>(entry.score / 4, 0), 8000);
      std::int32_t ps = 0;
      std::int32_t segs = 0;
      const std::u16string path = paths.infer_path(ctx.lookup_key, s, ps, segs, false);
      if (!path.empty() && segs > 0) {
        h += static_cast<std::int64_t>(ps) + 1200LL * (n - segs);
      } else {
        h -= 2400;
      }
      // On equal scores the earlier pair stays, so list order and then lookup order break ties.
      if (h <= best) continue;
      best = h;
      best_text = s;
      if (!path.empty()) {
        best_path = path;
      } else {
        std::u16string head_path = paths.candidate_path(entry, -1);
        if (head_path.empty()) head_path = t;
        best_path = head_path + u'\u0003' + word;
      }
    }
  }
  if (best_text.empty()) return;

  std::int32_t idx = -1;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), best_text)) {
      idx = static_cast<std::int32_t>(i);
      break;
    }
  }
  TkxCandidate top;
  if (idx >= 0) {
    top = list[static_cast<std::size_t>(idx)];
  } else {
    top.text = best_text;
    top.source = cs_rule;
  }
  // The sum is taken in 64 bits, so a front score near the 32-bit limit saturates below instead of
  // wrapping.
  const std::int64_t raised = std::max<std::int64_t>(static_cast<std::int64_t>(list.front().score) + 2048, best);
  top.score = saturate_int32(raised);
  top.has_dict_weight = true;
  top.dict_weight = top.score;
  paths.remember(best_text, u"", best_path, top.score);
  // Erasing must precede inserting, because idx counts positions in the list before the insertion;
  // top already holds its own copy.
  if (idx >= 0) list.erase(list.begin() + idx);
  list.insert(list.begin(), std::move(top));
}

}  // namespace kx
