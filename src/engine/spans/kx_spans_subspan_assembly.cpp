/*
 * Builds a whole-key sentence by filling a table from the last syllable back to the first. Each
 * position is offered single characters and words of two to five syllables from the exact entries,
 * and every offer is joined to the assembly already settled right after it. One state per position
 * survives, picked by score and then by tie rules. The entry point checks the key, runs the table,
 * and accepts the state at position 0 only if it spells every syllable and holds at least one
 * word.
 */
#include "engine/spans/kx_spans_subspan_assembly.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/spans/kx_spans_head_chars.h"

namespace kx {
namespace {

// The best assembly found for syllables i .. n - 1.
struct TResolvedSentenceState {
  // Stays false for the slot at n, which is never filled; a chunk ending at n is accepted without
  // consulting it.
  bool valid = false;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  std::u16string text;
  std::u16string path;
  // Kept apart from text because the chunk placed to the left is scored by the length and text of
  // this one, and because ties favour a longer one.
  std::u16string first_chunk;
};

// Characters that read well as a one-syllable chunk before a word.
constexpr std::u16string_view k_linking_chars = u"不以会全再可在大太好如对小并很把无更最有没真给老而能被要让超高";

// Compares a single UTF-16 unit, so a word or a character stored as a surrogate pair is never a
// linking character.
bool is_linking_char(std::u16string_view text) {
  return text.size() == 1 && k_linking_chars.find(text[0]) != std::u16string_view::npos;
}

// The new state replaces the stored one (first rule that decides).
bool state_is_better(const TkxKeyReading& reading, const TResolvedSentenceState& fresh,
                     const TResolvedSentenceState& stored) {
  // Ties on score go to the longer first chunk, then to fewer segments, then to the text that
  // sorts first. On a complete tie the stored state stays, so the order of the offers matters.
  if (!fresh.valid) return false;
  if (!stored.valid) return true;
  if (fresh.score != stored.score) return fresh.score > stored.score;
  const std::int32_t a = reading.count_text_units(fresh.first_chunk);
  const std::int32_t b = reading.count_text_units(stored.first_chunk);
  if (a != b) return a > b;
  if (fresh.segments != stored.segments) return fresh.segments < stored.segments;
  return !fresh.text.empty() && (stored.text.empty() || compare_text_ascii_ci(stored.text, fresh.text) > 0);
}

class TSentenceAssembly {
 public:
  // Holds references to the context and the split, so both must outlive the object.
  TSentenceAssembly(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& split)
      : ctx_(ctx),
        services_(pass_services(ctx)),
        mode_(lookup_mode(ctx)),
        long_search_(ctx.long_search()),
        split_(split),
        n_(static_cast<std::int32_t>(split.size())),
        states_(n_ + 1) {
    states_[0].valid = true;  // the empty assembly a whole-key one must beat
  }

  // Goes right to left because an offer at i reads the state at i + len, which must be final by
  // then.
  void run() {
    for (std::int32_t i = n_ - 1; i >= 0; --i) offer_chunks_at(i);
  }

  const std::vector<TResolvedSentenceState>& states() const { return states_; }

 private:
  // Offers the one-syllable chunks first and then the words. A syllable with a head character
  // offers that character alone as its single; other syllables offer what their exact list holds.
  void offer_chunks_at(std::int32_t i) {
    const std::u16string one = join_syllable_span(split_, i, 1);
    const std::u16string head =
        common_head_syllable_char(mode_, normalize_lookup_key(split_[static_cast<std::size_t>(i)].text));
    TkxCandidateList list;
    if (!head.empty()) {
      // The head character is offered even when the exact list is missing or lacks it. A heavier
      // entry among the first four can raise the 1200 but none can lower it.
      std::int32_t weight = 1200;
      if (!one.empty() && lookup_exact_full_pinyin_cached(ctx_, one, list)) {
        for (std::size_t k = 0; k < list.size() && k < 4; ++k) {
          const TkxCandidate& c = list[k];
          if (c.is_complete() && trim(c.text) == head) weight = std::max(weight, c.weight());
        }
      }
      offer(i, 1, head, weight, false, 0);
    } else if (!one.empty() && lookup_exact_full_pinyin_cached(ctx_, one, list)) {
      for (std::size_t k = 0; k < list.size() && k < 6; ++k) {
        const TkxCandidate& c = list[k];
        const std::u16string t = trim(c.text);
        if (!c.is_complete() || services_.reading.count_text_units(t) != 1) continue;
        const std::int32_t w = c.weight();
        // The floor applies to the raw weight, before the rank deduction: 130 at index 2 passes
        // and is offered as 130 - 48 = 82.
        if (w < 120) continue;
        offer(i, 1, t, w - 24 * static_cast<std::int32_t>(k), false, 0);
      }
    }
    // Near the end of the key the length is cut to the syllables left, so no word runs past the
    // last one.
    for (std::int32_t len = 2; len <= std::min(n_ - i, 5); ++len) {
      const std::u16string key = join_syllable_span(split_, i, len);
      if (key.empty() || !lookup_exact_full_pinyin_cached(ctx_, key, list)) continue;
      for (std::size_t k = 0; k < list.size() && k < 4; ++k) {
        const TkxCandidate& c = list[k];
        if (!c.is_complete() || is_runtime_made_candidate(long_search_, c)) continue;
        const std::u16string t = trim(c.text);
        if (services_.reading.count_text_units(t) != len) continue;
        std::int32_t w = c.weight();
        // The two steps add up: four syllables gain 2048 and five gain 4096.
        if (len > 3) w += 2048;
        if (len > 4) w += 2048;
        if (len > 2) w += 2 * base_text_prefix_bonus(ctx_, t);
        offer(i, len, t, w, len > 2, len >= 3 ? len : 0);
      }
    }
  }

