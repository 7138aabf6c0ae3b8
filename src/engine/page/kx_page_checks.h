#pragma once
// The two checks page admission asks of every candidate it visits: whether a
// complete CJK candidate's characters already read the whole key before its
// last character (it runs past the key and stays off the page), and whether
// the split-particle choice rejected its text for the key.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_refresh.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The fewest syllable groups (full syllables, initials, a syllable prefix at
// the end) the letters cut into; kNoGroups when they cannot be cut.
constexpr std::int32_t kNoGroups = 2147483647;
std::int32_t min_syllable_group_count(std::u16string_view key);
// True when the candidate runs past the key. The key's tables and the
// verdicts are built once per key and page assembly (frame.longer_check);
// letter-only keys and CJK-only texts are the only ones read.
// Without a provider nothing runs past the key.
bool passes_longer_check(TkxDictionaryProvider* provider, TkxPageFrame& frame, const TkxCandidate& candidate,
                         const std::u16string& key);
// A complete candidate whose text the split-particle choice of the last
// lookup rejected for key.
bool is_rejected_split_particle_text(const TkxLastLookupState& last, const TkxCandidate& candidate,
                                     const std::u16string& key);

}  // namespace kx
