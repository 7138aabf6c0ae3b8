#pragma once
// The run state of the lightweight sentence beam, shared by the beam, the
// exact sub-span resolution, the chunk tests, the segment score terms, the
// repairs and the completion passes. One object lives for one call of
// build_lightweight_sentence_candidates and keeps nothing afterwards.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_types.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_segment_path_memory.h"
#include "engine/core/kx_long_search_records.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_pass_contract.h"

namespace kx {

// One beam state: a reading of syllables 0..p-1.
struct TLightSentenceState {
  std::int32_t score = 0;
  std::int32_t lexical_rank_score = 0;  // recorded as the segment path's score
  std::u16string text;
  std::u16string path;  // segments separated by U+0003
  std::u16string prev_text;
  std::u16string prev_prev_text;
  std::int32_t last_segment_syllable_count = 0;
  std::int32_t fuzzy_cost = 0;
  TkxFuzzyPinyinRules fuzzy_rules;
};

// The cached verdict on one candidate of one chunk.
struct TLightSentenceStaticAdjustment {
  std::int32_t score_delta = 0;
  bool reject_candidate = false;
};

// One accepted candidate of a chunk with the parts of its score that do not
// depend on the state it extends.
struct TLightChunkChoice {
  const TkxCandidate* candidate = nullptr;  // into the chunk's list
  std::u16string text;                      // trimmed
  std::int32_t text_units = 0;
  std::int64_t rank_bonus = 0;
  // The candidate's value with its learned and rank bonuses, plus (for a
  // word) its static adjustment or (for a single character) its prefix and
  // left-extension bonuses, plus the final-particle adjustment.
  std::int64_t fixed_score = 0;
};

// What every state at a chunk's start sees of the chunk: its candidate list,
// the candidates accepted from it (at most the chunk limit, in list order)
// and, for a two-syllable chunk that accepts none, the function-character
// pair option. Worked out for the first state that reaches the chunk; the
// tests behind it read only the chunk, the query and the run's memos.
struct TLightChunkPlan {
  bool built = false;
  TkxCandidateList list;
  std::vector<TLightChunkChoice> choices;
  bool has_pair_option = false;
  std::u16string pair_text;
  std::int32_t pair_bonus = 0;
  std::int64_t pair_fixed_score = 0;  // ps + pb + the state-free bonuses
};

// The best word of a chunk or a window: index -1 and value 0 when none.
struct TLightBestWord {
  std::u16string text;
  std::int32_t value = 0;
  std::int32_t index = -1;
};

// The answer of an exact sub-span resolution.
struct TLightResolution {
  std::u16string text;
  std::int32_t weight = 0;
  std::int32_t anchor_units = 0;
};

// Longest chunk, in syllables, for a query of n full syllables.
std::int32_t light_max_segment_syllables(std::int32_t n);
// 32-bit sums computed in 64 bits and clamped.
std::int32_t light_clamp(std::int64_t v);

class TkxLightSentenceContext {
 public:
  TkxLightSentenceContext(TkxCandidateBuildContext& ctx, const std::u16string& query, TkxCandidateList& out);

  // Steps up to the empty beam: gates, key, pieces, n, trailing fragment,
  // limits. False when the run stops there.
  bool prepare();
  bool run();

  // Run state and limits.
  std::u16string light_span_key(std::int32_t start, std::int32_t length);
  std::int32_t light_chunk_candidate_limit() const;
  std::int32_t light_beam_width() const;
  std::int32_t light_final_emit_limit() const;
  void insert_light_state(std::int32_t slot, TLightSentenceState t);
  void emit_light_candidate(const std::u16string& text, const std::u16string& comment, const std::u16string& path,
                            std::int32_t score, std::int32_t lexical, std::int32_t fuzzy_cost,
                            TkxFuzzyPinyinRules fuzzy_rules);

  // Exact sub-span resolution.
  bool try_resolve_best_exact_sentence_subspan(std::int32_t start, std::int32_t length, TLightResolution& out);
  bool span_has_function_char(std::int32_t start, std::int32_t length);
  bool resolve_two_char_pair_word(std::int32_t start, std::u16string& text, std::int32_t& weight);
  bool is_strong_pair_word_at(std::int32_t start);
  bool pair_word_starts_near(std::int32_t start);
  bool best_multi_char_resolution_from(std::int32_t start, std::int32_t min_length, std::int32_t& best);

