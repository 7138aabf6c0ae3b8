#include "engine/passes_iii/kx_passes_iii_finishing.h"

namespace kx {

void finish_lookup_passes(TkxCandidateBuildContext& ctx) {
  // Stand-in until the finishing passes land: runs no pass, writes only the
  // perf line (every route expects it in every mode).
  write_full_perf_line(ctx);
}

void apply_self_drop_filter(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the finishing passes land: changes nothing.
}

}  // namespace kx
