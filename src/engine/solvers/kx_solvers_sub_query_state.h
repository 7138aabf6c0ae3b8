#pragma once
// The run state of the sub-query sentence solver: one run reads a long
// full-pinyin query as a sentence built from readings of spans of one to five
// syllables. The state holds the query split, the position tables of the
// dynamic programme, the beam lists, the per-run caches of span options and
// short-key readings and the search budget (32768 checks, and for
// incrementally built compositions 192 / 224 / 288 ms by length, twice that
// in production mode). Also the ordered option lists of the beam and the
// placement of a finished sentence at the top of the list.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/chain/kx_chain_context.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// One reading of a span or of a query suffix.
struct TSubquerySolverBeamOption {
  std::u16string text;
  std::u16string path;         // segments joined by U+0003
  std::u16string first_chunk;  // the chunk that starts the reading
  std::int32_t score = 0;
  std::int32_t segments = 0;
};
using TSubquerySolverBeamOptionArray = std::vector<TSubquerySolverBeamOption>;

// A reading that is one chunk: its text is also its path and its first chunk.
TSubquerySolverBeamOption single_chunk_beam_option(const std::u16string& text, std::int32_t score,
                                                   std::int32_t segments = 1);

struct TkxSubquerySolverContext {
  TkxSubquerySolverContext(TkxCandidateBuildContext& context, TkxCandidateList& list, bool& placed_flag);

  TkxCandidateBuildContext& ctx;
  TkxCandidateList& candidates;
  bool& placed;
  // The query's standard split and its syllable count (syllables, n).
  TkxChunkChainSearchContext sc;
  std::int32_t n = 0;

  std::uint64_t start_tick = 0;
  std::uint64_t wall_clock_base_ms = 0;
  std::int64_t work = 0;
  bool exhausted = false;

  // Position tables 0..n.
  std::vector<std::int32_t> best_score;
  std::vector<std::int32_t> best_segments;
  std::vector<std::u16string> best_text;
  std::vector<std::u16string> best_path;
  std::vector<std::u16string> best_first_chunk;
  std::vector<TSubquerySolverBeamOptionArray> beam;

  // Per-run caches, keyed by span key: 1 cached, 2 nothing.
  TkxStringMap<std::int32_t> span_option_status;
  TkxStringMap<TSubquerySolverBeamOptionArray> span_option_cache;
  TkxStringMap<std::int32_t> short_key_status;
  TkxStringMap<std::u16string> short_key_text;
  TkxStringMap<std::int32_t> short_key_score;
  std::vector<std::u16string> function_chars;  // by syllable of sc (see function_char_at)

  // The composition was built by extending the one before (the budget's
  // clock runs only then).
  bool incremental = false;

  // The engine is read through the search context's services (sc).
  TkxDictionaryProvider* provider() const { return sc.services.provider; }
  bool debug() const { return sc.mode->debug_mode; }
  void note(const std::u16string& text) const;
};

inline constexpr std::int64_t kx_subquery_work_limit = 32768;

// 192 ms from 18 syllables, 224 from 14, 288 below.
std::uint64_t subquery_wall_clock_base_ms(std::int32_t syllables);

// Counts one unit of work and asks the engine's budget test; sticky once
// true.
bool subquery_budget_exhausted(TkxSubquerySolverContext& sq);

bool subquery_beam_option_better(const TSubquerySolverBeamOption& a, const TSubquerySolverBeamOption& b);
// Stable insertion sort, then the list is cut to cap (when cap > 0).
void sort_subquery_beam_options(TSubquerySolverBeamOptionArray& list, std::int32_t cap);
void insert_subquery_beam_option(TSubquerySolverBeamOptionArray& list, const TSubquerySolverBeamOption& option,
                                 std::int32_t cap);

// The first complete row of the list whose trimmed text is text (trimmed),
// ASCII letters folded; -1 when there is none.
std::int32_t find_complete_subquery_row(const TkxCandidateList& list, const std::u16string& text);
// Puts the sentence first: already first, moved up unchanged, or inserted
// with max(top score, score) + 4096 and its path recorded; sets placed.
void place_subquery_sentence(TkxSubquerySolverContext& sq, const std::u16string& text, std::int32_t score,
                             const std::u16string& path);

}  // namespace kx
