#pragma once
// The scores the full segment path search adds when it extends a partial
// sentence by one dictionary entry: context after the previous words (session
// memories, the provider's context bonuses, a rule on function characters at
// the boundary), learned two-segment paths, the entry's fit to its syllables,
// chaining, split evidence at the key's start and end, and agreement with the
// ranked single characters. None changes anything but the search's memo.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sorting/kx_sorting_segment_candidates.h"

namespace kx {

// The position tables and memo of one path search (positions 0 .. n - 1).
struct TkxSegmentPathTables {
  std::vector<TkxStringMap<std::int32_t>> single_char_ranks;  // character -> rank 0..5
  std::vector<bool> has_word_start;
  std::vector<std::int32_t> first_word_syllables;
  std::vector<std::int32_t> word_start_weight;
  std::vector<std::int32_t> two_syllable_word_weight;
  std::vector<std::int32_t> strong_single_char_weight;
  // Shared by segment_context_bonus and segment_transition_path_bonus.
  TkxStringMap<std::int32_t> full_path_score_cache;

  void resize(std::size_t n) {
    single_char_ranks.assign(n, {});
    has_word_start.assign(n, false);
    first_word_syllables.assign(n, 0);
    word_start_weight.assign(n, 0);
    two_syllable_word_weight.assign(n, 0);
    strong_single_char_weight.assign(n, 0);
  }
};

bool is_action_verb_char(std::u16string_view text);
bool is_locative_char(std::u16string_view text);
bool is_topic_noun_char(std::u16string_view text);

// Context bonus of word w after pp and p (memoised in the tables).
std::int32_t segment_context_bonus(TkxSegmentBuildContext& sc, TkxSegmentPathTables& tables, const std::u16string& pp,
                                   const std::u16string& p, const std::u16string& w);
std::int32_t context_pair_bonus(TkxSegmentBuildContext& sc, const std::u16string& p, const std::u16string& w);
std::int32_t phrase_context_bonus(TkxSegmentBuildContext& sc, const std::u16string& pp, const std::u16string& p,
                                  const std::u16string& w);
std::int32_t split_phrase_context_bonus(TkxSegmentBuildContext& sc, const std::u16string& p, const std::u16string& w);
std::int32_t function_char_boundary_bonus(const std::u16string& p, const std::u16string& w);
// Learned bonus minus penalty of the path p, U+0003, w for the query of both
// segments' pinyin (each capped at 520, floored at 0).
std::int32_t segment_transition_path_bonus(TkxSegmentBuildContext& sc, TkxSegmentPathTables& tables,
                                           const std::u16string& prev_pinyin, const std::u16string& pinyin,
                                           const std::u16string& p, const std::u16string& w);
std::int32_t segment_fit_bonus(const TkxSegmentBuildContext& sc, const TkxCandidate& entry, std::int32_t j,
                               std::int32_t start, std::int32_t end);
std::int32_t segment_chain_bonus(const TkxSegmentBuildContext& sc, const std::u16string& text,
                                 const std::u16string& path, std::int32_t units, std::int32_t j, std::int32_t start,
                                 std::int32_t end);
std::int32_t head_split_evidence(TkxSegmentBuildContext& sc, const TkxSegmentPathTables& tables,
                                 const std::u16string& text, const TkxCandidate& entry, std::int32_t units,
                                 std::int32_t j, std::int32_t start, std::int32_t end);
std::int32_t single_char_rank_agreement(TkxSegmentBuildContext& sc, const TkxSegmentPathTables& tables,
                                        std::int32_t start, std::int32_t j, const std::u16string& word);

}  // namespace kx
