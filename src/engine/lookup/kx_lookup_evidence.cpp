// The short-evidence contract, the pair evidence it relies on, and the
// literal user words. Fast paths may end a short lookup without ever looking
// at the dictionary's pair evidence; the contract runs after every path so a
// pair the evidence supports is never missing from the list.
#include "engine/lookup/kx_lookup_evidence.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/lookup/kx_lookup_build_context.h"
#include "engine/lookup/kx_lookup_partials_support.h"
#include "engine/passes_i/kx_passes_i_four_syllable.h"

namespace kx {
namespace {

// Evidence of one pair path: a strong transition or a strong path weight.
std::int32_t pair_entry_strength(const TkxPairPathEvidence& entry) {
  // Zero means no support, and supported_pairs drops such a pair. A transition of 390 counts alone
  // and gives 1170; 370 counts only beside a path weight of at least 360 and gives 1110. The cap
  // of 1560 is reached at 520. The product is taken in 64 bits so that a huge weight cannot
  // overflow before the cap. From a path weight of 420 on, the larger of the two measures wins.
  const std::int32_t r = entry.lm_transition_weight;
  const std::int32_t q = entry.query_path_weight;
  std::int32_t f = 0;
  if (r >= 390 || (r >= 360 && q >= 360)) f = static_cast<std::int32_t>(std::min<std::int64_t>(3LL * r, 1560));
  if (q >= 420) f = std::max(f, pair_path_weight_evidence(q));
  return f;
}

// Must hold before pair_path_evidence is called, since that uses the dictionary without a null
// check. A typed apostrophe or a key that is not full pinyin rules pairs out.
bool short_pair_key_applies(TkxCandidateBuildContext& ctx, std::int32_t syllables) {
  TkxEngineState& e = *ctx.engine;
  return e.dictionary.m_dictionary && ctx.syllable_count == syllables && !ctx.has_apostrophe && !ctx.lookup_key.empty() &&
         is_full_pinyin_key(e, ctx.lookup_key);
}

// The time is added to the provider's total whether or not the call succeeds. An answer that
// reports success but holds no entries counts as none.
bool pair_path_evidence(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxPairPathEvidenceList& out) {
  out.clear();
  const std::uint64_t begin = lookup_tick();
  const bool ok = ctx.engine->dictionary.m_dictionary->get_exact_pair_path_evidence(key, out);
  ctx.provider_ms += lookup_tick() - begin;
  return ok && !out.empty();
}

// The candidate's comment stays empty, which makes the pair a complete entry to
// find_complete_text. The path is rebuilt from the trimmed segments, so stray spaces in the
// provider's path do not reach it.
struct TkxPairChoice {
  TkxCandidate candidate;
  std::u16string path;
  std::int32_t strength = 0;
};

// Pairs whose two segments have the given character counts (0: any count
// that sums to total), strongest first, equal strengths in arrival order.
std::vector<TkxPairChoice> supported_pairs(TkxCandidateBuildContext& ctx, const TkxPairPathEvidenceList& entries,
                                           std::int32_t total, std::int32_t first_units) {
  TkxEngineState& e = *ctx.engine;
  std::vector<TkxPairChoice> pairs;
  for (const TkxPairPathEvidence& entry : entries) {
    const std::u16string path = trim(entry.encoded_path);
    const TkxStringArray segments = split_text(path, kx_path_separator);
    if (segments.size() != 2) continue;
    const std::u16string head = trim(segments[0]);
    const std::u16string tail = trim(segments[1]);
    const std::int32_t head_units = count_text_units(e, head);
    const std::int32_t tail_units = count_text_units(e, tail);
    // With total 3 and first_units 0 both 1+2 and 2+1 pass; with total 2 and first_units 1 only
    // 1+1 does. An empty segment is refused even when the sum fits.
    if (head_units < 1 || tail_units < 1 || head_units + tail_units != total) continue;
    if (first_units > 0 && head_units != first_units) continue;
    const std::int32_t strength = pair_entry_strength(entry);
    if (strength <= 0) continue;
    const std::u16string text = head + tail;
    // Different splits can join to the same text, as A|BC and AB|C do. They stay one entry, which
    // takes the path and score of the stronger split; on a tie the first split stays.
    auto same = std::find_if(pairs.begin(), pairs.end(),
                             [&](const TkxPairChoice& p) { return same_text_ascii_ci(p.candidate.text, text); });
    if (same != pairs.end()) {
      if (strength > same->strength) {
        same->strength = strength;
        same->path = head + kx_path_separator + tail;
        same->candidate.score = strength;
      }
      continue;
    }
    TkxPairChoice choice;
    choice.candidate.text = text;
    choice.candidate.score = strength;
    choice.path = head + kx_path_separator + tail;
    choice.strength = strength;
    pairs.push_back(std::move(choice));
  }
  // The sort has to be stable for equal strengths to keep arrival order. An entry that was
  // strengthened by a later split still counts from where its text first arrived.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const TkxPairChoice& a, const TkxPairChoice& b) { return a.strength > b.strength; });
  return pairs;
}

// Index of the first complete entry with this text, or -1. A partial with the same text does not
// count, so a pair can be inserted although its text already stands there with a comment.
std::ptrdiff_t find_complete_text(const TkxCandidateList& list, const std::u16string& text) {
  const std::u16string t = trim(text);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (trim(list[i].comment).empty() && same_text_ascii_ci(trim(list[i].text), t))
      return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// Puts each pair at its slot below the top: missing pairs are inserted, and
// with move_existing a pair found further down is moved up.
void place_pairs_below_top(TkxCandidateList& list, const TkxCandidateList& pairs, bool move_existing) {
  // The top entry keeps its place; in an empty list the first pair becomes the top. With moving
  // on, the list X, Y, B and the pairs A, B give X, A, Y, B and then X, A, B, Y. With moving off,
  // B would stay last.
  std::size_t slot = list.empty() ? 0 : 1;
  for (const TkxCandidate& pair : pairs) {
    // The slot advances even for a pair that is already the top, so it can run past the end: list
    // A with pairs A, B reaches slot 2 while the list has one entry. The minimum keeps the insert
    // position valid.
    const std::size_t target = std::min(slot, list.size());
    const std::ptrdiff_t found = find_complete_text(list, pair.text);
    if (found < 0) {
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(target), pair);
    } else if (move_existing && static_cast<std::size_t>(found) > target) {
      // The entry is taken out before the erase destroys its place. It stood behind the target, so
      // erasing it does not shift the target.
      TkxCandidate moved = std::move(list[static_cast<std::size_t>(found)]);
      list.erase(list.begin() + found);
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(target), std::move(moved));
    }
    ++slot;
  }
}

// After the list changed order, each candidate gets back the path it had
// (by text and comment); a candidate new to the list takes its remembered path.
void realign_segment_paths(TkxEngineState& e, const TkxCandidateList& before, const TkxStringArray& before_paths) {
  // The path list may be shorter than the candidate list, so the walk stops at the shorter one. If
  // two old candidates share a key, the first one's path is kept.
  TkxStringMap<std::u16string> old_paths;
  for (std::size_t i = 0; i < before.size() && i < before_paths.size(); ++i)
    old_paths.emplace(candidate_merge_key(before[i]), before_paths[i]);
  TkxStringArray paths;
  paths.reserve(e.candidates.m_candidates.size());
  for (const TkxCandidate& c : e.candidates.m_candidates) {
    auto it = old_paths.find(candidate_merge_key(c));
    paths.push_back(it != old_paths.end() ? it->second : get_candidate_segment_path(e, c, -1));
  }
  // From here on there is one path entry for each candidate, at the same index.
  e.segment_paths.m_candidate_segment_paths = std::move(paths);
}

// The limits are applied after the sort, so the weakest pairs are the ones cut.
constexpr std::size_t kx_two_syllable_pair_limit = 4;
constexpr std::size_t kx_three_syllable_pair_limit = 3;

}  // namespace

