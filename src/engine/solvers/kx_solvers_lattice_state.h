#pragma once
// The run state of the segment-path lattice: its syllables, mode flags and
// limits, the per-position state lists, the per-run evidence caches, and the
// state order with the exchange sort, insertion and pruning that the beam
// relies on.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_path_evidence.h"
#include "engine/core/kx_engine_segment_path_memory.h"
#include "engine/core/kx_long_search_records.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_pass_contract.h"
#include "engine/sorting/kx_sorting_full_segment_path.h"

namespace kx {

// One partial reading of the lattice ending at a position. The segment
// builder's full path search uses the same record (TkxSegmentPathState in its
// own terms; that name belongs to the engine's path store here).
using TkxLatticeState = TkxSegmentPathSearchState;

// A best reading of a span, or a composite option (the readings' answers).
struct TkxLatticeReading {
  std::u16string text;
  std::int32_t weight = 0;
  std::int32_t bonus = 0;  // composites only
  bool particle = false;   // best_segment_text only
  bool found = false;
};

struct TkxLatticePosition {
  std::vector<TkxLatticeState> states;
  TkxStringMap<std::int32_t> index;  // segment_path_state_key -> index in states
};

// The state of one lattice run; nothing of it outlives the run.
struct TkxSegmentPathLatticeContext {
  TkxCandidateBuildContext* build = nullptr;  // not owned
  TkxCandidateList* candidates = nullptr;     // not owned
  std::u16string key;
  TkxPinyinParseResult syllables;
  std::int32_t n = 0;
  bool extendable = false;
  bool prefix_full = false;
  bool compact = false;
  // Limits by mode.
  std::int32_t beam_width = 48;
  std::int32_t sentence_quota = 4;
  std::int32_t partial_quota = 4;
  std::int32_t longest_tail = 6;
  std::int32_t open_tail_single_options = 96;
  std::int32_t open_tail_long_options = 4;
  std::vector<TkxLatticePosition> positions;  // 0 .. n
  // Per-run caches.
  TkxStringMap<std::int32_t> pinyin_pair_cache;
  std::vector<std::u16string> next_word_first_char;  // by position
  std::vector<bool> next_word_known;
  TkxStringMap<std::u16string> window_text;
  TkxStringMap<std::int32_t> window_weight;
  TkxStringMap<std::int32_t> window_rank;
  TkxStringMap<TkxLatticeReading> best_single_char;  // syllable text -> its best single character
  TkxStringMap<std::int32_t> context_bonus;          // the three texts, each after its length -> the context bonus
  TkxCandidateList lattice_list;

  // What the run reads of the engine, made from the lookup when it is set up:
  // the provider, the session memories and the reading of keys and texts; the
  // learned path evidence; the segment-path memory; the mode, the long
  // search's runtime texts and the lookup's notes.
  TkxPassServices services;
  TkxPathEvidence evidence;
  TkxLearnedEvidence learned;
  TkxSegmentPathMemory paths;
  const TkxEngineConfig* mode = nullptr;
  const TkxLongSearchRuntime* long_search = nullptr;
  std::u16string* debug_notes = nullptr;

  TkxCandidateBuildContext& ctx() const { return *build; }
};

// Key facts, limits and empty lists for the key (no state is added).
void set_up_lattice_context(TkxSegmentPathLatticeContext& lc, TkxCandidateBuildContext& ctx,
                            TkxCandidateList& candidates, const std::u16string& key);

bool lattice_has_provider(const TkxSegmentPathLatticeContext& lc);
bool lattice_debug_mode(const TkxSegmentPathLatticeContext& lc);
void lattice_debug_note(TkxSegmentPathLatticeContext& lc, const std::u16string& note);
bool lattice_traditional(const TkxSegmentPathLatticeContext& lc);
// Syllable text at i (empty outside 0 .. n - 1).
std::u16string lattice_syllable(const TkxSegmentPathLatticeContext& lc, std::int32_t i);
// A lookup item built at run time by the lookup (chain, pattern, redup).
bool is_runtime_lookup_item(const TkxSegmentPathLatticeContext& lc, const TkxCandidate& item);
std::int32_t lattice_char_count(const TkxSegmentPathLatticeContext& lc, const std::u16string& text);

// Negative when a goes first. Not transitive: within 640 points the
// confidence decides and the score is ignored.
std::int32_t compare_segment_path_states(const TkxLatticeState& a, const TkxLatticeState& b);
// Exchange sort on compare_segment_path_states; its loop order is part of
// the result.
void sort_segment_path_states(std::vector<TkxLatticeState>& states);
// The first `keep` states of what that sort gives, in its order; the rest
// are dropped (the sort's later passes, which only reorder them, are skipped).
void keep_first_sorted_segment_path_states(std::vector<TkxLatticeState>& states, std::size_t keep);
void insert_segment_path_state(TkxSegmentPathLatticeContext& lc, std::int32_t position, const TkxLatticeState& state);
void prune_segment_path_states(TkxSegmentPathLatticeContext& lc, std::int32_t position);
std::u16string segment_path_state_key(const TkxLatticeState& state);
std::int32_t segment_path_segment_count(const std::u16string& path);
std::int32_t segment_path_multi_char_segment_count(const std::u16string& path);
// The span's syllable texts joined as they stand (not normalised, unlike the
// other span keys); empty outside the syllables.
std::u16string lattice_span_pinyin(const TkxSegmentPathLatticeContext& lc, std::int32_t start, std::int32_t count);
// The span key: the syllables each normalised, joined.
std::u16string lattice_span_key(const TkxSegmentPathLatticeContext& lc, std::int32_t start, std::int32_t count);
bool span_has_open_tail(const TkxSegmentPathLatticeContext& lc, const std::u16string& pinyin);
TkxCandidateSource merge_user_source(TkxCandidateSource a, TkxCandidateSource b);

}  // namespace kx
