/*
 * Scores competing segmentations of a long syllable input, orders them and publishes the result.
 * Ranking first gives each state a first-stage score from its segment lengths, single-character
 * joins and word language model bonus, and adds a clamped linear term when character language
 * model scores are available. It then numbers the states, builds their feature records and sorts
 * them by one of two policies, chosen by the profile. Publishing reads the ranks, scores and
 * features left in the states, so it has to run after ranking and on the same order. The search
 * context carries the caches, evidence source and output lists shared by these steps.
 */
#include "engine/chain/kx_chain_ranking.h"

#include <algorithm>
#include <limits>

#include "common/kx_insertion_sort.h"
#include "common/kx_text.h"
#include "engine/chain/kx_chain_exact_checks.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_text_units.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

constexpr std::int32_t kx_int_max = std::numeric_limits<std::int32_t>::max();

bool has_provider(TkxChunkChainSearchContext& sc) { return sc.provider() != nullptr; }

// Division truncates toward zero, so -7 over 2 gives -3. A zero or negative divisor gives 0, which
// lets callers pass empty counts such as a boundary count of 0.
std::int32_t div_or_zero(std::int64_t a, std::int64_t b) { return b > 0 ? static_cast<std::int32_t>(a / b) : 0; }

// Rank, weight and top weight of a segment among the comment-free exact
// entries of its span that have as many characters, cached per lookup.
TkxExactLexicalFeatureCacheValue lexical_features(TkxChunkChainSearchContext& sc, const std::u16string& key,
                                                  const std::u16string& text, std::int32_t units) {
  auto& cache = *sc.lexical_features;
  std::u16string cache_key;
  // The U+0001 separator keeps different splits of the same characters apart: "ab" with "c" and
  // "a" with "bc" get different cache keys. The unit count is left out of the key, so callers must
  // pass the count that belongs to the text.
  cache_key.reserve(key.size() + 1 + text.size());
  cache_key += key;
  cache_key += u'\u0001';
  cache_key += text;
  if (auto it = cache.find(cache_key); it != cache.end()) return it->second;
  TkxExactLexicalFeatureCacheValue v;
  // An empty span key skips the lookup, and the default result is cached like any other. A
  // selected rank of 0 means the text was not found.
  if (!key.empty()) {
    const TkxCandidateList& list = chain_exact_list(sc, key);
    std::int32_t counted = 0;
    for (const TkxCandidate& c : list) {
      // The limit of 64 applies to entries that pass the filters, not to list positions, so
      // skipped entries use up neither the limit nor a rank.
      if (counted >= 64) break;
      if (!trim_view(c.comment).empty()) continue;
      const std::u16string t = trim(c.text);
      if (count_text_units(t) != units) continue;
      ++counted;
      const std::int32_t w = c.stored_weight();
      // The top weight is taken over the counted entries and does not stop at the match, so an
      // entry after the selected one can still raise it.
      v.top_weight = std::max(v.top_weight, w);
      // The first match fixes rank and weight; a later duplicate still counts but cannot replace
      // them.
      if (v.selected_rank == 0 && same_text_ascii_ci(t, text)) {
        v.selected_rank = counted;
        v.selected_weight = w;
      }
    }
  }
  cache[cache_key] = v;
  return v;
}

// a goes before b in the model order.
bool long_chain_model_order_before(const TExactChunkChainState& a, const TExactChunkChainState& b) {
  // Each key is compared only when the previous one ties, which keeps this a strict ordering:
  // higher score, then smaller original rank, then text.
  if (a.ranker_second_stage_score != b.ranker_second_stage_score)
    return a.ranker_second_stage_score > b.ranker_second_stage_score;
  if (a.ranker_original_rank != b.ranker_original_rank) return a.ranker_original_rank < b.ranker_original_rank;
  return compare_chain_text(a.text, b.text) < 0;
}

}  // namespace

