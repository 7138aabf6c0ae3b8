// Repair, evidence, selection and merge rules of the long complete pool.
#include "engine/solvers/kx_solvers_long_pool_stages.h"

#include <algorithm>
#include <limits>

#include "common/kx_insertion_sort.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/solvers/kx_solvers_long_pool_segments.h"

namespace kx {

namespace {

// Joins the segments of a path, so a split and a join on it must use the same character for paths
// to compare equal.
constexpr char16_t kSegmentSeparator = u'\u0003';

// A blank path gives an empty array rather than one empty piece, so callers can test for a missing
// path with empty(). Inside a path, empty pieces keep their place.
TkxStringArray trimmed_segments(const std::u16string& path) {
  TkxStringArray out;
  if (trim_view(path).empty()) return out;
  for (const std::u16string& s : split_text(trim_view(path), kSegmentSeparator)) out.push_back(trim(s));
  return out;
}

std::u16string join_segments(const TkxStringArray& segments) {
  std::u16string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += kSegmentSeparator;
    out += segments[i];
  }
  return out;
}

// The pieces of a path between its separators, empty pieces kept: what
// split_text spells, as views into the path.
void split_segment_views(std::u16string_view path, std::vector<std::u16string_view>& pieces) {
  // The vector is cleared and refilled, so one buffer can serve many paths. An empty path still
  // gives one empty piece, and the views hold only while the storage behind path does.
  pieces.clear();
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = path.find(kSegmentSeparator, from);
    if (at == std::u16string_view::npos) {
      pieces.push_back(path.substr(from));
      return;
    }
    pieces.push_back(path.substr(from, at - from));
    from = at + 1;
  }
}

}  // namespace

// Varies the first record of the main pool one syllable at a time: the character there is swapped
// for an entry of that syllable's own exact list, and each variant that still spells exact
// segments is added as lcps_local_repair. The stage adds nothing unless the record's text has n
// characters and its segments also add up to n.
void generate_local_repair_candidates(TkxLongCompletePoolRun& run) {
  if (run.main_pool.records.empty()) return;
  // Held by value because the loop hands run to add_pool_candidate; a reference into the records
  // would dangle if that vector reallocated.
  const TkxLongCompletePoolRuntimeCandidate base = run.main_pool.records.front();
  const std::int32_t n = run.n;
  const TkxStringArray base_chars = run.services.reading.split_text_units(trim(base.candidate.text));
  if (static_cast<std::int32_t>(base_chars.size()) != n) return;
  const TkxStringArray segments = trimmed_segments(base.segment_path);
  if (segments.empty()) return;
  std::vector<TkxStringArray> segment_chars;
  std::vector<std::int32_t> starts;
  std::int32_t total = 0;
  for (const std::u16string& s : segments) {
    // Offset of the segment's first character: lengths 2, 1, 3 give starts 0, 2, 3 and a total of
    // 6.
    starts.push_back(total);
    segment_chars.push_back(run.services.reading.split_text_units(s));
    total += static_cast<std::int32_t>(segment_chars.back().size());
  }
  // With the total equal to n, each position p falls inside a segment, which keeps the index p -
  // starts[s] below within bounds.
  if (total != n) return;
  // Segment holding position p. It only moves forward as p grows: with starts 0, 2, 3 it becomes 1
  // at p = 2 and 2 at p = 3.
  std::size_t s = 0;
  for (std::int32_t p = 0; p < n; ++p) {
    while (s + 1 < segments.size() && starts[s + 1] <= p) ++s;
    const TkxCandidateList& list = pool_exact_list(run, pool_span_key(run, p, 1));
    if (list.empty()) continue;
    const std::u16string& base_char = base_chars[static_cast<std::size_t>(p)];
    // Stays 0 when the present character has no comment-free entry in the list; otherwise the
    // first such entry gives the weight.
    std::int32_t source_weight = 0;
    for (const TkxCandidate& entry : list)
      if (trim_view(entry.comment).empty() && trim_view(entry.text) == base_char) {
        source_weight = pool_candidate_weight(entry);
        break;
      }
    // The limit counts places in the list, not accepted replacements, so entries skipped below use
    // up some of the six.
    const std::size_t looked = std::min<std::size_t>(6, list.size());
    for (std::size_t k = 0; k < looked; ++k) {
      const TkxCandidate& entry = list[k];
      const std::u16string replacement = trim(entry.text);
      if (!trim_view(entry.comment).empty() || run.services.reading.count_text_units(replacement) != 1 ||
          replacement == base_char)
        continue;
      TkxStringArray chars = segment_chars[s];
      chars[static_cast<std::size_t>(p - starts[s])] = replacement;
      std::u16string new_segment;
      for (const std::u16string& c : chars) new_segment += c;
      const std::int32_t length = static_cast<std::int32_t>(chars.size());
      // In a longer segment the changed spelling must itself be an exact entry of the whole span,
      // or the new path would contain a segment the dictionary lacks. A one-character segment
      // needs no second lookup, since its entry came from that very span's list.
      if (length > 1 && find_pool_exact_entry(run, pool_span_key(run, starts[s], length),
                                              std::u16string_view(new_segment), length) == nullptr)
        continue;
      TkxStringArray new_segments = segments;
      new_segments[s] = new_segment;
      // The text is rebuilt from the same segments that form the path, so the two can't disagree.
      // The rest of the candidate, such as its score, is carried over from the base.
      std::u16string text;
      for (const std::u16string& seg : new_segments) text += seg;
      TkxCandidate candidate = base.candidate;
      candidate.text = text;
      add_pool_candidate(run, candidate, -1, join_segments(new_segments), lcps_local_repair, base.seed_rank,
                         base.seed_visible_index, false, 1, p, source_weight, pool_candidate_weight(entry), 0, -1, 0, 0,
                         0, true);
    }
  }
}

