#pragma once
// The conventions the reuse fast paths share: the one-letter extension of
// the previous key, the plain key and the segment-path pieces they join
// (the candidates they build are weighted_rule_candidate's).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The path separator of segment paths.
inline constexpr char16_t k_path_separator = u'\x03';

// normalize_lookup_key of the context's lookup key.
std::u16string reuse_query_key(const TkxCandidateBuildContext& ctx);
// previous_lookup_key is not empty and the query key is exactly one letter
// longer and begins with it.
bool is_one_letter_extension(const TkxCandidateBuildContext& ctx);
// No apostrophe, not all initials, no dangling initial and a key that was
// not rewritten from another spelling.
bool is_plain_reuse_key(const TkxCandidateBuildContext& ctx);
// The trimmed segments of a path, split at the separator.
TkxStringArray split_path_segments(const std::u16string& path);
// head + separator + tail; the other one alone when one is empty.
std::u16string join_path(const std::u16string& head, const std::u16string& tail);
// The trimmed, non-empty segments joined with the separator.
std::u16string join_segments(const TkxStringArray& segments);
// The learned memory's bonus minus its penalty for the path of the query
// key; 0 without a provider or for an empty path.
std::int32_t path_learned_score(TkxCandidateBuildContext& ctx, const std::u16string& path);
// In debug mode appends note to m_last_full_path_debug_info.
void append_reuse_note(TkxCandidateBuildContext& ctx, const std::u16string& note);

}  // namespace kx
