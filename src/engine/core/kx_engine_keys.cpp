// Key handling. Until the key handler is in place the engine consumes no key.
#include "engine/core/kx_engine_ops.h"

namespace kx {

bool TkxEngine::process_key(std::uint16_t, const TkxKeyState&) { return false; }
bool TkxEngine::should_handle_key(std::uint16_t, const TkxKeyState&) { return false; }

}  // namespace kx
