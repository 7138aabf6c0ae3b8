#pragma once
// The visible caches that page assembly fills and paging reads, and the
// page assembly itself.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The ranked list of the current lookup and the additions the refresh driver
// makes to it.
//
// A page request takes the lookup's list for itself while it is assembled
// (open_page_list): its stages and page passes rank the page's own list,
// m_page_list (and its paths, TkxSegmentPathState::m_page_paths), and the
// lookup's m_candidates stays empty until the page's writeback row hands the
// result back (write_back_page_list). Whatever reads
// "the list" at any time reads working_list(): the page's list while a page
// is open, the lookup's otherwise.
struct TkxCandidateState {
  TkxCandidateList m_candidates;
  // The list of the page being assembled; empty while no page is open.
  TkxCandidateList m_page_list;
  bool m_page_open = false;
  TkxCandidateList m_whole_key_readings;
  TkxStringMap<bool> m_split_syllable_partials;  // text U+0001 comment
  TkxCandidateList m_split_syllable_word;
  std::u16string m_split_syllable_word_key;
  // Counts the lookups; a page cached under another count is stale.
  std::uint64_t m_lookup_generation = 0;

  void on_new_lookup() { m_candidates.clear(); }

  // The list the engine works on now (see above).
  TkxCandidateList& working_list() { return m_page_open ? m_page_list : m_candidates; }
  const TkxCandidateList& working_list() const { return m_page_open ? m_page_list : m_candidates; }
};

// The page takes the lookup's list and the paths beside it (moves: the
// lookup's are left empty). Throws std::logic_error when a page is open
// already.
void open_page_list(TkxCandidateState& candidates, TkxSegmentPathState& paths);

// The page's list and paths become the lookup's again (moves) and the page
// closes. Throws std::logic_error when no page is open, or when the lookup's
// list or paths were written while the page had them (the page's writeback
// is the only writer of the lookup's list while a page is assembled); the
// page's list and paths then stay where they are.
void write_back_page_list(TkxCandidateState& candidates, TkxSegmentPathState& paths);

// The visible page cache, the long visible pool cache and the forced top.
// A lookup and a user-data change drop the caches; the forced top is dropped
// by a lookup and by a removal.
struct TkxVisibleCacheState {
  TkxCandidateList m_visible_candidates_cache;
  TkxIntArray m_visible_candidate_source_indices_cache;  // -1: not from m_candidates
  std::u16string m_visible_candidates_cache_composition_text;
  std::u16string m_visible_candidates_cache_lookup_key;
  std::int32_t m_visible_candidates_cache_page_index = 0;
  std::int32_t m_visible_candidates_cache_page_size = 0;
  bool m_visible_candidates_cache_valid = false;
  // What else the cached page was assembled from: the lookup it belongs to,
  // the composition and contexts (visible_pool_cache_key) and the list.
  std::uint64_t m_visible_candidates_cache_generation = 0;
  std::u16string m_visible_candidates_cache_context_key;
  std::uint64_t m_visible_candidates_cache_signature = 0;
  TkxCandidateList m_long_visible_candidate_pool_cache;
  TkxIntArray m_long_visible_candidate_pool_source_indices_cache;
  std::u16string m_long_visible_candidate_pool_cache_key;
  std::uint64_t m_long_visible_candidate_pool_source_signature = 0;
  bool m_long_visible_candidate_pool_cache_valid = false;
  TkxCandidate m_forced_visible_top_candidate;
  std::u16string m_forced_visible_top_composition_text;
  std::u16string m_forced_visible_top_lookup_key;
  bool m_has_forced_visible_top_candidate = false;
  bool m_forced_visible_top_from_incremental_lm_prefix = false;
  // The complete top of the last stored first page (empty when partial) and
  // what that page was made for.
  std::u16string m_first_page_top_text;
  std::u16string m_first_page_top_composition_text;
  std::u16string m_first_page_top_lookup_key;

  // The cached page alone; its key fields stay, the valid flag guards them.
  void clear_page() {
    m_visible_candidates_cache.clear();
    m_visible_candidate_source_indices_cache.clear();
    m_visible_candidates_cache_valid = false;
  }
  // The cached pages; the key fields of the page cache stay, the valid flag
  // guards them.
  void clear() {
    clear_page();
    m_long_visible_candidate_pool_cache.clear();
    m_long_visible_candidate_pool_source_indices_cache.clear();
    m_long_visible_candidate_pool_cache_key.clear();
    m_long_visible_candidate_pool_source_signature = 0;
    m_long_visible_candidate_pool_cache_valid = false;
  }
  // The candidate itself stays; the flag guards it.
  void clear_forced_top() {
    m_has_forced_visible_top_candidate = false;
    m_forced_visible_top_from_incremental_lm_prefix = false;
    m_forced_visible_top_composition_text.clear();
    m_forced_visible_top_lookup_key.clear();
  }
  void on_new_lookup() {
    clear();
    clear_forced_top();
  }
  void on_user_data_change() { clear(); }
};

// Composition, display text, lookup key, confirmed text, the three left
// contexts and the page size joined with U+0000.
std::u16string visible_pool_cache_key(const TkxEngineState& e, std::int32_t page_size);
// 64-bit hash of m_candidates and their segment paths.
std::uint64_t candidate_list_signature(const TkxEngineState& e);
bool visible_cache_matches(const TkxEngineState& e, std::int32_t page_size);
// The visible cache is the page assembly would give now: it matches, and it
// was stored for this lookup, these contexts and this candidate list.
bool visible_page_cache_current(const TkxEngineState& e, std::int32_t page_size);
bool long_visible_pool_cache_matches(const TkxEngineState& e, std::int32_t page_size);
// Stores the page as the visible cache (converted for dv_traditional) and
// clamps the selection into it; unpaired arrays raise std::invalid_argument.
void store_visible_candidates_cache(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources,
                                    std::int32_t page_size);

TkxCandidateList get_candidates(TkxEngineState& e);

}  // namespace kx
