/*
 * Reworks a frame's page through calls that each start from the page and source indices the one
 * before left, so their order decides the result.
 */
#include "engine/page/kx_page_long_pool_step.h"

#include "engine/page/kx_page_long_top.h"
#include "engine/solvers/kx_solvers_long_final_ranker.h"
#include "engine/solvers/kx_solvers_long_pool.h"

namespace kx {

void run_long_pool_page_step(const TkxPageServices& page, const TkxLongSearchServices& searches, TkxPageFrame& frame,
                             TkxLongPoolTransitions* transitions) {
  // Done ahead of the test, so a key that skips the block leaves no earlier pool behind either.
  page.clear_long_pool();
  // A long key with an exact entry for the whole of it keeps its page.
  if (frame.syllable_count <= 4 || frame.exact_full_candidates.empty()) {
    promote_transition_backed_long_top(page, frame);
    order_full_length_top_by_char_lm(page, frame);
    rank_long_final_candidates(searches, frame.page, frame.page_sources, false, u"", u"");
    apply_long_complete_candidate_pool(searches, frame.page, frame.page_sources, frame.query_key, frame.query_parse,
                                       frame.syllable_count, transitions);
  }
  mark_display_stage(page, frame, u"longpool");
}

}  // namespace kx
