/*
 * Reads the whole query as one sentence by dynamic programming from the last syllable back to the
 * first. At each position chunks of one to six syllables are evaluated, given a length bonus and
 * joined to the best chain for the rest, so position 0 ends up with the best complete chain. That
 * chain is handed out only when enough of the query's windows support it. A separate step then
 * puts a sentence at the head of the candidate list of the same solver context.
 */
#include "engine/solvers/kx_solvers_sub_query_strict.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/spans/kx_spans_solver.h"
#include "engine/spans/kx_spans_window_support.h"
#include "engine/solvers/kx_solvers_sub_query_words.h"

namespace kx {

namespace {

// The best chain from one syllable position to the end of the query. The first chunk's text is
// kept apart from the whole text because a chunk joined in front needs it as the right-hand side
// of the context bonus.
struct TStrictExactSentenceState {
  bool valid = false;
  std::int32_t score = INT32_MIN;
  std::int32_t segments = INT32_MAX;
  std::int32_t strong_chunks = -1;
  std::int32_t single_chunks = INT32_MAX;
  std::int32_t anchor_units = 0;
  std::u16string text;
  std::u16string path;
  std::u16string first_chunk;
};

// Compares by score, then more strong chunks, fewer single chunks, fewer segments, and last the
// text order. A full tie keeps the stored chain.
bool strict_state_replaces(const TStrictExactSentenceState& chain, const TStrictExactSentenceState& state) {
  if (chain.score != state.score) return chain.score > state.score;
  if (chain.strong_chunks != state.strong_chunks) return chain.strong_chunks > state.strong_chunks;
  if (chain.single_chunks != state.single_chunks) return chain.single_chunks < state.single_chunks;
  if (chain.segments != state.segments) return chain.segments < state.segments;
  return state.text.empty() || compare_chain_text(chain.text, state.text) < 0;
}

}  // namespace

bool evaluate_strict_exact_chunk(TkxSubquerySolverContext& sq, std::int32_t i, std::int32_t len,
                                 TkxStrictChunk& chunk) {
  chunk = TkxStrictChunk{};
  if (len <= 0) return false;
  const std::u16string key = syllable_span_key(sq.sc, i, len);
  if (key.empty()) return false;
  // One syllable can stand alone only if it has a function-word character. Other syllables must be
  // covered by a longer chunk, or no chain passes through them.
  if (len == 1) {
    const std::u16string f = subquery_function_char((*sq.sc.mode), key);
    if (f.empty()) return false;
    std::u16string t;
    std::int32_t s = 0;
    best_single_char_at(sq, i, t, s);
    // When the best listed character is another one, only its score is used: the function
    // character replaces it with at least 1500, so 900 becomes 1500 while 5000 stays 5000.
    if (compare_chain_text(t, f) != 0) {
      t = f;
      s = std::max(s, 1500);
    }
    chunk.has_anchor = true;
    chunk.anchor_units = 1;
    chunk.single = true;
    if (!is_cjk_text_of_length(t, 1)) return false;
    chunk.text = t;
    chunk.score = s;
    chunk.strong = true;
    chunk.path = t;
    return true;
  }
  const TkxResolvedSpan span = resolved_query_span(sq.ctx, i, len);
  if (!span.found) return false;
  if (!is_cjk_text_of_length(span.text, len) || !span_agrees_with_function_words(sq, i, len, span.text)) return false;
  chunk.text = trim(span.text);
  chunk.score = saturate_int32(static_cast<std::int64_t>(span.score) + exact_word_bonus(sq, key, chunk.text));
  chunk.segments = span.segments;
  // A span without a path of its own is entered as one piece, so its text does not drop out of the
  // chain's path.
  chunk.path = span.path.empty() ? chunk.text : span.path;
  chunk.has_anchor = span.has_anchor;
  chunk.anchor_units = span.anchor;
  // A two-syllable chunk needs an anchor or 22000 points, the exact-word bonus included: a span
  // score of 19000 plus 3072 gives 22072 and passes.
  chunk.strong = len >= 3 || span.has_anchor || chunk.score >= 22000;
  return true;
}

// Weighs a chunk by length so that longer chunks win over many short ones. Four syllables with an
// anchor and a score of 30000 get 7600 + 2200 + 1400 = 11200; two syllables without any anchor at
// 15000 get -1600. Accepted single syllables come with an anchor, so they end at -7800 + 2200 =
// -5600.
std::int32_t strict_chunk_length_bonus(std::int32_t len, bool has_anchor, std::int32_t anchor_units,
                                       std::int32_t score) {
  std::int32_t b = 0;
  switch (len) {
    case 1: b = -7800; break;
    case 2: b = 0; break;
    case 3: b = 2800; break;
    case 4: b = 7600; break;
    case 5: b = 11200; break;
    default: b = 1600 * len + 4000; break;
  }
  if (has_anchor || anchor_units >= 2) b += 2200;
  if (len == 2 && score < 18000 && !has_anchor) b -= 1600;
  if (len >= 4 && score >= 28000) b += 1400;
  return b;
}

bool solve_strict_exact_sentence(TkxSubquerySolverContext& sq, std::u16string& text, std::int32_t& score,
                                 std::int32_t& segments, std::u16string& path) {
  text.clear();
  path.clear();
  score = 0;
  segments = 0;
  const std::int32_t n = sq.n;
  // The outputs are already cleared, so a false return leaves empty texts and zeros.
  if (n < 10) return false;
  std::vector<TStrictExactSentenceState> states(static_cast<std::size_t>(n) + 1);
  // The empty chain after the last syllable: valid with zero totals, so a chunk ending at n adds
  // its own values to nothing.
  TStrictExactSentenceState& end = states[static_cast<std::size_t>(n)];
  end.valid = true;
  end.score = 0;
  end.segments = 0;
  end.strong_chunks = 0;
  end.single_chunks = 0;
  TkxDictionaryProvider* provider = sq.provider();
  // Goes right to left because a chunk starting at i needs the finished state at i + len.
  for (std::int32_t i = n - 1; i >= 0; --i) {
    TStrictExactSentenceState& state = states[static_cast<std::size_t>(i)];
    state = TStrictExactSentenceState{};
    for (std::int32_t len = 1; len <= std::min(6, n - i); ++len) {
      const std::int32_t j = i + len;
      const TStrictExactSentenceState& next = states[static_cast<std::size_t>(j)];
      // When the rest of the query has no chain, this length would leave a gap and is skipped.
      if (j < n && !next.valid) continue;
      TkxStrictChunk c;
      if (!evaluate_strict_exact_chunk(sq, i, len, c)) continue;
      TStrictExactSentenceState chain;
      chain.valid = true;
      std::int64_t v =
          static_cast<std::int64_t>(c.score) + strict_chunk_length_bonus(len, c.has_anchor, c.anchor_units, c.score);
      if (j < n) {
        // Each join costs 900, so four chunks pay 2700, and the context bonus of neighbouring
        // chunks counts six times. The sum stays in 64 bits until it is clamped.
        v += static_cast<std::int64_t>(next.score) - 900;
        if (provider && !next.first_chunk.empty()) v += 6LL * provider->get_context_bonus(c.text, next.first_chunk);
      }
      chain.score = saturate_int32(v);
      chain.segments = c.segments + next.segments;
      chain.strong_chunks = (c.strong ? 1 : 0) + next.strong_chunks;
      chain.single_chunks = (c.single ? 1 : 0) + next.single_chunks;
      chain.anchor_units = std::max(c.anchor_units, next.anchor_units);
      chain.text = c.text + next.text;
      if (next.path.empty()) {
        chain.path = c.path;
      } else if (c.path.empty()) {
        chain.path = next.path;
      } else {
        chain.path = c.path + u'\u0003' + next.path;
      }
      chain.first_chunk = c.text;
      if (!state.valid || strict_state_replaces(chain, state)) state = std::move(chain);
    }
  }
  const TStrictExactSentenceState& top = states[0];
  if (!top.valid || top.text.empty() || sq.sc.services.reading.count_text_units(top.text) != n) return false;
  const TkxWindowSupport w = count_supported_windows(sq.ctx, top.text, 2, 5);
  // For ten syllables this asks for at least 5 strongly supported windows, at least 3 strong
  // chunks, at most 2 single chunks, no decisive conflict, and 2 more supported windows than
  // strong conflicts.
  const bool accepted = w.decisive_conflicts <= 0 && w.strong_supported >= std::min(std::max(n / 2, 2), 6) &&
                        w.supported >= w.strong_conflicts + 2 && top.strong_chunks >= std::min(std::max(n / 3, 2), 5) &&
                        top.single_chunks <= std::max(n / 5, 2);
  if (!accepted) {
    sq.note(u" tssx=[reject text=" + top.text + u" score=" + int_to_text(top.score) + u" seg=" +
            int_to_text(top.segments) + u" sm=" + int_to_text(w.strong_supported) + u" ssm=" +
            int_to_text(w.decisive_conflicts) + u" mm=" + int_to_text(w.strong_conflicts) + u" sc=" +
            int_to_text(top.single_chunks) + u"]");
    return false;
  }
  text = top.text;
  // Window evidence enters the score only after acceptance: 5 strongly supported windows and 1
  // strong conflict add 5120 - 128 = 4992.
  score =
      saturate_int32(static_cast<std::int64_t>(top.score) + 1024LL * w.strong_supported - 128LL * w.strong_conflicts);
  segments = top.segments;
  path = top.path;
  sq.note(u" tssx=[best text=" + text + u" score=" + int_to_text(score) + u" seg=" + int_to_text(segments) + u" sm=" +
          int_to_text(w.strong_supported) + u" mm=" + int_to_text(w.strong_conflicts) + u" sc=" +
          int_to_text(top.single_chunks) + u"]");
  return true;
}

void place_subquery_sentence_on_top(TkxSubquerySolverContext& sq, const std::u16string& text, std::int32_t score,
                                    std::int32_t /*segments*/, const std::u16string& path) {
  const std::u16string t = trim(text);
  if (t.empty() || sq.sc.services.reading.count_text_units(t) != sq.n) return;
  TkxCandidateList& list = sq.candidates;
  const std::int32_t k = find_complete_subquery_row(list, t);
  if (k > 0) {
    // Copied out first, because erasing the row below invalidates any reference to it.
    TkxCandidate moved = list[static_cast<std::size_t>(k)];
    // With a top of 90000, a sentence score of 50000 and a row score of 5, the row is raised to
    // 94096.
    const std::int64_t raised =
        std::max({static_cast<std::int64_t>(list.front().score) + 4096, static_cast<std::int64_t>(score) + 4096,
                  static_cast<std::int64_t>(moved.score)});
    moved.score = saturate_int32(raised);
    // The path is recorded with the final score, so this follows the raise; it also has to come
    // before the row is moved from.
    sq.sc.paths.remember(moved.text, moved.comment, path, moved.score);
    list.erase(list.begin() + k);
    list.insert(list.begin(), std::move(moved));
    sq.placed = true;
    return;
  }
  // Found first or absent: the general placement.
  place_subquery_sentence(sq, text, score, path);
}

}  // namespace kx
