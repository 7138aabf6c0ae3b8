/*
 * Reranks the first rows of the candidate list for queries of five or more syllables. The passes
 * measure the top and the rows just below it, choose a row by fixed margins and leave the
 * reordering to move_display_candidate. A rival has to be complete and hold one character per
 * syllable, because the word walk addresses characters by syllable position. That greedy walk
 * feeds two scores with different caps, each used by one pass; the other passes go by
 * completeness, or by weight and segment paths.
 */
#include "engine/ranking/kx_ranking_long_chunks.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/ranking/kx_ranking_span_support.h"

namespace kx {
namespace {

// A complete candidate with one character per syllable: its characters.
bool full_length_chars(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& c,
                       TkxStringArray& chars) {
  chars.clear();
  if (!c.is_complete()) return false;
  const std::u16string t = trim(c.text);
  if (e.count_text_units(t) != frame.syllable_count) return false;
  chars = e.split_text_units(t);
  // The count and the split must both match, as callers index chars by syllable. On a mismatch
  // here chars stays filled, so use it only after a true result.
  return static_cast<std::int32_t>(chars.size()) == frame.syllable_count;
}

bool full_length(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& c) {
  TkxStringArray chars;
  return full_length_chars(e, frame, c, chars);
}

// A partial lines up when its characters and the syllables of the key in its comment add up to the
// query: 我喜欢 with chifan gives 3 + 2 = 5. An empty comment rules the row out.
bool is_aligned_partial(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& c) {
  const std::u16string comment = trim(c.comment);
  if (comment.empty()) return false;
  const std::int32_t a = e.count_text_units(trim(c.text));
  const std::int32_t b = e.count_key_syllables(normalize_lookup_key(comment), false);
  return a > 0 && b > 0 && a + b == frame.syllable_count;
}

// Exact words over the free positions, longest first.
template <class Add>
void walk_exact_chunks(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& chars,
                       std::int32_t longest, Add add) {
  const std::int32_t count = frame.syllable_count;
  if (static_cast<std::int32_t>(chars.size()) != count) return;
  std::vector<bool> taken(chars.size(), false);
  // Longer words claim their positions first, and within one length the leftmost wins, so a
  // 2-character word inside a 4-character one already taken is not counted again. Stopping at 2
  // means single characters earn nothing.
  for (std::int32_t n = std::min(count, longest); n >= 2; --n) {
    for (std::int32_t i = 0; i + n <= count; ++i) {
      bool free = true;
      for (std::int32_t p = i; p < i + n; ++p) free = free && !taken[static_cast<std::size_t>(p)];
      if (!free) continue;
      const std::u16string k = query_span_key(frame, i, n);
      std::u16string w;
      for (std::int32_t p = i; p < i + n; ++p) w += chars[static_cast<std::size_t>(p)];
      if (k.empty() || w.empty() || !exact_lookup_has_text(e, k, w)) continue;
      std::int32_t wt = 0;
      // A word without a usable weight still counts with weight 0, so it keeps its coverage and
      // its n * n share.
      if (!best_exact_weight_for_text(e, k, w, n, wt) || wt < 0) wt = 0;
      add(n, static_cast<std::int64_t>(wt));
      for (std::int32_t p = i; p < i + n; ++p) taken[static_cast<std::size_t>(p)] = true;
    }
  }
}

// Takes the larger of score and dictionary weight, then adds 1000 for a user row: score 900 with
// dictionary weight 1500 gives 1500, or 2500 from cs_user.
std::int64_t head_weight(const TkxCandidate& c) {
  std::int64_t w = c.score;
  if (c.has_dict_weight && c.dict_weight > w) w = c.dict_weight;
  return w + (c.source == cs_user ? 1000 : 0);
}

// Prefers the working path at the same index and asks for the candidate's own path when the list
// is shorter or the entry is blank. Index i must be the row's present position, so read paths
// before moving rows.
std::int32_t path_segments(const TkxRankingServices& e, std::int32_t i) {
  const TkxStringArray& paths = e.segment_paths.working_paths();
  if (static_cast<std::size_t>(i) < paths.size() && !trim_view(paths[static_cast<std::size_t>(i)]).empty())
    return count_path_segments(paths[static_cast<std::size_t>(i)]);
  return count_path_segments(e.get_candidate_segment_path(e.list[static_cast<std::size_t>(i)], i));
}

}  // namespace

TkxChunkScore exact_chunk_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& chars) {
  TkxChunkScore result;
  walk_exact_chunks(e, frame, chars, 4, [&](std::int32_t n, std::int64_t wt) {
    // The cap is reached at weight 3000, and the square favours long words: one of 4 characters
    // earns 40000 before weight, two of 2 earn 20000 together.
    result.score += std::min<std::int64_t>(4 * wt, 12000) + 2500LL * n * n;
    result.covered += n;
  });
  return result;
}