// Walks the path segment by segment, with pos as the syllable offset, adding to the state's own
// score. The word language model outputs are reset first and filled only if the walk reaches the
// end. An empty path returns the state score unchanged.
std::int32_t compute_long_chain_first_stage_score(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state,
                                                  std::int32_t& word_lm_bonus, TLongWordLmBoundaryStats& stats) {
  word_lm_bonus = 0;
  stats = TLongWordLmBoundaryStats{};
  std::int64_t score = state.score;
  if (state.path.empty()) return state.score;
  const std::int32_t n = sc.syllable_count;
  const std::vector<std::u16string> pieces = split_text(state.path, kx_chain_path_separator);
  std::int32_t pos = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::u16string seg = trim(pieces[i]);
    const std::int32_t u = count_text_units(seg);
    // An empty segment, or one that would run past the input, ends scoring with the sum so far and
    // leaves the bonus and statistics at their reset values.
    if (seg.empty() || u < 1 || pos + u > n) return saturate_int32(score);
    // Longer segments earn more and single characters cost: segments of 2, 1 and 3 units add 2400
    // - 1600 + 3600 = 4400.
    score += u == 1 ? -1600 : u * 1200;
    // A single character followed by another segment is tested against the exact two-syllable word
    // that starts at the same position, to catch a word that was split in two.
    if (i + 1 < pieces.size() && u == 1 && pos + 2 <= n) {
      const std::u16string next = trim(pieces[i + 1]);
      const std::int32_t nu = count_text_units(next);
      const std::u16string key2 = syllable_span_key(sc, pos, 2);
      if (!next.empty() && nu == 1 && is_standalone_function_char(sc, seg) && is_standalone_function_char(sc, next)) {
        const std::u16string joined = seg + first_text_unit(next);
        std::u16string best;
        // Two adjacent function characters count as a hit unless a best exact word exists and
        // differs from them; finding no key or no word is not held against the pair.
        const bool hit =
            key2.empty() || !best_exact_chunk_text(sc, key2, 2, 700, best) || same_text_ascii_ci(joined, best);
        score += hit ? 90000 : -90000;
      }
      std::u16string best;
      // This test also runs after the function-character test, so both can change the score of the
      // same pair. It applies only when the best two-syllable word begins with the current single
      // character.
      if (!next.empty() && nu >= 1 && best_exact_chunk_text(sc, key2, 2, 700, best) && text_starts_with(best, seg)) {
        const std::u16string joined = seg + first_text_unit(next);
        // If the word differs from what the path spells, the path loses 90000 unless the single is
        // accepted as a function character before an exact word. If it matches but the next
        // segment is longer than one unit, the word was cut across segments and costs 45000. Two
        // singles that spell the word lose nothing here.
        if (!joined.empty() && !same_text_ascii_ci(joined, best)) {
          if (!is_function_char_before_exact_word(sc, seg, pos + 1, nu, next, 400)) score -= 90000;
        } else if (nu > 1) {
          score -= 45000;
        }
      }
    }
    pos += u;
  }
  word_lm_bonus = collect_word_lm_boundary_stats(sc, state, 0, stats);
  score += word_lm_bonus;
  // The sum is kept in 64 bits and narrowed once at the end, so large penalties saturate instead
  // of wrapping.
  return saturate_int32(score);
}

std::int32_t long_chain_ranker_profile(const TkxChunkChainSearchContext& sc) {
  // Negative settings and settings above 2 both become 2; 0 and 1 pass through. Profile 0 turns
  // off the character model and linear term, 1 uses them but keeps baseline-first order, and 2
  // allows model order.
  const std::int32_t p = sc.budget->m_debug_long_chain_ranker_profile;
  return p >= 0 ? std::min(p, 2) : 2;
}

void long_chain_path_shape(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state,
                           std::int32_t& single_segments, std::int32_t& max_segment_units) {
  single_segments = 0;
  max_segment_units = 0;
  TkxLongPathStructureCacheValue v;
  // Without structure data for the path both outputs stay 0, and callers are not told the
  // difference.
  if (!sc.evidence.long_path_structure(state.path, v)) return;
  single_segments = v.single_segment_count;
  max_segment_units = v.max_segment_units;
}

