#include "engine/finishing/kx_finishing_lookup_close.h"

#include "engine/finishing/kx_finishing_passes.h"

namespace kx {

void close_lookup_unchanged(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  TkxEngineState& e = ctx.eng();
  finish_lookup_passes(ctx);
  if (e.settings.m_config.debug_mode) e.last_lookup.m_last_lookup_debug_extra = summary;
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
}

}  // namespace kx
