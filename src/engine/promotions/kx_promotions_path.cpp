/*
 * Reorders candidates by how their text divides into path segments and by how well a partial
 * candidate and its leftover pinyin cover the key. One group handles partials: it orders them for
 * three-syllable keys, places the head of a whole-key top behind the leading whole-key rows, or
 * lifts the longest covering partial. The other group infers paths, stores them in the segment
 * path memory and promotes whole-key candidates with a better path. The memory is shared state:
 * paths remembered by one step can be read by a later one, so the order of the calls can affect
 * the result. When the context's own list gets a head partial, its parallel path array is shifted
 * along with it.
 */
#include "engine/promotions/kx_promotions_path.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_evidence.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_path_plausibility.h"
#include "engine/kit/kx_kit_build_context.h"
#include "common/kx_int_math.h"

namespace kx {

namespace {

std::int32_t units_of(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return key_reading(ctx).count_text_units(trim(text));
}

// Trimmed comment empty and one character per syllable.
bool is_whole_key(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return c.is_complete() && units_of(ctx, c.text) == ctx.syllable_count;
}

// For a partial candidate the comment holds the pinyin its text leaves over, so this is the number
// of syllables still to be typed out. It is normalized first, as the key is.
std::int32_t comment_syllables(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return key_reading(ctx).count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false);
}

std::u16string path_of(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return segment_path_memory(ctx).candidate_path(c, -1);
}

bool path_promotions_apply(TkxCandidateBuildContext& ctx) {
  return ctx.syllable_count > 2 && key_reading(ctx).is_full_pinyin_key(ctx.lookup_key);
}

// The inferred path of the candidate's trimmed text; succeeds with a path
// of two or more segments.
struct TkxInferredPath {
  // score and segments mean something only when ok() holds; callers test it before using them.
  std::u16string path;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  bool ok() const { return !path.empty() && segments > 1; }
};

TkxInferredPath infer_path(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  TkxInferredPath p;
  p.path = segment_path_memory(ctx).infer_path(ctx.lookup_key, trim(c.text), p.score, p.segments, false);
  return p;
}

// A candidate score of 100 with a path score of 12000 gives 100 + 2400 = 2500, as a quarter of the
// path score is capped. The sum is made in 64 bits and saturated.
std::int32_t recorded_score(const TkxCandidate& c, const TkxInferredPath& p) {
  const std::int64_t v = static_cast<std::int64_t>(c.score) + std::min(p.score / 4, 2400);
  return saturate_int32(v);
}

}  // namespace

// --- Direct phrase path ----------------------------------------------------------------

bool build_direct_phrase_path_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out) {
  // Each way out returns false and leaves out as an empty candidate. What differs is the note,
  // written just for keys that pass the checks.
  out = TkxCandidate{};
  const std::int32_t n = ctx.syllable_count;
  // A dangling initial normally rules the key out; a repaired multi-syllable key that reads as
  // full pinyin is the exception.
  const bool normalized_inner_initial_key = ctx.multi_syllable && ctx.key_repaired() && ctx.has_dangling_initial &&
                                            key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) && n > 4;
  if (!key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || n < 6 || ctx.all_initials ||
      (ctx.has_dangling_initial && !normalized_inner_initial_key))
    return false;
  // The splitter and the context must agree on the syllable count, or the positions in the note
  // would not fit the key.
  if (key_reading(ctx).split_syllables(ctx.lookup_key, false).size() != static_cast<std::size_t>(n)) return false;
  // The first phrase could only be a learned choice of syllables 0 .. L - 1
  // (L from 6 down to 2), and no such choice exists for a key this long:
  // the walk stops at the first syllable.
  append_full_path_note(ctx, u" directfail=[pos=0 phrase=0 strong=0 remain=" + int_to_text(n) + u"]");
  return false;
}

// --- Weighted partial test and three-syllable partial order ---------------------------------

bool is_weighted_multi_char_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  // Text of one unit never counts, however strong its source. A dictionary weight, a user source
  // or a rule source each suffice as weight.
  return !trim_view(candidate.comment).empty() && units_of(ctx, candidate.text) > 1 &&
         (candidate.has_dict_weight || candidate.source == cs_user || candidate.source == cs_rule);
}

