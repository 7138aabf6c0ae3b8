/*
 * Finds the best division of a long full-pinyin key into resolved spans, working from the key's
 * end to its start, and puts the sentence at the top of the candidate list. The promotion first
 * lets a well supported top row stand, judged by the window counts, and only then runs the
 * program, whose edges are priced by span score, length and boundary penalty. The window counts
 * can also be kept per window, so that a text changed in a few units is recounted from a base. All
 * of it asks one span solver, and positions are syllable indices into the key of ctx.
 */
#include "engine/spans/kx_spans_dp.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_solver.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {
namespace {

// Marks an entry that no span has reached; being the maximum, it loses the fewer-segments
// comparison to any real count.
constexpr std::int32_t k_unset_count = std::numeric_limits<std::int32_t>::max();

using TSpan = TkxResolvedSpan;

TSpan span(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t len) {
  return resolved_query_span(ctx, start, len);
}

// The best reading found so far from one position to the key's end. A score of kx_no_score means
// that the end cannot be reached from there. The path holds the same spans as the text with U+0003
// between them, and the anchor is the largest among its spans.
struct TDpState {
  std::int32_t score = kx_no_score;
  std::int32_t segments = k_unset_count;
  std::int32_t anchor = -1;
  bool has_anchor = false;
  std::u16string text;
  std::u16string path;
};

// Stops at the end of units, so a window reaching past it gives a shorter or empty text instead of
// an out-of-range read.
std::u16string join_units(const TkxStringArray& units, std::int32_t start, std::int32_t count) {
  std::u16string out;
  for (std::int32_t i = start; i < start + count && i < static_cast<std::int32_t>(units.size()); ++i)
    out += units[static_cast<std::size_t>(i)];
  return out;
}

class TSpanDp {
 public:
  explicit TSpanDp(TkxCandidateBuildContext& ctx) : ctx_(ctx), n_(ctx.syllable_count), dp_(n_ + 1) {
    dp_[static_cast<std::size_t>(n_)].score = 0;
    dp_[static_cast<std::size_t>(n_)].segments = 0;
  }

  // Goes right to left so that the entry at a span's end is final before any span that leads to it
  // is priced.
  void run() {
    for (std::int32_t p = n_ - 1; p >= 0; --p) {
      const std::int32_t max_len = std::min(8, n_ - p);
      // The answers are collected before any is priced, because each price depends on the longest
      // span found at p. Slot 0 is a filler that lets length l sit at index l.
      std::vector<TSpan> answers(static_cast<std::size_t>(max_len + 1));
      std::int32_t longest = 0;
      for (std::int32_t l = 1; l <= max_len; ++l) {
        TSpan s = span(ctx_, p, l);
        const std::u16string t = trim(s.text);
        // An answer needs one text unit per syllable, or the joined sentence would drift out of
        // step with the key: two units for three syllables are dropped.
        s.found = s.found && !t.empty() && key_reading(ctx_).count_text_units(t) == l;
        // Stays 0 until a span of 4 or more syllables is found, which switches off both the
        // longest-span bonus and the cost of short spans.
        if (s.found && l >= 4) longest = l;
        answers[static_cast<std::size_t>(l)] = std::move(s);
      }
      for (std::int32_t l = 1; l <= max_len; ++l) {
        const TSpan& s = answers[static_cast<std::size_t>(l)];
        if (!s.found) continue;
        relax(p, l, s, longest, longest >= 4 && l < 3);
      }
    }
  }

  const TDpState& entry(std::int32_t p) const { return dp_[static_cast<std::size_t>(p)]; }

