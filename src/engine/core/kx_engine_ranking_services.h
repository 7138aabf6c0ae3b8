#pragma once
// What a ranking stage (src/engine/ranking) is given of the engine besides its
// page frame: the list it ranks and the segment paths kept beside it, the
// mode, the dictionary provider, the reading of keys and texts, the parts it
// reads (the composition, the last lookup, the left context, the confirmed
// text, the session memories, the short-query memos, the paging, the visible
// caches and the lookup memos), and the engine's cached questions it asks
// (learned choices, pair evidence, segment paths, character-model scores).
// It reaches nothing else of the engine: the stages never see the whole state.
//
// A road (or the record of a pass's reach, TkxPassReach::ranking_services)
// makes it from the parts the reach names; it holds no engine state of its own
// and converts from none. Every part it shows is read-only; what a stage
// writes goes through the named operations below (its own slot: the list it
// ranks and the paths beside it; a debug note; marking the visible caches
// stale; the lookup's memos), so a stage's writes can be read off its calls.
// What it offers is this header's list, which grows only by a reviewed
// change. It is two dozen references, made for each call: hand it on by const
// reference.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_key_reading.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state_types.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

class TkxRankingServices {
 public:
  // The services of the parts reach names (attached; its engine outlives them).
  explicit TkxRankingServices(const TkxPassReach& reach);

  // --- What a stage reads ----------------------------------------------------
  // The list the stages rank (written through ranked_list): the page's own
  // while a page is assembled (TkxCandidateState::working_list), else the
  // lookup's; and the segment paths kept beside it (their working_paths(),
  // written through ranked_paths).
  const TkxCandidateList& list;
  const TkxSegmentPathState& segment_paths;
  // The configuration the page is assembled under.
  const TkxEngineConfig& mode;
  // Null while no dictionary is attached.
  TkxDictionaryProvider* provider;
  TkxKeyReading reading;
  // The configured script is traditional Chinese.
  bool traditional() const { return mode.traditional_script(); }

  const TkxCompositionState& composition;
  // The last lookup's facts (the stages add their debug notes through the
  // note operations below).
  const TkxLastLookupState& last_lookup;
  const TkxLeftContextState& left_context;
  const TkxConfirmedState& confirmed;
  const TkxSessionMemoryState& session;
  const TkxShortQueryMemos& short_query;
  const TkxPagingState& paging;
  // The visible caches (a stage that changes the list marks them stale).
  const TkxVisibleCacheState& visible;
  // The lookup's memos (entries by key, feature verdicts, path structures).
  const TkxLookupCacheState& lookup_caches;

  // --- What a stage writes ---------------------------------------------------
  // The stage's own slot: the list it ranks in place, and the segment paths
  // kept beside it row for row (the working list and paths, as above).
  TkxCandidateList& ranked_list() const;
  TkxStringArray& ranked_paths() const;
  // The lookup's memos, which a stage's cached questions fill as they answer.
  TkxLookupCacheState& lookup_memos() const;
  // A stage that changed the list marks the visible candidates stale.
  void mark_visible_stale() const;
  // Debug notes of the last lookup: text added to the full-path note
  // (m_last_full_path_debug_info) or to the lookup's extra note
  // (m_last_lookup_debug_extra) as it is, a word added to the extra note
  // after a space unless it is empty, the extra note set anew, and a short
  // prefix route's reason.
  void note_full_path_debug(std::u16string_view text) const;
  void note_lookup_debug(std::u16string_view text) const;
  void note_lookup_debug_word(std::u16string_view word) const;
  void set_lookup_debug(std::u16string text) const;
  void note_short_prefix_reason(TkxShortPrefixReason reason) const;
  // The short-query promotion the lookup made without a left context, kept for
  // the debug summary across lookups until the next short exact ranking
  // (m_debug_short_promotion_*): cleared, or set to what was promoted.
  void clear_short_promotion_note() const;
  void note_short_promotion(const std::u16string& pinyin, const std::u16string& baseline, const std::u16string& text,
                            std::int32_t lead, const std::u16string& candidates) const;

