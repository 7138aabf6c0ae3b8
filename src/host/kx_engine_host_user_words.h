#pragma once
// The user-dictionary topic of TkxEngineHost: clearing, importing,
// exporting and forgetting user words. All sessions share one user
// dictionary, so a change made through one engine reaches every other
// engine's caches.
//
// Members of TkxEngineHost defined by this topic:
//   change_user_dictionary, clear_user_dictionary, import_user_words, export_user_words,
//   forget_user_words.
#include <cstddef>

#include "host/kx_engine_host.h"

namespace kx {

// FORGET_USER_WORDS runs in batches of this many entries (the pipe client's
// batch size), taking the session's engine lock for each batch on its own.
inline constexpr std::size_t kx_forget_batch_entries = 150;

// IMPORT_USER_WORDS writes this many entries per batch, each batch under the
// session's engine lock on its own.
inline constexpr std::size_t kx_import_batch_entries = 200;

}  // namespace kx
