#pragma once
// Segment-path plausibility: whether the one-character segments of a
// candidate's segment path read as common function words or look like the
// trace of a fallback that filled gaps with single characters.
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// One UTF-16 unit among the 38 function and pronoun characters a path
// admits as a lone segment between two longer words.
bool is_path_inner_single_char(const std::u16string& text);
// One UTF-16 unit among the 42 characters (the inner set and 一 了 着 过) a
// path admits in its trailing run of one-character segments.
bool is_path_tail_single_char(const std::u16string& text);
// A blank path or a path of one segment is plausible; otherwise every
// segment of the trailing one-character run must be a tail single, and every
// lone inner one-character segment between two longer words an inner single.
bool is_plausible_segment_path(const std::u16string& path);
// Keys of 3+ syllables: a complete candidate of one character per syllable
// that has a recorded segment path.
bool is_full_length_complete_with_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// is_full_length_complete_with_path, a plausible path of 2+ segments whose
// last segment is one character.
bool has_single_char_tail_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);

}  // namespace kx
