/*
 * Keeps one session's copy of what its engine shows and decides when that copy has been replaced.
 * Engine states enter through store_candidates, which compares them with the stored fields,
 * overwrites those, rebuilds the strip of neighbouring pages and then advances the generation
 * counters. Clicks and background answers come back carrying a generation and are turned away when
 * it no longer matches. The dirty flag tells the drawing side that the copy has moved on, and the
 * caret fields let it notice that only the position did.
 */
#include "host/kx_host_session.h"

#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_intf.h"
#include "host/kx_candidate_placement.h"
#include "host/kx_engine_host.h"
#include "host/kx_tab_settler.h"
#include "platform/kx_clock.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {

// With owned_engine given, config supplies only the debug flag kept below; the engine retains
// whatever configuration it came with. The owner's models are attached to either kind of engine,
// and a null owner skips that whole step, leaving the window factory and click poster unset.
TkxHostSession::TkxHostSession(TkxEngineHost* owner, const std::u16string& session_id, std::uint64_t instance_id,
                               const TkxEngineConfig& config, bool defer_optional_dictionary_models,
                               std::unique_ptr<TkxEngine> owned_engine)
    : m_owner(owner), m_session_id(session_id), m_instance_id(instance_id) {
  m_last_activity_tick = current_clock().now_ms();
  m_engine = owned_engine ? std::move(owned_engine)
                          : std::make_unique<TkxEngine>(candidate_pipeline(), config, defer_optional_dictionary_models,
                                                        true, nullptr);
  if (m_owner) {
    if (m_owner->m_long_local_repair) m_engine->set_long_local_repair(m_owner->m_long_local_repair);
    if (m_owner->m_char_lm) m_engine->set_char_lm(m_owner->m_char_lm, true, true);
    m_engine->set_page_model_deferred(m_owner->page_models_deferred());
    m_candidate_window_factory = m_owner->m_candidate_window_factory;
    m_post_candidate_click = m_owner->m_post_candidate_click;
  }
  m_last_candidate_debug_mode = config.debug_mode;
}

TkxHostSession::~TkxHostSession() {
  // The window may call back into the engine while it goes away.
  m_candidate_window.reset();
  // Both resets run in the destructor body, before any member is destroyed, so a callback from the
  // closing window still finds the session's other fields alive.
  m_engine.reset();
}

void TkxHostSession::touch() { m_last_activity_tick = current_clock().now_ms(); }

void TkxHostSession::reactivate() {
  touch();
  m_release_requested = false;
}

// Only raises a flag; engine and candidates stay in place. While it is set, clicks and worker
// answers are refused, until reactivate or adopt_session_id clears it.
void TkxHostSession::request_release() {
  touch();
  m_release_requested = true;
}

// The instance id stays the same, so worker tasks already queued for this object still match after
// the rename, while a ref taken under the old id no longer compares equal.
void TkxHostSession::adopt_session_id(const std::u16string& session_id) {
  m_session_id = session_id;
  touch();
  m_release_requested = false;
}

TkxEngineShownState read_engine_shown_state(TkxEngine& engine) {
  TkxEngineShownState shown;
  shown.candidates = engine.get_candidates();
  shown.completion = engine.get_one_key_completion();
  shown.page_index = engine.get_page_index();
  shown.page_count = engine.get_page_count();
  shown.selected_index = engine.get_selected_index();
  shown.composition = engine.get_composition_text();
  return shown;
}

