#pragma once
// The correction engine: a beam search over the allowed characters of each position of a
// draft. Failures throw.
#include <cstdint>
#include <string>
#include <vector>

#include "lm_bridge/kx_lm_model.h"

namespace kx::lm {

int correct_text_core(TkxLmModel& model, const char16_t* context, const char16_t* draft,
                      const std::vector<std::vector<std::int64_t>>& allowed, int width, std::u16string& out_text,
                      float& out_gain, const OrtRunOptions* run_options,
                      const std::vector<std::vector<std::int64_t>>* candidates, int keep, std::vector<float>* gains,
                      float floor);

}  // namespace kx::lm
