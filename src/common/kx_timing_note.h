#pragma once
// The engine's timing note as a log line at info level may carry it.
#include <string>

namespace kx {

// The engine's timing note without what was typed: its syllable count and
// timings only, for lines written at info level. The typed letters
// ("query=[...]") are the user's text and are logged at debug level only.
std::u16string lookup_timing_without_typed_text(const std::u16string& perf_info);

}  // namespace kx
