#pragma once
// The long complete pool of one run: its two pools (main and shadow, at most
// 192 texts each), the working memos its stages share, and the single
// admission path by which a stage puts a sentence into the pool, with the
// rules that merge a sentence into the entry of the same text.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/kx_u64_map.h"
#include "engine/core/kx_engine_long_search_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"
#include "engine/solvers/kx_solvers_long_pool_text.h"

namespace kx {

inline constexpr std::int32_t kx_long_pool_capacity = 192;

// The transition values of a span key and path: the word-transition bonus
// and the pool's transition score, each once asked.
struct TkxPoolTransition {
  bool has_lm = false;
  bool has_score = false;
  std::int32_t lm = 0;
  std::int32_t score = 0;
};

// The transition values the pool's run of the key before asked, carried to
// the next key's run: both values are read from the base dictionary's tables
// alone, and the key and path spell the whole question; the base cannot
// change under an open store, so a dictionary change alone makes them stale.
// The next key of a composition asks most of them again (the lattices' words
// and the paths they join are those of the syllables it shares with the key
// before). A run asks its own memo first, then the run before's, whose value
// it copies, then the dictionary; so what is kept between keys is the
// questions of the last run that asked any. Emptied by a reset and a
// dictionary change. One per engine, held by the pipeline's pass states.
struct TkxLongPoolTransitions {
  TkxJoinedTextMemo<TkxPoolTransition> memo;      // the current (or last) run's
  TkxJoinedTextMemo<TkxPoolTransition> previous;  // the run before's, while a run reads it
  // The exact-edge model's scores of the last runs' feature vectors (read
  // only by the model lattice, which builds the vectors from the dictionary's
  // rows and the key's syllables, so they carry as the transitions do).
  TkxExactEdgeScoreMemo edge_scores;

  // A run starts: the last run's questions become the ones to carry from.
  void start_run() {
    previous = std::move(memo);
    memo = {};
    edge_scores.next_generation();
  }
  // A run ended: only its own questions are kept, or the run before's when
  // it asked none.
  void end_run() {
    if (memo.size() == 0) memo = std::move(previous);
    previous = {};
  }
  void clear() { *this = {}; }
  void on_reset() { clear(); }
  void on_dictionary_change() { clear(); }
};

// One ordered pool with its index from the pool key (lower-cased trimmed
// text) to the position.
struct TkxLongCompletePool {
  std::vector<TkxLongCompletePoolRuntimeCandidate> records;
  TkxStringMap<std::int32_t> index;
  void clear() {
    records.clear();
    index.clear();
  }
};

// Everything one run of the pool keeps: its query, the two pools and the
// memos of the exact-segment toolkit. Created by the driver, shared by every
// stage, released when the run ends.
struct TkxLongCompletePoolRun {
  TkxLongCompletePoolRun(const TkxLongSearchServices& engine, std::u16string query,
                         std::vector<TkxPinyinSyllable> parsed, std::int32_t count,
                         TkxLongPoolTransitions* carried = nullptr)
      : services(engine),
        query_key(std::move(query)),
        syllables(std::move(parsed)),
        n(count),
        carried_transitions(carried) {}
  // What the run reads and writes of the engine.
  const TkxLongSearchServices services;
  std::u16string query_key;
  std::vector<TkxPinyinSyllable> syllables;
  std::int32_t n = 0;  // syllable count
  std::u16string left_context;
  TkxLongCompletePool main_pool;
  TkxLongCompletePool shadow_pool;
  // Span key memo: row s holds the keys of the spans starting at s.
  std::vector<std::vector<std::u16string>> span_keys;
  // Beside it, row s holds the exact lists of those spans once asked (the
  // lists exact_lists points at, the build cache's own, which stay in place
  // while the run lives).
  std::vector<std::vector<const TkxCandidateList*>> span_lists;
  TkxStringMap<const TkxCandidateList*> exact_lists;
  // Per span key: its exact list, and the trimmed text of each comment-free
  // entry of usable weight to its first position in the list, the texts
  // equal but for ASCII case counted as one: a flat table probed in place
  // (a slot holds the text's folded hash and its position + 1, 0 when free;
  // never more than half full), the texts read from the list's own entries.
  // Only looked up, never walked.
  struct TkxExactTextIndex {
    const TkxCandidateList* list = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots;
  };
  TkxStringMap<TkxExactTextIndex> exact_text_positions;
  // The transition values of a span key and path (U+0001 between them): the
  // engine's memo kept across keys when the caller hands one over, else the
  // run's own.
  using TkxPoolTransition = kx::TkxPoolTransition;
  TkxLongPoolTransitions* carried_transitions = nullptr;
  TkxJoinedTextMemo<TkxPoolTransition> own_transitions;
  TkxJoinedTextMemo<TkxPoolTransition>& transitions() {
    return carried_transitions != nullptr ? carried_transitions->memo : own_transitions;
  }
  std::u16string transition_text;  // room to spell a text of that memo in
  // The exact-edge model's scores by feature vector: the engine's memo kept
  // across keys when the caller hands one over, else the run's own.
  TkxExactEdgeScoreMemo own_edge_scores;
  TkxExactEdgeScoreMemo& edge_scores() {
    return carried_transitions != nullptr ? carried_transitions->edge_scores : own_edge_scores;
  }
  TkxU64Map<double> edge_model_scores;
  TkxU64Map<std::int32_t> lattice_bigrams;
  TkxU64Map<std::int32_t> lattice_trigrams;
  TkxStringMap<std::int32_t> signature_counts;
  std::int32_t seeded_count = 0;  // sentences pooled by the seeding
};

std::int32_t pool_source_priority(TkxLongCompletePoolSource kind);
// Whether the incoming record should give the stored one its identity.
bool is_better_pool_source(const TkxLongCompletePoolRuntimeCandidate& incoming,
                           const TkxLongCompletePoolRuntimeCandidate& stored);
void merge_into_pool(TkxLongCompletePool& pool, const TkxLongCompletePoolRuntimeCandidate& record);
// The same, taking the record itself when it becomes a new entry.
void merge_into_pool(TkxLongCompletePool& pool, TkxLongCompletePoolRuntimeCandidate&& record);
void add_to_pool(TkxLongCompletePoolRun& run, const TkxLongCompletePoolRuntimeCandidate& record);
void add_to_shadow_pool(TkxLongCompletePoolRun& run, const TkxLongCompletePoolRuntimeCandidate& record);
// Trimmed text non-empty, trimmed comment empty, one character per syllable.
bool is_complete_pool_candidate(TkxLongCompletePoolRun& run, const TkxCandidate& candidate);
// The lower-cased trimmed text.
std::u16string pool_key(const std::u16string& text);

// The single admission of a sentence; refused silently when it is not a
// complete pool candidate or no verified path is found.
void add_pool_candidate(TkxLongCompletePoolRun& run, const TkxCandidate& candidate, std::int32_t source_index,
                        const std::u16string& segment_path, TkxLongCompletePoolSource kind, std::int32_t seed_rank,
                        std::int32_t seed_visible_index, bool original, std::int32_t substitutions,
                        std::int32_t changed_position, std::int32_t source_char_weight,
                        std::int32_t replacement_char_weight, std::int32_t pair_evidence, std::int32_t anchor_start,
                        std::int32_t anchor_units, std::int32_t anchor_exact_rank, std::int32_t anchor_top_weight,
                        bool shadow);

}  // namespace kx
