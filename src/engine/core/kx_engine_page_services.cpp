/*
 * Gives a page pass its handle on one engine: references bound at construction for reading, and
 * const methods that go back through the pass's reach to change the engine's own parts. Some
 * methods write fields of the long search or the last lookup directly; the rest hand the engine
 * state to the free function of the same name. Results are not kept here, so a question answers
 * for the engine as it stands at the call.
 */
#include "engine/core/kx_engine_page_services.h"

#include <utility>

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {

// The pointers in reach are dereferenced without a check, so the record must already be attached
// to an engine. The references can't be rebound: a handle stays with the parts it was built from.
TkxPageServices::TkxPageServices(const TkxPassReach& reach)
    : TkxRankingServices(reach),
      models(*reach.models),
      long_search(*reach.long_search),
      candidates(*reach.candidates),
      wubi(reach.m_state->wubi),
      quick_input(reach.m_state->m_quick_input),
      local_repair(reach.m_state->local_repair),
      short_phrase(*reach.short_phrase) {}

// Const covers the handle, not the part behind the pointer, so a step holding a const reference to
// the services can still write through what this returns.
TkxVisibleCacheState& TkxPageServices::visible_pool() const { return *m_reach.visible; }

// The same object as the read-only local_repair member, so a write made here shows there at once.
TkxLocalRepairMemo& TkxPageServices::local_repair_memo() const { return m_reach.m_state->local_repair; }

TkxShortPhraseState& TkxPageServices::short_phrase_memory() const { return *m_reach.short_phrase; }

void TkxPageServices::clear_long_pool() const {
  TkxLongSearchRuntime& s = *m_reach.long_search;
  // The ranks and the evidence go with the pool; left behind, they would describe rows that are
  // gone.
  s.m_char_lm_long_pool.clear();
  s.m_char_lm_long_pool_ranks.clear();
  s.m_char_lm_long_pool_evidence.clear();
}

// Key and path are replaced as a pair, so the stored path belongs to the stored key even when the
// new path is empty.
void TkxPageServices::remember_ranked_top(const std::u16string& query_key, const std::u16string& path) const {
  m_reach.last_lookup->m_last_ranked_query_key = query_key;
  m_reach.last_lookup->m_last_ranked_top_path = path;
}

void TkxPageServices::clear_split_particle_note() const {
  TkxLastLookupState& s = *m_reach.last_lookup;
  s.m_split_particle_query.clear();
  s.m_split_particle_key.clear();
  s.m_split_particle_debug.clear();
  s.m_split_particle_rejected.clear();
}

// Must come before the set and add calls of the same note: a rejected text set earlier is dropped
// here along with the debug text.
void TkxPageServices::begin_split_particle_note(const std::u16string& query, const std::u16string& key) const {
  TkxLastLookupState& s = *m_reach.last_lookup;
  s.m_split_particle_query = query;
  s.m_split_particle_key = key;
  s.m_split_particle_debug.clear();
  s.m_split_particle_rejected.clear();
}

void TkxPageServices::set_split_particle_debug(std::u16string text) const {
  m_reach.last_lookup->m_split_particle_debug = std::move(text);
}

// Replaces the whole list, while add_split_particle_rejected appends: setting one text and then
// adding another leaves two, in that order.
void TkxPageServices::set_split_particle_rejected(TkxStringArray texts) const {
  m_reach.last_lookup->m_split_particle_rejected = std::move(texts);
}

void TkxPageServices::add_split_particle_rejected(const std::u16string& text) const {
  m_reach.last_lookup->m_split_particle_rejected.push_back(text);
}

// The kx:: prefix is needed here and in the forwards below: inside the class the plain name finds
// the member, which hides the free function and takes no engine state.
std::int32_t TkxPageServices::effective_page_size() const { return kx::effective_page_size(*m_reach.m_state); }

std::int32_t TkxPageServices::candidate_lookup_limit() const { return kx::candidate_lookup_limit(*m_reach.m_state); }

std::int32_t TkxPageServices::raw_candidate_lookup_limit() const {
  return kx::raw_candidate_lookup_limit(*m_reach.m_state);
}

bool TkxPageServices::composition_is_single_full_syllable() const {
  return kx::composition_is_single_full_syllable(*m_reach.m_state);
}

std::u16string TkxPageServices::visible_pool_cache_key(std::int32_t page_size) const {
  return kx::visible_pool_cache_key(*m_reach.m_state, page_size);
}

std::uint64_t TkxPageServices::candidate_list_signature() const {
  return kx::candidate_list_signature(*m_reach.m_state);
}

bool TkxPageServices::long_visible_pool_cache_matches(std::int32_t page_size) const {
  return kx::long_visible_pool_cache_matches(*m_reach.m_state, page_size);
}

std::u16string TkxPageServices::variant_candidate_dedup_key(const TkxCandidate& candidate,
                                                            const std::u16string& comment) const {
  return kx::variant_candidate_dedup_key(*m_reach.m_state, candidate, comment);
}

// page and sources are the caller's arrays, edited in place; the pool is reached through the
// engine state, so one call can change both.
void TkxPageServices::place_candidate_on_page_and_pool(TkxCandidateList& page, TkxIntArray& sources,
                                                       const TkxCandidate& candidate, std::int32_t source_index,
                                                       std::int32_t page_size, std::int32_t exact_length_units,
                                                       std::int32_t position) const {
  kx::place_candidate_on_page_and_pool(*m_reach.m_state, page, sources, candidate, source_index, page_size,
                                       exact_length_units, position);
}

// path may be null when there is no segment path to give. The call can add an entry to the
// candidate list, so don't hold a reference to one of its rows across it.
void TkxPageServices::place_complete_text_on_top(TkxCandidateList& page, TkxIntArray& sources,
                                                 const std::u16string& text, const std::u16string* path,
                                                 std::int32_t page_size) const {
  kx::place_complete_text_on_top(*m_reach.m_state, page, sources, text, path, page_size);
}

void TkxPageServices::merge_wubi_additions_and_followers(TkxCandidateList& list,
                                                         std::vector<std::int32_t>& sources) const {
  kx::merge_wubi_additions_and_followers(*m_reach.m_state, list, sources);
}

bool TkxPageServices::single_char_matches_key(const std::u16string& key, const std::u16string& character,
                                              bool& strong) const {
  return kx::single_char_matches_key(*m_reach.m_state, key, character, strong);
}

// A row with this text and comment then finds the path through get_candidate_segment_path, even
// when asked with index -1.
void TkxPageServices::remember_candidate_segment_path(const std::u16string& text, const std::u16string& comment,
                                                      const std::u16string& path, std::int32_t score) const {
  kx::remember_candidate_segment_path(*m_reach.m_state, text, comment, path, score);
}

bool TkxPageServices::normalize_learned_prefix_exact_scores(const std::u16string& key, TkxCandidateList& list) const {
  return kx::normalize_learned_prefix_exact_scores(*m_reach.m_state, key, list);
}

TkxSessionMemoryState& TkxPageServices::writable_session() const { return *m_reach.session; }

}  // namespace kx
