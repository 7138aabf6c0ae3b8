#pragma once
// Segment paths: the word texts of a candidate joined by U+0003, recorded per
// candidate for the current lookup or inferred from exact dictionary entries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The short-phrase proposal of the current key and the Tab texts derived from
// it. A lookup drops the key and its note, as do a user-data change and a
// repair-model change (the key only). The refused state outlives lookups (a
// state typed again is refused again without asking the corrector); a
// user-data change or another repair model lets it be judged anew.
struct TkxShortPhraseState {
  std::u16string m_short_phrase_key;
  std::u16string m_short_phrase_refused_key;
  std::u16string m_short_phrase_debug;
  TkxStringArray m_short_phrase_texts;
  TkxStringArray m_short_phrase_paths;  // parallel to m_short_phrase_texts
  std::u16string m_short_phrase_tab_text;
  std::u16string m_short_phrase_tab_path;  // segment path of the Tab text
  std::u16string m_short_phrase_tab_second;
  std::u16string m_short_phrase_tab_second_reading;
  std::u16string m_short_phrase_tab_second_path;
  bool m_short_phrase_tab_second_checked = false;

  void on_new_lookup() {
    m_short_phrase_key.clear();
    m_short_phrase_debug.clear();
  }
  void on_user_data_change() {
    m_short_phrase_key.clear();
    m_short_phrase_refused_key.clear();
  }
  void on_repair_model_change() { on_user_data_change(); }
};

// The segment paths of the current list, by candidate and by text.
struct TkxSegmentPathState {
  TkxStringMap<std::u16string> m_current_segment_path_map;
  TkxStringMap<std::int32_t> m_current_segment_path_score_map;
  TkxStringMap<std::u16string> m_current_segment_path_query_prefix_map;
  TkxStringArray m_candidate_segment_paths;  // parallel to m_candidates
  // Parallel to the page's own list while a page is assembled (see
  // TkxCandidateState): the page's paths, handed back with the list.
  TkxStringArray m_page_paths;
  bool m_page_open = false;

  void clear() { *this = {}; }
  void on_new_lookup() { clear(); }

  // The paths beside the list the engine works on now: the page's while a
  // page is open, the lookup's otherwise.
  TkxStringArray& working_paths() { return m_page_open ? m_page_paths : m_candidate_segment_paths; }
  const TkxStringArray& working_paths() const { return m_page_open ? m_page_paths : m_candidate_segment_paths; }
};

inline constexpr char16_t kx_path_separator = u'\u0003';

// Search state of the inference at one (syllable, character) position.
struct TkxInferredPathState {
  bool valid = false;
  std::int32_t score = 0;
  std::int32_t segment_count = 0;
  std::u16string path_text;
};

// Lower-cased trimmed text, U+0001, lower-cased trimmed comment.
std::u16string segment_path_map_key(const std::u16string& text, const std::u16string& comment);
// 0 for a blank path, else 1 + the separators of the trimmed path.
std::int32_t count_path_segments(const std::u16string& path);
// The path's segments, each trimmed; blank ones are left out.
std::vector<std::u16string> trimmed_path_segments(const std::u16string& path);
// The path's texts run together: every separator taken out, nothing trimmed.
std::u16string path_without_separators(const std::u16string& path);

void remember_candidate_path_score(TkxEngineState& e, const std::u16string& text, const std::u16string& comment,
                                   std::int32_t score);
// The same on the path store alone, which is all it writes.
void remember_candidate_path_score(TkxSegmentPathState& paths, const std::u16string& text,
                                   const std::u16string& comment, std::int32_t score);
// The replacement rule of the path store, on path preferences (preference plus
// continuation bonus), segment counts and UTF-16 lengths of the two paths.
bool segment_path_replaces(std::int64_t old_preference, std::int64_t new_preference, std::int32_t old_segments,
                           std::int32_t new_segments, std::size_t old_length, std::size_t new_length);
// score may be the no-score value.
void remember_path_query_prefix(TkxEngineState& e, const std::u16string& path, const std::u16string& query);
std::u16string get_path_query_prefix(const TkxEngineState& e, const std::u16string& path);
// index: the candidate's position in m_candidates, or -1.
std::u16string get_candidate_segment_path(const TkxEngineState& e, const TkxCandidate& candidate, std::int32_t index);
// The same from the path memory alone.
std::u16string get_candidate_segment_path(const TkxSegmentPathState& paths, const TkxCandidate& candidate,
                                          std::int32_t index);

std::u16string infer_segment_path_for_query_text_with_score(TkxEngineState& e, const std::u16string& query,
                                                            const std::u16string& text, std::int32_t& score,
                                                            std::int32_t& segment_count, bool all_single);
std::u16string infer_composition_segment_path_with_score(TkxEngineState& e, const std::u16string& text,
                                                         std::int32_t& score, std::int32_t& segment_count);
std::u16string infer_candidate_segment_path(TkxEngineState& e, const std::u16string& text);

// A path of at most one segment spells any text; otherwise its trimmed
// segments, none empty, joined equal the trimmed text (ASCII case folded).
bool segment_path_spells_text(const std::u16string& path, const std::u16string& text);
bool path_spells_full_text(TkxEngineState& e, const TkxCandidate& candidate, const std::u16string& path);
void filter_penalized_candidates(TkxEngineState& e);
bool normalize_learned_prefix_exact_scores(TkxEngineState& e, const std::u16string& key, TkxCandidateList& list);
std::u16string resolve_short_phrase_tab_text(const TkxEngineState& e, const std::u16string& text);

}  // namespace kx
