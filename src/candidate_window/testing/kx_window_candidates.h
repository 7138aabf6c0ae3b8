#pragma once

#include <string>

#include "common/kx_types.h"
#include "common/testing/kx_candidate_rows.h"

namespace kx::testing {

// A candidate of the window's page: its text, source and comment.
inline TkxCandidate cand(const std::u16string& text, TkxCandidateSource source = cs_rule,
                         const std::u16string& comment = {}) {
  return with_source(rule_candidate(text, 0, comment), source);
}

}  // namespace kx::testing