// Accepts the recorded head text of the last three-syllable lookup, with one syllable left in the
// comment, if its strength holds up. The figures come from last_lookup(), so they must belong to
// the lookup that produced the list.
bool is_preferred_three_syllable_head_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  const TkxLastLookupState& last = ctx.last_lookup();
  if (last.m_last_lookup_syllable_count != 3 || trim_view(candidate.comment).empty()) return false;
  const std::u16string text = trim(candidate.text);
  if (text.empty() || units_of(ctx, text) <= 1 || comment_syllables(ctx, candidate) != 1) return false;
  if (last.m_last_three_syllable_head_exact_text.empty() || last.m_last_three_syllable_head_exact_text != text)
    return false;
  if (!is_weighted_multi_char_partial(ctx, candidate)) return false;
  const std::int64_t head = last.m_last_three_syllable_head_strength;
  if (head <= 0) return false;
  // With a first-single strength of 220 the head needs at least 400; a positive path bonus lets it
  // through regardless.
  if (head >= static_cast<std::int64_t>(last.m_last_three_syllable_first_single_strength) + 180 ||
      last.m_last_three_syllable_head_path_bonus > 0)
    return true;
  const std::int64_t tail = last.m_last_three_syllable_tail_strength;
  // The head must reach 80 percent of the tail: a tail of 500 asks for 400. A tail without
  // strength sets no bar.
  return tail <= 0 || head * 100 >= tail * 80;
}

void apply_three_syllable_partial_order(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t n) {
  const TkxLastLookupState& last = ctx.last_lookup();
  if (last.m_last_lookup_syllable_count != 3 || n <= 0 || list.empty()) return;
  const bool kind_one = last.m_last_three_syllable_partial_preference_kind == 1;
  // The looser test applies when the recorded preference kind is 1; otherwise just the preferred
  // head partial counts.
  const auto qualifies = [&](const TkxCandidate& c) {
    return is_preferred_three_syllable_head_partial(ctx, c) || (kind_one && is_weighted_multi_char_partial(ctx, c));
  };
  const std::size_t shown = std::min(static_cast<std::size_t>(n), list.size());
  // One qualifying row among the first n is enough, and the order then stays untouched.
  for (std::size_t i = 0; i < shown; ++i)
    if (qualifies(list[i])) return;
  // list.size() stands for "none found". A preferred head partial anywhere in the list goes before
  // a merely weighted one, which is sought in the second loop.
  std::size_t target = list.size();
  for (std::size_t i = 0; i < list.size() && target == list.size(); ++i)
    if (is_preferred_three_syllable_head_partial(ctx, list[i])) target = i;
  for (std::size_t i = 0; kind_one && i < list.size() && target == list.size(); ++i)
    if (is_weighted_multi_char_partial(ctx, list[i])) target = i;
  if (target == list.size()) return;
  // The row goes to the third place at most, or to the last visible one: n = 5 gives index 2, n =
  // 2 gives index 1. As no visible row qualified, the target lies further down and the move is
  // upward.
  const std::int32_t destination = std::min(std::min(n, 3) - 1, static_cast<std::int32_t>(list.size()) - 1);
  if (destination < 0 || static_cast<std::size_t>(destination) >= target) return;
  move_entry_to(list, target, static_cast<std::size_t>(destination));
}

// --- Longest partial promotion and top head partial ------------------------------------------

std::u16string key_tail_pinyin(TkxCandidateBuildContext& ctx, std::int32_t count) {
  // Joins the last count syllables of the key: for jin, tian, tian, qi a count of 2 gives
  // "tianqi". The result is empty when the split disagrees with the context's syllable count, and
  // callers take that as failure.
  if (count <= 0) return {};
  const TkxPinyinParseResult split = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  if (split.size() != static_cast<std::size_t>(ctx.syllable_count) || split.size() < static_cast<std::size_t>(count))
    return {};
  std::u16string tail;
  for (std::size_t i = split.size() - static_cast<std::size_t>(count); i < split.size(); ++i)
    tail += normalize_lookup_key(trim_view(split[i].text));
  return tail;
}