// Runs once for a build context. The flag is set before the checks, so a key that does not apply
// or a failed provider call is not tried again by later callers.
void collect_two_syllable_single_pairs(TkxCandidateBuildContext& ctx) {
  TkxShortPairEvidenceMemo& memo = ctx.memos.short_pair_evidence;
  if (memo.two_syllable_pairs_collected) return;
  memo.two_syllable_pairs_collected = true;
  if (!short_pair_key_applies(ctx, 2)) return;
  TkxPairPathEvidenceList entries;
  if (!pair_path_evidence(ctx, ctx.lookup_key, entries)) return;
  std::vector<TkxPairChoice> pairs = supported_pairs(ctx, entries, 2, 1);
  if (pairs.size() > kx_two_syllable_pair_limit) pairs.resize(kx_two_syllable_pair_limit);
  TkxEngineState& e = *ctx.engine;
  // The query is stored next to the texts to tell which key they belong to. Both are written even
  // when no pair had enough support, but stay as they were if an early return was taken.
  e.short_query.m_short_two_single_pair_query = normalize_lookup_key(ctx.lookup_key);
  e.short_query.m_short_two_single_pair_texts.clear();
  for (const TkxPairChoice& p : pairs) {
    // The three memo lists are filled together, so one index means the same pair in each of them.
    memo.two_syllable_pair_candidates.push_back(p.candidate);
    memo.two_syllable_pair_texts.push_back(p.candidate.text);
    memo.two_syllable_pair_scores.push_back(p.strength);
    e.short_query.m_short_two_single_pair_texts.push_back(p.candidate.text);
  }
}

