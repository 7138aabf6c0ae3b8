#pragma once
// Background one-key completion work as the host hands it out: the engine's
// request plus the session and candidate generation it was made for, so a
// late answer for a replaced session or an outdated page is dropped.
#include <cstdint>
#include <string>

#include "engine/core/kx_completion_records.h"

namespace kx {

struct TkxOneKeyRerankTask {
  std::u16string session_id;
  std::uint64_t session_instance_id = 0;
  std::uint64_t candidate_generation = 0;
  TkxOneKeyRerankRequest request;
};

struct TkxLocalCompletionTask {
  std::u16string session_id;
  std::uint64_t session_instance_id = 0;
  std::uint64_t candidate_generation = 0;
  TkxLongNeuralCompletionRequest request;
};

}  // namespace kx
