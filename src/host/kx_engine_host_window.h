#pragma once
// The candidate-window topic of TkxHostSession (declared in
// host/kx_host_session.h): creating the window, refilling and placing it,
// coalescing caret reports, and row clicks. Window calls happen on the main
// thread only.
//
// Members of TkxHostSession defined by this topic:
//   ensure_candidate_window, candidate_code_hint, push_debug_context,
//   fill_candidate_window_if_needed, warm_candidate_window, apply_candidate_content_only,
//   apply_candidate_state, hide_candidate_window, stage_candidate_apply,
//   consume_pending_candidate_apply, handle_candidate_click, handle_remove_user_candidate,
//   handle_candidate_context_menu.
#include "host/kx_host_session.h"
