// Anchor and pair stages of the long complete pool.
#include "engine/solvers/kx_solvers_long_pool_anchors.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_policies.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/solvers/kx_solvers_long_pool_segments.h"
#include "engine/kit/kx_kit_candidate_terms.h"

namespace kx {

namespace {

// Joins the segments of a path and the two halves of a transition text. The pair stage splits
// encoded_path and segment_path on the same character, so building and splitting have to agree on
// it.
constexpr char16_t kSegmentSeparator = u'\u0003';

// Gate for the span entries used in the state builders and the anchor stage: the comment must be
// blank, the text must have as many units as the span, and the weight must be usable. An entry
// failing one of these is skipped and takes no rank.
bool is_exact_span_entry(TkxLongCompletePoolRun&, const TkxCandidate& entry, std::int32_t units) {
  return trim_view(entry.comment).empty() && count_text_units(trim_view(entry.text)) == units &&
         is_dict_weight_usable(entry.dict_weight, entry.has_dict_weight);
}

// The range start to start + units must lie inside chars, as nothing is checked here. Callers
// compare the character count with run.n first.
std::u16string span_text(const TkxStringArray& chars, std::int32_t start, std::int32_t units) {
  std::u16string out;
  for (std::int32_t i = start; i < start + units; ++i) out += chars[static_cast<std::size_t>(i)];
  return out;
}

// prefix: the entry goes after the state; else before it.
TkxExactSubpathState extend_state(const TkxExactSubpathState& s, const std::u16string& text, std::int32_t units,
                                  std::int32_t weight, bool prefix, std::int32_t transition) {
  // The copy carries over the segment at the far end, so growing one side leaves the other side's
  // first or last segment as it was.
  TkxExactSubpathState next = s;
  next.valid = true;
  // The squared length favours few long segments: one of four units adds 19200, two of two units
  // add 9600 together. A transition counts four times its value, while transition_support sums the
  // plain values.
  next.score = s.score + weight + units * units * 1200LL + 4LL * transition;
  next.segment_count = s.segment_count + 1;
  next.transition_support = s.transition_support + transition;
  if (prefix) {
    next.text = s.text + text;
    next.path_text = s.path_text.empty() ? text : s.path_text + kSegmentSeparator + text;
    next.last_segment_text = text;
    next.last_segment_units = units;
    // From the empty start state the new segment is both first and last, so both ends are filled.
    // Later extensions to the right leave the first segment alone.
    if (next.first_segment_text.empty()) {
      next.first_segment_text = text;
      next.first_segment_units = units;
    }
  } else {
    next.text = text + s.text;
    next.path_text = s.path_text.empty() ? text : text + kSegmentSeparator + s.path_text;
    next.first_segment_text = text;
    next.first_segment_units = units;
    if (next.last_segment_text.empty()) {
      next.last_segment_text = text;
      next.last_segment_units = units;
    }
  }
  return next;
}

// On equal score the state with fewer segments wins; if that ties too, the stored one stays, so
// the order in which lengths are tried matters.
void keep_if_better(TkxExactSubpathState& stored, TkxExactSubpathState next) {
  if (!stored.valid || next.score > stored.score ||
      (next.score == stored.score && next.segment_count < stored.segment_count))
    stored = std::move(next);
}

// Higher score first, then fewer segments, then path text, so that equal scores still give a
// repeatable order.
bool exact_subpath_state_before(const TkxExactSubpathState& a, const TkxExactSubpathState& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.segment_count != b.segment_count) return a.segment_count < b.segment_count;
  return compare_text_ascii_ci(a.path_text, b.path_text) < 0;
}

// Keeps at most three states for a boundary, one for each path text. A path already stored
// competes with its own earlier state and takes no second slot.
void keep_best_exact_subpath_states(std::vector<TkxExactSubpathState>& list, TkxExactSubpathState next) {
  for (TkxExactSubpathState& s : list)
    if (s.path_text == next.path_text) {
      if (exact_subpath_state_before(next, s)) s = std::move(next);
      return;
    }
  // A new path goes behind the states it does not beat, and the fourth state is dropped.
  std::size_t at = 0;
  while (at < list.size() && !exact_subpath_state_before(next, list[at])) ++at;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(next));
  if (list.size() > 3) list.resize(3);
}

