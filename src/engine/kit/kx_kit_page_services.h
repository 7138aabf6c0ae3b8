#pragma once
// The engine's handles of the lookup a build context has set up, for the kit
// helpers and page passes that still start from the context: the ranking
// services (TkxRankingServices), the page services (TkxPageServices), the
// segment builder's services (TkxSegmentSearchServices), the bonuses of a text
// (TkxTextBonuses) and the configuration the lookup runs under. Like the makers of kx_kit_key_facts.h
// and kx_kit_path_services.h, they are the context's only way to the engine
// such a helper takes.
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_search_services.h"
#include "engine/core/kx_engine_text_bonuses.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

inline TkxRankingServices ranking_services(const TkxCandidateBuildContext& ctx) { return ctx.reach.ranking_services(); }

inline TkxPageServices page_services(const TkxCandidateBuildContext& ctx) { return ctx.reach.page_services(); }

// What the segment-candidate builder and its path search read of the engine.
inline TkxSegmentSearchServices segment_search_services(const TkxCandidateBuildContext& ctx) {
  return ctx.reach.segment_search_services();
}

// What the context and the session give a candidate's text.
inline TkxTextBonuses text_bonuses(const TkxCandidateBuildContext& ctx) { return ctx.reach.text_bonuses(); }

// The lookup's memos (entries by key, feature verdicts, path structures).
inline TkxLookupCacheState& lookup_memos(const TkxCandidateBuildContext& ctx) { return ctx.lookup_caches(); }

// What debug mode captures of the lookups (the recall target and its stages).
inline TkxDebugCaptureState& debug_capture(const TkxCandidateBuildContext& ctx) { return ctx.debug(); }

// The configuration the lookup runs under.
inline const TkxEngineConfig& lookup_mode(const TkxCandidateBuildContext& ctx) { return ctx.mode(); }

}  // namespace kx
