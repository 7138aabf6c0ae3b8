#pragma once
// The state-command topic of TkxEngineHost: reading and changing the one
// input state of the logon session (input mode, full width, punctuation,
// dictionary variant), a client's activity, releasing a session and
// reloading the configuration.
//
// Members of TkxEngineHost defined by this topic:
//   get_state, get_shortcut_config, get_dictionary_variant, set_state,
//   hide_listed_candidate_windows, set_dictionary_variant, get_active, set_active, release_session,
//   reload_config_now.
#include "host/kx_engine_host.h"
