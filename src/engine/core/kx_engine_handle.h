#pragma once
// The base of the engine's narrow handles (the key reading, the path and
// learned evidence, the text bonuses, ...): one engine pointer, null in a
// handle made without an engine. Each handle answers through it only what its
// own header declares, so a pass holding one reaches nothing else.
#include "engine/core/kx_engine_state_types.h"

namespace kx {

class TkxEngineHandle {
 public:
  TkxEngineHandle() = default;
  explicit TkxEngineHandle(TkxEngineState& e) : m_engine(&e) {}

  bool attached() const { return m_engine != nullptr; }

 protected:
  TkxEngineState* m_engine = nullptr;
};

}  // namespace kx
