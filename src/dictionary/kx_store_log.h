#pragma once
// Where the store reports what costs the user learning (a user database lost,
// corrupt or recreated). The store has no log of its own: the program that
// owns the log installs a sink; without one the notes go nowhere.
#include <string_view>

#include "common/kx_types.h"

namespace kx {

using TkxStoreLogSink = void (*)(TkxLogLevel level, std::u16string_view text);

// Process-wide; null removes the sink.
void set_store_log_sink(TkxStoreLogSink sink);
void store_log(TkxLogLevel level, std::u16string_view text);

}  // namespace kx
