#pragma once
// Text units (a surrogate pair counts once), candidate list merging and the
// composition helpers the topics share.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// Facts about texts alone, kept for the engine's life.
struct TkxTextUnitCaches {
  TkxStringMap<std::int32_t> m_lookup_text_unit_count_cache;
  TkxStringMap<TkxStringArray> m_lookup_text_units_cache;
};

}  // namespace kx
