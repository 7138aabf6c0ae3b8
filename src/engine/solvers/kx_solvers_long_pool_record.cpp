// Admission and merging of the long complete pool.
#include "engine/solvers/kx_solvers_long_pool_record.h"

#include <utility>

#include "common/kx_text.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/solvers/kx_solvers_long_pool_segments.h"

namespace kx {

// A higher number wins the identity of a shared text. Three sources share 4, so between them the
// later comparisons of is_better_pool_source decide.
std::int32_t pool_source_priority(TkxLongCompletePoolSource kind) {
  switch (kind) {
    case lcps_visible: return 6;
    case lcps_proper_name: return 5;
    case lcps_chain:
    case lcps_exact_lattice:
    case lcps_exact_edge_chain: return 4;
    case lcps_exact_pair: return 3;
    case lcps_existing: return 2;
    case lcps_local_repair: return 1;
  }
  // Reached only by a value outside the listed sources, which then ranks below all of them.
  return 0;
}

// Compares one criterion at a time and goes on only when it is equal: source priority, more pair
// evidence, fewer substitutions, lower seed rank. For example, a lattice path against a stored
// chain is 4 against 4; with equal evidence and substitutions, seed rank 1 beats 3. A full tie
// returns false, so the record stored first keeps its identity.
bool is_better_pool_source(const TkxLongCompletePoolRuntimeCandidate& incoming,
                           const TkxLongCompletePoolRuntimeCandidate& stored) {
  const std::int32_t a = pool_source_priority(incoming.source_kind);
  const std::int32_t b = pool_source_priority(stored.source_kind);
  if (a != b) return a > b;
  if (incoming.pair_evidence != stored.pair_evidence) return incoming.pair_evidence > stored.pair_evidence;
  if (incoming.substitutions != stored.substitutions) return incoming.substitutions < stored.substitutions;
  return incoming.seed_rank < stored.seed_rank;
}

// Only ASCII letters are folded, so "SAME0" and " same0" share one entry while the stored text
// keeps its own spelling.
std::u16string pool_key(const std::u16string& text) { return ascii_lower(trim_view(text)); }

namespace {

// The stored record of the record's text; null after adding the record as a
// new entry (a copy, or the record itself when it may be taken) or refusing
// it (no text, or the pool full).
template <typename Record>
TkxLongCompletePoolRuntimeCandidate* stored_twin(TkxLongCompletePool& pool, Record&& record) {
  // Built before the record can be moved away below.
  std::u16string key = pool_key(record.candidate.text);
  if (key.empty()) return nullptr;
  auto it = pool.index.find(key);
  // Points into the vector, so it holds only until the next record is added; the callers use it at
  // once.
  if (it != pool.index.end()) return &pool.records[static_cast<std::size_t>(it->second)];
  // Checked after the search, so a full pool still merges records of texts it already holds and
  // refuses only new ones.
  if (static_cast<std::int32_t>(pool.records.size()) >= kx_long_pool_capacity) return nullptr;
  // The size before the push is the position the record is about to get; the two steps must stay
  // in this order for the index to match.
  pool.index.emplace(std::move(key), static_cast<std::int32_t>(pool.records.size()));
  pool.records.push_back(std::forward<Record>(record));
  return nullptr;
}

// Merges the record into the stored record of the same text.
void merge_into_twin(TkxLongCompletePoolRuntimeCandidate& s, const TkxLongCompletePoolRuntimeCandidate& record) {
  // The evidence fields take the larger value one by one, whichever record ends up giving the
  // identity, so a merged entry can hold maxima from different records.
  s.pair_evidence = std::max(s.pair_evidence, record.pair_evidence);
  s.edge_model_anchor_count = std::max(s.edge_model_anchor_count, record.edge_model_anchor_count);
  s.edge_model_score_total = std::max(s.edge_model_score_total, record.edge_model_score_total);
  s.edge_model_score_max = std::max(s.edge_model_score_max, record.edge_model_score_max);
  s.proper_name_confidence = std::max(s.proper_name_confidence, record.proper_name_confidence);
  // The word figures move as one set, so that minimum, maximum and mean always belong to the total
  // beside them. A stored count of 0 means no figures yet: an incoming total of -3000 over two
  // words then replaces the empty 0.
  if (record.edge_model_word_count > 0 &&
      (s.edge_model_word_count <= 0 || record.edge_model_word_score_total > s.edge_model_word_score_total)) {
    s.edge_model_word_count = record.edge_model_word_count;
    s.edge_model_word_score_total = record.edge_model_word_score_total;
    s.edge_model_word_score_min = record.edge_model_word_score_min;
    s.edge_model_word_score_max = record.edge_model_word_score_max;
    s.edge_model_word_score_mean = record.edge_model_word_score_mean;
  }
  if (is_better_pool_source(record, s)) {
    // The fields that say where the sentence came from are replaced together, so path, signature,
    // source and anchor describe the same origin. The evidence merged above is left as it is.
    s.candidate = record.candidate;
    s.source_index = record.source_index;
    s.segment_path = record.segment_path;
    s.segmentation_signature = record.segmentation_signature;
    s.source_kind = record.source_kind;
    s.seed_rank = record.seed_rank;
    s.seed_visible_index = record.seed_visible_index;
    s.original = record.original;
    s.substitutions = record.substitutions;
    s.changed_position = record.changed_position;
    s.source_char_weight = record.source_char_weight;
    s.replacement_char_weight = record.replacement_char_weight;
    s.anchor_start = record.anchor_start;
    s.anchor_units = record.anchor_units;
    s.anchor_exact_rank = record.anchor_exact_rank;
    s.anchor_top_weight = record.anchor_top_weight;
    s.edge_retention_score = record.edge_retention_score;
  }
  // Done after the identity is settled, so an incoming record passes this mark on even when its
  // candidate was not taken.
  if (record.candidate.display_kind == cdk_lm_compound) s.candidate.display_kind = cdk_lm_compound;
}

}  // namespace

void merge_into_pool(TkxLongCompletePool& pool, const TkxLongCompletePoolRuntimeCandidate& record) {
  if (TkxLongCompletePoolRuntimeCandidate* s = stored_twin(pool, record)) merge_into_twin(*s, record);
}

void merge_into_pool(TkxLongCompletePool& pool, TkxLongCompletePoolRuntimeCandidate&& record) {
  // std::move only permits taking the record. stored_twin takes it solely when adding a new entry,
  // and then returns null; when a twin comes back the record is still whole and can be read for
  // the merge.
  if (TkxLongCompletePoolRuntimeCandidate* s = stored_twin(pool, std::move(record))) merge_into_twin(*s, record);
}

void add_to_pool(TkxLongCompletePoolRun& run, const TkxLongCompletePoolRuntimeCandidate& record) {
  merge_into_pool(run.main_pool, record);
}

void add_to_shadow_pool(TkxLongCompletePoolRun& run, const TkxLongCompletePoolRuntimeCandidate& record) {
  merge_into_pool(run.shadow_pool, record);
}

bool is_complete_pool_candidate(TkxLongCompletePoolRun& run, const TkxCandidate& candidate) {
  const std::u16string_view text = trim_view(candidate.text);
  // With n = 6, 王小明去上学 passes and a text of five or seven characters does not. A comment of blanks
  // alone counts as empty.
  return !text.empty() && trim_view(candidate.comment).empty() && count_text_units(text) == run.n;
}

void add_pool_candidate(TkxLongCompletePoolRun& run, const TkxCandidate& candidate, std::int32_t source_index,
                        const std::u16string& segment_path, TkxLongCompletePoolSource kind, std::int32_t seed_rank,
                        std::int32_t seed_visible_index, bool original, std::int32_t substitutions,
                        std::int32_t changed_position, std::int32_t source_char_weight,
                        std::int32_t replacement_char_weight, std::int32_t pair_evidence, std::int32_t anchor_start,
                        std::int32_t anchor_units, std::int32_t anchor_exact_rank, std::int32_t anchor_top_weight,
                        bool shadow) {
  if (!is_complete_pool_candidate(run, candidate)) return;
  const std::u16string text = trim(candidate.text);
  TkxPoolPathCheck check;
  std::u16string path;
  // An anchored lattice path was built from exact segments, so only its shape is checked against
  // the text. Any other record goes through the resolver, which sets the path or refuses the
  // candidate. Both routes fill check, whose signature and name confidence are stored below.
  if ((kind == lcps_exact_lattice || kind == lcps_exact_edge_chain) && anchor_units > 0) {
    path = trim(segment_path);
    if (!check_pool_path_shape(run, text, path, check)) return;
  } else if (!resolve_pool_candidate_path(run, candidate, source_index, segment_path, path, check)) {
    return;
  }
  TkxLongCompletePoolRuntimeCandidate r;
  r.candidate = candidate;
  // Admission lets a comment of blanks through; clearing it leaves pooled candidates with none at
  // all.
  r.candidate.comment.clear();
  r.source_index = source_index;
  r.segment_path = path;
  r.segmentation_signature = check.signature;
  r.proper_name_confidence = check.proper_name_confidence;
  r.source_kind = kind;
  // Ranks start at 1, so 0 or a negative rank is stored as 1.
  r.seed_rank = std::max(seed_rank, 1);
  r.seed_visible_index = seed_visible_index;
  r.original = original;
  r.substitutions = substitutions;
  r.changed_position = changed_position;
  r.source_char_weight = source_char_weight;
  r.replacement_char_weight = replacement_char_weight;
  r.pair_evidence = pair_evidence;
  r.anchor_start = anchor_start;
  r.anchor_units = anchor_units;
  r.anchor_exact_rank = anchor_exact_rank;
  r.anchor_top_weight = anchor_top_weight;
  if (!shadow) {
    merge_into_pool(run.main_pool, std::move(r));
    return;
  }
  // The main pool gets a copy first and the shadow pool takes the record itself; the other order
  // could leave an emptied record for the main pool. Each pool finds its own twin and has its own
  // capacity, so the same record may be new in one and merged in the other.
  add_to_pool(run, r);
  merge_into_pool(run.shadow_pool, std::move(r));
}

}  // namespace kx
