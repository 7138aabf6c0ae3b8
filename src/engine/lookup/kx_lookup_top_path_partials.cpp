#include "engine/lookup/kx_lookup_top_path_partials.h"

namespace kx {

void add_top_path_segment_prefix_partials(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top-path prefix partials land: changes nothing.
}

}  // namespace kx
