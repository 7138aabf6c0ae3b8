// The parts of the path store that weigh paths with the ranking features:
// replacing a recorded path, the last ranked top path, and the validation of
// the second short-phrase alternative.
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_state.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_local_repair_guard.h"

namespace kx {

// Paths and scores are stored under the same key of text and comment. The first path for a key is
// taken as it is; a later one has to win segment_path_replaces, while the score only ever rises.
// An empty path is ignored together with its score.
void remember_candidate_segment_path(TkxEngineState& e, const std::u16string& text, const std::u16string& comment,
                                     const std::u16string& path, std::int32_t score) {
  if (path.empty()) return;
  const std::u16string key = segment_path_map_key(text, comment);
  auto it = e.segment_paths.m_current_segment_path_map.find(key);
  if (it == e.segment_paths.m_current_segment_path_map.end()) {
    e.segment_paths.m_current_segment_path_map.emplace(key, path);
    remember_candidate_path_score(e, text, comment, score);
    return;
  }
  // Recorded before the paths are compared, so a better score counts even when the old path stays.
  remember_candidate_path_score(e, text, comment, score);
  // The same path again: it cannot replace itself.
  if (it->second == path) return;
  const std::u16string old = it->second;
  // Both paths are weighed against the current engine state, not against a preference stored
  // earlier. The sum is made in 64 bits so that adding the bonus cannot overflow.
  const auto preference = [&](const std::u16string& p) {
    return static_cast<std::int64_t>(segment_path_preference(e, p)) + last_ranked_path_continuation_bonus(e, p);
  };
  if (segment_path_replaces(preference(old), preference(path), count_path_segments(old), count_path_segments(path),
                            old.size(), path.size())) {
    e.segment_paths.m_current_segment_path_map[key] = path;
    remember_candidate_path_score(e, text, comment, score);
  }
}

void update_last_ranked_top_path(TkxEngineState& e) {
  const std::u16string old_key = normalize_lookup_key(e.last_lookup.m_last_ranked_query_key);
  const std::u16string new_key = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  // Keeps the last path when the new key starts with the old one: after "ni" it survives "nih" but
  // not "wo". An equal key keeps it as well.
  const auto clear_unless_extended = [&] {
    // While the user keeps typing on the same key the last path stays.
    if (!old_key.empty() && starts_with(new_key, old_key)) return;
    e.last_lookup.m_last_ranked_query_key.clear();
    e.last_lookup.m_last_ranked_top_path.clear();
  };
  if (new_key.empty()) {
    e.last_lookup.m_last_ranked_query_key.clear();
    e.last_lookup.m_last_ranked_top_path.clear();
    return;
  }
  if (e.candidates.working_list().empty()) {
    clear_unless_extended();
    return;
  }
  const TkxCandidate& top = e.candidates.working_list().front();
  // A top row with a comment gets an empty path, which counts 0 segments and so falls through to
  // clear_unless_extended.
  const std::u16string path = top.comment.empty() ? get_candidate_segment_path(e, top, 0) : std::u16string();
  if (count_path_segments(path) > 1) {
    e.last_lookup.m_last_ranked_query_key = new_key;
    e.last_lookup.m_last_ranked_top_path = path;
    const std::int32_t confidence = candidate_path_confidence(e, top);
    // The last path is replaced at any confidence, but only one of 180 or more also enters the
    // session's memory.
    if (confidence >= 180) record_session_ranked_query_path(e, new_key, path, confidence);
    return;
  }
  clear_unless_extended();
}

// Returns the second alternative and its path only if text is the first short phrase, the stored
// key belongs to the current composition and lookup key, and the path was validated. Otherwise
// both results are empty.
std::u16string resolve_short_phrase_tab_second(TkxEngineState& e, const std::u16string& text, std::u16string& path) {
  path.clear();
  if (e.short_phrase.m_short_phrase_tab_second.empty() || e.short_phrase.m_short_phrase_texts.empty() ||
      text != e.short_phrase.m_short_phrase_texts.front())
    return {};
  std::u16string prefix = e.composition.m_composition_text;
  // The zero characters mark where each part ends, so "a" with "bc" differs from "ab" with "c",
  // and a lookup key "ni" does not match a stored "nihao".
  prefix += u'\0';
  prefix += e.last_lookup.m_last_lookup_key;
  prefix += u'\0';
  if (!starts_with(e.short_phrase.m_short_phrase_key, prefix)) return {};
  if (!e.short_phrase.m_short_phrase_tab_second_checked) {
    // Set before the attempt, so a failed validation or an absent dictionary is remembered as an
    // empty path and not tried again while the flag stands.
    e.short_phrase.m_short_phrase_tab_second_checked = true;
    e.short_phrase.m_short_phrase_tab_second_path.clear();
    if (e.dictionary.m_dictionary) {
      const TkxValidatedRepairPath repair =
          build_repair_path(e.dictionary.m_dictionary.get(), e.short_phrase.m_short_phrase_tab_second,
                            e.short_phrase.m_short_phrase_tab_second_reading);
      if (repair.exact_path) e.short_phrase.m_short_phrase_tab_second_path = repair.segment_path;
    }
  }
  if (e.short_phrase.m_short_phrase_tab_second_path.empty()) return {};
  path = e.short_phrase.m_short_phrase_tab_second_path;
  return e.short_phrase.m_short_phrase_tab_second;
}

}  // namespace kx
