#pragma once
// The long complete pool of one run: its two pools (main and shadow, at most
// 192 texts each), the working memos its stages share, and the single
// admission path by which a stage puts a sentence into the pool, with the
// rules that merge a sentence into the entry of the same text.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/kx_u64_map.h"
#include "engine/core/kx_engine_long_search_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/core/kx_long_search_records.h"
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

// One partial path of the lattice.
struct TkxCompletePoolLatticeState {
  std::int64_t score = 0;
  std::u16string text;
  std::uint64_t signature_low = 0;   // lengths of segments 0..20, 3 bits each
  std::uint64_t signature_high = 0;  // later segments, the shift taken modulo 64
  std::int32_t predecessor_position = -1;
  std::int32_t predecessor_state_index = -1;
  std::u16string segment_text;
  std::u16string previous_previous_text;
  std::u16string previous_text;
  std::uint32_t previous_previous_edge_id = 0;
  std::uint32_t previous_edge_id = 0;
  std::int32_t previous_previous_units = 0;
  std::int32_t previous_units = 0;
  std::int32_t segment_count = 0;
  std::int32_t transition_support = 0;
  std::int32_t retained_edge_count = 0;
  std::int64_t retained_bonus_total = 0;
  std::int32_t retained_anchor_start = 0;
  std::int32_t retained_anchor_units = 0;
  std::int32_t retained_anchor_exact_rank = 0;
  std::int32_t retained_anchor_top_weight = 0;
  std::int32_t model_anchor_count = 0;
  double model_anchor_score_total = 0.0;
  double model_anchor_score_max = 0.0;
  std::int32_t model_word_count = 0;
  double model_word_score_total = 0.0;
  double model_word_score_min = 0.0;
  double model_word_score_max = 0.0;
};

using TkxCompletePoolLatticeLayers = std::vector<std::vector<TkxCompletePoolLatticeState>>;

// The settled layers of one kind of lattice (plain, retained or model) of the
// last run that built it, with what they were built from: the run's syllable
// count, the span key of each syllable and, for the retained kind, the
// retained edges. Layer p of a lattice is made from the words of the spans
// that end at syllable p alone (the span keys' exact lists and the
// transitions between them, asked of the dictionary; the retained edges of
// those spans), and the model kind also reads the syllable count, so a run
// whose first syllables spell the same keys settles those layers as the run
// before did: it takes them as they were and builds only the later ones.
struct TkxLatticeLayersMemo {
  bool valid = false;
  std::int32_t n = 0;
  std::vector<std::u16string> syllable_keys;
  std::vector<TkxLongRetainedExactEdge> retained_edges;
  TkxCompletePoolLatticeLayers layers;
};

// The transition values the pool's run of the key before asked, carried to
// the next key's run: both values are read from the base dictionary's tables
// alone, and the key and path spell the whole question; the base cannot
// change under an open store, so a dictionary change alone makes them stale.
// The next key of a composition asks most of them again (the lattices' words
// and the paths they join are those of the syllables it shares with the key
// before). A run asks its own memo first, then the run before's, whose value
// it copies, then the dictionary; so what is kept between keys is the
// questions of the last run that asked any (but for those of the lattice
// layers it took from the run before, which it does not ask again). Emptied
// by a reset and a dictionary change. One per engine, held by the pipeline's
// pass states.
struct TkxLongPoolTransitions {
  TkxJoinedTextMemo<TkxPoolTransition> memo;      // the current (or last) run's
  TkxJoinedTextMemo<TkxPoolTransition> previous;  // the run before's, while a run reads it
  // The exact-edge model's scores of the last runs' feature vectors (read
  // only by the model lattice, which builds the vectors from the dictionary's
  // rows and the key's syllables, so they carry as the transitions do).
  TkxExactEdgeScoreMemo edge_scores;
  // The last layers of each kind of lattice (plain, retained, model), which
  // also read the span keys' exact lists with their user rows: emptied by a
  // change of the user data as well.
  std::array<TkxLatticeLayersMemo, 3> lattice_layers;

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
  void clear_lattice_layers() { lattice_layers = {}; }
  void on_reset() { clear(); }
  void on_dictionary_change() { clear(); }
  void on_user_data_change() { clear_lattice_layers(); }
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
