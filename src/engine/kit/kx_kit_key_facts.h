#pragma once
// The facts and services of the lookup a build context has set up, as a pass
// of the narrow contract takes them (kx_kit_pass_contract.h): the roads make
// them here and hand them to the pass, which includes the contract alone. See
// the list filters (src/engine/finishing/kx_finishing_list_filters.h) for the
// first family.
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_pass_contract.h"

namespace kx {

// The facts of the lookup ctx has set up; the key's text stays the context's.
inline TkxKeyFacts key_facts(const TkxCandidateBuildContext& ctx) {
  TkxKeyFacts facts;
  facts.lookup_key = ctx.lookup_key;
  facts.syllable_count = ctx.syllable_count;
  facts.multi_syllable = ctx.multi_syllable;
  facts.has_apostrophe = ctx.has_apostrophe;
  facts.has_dangling_initial = ctx.has_dangling_initial;
  facts.all_initials = ctx.all_initials;
  facts.full_pinyin = ctx.reach.key_reading().is_full_pinyin_key(ctx.lookup_key);
  return facts;
}

// The key's facts, its parse, the mode, the budget and the composition of the
// lookup; they
// stay the context's and the engine's.
inline TkxLookupFacts lookup_facts(const TkxCandidateBuildContext& ctx) {
  TkxLookupFacts facts;
  facts.key = key_facts(ctx);
  facts.parse = &ctx.key_syllables;
  facts.mode = &ctx.mode();
  facts.budget = &ctx.search_budget();
  facts.typed = &ctx.composition().m_composition_text;
  return facts;
}

// The services of the engine the lookup runs on.
inline TkxPassServices pass_services(const TkxCandidateBuildContext& ctx) {
  TkxPassServices services;
  services.provider = ctx.provider();
  services.models = &ctx.models();
  services.session = &ctx.session();
  services.reading = ctx.reach.key_reading();
  return services;
}

// The reading of keys and texts of the engine the lookup runs on, alone.
inline TkxKeyReading key_reading(const TkxCandidateBuildContext& ctx) { return ctx.reach.key_reading(); }

}  // namespace kx