// Scores the texts three ways: full, suffix and with left context. The result vectors have one
// entry per text even on failure, so callers can index them by state position.
TkxLongChainCharLmFeatures compute_long_chain_char_lm_features(TkxChunkChainSearchContext& sc,
                                                               const TkxStringArray& texts) {
  TkxLongChainCharLmFeatures f;
  f.full.assign(texts.size(), 0);
  f.suffix.assign(texts.size(), 0);
  f.context.assign(texts.size(), 0);
  if (!has_provider(sc) || texts.empty()) return f;
  TkxIntArray full;
  const bool ok = sc.evidence.char_lm_scores(texts, full, 0, u"");
  // Scores are copied as far as they go, but the result counts as available only if the call
  // succeeded and returned one score per text.
  for (std::size_t i = 0; i < texts.size() && i < full.size(); ++i) f.full[i] = full[i];
  f.available = ok && full.size() == texts.size();
  if (!f.available) return f;
  TkxIntArray suffix;
  // A failed suffix pass falls back to the full scores, and a failed or skipped context pass below
  // falls back to the suffix scores, so the later features stay on a usable value.
  if (sc.evidence.char_lm_scores(texts, suffix, 1, u"") && suffix.size() == texts.size())
    f.suffix = suffix;
  else
    f.suffix = f.full;
  std::u16string previous;
  std::u16string last;
  confirmed_left_context(*sc.left_context, *sc.confirmed, previous, last);
  f.context_text = trim(previous) + trim(last);
  f.has_left_context = !f.context_text.empty();
  TkxIntArray context;
  // With no left context the context scores equal the suffix scores, which makes the context gain
  // feature 0.
  if (f.has_left_context && sc.evidence.char_lm_scores(texts, context, 2, f.context_text) &&
      context.size() == texts.size())
    f.context = context;
  else
    f.context = f.suffix;
  return f;
}

