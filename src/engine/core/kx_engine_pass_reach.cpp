/*
 * Fills the record of engine parts from one engine state and makes the handles that read that same
 * state. Most handles are built from the state itself; the ranking and page services are built
 * from the record, so they also carry its part pointers.
 */
#include "engine/core/kx_engine_pass_reach.h"

#include "engine/core/kx_engine_key_reading.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_path_evidence.h"
#include "engine/core/kx_engine_rank_evidence.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_path_memory.h"
#include "engine/core/kx_engine_segment_search_services.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_bonuses.h"

namespace kx {

// Takes addresses only, so later changes to the engine show through the record without rebuilding
// it. A part added to the header needs its line here too: left out, its pointer stays null while
// attached() still answers true.
TkxPassReach::TkxPassReach(TkxEngineState& e)
    : dictionary(&e.dictionary),
      settings(&e.settings),
      models(&e.models),
      candidates(&e.candidates),
      last_lookup(&e.last_lookup),
      long_search(&e.long_search),
      segment_paths(&e.segment_paths),
      composition(&e.composition),
      short_query(&e.short_query),
      confirmed(&e.confirmed),
      paging(&e.paging),
      left_context(&e.left_context),
      session(&e.session),
      search_budget(&e.search_budget),
      lookup_caches(&e.lookup_caches),
      visible(&e.visible),
      debug(&e.debug),
      short_phrase(&e.short_phrase),
      m_state(&e) {}

// These makers dereference m_state unchecked, so they must not be called on a default record; test
// attached() first where that is possible. Each call returns a new handle by value.
TkxKeyReading TkxPassReach::key_reading() const { return TkxKeyReading(*m_state); }
TkxPathEvidence TkxPassReach::path_evidence() const { return TkxPathEvidence(*m_state); }
TkxSegmentPathMemory TkxPassReach::segment_path_memory() const { return TkxSegmentPathMemory(*m_state); }
TkxLearnedEvidence TkxPassReach::learned_evidence() const { return TkxLearnedEvidence(*m_state); }
TkxRankEvidence TkxPassReach::rank_evidence() const { return TkxRankEvidence(*m_state); }
TkxRankingServices TkxPassReach::ranking_services() const { return TkxRankingServices(*this); }
TkxPageServices TkxPassReach::page_services() const { return TkxPageServices(*this); }
TkxSegmentSearchServices TkxPassReach::segment_search_services() const { return TkxSegmentSearchServices(*m_state); }
TkxTextBonuses TkxPassReach::text_bonuses() const { return TkxTextBonuses(*m_state); }

}  // namespace kx