  // Scores a chunk at i together with the best rest behind it and stores the result if it wins. A
  // chunk whose text units differ from its syllable count is dropped, which keeps the text as long
  // as the key.
  void offer(std::int32_t i, std::int32_t len, const std::u16string& chunk, std::int32_t weight, bool multi,
             std::int32_t extra) {
    const std::u16string t = trim(chunk);
    if (services_.reading.count_text_units(t) != len) return;
    const std::int32_t next = i + len;
    // A chunk that leaves a tail no state can cover is useless. Position 0, valid from the start,
    // is never taken for a rest because next is at least 1.
    if (next < n_ && !states_[static_cast<std::size_t>(next)].valid) return;
    TResolvedSentenceState fresh;
    fresh.valid = true;
    // A three-syllable word of weight 1000 gets 1000 + 4200 here and 3600 + 576 below, 9376 in
    // all. A single character ends up at its weight less 200.
    fresh.score = weight + 1400 * len;
    if (multi) fresh.score += 3600 + 192 * extra;
    if (len == 1) fresh.score -= 1600;
    fresh.segments = 1;
    fresh.text = t;
    fresh.first_chunk = t;
    fresh.path = t;
    if (next < n_) {
      const TResolvedSentenceState& r = states_[static_cast<std::size_t>(next)];
      // Each join costs 220, so splitting a key into more chunks has to pay for itself.
      fresh.score += r.score - 220;
      fresh.segments = 1 + r.segments;
      fresh.text = t + r.text;
      if (!r.path.empty()) fresh.path = t + u'\u0003' + r.path;
      const std::int32_t rest_first = services_.reading.count_text_units(r.first_chunk);
      // A single character before a word gains 900 if it is a linking one and loses 1400
      // otherwise; a word before a single character gains 900. Two singles or two words in a row
      // change nothing.
      if (rest_first >= 2 && len == 1)
        fresh.score += is_linking_char(t) ? 900 : -1400;
      else if (rest_first == 1 && len >= 2)
        fresh.score += 900;
      if (services_.provider) fresh.score += 2 * base_text_prefix_bonus(ctx_, t + r.first_chunk);
    }
    // At position 0 the stored state begins as the empty one with score 0, so a whole-key assembly
    // below zero is not kept.
    TResolvedSentenceState& stored = states_[static_cast<std::size_t>(i)];
    if (state_is_better(services_.reading, fresh, stored)) stored = std::move(fresh);
  }

  TkxCandidateBuildContext& ctx_;
  // What the assembly reads of the engine.
  const TkxPassServices services_;
  const TkxEngineConfig& mode_;
  const TkxLongSearchRuntime& long_search_;
  const TkxPinyinParseResult& split_;
  std::int32_t n_;
  std::vector<TResolvedSentenceState> states_;
};

}  // namespace

std::u16string join_syllable_span(const TkxPinyinParseResult& syllables, std::int32_t start, std::int32_t count) {
  return join_syllable_keys(syllables, start, count);
}

bool assemble_sentence_from_resolved_spans(TkxCandidateBuildContext& ctx, TkxCandidate& candidate,
                                           std::u16string& path) {
  // Cleared before any check, so every early return leaves both outputs empty.
  candidate = TkxCandidate{};
  path.clear();
  const std::int32_t n = ctx.syllable_count;
  if (!ctx.provider() || n < 6 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) ||
      ctx.long_search().m_disable_subspan_standalone_oracle > 0)
    return false;
  const bool zero_initial = !ctx.last_lookup().m_last_lookup_normalized_from.empty();
  const TkxPinyinParseResult split = key_reading(ctx).split_syllables(ctx.lookup_key, zero_initial);
  if (static_cast<std::int32_t>(split.size()) != n) return false;

  TSentenceAssembly assembly(ctx, split);
  assembly.run();
  const std::vector<TResolvedSentenceState>& states = assembly.states();
  const TResolvedSentenceState& whole = states[0];
  const std::u16string text = trim(whole.text);
  // A mismatch means position 0 still holds the empty start: either no chain of chunks covers the
  // key or every chain scored below zero.
  if (key_reading(ctx).count_text_units(text) != n) {
    std::int32_t reach = 0;
    // Finds the rightmost position with a state, not how far left the assembly got. With 6
    // syllables, 5 says only that the last syllable has a chunk, and 0 that no position after the
    // start has a state.
    for (std::int32_t p = n; p > 0; --p) {
      if (states[static_cast<std::size_t>(p)].valid) {
        reach = p;
        break;
      }
    }
    append_full_path_note(ctx, u" vrsmiss=[reach=" + int_to_text(reach) + u"/" + int_to_text(n) + u" text=" +
                                   trim(states[static_cast<std::size_t>(reach)].text) + u"]");
    return false;
  }
  const std::u16string trimmed_path = trim(whole.path);
  // One segment of two or more text units is enough to count as a word.
  bool has_word = false;
  for (const std::u16string& segment : split_text(trimmed_path, u'\u0003'))
    if (key_reading(ctx).count_text_units(trim(segment)) >= 2) has_word = true;
  if (!has_word) {
    append_full_path_note(ctx, u" vrs=[skip all_single]");
    return false;
  }
  candidate.text = text;
  candidate.score = whole.score;
  candidate.source = cs_rule;
  path = trimmed_path;
  return !text.empty();
}

}  // namespace kx