// Collects the feature record for one state. Most inputs are values the caller has already
// computed; the path walk below adds the lexical features, looking up each segment under the
// syllable span it covers.
TkxLongSecondStageFeatures build_long_second_stage_features(
    TkxChunkChainSearchContext& sc, const TExactChunkChainState& state, std::int32_t original_rank,
    std::int32_t first_stage_score, std::int32_t char_lm_score, std::int32_t char_lm_suffix_score,
    std::int32_t char_lm_context_score, bool has_left_context, std::int32_t word_lm_bonus,
    const TLongWordLmBoundaryStats& stats, std::int32_t single_segments, std::int32_t max_segment_units) {
  const std::int32_t syllables = sc.syllable_count;
  const std::int32_t segments = state.segments;
  TkxLongSecondStageFeatures f;
  f.first_stage_score = first_stage_score;
  f.base_score = state.score;
  f.char_lm_score = char_lm_score;
  f.char_lm_suffix_score = char_lm_suffix_score;
  f.char_lm_context_score = char_lm_context_score;
  f.char_lm_context_gain = char_lm_context_score - char_lm_suffix_score;
  f.char_lm_per_unit = div_or_zero(char_lm_score, syllables);
  f.word_lm.bonus = word_lm_bonus;
  // A path of N segments has N - 1 boundaries: a bonus of 900 over 3 segments gives 450 per
  // boundary. A single segment has none, so the field keeps its default.
  if (segments > 1) f.word_lm_per_boundary = div_or_zero(word_lm_bonus, segments - 1);
  f.word_lm.boundary_count = stats.boundary_count;
  f.word_lm.boundary_min = stats.min_bonus;
  f.word_lm.boundary_max = stats.max_bonus;
  f.word_lm.boundary_first = stats.first_bonus;
  f.word_lm.boundary_last = stats.last_bonus;
  // Ratios are integers per thousand: 2 supported boundaries out of 3 give 666. Multiplying before
  // dividing keeps the fraction, and no boundaries gives 0.
  f.word_lm.supported_ratio = div_or_zero(std::int64_t{stats.supported_count} * 1000, stats.boundary_count);
  f.word_lm.strong_ratio = div_or_zero(std::int64_t{stats.strong_count} * 1000, stats.boundary_count);
  f.word_lm.trigram_ratio = div_or_zero(std::int64_t{stats.trigram_count} * 1000, stats.boundary_count);
  f.word_lm.zero_count = stats.zero_count;
  f.segments = segments;
  f.single_segments = single_segments;
  f.multi_segments = std::max(segments - single_segments, 0);
  f.max_segment_units = max_segment_units;
  f.anchor_units = state.anchor_units;
  f.has_anchor = state.has_anchor;
  f.baseline_lineage = state.baseline_lineage;
  f.original_rank = original_rank;
  f.input_syllable_count = syllables;
  f.has_left_context = has_left_context;
  if (has_provider(sc) && !sc.build_context->lookup_key.empty() && !state.path.empty()) {
    f.query_path_bonus = sc.evidence.query_path_bonus(sc.build_context->lookup_key, state.path);
    f.query_path_penalty = sc.evidence.query_path_penalty(sc.build_context->lookup_key, state.path);
  }
  f.score_per_segment = div_or_zero(state.score, segments);

  // The minima start at the largest value so the first segment replaces them. Any left untouched
  // are turned back into 0 after the loop.
  f.lexical_weight_min = kx_int_max;
  f.lexical_margin_min = kx_int_max;
  f.min_segment_units = kx_int_max;
  TkxLongPathStructureCacheValue shape;
  // Shape values come from the evidence source when it has them; otherwise the loop below derives
  // the same fields from the segments.
  const bool structured = sc.evidence.long_path_structure(state.path, shape);
  if (structured) {
    f.min_segment_units = shape.min_segment_units;
    f.segment_units_square_sum = shape.segment_units_square_sum;
    f.first_segment_units = shape.first_segment_units;
    f.last_segment_units = shape.last_segment_units;
  }
  std::int64_t weight_sum = 0;
  std::int64_t rank_sum = 0;
  std::int64_t margin_sum = 0;
  std::int32_t known = 0;
  std::int32_t top_count = 0;
  const std::vector<std::u16string> pieces = split_text(state.path, kx_chain_path_separator);
  std::int32_t pos = 0;
  for (std::size_t j = 0; j < pieces.size(); ++j) {
    const std::u16string text = trim(pieces[j]);
    const std::int32_t u = count_text_units(text);
    // An empty piece is skipped without moving pos, so later segments still line up with their
    // syllables.
    if (u <= 0) continue;
    if (!structured) {
      if (f.first_segment_units == 0) f.first_segment_units = u;
      f.last_segment_units = u;
      f.min_segment_units = std::min(f.min_segment_units, u);
      f.segment_units_square_sum += u * u;
    }
    const TkxExactLexicalFeatureCacheValue v = lexical_features(sc, syllable_span_key(sc, pos, u), text, u);
    std::int32_t rank = v.selected_rank;
    std::int32_t weight = v.selected_weight;
    if (rank > 0) {
      ++known;
      // Sharing the top weight counts as being top, even when another entry ranks earlier.
      if (weight >= v.top_weight) ++top_count;
    } else {
      // A segment not found gets rank 65, one past the 64 entries that are counted, so it always
      // looks worse than a found one. Its weight becomes 0.
      rank = 65;
      weight = 0;
    }
    weight_sum += weight;
    f.lexical_weight_min = std::min(f.lexical_weight_min, weight);
    f.lexical_weight_max = std::max(f.lexical_weight_max, weight);
    rank_sum += rank;
    f.lexical_rank_max = std::max(f.lexical_rank_max, rank);
    // The margin is the distance from the best weight: 700 against a top of 900 gives -200, and a
    // missing segment under the same top gives -900.
    const std::int32_t margin = weight - v.top_weight;
    margin_sum += margin;
    f.lexical_margin_min = std::min(f.lexical_margin_min, margin);
    if (j == 0) f.first_segment_weight = weight;
    f.last_segment_weight = weight;
    pos += u;
  }
  f.lexical_weight_sum = saturate_int32(weight_sum);
  f.lexical_rank_sum = saturate_int32(rank_sum);
  f.lexical_margin_sum = saturate_int32(margin_sum);
  if (f.lexical_weight_min == kx_int_max) f.lexical_weight_min = 0;
  if (f.lexical_margin_min == kx_int_max) f.lexical_margin_min = 0;
  if (f.min_segment_units == kx_int_max) f.min_segment_units = 0;
  if (segments > 0) {
    // Means and ratios divide by the segment count stored in the state, not by the number of
    // pieces walked here.
    f.lexical_weight_mean = div_or_zero(weight_sum, segments);
    f.lexical_known_ratio = div_or_zero(std::int64_t{known} * 1000, segments);
    f.lexical_top_ratio = div_or_zero(std::int64_t{top_count} * 1000, segments);
  }
  f.lexical_weight_per_unit = div_or_zero(weight_sum, syllables);
  return f;
}

