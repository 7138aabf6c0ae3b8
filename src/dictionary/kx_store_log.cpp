/*
 * Passes the store's notes to one process-wide sink, and drops them while none is set.
 */
#include "dictionary/kx_store_log.h"

#include <atomic>

namespace kx {

namespace {

std::atomic<TkxStoreLogSink>& sink_slot() {
  static std::atomic<TkxStoreLogSink> slot{nullptr};
  return slot;
}

}  // namespace

void set_store_log_sink(TkxStoreLogSink sink) { sink_slot().store(sink); }

void store_log(TkxLogLevel level, std::u16string_view text) {
  // Loaded once, so a sink removed meanwhile cannot turn the checked pointer null before the call.
  if (TkxStoreLogSink sink = sink_slot().load()) sink(level, text);
}

}  // namespace kx
