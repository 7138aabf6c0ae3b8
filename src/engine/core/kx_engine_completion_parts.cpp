#include "engine/core/kx_engine_completion_parts.h"

#include "engine/core/kx_engine_address_input.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {

TkxCompletionParts::TkxCompletionParts(TkxEngineState& e)
    : settings(e.settings),
      dictionary(e.dictionary),
      models(e.models),
      local_repair(e.local_repair),
      composition(e.composition),
      wubi(e.wubi),
      raw_input(e.raw_input),
      candidates(e.candidates),
      paging(e.paging),
      visible(e.visible),
      completion(e.completion),
      short_phrase(e.short_phrase),
      left_context(e.left_context),
      session(e.session),
      pending_commit(e.pending_commit),
      confirmed(e.confirmed),
      last_lookup(e.last_lookup),
      m_quick_input(e.m_quick_input),
      m_engine(&e) {}

TkxKeyReading TkxCompletionParts::reading() const { return TkxKeyReading(*m_engine); }

TkxPathEvidence TkxCompletionParts::path_evidence() const { return TkxPathEvidence(*m_engine); }

TkxSegmentPathMemory TkxCompletionParts::path_memory() const { return TkxSegmentPathMemory(*m_engine); }

void TkxCompletionParts::clear_one_key_completion() const { kx::clear_one_key_completion(*m_engine); }

bool TkxCompletionParts::try_custom_phrase_completion() const { return kx::try_custom_phrase_completion(*m_engine); }

void TkxCompletionParts::record_completion_accept_feedback(const std::u16string& key,
                                                           const std::u16string& text) const {
  kx::record_completion_accept_feedback(*m_engine, key, text);
}

bool TkxCompletionParts::completion_matches_first_page_top(const TkxOneKeyCompletion& completion) const {
  return kx::completion_matches_first_page_top(*m_engine, completion);
}

bool TkxCompletionParts::refresh_wubi_completion() const { return kx::refresh_wubi_completion(*m_engine); }

bool TkxCompletionParts::refresh_address_completion() const { return kx::refresh_address_completion(*m_engine); }

void TkxCompletionParts::set_pending_commit(const TkxPendingCommitArgs& args) const {
  kx::set_pending_commit(*m_engine, args);
}

std::int32_t TkxCompletionParts::effective_page_size() const { return kx::effective_page_size(*m_engine); }

bool TkxCompletionParts::visible_cache_matches(std::int32_t page_size) const {
  return kx::visible_cache_matches(*m_engine, page_size);
}

std::u16string TkxCompletionParts::one_key_completion_left_context() const {
  return kx::one_key_completion_left_context(*m_engine);
}

TkxPinyinParseResult TkxCompletionParts::split_query_syllables(const std::u16string& key,
                                                               bool prefer_zero_initial) const {
  return kx::split_query_syllables(*m_engine, key, prefer_zero_initial);
}

std::int32_t TkxCompletionParts::count_text_units(const std::u16string& text) const {
  return kx::count_text_units(*m_engine, text);
}

std::u16string TkxCompletionParts::get_candidate_segment_path(const TkxCandidate& candidate, std::int32_t index) const {
  return kx::get_candidate_segment_path(*m_engine, candidate, index);
}

void TkxCompletionParts::remember_candidate_segment_path(const std::u16string& text, const std::u16string& comment,
                                                         const std::u16string& path, std::int32_t score) const {
  kx::remember_candidate_segment_path(*m_engine, text, comment, path, score);
}

std::u16string TkxCompletionParts::resolve_short_phrase_tab_text(const std::u16string& text) const {
  return kx::resolve_short_phrase_tab_text(*m_engine, text);
}

std::u16string TkxCompletionParts::resolve_short_phrase_tab_second(const std::u16string& text,
                                                                   std::u16string& path) const {
  return kx::resolve_short_phrase_tab_second(*m_engine, text, path);
}

bool TkxCompletionParts::get_char_lm_scores_cached(const TkxStringArray& texts, TkxIntArray& scores, std::int32_t kind,
                                                   const std::u16string& context) const {
  return kx::get_char_lm_scores_cached(*m_engine, texts, scores, kind, context);
}

}  // namespace kx