// The one-state builders: entry_for gives the entry of a span, in place in
// the run's lists, or null.
template <class EntryFor>
void build_single_states(TkxLongCompletePoolRun& run, TkxExactSubpathStates& states, EntryFor&& entry_for) {
  // Dynamic programming over the n + 1 boundaries between syllables: prefix[b] holds the best path
  // covering syllables 0 to b, suffix[b] the best one covering b to n. A boundary that no chain of
  // entries reaches stays invalid.
  const std::int32_t n = run.n;
  states.prefix.assign(static_cast<std::size_t>(n) + 1, {});
  states.suffix.assign(static_cast<std::size_t>(n) + 1, {});
  // The two empty paths are the seeds. They have score 0 and no text, and without them no
  // extension could begin.
  states.prefix[0].valid = true;
  states.suffix[static_cast<std::size_t>(n)].valid = true;
  // Boundaries go upward so that prefix[b - l] is final before it is extended. Segments have at
  // most five units.
  for (std::int32_t b = 1; b <= n; ++b)
    for (std::int32_t l = 1; l <= std::min(b, 5); ++l) {
      const TkxExactSubpathState& from = states.prefix[static_cast<std::size_t>(b - l)];
      if (!from.valid) continue;
      const TkxCandidate* entry = entry_for(b - l, l);
      if (entry == nullptr) continue;
      // The transition is passed as 0: with a single state for each boundary, joins between
      // segments are not scored here. The beam builder does that.
      keep_if_better(states.prefix[static_cast<std::size_t>(b)],
                     extend_state(from, trim(entry->text), l, pool_candidate_weight(*entry), true, 0));
    }
  // The mirror pass runs downward, because suffix[b] extends suffix[b + l], which has to be
  // finished first.
  for (std::int32_t b = n - 1; b >= 0; --b)
    for (std::int32_t l = 1; l <= std::min(n - b, 5); ++l) {
      const TkxExactSubpathState& from = states.suffix[static_cast<std::size_t>(b + l)];
      if (!from.valid) continue;
      const TkxCandidate* entry = entry_for(b, l);
      if (entry == nullptr) continue;
      keep_if_better(states.suffix[static_cast<std::size_t>(b)],
                     extend_state(from, trim(entry->text), l, pool_candidate_weight(*entry), false, 0));
    }
}

// The usable entries of a span, at most four.
TkxCandidateList beam_entries(TkxLongCompletePoolRun& run, std::int32_t start, std::int32_t units) {
  TkxCandidateList out;
  const TkxCandidateList& list = pool_exact_list(run, pool_span_key(run, start, units));
  if (list.empty()) return out;
  for (const TkxCandidate& entry : list) {
    if (!is_exact_span_entry(run, entry, units)) continue;
    if (out.size() == 4) break;
    out.push_back(entry);
  }
  return out;
}

// One dictionary entry proposed for a span. exact_rank is its place among the usable entries of
// the span, source_weight the weight of the base's own text there (0 if not found), and top_weight
// the weight of the first usable entry. The default, invalid value marks an empty slot.
struct TAnchorProposal {
  bool valid = false;
  std::int32_t span_units = 0;
  std::int32_t exact_rank = 0;
  std::int32_t source_weight = 0;
  std::int32_t top_weight = 0;
  std::int64_t confidence = 0;
  TkxCandidate candidate;
};

// Valid proposals come before empty slots, so a new proposal can always displace an empty one.
// After that, confidence, span length and text decide.
bool anchor_proposal_before(const TAnchorProposal& a, const TAnchorProposal& b) {
  if (a.valid != b.valid) return a.valid;
  if (a.confidence != b.confidence) return a.confidence > b.confidence;
  if (a.span_units != b.span_units) return a.span_units > b.span_units;
  return compare_text_ascii_ci(a.candidate.text, b.candidate.text) < 0;
}

// The row keeps its length: an insertion pushes out the last slot, and a proposal that beats no
// slot is dropped. The caller relies on this when it reads slots 0 to 3 without a size check.
void insert_anchor_proposal(std::vector<TAnchorProposal>& row, const TAnchorProposal& proposal) {
  for (const TAnchorProposal& p : row)
    if (p.valid && p.span_units == proposal.span_units &&
        same_text_ascii_ci(trim_view(p.candidate.text), trim_view(proposal.candidate.text)))
      return;
  for (std::size_t i = 0; i < row.size(); ++i)
    if (anchor_proposal_before(proposal, row[i])) {
      row.insert(row.begin() + static_cast<std::ptrdiff_t>(i), proposal);
      row.pop_back();
      return;
    }
}