// Two degrees of change are told apart. If only the completion differs, the candidate generation
// moves, say from 7 to 8, but the selection generation stays, so a click on the unchanged rows is
// still accepted. A change of rows, paging, preedit or raw input moves both. An identical state
// moves neither and leaves the dirty flag as it was.
void TkxHostSession::store_candidates(const TkxCandidateList& candidates, std::int32_t page_index,
                                      std::int32_t page_count, std::int32_t selected_index,
                                      const std::u16string& preedit_text,
                                      const TkxOneKeyCompletion& one_key_completion) {
  // Taken before the rebuild below replaces the strip; the row count is compared afterwards.
  const std::size_t previous_strip_rows = m_candidate_pages.size();
  const bool preedit_changed = preedit_text != m_preedit_text;

  // These four values are not among the arguments and are read from the engine here, so the caller
  // must hold the engine lock for this call too. Without an engine they fall back to the same
  // defaults clear_candidates sets.
  const bool engine_quick_input = m_engine && m_engine->quick_input_active();
  const std::u16string engine_selection_keys =
      m_engine ? m_engine->candidate_selection_keys() : std::u16string(kx_default_candidate_selection_keys);
  const std::u16string engine_raw_input = m_engine ? m_engine->raw_input_candidate() : std::u16string();
  const bool engine_raw_selected = m_engine && m_engine->raw_input_selected();

  // Must be worked out before the assignments below, which would make every comparison come out
  // equal.
  const bool page_changed =
      !(page_index == m_page_index && page_count == m_page_count && selected_index == m_selected_index &&
        !preedit_changed && engine_quick_input == m_quick_input_active &&
        engine_selection_keys == m_candidate_selection_keys && engine_raw_input == m_raw_input_candidate &&
        engine_raw_selected == m_raw_input_selected && candidate_lists_equal(m_candidates, candidates));
  const bool content_changed = page_changed || !one_key_completions_equal(m_one_key_completion, one_key_completion);

  m_candidates = candidates;
  m_one_key_completion = one_key_completion;
  m_page_index = page_index;
  m_page_count = page_count;
  m_selected_index = selected_index;
  m_preedit_text = preedit_text;
  m_quick_input_active = engine_quick_input;
  m_candidate_selection_keys = engine_selection_keys;
  m_raw_input_candidate = engine_raw_input;
  m_raw_input_selected = engine_raw_selected;
  // The debug context is refreshed on every call but takes no part in the comparison, so a change
  // in it alone does not mark the candidates dirty.
  if (m_engine) {
    m_debug_context = m_engine->get_ranking_left_context(m_debug_context_source, m_debug_context_reported);
  } else {
    m_debug_context.clear();
    m_debug_context_source = lcs_none;
    m_debug_context_reported = false;
  }

  // Needs the fields stored above: the viewport is computed from the new page index and count, and
  // the current page's row is copied from m_candidates. A changed preedit starts the viewport
  // afresh.
  rebuild_candidate_pages(preedit_changed);

  // The strip can gain or lose rows while the current page stays the same, for example when it
  // expands from none to three; clicks made on the old layout must then be refused.
  const bool selection_changed = page_changed || m_candidate_pages.size() != previous_strip_rows;
  if (selection_changed) ++m_candidate_selection_generation;
  if (content_changed || selection_changed) {
    ++m_candidate_generation;
    m_candidate_dirty = true;
    // A new candidate state: offer its rerank, else its neural completion;
    // a page that waits for its models is settled once it is final.
    if (m_owner != nullptr && m_owner->m_tab_settler && m_page_work_generation == 0)
      m_owner->m_tab_settler->settle(*this);
  }
}

// The strip is all or nothing: either every row of the viewport is filled or the list is left
// empty. The engine's expanded flag ends up true only for a strip of at least two rows.
void TkxHostSession::rebuild_candidate_pages(bool reset) {
  if (!m_engine) {
    m_candidate_viewport = {};
    m_candidate_pages.clear();
    return;
  }
  // Reads the engine's expanded flag, so it has to come before the line below that switches the
  // flag off.
  update_candidate_viewport(m_candidate_viewport, m_engine->config().candidate_expand_on_paging, reset, m_page_index,
                            m_page_count, m_engine->candidate_paging_expanded());
  m_candidate_pages.clear();
  // Switched off up front so that both early returns leave the engine unexpanded.
  m_engine->set_candidate_paging_expanded(false);
  if (!m_candidate_viewport.expanded) return;

  // With first_page 2 and row_count 3 the rows are pages 2, 3 and 4; if page 3 is current, its row
  // comes from the stored list and the other two from engine snapshots.
  for (std::int32_t i = 0; i < m_candidate_viewport.row_count; ++i) {
    const std::int32_t page = m_candidate_viewport.first_page + i;
    TkxCandidatePage row;
    row.page_index = page;
    row.candidates = page == m_page_index ? m_candidates : m_engine->get_candidate_page_snapshot(page);
    if (row.candidates.empty()) {
      // A strip with a hole would name rows the engine cannot select.
      m_candidate_pages.clear();
      return;
    }
    m_candidate_pages.push_back(std::move(row));
  }
  m_engine->set_candidate_paging_expanded(m_candidate_pages.size() > 1);
}

