// Script conversion at the engine boundary. The traditional-script model
// wrappers need the per-character conversion tables of the learned models;
// until those exist the models are attached as they are.
#include "engine/core/kx_engine_ops.h"

namespace kx {

std::shared_ptr<IkxCharLm> wrap_traditional_char_lm(std::shared_ptr<IkxCharLm> model) { return model; }

std::shared_ptr<IkxLongLocalRepair> wrap_traditional_long_repair(std::shared_ptr<IkxLongLocalRepair> repair) {
  return repair;
}

}  // namespace kx
