/*
 * Looks for one whole-sentence reading of a long full-pinyin key and puts it into the candidate
 * list. The strict solver goes first, and if its sentence is placed the work ends there. Otherwise
 * a search from the last syllable back to the first joins spans of up to five syllables, keeping
 * one best reading per start position; short keys with a missing or fragmented result get a second
 * search that keeps several. All steps share one solver context, which holds the tables and the
 * budget, and each step checks the budget before it goes on.
 */
#include "engine/solvers/kx_solvers_sub_query.h"

#include <algorithm>
#include <climits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/solvers/kx_solvers_sub_query_spans.h"
#include "engine/solvers/kx_solvers_sub_query_state.h"
#include "engine/solvers/kx_solvers_sub_query_strict.h"
#include "engine/solvers/kx_solvers_sub_query_words.h"

namespace kx {

namespace {

std::int32_t syllable_count_of(const TkxKeyReading& reading, const std::u16string& key) {
  return reading.count_key_syllables(key, false);
}

// True when the last syllable could still grow, as xia grows to xian: some letter can be appended
// without raising the syllable count. Keys under four syllables are not tried.
bool key_takes_one_more_letter(const TkxKeyReading& reading, const std::u16string& key) {
  const std::int32_t count = syllable_count_of(reading, key);
  if (count < 4) return false;
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (syllable_count_of(reading, key + letter) == count) return true;
  return false;
}

// The penalties of a one-syllable reading where a two-character word starts:
// 12000 unless it is that word's first character, 4096 unless it is the
// syllable's function-word character.
std::int64_t single_reading_penalty(TkxSubquerySolverContext& sq, std::int32_t i, const std::u16string& text) {
  std::u16string word;
  std::int32_t word_score = 0;
  // Where no two-character word starts, a single character has nothing to compete with and costs
  // nothing.
  if (!best_two_char_word_at(sq, i, word, word_score)) return 0;
  std::int64_t penalty = 0;
  const TkxStringArray chars = sq.sc.services.reading.split_text_units(word);
  if (chars.empty() || compare_chain_text(text, chars.front()) != 0) penalty += 12000;
  const std::u16string f = subquery_function_char((*sq.sc.mode), syllable_span_key(sq.sc, i, 1));
  // The penalties add up: a character that is neither the word's first nor the function word loses
  // 12000 + 4096 = 16096.
  if (compare_chain_text(text, f) != 0) penalty += 4096;
  return penalty;
}

std::int64_t context_bonus(TkxSubquerySolverContext& sq, const std::u16string& left, const std::u16string& right) {
  TkxDictionaryProvider* p = sq.provider();
  return (p && !right.empty()) ? p->get_context_bonus(left, right) : 0;
}

// Finds the best reading of the syllables from i to the end by trying each first span and joining
// it to the best reading already stored behind it. The positions after i must therefore be done
// before this call. If the budget runs out midway, the best reading found so far stays.
void relax_subquery_dp_at(TkxSubquerySolverContext& sq, std::int32_t i) {
  if (subquery_budget_exhausted(sq)) return;
  const std::size_t at = static_cast<std::size_t>(i);
  for (std::int32_t len = 1; len <= std::min(5, sq.n - i); ++len) {
    if (subquery_budget_exhausted(sq)) break;
    const std::int32_t j = i + len;
    const std::size_t to = static_cast<std::size_t>(j);
    // No reading reaches the end from j, so this span leads nowhere. The end itself, j == n, needs
    // no stored reading.
    if (j < sq.n && sq.best_score[to] == INT32_MIN) continue;
    std::u16string t;
    std::int32_t s = 0;
    if (!solve_subquery_span(sq, i, len, t, s)) continue;
    // Summed in 64 bits and clamped once at the end, so that large scores cannot wrap on the way.
    std::int64_t v = s;
    if (len == 1) v -= single_reading_penalty(sq, i, t);
    v += subquery_span_length_bonus(len, 1);
    // With the length bonus this gives 14000 for three syllables, 12200 for four and 10400 for
    // five, against 4800 for two.
    if (len >= 3) v += 3200;
    std::u16string r = t;
    std::u16string p = t;
    std::int32_t g = 1;
    if (j < sq.n) {
      v += sq.best_score[to];
      v += context_bonus(sq, t, sq.best_first_chunk[to]);
      g = sq.best_segments[to] + 1;
      r = t + sq.best_text[to];
      if (!sq.best_path[to].empty()) p = t + u'\u0003' + sq.best_path[to];
    }
    const std::int32_t v32 = saturate_int32(v);
    // Higher score first, then fewer segments, then the smaller text, so that equal readings do
    // not depend on the order in which the spans are tried.
    const bool better = v32 > sq.best_score[at] || (v32 == sq.best_score[at] && g < sq.best_segments[at]) ||
                        (v32 == sq.best_score[at] && g == sq.best_segments[at] &&
                         (sq.best_text[at].empty() || compare_chain_text(r, sq.best_text[at]) < 0));
    if (!better) continue;
    sq.best_score[at] = v32;
    sq.best_segments[at] = g;
    sq.best_text[at] = r;
    sq.best_path[at] = p;
    // Kept apart from the text because a span placed to the left asks its context bonus against
    // this chunk alone.
    sq.best_first_chunk[at] = t;
  }
}

// The same walk as relax_subquery_dp_at, but with several options per span and per position, so a
// reading that is second best from j onwards can still win once the text before it is known. It
// too relies on the positions after i being filled.
void expand_subquery_beam_at(TkxSubquerySolverContext& sq, std::int32_t i) {
  if (subquery_budget_exhausted(sq)) return;
  const std::size_t at = static_cast<std::size_t>(i);
  sq.beam[at].clear();
  for (std::int32_t len = 1; len <= std::min(5, sq.n - i); ++len) {
    if (subquery_budget_exhausted(sq)) break;
    const std::int32_t j = i + len;
    const std::size_t to = static_cast<std::size_t>(j);
    if (j < sq.n && sq.beam[to].empty()) continue;
    TSubquerySolverBeamOptionArray options;
    if (!collect_subquery_span_options(sq, i, len, options)) continue;
    bool stop = false;
    for (const TSubquerySolverBeamOption& option : options) {
      if (subquery_budget_exhausted(sq)) {
        stop = true;
        break;
      }
      TSubquerySolverBeamOption d = option;
      // The whole span counts as one chunk for the context bonus, even when the option is made of
      // several segments.
      d.first_chunk = d.text;
      std::int64_t v = d.score;
      if (len == 1) v -= single_reading_penalty(sq, i, d.text);
      // The option's own segment count goes in here: four syllables in several segments get 11400,
      // in one segment 9000.
      v += subquery_span_length_bonus(len, d.segments);
      if (len >= 3) v += 3200;
      d.score = saturate_int32(v);
      if (j == sq.n) {
        insert_subquery_beam_option(sq.beam[at], d, 4);
        continue;
      }
      const TSubquerySolverBeamOptionArray following = sq.beam[to];
      for (const TSubquerySolverBeamOption& q : following) {
        TSubquerySolverBeamOption o;
        o.text = d.text + q.text;
        o.path = d.path;
        // The separator goes between two non-empty paths, never at an end.
        if (!q.path.empty()) {
          if (!d.path.empty()) o.path += u'\u0003';
          o.path += q.path;
        }
        o.first_chunk = d.first_chunk;
        o.score =
            saturate_int32(static_cast<std::int64_t>(d.score) + q.score + context_bonus(sq, d.text, q.first_chunk));
        o.segments = d.segments + q.segments;
        insert_subquery_beam_option(sq.beam[at], o, 4);
      }
    }
    if (stop) break;
  }
}

std::u16string reading_note(const std::u16string& tag, const std::u16string& text, std::int32_t score,
                            std::int32_t segments) {
  return u" " + tag + u"=[best text=" + text + u" score=" + int_to_text(score) + u" seg=" + int_to_text(segments) +
         u"]";
}

}  // namespace

// Up to three syllables the bonus grows with the square: 1200, 4800, 10800, whatever the segments.
// One segment of four gets 9000 and of five 7200, falling until 640 per syllable takes over at
// seven (4480 against 3600). Several segments get 11400 for four and 12000 for five.
std::int32_t subquery_span_length_bonus(std::int32_t len, std::int32_t segments) {
  if (len <= 0) return 0;
  if (len <= 3) return 1200 * len * len;
  if (segments <= 1) return std::max(640 * len, 16200 - 1800 * len);
  return std::max(640 * len, 600 * len + 9000);
}

// Leaves the list alone and found false unless the key is full pinyin with at least ten syllables,
// a dictionary is there and the list already has rows.
void ensure_best_subquery_sentence_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                     bool& found) {
  found = false;
  if (list.empty() || ctx.long_search().m_disable_subspan_standalone_oracle >= 1) return;
  const std::int32_t n = ctx.syllable_count;
  const TkxKeyReading reading = key_reading(ctx);
  if (n < 10 || ctx.lookup_key.empty() || !reading.is_full_pinyin_key(ctx.lookup_key) || !ctx.provider()) return;
  TkxSubquerySolverContext sq(ctx, list, found);
  // The tables below are sized by n while the helpers walk up to sq.n, so the two must agree.
  if (sq.n != n) return;
  if (sq.debug() && key_takes_one_more_letter(reading, ctx.lookup_key)) sq.note(u" tss=[extendable_tail]");

  std::u16string strict_text;
  std::u16string strict_path;
  std::int32_t strict_score = 0;
  std::int32_t strict_segments = 0;
  if (solve_strict_exact_sentence(sq, strict_text, strict_score, strict_segments, strict_path)) {
    place_subquery_sentence_on_top(sq, strict_text, strict_score, strict_segments, strict_path);
    // The placement reports through the found that sq was given; a strict sentence that was not
    // placed lets the search below go on.
    if (found) return;
  }
  if (subquery_budget_exhausted(sq)) return;

  // One slot per start position and one for the end. The end slot is the empty reading with score
  // 0, from which the last spans start.
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  sq.best_score.assign(size, INT32_MIN);
  sq.best_segments.assign(size, INT32_MAX);
  sq.best_text.assign(size, {});
  sq.best_path.assign(size, {});
  sq.best_first_chunk.assign(size, {});
  sq.beam.assign(size, {});
  sq.best_score[size - 1] = 0;
  sq.best_segments[size - 1] = 0;
  sq.beam[size - 1].push_back(TSubquerySolverBeamOption{});

  for (std::int32_t i = n - 1; i >= 0; --i) {
    if (subquery_budget_exhausted(sq)) break;
    relax_subquery_dp_at(sq, i);
  }
  // Runs for keys of 10 to 12 syllables, and then only if the first search found nothing or cut
  // the sentence into six or more segments.
  if (n <= 12 && !subquery_budget_exhausted(sq) && (sq.best_score[0] == INT32_MIN || sq.best_segments[0] >= 6)) {
    for (std::int32_t i = n - 1; i >= 0; --i) {
      if (subquery_budget_exhausted(sq)) break;
      expand_subquery_beam_at(sq, i);
    }
    if (!sq.beam[0].empty()) {
      const TSubquerySolverBeamOption& o = sq.beam[0].front();
      // The beam's reading must have one character per syllable. It wins with a higher score, or
      // with one up to 256 lower if it has no more segments: against 50000, 49744 still passes and
      // 49743 does not.
      if (!o.text.empty() && reading.count_text_units(o.text) == n &&
          (sq.best_score[0] == INT32_MIN || o.score > sq.best_score[0] ||
           (static_cast<std::int64_t>(o.score) + 256 >= sq.best_score[0] && o.segments <= sq.best_segments[0]))) {
        sq.best_score[0] = o.score;
        sq.best_segments[0] = o.segments;
        sq.best_text[0] = o.text;
        sq.best_path[0] = o.path;
        sq.best_first_chunk[0] = o.first_chunk;
      }
    }
  }

  // A budget that ran out before position 0 was reached also ends here, since its score is then
  // still INT32_MIN.
  if (sq.best_score[0] == INT32_MIN || sq.best_text[0].empty() || reading.count_text_units(sq.best_text[0]) != n) {
    sq.note(u" tss=[miss]");
    return;
  }
  sq.note(reading_note(u"tss", sq.best_text[0], sq.best_score[0], sq.best_segments[0]));
  if (!sq.beam[0].empty()) {
    const TSubquerySolverBeamOption& o = sq.beam[0].front();
    sq.note(reading_note(u"tbeam", o.text, o.score, o.segments));
  }
  place_subquery_sentence(sq, sq.best_text[0], sq.best_score[0], sq.best_path[0]);
}

}  // namespace kx