std::int64_t span_cover_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& chars) {
  std::int64_t score = 0;
  walk_exact_chunks(e, frame, chars, 5, [&](std::int32_t n, std::int64_t wt) {
    // Weight is multiplied by n as well, so the cap is reached at weight 2250 for 2 characters and
    // at 900 for 5.
    score += std::min<std::int64_t>(4 * n * wt, 18000) + 2200LL * n * n;
  });
  return score;
}

bool is_tail_rewrite(const TkxStringArray& top, const TkxStringArray& best) {
  const std::size_t length = top.size();
  if (length < 2 || best.size() != length) return false;
  // All characters before the last two must match, ignoring ASCII case; an earlier change makes it
  // another sentence, not a new tail.
  for (std::size_t i = 0; i + 2 < length; ++i)
    if (!same_text_ascii_ci(top[i], best[i])) return false;
  const bool last_differs = !same_text_ascii_ci(top[length - 1], best[length - 1]);
  const bool before_differs = !same_text_ascii_ci(top[length - 2], best[length - 2]);
  const int differing = (last_differs ? 1 : 0) + (before_differs ? 1 : 0);
  if (differing == 0) return false;
  const std::u16string& t = top[length - 1];
  const std::u16string& b = best[length - 1];
  auto in = [](const std::u16string& c, std::initializer_list<const char16_t*> set) {
    return std::any_of(set.begin(), set.end(), [&](const char16_t* s) { return c == s; });
  };
  // These swaps are refused when the last character is the sole change. With both tail characters
  // changed, 的 to 地 still counts as a rewrite.
  if (differing == 1 && last_differs) {
    if (t == u"的" && in(b, {u"地", u"得"})) return false;
    if (t == u"地" && in(b, {u"的", u"得"})) return false;
    if (t == u"得" && in(b, {u"的", u"地"})) return false;
  }
  // This works one way: 吗 turning into 妈 is refused even if the character before it changed too,
  // while 妈 turning into 吗 passes.
  if (t == u"吗" && b == u"妈") return false;
  if (!last_differs) return !in(t, {u"了", u"的", u"地", u"得", u"吗", u"吧", u"啦"});
  return true;
}

// Compares rows 1 to 5 with the top in two stages: the loop keeps the best row that clears the
// entry bars, and the last test decides whether its lead is enough. The top's own values seed the
// running best, so the list stays as it is when nothing beats them.
void promote_better_chunked_long_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  TkxStringArray top;
  if (frame.syllable_count < 6 || list.size() < 2 || !full_length_chars(e, frame, list.front(), top)) return;
  const TkxChunkScore t = exact_chunk_score(e, frame, top);
  const std::int64_t d = list.front().score;
  std::int32_t best = -1;
  TkxStringArray best_chars;
  std::int64_t bs = t.score, e_score = d;
  std::int32_t bc = t.covered;
  const std::int32_t last = std::min<std::int32_t>(5, static_cast<std::int32_t>(list.size()) - 1);
  for (std::int32_t i = 1; i <= last; ++i) {
    TkxStringArray chars;
    if (!full_length_chars(e, frame, list[static_cast<std::size_t>(i)], chars)) continue;
    const TkxChunkScore c = exact_chunk_score(e, frame, chars);
    const std::int64_t sc = list[static_cast<std::size_t>(i)].score;
    // More covered syllables qualify a row. At equal coverage it needs 12000 more chunk score, or
    // a candidate score 24000 higher with at most 6000 chunk score lost.
    const bool a =
        c.covered > t.covered ||
        (c.covered == t.covered && ((c.score >= t.score - 6000 && sc >= d + 24000) || c.score >= t.score + 12000));
    // Extra coverage must also bring 6000 more chunk score, so a wider spread of light words does
    // not pass by itself.
    const bool b = c.covered <= t.covered || c.score >= t.score + 6000;
    const bool better = c.covered > bc || (c.covered == bc && (c.score > bs || (c.score >= bs - 6000 && sc > e_score)));
    if (!a || !b || !better) continue;
    best = i;
    best_chars = chars;
    bs = c.score;
    bc = c.covered;
    e_score = sc;
  }
  if (best < 0) return;
  // A lead of one syllable and less than 12000 passes as a tail rewrite alone. Take a top with one
  // 2-character word of weight 3000, 12000 + 10000 = 22000, and a row with one 3-character word of
  // weight 1500, 6000 + 22500 = 28500: it clears the 6000 bar, but has neither 2 more syllables
  // nor 12000 more score.
  if (is_tail_rewrite(top, best_chars) || bc >= t.covered + 2 || bs >= t.score + 12000 ||
      (bc == t.covered && bs >= t.score - 6000 && e_score >= d + 24000))
    move_display_candidate(e, best, 0);
}