// Weighted sum of a few features, computed in 64 bits. It is 0 for profile 0 and for inputs under
// six syllables, matching the condition under which the ranker requests character scores.
std::int64_t long_chain_second_stage_linear_score(const TkxChunkChainSearchContext& sc,
                                                  const TExactChunkChainState& state, std::int32_t char_lm_score,
                                                  std::int32_t word_lm_bonus, std::int32_t profile,
                                                  std::int32_t single_segments, std::int32_t max_segment_units) {
  if (profile <= 0 || sc.syllable_count < 6) return 0;
  const std::int64_t v = 15 * std::int64_t{char_lm_score} + 44 * std::int64_t{word_lm_bonus} -
                         (std::int64_t{state.score} * 202 / 1000) + 1097 * std::int64_t{state.segments} +
                         2564 * std::int64_t{single_segments} + 8698 * std::int64_t{max_segment_units} +
                         8634 * std::int64_t{state.anchor_units};
  // The clamp bounds how far this term can move a state. Character score 100, word bonus 50, state
  // score 10000, 3 segments, 1 single, longest 2 and no anchor units give 1500 + 2200 - 2020 +
  // 3291 + 2564 + 17396 = 24931, which becomes 15000.
  return std::clamp<std::int64_t>(v, -15000, 15000);
}