// Also runs once for a context. Unlike the two-syllable case it accepts either split, and it
// leaves the engine's short-query fields untouched when no pair is supported.
void collect_three_syllable_char_pairs(TkxCandidateBuildContext& ctx) {
  TkxShortPairEvidenceMemo& memo = ctx.memos.short_pair_evidence;
  if (memo.three_syllable_pairs_collected) return;
  memo.three_syllable_pairs_collected = true;
  if (!short_pair_key_applies(ctx, 3)) return;
  TkxPairPathEvidenceList entries;
  if (!pair_path_evidence(ctx, ctx.lookup_key, entries)) return;
  std::vector<TkxPairChoice> pairs = supported_pairs(ctx, entries, 3, 0);
  if (pairs.size() > kx_three_syllable_pair_limit) pairs.resize(kx_three_syllable_pair_limit);
  if (pairs.empty()) return;
  TkxEngineState& e = *ctx.engine;
  e.short_query.m_short_three_exact_pair_query = normalize_lookup_key(ctx.lookup_key);
  e.short_query.m_short_three_exact_pair_texts.clear();
  // The pairs are sorted by now, so the front is the strongest, and its path and strength go
  // together.
  e.short_query.m_short_three_char_pair_path = pairs.front().path;
  e.short_query.m_short_three_char_pair_evidence = pairs.front().strength;
  for (const TkxPairChoice& p : pairs) {
    memo.three_syllable_pair_candidates.push_back(p.candidate);
    memo.three_syllable_pair_texts.push_back(p.candidate.text);
    memo.three_syllable_pair_scores.push_back(p.strength);
    e.short_query.m_short_three_exact_pair_texts.push_back(p.candidate.text);
    // Has to happen before realign_segment_paths runs, which asks for the remembered path of a
    // pair that was not in the list before.
    remember_candidate_segment_path(e, p.candidate.text, p.candidate.comment, p.path, p.candidate.score);
  }
}

// Collects on demand, so callers need no earlier step. A pair already in the list keeps its
// position, even far down.
void ensure_two_syllable_single_pairs_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  collect_two_syllable_single_pairs(ctx);
  place_pairs_below_top(list, ctx.memos.short_pair_evidence.two_syllable_pair_candidates, false);
}

// Here a pair found further down is also moved up to its slot, so the order of the list can change
// although nothing was missing.
void ensure_three_syllable_pairs_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  collect_three_syllable_char_pairs(ctx);
  place_pairs_below_top(list, ctx.memos.short_pair_evidence.three_syllable_pair_candidates, true);
}