void keep_complete_candidates_before_partials(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (frame.syllable_count < 5 || e.list.size() < 2) return;
  // Each round puts one complete sentence in the place of the first aligned partial, which slides
  // down a row. The next round finds it there, so the second sentence lands behind the first and
  // their order holds.
  for (int round = 0; round < 2; ++round) {
    const TkxCandidateList& list = e.list;
    const std::int32_t last = std::min<std::int32_t>(9, static_cast<std::int32_t>(list.size()) - 1);
    std::int32_t a = -1;
    for (std::int32_t i = 0; i <= last && a < 0; ++i)
      if (is_aligned_partial(e, frame, list[static_cast<std::size_t>(i)])) a = i;
    if (a < 0) return;
    std::int32_t before = 0;
    for (std::int32_t i = 0; i < a; ++i) before += full_length(e, frame, list[static_cast<std::size_t>(i)]) ? 1 : 0;
    if (before >= 2) return;
    std::int32_t b = -1;
    for (std::int32_t i = a + 1; i <= last && b < 0; ++i)
      if (full_length(e, frame, list[static_cast<std::size_t>(i)])) b = i;
    if (b < 0) return;
    move_display_candidate(e, b, a);
  }
}

// Row 0 stays put and merely has to be full-length. The first full-length row among 1 to 7 is the
// reference, and the best-covered one after it takes its place when it scores 6000 more. Equal
// scores favour the earlier row.
void promote_span_covered_complete_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (frame.syllable_count < 5 || list.size() < 3 || !full_length(e, frame, list.front())) return;
  const std::int32_t last = std::min<std::int32_t>(7, static_cast<std::int32_t>(list.size()) - 1);
  std::int32_t f = -1;
  std::int64_t a = 0;
  for (std::int32_t i = 1; i <= last && f < 0; ++i) {
    TkxStringArray chars;
    if (!full_length_chars(e, frame, list[static_cast<std::size_t>(i)], chars)) continue;
    f = i;
    a = span_cover_score(e, frame, chars);
  }
  if (f < 0) return;
  std::int32_t best = -1;
  std::int64_t best_score = a;
  for (std::int32_t i = f + 1; i <= last; ++i) {
    TkxStringArray chars;
    if (!full_length_chars(e, frame, list[static_cast<std::size_t>(i)], chars)) continue;
    const std::int64_t s = span_cover_score(e, frame, chars);
    if (s <= best_score) continue;
    best = i;
    best_score = s;
  }
  if (best > 0 && best_score >= a + 6000) move_display_candidate(e, best, f);
}

void promote_head_score_leader(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (frame.syllable_count < 5 || list.size() < 2) return;
  const TkxCandidate top = list.front();
  if (top.source == cs_user || !full_length(e, frame, top)) return;
  const std::int64_t top_weight = head_weight(top);
  std::int32_t best = 0;
  std::int64_t bv = top_weight;
  const std::int32_t p = path_segments(e, 0);
  const std::int64_t s = span_support_score(e, frame, top);
  const std::int32_t last = std::min<std::int32_t>(5, static_cast<std::int32_t>(list.size()) - 1);
  for (std::int32_t i = 1; i <= last; ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    if (!full_length(e, frame, row)) continue;
    const std::int64_t v = head_weight(row);
    // A row is weak when it has at most one segment against a top with several, is no exact entry
    // of the whole key, and leads the best weight so far by less than 40000. It then needs 8000
    // more span support than the top.
    const bool weak = p > 1 && path_segments(e, i) <= 1 &&
                      (frame.query_key.empty() || !exact_lookup_has_text(e, frame.query_key, trim(row.text))) &&
                      v < bv + 40000;
    if ((weak && span_support_score(e, frame, row) < s + 8000) || v <= bv) continue;
    best = i;
    bv = v;
  }
  // The loop accepts any gain in weight; the 12000 margin is tested once, against the original
  // top.
  if (best <= 0 || bv < top_weight + 12000) return;
  move_display_candidate(e, best, 0);
  if (e.mode.debug_mode) {
    // The old top now sits at row 1, so this is the lead over it.
    const std::int64_t gain = bv - head_weight(e.list[1]);
    e.note_full_path_debug(u" vhscore=[idx=" + int_to_text(best) + u" gain=" + int_to_text(gain) + u" text=" +
                           trim(e.list.front().text) + u"]");
  }
}

}  // namespace kx
