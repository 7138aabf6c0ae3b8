/*
 * Turns the best reading of the chain search into a corrected one, or reports that no correction
 * holds. The public entry copies the input state, then builds candidate readings as pairs of text
 * and segment path, and writes one back only after it differs from the input and passes the
 * rejection tests. The tail-only form tries the particle tail and nothing else; the full form goes
 * through its roads in order and returns at the first that holds. The search context supplies the
 * syllables and exact words to all of them and collects the debug notes.
 */
#include "engine/chain/kx_chain_repairs.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_fragment_merge.h"
#include "engine/chain/kx_chain_repair_checks.h"
#include "engine/chain/kx_chain_repair_rules.h"
#include "engine/chain/kx_chain_span_split.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "common/kx_int_math.h"
#include "engine/chain/kx_chain_context.h"

namespace kx {
namespace {

// The sum is made in 64 bits and then clamped, so a score near the top of the 32-bit range stays
// at the limit and does not wrap to a negative value. One step on 1000 gives 10000.
std::int32_t repaired_score(std::int32_t score, std::int32_t steps) {
  return saturate_int32(std::int64_t{score} + std::int64_t{9000} * steps);
}

// The count drops by one per step but never below 1: 6 segments and 3 steps leave 3, while 2
// segments and 2 steps would give 0 and are held at 1.
std::int32_t repaired_segments(std::int32_t segments, std::int32_t steps) {
  return static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{segments} - steps, 1));
}

// Fields not written here keep what the caller copied from input, so repaired has to be a copy
// already. The segment count comes from the steps and not from the new path, so the two can
// differ.
void accept(const TExactChunkChainState& input, TExactChunkChainState& repaired, const TkxReadingPiece& reading,
            std::int32_t steps) {
  repaired.text = reading.text;
  repaired.path = reading.path;
  repaired.score = repaired_score(input.score, steps);
  repaired.segments = repaired_segments(input.segments, steps);
}

}  // namespace

bool repair_particle_tail(TkxChunkChainSearchContext& sc, const TExactChunkChainState& input, TkxReadingPiece& out) {
  const TkxKeyReading keys = key_reading(*sc.build_context);
  const std::int32_t n = sc.syllable_count;
  const std::u16string text = trim(input.text);
  const std::u16string path = trim(input.path);
  const TkxStringArray units = keys.split_text_units(text);
  // One text unit per syllable is required, because below a position in the text is also used as a
  // position in the key.
  if (static_cast<std::int32_t>(units.size()) != n || n < 3 || path.empty()) return false;
  // Index of the first tail syllable: womendehaoma has n = 5, so the head is 0..1 and the tail
  // starts at 2.
  const std::int32_t c = n - 3;
  std::int32_t s = 0;
  std::int32_t tail_segments = 0;
  std::u16string head_path;
  for (const std::u16string& part : split_text(path, kx_chain_path_separator)) {
    const std::u16string item = trim(part);
    const std::int32_t len = count_text_units(item);
    if (item.empty() || len <= 0 || s + len > n) return false;
    if (s < c) {
      // A segment that starts in the head and ends in the tail cannot be kept whole. With 我, 们得,
      // 号码 and c = 2, the second starts at 1 and ends at 3, so the repair gives up.
      if (s + len > c) return false;
      if (!head_path.empty()) head_path += kx_chain_path_separator;
      head_path += item;
    } else {
      ++tail_segments;
    }
    s += len;
  }
  // The path has to cover the whole key, and a tail that is already one segment is left as the
  // word it is.
  if (s != n || tail_segments < 2) return false;
  const std::u16string head = join_text_units_range(units, 0, c);
  const std::u16string old_tail = join_text_units_range(units, c, 3);
  std::u16string particle;
  // The particle comes from the syllable and not from the text, which is how a 得 read for de
  // becomes 的.
  if (!particle_char_at(sc, c, particle)) return false;
  std::u16string word;
  std::int32_t score = 0;
  const std::u16string key = syllable_span_key(sc, n - 2, 2);
  if (key.empty() || !best_exact_span_word(sc, key, 2, 500, word, score)) return false;
  const std::u16string new_tail = particle + word;
  if (same_chain_text(new_tail, old_tail)) return false;
  // With exactly three syllables both head and head_path are empty, and the particle becomes the
  // first segment.
  TkxReadingPiece reading{head, head_path};
  append_reading_piece(reading, one_segment_piece(particle));
  append_reading_piece(reading, one_segment_piece(word));
  if (reading.text.empty() || same_chain_text(reading.text, input.text) || count_text_units(reading.text) != n)
    return false;
  out = reading;
  return true;
}

