// Page assembly. Until the display pipeline is in place no page is shown.
#include "engine/core/kx_engine_ops.h"

namespace kx {

TkxCandidateList get_candidates(TkxEngineState&) { return {}; }

TkxCandidateList TkxEngine::get_candidates() { return kx::get_candidates(*m_state); }

}  // namespace kx
