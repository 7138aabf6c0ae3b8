/*
 * Builds the summary text of a lookup from the context's flags, longer forms appending fields to
 * the six-flag head. Blanks belong to the pieces: the allinit forms begin with their own, so they
 * can follow any text directly.
 */
#include "engine/kit/kx_kit_summary_line.h"

namespace kx {

std::u16string_view road_flag(bool value) { return value ? u"1" : u"0"; }

std::u16string road_summary_head(const TkxCandidateBuildContext& ctx) { return six_flag_head(ctx); }

std::u16string road_allinit(const TkxCandidateBuildContext& ctx) {
  return std::u16string(u" allinit=") + std::u16string(road_flag(ctx.all_initials));
}

// With marker "m" and all_initials set, the head is followed by " m allinit=1".
std::u16string road_summary(const TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  std::u16string line = road_summary_head(ctx);
  line += u" ";
  line += marker;
  return line + road_allinit(ctx);
}

// Has no leading blank, so a caller that appends it must add one first, as road_light_head does.
std::u16string road_typo_fqexact(const TkxCandidateBuildContext& ctx) {
  std::u16string line = u"typofast=";
  line += road_flag(ctx.repaired_dangling_key);
  line += u" fqexact=";
  line += road_flag(ctx.full_query_exact_seed);
  return line;
}

std::u16string road_light_head(const TkxCandidateBuildContext& ctx) {
  std::u16string line = road_summary_head(ctx);
  line += u" lightweight=";
  line += road_flag(ctx.lightweight_mode);
  line += u" ";
  return line + road_typo_fqexact(ctx);
}

std::u16string road_allinit_ultrafast(const TkxCandidateBuildContext& ctx) {
  std::u16string line = road_allinit(ctx);
  line += u" ultrafast=";
  line += road_flag(ctx.ultrafast);
  return line;
}

}  // namespace kx
