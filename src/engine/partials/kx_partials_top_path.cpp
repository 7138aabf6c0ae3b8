#include "engine/partials/kx_partials_top_path.h"

#include "engine/partials/kx_partials_head.h"

namespace kx {

void add_top_path_segment_prefix_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  // The head word of the top's path, with the tail key as its comment, goes
  // first when the tail is no dictionary word of its own.
  promote_top_path_head_partial(ctx, list);
}

}  // namespace kx
