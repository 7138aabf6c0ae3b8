#pragma once
// User dictionary maintenance through the engine: removal of one user word
// from the candidate window, and clearing, importing, exporting and
// forgetting user words from the user-words window. After a change nothing
// learned from the removed data survives in the engine's memories or caches.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// Trimmed texts equal and trimmed comments equal, ASCII case ignored.
bool same_text_and_comment(const TkxCandidate& a, const TkxCandidate& b);

// Empties every memory and cache built from user data: the session
// memories, the shared lookup cache, the per-lookup caches, the long-local
// options, the parse cache, the short-query memos with the pair-tail memo,
// the longer-reading verdicts and the visible caches.
void clear_user_derived_caches(TkxEngineState& e);

bool remove_user_candidate(TkxEngineState& e, const std::u16string& pinyin, const std::u16string& text,
                           const TkxCandidate& preserve_candidate, bool has_preserve_candidate);
bool clear_user_dictionary(TkxEngineState& e);
bool import_user_words(TkxEngineState& e, const std::u16string& path, std::int32_t& entries, std::int32_t& imported);
bool export_user_words(TkxEngineState& e, const std::u16string& path, std::int32_t& exported);
bool forget_user_words(TkxEngineState& e, const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed);
// The learned-words window's penalties: the store's list, and the removal
// of the rows it names, after which nothing the engine built from them stays.
bool export_candidate_penalties(TkxEngineState& e, std::vector<TkxCandidatePenaltyEntry>& entries);
bool remove_candidate_penalties(TkxEngineState& e, const std::vector<TkxCandidatePenaltyEntry>& entries,
                                std::int32_t& removed);
void notify_user_dictionary_cleared(TkxEngineState& e);

}  // namespace kx
