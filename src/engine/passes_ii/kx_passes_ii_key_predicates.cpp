#include "engine/passes_ii/kx_passes_ii_key_predicates.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/lookup/kx_lookup_partials_support.h"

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

bool is_repeated_initial_key(TkxCandidateBuildContext& /*ctx*/, const std::u16string& key) {
  const std::u16string t = normalize_lookup_key(trim(key));
  if (t.size() < 2 || t.size() > 3) return false;
  if (!is_all_initial_letters_key(t, t.size())) return false;
  return std::all_of(t.begin(), t.end(), [&t](char16_t c) { return ascii_lower_char(c) == ascii_lower_char(t[0]); });
}

bool is_two_syllable_head_only_key(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the key predicates land: finds nothing.
  return false;
}

bool segment_candidates_allowed(TkxCandidateBuildContext& ctx) {
  return ctx.eng().settings.m_config.enable_segment_candidates && ctx.multi_syllable && ctx.syllable_count >= 3 &&
         !ctx.all_initials && !ctx.has_dangling_initial;
}

bool wide_segment_candidates_wanted(TkxCandidateBuildContext& ctx) {
  if (!ctx.eng().settings.m_config.enable_segment_candidates || !ctx.multi_syllable || ctx.syllable_count <= 4 ||
      ctx.all_initials || ctx.has_dangling_initial)
    return false;
  // Past 9 syllables a tail that can still grow no longer unsettles the key.
  return ctx.syllable_count > 9 || !key_has_extendable_tail_cached(ctx, ctx.lookup_key, ctx.syllable_count);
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
