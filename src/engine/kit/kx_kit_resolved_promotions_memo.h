#pragma once
// The once-per-lookup whole-key resolution of resolve_full_query_cached
// (kx_promotions_resolved.h), kept in the build context's pass
// memos; the reset starts it empty at every lookup.
#include <string>

#include "common/kx_types.h"

namespace kx {

struct TkxResolvedFullQueryMemo {
  bool computed = false;   // resolved_full_query_computed
  bool found = false;      // resolved_full_query_found
  TkxCandidate candidate;  // resolved_full_query_candidate
  std::u16string path;     // resolved_full_query_path
};

}  // namespace kx
