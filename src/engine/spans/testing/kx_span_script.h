#pragma once
// Scripted answers of the span solver for pass tests: after script_spans the
// solver answers exactly the given spans of the lookup and fails every other
// one, so a test states the window evidence it needs instead of building it
// from provider rows.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/spans/kx_spans_solver.h"

namespace kx::testing {

struct TkxScriptedSpan {
  std::int32_t start;
  std::int32_t len;
  std::u16string text;
  std::int32_t score;
  bool has_anchor = false;
  std::int32_t segments = 1;
};

// False when the solver's tables could not be sized for the key.
inline bool script_spans(TkxCandidateBuildContext& ctx, const std::vector<TkxScriptedSpan>& spans) {
  std::u16string text, path;
  std::int32_t score = 0, segments = 0, anchor = 0;
  bool has_anchor = false;
  resolve_query_span(ctx, 0, 1, text, score, segments, path, has_anchor, anchor);  // sizes the tables
  TkxSpanSolverMemo& m = ctx.memos.span_solver;
  if (static_cast<std::int32_t>(m.span_state.size()) != ctx.syllable_count) return false;
  for (auto& row : m.span_state) row.fill(1);
  for (const TkxScriptedSpan& s : spans) {
    const auto r = static_cast<std::size_t>(s.start);
    const auto c = static_cast<std::size_t>(s.len);
    m.span_state[r][c] = 2;
    m.span_text[r][c] = s.text;
    m.span_score[r][c] = s.score;
    m.span_segments[r][c] = s.segments;
    m.span_path[r][c] = s.text;
    m.span_has_anchor[r][c] = s.has_anchor;
    m.span_anchor[r][c] = s.has_anchor ? s.len : 0;
  }
  return true;
}

}  // namespace kx::testing