 private:
  // Prices the span of l syllables at p together with the best tail after it, and stores the pair
  // if it beats the entry at p.
  void relax(std::int32_t p, std::int32_t l, const TSpan& s, std::int32_t longest, bool short_near_long) {
    const std::int32_t e = p + l;
    // Without a complete tail this span cannot complete either, and a sum built on kx_no_score
    // could be stored as if it were a real score.
    if (e < n_ && dp_[static_cast<std::size_t>(e)].score == kx_no_score) return;
    // The square lets one long span outweigh short ones over the same syllables: 4 syllables earn
    // 41600, two pairs only 20800 together. Each segment after the first inside the span costs
    // 2400.
    std::int32_t v = s.score + 2600 * l * l - 2400 * std::max(s.segments - 1, 0);
    if (s.has_anchor || l >= 3) v += 3600;
    if (longest >= 4 && l == longest) v += 6000;
    if (short_near_long) v -= 4000;
    v -= span_boundary_steal_penalty(ctx_, p, l, s.text);
    TDpState fresh;
    fresh.segments = s.segments;
    fresh.has_anchor = s.has_anchor;
    fresh.anchor = std::max(s.anchor, 0);
    fresh.text = trim(s.text);
    fresh.path = fresh.text;
    if (e < n_) {
      const TDpState& rest = dp_[static_cast<std::size_t>(e)];
      v += rest.score;
      fresh.segments += rest.segments;
      if (rest.has_anchor) {
        fresh.has_anchor = true;
        fresh.anchor = std::max(fresh.anchor, rest.anchor);
      }
      fresh.text += rest.text;
      // The separator goes in only between two non-empty parts, so the path has no empty segment
      // at its joint.
      if (!rest.path.empty()) fresh.path = fresh.path.empty() ? rest.path : fresh.path + u'\u0003' + rest.path;
    }
    fresh.score = v;
    TDpState& stored = dp_[static_cast<std::size_t>(p)];
    bool better = false;
    // Equal scores are settled by having an anchor, then the larger anchor, then fewer segments,
    // then the text that sorts first; a full tie keeps the stored reading.
    if (v != stored.score) {
      better = v > stored.score;
    } else if (fresh.has_anchor != stored.has_anchor) {
      better = fresh.has_anchor;
    } else if (fresh.anchor != stored.anchor) {
      better = fresh.anchor > stored.anchor;
    } else if (fresh.segments != stored.segments) {
      better = fresh.segments < stored.segments;
    } else {
      better = stored.text.empty() || compare_text_ascii_ci(fresh.text, stored.text) < 0;
    }
    if (better) stored = std::move(fresh);
  }

  TkxCandidateBuildContext& ctx_;
  // Must stay declared before dp_, whose size the constructor computes from it.
  std::int32_t n_;
  std::vector<TDpState> dp_;
};

}  // namespace

namespace {

// What one window of the units adds to the counts.
TkxWindowAgreementCounts window_agreement_at(TkxCandidateBuildContext& ctx, const TkxStringArray& units,
                                             std::int32_t start, std::int32_t w) {
  TkxWindowAgreementCounts c;
  const TSpan s = span(ctx, start, w);
  if (!s.found || s.text.empty()) return c;
  const std::u16string slice = join_units(units, start, w);
  if (slice.empty()) return c;
  // A weak pair that agrees still counts as a match, but a weak pair that differs is not counted
  // at all.
  const bool strong = w >= 3 || s.has_anchor || s.score >= 4096;
  if (same_text_ascii_ci(slice, s.text)) {
    c.matches = 1;
    if (strong) c.strong_matches = 1;
  } else if (strong) {
    c.mismatches = 1;
    // Decisive asks for more than strong: a 3-syllable window scoring 5000 without an anchor is a
    // mismatch but not a strong one.
    if (s.score >= 12000 || s.has_anchor || w >= 4) c.strong_mismatches = 1;
  }
  return c;
}

// A sign of -1 takes a window's earlier share back out of the total.
void add_counts(TkxWindowAgreementCounts& to, const TkxWindowAgreementCounts& c, std::int32_t sign) {
  to.matches += sign * c.matches;
  to.mismatches += sign * c.mismatches;
  to.strong_matches += sign * c.strong_matches;
  to.strong_mismatches += sign * c.strong_mismatches;
}

}  // namespace

// Six slots per start with the width as offset, so start 1 and width 2 share slot 8 with no other
// window as long as widths stay below 6.
std::size_t window_agreement_slot(std::int32_t start, std::int32_t width) {
  return static_cast<std::size_t>(start) * 6 + static_cast<std::size_t>(width);
}

