// Commit finalisation and learning. Until it is in place nothing is pending.
#include "engine/core/kx_engine_ops.h"

namespace kx {

bool TkxEngine::commit_text(std::u16string& out_text) {
  out_text.clear();
  return false;
}

void TkxEngine::debug_note_typed_text(const std::u16string&) {}

}  // namespace kx
