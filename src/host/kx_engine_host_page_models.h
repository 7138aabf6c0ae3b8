#pragma once
// The page model topic of TkxEngineHost: a key's first page is shown at once,
// without its page model steps' calls (kx_engine_deferred_page.h);
// their questions (kx_page_model_work.h) go to the page model worker
// (kx_page_model_host.h), and its answers come back on the main thread, where
// the session's engine finishes the page, if it is still the page of the
// same composition, and the window shows it when it changed. Until then the
// session's page waits (TkxHostSession::m_page_work_generation): Space waits
// for it up to kx_space_page_wait_ms, and its one-key completion workers are
// asked only for the finished page.
//
// Members of TkxEngineHost defined by this topic:
//   start_page_model_worker, page_models_deferred, offer_page_model_work,
//   apply_page_model_answers, wait_for_final_page.
#include <cstdint>
#include <string>

#include "host/kx_engine_host.h"
#include "host/kx_page_model_host.h"

namespace kx {

// The rounds of answers a page gets at most: each round answers the question
// the page's last run could not answer (the page's model steps, asking in
// turn, took at most four rounds on the dev and held-out clause files; an
// interrupted answer takes one more), and a page that keeps asking (the
// model interrupted again and again) stays as it was first shown.
inline constexpr std::int32_t kx_page_model_max_rounds = 12;

// Whether a key waits for its session's page to be finished before it runs:
// Space, which commits the page's highlighted row without naming one. A click
// names the row the user saw, and every other key keeps the page shown.
bool key_waits_for_final_page(const TkxKeyRequest& request);

}  // namespace kx