// Lists the chains whose stored features may be reused for this query: features valid, computed
// for the same query key, and no retained exact edge in the chain. The results are indices into
// m_runtime_long_chain_candidates and lose their meaning if that vector changes.
std::vector<std::size_t> pool_feature_chains(const TkxLongCompletePoolRun& run) {
  std::vector<std::size_t> usable;
  const std::vector<TkxLongChainRuntimeCandidate>& chains = run.services.long_search.m_runtime_long_chain_candidates;
  for (std::size_t i = 0; i < chains.size(); ++i) {
    const TkxLongChainRuntimeCandidate& c = chains[i];
    if (c.retained_exact_edge_count >= 1 || !c.features_valid) continue;
    if (!same_text_ascii_ci(c.feature_query_key, run.query_key)) continue;
    usable.push_back(i);
  }
  return usable;
}

// Builds the usable list anew on each call; a loop over many records should build it once and call
// the other overload, as compute_pool_word_lm_evidence does.
std::int32_t find_pool_chain_candidate(TkxLongCompletePoolRun& run, const TkxLongCompletePoolRuntimeCandidate& record,
                                       bool check_path, bool check_context) {
  return find_pool_chain_candidate(run, record, check_path, check_context, pool_feature_chains(run));
}

// The text must match in every case; path and left context are compared only on request. The
// result is an index into the full chain list, not into usable, and -1 means no match. The
// earliest match in usable order wins.
std::int32_t find_pool_chain_candidate(TkxLongCompletePoolRun& run, const TkxLongCompletePoolRuntimeCandidate& record,
                                       bool check_path, bool check_context, const std::vector<std::size_t>& usable) {
  const std::vector<TkxLongChainRuntimeCandidate>& chains = run.services.long_search.m_runtime_long_chain_candidates;
  for (const std::size_t i : usable) {
    const TkxLongChainRuntimeCandidate& c = chains[i];
    if (!same_text_ascii_ci(trim_view(c.text), trim_view(record.candidate.text))) continue;
    if (check_path && !same_text_ascii_ci(trim_view(c.segment_path), trim_view(record.segment_path))) continue;
    if (check_context && !same_text_ascii_ci(c.feature_context_key, run.left_context)) continue;
    return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Gives each record its word-level evidence, either copied from a chain with the same text and
// path or worked out from the transition bonuses at the boundaries between its segments. The left
// context is not part of the chain match here.
void compute_pool_word_lm_evidence(TkxLongCompletePoolRun& run) {
  const std::int32_t n = run.n;
  const std::vector<std::size_t> usable = pool_feature_chains(run);
  std::vector<std::u16string_view> segments;
  for (TkxLongCompletePoolRuntimeCandidate& r : run.main_pool.records) {
    const std::int32_t chain = find_pool_chain_candidate(run, r, true, false, usable);
    if (chain >= 0) {
      r.word_lm = run.services.long_search.m_runtime_long_chain_candidates[static_cast<std::size_t>(chain)].word_lm;
      continue;
    }
    // The segments are read in place, as views into the record's path.
    split_segment_views(trim_view(r.segment_path), segments);
    // A single segment has no inner boundary to score, so the record's word_lm is left as it was.
    if (segments.size() <= 1) continue;
    std::int32_t j = 0;
    std::int64_t sum = 0;
    std::int32_t supported = 0, strong = 0, trigram = 0;
    std::int32_t minimum = std::numeric_limits<std::int32_t>::max();
    std::int32_t offset = 0;
    std::int32_t previous_length = 0;
    std::u16string_view previous;
    for (std::size_t k = 0; k + 1 < segments.size(); ++k) {
      const std::u16string_view a = trim_view(segments[k]);
      const std::u16string_view b = trim_view(segments[k + 1]);
      const std::int32_t la = count_text_units(a);
      const std::int32_t lb = count_text_units(b);
      // An empty segment, or a pair reaching past the n syllables, stops the walk. Setting j to 0
      // keeps a partial sum from being averaged below.
      if (la <= 0 || lb <= 0 || offset + la + lb > n) {
        j = 0;
        break;
      }
      std::int32_t e = pool_lm_transition_bonus(run, pool_span_key(run, offset, la + lb), {a, b});
      std::int32_t f = 0;
      // From the second boundary on, the segment before the pair is tried as well, and the larger
      // bonus counts. With lengths 2, 1, 3 and k = 1, offset is 2: the pair covers 4 syllables
      // from 2, the triple 6 syllables from 0.
      if (k > 0 && previous_length >= 1)
        f = pool_lm_transition_bonus(run, pool_span_key(run, offset - previous_length, previous_length + la + lb),
                                     {previous, a, b});
      e = std::max(e, f);
      if (k == 0) r.word_lm.boundary_first = e;
      r.word_lm.boundary_last = e;
      minimum = std::min(minimum, e);
      // The first boundary overwrites the field, so a value left there earlier can't win the
      // maximum, even when the bonus is negative.
      r.word_lm.boundary_max = k == 0 ? e : std::max(r.word_lm.boundary_max, e);
      sum += e;
      if (e > 0) ++supported;
      if (e >= 360) ++strong;
      // Counts boundaries where the three-segment bonus is positive, even if the pair's bonus was
      // the larger one.
      if (f > 0) ++trigram;
      ++j;
      previous = a;
      previous_length = la;
      // Moves on by the first segment only, because the second one becomes the first of the next
      // pair.
      offset += la;
    }
    if (j > 0) {
      // The sum is 64-bit, and the mean is cut towards zero before it is clamped.
      r.word_lm.bonus = clamp_to_integer(sum / j);
      r.word_lm.boundary_count = j;
      r.word_lm.boundary_min = minimum;
      // Ratios are in thousandths, rounded down: 2 supported boundaries out of 3 give 666.
      r.word_lm.supported_ratio = supported * 1000 / j;
      r.word_lm.strong_ratio = strong * 1000 / j;
      r.word_lm.trigram_ratio = trigram * 1000 / j;
      r.word_lm.zero_count = j - supported;
    } else {
      r.word_lm.boundary_min = 0;
    }
  }
}

// Measures how far each record agrees, character by character, with up to eight seeds taken from
// the front of the main pool. A record whose text isn't n characters long neither serves as a seed
// nor gets consensus values.
void compute_pool_consensus(TkxLongCompletePoolRun& run) {
  const std::int32_t n = run.n;
  // The characters are views into the records' texts, which this stage
  // leaves as they are.
  std::vector<std::vector<std::u16string_view>> seeds;
  std::vector<double> weights;
  double total = 0.0;
  for (const TkxLongCompletePoolRuntimeCandidate& r : run.main_pool.records) {
    // Counts accepted seeds, so records of the wrong length don't use up the eight places.
    if (seeds.size() >= 8) break;
    std::vector<std::u16string_view> chars;
    split_unit_views(trim_view(r.candidate.text), chars);
    if (static_cast<std::int32_t>(chars.size()) != n) continue;
    seeds.push_back(std::move(chars));
    // Better-ranked seeds weigh more: ranks 1, 2 and 4 give 1.0, 0.5 and 0.25. The max keeps a
    // rank of 0 or less from dividing by zero or turning the weight negative.
    const double w = 1.0 / std::max(r.seed_rank, 1);
    weights.push_back(w);
    total += w;
  }
  if (seeds.empty() || total <= 0.0) return;
  std::vector<std::int32_t> counters(seeds.size(), 0);  // never reset between records
  std::vector<std::u16string_view> chars;
  for (TkxLongCompletePoolRuntimeCandidate& r : run.main_pool.records) {
    split_unit_views(trim_view(r.candidate.text), chars);
    if (static_cast<std::int32_t>(chars.size()) != n) continue;
    r.consensus_seed_count = static_cast<std::int32_t>(seeds.size());
    r.consensus_support_min = 1.0;
    r.consensus_nearest_distance = n;
    double mean = 0.0;
    for (std::int32_t j = 0; j < n; ++j) {
      double matched = 0.0;
      for (std::size_t k = 0; k < seeds.size(); ++k) {
        if (seeds[k][static_cast<std::size_t>(j)] == chars[static_cast<std::size_t>(j)])
          matched += weights[k];
        else
          ++counters[k];
      }
      // Share of the seed weight that has the same character here. With seeds of ranks 1 and 2 the
      // total is 1.5, so matching only the first gives about 0.667 and only the second about
      // 0.333.
      const double support = matched / total;
      mean += support;
      r.consensus_support_min = std::min(r.consensus_support_min, support);
      // This count and the next add to what the record already holds, so the stage relies on
      // finding them at zero.
      if (support >= 0.5) ++r.consensus_majority_units;
      if (support >= 0.999999) ++r.consensus_unanimous_units;
      // A negative changed_position matches no j, which leaves consensus_changed_support as it
      // was.
      if (j == r.changed_position) r.consensus_changed_support = support;
    }
    mean /= n;
    r.consensus_support_mean = mean;
    // The mean in thousandths: 0.6667 becomes 667.
    r.consensus_support = static_cast<std::int32_t>(round_half_even(mean * 1000.0));
    std::int64_t sum = 0;
    std::int32_t smallest = std::numeric_limits<std::int32_t>::max();
    for (std::int32_t c : counters) {
      sum += c;
      smallest = std::min(smallest, c);
    }
    r.consensus_nearest_distance = std::min(n, smallest);
    r.consensus_mean_distance = static_cast<double>(sum) / static_cast<double>(seeds.size());
    // The range test comes first and guards both index operations; seeds[0] is the first record
    // accepted as a seed.
    r.consensus_changed_top_match = r.changed_position >= 0 && r.changed_position < n &&
                                            seeds[0][static_cast<std::size_t>(r.changed_position)] ==
                                                chars[static_cast<std::size_t>(r.changed_position)]
                                        ? 1
                                        : 0;
  }
}

// Carries the language-model and consensus values of the main pool over to shadow records with the
// same text key, so it has to run after the stages that fill them in the main pool.
void prepare_shadow_pool(TkxLongCompletePoolRun& run) {
  TkxStringMap<std::int32_t> counts;
  // Counted over the whole shadow pool, including records that find no twin below.
  for (const TkxLongCompletePoolRuntimeCandidate& r : run.shadow_pool.records) ++counts[r.segmentation_signature];
  for (TkxLongCompletePoolRuntimeCandidate& r : run.shadow_pool.records) {
    auto twin = run.main_pool.index.find(pool_key(r.candidate.text));
    // Without a twin the record stays entirely untouched: its signature_support isn't set and its
    // edge-model fields aren't cleared.
    if (twin == run.main_pool.index.end()) continue;
    const TkxLongCompletePoolRuntimeCandidate& m = run.main_pool.records[static_cast<std::size_t>(twin->second)];
    r.char_lm_score = m.char_lm_score;
    r.char_lm_suffix_score = m.char_lm_suffix_score;
    r.char_lm_context_score = m.char_lm_context_score;
    r.word_lm = m.word_lm;
    r.consensus_support = m.consensus_support;
    r.consensus_seed_count = m.consensus_seed_count;
    r.consensus_support_mean = m.consensus_support_mean;
    r.consensus_support_min = m.consensus_support_min;
    r.consensus_majority_units = m.consensus_majority_units;
    r.consensus_unanimous_units = m.consensus_unanimous_units;
    r.consensus_nearest_distance = m.consensus_nearest_distance;
    r.consensus_mean_distance = m.consensus_mean_distance;
    r.consensus_changed_support = m.consensus_changed_support;
    r.consensus_changed_top_match = m.consensus_changed_top_match;
    // Taken from the shadow pool's own counts, since the twin may be segmented differently. The
    // edge-model fields after it are zeroed rather than copied.
    r.signature_support = counts[r.segmentation_signature];
    r.edge_model_anchor_count = 0;
    r.edge_model_score_total = 0;
    r.edge_model_score_max = 0;
    r.edge_model_word_count = 0;
    r.edge_model_word_score_total = 0;
    r.edge_model_word_score_min = 0;
    r.edge_model_word_score_max = 0;
    r.edge_model_word_score_mean = 0;
  }
}

// Ranks by weighted evidence, then by lower seed rank, then by text. In the weighting, 10 more
// points of char_lm_score are worth 80, as much as two steps of source priority. The LL factors
// keep the products in 64 bits.
bool pool_select_before(const TkxLongCompletePoolRuntimeCandidate& a, const TkxLongCompletePoolRuntimeCandidate& b) {
  const auto value = [](const TkxLongCompletePoolRuntimeCandidate& r) {
    return 8LL * r.char_lm_score + 4LL * r.word_lm.bonus + 4LL * r.pair_evidence + r.consensus_support +
           40LL * pool_source_priority(r.source_kind);
  };
  const std::int64_t va = value(a);
  const std::int64_t vb = value(b);
  if (va != vb) return va > vb;
  if (a.seed_rank != b.seed_rank) return a.seed_rank < b.seed_rank;
  return compare_text_ascii_ci(a.candidate.text, b.candidate.text) < 0;
}

// Fills the selection in passes that share one limit, so an earlier pass has first claim on the
// places: visible records, the shadow tops, proper names, quotas by source kind, varied
// segmentations, then whatever ranks next. The result replaces
// m_runtime_long_complete_pool_candidates.
void select_complete_pool(TkxLongCompletePoolRun& run, bool record_paths, bool take_shadow_tops,
                          const std::u16string& shadow_top1, const std::u16string& shadow_top2) {
  std::vector<TkxLongCompletePoolRuntimeCandidate>& records = run.main_pool.records;
  // Indices are sorted instead of the records, because main_pool.index refers to records by
  // position.
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  insertion_sort(order,
                 [&records](std::size_t a, std::size_t b) { return pool_select_before(records[a], records[b]); });
  std::vector<std::size_t> selected;
  TkxStringMap<bool> selected_texts;
  TkxStringMap<std::int32_t> signatures;
  // Returns true only when a record was really added; a full selection, an empty key or a text
  // already chosen leaves everything unchanged. The quotas depend on this result.
  const auto select = [&](std::size_t i) {
    if (static_cast<std::int32_t>(selected.size()) >= kx_long_pool_selection_limit) return false;
    const std::u16string key = pool_key(records[i].candidate.text);
    if (key.empty() || selected_texts.count(key) > 0) return false;
    selected.push_back(i);
    selected_texts.emplace(key, true);
    ++signatures[records[i].segmentation_signature];
    return true;
  };
  // Visible records go in by their order in the pool, not by rank, and have no quota of their own.
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].source_kind == lcps_visible) select(i);
  if (take_shadow_tops)
    for (const std::u16string* top : {&shadow_top1, &shadow_top2}) {
      auto it = run.main_pool.index.find(pool_key(*top));
      // A top text that isn't in the main pool is passed over.
      if (it != run.main_pool.index.end()) select(static_cast<std::size_t>(it->second));
    }
  // Only new additions count towards wanted. Chain records already taken as proper names, for
  // example, don't reduce the six places the chain quota may still fill.
  const auto quota = [&](std::int32_t wanted, auto&& matches) {
    std::int32_t taken = 0;
    for (std::size_t i : order) {
      if (taken >= wanted) break;
      if (matches(records[i]) && select(i)) ++taken;
    }
  };
  quota(2, [](const TkxLongCompletePoolRuntimeCandidate& r) { return r.proper_name_confidence >= 1; });
  const std::pair<TkxLongCompletePoolSource, std::int32_t> kinds[] = {{lcps_chain, 6},
                                                                      {lcps_exact_lattice, 8},
                                                                      {lcps_exact_edge_chain, 2},
                                                                      {lcps_exact_pair, 6},
                                                                      {lcps_local_repair, 12}};
  for (const auto& [kind, wanted] : kinds)
    quota(wanted, [kind](const TkxLongCompletePoolRuntimeCandidate& r) { return r.source_kind == kind; });
  for (std::size_t i : order) {
    if (static_cast<std::int32_t>(selected.size()) >= kx_long_pool_selection_limit) break;
    // The tally includes picks from the earlier passes, so this pass can bring a signature up to
    // four records but not to a fifth.
    if (signatures[records[i].segmentation_signature] < 4) select(i);
  }
  // Fills the places still open without regard to signature; select turns away records already
  // chosen.
  for (std::size_t i : order) {
    if (static_cast<std::int32_t>(selected.size()) >= kx_long_pool_selection_limit) break;
    select(i);
  }
  std::vector<TkxLongCompletePoolRuntimeCandidate>& out =
      run.services.search_records().m_runtime_long_complete_pool_candidates;
  out.clear();
  for (std::size_t place = 0; place < selected.size(); ++place) {
    TkxLongCompletePoolRuntimeCandidate& r = records[selected[place]];
    // Ranks start at 1 and follow the order of selection, not the score. They are written before
    // the copy, so the pool record and the published one agree.
    r.pool_rank = static_cast<std::int32_t>(place) + 1;
    r.local_pairwise_score = 0;
    out.push_back(r);
    run.services.paths.remember(r.candidate.text, u"", r.segment_path, r.candidate.score);
    if (record_paths) run.services.mark_exact_edge_path(r.segment_path);
  }
}

