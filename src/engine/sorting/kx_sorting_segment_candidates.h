#pragma once
// The segment-candidate builder and the three-syllable head and tail analysis.
//
// Segment candidates are dictionary words that spell a prefix of the
// composition's syllables; each carries in its comment the pinyin it leaves
// uncovered. The builder also runs the whole-composition path search
// (kx_sorting_full_segment_path) when asked, and for short compositions adds a
// few composed head partials. The toolkit below is shared by the analysis and
// the path search; all of it reads one TkxSegmentBuildContext.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_segment_search_services.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The state the builder shares with its helpers for one call.
struct TkxSegmentBuildContext {
  TkxCandidateBuildContext* build = nullptr;  // not owned
  // What the builder and its helpers read of the engine it runs on (the
  // lattice's evidence view sets it too).
  TkxSegmentSearchServices services;
  bool include_full_path = false;
  std::uint64_t full_path_ms = 0;
  bool prefer_zero_initial_splits = false;
  // The engine-wide m_build_lookup_cache (the engine always has one), which
  // holds the segment lookups under "#fuzzy#" and "#fuzzylookup#".
  TkxStringMap<TkxCandidateList>* segment_lookup_cache = nullptr;
  TkxPinyinParseResult syllables;
  bool no_confirmed_segments = true;
  std::int32_t max_prefix_syllables = 0;
  std::int32_t prefix_pool_cap = 0;
  std::int32_t lookup_limit = 0;
  // The working list in order of first insertion and its key index.
  TkxCandidateList segment_candidates;
  TkxStringMap<std::int32_t> segment_candidate_index;

  std::int32_t syllable_count() const { return static_cast<std::int32_t>(syllables.size()); }
  // The reading of keys and texts, and the evidence of paths, of the engine.
  TkxKeyReading reading() const { return services.reading(); }
  TkxPathEvidence path_evidence() const { return services.path_evidence(); }
};

// Partial-prefix (segment) candidates of 2..24-syllable compositions, scored,
// merged, sorted and capped; true when it produced candidates.
// include_full_path runs the full segment path search first, lets a prefix
// cover the whole composition and skips the partial emitters after the prefix
// loop; out_path_ms receives the search's milliseconds.
bool build_segment_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& out, bool include_full_path,
                              std::uint64_t& out_path_ms, bool prefer_zero_initial_splits);

// --- Toolkit ------------------------------------------------------------------------
// Characters of the text, a surrogate pair counted once; 0 for an empty text.
std::int32_t count_segment_text_units(std::u16string_view text);
// Syllables start .. start + count - 1 joined, clipped at the last syllable.
std::u16string join_segment_syllables(const TkxSegmentBuildContext& sc, std::int32_t start, std::int32_t count);
// One letter b c d f g h j k l m n p q r s t w x y z (either case).
bool is_lone_initial_letter(std::u16string_view text);
// The cached segment lookup (with the fuzzy merge); true when not empty.
bool lookup_segment_key(TkxSegmentBuildContext& sc, const std::u16string& key, TkxCandidateList& out);
// The compressed strength of an entry.
std::int32_t segment_candidate_strength(const TkxSegmentBuildContext& sc, const TkxCandidate& candidate);
std::int32_t best_multi_char_strength(TkxSegmentBuildContext& sc, const std::u16string& key);
std::int32_t best_single_char_strength(TkxSegmentBuildContext& sc, std::int32_t index);
bool best_single_char_at(TkxSegmentBuildContext& sc, std::int32_t index, std::u16string& text, std::int32_t& strength);
std::int32_t char_strength_at(TkxSegmentBuildContext& sc, std::int32_t index, const std::u16string& text);
std::int32_t char_rank_at(TkxSegmentBuildContext& sc, std::int32_t index, const std::u16string& text);

// The fields of a best-entry scan.
struct TkxSegmentBestEntry {
  std::u16string text;
  std::int32_t value = 0;  // strength or value, by the scan
  TkxCandidateSource source = cs_rule;
  bool has_dict_weight = false;
  std::int32_t dict_weight = 0;
};
bool best_multi_char_candidate(TkxSegmentBuildContext& sc, const std::u16string& key, TkxSegmentBestEntry& out);
bool best_multi_char_by_score(TkxSegmentBuildContext& sc, const std::u16string& key, TkxSegmentBestEntry& out);

bool is_segment_measure_word_char(const TkxSegmentBuildContext& sc, std::u16string_view text);
bool is_segment_numeral_char(const TkxSegmentBuildContext& sc, std::u16string_view text);
bool best_measure_word_for_key(TkxSegmentBuildContext& sc, const std::u16string& key, std::u16string& text,
                               std::int32_t& strength);
bool best_measure_word_at(TkxSegmentBuildContext& sc, std::int32_t index, std::u16string& text, std::int32_t& strength);

// A numeral-and-measure-word reading of syllables 0 to 2 (yi gen an -> yi ge nan).
struct TkxNumeralMeasureSplit {
  std::u16string head_key;
  std::u16string measure_key;
  std::u16string tail_key;
  std::u16string measure_text;
  std::int32_t measure_strength = 0;
};
bool resplit_numeral_measure_boundary(TkxSegmentBuildContext& sc, TkxNumeralMeasureSplit& out);

std::int32_t particle_tail_weight(std::u16string_view syllable);
std::int32_t particle_head_ratio(std::u16string_view syllable);
std::int32_t particle_head_bonus(std::u16string_view syllable);
bool particle_char_matches(const TkxSegmentBuildContext& sc, std::u16string_view syllable, std::u16string_view text);
std::int32_t particle_char_strength(TkxSegmentBuildContext& sc, std::int32_t index, std::u16string_view syllable,
                                    const std::u16string& preferred_text, std::int32_t preferred_strength,
                                    std::u16string& out_text);
// w + min(w div 2, s div 2) for a particle syllable whose character has
// strength s >= 1, else 0; out_strength is s.
std::int32_t particle_tail_strength(TkxSegmentBuildContext& sc, std::int32_t index,
                                    const std::u16string& preferred_text, std::int32_t preferred_strength,
                                    std::u16string& out_text, std::int32_t& out_strength);
TkxCandidateSource merged_segment_source(TkxCandidateSource a, TkxCandidateSource b);
// Appends to or merges into segment_candidates (key: lower-cased trimmed text,
// U+0001, the comment as given).
void add_segment_candidate(TkxSegmentBuildContext& sc, const std::u16string& text, std::int32_t score,
                           TkxCandidateSource source, const std::u16string& comment, bool has_dict_weight,
                           std::int32_t dict_weight, std::int32_t fuzzy_cost, TkxFuzzyPinyinRules fuzzy_rules);
// The three-syllable head word partial of compositions of 4+ syllables.
void emit_three_char_head_partial(TkxSegmentBuildContext& sc);

// --- Three-syllable head and tail analysis ---------------------------------------------
// Writes m_last_three_syllable_partial_preference_kind (0, 1 one plus two, 2
// two plus one) and the seven fields after it; the note only in debug mode.
void analyze_three_syllable_partials(TkxSegmentBuildContext& sc);
// Adds the preferred head partials (not with include_full_path) and remembers
// their path scores with the kind marker (1010000 or 1020000 added).
void emit_preferred_three_syllable_partials(TkxSegmentBuildContext& sc);
// Learned path bonus minus penalty of head, U+0003, tail for m_last_lookup_key.
std::int32_t segment_pair_path_score(TkxSegmentBuildContext& sc, const std::u16string& head,
                                     const std::u16string& tail);

}  // namespace kx
