/*
 * Reads the whole key as a strong head over the first syllables plus a tail of one to four
 * syllables. Splits are tried with the shortest tail first and the first one that fits is
 * returned, so a later split with a higher score is not looked at. The probe object carries the
 * current split and a scratch tail: the split must be set before a head is tried, and each tail
 * lookup overwrites the scratch. If no exact head fits, one last attempt takes the head from the
 * span solver.
 */
#include "engine/chain/kx_chain_head_tail_probe.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_greedy_probe.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/spans/kx_spans_solver.h"
#include "engine/kit/kx_kit_key_facts.h"

namespace kx {
namespace {

// These windows count list positions, not accepted entries: a rejected entry still uses up a
// place, and a word beyond the window is not seen however heavy it is.
constexpr std::size_t kx_head_entries = 6;
constexpr std::size_t kx_tail_entries = 8;

struct TkxTail {
  std::u16string text;
  std::u16string path;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  bool has_anchor = false;
  std::int32_t anchor_units = 0;
};

struct TkxHeadTailProbe {
  TkxChunkChainSearchContext& sc;
  std::int32_t n;
  std::int32_t t = 0;
  // Both the head's length and the index of the first tail syllable, so h + t must equal n.
  std::int32_t h = 0;
  std::u16string hk;
  TkxTail tail;

  std::int32_t units(const std::u16string& text) const { return count_text_units(text); }

  // Reads len syllables from h into the scratch tail. One syllable is tried as a particle, then as
  // a function character, then as the best listed character; longer tails take a listed word first
  // and the span solver second. On false the scratch must not be used.
  bool resolve_tail_chunk(std::int32_t len) {
    tail = TkxTail{};
    const std::u16string tk = syllable_span_key(sc, h, len);
    if (tk.empty()) return false;
    const TkxCandidateList& list = chain_exact_list(sc, tk);
    const std::size_t window = std::min(list.size(), kx_tail_entries);
    if (len == 1) {
      std::u16string ch;
      if (!sentence_final_particle_char(sc, sc.syllables[h].text, ch) || ch.empty())
        ch = function_char_of_syllable(sc, sc.syllables[h].text);
      if (!ch.empty()) {
        tail.text = tail.path = ch;
        tail.segments = 1;
        tail.score = 2400;
        for (std::size_t i = 0; i < window; ++i) {
          if (same_text_ascii_ci(trim_view(list[i].text), ch)) {
            // The listed weight can raise the tail but not lower it: weight 2000 gives 3200, while
            // weight 1000 would give 2200 and stays at 2400.
            tail.score = std::max(2400, list[i].weight() + 1200);
            break;
          }
        }
        return true;
      }
      std::u16string best;
      std::int32_t score = 0;
      if (!best_exact_single_char(sc, tk, best, score)) return false;
      tail.text = tail.path = best;
      tail.segments = 1;
      tail.score = score + 1200;
      return true;
    }
    // The first acceptable entry in list order wins, not the heaviest. Running out of entries is
    // no failure yet; the span solver below gets its turn.
    for (std::size_t i = 0; i < window; ++i) {
      const TkxCandidate& c = list[i];
      if (!trim_view(c.comment).empty()) continue;
      const std::u16string w = trim(c.text);
      if (units(w) != len || !is_cjk_text_of_length(w, len) || !is_acceptable_chunk_word(sc, tk, len, w, c)) continue;
      tail.text = tail.path = w;
      tail.segments = 1;
      // A two-syllable tail does not count as an anchor; from three syllables on it does.
      tail.has_anchor = len >= 3;
      tail.anchor_units = tail.has_anchor ? len : 0;
      tail.score = c.weight() + chunk_length_bonus(len);
      return true;
    }
    const TkxResolvedSpan span = resolved_query_span(*sc.build_context, h, len);
    if (!span.found) return false;
    const std::u16string text = trim(span.text);
    // A one-segment span would be a plain word that the list above did not supply, so at least two
    // segments are required, one of them backed by an exact entry.
    if (span.segments < 2 || units(text) != len || !is_cjk_text_of_length(text, len) ||
        !span_path_has_exact_piece(sc, h, len, span.path))
      return false;
    tail.text = text;
    tail.path = span.path;
    tail.score = span.score;
    tail.segments = span.segments;
    tail.has_anchor = span.has_anchor;
    tail.anchor_units = span.anchor;
    return true;
  }