void window_agreement_counts(TkxCandidateBuildContext& ctx, const TkxStringArray& units,
                             TkxWindowAgreementCounts& total, std::vector<TkxWindowAgreementCounts>& each) {
  total = {};
  const std::int32_t n = ctx.syllable_count;
  // The slot of start n and width 0 is one past the last row, hence the size: 48 for 8 syllables.
  // Resetting before the length check leaves zeros, not a caller's old counts, when the text does
  // not fit.
  each.assign(window_agreement_slot(std::max(n, 0), 0), {});
  if (static_cast<std::int32_t>(units.size()) != n) return;
  for (std::int32_t start = 0; start <= n - 2; ++start) {
    for (std::int32_t w = 2; w <= std::min(5, n - start); ++w) {
      const TkxWindowAgreementCounts c = window_agreement_at(ctx, units, start, w);
      each[window_agreement_slot(start, w)] = c;
      add_counts(total, c, 1);
    }
  }
}

// Starts from the base totals and, for each window touching the changed units, swaps the base's
// share for a fresh one; the other windows need no new solver answer. The base counts must come
// from window_agreement_counts on the same key, since base_each is indexed without a size check.
TkxWindowAgreementCounts spliced_window_agreement(TkxCandidateBuildContext& ctx, const TkxStringArray& units,
                                                  std::int32_t start, std::int32_t width,
                                                  const TkxWindowAgreementCounts& base_total,
                                                  const std::vector<TkxWindowAgreementCounts>& base_each) {
  const std::int32_t n = ctx.syllable_count;
  if (static_cast<std::int32_t>(units.size()) != n) return {};
  TkxWindowAgreementCounts total = base_total;
  // A window of 5 that starts 4 units earlier still covers the first changed unit. For start 6 and
  // width 1 in 8 units, starts 2 to 6 are visited.
  for (std::int32_t s = std::max(0, start - 4); s < start + width && s <= n - 2; ++s) {
    for (std::int32_t w = 2; w <= std::min(5, n - s); ++w) {
      // This window ends before the first changed unit, so its share of the base stays valid.
      if (s + w <= start) continue;
      add_counts(total, base_each[window_agreement_slot(s, w)], -1);
      add_counts(total, window_agreement_at(ctx, units, s, w), 1);
    }
  }
  return total;
}

void count_window_agreement(TkxCandidateBuildContext& ctx, const std::u16string& text, std::int32_t& matches,
                            std::int32_t& mismatches, std::int32_t& strong_matches, std::int32_t& strong_mismatches) {
  TkxWindowAgreementCounts total;
  std::vector<TkxWindowAgreementCounts> each;
  window_agreement_counts(ctx, key_reading(ctx).split_text_units(text), total, each);
  matches = total.matches;
  mismatches = total.mismatches;
  strong_matches = total.strong_matches;
  strong_mismatches = total.strong_mismatches;
}

// Tests whether the span's last syllable, at r, belongs to the next word. For 5 syllables at
// position 0 of 8, r is 4 and next words of 3 and 4 syllables are tried; one of 3 costs 39600.
std::int32_t span_boundary_steal_penalty(TkxCandidateBuildContext& ctx, std::int32_t position, std::int32_t length,
                                         const std::u16string& text) {
  const std::int32_t n = ctx.syllable_count;
  const TkxStringArray units = key_reading(ctx).split_text_units(trim(text));
  // A span that ends the key has no following word, and without one unit per syllable the last
  // unit cannot be tied to r.
  if (length < 5 || position + length >= n || static_cast<std::int32_t>(units.size()) != length) return 0;
  const TSpan shorter = span(ctx, position, length - 1);
  if (!shorter.found) return 0;
  const TkxStringArray shorter_units = key_reading(ctx).split_text_units(trim(shorter.text));
  if (static_cast<std::int32_t>(shorter_units.size()) != length - 1) return 0;
  for (std::int32_t i = 0; i < length - 1; ++i)
    if (shorter_units[static_cast<std::size_t>(i)] != units[static_cast<std::size_t>(i)]) return 0;
  // An anchor alone does not make the shorter reading strong once it is pieced together from 3 or
  // more segments.
  if (!(shorter.score >= 12000 || (shorter.has_anchor && shorter.segments <= 2))) return 0;
  const std::int32_t r = position + length - 1;
  for (std::int32_t j = 3; j <= std::min(n - r, 8); ++j) {
    const TSpan next = span(ctx, r, j);
    if (!next.found) continue;
    const TkxStringArray next_units = key_reading(ctx).split_text_units(trim(next.text));
    if (static_cast<std::int32_t>(next_units.size()) != j) continue;
    // Both readings put the same character on the shared syllable, so this word is no evidence
    // against the span; a longer one may still be.
    if (next_units.front() == units.back()) continue;
    // The shortest qualifying word decides the amount.
    if (next.score >= 12000 || next.has_anchor) return 36000 + 1200 * j;
  }
  return 0;
}