// Tells whether the last syllable could still grow, by appending each letter in turn and checking
// that the syllable count stays the same. A key ending in "qi", for example, can take an "a" to
// form "qia". Keys of one or two syllables are refused.
bool long_key_has_extendable_tail(TkxCandidateBuildContext& ctx) {
  const std::u16string& key = ctx.lookup_key;
  if (key.empty()) return false;
  const TkxPinyinParseResult split = key_reading(ctx).split_syllables(key, false);
  const std::int32_t a = static_cast<std::int32_t>(split.size());
  if (a <= 2 || trim_view(split.back().text).empty()) return false;
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (key_reading(ctx).count_key_syllables(key + letter, false) == a) return true;
  return false;
}

bool is_promotable_key_covering_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  const std::int32_t n = ctx.syllable_count;
  if (n <= 2 || trim_view(candidate.comment).empty()) return false;
  const std::int32_t u = units_of(ctx, candidate.text);
  const std::int32_t k = comment_syllables(ctx, candidate);
  // Text and leftover together must cover the key exactly: two characters with two syllables left
  // fit a key of four, but not one of five.
  if (u <= 1 || k <= 0 || u + k != n) return false;
  // A two-character text needs a path of several segments; from three characters on, weight alone
  // is enough.
  return (u > 2 && is_weighted_multi_char_partial(ctx, candidate)) || count_path_segments(path_of(ctx, candidate)) > 1;
}

// At least three characters plus one leftover syllable are required, so keys under four syllables
// never pass.
bool is_weighted_key_covering_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  if (trim_view(candidate.comment).empty()) return false;
  const std::int32_t u = units_of(ctx, candidate.text);
  const std::int32_t k = comment_syllables(ctx, candidate);
  return u > 2 && k > 0 && u + k == ctx.syllable_count && is_weighted_multi_char_partial(ctx, candidate);
}

// Puts the partial made of head and tail_pinyin right behind the leading whole-key rows, moving an
// existing row or creating one. Returns false, with the list unchanged, for a head of two units or
// fewer, a blank tail or an empty list.
bool place_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const std::u16string& head,
                        const std::u16string& tail_pinyin, const std::u16string& head_path) {
  const std::u16string h = trim(head);
  const std::u16string tail = normalize_lookup_key(trim_view(tail_pinyin));
  if (h.empty() || trim_view(tail_pinyin).empty() || units_of(ctx, h) <= 2 || list.empty()) return false;
  // Text and leftover pinyin must both match; the same head with another tail is a different
  // candidate.
  std::int32_t found = -1;
  for (std::size_t k = 0; k < list.size() && found < 0; ++k) {
    if (same_text_ascii_ci(trim_view(list[k].text), h) &&
        same_text_ascii_ci(normalize_lookup_key(trim_view(list[k].comment)), tail))
      found = static_cast<std::int32_t>(k);
  }
  // The partial itself is skipped while counting, so run is its index once the other rows close
  // up. For whole, whole, partial, whole the run is 3 and the partial ends at index 3.
  std::int32_t run = 0;
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (static_cast<std::int32_t>(k) == found) continue;
    if (!is_whole_key(ctx, list[k])) break;
    ++run;
  }
  // Keeps the partial from displacing the front row even when that row doesn't cover the whole
  // key.
  run = std::max(run, 1);

  // The segment paths stay parallel to m_candidates only; another list moves
  // alone.
  const bool with_paths = &list == &ctx.candidate_list();
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  // The path array may be shorter than the list: reading past its end gives an empty path and
  // writing there does nothing.
  const auto path_at = [&](std::size_t k) { return k < paths.size() ? paths[k] : std::u16string{}; };
  const auto set_path = [&](std::size_t k, const std::u16string& p) {
    if (k < paths.size()) paths[k] = p;
  };

  if (found < 0) {
    // The new row takes the front's source and ranks 80 points below it, never under 0: a front of
    // 900 gives 820, one of 50 gives 0.
    TkxCandidate partial;
    partial.text = h;
    partial.comment = tail;
    partial.score = std::max(list.front().score - 80, 0);
    partial.source = list.front().source;
    const std::size_t old_size = list.size();
    list.push_back(TkxCandidate{});
    if (with_paths && paths.size() < list.size()) paths.resize(list.size());
    const std::size_t position = std::min(static_cast<std::size_t>(run), list.size() - 1);
    // Shifts from the back, so each row is copied before it is overwritten.
    for (std::size_t k = old_size; k > position; --k) {
      list[k] = list[k - 1];
      if (with_paths) set_path(k, path_at(k - 1));
    }
    list[position] = partial;
    if (with_paths) set_path(position, trim(head_path));
    return true;
  }
  const std::size_t from = static_cast<std::size_t>(found);
  const std::size_t position = std::min(static_cast<std::size_t>(run), list.size() - 1);
  if (from != position) {
    // The row and its path are saved first, because the shift overwrites their old slot.
    const std::u16string own = with_paths ? path_at(from) : std::u16string{};
    TkxCandidate moved = list[from];
    if (from > position) {
      for (std::size_t k = from; k > position; --k) {
        list[k] = list[k - 1];
        if (with_paths) set_path(k, path_at(k - 1));
      }
    } else {
      // Moving down shifts from the front instead, again so that no row is lost.
      for (std::size_t k = from; k < position; ++k) {
        list[k] = list[k + 1];
        if (with_paths) set_path(k, path_at(k + 1));
      }
    }
    list[position] = moved;
    // A path the row already had is kept; head_path just fills a blank one.
    if (with_paths) set_path(position, own.empty() ? head_path : own);
  }
  return true;
}

