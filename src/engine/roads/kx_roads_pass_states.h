#pragma once
// What the passes keep across keys for one engine: the programs' pipeline
// makes one TkxPassStates with each engine (make_pass_states), the engine's
// state owns it and tells it its events. Each member is a struct declared
// beside its pass, with a handler for each event it must not survive; a road
// hands a pass its member beside the services.
#include "engine/completion/kx_completion_tab_bases.h"
#include "engine/core/kx_engine_pipeline_intf.h"
#include "engine/page/kx_page_char_lm.h"
#include "engine/page/kx_page_word_sentence.h"
#include "engine/solvers/kx_solvers_long_pool_record.h"

namespace kx {

struct TkxPassStates final : IkxPassStates {
  TkxSingleCharLmMemo single_char_lm;
  TkxTabBaseMemory tab_bases;
  TkxWordSentenceGrams word_sentence_grams;
  TkxLongPoolTransitions long_pool_transitions;

  // Calls visit(member) for every member.
  template <class F>
  void for_each_state(F&& visit) {
    visit(single_char_lm);
    visit(tab_bases);
    visit(word_sentence_grams);
    visit(long_pool_transitions);
  }
  void on_event(TkxStateEvent event) override;
  // A deferred page puts back the one-key completion's memory: the page's
  // own memos answer by their keys alone, whatever a first page left in them.
  std::unique_ptr<IkxPassStates> copy_page_states() const override;
  void swap_page_states(IkxPassStates& other) override;
};

// The pass states of the engine; an engine made with a pipeline whose passes
// keep none gets them here, at its first lookup or page.
TkxPassStates& pass_states(TkxEngineState& e);

}  // namespace kx