// Both generations advance even when nothing was stored, so clicks and worker answers made for the
// earlier state no longer match.
void TkxHostSession::clear_candidates() {
  m_click.clear();
  m_page_work_generation = 0;
  forget_input_start();
  m_candidates.clear();
  m_candidate_pages.clear();
  m_candidate_viewport = {};
  if (m_engine) m_engine->set_candidate_paging_expanded(false);
  m_one_key_completion = {};
  m_page_index = 0;
  m_page_count = 0;
  m_selected_index = 0;
  m_preedit_text.clear();
  m_quick_input_active = false;
  m_candidate_selection_keys = kx_default_candidate_selection_keys;
  m_raw_input_candidate.clear();
  m_raw_input_selected = false;
  ++m_candidate_generation;
  ++m_candidate_selection_generation;
  m_candidate_dirty = true;
}

// A raw input row or a completion is enough by itself, even when the candidate list is empty.
bool TkxHostSession::has_candidates() const {
  return !m_candidates.empty() || !m_raw_input_candidate.empty() || !m_one_key_completion.text.empty();
}

// A click passes three tests: its generation is current, its row exists in the stored copy, and
// the engine still holds the same page. Only then is the engine asked to activate the row, and the
// stored fields change only after it agrees.
bool TkxHostSession::prepare_candidate_selection(std::int32_t page_index, std::int32_t candidate_index,
                                                 std::uint64_t generation) {
  if (generation != m_candidate_selection_generation || m_release_requested || !m_engine) return false;

  const TkxCandidateList* seen = nullptr;
  if (page_index == m_page_index) {
    seen = &m_candidates;
  } else {
    for (const TkxCandidatePage& row : m_candidate_pages)
      if (row.page_index == page_index) seen = &row.candidates;
  }
  if (!seen) return false;

  // Index -1 on page 0 stands for the raw input row, accepted only while the stored text equals
  // the engine's. Other rows must lie within the list, so five candidates allow 0 to 4.
  const bool raw_input_row = candidate_index == -1 && page_index == 0 && !m_raw_input_candidate.empty() &&
                             m_raw_input_candidate == m_engine->raw_input_candidate();
  if (!raw_input_row && (candidate_index < 0 || candidate_index >= static_cast<std::int32_t>(seen->size())))
    return false;

  // The stored copy may lag behind the engine, and activating by index would then pick a different
  // word; comparing the whole page rules that out.
  TkxCandidateList snapshot = m_engine->get_candidate_page_snapshot(page_index);
  if (!candidate_lists_equal(snapshot, *seen)) return false;

  const bool activated = raw_input_row ? m_engine->activate_raw_input_candidate()
                                       : m_engine->activate_candidate_page(page_index, candidate_index);
  if (!activated) return false;

  m_candidates = std::move(snapshot);
  m_page_index = page_index;
  m_selected_index = m_engine->get_selected_index();
  m_raw_input_selected = m_engine->raw_input_selected();
  m_candidate_dirty = true;
  ++m_candidate_generation;
  // Moving this counter makes a second click sent with the old generation fail.
  ++m_candidate_selection_generation;
  // The viewport is kept rather than reset, since the preedit has not changed; the new page index
  // must already be stored.
  rebuild_candidate_pages(false);
  return true;
}

