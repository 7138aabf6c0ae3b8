/*
 * Ends a lookup by running the finishing passes first and resetting page and selection after they
 * may have reordered the list.
 */
#include "engine/finishing/kx_finishing_lookup_close.h"

#include "engine/finishing/kx_finishing_passes.h"

namespace kx {

void close_lookup_unchanged(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  finish_lookup_passes(ctx);
  if (ctx.mode().debug_mode) ctx.last_lookup().m_last_lookup_debug_extra = summary;
  ctx.paging().m_page_index = 0;
  ctx.paging().m_selected_index = 0;
}

}  // namespace kx
