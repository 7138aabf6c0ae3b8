#pragma once
// The working record of one short-query exact ranking: the evidence collected
// about the whole query, the texts the additions produced, and the rank items.
// It lives for one call of apply_short_query_exact_display_ranking; its maps
// compare texts exactly.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

struct TkxShortExactRankItem {
  TkxCandidate candidate;  // text and comment trimmed
  std::u16string path;
  std::int32_t category = 6;  // 0 strongest .. 5; 6 before classification
  std::int32_t prefix_units = 0;
  std::int32_t rank_score = 0;
  std::int32_t original_index = 0;
  std::int32_t text_length = 0;  // UTF-16 units of the trimmed text
  bool actual_full_exact = false;
  bool user_full_exact = false;
  bool decisive_transition_override = false;
  std::int32_t transition_evidence = 0;
  bool low_frequency_medical_exact = false;
  std::int32_t nocontext_exact_priority = 0;
  std::int32_t context_exact_priority = 0;
  bool recent_choice = false;
};

struct TkxShortExactRankState {
  bool exact_found = false;
  TkxCandidateList exact_entries;
  bool fuzzy_found = false;
  TkxCandidateList fuzzy_entries;
  bool closed_pair_found = false;
  TkxCandidate closed_pair_candidate;
  bool prefix_word_found = false;
  bool particle_tail_found = false;
  bool leading_word_found = false;
  // The trusted full-length exact texts with their weight and entry, in the
  // order they were first collected (the order of the appended rows).
  TkxStringMap<std::int32_t> exact_weights;
  TkxStringMap<TkxCandidate> exact_candidates;
  TkxStringArray exact_order;
  TkxStringMap<bool> user_exact_texts;
  std::set<std::u16string> head_partial_keys;
  std::set<std::u16string> prefix_word_texts;
  std::set<std::u16string> particle_composition_texts;
  std::vector<TkxShortExactRankItem> rank_items;
  bool has_user_exact = false;
  std::u16string best_choice_text;
  std::int32_t best_choice_value = -1;
  TkxCandidateList prefix_completions;
  bool prefix_completions_loaded = false;
  TkxPairPathEvidenceList pair_path_evidence;
  bool pair_path_evidence_loaded = false;
  std::uint64_t step_tick = 0;
};

}  // namespace kx