  bool try_exact_head_chain(const TkxCandidate& c, TExactChunkChainState& state) {
    const std::u16string head = trim(c.text);
    if (head.empty() || !trim_view(c.comment).empty() || units(head) != h || !is_cjk_text_of_length(head, h))
      return false;
    const std::int32_t hw = c.weight();
    if (hw < 600) return false;
    if (!resolve_tail_chunk(t)) return false;
    const std::u16string text = head + tail.text;
    if (units(text) != n) return false;
    // The state is written after the last check, so a refused head leaves it untouched.
    state = TExactChunkChainState{};
    state.text = text;
    state.path = head + kx_chain_path_separator + tail.path;
    state.first_chunk_text = head;
    state.first_chunk_query_key = hk;
    // The square makes head length dominate: head weight 5000, tail 2400 and h = 6 give 5000 +
    // 2400 + 82800 + 2200 = 92400, whereas h = 5 would add 57500 in place of 82800.
    state.score = hw + tail.score + 2300 * h * h + 2200;
    state.segments = tail.segments + 1;
    state.has_anchor = true;
    state.anchor_units = std::max(h, tail.anchor_units);
    return true;
  }

  bool try_span_head_chain(TExactChunkChainState& state) {
    // With a one-syllable tail this asks for a key of at least five syllables.
    if (t != 1 || h < 4) return false;
    const TkxResolvedSpan span = resolved_query_span(*sc.build_context, 0, h);
    if (!span.found) return false;
    const std::u16string text = trim(span.text);
    if (text.empty() || span.segments < 2 || units(text) != h || !is_cjk_text_of_length(text, h) ||
        !span_path_has_exact_piece(sc, 0, h, span.path))
      return false;
    if (!resolve_tail_chunk(1)) return false;
    if (units(text + tail.text) != n) return false;
    state = TExactChunkChainState{};
    state.text = text + tail.text;
    state.path = span.path + kx_chain_path_separator + tail.path;
    state.first_chunk_text = text;
    state.first_chunk_query_key = hk;
    state.score = span.score + tail.score + 2300 * h * h + 2200;
    state.segments = span.segments + tail.segments;
    state.has_anchor = true;
    state.anchor_units = std::max(h, span.anchor);
    return true;
  }
};

}  // namespace

bool span_path_has_exact_piece(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                               const std::u16string& path) {
  if (trim_view(path).empty() || start < 0 || length <= 0) return false;
  std::int32_t q = start;
  bool seen = false;
  for (const std::u16string& piece : split_text(path, kx_chain_path_separator)) {
    const std::u16string s = trim(piece);
    const std::int32_t u = count_text_units(s);
    // A blank or overrunning piece fails the path at once, even when an exact word was already
    // seen.
    if (s.empty() || u <= 0 || q + u > start + length) return false;
    if (u >= 2) {
      const std::u16string k = syllable_span_key(sc, q, u);
      if (!k.empty()) {
        const TkxCandidateList& list = chain_exact_list(sc, k);
        // Once a word is found the lists are no longer searched, but the remaining pieces are
        // still measured, since they must end exactly at start + length.
        for (std::size_t i = 0; i < std::min(list.size(), kx_tail_entries) && !seen; ++i)
          seen = same_text_ascii_ci(trim_view(list[i].text), s);
      }
    }
    q += u;
  }
  return seen && q == start + length;
}

bool build_head_tail_probe_chain(TkxChunkChainSearchContext& sc, TExactChunkChainState& state) {
  state = TExactChunkChainState{};
  const std::int32_t n = sc.syllable_count;
  if (n < 3 || !pass_services(*sc.build_context).provider) return false;
  TkxHeadTailProbe probe{sc, n, 0, 0, {}, {}};
  // The bound n - 2 keeps at least two syllables for the head. For n = 7 the heads tried have 6,
  // 5, 4 and 3 syllables.
  for (std::int32_t t = 1; t <= std::min(n - 2, 4); ++t) {
    probe.t = t;
    probe.h = n - t;
    probe.hk = syllable_span_key(sc, 0, probe.h);
    if (probe.hk.empty()) continue;
    const TkxCandidateList& heads = chain_exact_list(sc, probe.hk);
    for (std::size_t i = 0; i < std::min(heads.size(), kx_head_entries); ++i)
      if (probe.try_exact_head_chain(heads[i], state)) return true;
  }
  // The loop left the split at its longest tail, so it is set back to one syllable before the span
  // head is tried.
  probe.t = 1;
  probe.h = n - 1;
  probe.hk = syllable_span_key(sc, 0, n - 1);
  if (probe.try_span_head_chain(state)) return true;
  state = TExactChunkChainState{};
  return false;
}

}  // namespace kx