// The characters that differ from the base; first gets the first position.
std::int32_t count_substitutions(const TkxStringArray& chars, const TkxStringArray& base, std::int32_t& first) {
  // first stays -1 when nothing differs. The comparison covers the shared length, so callers make
  // sure beforehand that both lists have n characters.
  first = -1;
  std::int32_t count = 0;
  for (std::size_t i = 0; i < chars.size() && i < base.size(); ++i)
    if (chars[i] != base[i]) {
      if (first < 0) first = static_cast<std::int32_t>(i);
      ++count;
    }
  return count;
}

// The prefix path is empty when the span starts the sentence and the suffix path when it ends it.
// Leaving out the separator there avoids empty segments in the path.
std::u16string anchor_path(const std::u16string& prefix, const std::u16string& middle, const std::u16string& suffix) {
  std::u16string path = prefix.empty() ? middle : prefix + kSegmentSeparator + middle;
  if (!suffix.empty()) path += kSegmentSeparator + suffix;
  return path;
}

}  // namespace

// A span is represented by its first usable entry in list order, so the states depend on the query
// and not on a base sentence.
void build_exact_subpath_states(TkxLongCompletePoolRun& run, TkxExactSubpathStates& states) {
  build_single_states(run, states, [&run](std::int32_t start, std::int32_t units) -> const TkxCandidate* {
    const TkxCandidateList& list = pool_span_exact_list(run, start, units);
    for (const TkxCandidate& c : list)
      if (is_exact_span_entry(run, c, units)) return &c;
    return nullptr;
  });
}

// Here the entry must spell the base's own characters. A prefix or suffix is therefore valid just
// where that part of the base can be cut into exact entries of one to five units.
void build_base_exact_subpath_states(TkxLongCompletePoolRun& run, const TkxStringArray& base_chars,
                                     TkxExactSubpathStates& states) {
  build_single_states(run, states, [&](std::int32_t start, std::int32_t units) -> const TkxCandidate* {
    const std::u16string& key = pool_span_key(run, start, units);
    if (key.empty()) return nullptr;
    return find_pool_exact_entry(run, key, std::u16string_view(span_text(base_chars, start, units)), units);
  });
}

// Like the single states, but a boundary keeps up to three paths and a span offers up to four
// entries, with the join to the neighbouring segment scored. One boundary thus tries at most 5 * 4
// * 3 = 60 extensions in each direction.
void build_exact_subpath_state_beams(TkxLongCompletePoolRun& run, TkxExactSubpathStateBeams& beams) {
  const std::int32_t n = run.n;
  beams.prefix.assign(static_cast<std::size_t>(n) + 1, {});
  beams.suffix.assign(static_cast<std::size_t>(n) + 1, {});
  TkxExactSubpathState empty;
  empty.valid = true;
  beams.prefix[0].push_back(empty);
  beams.suffix[static_cast<std::size_t>(n)].push_back(empty);
  for (std::int32_t b = 1; b <= n; ++b)
    for (std::int32_t l = 1; l <= std::min(b, 5); ++l) {
      const std::int32_t start = b - l;
      const std::vector<TkxExactSubpathState> from = beams.prefix[static_cast<std::size_t>(start)];
      if (from.empty()) continue;
      for (const TkxCandidate& entry : beam_entries(run, start, l)) {
        const std::u16string text = trim(entry.text);
        for (const TkxExactSubpathState& s : from) {
          // The empty start state has no neighbour and scores no join. Otherwise the key spans
          // both segments: a last segment of two units ending at start 4, joined with l = 2, looks
          // up the four syllables from 2.
          std::int32_t t = 0;
          if (!s.last_segment_text.empty())
            t = pool_transition_score(run, pool_span_key(run, start - s.last_segment_units, s.last_segment_units + l),
                                      s.last_segment_text + kSegmentSeparator + text);
          keep_best_exact_subpath_states(beams.prefix[static_cast<std::size_t>(b)],
                                         extend_state(s, text, l, pool_candidate_weight(entry), true, t));
        }
      }
    }
  for (std::int32_t b = n - 1; b >= 0; --b)
    for (std::int32_t l = 1; l <= std::min(n - b, 5); ++l) {
      const std::vector<TkxExactSubpathState> from = beams.suffix[static_cast<std::size_t>(b + l)];
      if (from.empty()) continue;
      for (const TkxCandidate& entry : beam_entries(run, b, l)) {
        const std::u16string text = trim(entry.text);
        for (const TkxExactSubpathState& s : from) {
          // On this side the new text stands on the left, so the key begins at b and the neighbour
          // is the first segment of the suffix.
          std::int32_t t = 0;
          if (!s.first_segment_text.empty())
            t = pool_transition_score(run, pool_span_key(run, b, l + s.first_segment_units),
                                      text + kSegmentSeparator + s.first_segment_text);
          keep_best_exact_subpath_states(beams.suffix[static_cast<std::size_t>(b)],
                                         extend_state(s, text, l, pool_candidate_weight(entry), false, t));
        }
      }
    }
}

