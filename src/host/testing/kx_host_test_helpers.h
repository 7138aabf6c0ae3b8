#pragma once
// Small helpers of the host's tests: scored rows for scripted providers,
// file times and counts in program output.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/kx_text.h"
#include "common/kx_types.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "platform/kx_file_ops.h"

namespace kx::testing {

// A rule row with its score (and source and comment); a row whose
// dictionary weight is its score is the kit's fake_candidate.
inline TkxCandidate scored_row(const std::u16string& text, std::int32_t score, TkxCandidateSource source = cs_rule,
                               const std::u16string& comment = u"") {
  return with_source(rule_candidate(text, score, comment), source);
}

// The file's modification time in milliseconds, or -1.
inline std::int64_t mtime_ms(const std::u16string& path) { return file_mtime_ms(u8(path)).value_or(-1); }

// How often part occurs in text, overlaps counted.
inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace kx::testing
