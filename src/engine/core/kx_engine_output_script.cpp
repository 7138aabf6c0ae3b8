/*
 * Passes the conversion on to the models' routine, keeping its header from callers.
 */
#include "engine/core/kx_engine_output_script.h"

#include "engine/models/kx_char_lm_traditional.h"

namespace kx {

std::u16string simplified_to_traditional_text(const std::u16string& text) {
  return models::simplified_to_traditional_text(text);
}

}  // namespace kx
