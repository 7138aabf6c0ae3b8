#pragma once
// The once-per-lookup memo of get_safe_initial_fragment_candidate, kept in
// the build context's pass memos (the reset starts it empty at every lookup).
#include "common/kx_types.h"

namespace kx {

struct TkxSafeInitialFragmentMemo {
  bool computed = false;   // safe_fragment_computed
  bool found = false;      // safe_fragment_found
  TkxCandidate candidate;  // safe_fragment_candidate of the memo
};

}  // namespace kx
