/*
 * Scores how well one lattice segment fits the exact lookup words found over its own syllables and
 * over the two to four syllable windows that overlap it. The evidence function takes each window's
 * first acceptable word, filters it by strength, then adds for the segment's own word and
 * subtracts for overlapping words that disagree. Lookups are kept in three maps of the lattice
 * context under one shared key, so later segments reuse earlier results, misses included.
 */
#include "engine/solvers/kx_solvers_lattice_windows.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/solvers/kx_solvers_lattice_gates.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

std::u16string window_key(std::int32_t start, std::int32_t len) { return int_to_text(start) + u":" + int_to_text(len); }

bool window_agrees_with_option(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len,
                               const std::u16string& text, std::int32_t i, std::int32_t j,
                               const std::u16string& window_text) {
  const TkxStringArray a = lc.services.reading.split_text_units(trim(text));
  const TkxStringArray b = lc.services.reading.split_text_units(trim(window_text));
  // A text whose unit count differs from its span cannot be lined up syllable by syllable, so it
  // counts as disagreeing and the window is charged.
  if (static_cast<std::int32_t>(a.size()) != len || static_cast<std::int32_t>(b.size()) != j) return false;
  for (std::int32_t k = std::max(i, pos); k < std::min(pos + len, i + j); ++k)
    if (a[static_cast<std::size_t>(k - pos)] != b[static_cast<std::size_t>(k - i)]) return false;
  return true;
}

}  // namespace

TkxLatticeWindow exact_window_top(TkxSegmentPathLatticeContext& lc, std::int32_t start, std::int32_t len) {
  TkxLatticeWindow w;
  if (start < 0 || len < 2 || len > 4 || start + len > lc.n) return w;
  const std::u16string key = window_key(start, len);
  // A stored weight of -1 also ends here and returns an empty window, so a miss is not looked up
  // twice.
  if (auto it = lc.window_weight.find(key); it != lc.window_weight.end()) {
    if (it->second > 0) {
      w.text = lc.window_text[key];
      w.weight = it->second;
      w.rank = lc.window_rank[key];
      w.found = !w.text.empty();
    }
    return w;
  }
  const std::u16string pinyin = lattice_span_pinyin(lc, start, len);
  TkxCandidateList items;
  if (!pinyin.empty() && lookup_exact_candidates_cached(lc.ctx(), pinyin, items)) {
    const std::size_t count = std::min<std::size_t>(items.size(), 8);
    for (std::size_t i = 0; i < count; ++i) {
      const TkxCandidate& item = items[i];
      if (!trim_view(item.comment).empty() || is_runtime_lookup_item(lc, item)) continue;
      const std::u16string t = trim(item.text);
      if (lattice_char_count(lc, t) != len || item.stored_weight() < 260) continue;
      w.text = t;
      w.weight = item.stored_weight();
      // The rank counts skipped items too: a word behind one commented item gets rank 2, which can
      // make it too weak later.
      w.rank = static_cast<std::int32_t>(i) + 1;
      w.found = true;
      break;
    }
  }
  if (w.found) {
    lc.window_text[key] = w.text;
    lc.window_weight[key] = w.weight;
    lc.window_rank[key] = w.rank;
  } else {
    lc.window_weight[key] = -1;
  }
  return w;
}

bool is_strong_window(std::int32_t len, std::int32_t weight, std::int32_t rank) {
  if (rank == 1) {
    if (len == 2) return weight >= 650;
    if (len == 3) return weight >= 420;
    if (len == 4) return weight >= 360;
    return false;
  }
  if (rank == 2) return len >= 3 && weight >= 900;
  return false;
}

std::int32_t exact_window_evidence(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len,
                                   const std::u16string& text) {
  if (pos < 0 || len <= 0 || text.empty()) return 0;
  std::int64_t total = 0;
  if (len > 1) {
    const TkxLatticeWindow own = exact_window_top(lc, pos, len);
    if (own.found && is_strong_window(len, own.weight, own.rank) && same_text_ascii_ci(own.text, text)) {
      // A two-syllable word of weight 1000 at rank 1 earns 500 + 180 + 180 = 860; the weight's
      // share stops at 620.
      std::int64_t c = std::min(own.weight / 2, 620) + len * 90 + 180;
      if (own.rank > 1) c -= static_cast<std::int64_t>(own.rank - 1) * 160;
      if (c > 0) total += c;
    }
  }
  // A window holds at most four syllables, so one starting more than three before pos cannot reach
  // the segment.
  for (std::int32_t i = std::max(pos - 3, 0); i <= std::min(pos + len - 1, lc.n - 1); ++i) {
    for (std::int32_t j = 2; j <= 4; ++j) {
      if (i + j > lc.n) break;
      if (i == pos && j == len) continue;
      const std::int32_t o = std::min(pos + len, i + j) - std::max(i, pos);
      if (o <= 0) continue;
      const TkxLatticeWindow win = exact_window_top(lc, i, j);
      if (!win.found || !is_strong_window(j, win.weight, win.rank) || same_text_ascii_ci(win.text, text) ||
          window_agrees_with_option(lc, pos, len, text, i, j, win.text))
        continue;
      // A two-syllable window of weight 800 that shares one syllable costs 220 + 180 + 800 + 260 =
      // 1460. Charges from several windows add up, hence the 64-bit total that is saturated on
      // return.
      std::int64_t q =
          static_cast<std::int64_t>(j) * 110 + static_cast<std::int64_t>(o) * 180 + std::min(win.weight, 1200) + 260;
      if (win.rank > 1) q -= static_cast<std::int64_t>(win.rank - 1) * 260;
      if (q > 0) total -= q;
    }
  }
  return saturate_int32(total);
}

}  // namespace kx