// If a task made for generation 12 is applied, the counter becomes 13, so a second answer for 12
// is dropped. The selection generation stays put because only the completion is read again, not
// the rows. On refusal new_generation still reports the current value.
bool TkxHostSession::apply_worker_answer(std::uint64_t session_instance_id, std::uint64_t candidate_generation,
                                         const std::function<bool(TkxEngine&)>& apply, std::uint64_t& new_generation) {
  new_generation = m_candidate_generation;
  if (session_instance_id != m_instance_id || candidate_generation != m_candidate_generation || m_release_requested ||
      !m_engine)
    return false;
  if (!apply(*m_engine)) return false;
  m_one_key_completion = m_engine->get_one_key_completion();
  new_generation = ++m_candidate_generation;
  m_candidate_dirty = true;
  return true;
}

// The lambda captures by reference, which holds because apply_worker_answer calls it before
// returning and does not keep it.
bool TkxHostSession::apply_one_key_rerank(const TkxOneKeyRerankTask& task, std::int32_t chosen,
                                          std::uint64_t& new_generation) {
  return apply_worker_answer(
      task.session_instance_id, task.candidate_generation,
      [&](TkxEngine& engine) { return engine.apply_one_key_rerank(task.request, chosen); }, new_generation);
}

bool TkxHostSession::apply_long_neural_completion(const TkxLocalCompletionTask& task,
                                                  const TkxLongNeuralCompletionResult& completion_result,
                                                  std::uint64_t& new_generation) {
  return apply_worker_answer(
      task.session_instance_id, task.candidate_generation,
      [&](TkxEngine& engine) { return engine.apply_long_neural_completion(task.request, completion_result); },
      new_generation);
}

void TkxHostSession::update_config(const TkxEngineConfig& config) {
  if (m_engine) {
    const TkxEngineConfig& current = m_engine->config();
    // Compared before the engine takes the new configuration, since current can refer to the
    // engine's own copy.
    const bool layout_changed = current.candidate_expand_on_paging != config.candidate_expand_on_paging ||
                                current.candidate_page_size != config.candidate_page_size;
    m_engine->update_config(config);
    // A different page size or expansion setting invalidates the strip and the row positions, so
    // both counters move and earlier clicks are refused. The stored current page itself is kept.
    if (layout_changed) {
      m_candidate_viewport = {};
      m_candidate_pages.clear();
      ++m_candidate_generation;
      ++m_candidate_selection_generation;
    }
  }
  // This runs on pipe threads, and windows belong to the main thread: the
  // next fill there takes the new appearance from the engine's configuration.
  if (m_candidate_window) m_candidate_dirty = true;
}

void TkxHostSession::set_caret(TkxPoint point, bool has_caret, std::int32_t line_height, bool terminal_like_target,
                               bool comless_target) {
  m_last_caret = point;
  m_has_caret = has_caret;
  m_caret_line_height = line_height;
  m_terminal_like_target = terminal_like_target;
  m_comless_target = comless_target;
}

// The anchor keeps state between calls; forget_input_start returns it to its initial value, and
// clear_candidates does so whenever the list is dropped.
TkxPoint TkxHostSession::anchor_at_input_start(TkxPoint point, std::int32_t line_height,
                                               std::int32_t input_start_offset, bool input_start_valid) {
  return m_input_start_anchor.resolve(point, line_height, input_start_offset, input_start_valid);
}

void TkxHostSession::forget_input_start() { m_input_start_anchor = {}; }

// Compares the report with what set_caret last stored, so ask before calling set_caret with the
// same values; afterwards only the dirty flag could still answer true.
bool TkxHostSession::needs_candidate_refresh(TkxPoint point, bool has_caret, std::int32_t line_height,
                                             bool terminal_like_target, bool comless_target) const {
  return m_candidate_dirty || point != m_last_caret || has_caret != m_has_caret || line_height != m_caret_line_height ||
         terminal_like_target != m_terminal_like_target || comless_target != m_comless_target;
}

}  // namespace kx