// Derives the head partial from the front candidate by dropping its last path segment, or its last
// character when it has no path of several segments. visible must be at least 2, since the partial
// goes below the front.
bool place_top_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t visible) {
  if (list.empty() || visible < 2) return false;
  const TkxCandidate top = list.front();
  if (!is_whole_key(ctx, top)) return false;
  const std::int32_t n = ctx.syllable_count;
  const std::u16string text = trim(top.text);
  std::u16string path = segment_path_memory(ctx).candidate_path(top, 0);
  if (trim_view(path).empty()) {
    std::int32_t score = 0;
    std::int32_t segments = 0;
    path = segment_path_memory(ctx).infer_path(ctx.lookup_key, text, score, segments, false);
    // An inferred path with a single segment isn't remembered, and the character split below is
    // used instead.
    if (count_path_segments(path) > 1) segment_path_memory(ctx).remember(text, u"", path, score);
  }
  if (count_path_segments(path) > 1) {
    // U+0003 separates the segments. With pieces of 2, 2 and 1 characters on a five-syllable key,
    // the head has 4 characters and the tail is the last syllable's pinyin.
    TkxStringArray pieces = split_text(path, u'\u0003');
    if (pieces.size() < 2) return false;
    const std::u16string last = trim(pieces.back());
    const std::int32_t d = units_of(ctx, last);
    if (last.empty() || d <= 0 || d >= n) return false;
    const std::u16string tail = key_tail_pinyin(ctx, d);
    if (tail.empty()) return false;
    std::u16string head;
    std::u16string head_path;
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
      const std::u16string piece = trim(pieces[k]);
      head += piece;
      if (k > 0) head_path += u'\u0003';
      head_path += piece;
    }
    const std::int32_t head_units = units_of(ctx, head);
    // Head and last piece must add up to the key's syllables; otherwise the tail taken from the
    // key would not continue the head.
    if (head.empty() || head_units < 3 || head_units + d != n) return false;
    return place_head_partial(ctx, list, head, tail, head_path);
  }
  // Needs one text unit per syllable, so that dropping the last unit matches dropping the last
  // syllable. The head gets an empty path.
  const TkxStringArray chars = key_reading(ctx).split_text_units(text);
  if (static_cast<std::int32_t>(chars.size()) != n) return false;
  std::u16string head;
  for (std::size_t k = 0; k + 1 < chars.size(); ++k) head += chars[k];
  return place_head_partial(ctx, list, head, key_tail_pinyin(ctx, 1), u"");
}

