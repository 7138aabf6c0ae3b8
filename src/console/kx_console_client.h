#pragma once
// The console's pipe client: the shared client, remembering the last reply it
// received so a refusal can be shown with the host's own reason.
#include <cstdint>
#include <string>
#include <utility>

#include "common/kx_shown_page.h"
#include "ipc/kx_ipc_client.h"

namespace kx {

class TkxConsoleIpcClient : public TkxIpcClient {
 public:
  // No auto-start: the console talks to a host that scripts/run (or the
  // user) started, and says so when there is none.
  TkxConsoleIpcClient(std::uint32_t transaction_timeout_ms, std::u16string pipe_name = {})
      : TkxIpcClient(false, transaction_timeout_ms, std::move(pipe_name)) {}

  bool send_request(const std::u16string& request, std::u16string& reply) override;

  // GET_CANDIDATE_PAGE: the page the host's window shows for the session, as
  // text; false when the request fails or the reply is unusable. With
  // final_wait_ms the host answers once the page is final (or that long
  // passed; page.final_page says which).
  bool get_candidate_page(const std::u16string& session_id, TkxShownCandidatePage& page,
                          std::int32_t final_wait_ms = 0);

  // The reply of the last request that got one; empty after a transport
  // failure.
  const std::u16string& last_reply() const { return m_last_reply; }

 private:
  std::u16string m_last_reply;
};

// A short account of why a request failed, from the client's error code
// (kx_os_error.h) and, when the host answered (code 0), from its reply:
// "host refused: failed", "unusable reply [OK]", "timed out (1460)", ...
std::u16string describe_ipc_failure(std::uint32_t error, const std::u16string& reply);

// One line for a shown page: "candidates: [1. 你好]  2. 拟好", the selected
// row in brackets, " (page N)" after the first page, the one-key completion
// after " | Tab ". Empty for a page without rows.
std::u16string format_candidate_page(const TkxShownCandidatePage& page);

}  // namespace kx
