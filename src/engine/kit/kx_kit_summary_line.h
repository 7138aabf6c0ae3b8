#pragma once
// The pieces of a lookup's summary line: the flags of the key and the road
// that every route's line starts with. The line is built on every route in
// every mode (finishers read it); it is stored only in debug mode.
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// "0" or "1".
std::u16string_view road_flag(bool value);
// "multi=%d seg=%d dangling=%d head_only=%d runtime=%d redup=%d".
std::u16string road_summary_head(const TkxCandidateBuildContext& ctx);
// The head, a blank and the marker, then " allinit=%d".
std::u16string road_summary(const TkxCandidateBuildContext& ctx, std::u16string_view marker);
// " allinit=%d".
std::u16string road_allinit(const TkxCandidateBuildContext& ctx);
// "typofast=%d fqexact=%d" with the repaired-key and exact-seed flags.
std::u16string road_typo_fqexact(const TkxCandidateBuildContext& ctx);
// Light-road form: head + " lightweight=%d typofast=%d fqexact=%d".
std::u16string road_light_head(const TkxCandidateBuildContext& ctx);
// " allinit=%d ultrafast=%d".
std::u16string road_allinit_ultrafast(const TkxCandidateBuildContext& ctx);

}  // namespace kx
