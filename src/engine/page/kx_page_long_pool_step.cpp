#include "engine/page/kx_page_long_pool_step.h"

#include "engine/core/kx_engine_state.h"
#include "engine/page/kx_page_long_top.h"
#include "engine/solvers/kx_solvers_long_final_ranker.h"
#include "engine/solvers/kx_solvers_long_pool.h"

namespace kx {

void run_long_pool_page_step(TkxEngineState& e, TkxPageFrame& frame) {
  e.long_search.m_char_lm_long_pool.clear();
  e.long_search.m_char_lm_long_pool_ranks.clear();
  e.long_search.m_char_lm_long_pool_evidence.clear();
  // A long key with an exact entry for the whole of it keeps its page.
  if (frame.syllable_count <= 4 || frame.exact_full_candidates.empty()) {
    promote_transition_backed_long_top(e, frame);
    order_full_length_top_by_char_lm(e, frame);
    rank_long_final_candidates(e, frame.page, frame.page_sources, false, u"", u"");
    apply_long_complete_candidate_pool(e, frame.page, frame.page_sources, frame.query_key, frame.query_parse,
                                       frame.syllable_count);
  }
  mark_display_stage(e, frame, u"longpool");
}

}  // namespace kx
