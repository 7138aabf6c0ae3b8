#pragma once
// Full-query exact visibility and the two-word split (the learned-choice
// candidate lives with the constructed top, in passes I); the span DP
// sentence it is run beside is the spans' (kx_spans_dp.h, included here).
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/spans/kx_spans_dp.h"

namespace kx {

// The full-query exact visibility pass: puts on top the most plausible
// complete candidate that writes the whole query with one character per
// syllable, gathered from the key's exact entries, the list, the learned
// choice of a short query and the strict-oracle sentences, then revisited
// by the best fixes. It defers to a partial covering the key when the winner
// is weak and the key is still open; once it has placed its winner, later
// runs of the lookup stop while the top writes the whole query.
void ensure_full_query_exact_complete_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 2 syllables: the best head word + tail word split
// moves to the top or is inserted with its two-segment path (built in
// kx_sources_two_word_split.cpp).
void promote_two_word_split_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

// One resolved window of the query (2 to 5 syllables) and its weight in the
// chunk measure.
struct TkxFullQueryChunkWindow {
  std::int32_t start_idx = 0;
  std::int32_t span_syllables = 0;
  std::u16string resolved_text;
  std::int32_t resolved_score = 0;
  std::int32_t resolved_segments = 0;
  bool resolved_has_anchor = false;
  std::int32_t window_weight = 0;
};

// One run of the full-query pass: its measures, its fixed comparisons, its
// best record and the fixes that revisit it. Every Integer of the best
// record starts at kx_fq_none; "supported" means a support above -960. The
// first argument of each comparison pair is the candidate's value, the
// second the current best's.
class TkxFullQueryRun {
 public:
  static constexpr std::int32_t kx_fq_none = std::numeric_limits<std::int32_t>::min();

  TkxFullQueryRun(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

  // --- Measures -------------------------------------------------------------
  // Inferred path score + 320 per segment; -960 without a path; 0 for an
  // empty text or a query under 3 syllables.
  std::int32_t full_query_path_support(const std::u16string& text);
  // The function word of a syllable, or empty ("ta", "qing", "bei" have none).
  std::u16string function_word_for_syllable(const std::u16string& syllable) const;
  // Positions among the first four whose character is its syllable's
  // function word.
  std::int32_t count_head_function_words(const std::u16string& text);
  // Lists the windows once per run.
  void list_full_query_chunk_windows();
  const std::vector<TkxFullQueryChunkWindow>& windows() const { return m_windows; }
  // Signed agreement of a text of one character per syllable with the windows.
  std::int32_t chunk_window_support(const std::u16string& text);
  // The window support for queries under 10 syllables or unsupported texts.
  std::int32_t chunk_score(const std::u16string& text, std::int32_t support);
  std::int32_t full_query_rerank_score(std::int32_t score, std::int32_t chunk, std::int32_t support,
                                       std::int32_t hits) const;
  // The engine's query-choice bonus, plus 1200 for the latest choice.
  std::int32_t query_choice_weight(const std::u16string& text);

  // --- Comparisons ------------------------------------------------------------
  bool support_exceeds(std::int64_t a, std::int64_t b) const;
  bool score_clearly_better(std::int64_t a, std::int64_t b, std::int64_t sa, std::int64_t sb) const;
  bool chunk_clearly_better(std::int64_t c, std::int64_t cb, std::int64_t s, std::int64_t sb) const;
  bool rerank_clearly_better(std::int64_t r, std::int64_t rb, std::int64_t s, std::int64_t sb) const;
  bool not_outreranked(std::int64_t r, std::int64_t rb, std::int64_t s, std::int64_t sb) const;
  bool support_gain_keeps_rerank(std::int64_t s, std::int64_t sb, std::int64_t r, std::int64_t rb) const;
  bool supported_or_clear_win(std::int64_t s, std::int64_t sb, std::int64_t c, std::int64_t cb, std::int64_t r,
                              std::int64_t rb) const;
  bool same_head_rerank_win(const std::u16string& text, std::int64_t s, std::int64_t r, const std::u16string& best,
                            std::int64_t sb, std::int64_t rb);
  bool is_full_query_best_locked() const;

  // --- Best fixes (each replaces the best record or leaves it) --------------------
  void fix_subspan_best();
  void fix_supported_or_rerank_best();
  void fix_unsupported_best_by_rerank();
  void fix_front_best();
  void fix_near_best();
  void fix_boundary_best();
  void fix_modal_particle_best();
  void fix_score_best();
  // -2147483648 unless the units number the query's syllables; else the
  // hits and misses of the query's function words.
  std::int32_t function_word_boundary_score(const TkxStringArray& units) const;

  // --- The pass ---------------------------------------------------------------
  void run();
  // The provider's lookup of the normalized syllable has a complete
  // one-character row among its first 12.
  bool syllable_has_single_char_entry(const std::u16string& syllable);
  bool find_covering_partial_candidate(std::size_t& index);
  void defer_to_covering_partial();
  bool is_weak_full_query_best();
  bool build_learned_choice_candidate(TkxCandidate& row);

  bool has_best() const { return !best_text.empty(); }

  // The best record and the run's state.
  TkxPinyinParseResult query_parse;
  std::u16string best_text;
  TkxCandidate best_candidate;
  std::int32_t best_weight = kx_fq_none;
  std::int32_t best_score = kx_fq_none;
  std::int32_t best_phrase = kx_fq_none;
  std::int32_t best_support = kx_fq_none;
  std::int32_t best_chunk = kx_fq_none;
  std::int32_t best_rerank = kx_fq_none;
  std::int32_t best_pconf = kx_fq_none;
  std::int32_t best_ppref = kx_fq_none;
  std::int32_t best_head_hits = kx_fq_none;
  bool best_locked = false;
  std::u16string top_first_unit;
  bool head_anchor = false;
  TkxCandidateList exact_entries;
  std::u16string candidate_notes;
  std::int32_t note_count = 0;

 private:
  // A row's support, chunk, head hits and rerank (from its own score).
  struct TkxMeasure {
    std::int32_t s = 0, c = 0, h = 0, r = 0;
  };
  enum class TkxWeightKind { dict_weight, weight_or_score };

  TkxMeasure measure(const std::u16string& text, std::int32_t score);
  bool is_full_length_complete(const TkxCandidate& c);
  void adopt(const TkxCandidate& row, std::int32_t path_index, TkxWeightKind weight, const TkxMeasure& m);
  // The list row at index is adopted with its dictionary weight, measured
  // from its own score, and noted as a fix of the kind.
  void adopt_list_row(std::size_t index, const char16_t* kind);
  void note(const std::u16string& text);
  void note_fix(const char16_t* kind);
  bool passes_lock_guard(const TkxMeasure& m) const;
  bool list_chain_takes(const std::u16string& text, const TkxMeasure& m, std::int32_t pc, std::int32_t pp);
  bool exact_chain_takes(const std::u16string& text, const TkxMeasure& m, std::int32_t sc, std::int32_t w);
  void take_list_row(const TkxCandidate& row, const std::u16string& text, const TkxMeasure& m, std::int32_t pc,
                     std::int32_t pp);
  void run_exact_phase();
  void run_list_phase();
  void run_oracle_phase();
  void place_best();

  TkxCandidateBuildContext& m_ctx;
  TkxCandidateList& m_list;
  std::int32_t m_n = 0;
  std::vector<TkxFullQueryChunkWindow> m_windows;
  bool m_windows_listed = false;
};

}  // namespace kx