// Turns the two evidence weights of a pair into one score, where 0 means too weak to use. A
// transition weight of 370 gives 1110 if the path weight is at least 360, and nothing by itself if
// it is 300. From 390 on it needs no support.
std::int32_t pair_path_evidence_score(const TkxPairPathEvidence& evidence) {
  const std::int32_t q = evidence.query_path_weight;
  const std::int32_t l = evidence.lm_transition_weight;
  std::int32_t score = 0;
  if (l >= 390 || (l >= 360 && q >= 360)) score = static_cast<std::int32_t>(std::min<std::int64_t>(3LL * l, 1560));
  // The path weight alone gives 280 at 420 and reaches the cap of 420 at 654. A transition that
  // passed above already gives at least 1080, so this part decides just when the transition gave
  // 0.
  if (q >= 420) {
    const std::int32_t path_part = static_cast<std::int32_t>(std::min<std::int64_t>(3LL * q / 5 + 28, 420));
    if (path_part >= score) score = path_part;
  }
  return score;
}

// Puts a strong dictionary entry of two to five units into a sentence. Mode 0 swaps it into the
// base and needs the rest of the base to split into exact entries; mode 1 builds the whole
// sentence from the best prefix, the entry and the best suffix. Other modes must not be passed,
// because states would stay empty and still be indexed.
void generate_exact_anchor_candidates(TkxLongCompletePoolRun& run, std::int32_t mode, std::int32_t limit) {
  if (run.main_pool.records.empty() || limit <= 0) return;
  const std::int32_t n = run.n;
  // Counted across both bases, so limit bounds the whole call and not one base.
  std::int32_t admitted = 0;
  TkxExactSubpathStates states;
  if (mode == 1) build_exact_subpath_states(run, states);
  const std::size_t bases = std::min<std::size_t>(2, run.main_pool.records.size());
  for (std::size_t b = 0; b < bases; ++b) {
    // A copy, because add_pool_candidate can grow the records while the base is still in use.
    const TkxLongCompletePoolRuntimeCandidate base = run.main_pool.records[b];
    const TkxStringArray base_chars = run.services.reading.split_text_units(trim(base.candidate.text));
    if (static_cast<std::int32_t>(base_chars.size()) != n) continue;
    if (mode == 0) build_base_exact_subpath_states(run, base_chars, states);
    // One row of four slots for each start from 0 to n - 2; the last syllable cannot start a span
    // of two.
    std::vector<std::vector<TAnchorProposal>> rows(static_cast<std::size_t>(std::max(n - 1, 0)),
                                                   std::vector<TAnchorProposal>(4));
    for (std::int32_t p = 0; p + 1 < n; ++p)
      for (std::int32_t l = 2; l <= std::min(n - p, 5); ++l) {
        const std::u16string& key = pool_span_key(run, p, l);
        const TkxCandidateList& list = pool_exact_list(run, key);
        if (list.empty()) continue;
        const std::u16string base_span = span_text(base_chars, p, l);
        std::int32_t source_weight = 0;
        for (const TkxCandidate& entry : list)
          if (trim_view(entry.comment).empty() && trim_view(entry.text) == base_span) {
            source_weight = pool_candidate_weight(entry);
            break;
          }
        // Ranks count the usable entries, including those skipped below, so an entry keeps its
        // rank even when the base's own text stands before it.
        std::int32_t j = 0;
        std::int32_t top_weight = 0;
        for (const TkxCandidate& entry : list) {
          if (!is_exact_span_entry(run, entry, l)) continue;
          ++j;
          if (j > 4) break;
          const std::int32_t t = pool_candidate_weight(entry);
          if (j == 1) top_weight = t;
          // In mode 0 the base's own text would change nothing. Mode 1 keeps it, since the parts
          // around it may still differ from the base.
          if (mode == 0 && same_text_ascii_ci(trim_view(entry.text), base_span)) continue;
          // The first entry passes at whatever weight, the second needs 240, and the third and
          // fourth need 420.
          if ((j == 2 && t < 240) || (j >= 3 && t < 420)) continue;
          TAnchorProposal proposal;
          proposal.valid = true;
          proposal.span_units = l;
          proposal.exact_rank = j;
          proposal.source_weight = source_weight;
          proposal.top_weight = top_weight;
          // Length dominates: three units with weight 300 at rank 2 give 30000 + 3000 - 2500 =
          // 30500, while two units with weight 500 at rank 1 give 25000.
          proposal.confidence = l * 10000LL + t * 10LL - (j - 1) * 2500LL;
          proposal.candidate = entry;
          insert_anchor_proposal(rows[static_cast<std::size_t>(p)], proposal);
        }
      }
    // Slots are the outer loop, so the best proposal of each start is tried before a second one of
    // any start. Otherwise the first positions could use up the limit.
    for (std::size_t k = 0; k < 4; ++k)
      for (std::int32_t p = 0; p + 1 < n; ++p) {
        const TAnchorProposal& proposal = rows[static_cast<std::size_t>(p)][k];
        if (!proposal.valid) continue;
        const std::int32_t l = proposal.span_units;
        const std::int32_t e = p + l;
        const std::u16string text = trim(proposal.candidate.text);
        const TkxStringArray proposal_chars = run.services.reading.split_text_units(text);
        // The loop that overwrites the base reads l characters from proposal_chars, so the split
        // must yield exactly that many.
        if (static_cast<std::int32_t>(proposal_chars.size()) != l) continue;
        const TkxExactSubpathState& prefix = states.prefix[static_cast<std::size_t>(p)];
        const TkxExactSubpathState& suffix = states.suffix[static_cast<std::size_t>(e)];
        // Both sides must be reachable. A span at the sentence start or end meets the empty seed
        // state there, which is valid.
        if (!prefix.valid || !suffix.valid) continue;
        TkxStringArray chars;
        if (mode == 1) {
          chars = run.services.reading.split_text_units(prefix.text + text + suffix.text);
          if (static_cast<std::int32_t>(chars.size()) != n) continue;
        } else {
          chars = base_chars;
          for (std::int32_t i = 0; i < l; ++i)
            chars[static_cast<std::size_t>(p + i)] = proposal_chars[static_cast<std::size_t>(i)];
        }
        std::int32_t first = -1;
        const std::int32_t substitutions = count_substitutions(chars, base_chars, first);
        // No difference means the sentence is the base itself.
        if (substitutions == 0) continue;
        std::u16string sentence;
        for (const std::u16string& c : chars) sentence += c;
        // The sum is 64-bit and is clamped to fit the candidate's score. A two-unit prefix of
        // weight 300 gives 300 + 4800 = 5100; with an empty suffix and a confidence of 25000 the
        // total is 30100.
        const std::int32_t score = clamp_to_integer(prefix.score + suffix.score + proposal.confidence);
        const std::size_t before = run.main_pool.records.size();
        add_pool_candidate(run, derived_rule_candidate(base.candidate, sentence, score), -1,
                           anchor_path(prefix.path_text, text, suffix.path_text), lcps_exact_lattice, base.seed_rank,
                           base.seed_visible_index, false, substitutions, first, proposal.source_weight,
                           pool_candidate_weight(proposal.candidate), 0, p, l, proposal.exact_rank, proposal.top_weight,
                           true);
        // A call that leaves the record count unchanged does not use up the limit.
        if (run.main_pool.records.size() > before && ++admitted >= limit) return;
      }
  }
}

