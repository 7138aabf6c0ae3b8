#pragma once

#include <string>

#include "common/kx_types.h"

namespace kx::testing {

// A candidate of the window's page: its text, source and comment.
inline TkxCandidate cand(const std::u16string& text, TkxCandidateSource source = cs_rule,
                         const std::u16string& comment = {}) {
  TkxCandidate c;
  c.text = text;
  c.source = source;
  c.comment = comment;
  return c;
}

}  // namespace kx::testing
