#pragma once
// Window repair of the top sentence and its prefix and particle repair.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Full-pinyin keys of 5+ syllables with an exact-length complete top
// (debug tag "exactrepair"): windows of 5 down to 2 syllables whose exact
// entries read clearly better than the top's characters are replaced unless
// a guard objects (a strong word at the window's edges, a function
// character, the top's remembered path, a current text of two strong
// words); then single syllables may become strong function characters. The
// repaired sentence goes to the top, 52000 plus the repairs above the old
// top, with its segment path.
void apply_exact_window_repair(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

// One character of the 63 function characters the window repair trusts.
bool is_repair_function_char(std::u16string_view text);

// The exact entry of a window that reads best against the characters the
// top has there (current): true with the best text and its score; the
// current text's own score is the lowest Integer when it is no entry.
// Entries are scored by weight, learned query choice, the general lookup's
// rank, a cap for texts that are neither base nor user entries, and their
// position among the first 10.
bool search_exact_window(TkxCandidateBuildContext& ctx, const std::u16string& key, std::int32_t len,
                         const std::u16string& current, std::int32_t start, std::u16string& best,
                         std::int32_t& best_score, std::int32_t& current_score);
// A replacement of 2+ characters that differs from the current text and
// beats it by 180 (when the current text scored), else scores 520 (under 4
// characters) or 220.
bool accepts_window_replacement(TkxCandidateBuildContext& ctx, const std::u16string& best, std::int32_t best_score,
                                const std::u16string& current, std::int32_t current_score);

}  // namespace kx
