#include "engine/roads/kx_roads_page_assembly.h"

#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_state.h"
#include "engine/display/kx_display_evidence.h"
#include "engine/page/kx_page_admission.h"
#include "engine/page/kx_page_apostrophe_top.h"
#include "engine/page/kx_page_char_lm.h"
#include "engine/page/kx_page_forced_top.h"
#include "engine/page/kx_page_local_repair.h"
#include "engine/page/kx_page_long_pool_step.h"
#include "engine/page/kx_page_path_consistency.h"
#include "engine/page/kx_page_preferred_exact.h"
#include "engine/page/kx_page_protection.h"
#include "engine/page/kx_page_short_phrase.h"
#include "engine/page/kx_page_top_guards.h"
#include "engine/page/kx_page_window.h"

namespace kx {
namespace {

void clamp_selection(TkxEngineState& e, TkxDisplayStageContext&) { clamp_page_selection(e); }

// The page goes into the visible cache, also when it is empty: the next read
// of the same lookup and page is served from there.
void store_page(TkxEngineState& e, TkxDisplayStageContext& frame) {
  // No pass may leave an entry without text on the page; the window admits
  // none, and what a later pass made is dropped here before the user sees it.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < frame.page.size(); ++i) {
    if (trim(frame.page[i].text).empty()) continue;
    if (kept != i) {
      frame.page[kept] = std::move(frame.page[i]);
      if (i < frame.page_sources.size()) frame.page_sources[kept] = frame.page_sources[i];
    }
    ++kept;
  }
  frame.page.resize(kept);
  frame.page_sources.resize(kept, -1);
  store_visible_candidates_cache(e, frame.page, frame.page_sources, frame.page_size);
}

void mark_page(TkxEngineState& e, TkxDisplayStageContext& frame) { mark_display_stage(e, frame, u"page"); }

// The visible re-rankers: the model passes over the first page, in order.
// A pass that changed the page sets the flag the pool write-back reads.
void char_lm_short_rerank(TkxEngineState& e, TkxDisplayStageContext& frame) {
  if (e.paging.m_page_index != 0 || e.paging.m_candidate_navigation_started || frame.syllable_count < 2 ||
      frame.syllable_count > 4 || display_fuzzy_rules_active(e))
    return;
  frame.page_changed = false;
  if (apply_char_lm_short_rerank(e, frame.page, frame.page_sources, page_pass_left_context(e), frame.query_key,
                                 frame.page_size))
    frame.page_changed = true;
}

void char_lm_long_top(TkxEngineState& e, TkxDisplayStageContext& frame) {
  if (apply_char_lm_long_top(e, frame.page, frame.page_sources, frame.syllable_count, frame.page_size))
    frame.page_changed = true;
}

void local_repair(TkxEngineState& e, TkxDisplayStageContext& frame) {
  apply_visible_local_repair(e, frame.page, frame.page_sources, frame.syllable_count);
}

void short_phrase(TkxEngineState& e, TkxDisplayStageContext& frame) {
  if (apply_short_phrase_promotion(e, frame.page, frame.page_sources, frame.query_key, frame.query_parse,
                                   frame.page_size))
    frame.page_changed = true;
}

void mixed_abbreviations(TkxEngineState& e, TkxDisplayStageContext& frame) {
  if (promote_mixed_abbreviation_words(e, frame.page, frame.page_sources, frame.page_size)) frame.page_changed = true;
}

// A page step changes the frame and never ends the assembly.
template <void (*step)(TkxEngineState&, TkxDisplayStageContext&)>
bool page_step(TkxEngineState& e, TkxDisplayStageContext& frame) {
  step(e, frame);
  return false;
}

// In the order they run. The steps on m_candidates come before the window;
// the others work on the page and its source indices.
constexpr TkxPageStep kx_page_steps[] = {
    {"protectedpairtop", page_step<remember_protected_pair_top>},
    {"shortexacttexts", page_step<collect_short_exact_complete_texts>},
    {"exactfull", page_step<front_load_exact_full_candidates>},
    {"partialpaths", page_step<clear_mismatched_partial_paths>},
    {"shortexactorder", page_step<restore_short_exact_complete_order>},
    {"restorepairtop", page_step<restore_protected_pair_top>},
    {"clampselection", page_step<clamp_selection>},
    {"window", page_step<fill_page_window>},
    {"forcedtop", page_step<place_forced_visible_top>},
    {"pagepartialpaths", page_step<clear_mismatched_page_partial_paths>},
    {"dropunsupported", page_step<drop_unsupported_page_candidates>},
    {"reduplicated", page_step<front_load_reduplicated_candidates>},
    {"forcedtopagain", page_step<place_forced_visible_top>},
    {"dedupe", page_step<dedupe_page_candidates>},
    {"apostrophetop", page_step<ensure_apostrophe_split_top>},
    {"preferredexact", page_step<promote_preferred_exact_over_top>},
    {"longpool", page_step<run_long_pool_page_step>},
    {"pairevidencetop", page_step<promote_pair_evidence_four_char_top>},
    {"restorepairtoppage", page_step<restore_protected_pair_top_on_page>},
    {"charlmshort", page_step<char_lm_short_rerank>},
    {"charlmlong", page_step<char_lm_long_top>},
    {"localrepair", page_step<local_repair>},
    {"shortphrase", page_step<short_phrase>},
    {"mixedabbrev", page_step<mixed_abbreviations>},
    {"writeback", page_step<write_back_page_top>},
    {"store", page_step<store_page>},
    {"page", page_step<mark_page>},
};

}  // namespace

const TkxPageStep* page_steps(std::size_t& count) {
  count = std::size(kx_page_steps);
  return kx_page_steps;
}

void assemble_visible_page(TkxEngineState& e, TkxDisplayStageContext& frame) {
  run_road_rows(kx_page_steps, std::size(kx_page_steps), frame.trace, e, frame);
}

}  // namespace kx