// Reorders the states in place and writes scores, ranks and features into them. The work arrays
// are matched to the states by index, so everything read from them must be stored before any
// sorting starts.
void rank_long_chain_states_second_stage(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& states) {
  const std::size_t n = states.size();
  if (n == 0) return;
  const std::int32_t profile = long_chain_ranker_profile(sc);
  TkxLongChainCharLmFeatures lm;
  // When this is skipped the score vectors stay empty, so they may be indexed only under the
  // available flag.
  if (profile > 0 && sc.syllable_count > 5 && has_provider(sc)) {
    TkxStringArray texts;
    for (const TExactChunkChainState& s : states) texts.push_back(trim(s.text));
    lm = compute_long_chain_char_lm_features(sc, texts);
  }
  const bool available = lm.available;
  std::vector<std::int32_t> single(n), max_units(n), first(n), word_lm(n), original(n);
  std::vector<std::int64_t> second(n);
  std::vector<TLongWordLmBoundaryStats> stats(n);
  for (std::size_t i = 0; i < n; ++i) {
    TExactChunkChainState& s = states[i];
    // Results of an earlier ranking are cleared first, because a run without character scores does
    // not fill the features again.
    s.ranker_model_ordered = false;
    s.ranker_features_valid = false;
    s.ranker_feature_context_key.clear();
    long_chain_path_shape(sc, s, single[i], max_units[i]);
    std::int64_t f = compute_long_chain_first_stage_score(sc, s, word_lm[i], stats[i]);
    if (available)
      f += long_chain_second_stage_linear_score(sc, s, lm.full[i], word_lm[i], profile, single[i], max_units[i]);
    first[i] = saturate_int32(f);
  }
  // The rank is one plus the number of states ahead, with ties going to the earlier index, so
  // ranks are distinct: scores 50, 80, 50 get ranks 2, 1, 3. Every pair is compared, so the cost
  // grows with the square of the state count.
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t r = 1;
    for (std::size_t k = 0; k < n; ++k)
      if (first[k] > first[i] || (first[k] == first[i] && k < i)) ++r;
    original[i] = r;
  }
  for (std::size_t i = 0; i < n; ++i) {
    TExactChunkChainState& s = states[i];
    if (available) {
      s.ranker_features =
          build_long_second_stage_features(sc, s, original[i], first[i], lm.full[i], lm.suffix[i], lm.context[i],
                                           lm.has_left_context, word_lm[i], stats[i], single[i], max_units[i]);
      // Both branches store the value of first[i]; the linear term was already added above. What
      // the branches change is whether the state carries a valid feature record and its context
      // key.
      second[i] = s.ranker_features.first_stage_score;
      s.ranker_features_valid = true;
      s.ranker_feature_context_key = lm.context_text;
    } else {
      second[i] = first[i];
    }
    s.ranker_original_rank = original[i];
    s.ranker_first_stage_score = first[i];
    s.ranker_second_stage_score = second[i];
  }
  // Model order ignores baseline lineage and needs both profile 2 and character scores. The flag
  // marks the states as ordered this way.
  if (available && profile >= 2) {
    insertion_sort(states, long_chain_model_order_before);
    for (TExactChunkChainState& s : states) s.ranker_model_ordered = true;
    return;
  }
  // Baseline-first: lineage states by first-stage score, then the others by
  // second-stage and first-stage score.
  std::vector<TExactChunkChainState> lineage;
  std::vector<TExactChunkChainState> others;
  // Lineage outranks score here: a lineage state with score 10 still comes before another state
  // with 500.
  for (TExactChunkChainState& s : states) (s.baseline_lineage ? lineage : others).push_back(std::move(s));
  insertion_sort(lineage, [](const TExactChunkChainState& a, const TExactChunkChainState& b) {
    return a.ranker_first_stage_score > b.ranker_first_stage_score;
  });
  insertion_sort(others, [](const TExactChunkChainState& a, const TExactChunkChainState& b) {
    if (a.ranker_second_stage_score != b.ranker_second_stage_score)
      return a.ranker_second_stage_score > b.ranker_second_stage_score;
    return a.ranker_first_stage_score > b.ranker_first_stage_score;
  });
  // The states were moved from above, so the emptied objects are dropped before the sorted groups
  // are moved back in.
  states.clear();
  for (TExactChunkChainState& s : lineage) states.push_back(std::move(s));
  for (TExactChunkChainState& s : others) states.push_back(std::move(s));
}