// Builds sentences around the edges retained by the chain search: each usable edge is joined with
// the beam paths ending at its start and beginning at its end, and its three best combinations are
// offered. The first pool record serves as the base for comparison and seed data.
void generate_retained_exact_edge_anchor_candidates(TkxLongCompletePoolRun& run, std::int32_t limit) {
  const std::vector<TkxLongRetainedExactEdge> edges = run.services.long_search.m_runtime_long_retained_exact_edges;
  if (limit <= 0 || run.main_pool.records.empty() || edges.empty()) return;
  const std::int32_t n = run.n;
  TkxExactSubpathStateBeams beams;
  build_exact_subpath_state_beams(run, beams);
  const TkxLongCompletePoolRuntimeCandidate base = run.main_pool.records.front();
  const TkxStringArray base_chars = run.services.reading.split_text_units(trim(base.candidate.text));
  if (static_cast<std::int32_t>(base_chars.size()) != n) return;
  std::int32_t admitted = 0;
  for (const TkxLongRetainedExactEdge& edge : edges) {
    if (admitted >= limit) break;
    const std::int32_t position = edge.position;
    const std::int32_t l = edge.chunk_units;
    const std::int32_t e = position + l;
    // Keeps the beam indexes in range and drops edges of a single unit.
    if (position < 0 || l < 2 || e > n) continue;
    const auto& prefixes = beams.prefix[static_cast<std::size_t>(position)];
    const auto& suffixes = beams.suffix[static_cast<std::size_t>(e)];
    if (prefixes.empty() || suffixes.empty()) continue;
    const std::u16string& key = pool_span_key(run, position, l);
    // The edge must carry the same reading as this span of the current query; below, its text must
    // also be found among the span's exact entries.
    if (key.empty() || !same_text_ascii_ci(key, edge.query_key)) continue;
    const std::u16string edge_text = trim(edge.text);
    TkxCandidate edge_entry;
    if (!find_pool_exact_entry(run, key, edge_text, l, edge_entry)) continue;
    if (run.services.reading.count_text_units(edge_text) != l) continue;
    TkxCandidate base_entry;
    const std::int32_t source_weight =
        find_pool_exact_entry(run, key, span_text(base_chars, position, l), l, base_entry)
            ? pool_candidate_weight(base_entry)
            : 0;
    // The same formula as the anchor confidence, but with the edge's raw weight. A rank below 1
    // counts as first, so it brings no extra bonus. Three units, weight 200 and rank 2 give 29500.
    const std::int64_t edge_bonus = l * 10000LL + edge.raw_weight * 10LL - std::max(edge.exact_rank - 1, 0) * 2500LL;
    // The pointers refer to states inside beams, which must not change while combinations are
    // held. Nothing alters it after it is built.
    struct TCombination {
      std::int64_t score = 0;
      std::int32_t transition_support = 0;
      const TkxExactSubpathState* prefix = nullptr;
      const TkxExactSubpathState* suffix = nullptr;
    };
    std::vector<TCombination> kept;
    for (const TkxExactSubpathState& pre : prefixes)
      for (const TkxExactSubpathState& suf : suffixes) {
        // The path scores already contain their inner joins, so just the two joins touching the
        // edge are scored here. At a sentence end there is no neighbour and the value stays 0.
        std::int32_t left = 0;
        std::int32_t right = 0;
        if (!pre.last_segment_text.empty() && pre.last_segment_units > 0)
          left = pool_transition_score(
              run, pool_span_key(run, position - pre.last_segment_units, pre.last_segment_units + l),
              pre.last_segment_text + kSegmentSeparator + edge_text);
        if (!suf.first_segment_text.empty() && suf.first_segment_units > 0)
          right = pool_transition_score(run, pool_span_key(run, position, l + suf.first_segment_units),
                                        edge_text + kSegmentSeparator + suf.first_segment_text);
        TCombination c;
        c.transition_support = pre.transition_support + suf.transition_support + left + right;
        c.score = pre.score + suf.score + pool_candidate_weight(edge_entry) + l * l * 1200LL + 4LL * (left + right) +
                  edge_bonus;
        c.prefix = &pre;
        c.suffix = &suf;
        // Up to nine combinations compete for three places. On equal scores the earlier one stays
        // ahead.
        std::size_t at = 0;
        while (at < kept.size() && kept[at].score >= c.score) ++at;
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), c);
        if (kept.size() > 3) kept.resize(3);
      }
    for (const TCombination& c : kept) {
      const std::u16string sentence = c.prefix->text + edge_text + c.suffix->text;
      const TkxStringArray chars = run.services.reading.split_text_units(sentence);
      if (static_cast<std::int32_t>(chars.size()) != n) continue;
      std::int32_t first = -1;
      const std::int32_t substitutions = count_substitutions(chars, base_chars, first);
      if (substitutions == 0) continue;
      const std::size_t before = run.main_pool.records.size();
      add_pool_candidate(run, derived_rule_candidate(base.candidate, sentence, clamp_to_integer(c.score)), -1,
                         anchor_path(c.prefix->path_text, edge_text, c.suffix->path_text), lcps_exact_edge_chain,
                         base.seed_rank, base.seed_visible_index, false, substitutions, first, source_weight,
                         pool_candidate_weight(edge_entry), c.transition_support, position, l, edge.exact_rank,
                         edge.top_weight, false);
      if (run.main_pool.records.size() > before) ++admitted;
      if (admitted >= limit) break;
    }
  }
}

