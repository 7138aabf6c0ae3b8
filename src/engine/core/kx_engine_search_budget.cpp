// Search budget of the long searches. Not in place yet: the policy keeps its
// defaults.
#include "engine/core/kx_engine_ops.h"

namespace kx {

void TkxEngine::debug_set_search_budget_policy(TkxSearchBudgetMode, std::int32_t) {}

}  // namespace kx
