#pragma once
// A key request as a client sends it: a SELECT_CANDIDATE where command says
// so (token is then the click token), else a PROCESS_KEY.
#include <cstdint>
#include <string>
#include <utility>

#include "common/kx_ipc_keys.h"

namespace kx::testing {

inline TkxKeyRequest key_request(std::u16string session, TkxKeyCommand command, std::uint16_t code, std::uint64_t epoch,
                                 std::uint64_t window, std::uint32_t token, std::int32_t preceding_char,
                                 const TkxKeyState& state = TkxKeyState{}) {
  return {.command = command,
          .session_id = std::move(session),
          .key_code = code,
          .key_state = state,
          .input_epoch = epoch,
          .selection_window = window,
          .selection_token = token,
          .punctuation_preceding_char = preceding_char};
}

}  // namespace kx::testing
