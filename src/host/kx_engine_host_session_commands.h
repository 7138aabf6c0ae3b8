#pragma once
// The session-command topic of TkxEngineHost: caret reports, the input-mode
// badge, the page a session's window shows, the text around the caret, resets, and the removal of a learned
// candidate from the window's remove button. None of them creates a session.
//
// Members of TkxEngineHost defined by this topic:
//   update_caret, apply_staged_candidate_state, show_mode_hint, hide_mode_hint, get_candidate_page,
//   update_surrounding, candidate_is_partial, candidate_is_removable, remove_user_candidate, reset_session,
//   reset_session_admitted.
#include "host/kx_engine_host.h"
