#pragma once
// Short-term memories of one engine: what the user committed and chose while
// the engine lives, as count maps bounded by first-in-first-out queues, most
// with the commit serial at which a key was last seen. Nothing is stored on
// disk. The bonus functions (kx_engine_session_bonuses.h) read them.
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The counted memories (see above). The ranked query paths belong to one
// lookup and are emptied with it; a user-data change empties every memory but
// the path penalties, the serial and the output chain.
struct TkxSessionMemoryState {
  TkxStringMap<std::int32_t> m_context_pairs;
  TkxStringQueue m_context_order;
  TkxStringMap<std::int32_t> m_phrase_context_pairs;
  TkxStringQueue m_phrase_context_order;
  TkxStringMap<std::int64_t> m_phrase_context_last_seen;
  TkxStringMap<std::int32_t> m_session_text_counts;
  TkxStringMap<std::int64_t> m_session_text_last_seen;
  TkxStringQueue m_session_text_order;
  TkxStringMap<std::int32_t> m_session_query_choice_counts;
  TkxStringMap<std::int64_t> m_session_query_choice_last_seen;
  TkxStringQueue m_session_query_choice_order;
  TkxStringMap<std::u16string> m_session_query_latest_text;
  TkxStringMap<std::int32_t> m_session_query_path_choice_counts;
  TkxStringMap<std::int64_t> m_session_query_path_choice_last_seen;
  TkxStringQueue m_session_query_path_choice_order;
  TkxStringMap<std::int32_t> m_session_query_path_penalty_counts;
  TkxStringMap<std::int64_t> m_session_query_path_penalty_last_seen;
  TkxStringQueue m_session_query_path_penalty_order;
  TkxStringMap<std::u16string> m_session_ranked_query_paths;
  TkxStringMap<std::int32_t> m_session_ranked_query_path_scores;
  TkxStringQueue m_session_ranked_query_path_order;
  TkxStringMap<std::int32_t> m_session_context_query_choice_counts;
  TkxStringMap<std::int64_t> m_session_context_query_choice_last_seen;
  TkxStringQueue m_session_context_query_choice_order;
  // By pair (context_query_key); a pair whose choices all left the memory
  // above loses its text at the next sweep.
  TkxStringMap<std::u16string> m_session_context_query_latest_text;
  std::int64_t m_session_commit_serial = 0;
  std::u16string m_last_output_commit_text;
  std::u16string m_prev_output_commit_text;

  void clear_ranked_query_paths() {
    m_session_ranked_query_paths.clear();
    m_session_ranked_query_path_scores.clear();
    m_session_ranked_query_path_order.clear();
  }
  void clear_memories() {
    TkxSessionMemoryState kept;
    kept.m_session_query_path_penalty_counts = std::move(m_session_query_path_penalty_counts);
    kept.m_session_query_path_penalty_last_seen = std::move(m_session_query_path_penalty_last_seen);
    kept.m_session_query_path_penalty_order = std::move(m_session_query_path_penalty_order);
    kept.m_session_commit_serial = m_session_commit_serial;
    kept.m_last_output_commit_text = std::move(m_last_output_commit_text);
    kept.m_prev_output_commit_text = std::move(m_prev_output_commit_text);
    *this = std::move(kept);
  }
  void on_new_lookup() { clear_ranked_query_paths(); }
  void on_user_data_change() { clear_memories(); }
};

// Key separators; none of them occurs in typed text.
inline constexpr char16_t kx_sep_text = u'\u0001';     // context or query | text
inline constexpr char16_t kx_sep_query = u'\u0002';    // left item | query; first | second of a triple
inline constexpr char16_t kx_sep_segment = u'\u0003';  // segments of a path
inline constexpr char16_t kx_sep_path = u'\u0004';     // query | path

// Queue caps of the counted memories.
inline constexpr std::size_t kx_context_pair_cap = 200;
inline constexpr std::size_t kx_phrase_context_cap = 256;
inline constexpr std::size_t kx_session_text_cap = 256;
inline constexpr std::size_t kx_query_choice_cap = 320;
inline constexpr std::size_t kx_query_path_cap = 384;
inline constexpr std::size_t kx_ranked_query_path_cap = 192;
inline constexpr std::size_t kx_context_query_choice_cap = 384;

// Distance of an entry that has none: infinitely old.
inline constexpr std::int64_t kx_no_distance = std::numeric_limits<std::int64_t>::max();

// The serial new entries are stamped with: the current one, or 1 before the
// first commit.
std::int64_t session_stamp_serial(const TkxEngineState& e);
// Commits since the key was last seen; kx_no_distance when it has no stamp
// or a stamp from the future.
std::int64_t recency_distance(const TkxEngineState& e, const TkxStringMap<std::int64_t>& last_seen,
                              const std::u16string& key);

// Key builders; each gives an empty key when it cannot build one.
std::u16string query_choice_key(const std::u16string& query, const std::u16string& text);
std::u16string query_path_key(const std::u16string& query, const std::u16string& path);
std::u16string context_query_key(const std::u16string& item, const std::u16string& query);
std::u16string context_query_choice_key(const std::u16string& item, const std::u16string& query,
                                        const std::u16string& text);
// The trimmed left text, then its tails of at most four characters, longest
// first, without repeats: ABCDE gives ABCDE, BCDE, CDE, DE, E.
TkxStringArray left_context_variants(TkxEngineState& e, const std::u16string& left);

// Writers.
void record_session_text(TkxEngineState& e, const std::u16string& text);
void record_session_query_choice(TkxEngineState& e, const std::u16string& query, const std::u16string& text);
void record_session_query_path_choice(TkxEngineState& e, const std::u16string& query, const std::u16string& path);
// The session's penalties of the query's paths whose segments spell text:
// the user committed that text for the query.
void forget_session_query_path_penalties(TkxEngineState& e, const std::u16string& query, const std::u16string& text);
void record_session_query_path_penalty(TkxEngineState& e, const std::u16string& query, const std::u16string& path);
void record_session_ranked_query_path(TkxEngineState& e, const std::u16string& query, const std::u16string& path,
                                      std::int32_t score);
// Runs the provider's learning of the choice in one batch, rolled back (and
// the exception passed on) when a step raises.
void record_session_context_query_choice(TkxEngineState& e, const std::u16string& left, const std::u16string& query,
                                         const std::u16string& text);
void record_context_pair(TkxEngineState& e, const std::u16string& left, const std::u16string& text);
void record_output_phrase_context(TkxEngineState& e, const std::u16string& text);
void record_path_phrase_contexts(TkxEngineState& e, const std::u16string& path);
void add_phrase_context(TkxEngineState& e, const std::u16string& key, std::int64_t serial);
// Empties every memory but the path penalties, the serial and the output
// chain, then the per-lookup caches.
void clear_session_memories(TkxEngineState& e);

// Whether the text is the latest choice for m_last_lookup_key: the session's
// own memory first, else the provider's.
bool is_latest_query_choice(TkxEngineState& e, const std::u16string& text);

}  // namespace kx