void promote_longest_partial_unless_settled(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                            std::int32_t visible) {
  if (list.empty() || visible <= 0) return;
  const std::int32_t n = ctx.syllable_count;
  // A whole-key top settles the matter if its head partial could be placed or its path has several
  // segments. Otherwise the search for a partial goes on.
  if (is_whole_key(ctx, list.front())) {
    if (place_top_head_partial(ctx, list, visible) || count_path_segments(path_of(ctx, list.front())) > 1) return;
  }
  if (!long_key_has_extendable_tail(ctx)) return;
  const TkxCandidate& top = list.front();
  const std::int32_t top_units = units_of(ctx, top.text);
  // A complete top at most one unit short of the key stays if it has a dictionary weight or lacks
  // a path of several segments.
  if (key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) && top.is_complete() && top_units >= 2 &&
      top_units >= n - 1) {
    if (top.has_dict_weight || count_path_segments(path_of(ctx, top)) < 2) return;
  }
  if (is_promotable_key_covering_partial(ctx, top)) return;
  // Picks the row with the most text units, then the higher score, then the earlier position.
  // list.size() means no row passed the test.
  const auto pick = [&](auto&& test) {
    std::size_t best = list.size();
    std::int32_t best_units = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (!test(list[k])) continue;
      const std::int32_t u = units_of(ctx, list[k].text);
      if (best == list.size() || u > best_units || (u == best_units && list[k].score > list[best].score)) {
        best = k;
        best_units = u;
      }
    }
    return best;
  };
  std::size_t best = pick([&](const TkxCandidate& c) { return is_promotable_key_covering_partial(ctx, c); });
  if (best == list.size()) best = pick([&](const TkxCandidate& c) { return is_weighted_key_covering_partial(ctx, c); });
  if (best < list.size() && best > 0) move_entry_to(list, best, 0);
}

// --- Top-stage path promotions ------------------------------------------------------------------

std::int32_t path_rank_value(std::int32_t score, std::int32_t path_score, std::int32_t segments) {
  // The path score counts double, the candidate score a tenth, and each segment costs 64. Score
  // 900, path score 500 and three segments give 1000 + 90 - 192 = 898.
  const std::int64_t v = 2LL * path_score + score / 10 - 64LL * segments;
  return saturate_int32(v);
}

// Fills in missing paths among the first six rows without reordering them. Rows that already have
// a path of several segments are passed over, so their record isn't replaced.
void infer_paths_for_top_complete_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!path_promotions_apply(ctx) || list.empty()) return;
  for (std::size_t k = 0; k < list.size() && k < 6; ++k) {
    const TkxCandidate& c = list[k];
    if (!is_whole_key(ctx, c) || trim_view(c.text).empty() || count_path_segments(path_of(ctx, c)) > 1) continue;
    const TkxInferredPath p = infer_path(ctx, c);
    if (p.ok()) segment_path_memory(ctx).remember(trim(c.text), u"", p.path, recorded_score(c, p));
  }
}

// Infers a path afresh for each of the first six whole-key rows and remembers it, even where one
// was recorded. Equal values go to the path with fewer segments, then to the earlier row.
void promote_best_path_scored_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!path_promotions_apply(ctx) || list.size() < 2) return;
  std::size_t best = list.size();
  std::int32_t best_value = 0;
  std::int32_t best_segments = 0;
  for (std::size_t k = 0; k < list.size() && k < 6; ++k) {
    const TkxCandidate& c = list[k];
    if (!is_whole_key(ctx, c) || trim_view(c.text).empty()) continue;
    const TkxInferredPath p = infer_path(ctx, c);
    if (!p.ok()) continue;
    segment_path_memory(ctx).remember(trim(c.text), u"", p.path, recorded_score(c, p));
    const std::int32_t value = path_rank_value(c.score, p.score, p.segments);
    if (best == list.size() || value > best_value || (value == best_value && p.segments < best_segments)) {
      best = k;
      best_value = value;
      best_segments = p.segments;
    }
  }
  if (best == list.size() || best == 0) return;
  // The front is tested again because it may have been skipped in the loop for not covering the
  // key. It stays if its own value is strictly higher; an equal value doesn't save it.
  const TkxInferredPath top = infer_path(ctx, list.front());
  if (top.ok() && path_rank_value(list.front().score, top.score, top.segments) > best_value) return;
  move_entry_to(list, best, 0);
}

