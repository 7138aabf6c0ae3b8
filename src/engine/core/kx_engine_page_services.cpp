#include "engine/core/kx_engine_page_services.h"

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {

TkxPageServices::TkxPageServices(TkxEngineState& e)
    : TkxRankingServices(e),
      models(e.models),
      long_search(e.long_search),
      candidates(e.candidates),
      wubi(e.wubi),
      quick_input(e.m_quick_input),
      local_repair(e.local_repair),
      short_phrase(e.short_phrase),
      m_page_engine(&e) {}

std::int32_t TkxPageServices::effective_page_size() const { return kx::effective_page_size(*m_page_engine); }

std::int32_t TkxPageServices::candidate_lookup_limit() const { return kx::candidate_lookup_limit(*m_page_engine); }

std::int32_t TkxPageServices::raw_candidate_lookup_limit() const {
  return kx::raw_candidate_lookup_limit(*m_page_engine);
}

bool TkxPageServices::composition_is_single_full_syllable() const {
  return kx::composition_is_single_full_syllable(*m_page_engine);
}

std::u16string TkxPageServices::visible_pool_cache_key(std::int32_t page_size) const {
  return kx::visible_pool_cache_key(*m_page_engine, page_size);
}

std::uint64_t TkxPageServices::candidate_list_signature() const { return kx::candidate_list_signature(*m_page_engine); }

bool TkxPageServices::long_visible_pool_cache_matches(std::int32_t page_size) const {
  return kx::long_visible_pool_cache_matches(*m_page_engine, page_size);
}

std::u16string TkxPageServices::variant_candidate_dedup_key(const TkxCandidate& candidate,
                                                            const std::u16string& comment) const {
  return kx::variant_candidate_dedup_key(*m_page_engine, candidate, comment);
}

void TkxPageServices::place_candidate_on_page_and_pool(TkxCandidateList& page, TkxIntArray& sources,
                                                       const TkxCandidate& candidate, std::int32_t source_index,
                                                       std::int32_t page_size, std::int32_t exact_length_units,
                                                       std::int32_t position) const {
  kx::place_candidate_on_page_and_pool(*m_page_engine, page, sources, candidate, source_index, page_size,
                                       exact_length_units, position);
}

void TkxPageServices::place_complete_text_on_top(TkxCandidateList& page, TkxIntArray& sources,
                                                 const std::u16string& text, const std::u16string* path,
                                                 std::int32_t page_size) const {
  kx::place_complete_text_on_top(*m_page_engine, page, sources, text, path, page_size);
}

void TkxPageServices::merge_wubi_additions_and_followers(TkxCandidateList& list,
                                                         std::vector<std::int32_t>& sources) const {
  kx::merge_wubi_additions_and_followers(*m_page_engine, list, sources);
}

bool TkxPageServices::single_char_matches_key(const std::u16string& key, const std::u16string& character,
                                              bool& strong) const {
  return kx::single_char_matches_key(*m_page_engine, key, character, strong);
}

void TkxPageServices::remember_candidate_segment_path(const std::u16string& text, const std::u16string& comment,
                                                      const std::u16string& path, std::int32_t score) const {
  kx::remember_candidate_segment_path(*m_page_engine, text, comment, path, score);
}

bool TkxPageServices::normalize_learned_prefix_exact_scores(const std::u16string& key, TkxCandidateList& list) const {
  return kx::normalize_learned_prefix_exact_scores(*m_page_engine, key, list);
}

TkxSessionMemoryState& TkxPageServices::writable_session() const { return m_page_engine->session; }

}  // namespace kx
