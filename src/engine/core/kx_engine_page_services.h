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
// Like the ranking services it converts from the state implicitly, so a road
// that holds the state passes it where a page step takes these services, and
// a page step hands itself on where a ranking helper takes the ranking
// services. It is a few dozen references, made for each call: hand it on by
// const reference.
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
  // The services of the engine e (implicit: see above).
  TkxPageServices(TkxEngineState& e);  // NOLINT(google-explicit-constructor)

  // The character model, the repair model and their switches.
  const TkxModelAttachment& models;
  // The long pool the final ranking left for the page's re-pick.
  TkxLongSearchRuntime& long_search;
  // The lookup's lists beside m_candidates (whole-key readings, split partials).
  TkxCandidateState& candidates;
  const TkxWubiState& wubi;
  const TkxQuickInputState& quick_input;
  // What the visible local repair keeps between keys.
  TkxLocalRepairMemo& local_repair;
  // What the short-phrase promotion keeps between keys.
  TkxShortPhraseState& short_phrase;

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

 private:
  TkxEngineState* m_page_engine;
};

}  // namespace kx