  // Function characters and chunk acceptance.
  bool is_light_standalone_char(const std::u16string& text) const;
  bool is_light_prefix_char(const std::u16string& text) const;
  bool is_ambiguous_function_syllable(const std::u16string& syllable) const;
  std::u16string light_function_char(const std::u16string& syllable) const;
  bool accepts_single_char(const std::u16string& syllable, const std::u16string& text, std::int32_t weight);
  bool accepts_single_char_by_reading(const std::u16string& syllable, const std::u16string& text, std::int32_t weight);
  bool best_function_or_single_char(const std::u16string& syllable, std::u16string& ch, std::int32_t& weight);
  bool best_prefix_char(const std::u16string& syllable, std::u16string& ch, std::int32_t& weight);
  // The syllable's function character when the syllable is not ambiguous and accept takes it
  // at 960, else the heaviest single character among its first `entries` exact entries that
  // accept takes (text, weight).
  template <class Accept>
  bool best_single_char(const std::u16string& syllable, std::size_t entries, Accept accept, std::u16string& ch,
                        std::int32_t& weight);
  bool accepts_chunk_candidate(const TkxCandidate& c, std::int32_t p, std::int32_t len);
  std::int32_t light_candidate_value(const TkxCandidate& c, const std::u16string& key, const std::u16string& text);
  TLightBestWord best_chunk_word(const TkxCandidateList& list, std::int32_t p, std::int32_t len,
                                 const std::u16string& key);
  bool best_exact_window_word(std::int32_t p, std::int32_t len, TLightBestWord& out);
  bool light_function_char_pair_option(std::int32_t p, std::u16string& text, std::int32_t& score, std::int32_t& bonus);
  std::int32_t function_char_agreement_adjustment(std::int32_t p, std::int32_t len, const std::u16string& text);
  std::int32_t light_context_bonus(const std::u16string& previous, const std::u16string& text);
  std::int32_t light_context_trigram_bonus(const std::u16string& pp, const std::u16string& previous,
                                           const std::u16string& text);

  // Segment score terms.
  TLightSentenceStaticAdjustment light_static_adjustment(std::int32_t p, std::int32_t len, const TkxCandidate& c,
                                                         const std::u16string& text, std::int32_t v, std::int32_t index,
                                                         const TLightBestWord& best);
  std::int32_t weaker_word_penalty(std::int32_t len, const std::u16string& text, std::int32_t v, std::int32_t index,
                                   const TLightBestWord& best);
  std::int32_t function_pair_competition_penalty(std::int32_t p, std::int32_t len, const std::u16string& text,
                                                 std::int32_t v);
  std::int32_t right_extension_penalty(std::int32_t p, std::int32_t len, const std::u16string& text, std::int32_t v);
  std::int32_t two_part_split_penalty(std::int32_t p, std::int32_t len, const std::u16string& text, std::int32_t v);
  std::int32_t prefix_char_split_penalty(std::int32_t p, std::int32_t len, const std::u16string& text, std::int32_t v);
  std::int32_t function_char_word_split_penalty(std::int32_t p, std::int32_t len, const std::u16string& text,
                                                std::int32_t v);
  std::int32_t right_extension_bonus(std::int32_t p, std::int32_t len, const std::u16string& text);
  std::int32_t left_extension_bonus(std::int32_t p, std::int32_t len, const std::u16string& text, std::int32_t v);
  std::int32_t joined_previous_word_bonus(std::int32_t p, const std::u16string& prev, std::int32_t prev_len,
                                          const std::u16string& text);
  std::int32_t split_window_penalty(const TLightSentenceState& s, std::int32_t p, std::int32_t len,
                                    const std::u16string& text);
  bool previous_word_resolves_longer(const TLightSentenceState& s, std::int32_t p, std::int32_t len);
  bool previous_char_resolves_pair(const TLightSentenceState& s, std::int32_t p, std::int32_t len);
  std::int32_t prefix_char_bonus(std::int32_t p, const std::u16string& text);
  std::int32_t final_particle_adjustment(const std::u16string& key, const std::u16string& text, bool at_end);