// Needs the final list of a lookup with two to four syllables; for other keys it returns without
// touching anything. Two and three syllables use the memoized pairs, four syllables a two-plus-two
// pair built on the spot. If the evidence had not been collected earlier or a pair is absent, the
// list is changed and its paths are realigned.
void apply_short_evidence_contract(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  const std::int32_t n = ctx.syllable_count;
  if (!e.dictionary.m_dictionary || e.composition.m_composition_text.empty() || n < 2 || n > 4 || ctx.has_apostrophe ||
      !is_full_pinyin_key(e, ctx.lookup_key))
    return;

  TkxCandidateList evidence;
  bool fresh = false;
  if (n == 2) {
    // Read before the collecting call, which sets the flag. True means that no earlier step of
    // this lookup had these pairs to place.
    fresh = !ctx.memos.short_pair_evidence.two_syllable_pairs_collected;
    collect_two_syllable_single_pairs(ctx);
    evidence = ctx.memos.short_pair_evidence.two_syllable_pair_candidates;
  } else if (n == 3) {
    fresh = !ctx.memos.short_pair_evidence.three_syllable_pairs_collected;
    collect_three_syllable_char_pairs(ctx);
    evidence = ctx.memos.short_pair_evidence.three_syllable_pair_candidates;
  } else {
    // The entries only serve as a gate here: without any pair evidence there is nothing to build.
    // An exact row for the whole key ends the work too, as the two-plus-two pair is made only for
    // keys without one.
    TkxPairPathEvidenceList entries;
    if (!pair_path_evidence(ctx, ctx.lookup_key, entries)) return;
    TkxCandidateList exact;
    if (lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact)) return;
    fresh = !ctx.memos.short_pair_evidence.two_plus_two_pair_built;
    promote_two_plus_two_pair_candidate(ctx, split_query_syllables(e, ctx.lookup_key, false), evidence);
  }
  if (evidence.empty()) return;

  // Counted before the list is changed, since afterwards the pairs would be found. With three
  // pairs and one of them absent, the debug note says admitted=3 and recovered=1.
  std::int32_t missing = 0;
  for (const TkxCandidate& c : evidence)
    if (find_complete_text(e.candidates.m_candidates, c.text) < 0) ++missing;

  if (fresh || missing > 0) {
    // The steps below edit the list in place, so the old order and its paths are copied first;
    // realign_segment_paths matches the two by index.
    const TkxCandidateList before = e.candidates.m_candidates;
    const TkxStringArray before_paths = e.segment_paths.m_candidate_segment_paths;
    // For two and three syllables the top entry stays first. The four-syllable pair is instead
    // passed to the merge ahead of the current list.
    if (n == 2)
      ensure_two_syllable_single_pairs_visible(ctx, e.candidates.m_candidates);
    else if (n == 3)
      ensure_three_syllable_pairs_visible(ctx, e.candidates.m_candidates);
    else
      e.candidates.m_candidates = merge_candidate_lists(e, evidence, e.candidates.m_candidates, 0);
    realign_segment_paths(e, before, before_paths);
  }
  // Cleared whenever there is evidence, even if the list already held every pair.
  e.last_lookup.m_last_lookup_prefix_partial_fast = false;
  e.last_lookup.m_last_lookup_short312_head_fast = false;

  // A forced top that is a partial from the dictionary must not hide the
  // pairs; complete candidates and user words stay forced.
  bool unlock = false;
  // The forced top must belong to this very composition and key; one left from another lookup is
  // not touched.
  if (e.visible.m_has_forced_visible_top_candidate &&
      same_text_ascii_ci(e.visible.m_forced_visible_top_composition_text, e.composition.m_composition_text) &&
      same_text_ascii_ci(e.visible.m_forced_visible_top_lookup_key, e.last_lookup.m_last_lookup_key) &&
      !trim(e.visible.m_forced_visible_top_candidate.comment).empty() && e.visible.m_forced_visible_top_candidate.source != cs_user) {
    e.visible.m_has_forced_visible_top_candidate = false;
    e.visible.m_forced_visible_top_from_incremental_lm_prefix = false;
    unlock = true;
  }
  // The cached visible list was derived from the old order or the forced top. If neither changed,
  // it is kept.
  if (fresh || missing > 0 || unlock) e.visible.m_visible_candidates_cache_valid = false;

  if (e.settings.m_config.debug_mode)
    e.last_lookup.m_last_lookup_debug_extra += u" short-evidence-contract=[units=" + int_to_text(n) + u" admitted=" +
                                   int_to_text(static_cast<std::int64_t>(evidence.size())) + u" recovered=" +
                                   int_to_text(missing) + u" new=" + int_to_text(fresh ? 1 : 0) + u" unlock=" +
                                   int_to_text(unlock ? 1 : 0) + u"]";
}

// Does nothing without literal words, so an ordinary lookup keeps its paths, page and caches.
void merge_literal_user_words(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  if (ctx.literal_user_words.empty()) return;
  e.candidates.m_candidates = merge_candidate_lists(e, ctx.literal_user_words, e.candidates.m_candidates, 0);
  // The cut comes after the merge and takes entries from the end, so the total stays within the
  // limit with the user words counted. A limit of zero or less means no cut.
  const std::int32_t limit = candidate_lookup_limit(e);
  if (limit > 0 && e.candidates.m_candidates.size() > static_cast<std::size_t>(limit))
    e.candidates.m_candidates.resize(static_cast<std::size_t>(limit));
  e.last_lookup.m_last_lookup_literal_user_fast = true;
  // The merge shifted the entries, so paths held by index would now belong to other candidates.
  // They are dropped here, not realigned.
  e.segment_paths.m_candidate_segment_paths.clear();
  filter_penalized_candidates(e);
  e.visible.m_visible_candidates_cache_valid = false;
  e.visible.m_visible_candidates_cache.clear();
  e.visible.m_visible_candidate_source_indices_cache.clear();
  // The old page and selection pointed into the list before the merge, so both start again at the
  // top.
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
  e.last_lookup.m_last_candidates_incrementally_reusable = false;
  // The trim removes the leading space that is left when no summary was stored before.
  if (e.settings.m_config.debug_mode) e.last_lookup.m_last_lookup_debug_extra = trim(e.last_lookup.m_last_lookup_debug_extra + u" literaluser=1");
}

}  // namespace kx
