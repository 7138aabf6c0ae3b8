/*
 * Finds the best chain of words for a key by a beam search over syllable boundaries. The solver
 * keeps one ranked list of partial chains per boundary, seeds the first with an empty chain and
 * walks left to right, so a list has received its last insert before it is extended. The words of
 * a span are scored once and then joined to each chain waiting at its start. Inserts merge chains
 * with the same signature and cut the list to the beam width. The front of the last list is the
 * result, after adjustments that change its score but not the choice.
 */
#include "engine/chain/kx_chain_dictionary_lattice.h"

#include <algorithm>
#include <utility>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/chain/kx_chain_dictionary_lattice_scoring.h"
#include "engine/chain/kx_chain_dictionary_span_words.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_lookup_cache.h"

namespace kx::dictionary_chain {
namespace {

// Takes a 64-bit difference so that subtracting two 32-bit scores of opposite sign cannot
// overflow.
std::int32_t sign_of(std::int64_t d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

// A scored next word of a span, the same for every state it extends.
struct TkxLatticeWord {
  std::u16string text;
  std::int32_t score = 0;
};

// Builds a new state and leaves s untouched, since s is extended again by other words. The last
// two words shift along because the next transition is scored from them.
TExactChainStateLocal extend(TkxDictionaryChainRun& run, TkxTransitionCache& cache, const TExactChainStateLocal& s,
                             const TkxLatticeWord& word, std::int32_t len, std::int32_t end) {
  const std::int32_t edge = lattice_transition_score(run, cache, s.prev_prev_text, s.prev_text, word.text);
  TExactChainStateLocal next;
  next.text = s.text + word.text;
  next.path_text = append_path_segment(s.path_text, word.text);
  next.prev_prev_text = s.prev_text;
  next.prev_text = word.text;
  next.segment_count = s.segment_count + 1;
  next.phrase_count = s.phrase_count + (len >= 2 ? 1 : 0);
  next.single_count = s.single_count + (len == 1 ? 1 : 0);
  // Collects transition scores alone; compare_chain_states uses it to separate chains of equal
  // total.
  next.path_preference_score = clamp_score(static_cast<std::int64_t>(s.path_preference_score) + edge);
  // The 720 is charged per segment, which favours fewer and longer words. A word of 3200 with no
  // transition score adds 2480.
  std::int64_t total = static_cast<std::int64_t>(s.score) + word.score + edge - 720;
  // A chain in the last list has gained this once, so it raises the result without favouring one
  // complete chain over another.
  if (end == run.count) total += 2200;
  next.score = clamp_score(total);
  return next;
}

}  // namespace

std::int32_t compare_chain_states(const TExactChainStateLocal& a, const TExactChainStateLocal& b) {
  if (a.score != b.score) return sign_of(static_cast<std::int64_t>(a.score) - b.score);
  if (a.path_preference_score != b.path_preference_score)
    return sign_of(static_cast<std::int64_t>(a.path_preference_score) - b.path_preference_score);
  // The operands are swapped here and in the segment and path length tests, because the smaller
  // value ranks first.
  if (a.single_count != b.single_count) return sign_of(static_cast<std::int64_t>(b.single_count) - a.single_count);
  if (a.segment_count != b.segment_count) return sign_of(static_cast<std::int64_t>(b.segment_count) - a.segment_count);
  if (a.phrase_count != b.phrase_count) return sign_of(static_cast<std::int64_t>(a.phrase_count) - b.phrase_count);
  return sign_of(static_cast<std::int64_t>(b.path_text.size()) - static_cast<std::int64_t>(a.path_text.size()));
}

// Quadratic, but insert_chain_state calls it with at most one state more than the beam width. An
// equal pair is not swapped directly, yet a swap with a third state can reverse it.
void sort_chain_states(TExactChainStateListLocal& list) {
  for (std::size_t i = 0; i < list.size(); ++i)
    for (std::size_t j = i + 1; j < list.size(); ++j)
      if (compare_chain_states(list[j], list[i]) > 0) std::swap(list[i], list[j]);
}

// Transitions look back two words, so chains that agree in those words and in the capped counts
// can share one slot even if their earlier text differs. Five singles and four singles both count
// as 4. The separator keeps neighbouring words from running together into the same key.
std::u16string chain_state_signature(const TExactChainStateLocal& s) {
  const char16_t sep = u'\u0001';
  return ascii_lower(trim_view(s.prev_prev_text)) + sep + ascii_lower(trim_view(s.prev_text)) + sep +
         int_to_text(std::min(s.single_count, 4)) + sep + int_to_text(std::min(s.phrase_count, 4)) + sep +
         int_to_text(std::min(s.segment_count, 8));
}

// Expects a list sorted best first and keeps it so, with at most one state per signature. On a
// full tie with an old state of the same signature the old one stays.
void insert_chain_state(TExactChainStateListLocal& list, const TExactChainStateLocal& state, std::int32_t beam_width) {
  if (trim_view(state.text).empty()) return;
  const std::u16string signature = chain_state_signature(state);
  for (TExactChainStateLocal& old : list) {
    if (compare_chain_text(chain_state_signature(old), signature) != 0) continue;
    if (compare_chain_states(state, old) > 0) {
      old = state;
      sort_chain_states(list);
    }
    // The signature occurs once at most, so the search can stop; a replacement does not lengthen
    // the list and needs no trimming.
    return;
  }
  list.push_back(state);
  sort_chain_states(list);
  // Must follow the sort, so that the state cut off is the lowest ranked and not simply the
  // newest.
  if (list.size() > static_cast<std::size_t>(beam_width)) list.resize(static_cast<std::size_t>(beam_width));
}

// Longer keys get a narrower beam and fewer items per span to bound the work: 12 syllables keep 5
// chains and 3 items, 5 syllables keep 10 and 4. The tests run from the largest count down, so
// their order matters.
TkxLatticeSettings lattice_settings(std::int32_t count) {
  if (count >= 12) return {5, 3};
  if (count >= 8) return {6, 3};
  if (count >= 6) return {7, 3};
  return {10, 4};
}

// Returns false with empty texts and zero numbers when no chain reaches the end or the best one
// has the wrong number of characters. A solved chain may still have a negative score.
bool solve_chain_lattice(TkxDictionaryChainRun& run, std::u16string& text, std::u16string& path, std::int32_t& score,
                         std::int32_t& phrase_count) {
  text.clear();
  path.clear();
  score = 0;
  phrase_count = 0;
  const TkxLatticeSettings settings = lattice_settings(run.count);
  TkxTransitionCache cache;
  TExactChainStateMatrixLocal matrix(static_cast<std::size_t>(run.count) + 1);
  // The empty chain has no previous word, so the first transition scores 0.
  matrix[0].push_back(TExactChainStateLocal{});
  TkxDictionaryProvider* provider = run.provider();

  for (std::int32_t pos = 0; pos < run.count; ++pos) {
    // No chain ends at this boundary, so nothing can start from it; a longer word may still have
    // jumped over it.
    if (matrix[static_cast<std::size_t>(pos)].empty()) continue;
    const std::int32_t longest = std::min(chain_max_word_syllables(run), run.count - pos);
    for (std::int32_t len = 1; len <= longest; ++len) {
      const std::u16string key = dictionary_chain_span_key(run, pos, len);
      TkxCandidateList items;
      lookup_exact_full_pinyin_cached(*run.ctx, key, items);
      // Only a single syllable without exact entries falls back to the provider's general lookup.
      if (items.empty() && len == 1 && provider) {
        items.clear();
        provider->lookup(key, items);
      }
      const std::size_t limit =
          std::min(items.size(), static_cast<std::size_t>(len == 1 ? 8 : settings.items_per_span));
      const std::int32_t end = pos + len;
      // The admissible words of the span; they do not depend on the state extended.
      std::vector<TkxLatticeWord> words;
      const std::u16string syllable_text = run.sc.syllables[static_cast<std::size_t>(pos)].text;
      const std::u16string h = function_word_char_for_syllable(run, run.syllable(pos));
      for (std::size_t i = 0; i < limit; ++i) {
        const TkxCandidate& item = items[i];
        // Single syllables need only be complete here, as their stricter test follows below.
        if (!is_complete_item(item) || (len >= 2 && !is_usable_item(item))) continue;
        const std::u16string t = trim(item.text);
        if (t.empty() || char_count(run, t) != len) continue;
        if (is_composed_three_syllable_entry(run, key, len, t)) continue;
        const std::int32_t w = chain_item_weight(item);
        if (is_lattice_item_vetoed(run, t, pos, len, w)) continue;
        if (len == 1) {
          bool strong = false;
          // A dictionary single enters only when its reading matches strongly and it is the
          // syllable's function character. An empty h therefore rejects all of them.
          if (!run.sc.reading().single_char_matches_key(syllable_text, t, strong) || !strong || t != h) continue;
        }
        std::int64_t word =
            static_cast<std::int64_t>(lattice_word_score(run, item, pos, len, static_cast<std::int32_t>(i))) +
            direction_compound_bonus(*run.ctx, t) + direction_after_place_bonus(run, t, pos, len) -
            preceding_word_overlap_penalty(run, pos, len) - split_word_penalty(run, pos, len, w);
        if (len == 2 && run.syllable(pos) == u"yi") {
          const std::vector<std::u16string> chars = text_chars(run, t);
          if (chars.size() == 2 && chars[0] == u"一" && is_yi_measure_char(chars[1])) word += 4200;
        }
        words.push_back({t, clamp_score(word)});
      }
      bool function_single = false;
      TkxLatticeWord single;
      // Offers the function character even without a dictionary entry. Its base is 6 x 420 - 3200
      // + 4800 = 4120. If the dictionary also gave this character, both extensions of a state
      // share a signature and the better one stays.
      if (len == 1 && !h.empty() && !suppresses_function_single(run, pos, h)) {
        TkxCandidate rule;
        rule.text = h;
        rule.score = 420;
        rule.source = cs_rule;
        rule.has_dict_weight = false;
        single.text = h;
        single.score = clamp_score(static_cast<std::int64_t>(lattice_word_score(run, rule, pos, 1, 0)) + 4800);
        function_single = true;
      }
      // States of list pos stay put: every insert goes to a later boundary.
      const TExactChainStateListLocal& from = matrix[static_cast<std::size_t>(pos)];
      TExactChainStateListLocal& to = matrix[static_cast<std::size_t>(end)];
      for (const TExactChainStateLocal& s : from) {
        for (const TkxLatticeWord& word : words)
          insert_chain_state(to, extend(run, cache, s, word, len, end), settings.beam_width);
        if (function_single) insert_chain_state(to, extend(run, cache, s, single, 1, end), settings.beam_width);
      }
    }
  }

  const TExactChainStateListLocal& last = matrix[static_cast<std::size_t>(run.count)];
  if (last.empty()) return false;
  const TExactChainStateLocal& best = last.front();
  std::int64_t total = best.score;
  // A chain without phrases consists of singles, so from four syllables on it loses 12000 here and
  // another 12000 on the next line.
  if (best.phrase_count <= 0 && run.n >= 4) total -= 12000;
  if (best.single_count >= best.segment_count) total -= 12000;
  if (!best.path_text.empty() && provider) {
    // Applied after the search, so the evidence for this path moves the returned score but cannot
    // bring another chain to the front.
    total += run.sc.evidence.query_path_bonus(run.ctx->lookup_key, best.path_text);
    total -= run.sc.evidence.query_path_penalty(run.ctx->lookup_key, best.path_text);
  }
  if (char_count(run, best.text) != run.n) return false;
  // Rewards long chains in which singles make up at most half of the segments: three phrases with
  // three singles pass, three with four do not.
  if (run.n >= 6 && best.phrase_count >= 2 && 2 * best.single_count <= best.segment_count) total += 24000;
  text = best.text;
  path = best.path_text;
  score = clamp_score(total);
  phrase_count = best.phrase_count;
  return true;
}

}  // namespace kx::dictionary_chain