  // Repairs.
  void repair_light_sentence_spans(const TLightSentenceState& t);
  // The repaired text of a state: its complete candidate raised to the state's score plus the
  // bonus (with the path remembered), or added with the path when there is none.
  void raise_or_emit_repaired(const TLightSentenceState& t, const std::u16string& text, const std::u16string& path,
                              std::int64_t bonus);
  bool segment_value_in_list(const TkxCandidateList& list, const std::u16string& seg, std::int32_t start,
                             std::int32_t length, const std::u16string& key, std::int32_t& value);
  void merge_single_chars_into_words(const TLightSentenceState& t);

  // Completion passes.
  void rewrite_prefix_char_words();
  void emit_sentence_prefix_partials();
  void emit_final_char_alternatives();
  void emit_trailing_fragment_candidates();
  bool complete_trailing_fragment_char(const std::u16string& fragment, const std::u16string& pp,
                                       const std::u16string& prev, std::u16string& ch);
  bool best_final_single_char(const std::u16string& key, const std::u16string& pp, const std::u16string& prev,
                              std::u16string& ch);

  // Small shared terms.
  std::u16string piece(std::int32_t i) const;      // normalised text of piece i, empty out of range
  std::int32_t units(const std::u16string& text);  // characters of the trimmed text
  bool has_provider() const;
  bool provider_is_sqlite() const;
  bool fuzzy_on() const;
  bool traditional() const;
  bool is_runtime_generated(const TkxCandidate& c) const;
  // The index of the first complete candidate of the out list with the text, or -1.
  std::int32_t find_complete_candidate(const std::u16string& text) const;

  TkxCandidateBuildContext& m_ctx;
  // What the run reads and writes of the engine.
  const TkxPassServices m_services;
  const TkxSegmentPathMemory m_paths;
  const TkxEngineConfig& m_mode;
  const TkxLongSearchRuntime& m_long_search;
  TkxDebugCaptureState& m_debug;
  std::u16string& m_notes;
  std::u16string m_query;
  TkxCandidateList& m_out;
  std::u16string m_key;
  TkxPinyinParseResult m_pieces;
  std::int32_t m_n = 0;
  std::u16string m_trailing_fragment;
  std::int32_t m_max_segment_syllables = 0;
  std::vector<std::vector<TLightSentenceState>> m_beam;
  TkxStringMap<TLightSentenceStaticAdjustment> m_static_adjustments;
  TkxStringMap<std::u16string> m_span_keys;
  TkxStringMap<std::int32_t> m_context_pairs;
  TkxStringMap<std::int32_t> m_context_triples;
  // The sub-span memo: rows by start, columns by length 0..5.
  bool m_memo_ready = false;
  std::vector<std::array<bool, 6>> m_memo_done;
  std::vector<std::array<TLightResolution, 6>> m_memo;
  // The chunk plans: rows by start, columns by length 0..5.
  std::vector<std::array<TLightChunkPlan, 6>> m_chunk_plans;
  // What accepts_single_char_by_reading learns of a syllable and a character
  // past its function-character test, which the weight alone then decides:
  // whether the provider reads the character so, whether the syllable has
  // exact entries, and the character's rank among them (0 when it is not in
  // the first eight) with the first one's weight. Keyed by the syllable, the
  // character and whether the exact lists are filtered, as the run asks them.
  struct TReadingRank {
    bool matches = false;
    bool no_entries = false;
    std::int32_t rank = 0;
    std::int32_t top = 0;
  };
  TkxStringMap<TReadingRank> m_reading_ranks;
  const TReadingRank& reading_rank(const std::u16string& syllable, const std::u16string& t);

 private:
  void build_chunk_list(std::int32_t p, std::int32_t len, const std::u16string& key, TkxCandidateList& list);
  void ensure_fuzzy_candidate_in_head(TkxCandidateList& list);
  const TLightChunkPlan& chunk_plan(std::int32_t p, std::int32_t len);
  void expand(const TLightSentenceState& s, std::int32_t p, std::int32_t len);
  void record_debug_target();
};

}  // namespace kx