void promote_span_dp_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || !ctx.provider() || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || n < 7) return;
  const TkxCandidate& row0 = list.front();
  // A copy, because row0 refers into list and push_back below may move the rows.
  const std::u16string row0_text = trim(row0.text);
  if (trim_view(row0.comment).empty() && key_reading(ctx).count_text_units(row0_text) == n) {
    std::int32_t score = 0, segments = 0;
    if (!segment_path_memory(ctx).infer_path(ctx.lookup_key, row0_text, score, segments, false).empty()) {
      std::int32_t m = 0, x = 0, sm = 0, sx = 0;
      count_window_agreement(ctx, row0_text, m, x, sm, sx);
      // No window may differ decisively; then two strong matches are enough, or one if no strong
      // window differs. One strong match beside one plain mismatch still runs the program.
      if (sx == 0 && (sm >= 2 || (sm >= 1 && x == 0))) return;
    }
  }
  if (static_cast<std::int32_t>(key_reading(ctx).split_syllables(ctx.lookup_key, false).size()) != n) return;
  TSpanDp dp(ctx);
  dp.run();
  const TDpState& whole = dp.entry(0);
  const std::u16string t = trim(whole.text);
  const std::int32_t s = whole.score;
  // Noted before the checks below, so a sentence that is found but not promoted leaves ldptry
  // without ldp.
  if (!t.empty())
    append_full_path_note(
        ctx, u" ldptry=[text=" + t + u" seg=" + int_to_text(whole.segments) + u" score=" + int_to_text(s) + u"]");
  // If the top row already spells the sentence, even its score is left as it was.
  if (s == kx_no_score || t.empty() || key_reading(ctx).count_text_units(t) != n || same_text_ascii_ci(t, row0_text))
    return;
  // The strict-oracle sentences are prepared here for the passes after this
  // one; they take no part in the decision. The preparation lives with the
  // strict oracle and runs there when it is asked first.
  std::int32_t path_score = 0, path_segments = 0;
  const std::u16string inferred =
      segment_path_memory(ctx).infer_path(ctx.lookup_key, t, path_score, path_segments, false);
  // The size means not found, and it is also the index a pushed row gets, so the rotation below
  // serves both cases.
  std::size_t index = list.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (trim_view(list[i].comment).empty() && same_text_ascii_ci(trim_view(list[i].text), t)) {
      index = i;
      break;
    }
  }
  if (index < list.size()) {
    // Only the score may rise; the row keeps its other fields, its dictionary weight among them.
    if (list[index].score < s) list[index].score = s;
  } else {
    list.push_back(weighted_rule_candidate(t, std::max(s, 4096)));
  }
  // Moves the chosen row to the front and keeps the order of those it passes: with index 2, a b c
  // becomes c a b.
  std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(index),
              list.begin() + static_cast<std::ptrdiff_t>(index) + 1);
  // Has to follow the rotation, as it reads the promoted row's weight from the front.
  segment_path_memory(ctx).remember(t, u"", whole.path, std::max(list.front().dict_weight, s));
  append_full_path_note(ctx, u" ldp=[text=" + t + u" seg=" + int_to_text(whole.segments) + u" score=" + int_to_text(s) +
                                 u" sup=" + int_to_text(path_score) + u" path=" + inferred + u"]");
}

}  // namespace kx