// Re-cuts two neighbouring segments of a base path that cover four or five units, using the
// provider's pair evidence for the same syllables. The rest of the path stays, so the sentence
// still covers the query.
void generate_exact_pair_candidates(TkxLongCompletePoolRun& run) {
  TkxDictionaryProvider* provider = run.services.provider;
  if (provider == nullptr) return;
  const std::int32_t n = run.n;
  // Counts candidates handed to the pool, whether or not they are admitted, and stops the whole
  // stage at 24.
  std::int32_t attempts = 0;
  const std::size_t bases = std::min<std::size_t>(6, run.main_pool.records.size());
  for (std::size_t b = 0; b < bases && attempts < 24; ++b) {
    const TkxLongCompletePoolRuntimeCandidate base = run.main_pool.records[b];
    TkxStringArray segments;
    for (const std::u16string& s : split_text(trim_view(base.segment_path), kSegmentSeparator))
      segments.push_back(trim(s));
    if (trim_view(base.segment_path).empty() || segments.size() < 2) continue;
    std::vector<std::int32_t> starts;
    std::vector<std::int32_t> lengths;
    std::int32_t total = 0;
    for (const std::u16string& s : segments) {
      starts.push_back(total);
      lengths.push_back(run.services.reading.count_text_units(s));
      total += lengths.back();
    }
    // Starts are sums of segment lengths. They are valid query positions just when the segments
    // together cover all n syllables.
    if (total != n) continue;
    for (std::size_t i = 0; i + 1 < segments.size() && attempts < 24; ++i) {
      const std::int32_t sum = lengths[i] + lengths[i + 1];
      if (sum != 4 && sum != 5) continue;
      const std::int32_t start = starts[i];
      const std::u16string& key = pool_span_key(run, start, sum);
      TkxPairPathEvidenceList rows;
      if (key.empty() || !provider->get_exact_pair_path_evidence(key, rows)) continue;
      // The new cut has two units first and two or three after, so for a sum of 5 a row cut 3 + 2
      // is refused below.
      const std::int32_t head = 2;
      const std::int32_t tail = sum - 2;
      for (const TkxPairPathEvidence& row : rows) {
        if (attempts >= 24) break;
        const std::int32_t d = pair_path_evidence_score(row);
        if (d <= 0) continue;
        const TkxStringArray parts = split_text(row.encoded_path, kSegmentSeparator);
        if (parts.size() != 2) continue;
        const std::u16string first = trim(parts[0]);
        const std::u16string second = trim(parts[1]);
        if (run.services.reading.count_text_units(first) != head ||
            run.services.reading.count_text_units(second) != tail)
          continue;
        // Both halves must also be exact entries of their own spans; evidence for the pair alone
        // is not enough.
        if (find_pool_exact_entry(run, pool_span_key(run, start, head), std::u16string_view(first), head) == nullptr ||
            find_pool_exact_entry(run, pool_span_key(run, start + head, tail), std::u16string_view(second), tail) ==
                nullptr)
          continue;
        // Works on a copy, since other rows and positions start from the same base path. With
        // lengths 1, 3, 2 and i = 1, the pair starts at 1 and the result has lengths 1, 2, 3.
        TkxStringArray replaced = segments;
        replaced[i] = first;
        replaced[i + 1] = second;
        std::u16string path;
        std::u16string text;
        for (const std::u16string& s : replaced) {
          if (!path.empty()) path += kSegmentSeparator;
          path += s;
          text += s;
        }
        // The candidate scores at least as much as its base, and more when the pair evidence is
        // higher.
        TkxCandidate candidate = derived_rule_candidate(base.candidate, text, std::max(base.candidate.score, d));
        candidate.display_kind = cdk_lm_compound;
        add_pool_candidate(run, candidate, -1, path, lcps_exact_pair, base.seed_rank, base.seed_visible_index, false, 1,
                           start, 0, 0, d, -1, 0, 0, 0, true);
        ++attempts;
      }
    }
  }
}

}  // namespace kx