// The two outputs run in parallel: entry i of source_indices belongs to entry i of candidates.
void pool_candidate_list(const TkxLongSearchServices& sv, TkxCandidateList& candidates, TkxIntArray& source_indices) {
  candidates.clear();
  source_indices.clear();
  for (const TkxLongCompletePoolRuntimeCandidate& r : sv.long_search.m_runtime_long_complete_pool_candidates) {
    candidates.push_back(r.candidate);
    source_indices.push_back(r.source_index);
  }
}

// The first pool record with the same text decides, and a text the pool doesn't hold is accepted.
// Source kinds other than chain, existing and exact lattice pass without further conditions.
bool accept_pool_merge_candidate(const TkxLongSearchServices& sv, const std::u16string& text, bool first_slot) {
  for (const TkxLongCompletePoolRuntimeCandidate& r : sv.long_search.m_runtime_long_complete_pool_candidates) {
    if (!same_text_ascii_ci(trim_view(r.candidate.text), trim_view(text))) continue;
    if (r.source_kind != lcps_chain && r.source_kind != lcps_existing && r.source_kind != lcps_exact_lattice)
      return true;
    // The first slot exempts chain records only; existing and exact-lattice records need evidence
    // there too.
    if (r.source_kind == lcps_chain && first_slot) return true;
    // Any one sign of evidence is enough. The character scores are tested against zero, not for
    // being positive, so a negative score counts as well.
    return r.pair_evidence > 0 || r.word_lm.supported_ratio > 0 || r.char_lm_score != 0 ||
           r.char_lm_suffix_score != 0 || r.char_lm_context_score != 0 || r.proper_name_confidence > 0;
  }
  return true;
}

}  // namespace kx
