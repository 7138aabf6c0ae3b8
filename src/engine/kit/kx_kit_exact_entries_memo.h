#pragma once
// The one-entry caches of the key-tail tests of kx_kit_exact_entries.h,
// kept in the build context's pass memos; the reset empties them at every
// lookup.
#include <cstdint>
#include <string>

namespace kx {

// key_has_extendable_tail_cached: the answer for the last key and count asked.
struct TkxExtendableTailMemo {
  bool valid = false;       // extendable_tail_cache_valid
  std::u16string key;       // extendable_tail_cache_key
  std::int32_t count = -1;  // extendable_tail_cache_count
  bool result = false;      // extendable_tail_cache_result
};

// current_key_has_open_tail: its answer for the whole lookup.
struct TkxOpenTailMemo {
  bool cached = false;  // open_tail_cached
  bool open = false;    // open_tail
};

}  // namespace kx