// Looks for a whole-key row with a segmented path that deserves the place of a whole-key top,
// going through the complete list. The bars differ for a top without segments (t <= 1) and a
// segmented one (t > 1).
void promote_segmented_over_pathless_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!path_promotions_apply(ctx) || list.size() < 2) return;
  const std::int32_t n = ctx.syllable_count;
  const TkxCandidate& top = list.front();
  if (!is_whole_key(ctx, top)) return;
  const std::int32_t t = count_path_segments(path_of(ctx, top));
  const std::int64_t c = rank_evidence(ctx).path_confidence(top);
  std::size_t best = list.size();
  std::int32_t best_h = 0;
  std::int32_t best_g = 0;
  std::int32_t best_f = 0;
  for (std::size_t k = 1; k < list.size(); ++k) {
    const TkxCandidate& cand = list[k];
    if (!is_whole_key(ctx, cand) || is_runtime_made_candidate(ctx.long_search(), cand)) continue;
    const std::int32_t f = count_path_segments(path_of(ctx, cand));
    if (f < 2) continue;
    const std::int32_t g = rank_evidence(ctx).path_confidence(cand);
    const std::int32_t h = rank_evidence(ctx).path_confidence_level(cand);
    // A row with no fewer segments than a segmented top must make up for it in confidence: against
    // 600, 664 fails and 665 passes.
    if (t > 1 && f >= t && g <= c + 64) continue;
    // Segments must average at least three syllables. Since f is 2 or more, keys under six
    // syllables never get past this line.
    if (3 * f > n) continue;
    // Against a top without segments, a positive confidence level or a confidence of 640 is
    // needed.
    if (t <= 1 && h <= 0 && g < 640) continue;
    // Against a segmented top at 2000, a row under 1520 is dropped.
    if (t > 1 && static_cast<std::int64_t>(cand.score) + 480 < top.score) continue;
    bool better = best == list.size();
    if (!better) {
      // Level decides first, then confidence, then fewer segments, then score. A full tie keeps
      // the earlier row.
      if (h != best_h)
        better = h > best_h;
      else if (g != best_g)
        better = g > best_g;
      else if (f != best_f)
        better = f < best_f;
      else
        better = cand.score > list[best].score;
    }
    if (better) {
      best = k;
      best_h = h;
      best_g = g;
      best_f = f;
    }
  }
  if (best < list.size()) move_entry_to(list, best, 0);
}

// Moves up the highest-scoring full-length row with a path, the earlier one on equal scores. The
// other counters and texts feed the note alone.
void promote_first_segmented_exact_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!path_promotions_apply(ctx) || list.empty()) return;
  std::int32_t full = 0;
  std::u16string first_full;
  std::int32_t first_full_segments = 0;
  std::int32_t seen = 0;
  std::u16string first_seen;
  std::size_t best = list.size();
  for (std::size_t k = 0; k < list.size(); ++k) {
    const TkxCandidate& c = list[k];
    if (is_whole_key(ctx, c)) {
      if (full == 0) {
        first_full = trim(c.text);
        first_full_segments = count_path_segments(path_of(ctx, c));
      }
      ++full;
    }
    if (!is_full_length_complete_with_path(ctx, c)) continue;
    if (seen == 0) first_seen = trim(c.text);
    ++seen;
    if (best == list.size() || c.score > list[best].score) best = k;
  }
  if (best < list.size() && best > 0) {
    // Text and segment count are read before the move, because afterwards index best holds another
    // row.
    const std::u16string text = trim(list[best].text);
    const std::int32_t segments = count_path_segments(path_of(ctx, list[best]));
    move_entry_to(list, best, 0);
    append_full_path_note(ctx, u" texact=[idx=" + int_to_text(static_cast<std::int64_t>(best)) + u" text=" + text +
                                   u" seg=" + int_to_text(segments) + u"]");
    return;
  }
  // Reached both when no row had a path and when the best one already leads; seen tells the two
  // apart, being 0 in the first case.
  append_full_path_note(ctx, u" texact=[none seen=" + int_to_text(seen) + u" first=" + first_seen + u" full=" +
                                 int_to_text(full) + u" firstfull=" + first_full + u" seg=" +
                                 int_to_text(first_full_segments) + u"]");
}

}  // namespace kx