// Copies the ranked states into the runtime candidate list and, when a debug target text is set,
// also builds debug rows. A state's position becomes its final rank, so the vector must already be
// in final order.
void publish_long_chain_runtime_candidates(TkxChunkChainSearchContext& sc,
                                           const std::vector<TExactChunkChainState>& states) {
  std::vector<TkxLongChainRuntimeCandidate> runtime;
  runtime.reserve(states.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    const TExactChunkChainState& s = states[i];
    TkxLongChainRuntimeCandidate r;
    r.text = trim(s.text);
    r.segment_path = s.path;
    r.feature_query_key = sc.build_context->lookup_key;
    r.feature_context_key = s.ranker_feature_context_key;
    r.rank = static_cast<std::int32_t>(i) + 1;
    r.original_rank = s.ranker_original_rank;
    r.first_stage_score = s.ranker_first_stage_score;
    r.second_stage_score = s.ranker_second_stage_score;
    r.features_valid = s.ranker_features_valid;
    // Without valid features these fields keep their defaults, so readers must check
    // features_valid before using them.
    if (r.features_valid) {
      const TkxLongSecondStageFeatures& f = s.ranker_features;
      r.char_lm_score = f.char_lm_score;
      r.char_lm_suffix_score = f.char_lm_suffix_score;
      r.char_lm_context_score = f.char_lm_context_score;
      r.path_segments = f.segments;
      r.path_single_segments = f.single_segments;
      r.path_max_segment_units = f.max_segment_units;
      r.query_path_bonus = f.query_path_bonus;
      r.query_path_penalty = f.query_path_penalty;
      r.word_lm = f.word_lm;
    }
    r.retained_exact_edge_count = s.retained_exact_edge_count;
    r.retained_exact_edge_position = s.retained_exact_edge_position;
    r.retained_exact_edge_units = s.retained_exact_edge_units;
    r.retained_exact_edge_rank = s.retained_exact_edge_rank;
    r.retained_exact_edge_top_weight = s.retained_exact_edge_top_weight;
    r.retained_exact_edge_confidence = s.retained_exact_edge_confidence;
    runtime.push_back(std::move(r));
  }
  // The list is replaced as a whole, so an empty input clears the candidates of an earlier search.
  sc.long_search->m_runtime_long_chain_candidates = std::move(runtime);

  const std::u16string& target = sc.debug->m_debug_target_recall_text;
  if (target.empty() || states.empty()) return;
  TkxStringArray texts;
  for (const TExactChunkChainState& s : states) texts.push_back(trim(s.text));
  // Character scores are computed again here without the profile and length conditions of the
  // ranker, so debug rows can show them even where ranking did not use them. If they are
  // unavailable the vectors still have one entry per state.
  const TkxLongChainCharLmFeatures lm = compute_long_chain_char_lm_features(sc, texts);
  const bool has_left_context = lm.available && lm.has_left_context;
  std::int32_t baseline_count = 0;
  for (const TExactChunkChainState& s : states)
    if (s.baseline_lineage) ++baseline_count;
  std::vector<TkxLongChainCandidateDebug> rows;
  bool any_target = false;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const TExactChunkChainState& s = states[i];
    std::int32_t single = 0;
    std::int32_t max_units = 0;
    long_chain_path_shape(sc, s, single, max_units);
    std::int32_t word_lm = 0;
    TLongWordLmBoundaryStats stats;
    // Called for the word bonus and boundary statistics, which the states do not store. The
    // returned score is dropped because the one saved by ranking may also contain the linear term.
    compute_long_chain_first_stage_score(sc, s, word_lm, stats);
    const TkxLongSecondStageFeatures f = build_long_second_stage_features(
        sc, s, s.ranker_original_rank, s.ranker_first_stage_score, lm.full[i], lm.suffix[i], lm.context[i],
        has_left_context, word_lm, stats, single, max_units);
    TkxLongChainCandidateDebug d;
    d.original_rank = s.ranker_original_rank;
    d.final_rank = static_cast<std::int32_t>(i) + 1;
    d.order_score = s.ranker_first_stage_score;
    d.first_stage_score = s.ranker_first_stage_score;
    d.second_stage_score = s.ranker_second_stage_score;
    // Nonzero only for a state outside the baseline lineage that sits within the first
    // baseline_count places. With two lineage states and the order lineage, other, lineage, the
    // middle one gets 2. Baseline-first order always gives 0, since lineage states fill those
    // places.
    d.promotion_rank =
        !s.baseline_lineage && static_cast<std::int32_t>(i) < baseline_count ? static_cast<std::int32_t>(i) + 1 : 0;
    d.features = f;
    d.retained_exact_edge_count = s.retained_exact_edge_count;
    d.retained_exact_edge_position = s.retained_exact_edge_position;
    d.retained_exact_edge_units = s.retained_exact_edge_units;
    d.retained_exact_edge_rank = s.retained_exact_edge_rank;
    d.retained_exact_edge_top_weight = s.retained_exact_edge_top_weight;
    d.retained_exact_edge_confidence = s.retained_exact_edge_confidence;
    d.text = trim(s.text);
    d.segment_path = s.path;
    d.target = same_text_ascii_ci(d.text, target);
    any_target = any_target || d.target;
    rows.push_back(std::move(d));
  }
  // Rows that already contain the target are kept when the new ones do not, so a later search that
  // misses it does not erase the useful record. In other cases the new rows replace the old.
  bool old_target = false;
  for (const TkxLongChainCandidateDebug& d : sc.debug->m_debug_long_chain_candidates)
    old_target = old_target || d.target;
  if (old_target && !any_target) return;
  sc.debug->m_debug_long_chain_candidates = std::move(rows);
}

}  // namespace kx