  // --- Keys and texts (kx_engine_text_units.h, kx_engine_lookup_key.h) -----
  std::int32_t count_text_units(const std::u16string& text) const;
  TkxStringArray split_text_units(const std::u16string& text) const;
  bool is_full_pinyin_key(const std::u16string& key) const;
  TkxPinyinParseResult split_query_syllables(const std::u16string& key, bool prefer_zero_initial) const;
  const TkxPinyinParseResult& cached_query_syllables(const std::u16string& key, bool prefer_zero_initial) const;
  std::int32_t count_key_syllables(const std::u16string& key, bool prefer_zero_initial) const;
  bool shuangpin_active() const;
  TkxCandidateList merge_candidate_lists(const TkxCandidateList& first, const TkxCandidateList& second,
                                         std::int32_t limit) const;

  // --- Learned choices (kx_engine_session_memories.h, _session_bonuses.h,
  // _lookup_caches.h) --------------------------------------------------------
  bool is_latest_query_choice(const std::u16string& text) const;
  std::int32_t context_query_latest_choice_bonus(const std::u16string& text) const;
  std::u16string get_query_latest_choice_text_cached(const std::u16string& query) const;
  std::int32_t strong_query_choice_bonus(const std::u16string& query, const std::u16string& text) const;
  bool is_recent_repeated_query_choice_text(const std::u16string& query, const std::u16string& text) const;
  bool is_last_query_choice_word(const std::u16string& query, const std::u16string& text) const;

  // --- Pair evidence and entry shapes (kx_engine_lookup_caches.h,
  // kx_engine_candidate_shapes.h) ---------------------------------------------
  bool is_short_two_single_pair_text(const std::u16string& query, const std::u16string& text) const;
  bool is_short_three_exact_pair_text(const std::u16string& query, const std::u16string& text) const;
  bool is_short_exact_lexicon_completion_text(const std::u16string& query, const std::u16string& text) const;
  bool get_four_syllable_pair_evidence(const std::u16string& query, const std::u16string& text, std::u16string& path,
                                       std::int32_t& evidence) const;
  bool get_four_syllable_particle_pair_evidence(const std::u16string& query, const std::u16string& text,
                                                std::u16string& path, std::int32_t& evidence) const;
  bool is_low_evidence_admin_place_alias_cached(const std::u16string& query, const std::u16string& text) const;
  bool split_trailing_particle(const std::u16string& query, std::u16string& particle_key, std::u16string& particle_char,
                               std::u16string& head_key) const;
  bool split_short_three_exact_pair(const std::u16string& query, std::int32_t syllable_count, std::u16string& head_key,
                                    std::u16string& head_text, std::u16string& tail_key,
                                    std::int32_t& split_position) const;
  bool is_char_composed_candidate(const std::u16string& query, const TkxCandidate& candidate) const;
  bool is_runtime_pattern_candidate(const TkxCandidate& candidate) const;
  bool is_runtime_chain_candidate(const TkxCandidate& candidate) const;
  bool is_runtime_redup_candidate(const TkxCandidate& candidate) const;
  bool is_redup_or_classifier_pair(const std::u16string& text) const;

  // --- Segment paths and models (kx_engine_segment_paths.h,
  // kx_engine_context_bonuses.h, kx_engine_lookup_caches.h) -------------------
  std::u16string get_candidate_segment_path(const TkxCandidate& candidate, std::int32_t index) const;
  std::u16string infer_segment_path_for_query_text_with_score(const std::u16string& query, const std::u16string& text,
                                                              std::int32_t& score, std::int32_t& segment_count,
                                                              bool all_single) const;
  std::int32_t candidate_path_evidence(const TkxCandidate& candidate) const;
  bool get_char_lm_scores_cached(const TkxStringArray& texts, TkxIntArray& scores, std::int32_t kind,
                                 const std::u16string& context) const;
  // --- The list after a change (kx_engine_segment_paths.h,
  // kx_engine_segment_path_ranking.h) ------------------------------------------
  // Drops the complete candidates the provider penalizes under the last
  // lookup's key, with their paths (filter_penalized_candidates).
  void filter_penalized_candidates() const;
  // Remembers the top's path as the last ranked one (update_last_ranked_top_path).
  void update_last_ranked_top_path() const;

 protected:
  // The parts behind the services; its engine answers the questions above
  // (core's functions of the engine, asked through the record).
  TkxPassReach m_reach;
};

}  // namespace kx
