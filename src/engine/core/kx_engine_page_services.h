#pragma once
// What a page pass (src/engine/page) is given of the engine besides its page
// frame: the ranking services (the list and its segment paths, the mode, the
// provider, the reading, the parts ranking reads, and the engine's cached
// questions), and beside them the parts only the page reads or writes: the
// learned models, the long pool the final ranking left, the candidate state
// (the whole-key readings, the split-syllable partials), the Wubi page's
// additions, the quick input's candidates, the local repair's memo and the
// short-phrase memory; and, as its members, the engine's questions and edits
// of the visible page and its pool. It reaches nothing else of the engine.
//
// Like the ranking services it is made from the record of a pass's reach
// (TkxPassReach::page_services), holds no engine state of its own and
// converts from none; a page step hands itself on where a ranking helper
// takes the ranking services. Every part it shows is read-only; the page's
// writes go through the named operations below (the visible pool it
// assembles, the memories it keeps between keys, the last ranked top, the
// split-particle note, emptying the long pool once it is taken). What it
// offers is this header's list, which grows only by a reviewed change. It is
// a few dozen references, made for each call: hand it on by const reference.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/core/kx_engine_wubi.h"
#include "engine/core/kx_long_search_records.h"
#include "input/kx_quick_input.h"

namespace kx {

class TkxPageServices : public TkxRankingServices {
 public:
  // The services of the parts reach names (attached; its engine outlives them).
  explicit TkxPageServices(const TkxPassReach& reach);

  // --- What a page step reads ------------------------------------------------
  // The character model, the repair model and their switches.
  const TkxModelAttachment& models;
  // The long pool the final ranking left for the page's re-pick.
  const TkxLongSearchRuntime& long_search;
  // The lookup's lists beside m_candidates (whole-key readings, split partials).
  const TkxCandidateState& candidates;
  const TkxWubiState& wubi;
  const TkxQuickInputState& quick_input;
  // What the visible local repair keeps between keys.
  const TkxLocalRepairMemo& local_repair;
  // What the short-phrase promotion keeps between keys.
  const TkxShortPhraseState& short_phrase;

  // --- What a page step writes -----------------------------------------------
  // The page's own slots: the visible caches it assembles the page and its
  // long pool into, the local repair's memo and the short-phrase memory.
  TkxVisibleCacheState& visible_pool() const;
  TkxLocalRepairMemo& local_repair_memo() const;
  TkxShortPhraseState& short_phrase_memory() const;
  // The page's re-pick took the long pool: it is emptied (the pool, its ranks
  // and its evidence).
  void clear_long_pool() const;
  // The top the page ranked under query_key, with its segment path
  // (m_last_ranked_query_key, m_last_ranked_top_path).
  void remember_ranked_top(const std::u16string& query_key, const std::u16string& path) const;
  // The split-particle step's note in the last lookup (m_split_particle_*):
  // the query and key it was made for, its debug text and the texts it
  // rejected.
  void clear_split_particle_note() const;
  void begin_split_particle_note(const std::u16string& query, const std::u16string& key) const;
  void set_split_particle_debug(std::u16string text) const;
  void set_split_particle_rejected(TkxStringArray texts) const;
  void add_split_particle_rejected(const std::u16string& text) const;

  // --- The page and its pool (kx_engine_candidates.h, _page_placement.h) ----
  std::int32_t effective_page_size() const;
  std::int32_t candidate_lookup_limit() const;
  std::int32_t raw_candidate_lookup_limit() const;
  bool composition_is_single_full_syllable() const;
  std::u16string visible_pool_cache_key(std::int32_t page_size) const;
  std::uint64_t candidate_list_signature() const;
  bool long_visible_pool_cache_matches(std::int32_t page_size) const;
  std::u16string variant_candidate_dedup_key(const TkxCandidate& candidate, const std::u16string& comment) const;
  void place_candidate_on_page_and_pool(TkxCandidateList& page, TkxIntArray& sources, const TkxCandidate& candidate,
                                        std::int32_t source_index, std::int32_t page_size,
                                        std::int32_t exact_length_units, std::int32_t position) const;
  void place_complete_text_on_top(TkxCandidateList& page, TkxIntArray& sources, const std::u16string& text,
                                  const std::u16string* path, std::int32_t page_size) const;
  void merge_wubi_additions_and_followers(TkxCandidateList& list, std::vector<std::int32_t>& sources) const;

  // --- Keys, characters and paths (kx_engine_candidate_shapes.h,
  // _segment_paths.h, _segment_path_ranking.h) --------------------------------
  bool single_char_matches_key(const std::u16string& key, const std::u16string& character, bool& strong) const;
  void remember_candidate_segment_path(const std::u16string& text, const std::u16string& comment,
                                       const std::u16string& path, std::int32_t score) const;
  bool normalize_learned_prefix_exact_scores(const std::u16string& key, TkxCandidateList& list) const;

  // The session memories as a pass of the narrow contract is handed them
  // (TkxPassServices::session); the page itself reads them through session.
  TkxSessionMemoryState& writable_session() const;
};

}  // namespace kx
