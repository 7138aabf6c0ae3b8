#pragma once
// The continuation engine: greedy decoding of Han characters after a prefix. Failures throw.
#include <cstdint>
#include <string>
#include <vector>

#include "lm_bridge/kx_lm_model.h"

namespace kx::lm {

int continue_text_core(TkxLmModel& model, const char16_t* context, const char16_t* prefix, int max_chars,
                       std::u16string& out_text, std::vector<float>& out_logp, const OrtRunOptions* run_options);

}  // namespace kx::lm
