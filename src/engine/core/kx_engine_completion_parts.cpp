/*
 * Gives completion code one object to work with in place of the whole engine state. The
 * constructor gathers the parts from a TkxPassReach, and the methods pass their arguments on to
 * free functions of namespace kx, together with the state the reach points to. No method here
 * decides anything itself, so a change in behaviour belongs in the free functions.
 */
#include "engine/core/kx_engine_completion_parts.h"

#include "engine/core/kx_engine_address_input.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {

// The parts come from two places: some straight from m_state, others through the reach's own
// pointers, such as composition, candidates and session. None is checked for null, so m_state and
// each of those pointers must be set before this runs. The forwarding methods below hand over
// *m_state itself, not the parts bound through the other pointers.
TkxCompletionParts::TkxCompletionParts(const TkxPassReach& reach)
    : settings(reach.m_state->settings),
      dictionary(reach.m_state->dictionary),
      models(reach.m_state->models),
      local_repair(reach.m_state->local_repair),
      composition(*reach.composition),
      wubi(reach.m_state->wubi),
      raw_input(reach.m_state->raw_input),
      candidates(*reach.candidates),
      paging(*reach.paging),
      visible(*reach.visible),
      completion(reach.m_state->completion),
      short_phrase(*reach.short_phrase),
      left_context(*reach.left_context),
      session(*reach.session),
      pending_commit(reach.m_state->pending_commit),
      confirmed(*reach.confirmed),
      last_lookup(*reach.last_lookup),
      m_quick_input(reach.m_state->m_quick_input),
      m_reach(reach) {}

// Built anew at each call from the whole state, as are the two helpers that follow.
TkxKeyReading TkxCompletionParts::reading() const { return TkxKeyReading(*m_reach.m_state); }

TkxPathEvidence TkxCompletionParts::path_evidence() const { return TkxPathEvidence(*m_reach.m_state); }

TkxSegmentPathMemory TkxCompletionParts::path_memory() const { return TkxSegmentPathMemory(*m_reach.m_state); }

// The kx:: is needed here and in the other forwarders of the same name: inside the class the bare
// name finds the method itself and hides the free function. Being const does not stop the method
// from changing the engine, since const covers this object and not the state behind the pointer.
void TkxCompletionParts::clear_one_key_completion() const { kx::clear_one_key_completion(*m_reach.m_state); }

bool TkxCompletionParts::try_custom_phrase_completion() const {
  return kx::try_custom_phrase_completion(*m_reach.m_state);
}

void TkxCompletionParts::record_completion_accept_feedback(const std::u16string& key,
                                                           const std::u16string& text) const {
  kx::record_completion_accept_feedback(*m_reach.m_state, key, text);
}

bool TkxCompletionParts::completion_matches_first_page_top(const TkxOneKeyCompletion& completion) const {
  return kx::completion_matches_first_page_top(*m_reach.m_state, completion);
}

bool TkxCompletionParts::refresh_wubi_completion() const { return kx::refresh_wubi_completion(*m_reach.m_state); }

bool TkxCompletionParts::refresh_address_completion() const { return kx::refresh_address_completion(*m_reach.m_state); }

// Also const, yet it leaves in the engine state the commit that commit_text later hands out.
void TkxCompletionParts::set_pending_commit(const TkxPendingCommitArgs& args) const {
  kx::set_pending_commit(*m_reach.m_state, args);
}

std::int32_t TkxCompletionParts::effective_page_size() const { return kx::effective_page_size(*m_reach.m_state); }

// The page size is the caller's to supply; it is not taken from effective_page_size here.
bool TkxCompletionParts::visible_cache_matches(std::int32_t page_size) const {
  return kx::visible_cache_matches(*m_reach.m_state, page_size);
}

std::u16string TkxCompletionParts::one_key_completion_left_context() const {
  return kx::one_key_completion_left_context(*m_reach.m_state);
}

TkxPinyinParseResult TkxCompletionParts::split_query_syllables(const std::u16string& key,
                                                               bool prefer_zero_initial) const {
  return kx::split_query_syllables(*m_reach.m_state, key, prefer_zero_initial);
}

std::int32_t TkxCompletionParts::count_text_units(const std::u16string& text) const {
  return kx::count_text_units(*m_reach.m_state, text);
}

std::u16string TkxCompletionParts::get_candidate_segment_path(const TkxCandidate& candidate, std::int32_t index) const {
  return kx::get_candidate_segment_path(*m_reach.m_state, candidate, index);
}

void TkxCompletionParts::remember_candidate_segment_path(const std::u16string& text, const std::u16string& comment,
                                                         const std::u16string& path, std::int32_t score) const {
  kx::remember_candidate_segment_path(*m_reach.m_state, text, comment, path, score);
}

std::u16string TkxCompletionParts::resolve_short_phrase_tab_text(const std::u16string& text) const {
  return kx::resolve_short_phrase_tab_text(*m_reach.m_state, text);
}

// The result has two parts, the returned text and the path written through the reference. The path
// is not cleared here, so whatever it holds on entry reaches the free function.
std::u16string TkxCompletionParts::resolve_short_phrase_tab_second(const std::u16string& text,
                                                                   std::u16string& path) const {
  return kx::resolve_short_phrase_tab_second(*m_reach.m_state, text, path);
}

// The scores come back through the reference, and the bool is returned just as the free function
// gives it.
bool TkxCompletionParts::get_char_lm_scores_cached(const TkxStringArray& texts, TkxIntArray& scores, std::int32_t kind,
                                                   const std::u16string& context) const {
  return kx::get_char_lm_scores_cached(*m_reach.m_state, texts, scores, kind, context);
}

}  // namespace kx
