#pragma once
// The user-dictionary topic of TkxEngineHost: clearing, importing,
// exporting and forgetting user words. All sessions share one user
// dictionary, so a change made through one engine reaches every other
// engine's caches.
//
// Members of TkxEngineHost defined by this topic:
//   change_user_dictionary, clear_user_dictionary, import_user_words, export_user_words,
//   forget_user_words.
#include "host/kx_engine_host.h"