bool repair_fast_chunk_chain_result(TkxChunkChainSearchContext& sc, const TExactChunkChainState& input,
                                    TExactChunkChainState& repaired, bool tail_repair_only) {
  // The copy is made before any test, so every return of false leaves the caller with the
  // unchanged input.
  repaired = input;
  if (input.text.empty()) return false;
  const std::u16string& in_text = input.text;
  TkxReadingPiece reading;
  if (tail_repair_only) {
    // The order matters: repair_particle_tail fills reading, which the two rejection tests then
    // compare with the input.
    if (!repair_particle_tail(sc, input, reading) || rejects_direction_context_repair(sc, in_text, reading.text) ||
        breaks_acceptable_exact_word(sc, in_text, reading.text))
      return false;
    repaired.text = reading.text;
    repaired.path = reading.path;
    repaired.score = repaired_score(input.score, 1);
    // Here the segments are counted from the new path, unlike in accept: an input that claims 7
    // gets 3 when the path has three segments.
    repaired.segments = std::max(count_path_segments(reading.path), 1);
    chain_debug_note(sc, u" xfasttailrepair=[" + in_text + u">" + reading.text + u"]");
    return true;
  }
  // Fragment merge first.
  if (!input.path.empty()) {
    TkxReadingPiece merged;
    if (merge_fragmented_segments(sc, in_text, input.path, merged) && !same_chain_text(merged.text, in_text)) {
      TkxReadingPiece working = merged;
      TkxReadingPiece shifted;
      if (shift_function_char_spans(sc, merged.text, shifted) && !same_chain_text(shifted.text, merged.text))
        working = shifted;
      // The tests compare with the original text, not with the merged one, so both changes are
      // judged together. They also count as one step. A rejected candidate falls through to the
      // next road.
      if (!rejects_direction_context_repair(sc, in_text, working.text) &&
          !breaks_acceptable_exact_word(sc, in_text, working.text)) {
        accept(input, repaired, working, 1);
        return true;
      }
    }
  }
  // Prefix shift first.
  {
    TkxReadingPiece shifted;
    if (shift_function_char_spans(sc, in_text, shifted) && !same_chain_text(shifted.text, in_text)) {
      // The note is written before the rejection tests, so it also appears for a shift that is
      // then refused.
      chain_debug_note(sc, u" xprefshift=[" + in_text + u">" + shifted.text + u"]");
      TkxReadingPiece working = shifted;
      TkxReadingPiece merged;
      if (merge_fragmented_segments(sc, shifted.text, shifted.path, merged) &&
          !same_chain_text(merged.text, shifted.text))
        working = merged;
      if (!rejects_direction_context_repair(sc, in_text, working.text) &&
          !breaks_acceptable_exact_word(sc, in_text, working.text)) {
        accept(input, repaired, working, 1);
        return true;
      }
    }
  }
  // Span split.
  if (split_text(input.path, kx_chain_path_separator).size() < 2) return false;
  TkxSpanSplitResult split;
  if (!rewrite_chain_segments(sc, input.path, split)) return false;
  TkxReadingPiece working;
  std::int32_t steps = 0;
  // A split reading that changed nothing or stopped before the last syllable is dropped whole, and
  // the fragment merge of the input is taken instead as a single step.
  if (split.rewrites == 0 || split.position != sc.syllable_count || same_chain_text(split.reading.text, in_text)) {
    TkxReadingPiece merged;
    if (!merge_fragmented_segments(sc, in_text, input.path, merged) || same_chain_text(merged.text, in_text))
      return false;
    chain_debug_note(sc, u" xspansplit=[" + in_text + u">" + merged.text + u"]");
    working = merged;
    steps = 1;
  } else {
    working = split.reading;
    // Each rewrite is a step, and a merge that still changes the text adds one: 3 rewrites and a
    // merge give 36000.
    steps = split.rewrites;
    TkxReadingPiece merged;
    if (merge_fragmented_segments(sc, working.text, working.path, merged) &&
        !same_chain_text(merged.text, working.text)) {
      working = merged;
      ++steps;
    }
  }
  if (breaks_acceptable_exact_word(sc, in_text, working.text)) return false;
  // The direction test is skipped once a span rule or a regrouping has fired; the exact word test
  // above applies in either case.
  if (!split.span_rule_fired && !split.regroup_fired && rejects_direction_context_repair(sc, in_text, working.text))
    return false;
  accept(input, repaired, working, steps);
  return true;
}

}  // namespace kx
