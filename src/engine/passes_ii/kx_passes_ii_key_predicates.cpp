#include "engine/passes_ii/kx_passes_ii_key_predicates.h"

#include "engine/core/kx_engine_lookup_key.h"

namespace kx {

bool has_supported_exact_tail_word(TkxCandidateBuildContext& /*ctx*/, std::int32_t /*n*/) {
  // Stand-in until the key predicates land: finds nothing.
  return false;
}

bool has_direction_or_place_tail_word(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the key predicates land: finds nothing.
  return false;
}

bool has_learned_tail_choice(TkxCandidateBuildContext& /*ctx*/, std::int32_t /*n*/) {
  // Stand-in until the key predicates land: finds nothing.
  return false;
}

bool is_long_unresolved_tail_key(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the key predicates land: finds nothing.
  return false;
}

bool is_repeated_initial_key(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/) {
  // Stand-in until the key predicates land: finds nothing.
  return false;
}

bool is_two_syllable_head_only_key(TkxCandidateBuildContext& ctx) {
  return ctx.head_only && ctx.syllable_count == 2 && !is_full_pinyin_key(ctx.eng(), ctx.lookup_key) &&
         !ctx.has_dangling_initial && !ctx.all_initials;
}

bool segment_candidates_allowed(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the key predicates land: finds nothing.
  return false;
}

bool wide_segment_candidates_wanted(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the key predicates land: finds nothing.
  return false;
}

bool is_delayed_segment_key(TkxCandidateBuildContext& ctx) {
  return ctx.eng().settings.m_config.enable_segment_candidates && ctx.multi_syllable && ctx.syllable_count >= 5 &&
         !ctx.all_initials && !ctx.has_dangling_initial && !ctx.has_apostrophe;
}

bool is_incremental_composition_step(TkxCandidateBuildContext& ctx) {
  const TkxEngineState& e = ctx.eng();
  return e.composition.m_composition_built_incrementally && !e.composition.m_composition_decoded_as_whole;
}

}  // namespace kx
