#include "engine/core/kx_engine_output_script.h"

namespace kx {

// The one-for-one character table of the traditional script belongs to the
// learned models; until it is attached here the text leaves as computed.
std::u16string simplified_to_traditional_text(const std::u16string& text) { return text; }

}  // namespace kx
