#pragma once
// The per-call frame of finalize_candidate_list, shared by its steps, and the
// small candidate terms those steps judge by: complete (blank comment),
// length (characters of the trimmed text), weight (dict_weight when the
// candidate has one, else score), strength (the larger of score and
// dict_weight), texts compared trimmed and without regard to ASCII case.
#include <cstdint>
#include <string>

#include "common/kx_text.h"
#include "common/kx_types.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_key_facts.h"

namespace kx {

// What the steps of one finalize_candidate_list call share; nothing of it
// survives the call.
struct TkxFinalPipelineFrame {
  std::u16string debug_summary;
  std::int32_t dedupe_count = 0;
  std::int32_t misaligned_count = 0;
  std::int32_t constructed_filter_count = 0;
  std::int32_t constructed_score = 0;
  std::u16string constructed_text;  // the composed head plus tail candidate
  std::u16string leader_text;       // the exact leader of the last run
};

// The lookup of the pipeline's rows, for the stage times the runner appends.
inline TkxCandidateBuildContext& row_context(TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&) { return ctx; }

namespace pipeline_terms {

inline bool is_user_word(const TkxCandidate& c) { return c.source == cs_user; }
// Trimmed, ASCII case ignored; an empty text equals only an empty text.
inline bool same_text(std::u16string_view a, std::u16string_view b) {
  return same_text_ascii_ci(trim_view(a), trim_view(b));
}
inline std::int32_t text_length(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return key_reading(ctx).count_text_units(trim(text));
}
inline std::int32_t length_of(TkxCandidateBuildContext& ctx, const TkxCandidate& c) { return text_length(ctx, c.text); }
// Complete and as long as the key has syllables.
inline bool is_full_length(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return c.is_complete() && length_of(ctx, c) == ctx.syllable_count;
}
inline TkxDictionaryProvider* provider_of(TkxCandidateBuildContext& ctx) { return ctx.provider(); }
inline const TkxEngineConfig& config_of(TkxCandidateBuildContext& ctx) { return ctx.mode(); }
inline bool debug_on(TkxCandidateBuildContext& ctx) { return config_of(ctx).debug_mode; }
inline bool traditional(TkxCandidateBuildContext& ctx) { return config_of(ctx).traditional_script(); }
inline bool fuzzy_on(TkxCandidateBuildContext& ctx) { return config_of(ctx).fuzzy_pinyin_active(); }
inline bool key_is_full_pinyin(TkxCandidateBuildContext& ctx) {
  return !ctx.lookup_key.empty() && key_reading(ctx).is_full_pinyin_key(ctx.lookup_key);
}
// The index of the first complete candidate with the text, or -1.
inline std::int32_t find_complete(const TkxCandidateList& list, std::u16string_view text, std::size_t from = 0) {
  for (std::size_t i = from; i < list.size(); ++i)
    if (list[i].is_complete() && same_text(list[i].text, text)) return static_cast<std::int32_t>(i);
  return -1;
}
// Moves the candidate at index to the top; the ones before it shift down.
inline void move_to_top(TkxCandidateList& list, std::size_t index) {
  if (index == 0 || index >= list.size()) return;
  TkxCandidate moved = std::move(list[index]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  list.insert(list.begin(), std::move(moved));
}
inline void insert_top(TkxCandidateList& list, TkxCandidate c) { list.insert(list.begin(), std::move(c)); }

}  // namespace pipeline_terms
}  // namespace kx
