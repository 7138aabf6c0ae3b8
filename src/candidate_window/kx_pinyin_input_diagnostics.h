#pragma once
// Finds the characters of the typed preedit text that cannot belong to any
// pinyin spelling, and runs of three or more repeated vowels after a
// syllable, for full pinyin and the seven double-pinyin layouts. Silent while
// quick input is active or a raw-input row is shown.
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_types.h"

namespace kx {

enum TkxPinyinDiagnosticKind : std::uint8_t { pdk_invalid, pdk_repeated_vowel };

struct TkxPinyinDiagnosticSpan {
  std::int32_t start_index = 0;  // UTF-16 position in the preedit text
  std::int32_t length = 0;
  TkxPinyinDiagnosticKind kind = pdk_invalid;
  friend bool operator==(const TkxPinyinDiagnosticSpan&, const TkxPinyinDiagnosticSpan&) = default;
};
using TkxPinyinDiagnosticSpans = std::vector<TkxPinyinDiagnosticSpan>;

// No spans for an empty text, one over 1024 units, with quick input, or a
// text with anything but letters and apostrophes (and ';' for double pinyin).
TkxPinyinDiagnosticSpans compute_pinyin_diagnostics(const std::u16string& text, TkxPinyinInputScheme scheme,
                                                    bool quick_input_active);

// Answers again from a one-entry cache while text, scheme and flag repeat.
class TkxPinyinInputDiagnostics {
 public:
  TkxPinyinDiagnosticSpans check(const std::u16string& raw_text, TkxPinyinInputScheme scheme, bool quick_input_active);

 private:
  bool m_cached = false;
  bool m_quick_input_active = false;
  std::u16string m_text;
  TkxPinyinInputScheme m_scheme = pis_full_pinyin;
  TkxPinyinDiagnosticSpans m_spans;
};

}  // namespace kx
