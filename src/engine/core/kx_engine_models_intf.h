#pragma once
// The character language model as the engine sees it. The engine host owns the
// model and attaches it to each engine; the engine holds shared references and
// never loads or frees a model itself. The scoring routines over this
// interface live with the learned models.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/models/kx_char_lm.h"

namespace kx {}  // namespace kx
