/*
 * Splits a reading of two to seven syllables into dictionary words and offers the best
 * combinations as candidates. States live in one list per syllable position: position 0 starts
 * from the confirmed left context, and each transition consumes some syllables and adds a state at
 * a later position. Tables of word and character weights must be filled before expansion, since
 * scoring reads them. Candidates are then emitted from the surviving states: whole-key paths,
 * paths one or two syllables short, and a choice between a one- and two-syllable beginning. A
 * shared budget can stop the search early, and whatever states exist by then are still used.
 */
#include "engine/sorting/kx_sorting_full_segment_path.h"

#include <algorithm>
#include <cstdlib>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_key_reading.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_path_evidence.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_segment_path_memory.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/sorting/kx_sorting_segment_transitions.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

using TkxStateList = std::vector<TkxSegmentPathSearchState>;

// Defaults for short keys; limits_for overrides some of them by syllable count. The two
// millisecond values reach the budget check only when the build is incremental; otherwise zeros
// are passed in their place.
struct TkxFullPathLimits {
  std::int32_t beam_cap = 128;
  std::int64_t work_limit = 8192;
  std::uint64_t wall_clock_ms = 18;
  std::uint64_t production_ms = 72;
  // How many dictionary entries a multi-syllable first word may draw on when it does not reach the
  // end of the key.
  std::int32_t first_segment_entry_limit = 4;
  // Cap on whole-key candidates per call, not counting those whose source is cs_user.
  std::int32_t complete_candidate_cap = 4;
};

// Four syllables only tighten the first-word limit, from 4 to 3. Five or more widen the beam, work
// and time limits but go back to the default first-word limit of 4.
TkxFullPathLimits limits_for(std::int32_t n) {
  TkxFullPathLimits l;
  if (n == 4) l.first_segment_entry_limit = 3;
  if (n >= 5) {
    l.beam_cap = 384;
    l.work_limit = 32768;
    l.wall_clock_ms = 120;
    l.production_ms = 480;
  }
  return l;
}

// The search of one call: its states, index maps, tables, budget and notes.
struct TkxFullPathSearch {
  TkxSegmentBuildContext& sc;
  std::int32_t n = 0;
  bool long_key = false;
  TkxFullPathLimits limits;
  // Holds n + 1 lists, so position p means "p syllables consumed" and position n means the key is
  // fully covered.
  std::vector<TkxStateList> states;
  // For each position, maps a state's signature to its slot in the matching states list.
  // Reordering or trimming a list invalidates the slots, so the map must be rebuilt with it.
  std::vector<TkxStringMap<std::size_t>> index;
  TkxSegmentPathTables tables;
  std::uint64_t start_tick = 0;
  std::int64_t work = 0;
  // Steps since the last real budget check, so that the check is not made on every step.
  std::int32_t steps_since = 0;
  bool exhausted = false;
  std::int32_t final_states = 0;
  std::int32_t multiseg = 0;
  // Comma-separated "position:count" pairs for the end note, gathered only for long keys.
  std::u16string pos;
  std::u16string sample;

  // What the search reads of the engine's keys, texts and paths.
  TkxKeyReading reading;
  TkxPathEvidence evidence;
  TkxSegmentPathMemory path_memory;

  explicit TkxFullPathSearch(TkxSegmentBuildContext& context)
      : sc(context),
        reading(context.services.reading()),
        evidence(context.services.path_evidence()),
        path_memory(context.services.path_memory()) {}

  // Exhaustion is sticky: once true, later calls return at once. An unforced call counts one unit
  // of work and consults the real budget every 64 steps, or on every call after work reaches its
  // limit. A forced call adds no work but checks immediately, which suits the start of an outer
  // loop step.
  bool budget_exhausted(bool forced) {
    if (exhausted) return true;
    if (!forced) {
      ++work;
      ++steps_since;
      if (work < limits.work_limit && steps_since < 64) return false;
    }
    steps_since = 0;
    const bool incremental = sc.services.built_incrementally();
    exhausted =
        check_search_budget(sc.services.budget(), incremental, start_tick, work, limits.work_limit,
                            incremental ? limits.wall_clock_ms : 0, incremental ? limits.production_ms : 0, long_key);
    return exhausted;
  }

  // Adds a state, or merges it with one of the same signature at this position. On a merge the
  // better-ranked state keeps its text, path and scores, while the source always combines both, so
  // a cs_user or other origin takes part in the merge even when its state loses.
  void insert_path_state(std::int32_t position, TkxSegmentPathSearchState next) {
    // Progress is recorded before merging and pruning, so "generated" counts states that may later
    // vanish; record_debug_target reports the retained ones.
    if (!sc.services.debug().m_debug_target_recall_text.empty() &&
        is_debug_target_prefix(sc.services.debug(), next.text)) {
      sc.services.debug().m_debug_target_max_generated_syllable =
          std::max(sc.services.debug().m_debug_target_max_generated_syllable, position);
      sc.services.debug().m_debug_target_full_path_generated_syllable =
          std::max(sc.services.debug().m_debug_target_full_path_generated_syllable, position);
    }
    TkxStateList& list = states[static_cast<std::size_t>(position)];
    TkxStringMap<std::size_t>& map = index[static_cast<std::size_t>(position)];
    // Must be computed before next is moved into the list.
    const std::u16string signature = path_state_signature(next);
    if (auto it = map.find(signature); it != map.end()) {
      TkxSegmentPathSearchState& stored = list[it->second];
      const TkxCandidateSource incoming = next.source;
      if (compare_path_states(next, stored) < 0) stored = std::move(next);
      stored.source = merged_segment_source(stored.source, incoming);
      return;
    }
    list.push_back(std::move(next));
    map.emplace(signature, list.size() - 1);
  }

  // Does nothing while the list fits the cap, so the list may stay unsorted. Above it, long keys
  // keep the best 384, and short keys keep between 48 and 128 depending on how close the lower
  // states are to the top one.
  void prune_path_states(std::int32_t position) {
    TkxStateList& list = states[static_cast<std::size_t>(position)];
    const std::int32_t cap = limits.beam_cap;
    if (static_cast<std::int32_t>(list.size()) <= cap) return;
    TkxStateList sorted = list;
    sort_path_states(sorted);
    std::int32_t kept = cap;
    if (!long_key) {
      kept = 48;
      const TkxSegmentPathSearchState& top = sorted.front();
      for (std::int32_t i = 48; i < cap; ++i) {
        const TkxSegmentPathSearchState& s = sorted[static_cast<std::size_t>(i)];
        // A state stays if it is near the top in either score or confidence, and the first one far
        // off in both ends the scan. With a top of 2000 and confidence 500, a state at 1200 with
        // confidence 150 misses both windows (800 over 720, 350 over 320), so it and those after
        // it go.
        if (top.score - s.score <= 720 || top.path_confidence_score - s.path_confidence_score <= 320)
          kept = i + 1;
        else
          break;
      }
    }
    sorted.resize(static_cast<std::size_t>(kept));
    list = std::move(sorted);
    TkxStringMap<std::size_t>& map = index[static_cast<std::size_t>(position)];
    // Sorting moved the states, so the old slots would make insert_path_state merge into the wrong
    // one.
    map.clear();
    for (std::size_t i = 0; i < list.size(); ++i) map.emplace(path_state_signature(list[i]), i);
  }

  // Returns the best-ranked state with enough text units, leaving out untouched on failure. A
  // min_chars of 1 means exactly one character, not at least one. It sorts a copy because sorting
  // the real list would break its index map.
  bool best_state_at(std::int32_t position, std::int32_t min_chars, TkxSegmentPathSearchState& out) {
    if (position < 0 || position > n) return false;
    TkxStateList sorted = states[static_cast<std::size_t>(position)];
    sort_path_states(sorted);
    for (const TkxSegmentPathSearchState& s : sorted) {
      const std::u16string t = trim(s.text);
      if (t.empty() || reading.count_text_units(t) < min_chars) continue;
      if (min_chars == 1 && !is_single_char(t)) continue;
      out = s;
      return true;
    }
    return false;
  }

  // Fills the per-position tables that transition scoring and the head choice read. If the budget
  // runs out, later positions keep their initial values.
  void build_position_tables() {
    for (std::int32_t p = 0; p < n; ++p) {
      if (budget_exhausted(true)) return;
      const std::u16string syllable = join_segment_syllables(sc, p, 1);
      TkxCandidateList entries;
      if (lookup_segment_key(sc, syllable, entries)) {
        TkxStringMap<std::int32_t>& ranks = tables.single_char_ranks[static_cast<std::size_t>(p)];
        for (const TkxCandidate& c : entries) {
          if (budget_exhausted(false)) break;
          const std::u16string t = trim(c.text);
          // Ranks follow lookup order: the first distinct non-ASCII character gets 0, the next 1,
          // and collection stops after six. Repeats keep their first, better rank.
          if (is_single_char(t) && has_non_ascii_char(t) && ranks.find(t) == ranks.end()) {
            const std::int32_t rank = static_cast<std::int32_t>(ranks.size());
            ranks.emplace(t, rank);
            if (ranks.size() >= 6) break;
          }
        }
      }
      probe_word_start(p);
      tables.strong_single_char_weight[static_cast<std::size_t>(p)] = best_strong_single_char_weight(p);
    }
  }

  // Applied alike in expansion, word probing and strong-character weights, so those tables do not
  // reflect entries that expansion would never try.
  void cut(TkxCandidateList& entries) const {
    if (static_cast<std::int32_t>(entries.size()) > sc.prefix_pool_cap)
      entries.resize(static_cast<std::size_t>(sc.prefix_pool_cap));
  }

  // Tries lengths from two syllables upward and stops at the first entry with more than one text
  // unit. first_word_syllables is therefore the shortest word length found here, and the
  // two-syllable weight is set only when that length is 2. The weight comes from the first fitting
  // entry, not the heaviest.
  void probe_word_start(std::int32_t p) {
    for (std::int32_t len = 2; len <= sc.max_prefix_syllables && p + len <= n; ++len) {
      const std::u16string key = join_segment_syllables(sc, p, len);
      TkxCandidateList entries;
      if (key.empty() || !lookup_segment_key(sc, key, entries)) continue;
      cut(entries);
      for (const TkxCandidate& c : entries) {
        const std::u16string t = trim(c.text);
        if (t.empty() || !has_non_ascii_char(t) || count_segment_text_units(t) <= 1) continue;
        const std::size_t at = static_cast<std::size_t>(p);
        const std::int32_t w = c.stored_weight();
        tables.word_start_weight[at] = std::max(tables.word_start_weight[at], w);
        if (len == 2) tables.two_syllable_word_weight[at] = std::max(tables.two_syllable_word_weight[at], w);
        tables.first_word_syllables[at] = len;
        tables.has_word_start[at] = true;
        return;
      }
    }
  }

  // Highest stored weight among characters whose reading matches the syllable strongly. Zero
  // covers a failed lookup, no strong match and no positive weight alike.
  std::int32_t best_strong_single_char_weight(std::int32_t p) {
    const std::u16string syllable = join_segment_syllables(sc, p, 1);
    TkxCandidateList entries;
    if (!lookup_segment_key(sc, syllable, entries)) return 0;
    cut(entries);
    std::int32_t best = 0;
    for (const TkxCandidate& c : entries) {
      const std::u16string t = trim(c.text);
      if (!is_single_char(t) || !has_non_ascii_char(t)) continue;
      bool strong = false;
      if (reading.single_char_matches_key(syllable, t, strong) && strong) best = std::max(best, c.stored_weight());
    }
    return best;
  }

  // Works left to right. Every transition consumes at least one syllable, so by the time a start
  // position is reached, nothing can add to its list any more.
  void expand() {
    for (std::int32_t start = 0; start < n; ++start) {
      if (budget_exhausted(true)) return;
      if (states[static_cast<std::size_t>(start)].empty()) continue;
      for (std::int32_t j = 1; j <= sc.max_prefix_syllables && !exhausted; ++j) {
        const std::int32_t end = start + j;
        if (end > n) break;
        const std::u16string key = join_segment_syllables(sc, start, j);
        TkxCandidateList entries;
        // A missing key for this length does not rule out a longer word, so the loop goes on
        // instead of stopping.
        if (key.empty() || !lookup_segment_key(sc, key, entries)) continue;
        cut(entries);
        // Copy: inserting into a later position never touches this one, but
        // the list is read while states are added elsewhere.
        const TkxStateList current = states[static_cast<std::size_t>(start)];
        for (const TkxSegmentPathSearchState& cur : current) {
          if (budget_exhausted(false)) break;
          for (std::size_t k = 0; k < entries.size(); ++k) {
            if (budget_exhausted(false)) break;
            try_transition(cur, entries[k], static_cast<std::int32_t>(k), key, j, start, end);
          }
        }
        if (exhausted) break;
        // Pruned after each batch of additions, which keeps the list bounded before its position
        // is expanded. The same end can be pruned several times, once per start that reaches it.
        prune_path_states(end);
      }
      if (long_key)
        append_position_count(start, static_cast<std::int32_t>(states[static_cast<std::size_t>(start)].size()));
    }
  }

  // Filters one dictionary entry as the next segment, scores the extended path and inserts it at
  // end. The early returns drop the combination altogether; the later adjustments only change its
  // rank.
  void try_transition(const TkxSegmentPathSearchState& cur, const TkxCandidate& entry, std::int32_t entry_index,
                      const std::u16string& key, std::int32_t j, std::int32_t start, std::int32_t end) {
    if (start == 0 && j >= 2 && end < n && entry_index >= limits.first_segment_entry_limit) return;
    const std::u16string word = trim(entry.text);
    const std::int32_t units = count_segment_text_units(word);
    // A single syllable cannot yield a multi-unit word, though longer spans may still differ from
    // their unit count and are penalised below.
    if (units < 1 || !has_non_ascii_char(word) || (j == 1 && units > 1)) return;
    const bool at_start = start == 0;
    const bool single = !is_multi_unit_text(entry.text);
    if (single) {
      if (j != 1) return;
      // Characters after the first entry need a positive context bonus with the preceding text. At
      // the start of the key that text can come from the confirmed left context; with no left
      // text, only the first entry passes.
      if (entry_index >= 1 &&
          (cur.prev_text.empty() || segment_context_bonus(sc, tables, cur.prev_prev_text, cur.prev_text, word) <= 0))
        return;
      // A character outside the Basic Multilingual Plane only starts a path.
      if (start > 0 && entry.text.size() == 2 && is_single_char(entry.text)) return;
    }
    const std::int32_t ctx = segment_context_bonus(sc, tables, cur.prev_prev_text, cur.prev_text, word);
    const std::int32_t pair = segment_transition_path_bonus(sc, tables, cur.prev_pinyin_text, key, cur.prev_text, word);
    const std::int32_t fit = segment_fit_bonus(sc, entry, j, start, end);
    const std::int32_t chain = segment_chain_bonus(sc, cur.text, cur.path_text, units, j, start, end);
    const std::int32_t head = head_split_evidence(sc, tables, cur.text, entry, units, j, start, end);
    TkxSegmentPathSearchState next;
    // Length earns 80 per syllable. For a first single character with entry score 500 in a
    // four-syllable key, where a two-syllable word also starts, the result is 500 + 80 - 24 + 36 -
    // 6 = 586, from a zero starting score and with zero bonuses.
    next.score = cur.score + entry.score + 80 * j + ctx + pair + fit + chain + head;
    if (at_start && j >= 2 && end < n) next.score -= 42;
    if (single) {
      // If the shortest word at the start spans three or more syllables, a lone first character is
      // not tried unless it completes the key.
      if (at_start && end < n && tables.first_word_syllables[static_cast<std::size_t>(start)] >= 3) return;
      if (end < n && tables.has_word_start[static_cast<std::size_t>(start)]) {
        // Inside the key, a position where a word can start does not accept a single character,
        // unless that character ends the key.
        if (!at_start) return;
        next.score -= 24;
      }
      if (at_start)
        next.score += n >= 3 ? 36 : -24;
      else
        next.score -= 72;
    }
    next.score += end == n ? 160 : -6;
    // Too many units cost more than too few: four units over three syllables lose 160, two units
    // over three lose 100.
    if (units != j) {
      next.score -= 100 * std::abs(units - j);
      if (units > j) next.score -= 60 * (units - j);
    }
    // Discourages one leading unit followed by a single word covering the whole rest of a key of
    // four or more syllables.
    if (n >= 4 && start == 1 && end == n && count_segment_text_units(cur.text) == 1) next.score -= 140;
    if (units == j && j >= 2) next.score += single_char_rank_agreement(sc, tables, start, j, word);
    if (sc.no_confirmed_segments && at_start && j == 1 && end < n && entry.text.size() == 1 &&
        is_surname_char(entry.text))
      next.score += 110;
    next.text = cur.text + entry.text;
    next.source = merged_segment_source(cur.source, entry.source);
    next.fuzzy_cost = cur.fuzzy_cost + entry.fuzzy_cost;
    next.fuzzy_rules.bits = static_cast<std::uint16_t>(cur.fuzzy_rules.bits | entry.fuzzy_rules.bits);
    // Shifts the two-word context along by one segment; the next transition reads these for its
    // context and pair bonuses.
    next.prev_prev_text = cur.prev_text;
    next.prev_text = word;
    next.prev_pinyin_text = key;
    next.path_text = cur.path_text;
    if (!word.empty()) {
      if (!next.path_text.empty()) next.path_text += kx_path_separator;
      next.path_text += word;
    }
    const std::int32_t segments = count_path_segments(next.path_text);
    // Must be set before insertion, since it is part of the signature.
    next.has_multi_segment = segments > 1;
    next.uses_prefix_completion = cur.uses_prefix_completion;
    // One-segment states skip this, so their preference and confidence keep the defaults instead
    // of inheriting anything from cur.
    if (segments > 1) score_path_preference(next, segments, fit, chain, ctx, pair, end);
    insert_path_state(end, std::move(next));
  }

  // Builds the preference used to order paths whose scores are close. Fit, chain, context and pair
  // are already in the score, so here they touch only the preference; most of the learned evidence
  // below changes both. With two segments, fit 40, chain 0, context 600 and pair 30, it starts at
  // -36 + 20 + 220 + 30 = 234.
  void score_path_preference(TkxSegmentPathSearchState& next, std::int32_t segments, std::int32_t fit,
                             std::int32_t chain, std::int32_t ctx, std::int32_t pair, std::int32_t end) {
    std::int32_t pref = -18 * segments;
    if (fit != 0) pref += fit / 2;
    if (chain != 0) pref += chain / 2;
    if (ctx > 0) pref += std::min(ctx / 2, 220);
    if (pair != 0) pref += pair;
    if (const std::int32_t c = sc.services.last_ranked_path_continuation_bonus(next.path_text); c > 0) pref += c;
    // Runs for every multi-segment state built, even one that is later merged or pruned away.
    sc.services.remember_path_query_prefix(next.path_text, join_segment_syllables(sc, 0, end));
    const std::u16string& q = sc.services.last_lookup().m_last_lookup_key;
    if (!q.empty()) {
      if (const std::int32_t m = sc.services.query_path_prefix_choice_bonus(q, next.path_text); m > 0) {
        next.score += m;
        pref += m;
      }
      if (const std::int32_t v = evidence.session_ranked_path_bonus(next.path_text); v > 0) {
        next.score += v;
        pref += v;
      }
      if (const std::int32_t o = sc.services.query_path_prefix_penalty(q, next.path_text); o > 0) {
        next.score -= o;
        pref -= o;
      }
      if (const std::int32_t p = sc.services.learned_path_prefix_bonus(next.path_text); p != 0) {
        next.score += p;
        pref += p;
      }
      // Evidence about the whole query applies only when the path covers the whole key. Bonuses
      // here count half in the score but fully in the preference, while penalties count fully in
      // both.
      if (end == n) {
        if (const std::int32_t r = evidence.session_path_choice_bonus(q, next.path_text); r > 0) {
          next.score += r / 2;
          pref += r;
        }
        if (const std::int32_t s = evidence.session_path_penalty(q, next.path_text); s > 0) {
          next.score -= s;
          pref -= s;
        }
        if (sc.services.provider()) {
          if (const std::int32_t u = evidence.query_path_bonus(q, next.path_text); u > 0) {
            next.score += u / 2;
            pref += u;
          }
          if (const std::int32_t v = evidence.query_path_penalty(q, next.path_text); v > 0) {
            next.score -= v;
            pref -= v;
          }
        }
      }
    }
    next.path_preference_score = pref;
    // Confidence floors the preference at zero, so two disliked paths tie on confidence and are
    // told apart by the raw preference.
    next.path_confidence_score = std::max(pref, 0);
  }

  void append_position_count(std::int32_t start, std::int32_t count) {
    if (!pos.empty()) pos += u',';
    pos += int_to_text(start) + u':' + int_to_text(count);
  }

  // Skips a path that already occurs anywhere in the collected text, which also drops one that is
  // merely part of a longer sampled path.
  void append_sample(const std::u16string& path) {
    const std::u16string t = trim(path);
    if (t.empty()) return;
    if (sample.empty()) {
      sample = path;
    } else if (sample.find(path) == std::u16string::npos) {
      sample += u" || ";
      sample += path;
    }
  }

  // Emits paths that cover the key with at least two segments, one of them a multi-unit word. The
  // first pass only gathers figures for the end note; the second adds candidates and remembers
  // their paths.
  void emit_complete_candidates() {
    TkxStateList finals = states[static_cast<std::size_t>(n)];
    if (finals.empty()) return;
    final_states = static_cast<std::int32_t>(finals.size());
    sort_path_states(finals);
    std::int32_t sampled = 0;
    for (const TkxSegmentPathSearchState& s : finals) {
      if (count_path_segments(s.path_text) <= 1) continue;
      ++multiseg;
      if (sampled < 5) {
        append_sample(s.path_text);
        ++sampled;
      }
    }
    std::int32_t m = 0;
    for (const TkxSegmentPathSearchState& s : finals) {
      if (!s.has_multi_segment || count_multi_char_segments(s.path_text) <= 0) continue;
      // Continues instead of breaking, because cs_user states further down are still emitted after
      // the cap is full.
      if (s.source != cs_user && m >= limits.complete_candidate_cap) continue;
      add_segment_candidate(sc, s.text, s.score, s.source, std::u16string(), false, 0, s.fuzzy_cost, s.fuzzy_rules);
      path_memory.remember(s.text, std::u16string(), s.path_text, s.score);
      if (s.source != cs_user) ++m;
    }
  }

  // Offers paths that stop one or two syllables short, with the uncovered syllables as the
  // comment. At least two syllables must be covered, and up to three states per position are taken
  // besides those from cs_user.
  void emit_partial_candidates() {
    for (std::int32_t i = n - 1; i >= 2; --i) {
      const std::int32_t tail = n - i;
      if (tail < 1 || tail > 2) continue;
      if (states[static_cast<std::size_t>(i)].empty()) continue;
      const std::u16string comment = join_segment_syllables(sc, i, tail);
      if (comment.empty()) continue;
      TkxStateList sorted = states[static_cast<std::size_t>(i)];
      sort_path_states(sorted);
      std::int32_t m = 0;
      for (const TkxSegmentPathSearchState& s : sorted) {
        if (!s.has_multi_segment || count_path_segments(s.path_text) <= 1 ||
            count_multi_char_segments(s.path_text) <= 0 || reading.count_text_units(s.text) < 2)
          continue;
        if (s.source != cs_user && m >= 3) continue;
        // The penalty grows faster than the tail: one leftover syllable costs 90, two cost 180 +
        // 160 = 340.
        const std::int32_t score = s.score - 90 * tail - 80 * tail * (tail - 1);
        add_segment_candidate(sc, s.text, score, s.source, comment, false, 0, s.fuzzy_cost, s.fuzzy_rules);
        path_memory.remember(s.text, comment, s.path_text, score);
        if (s.source != cs_user) ++m;
      }
    }
  }

  // The marker raises only the score kept in path memory; the candidate itself gets the plain
  // score.
  void add_head_partial(const TkxSegmentPathSearchState& st, const std::u16string& rest, std::int32_t score,
                        std::int32_t marker) {
    add_segment_candidate(sc, st.text, score, st.source, rest, false, 0, st.fuzzy_cost, st.fuzzy_rules);
    path_memory.remember(st.text, rest, st.path_text, score + marker);
  }

  // Weighs two ways to begin the key: a two-syllable head, or a single character followed by a
  // word starting at the second syllable. The stronger side decides which partial candidates are
  // added and how they are boosted.
  void emit_head_path_partials() {
    // The code below reads table slot 2, which exists only from three syllables on.
    if (n < 3) return;
    std::int32_t two0 = tables.two_syllable_word_weight[0];
    const std::int32_t two1 = tables.two_syllable_word_weight[1];
    const std::int32_t single0 = tables.strong_single_char_weight[0];
    std::int32_t single2 = tables.strong_single_char_weight[2];
    std::u16string tchar;
    std::int32_t tw = 0;
    best_single_char_at(sc, 2, tchar, tw);
    if (single2 <= 0) single2 = tw;
    std::u16string ttext;
    std::int32_t ts = 0;
    const std::int32_t g = particle_tail_strength(sc, 2, tchar, single2, ttext, ts);
    const bool particle = g > 0 && ts > 0 && !ttext.empty();
    std::int32_t factor = 100;
    std::int32_t extra = 0;
    const std::u16string syllable2 = join_segment_syllables(sc, 2, 1);
    if (particle && two0 > 0) {
      factor = particle_head_ratio(syllable2);
      extra = particle_head_bonus(syllable2);
    }
    TkxSegmentPathSearchState st;
    if (best_state_at(2, 2, st)) {
      // A two-syllable text assembled from separate segments is discounted by 520, so it raises
      // the head strength only when it clearly beats a stored word.
      const std::int32_t v = st.has_multi_segment ? st.score - 520 : st.score;
      if (v > two0) two0 = v;
    }
    std::int32_t head = two0;
    // The following character adds up to 1.5 times its weight, with limits: 400 gives 400 + 160 =
    // 560, while 500 would give 660 and is held at 620.
    if (two0 > 0 && single2 > 0) head += std::min(single2 + std::min(single2 / 2, 160), 620);
    if (two0 > 0 && particle) {
      head += g;
      if (extra > 0) head += extra;
    }
    std::int32_t split = two1;
    if (two1 > 0 && single0 > 0) split += std::min(single0, 520);
    if (head <= 0 && split <= 0) return;
    const std::u16string rest2 = join_segment_syllables(sc, 2, n - 2);
    if (split > 0 &&
        (head <= 0 || static_cast<std::int64_t>(split) * 100 >= static_cast<std::int64_t>(head) * factor)) {
      const std::u16string rest = join_segment_syllables(sc, 1, n - 1);
      std::int32_t h = 0;
      TkxSegmentPathSearchState one;
      bool strong = false;
      if (!rest.empty() && best_state_at(1, 1, one) &&
          reading.single_char_matches_key(join_segment_syllables(sc, 0, 1), trim(one.text), strong) && strong) {
        const std::int32_t s = one.score + std::min(split / 4, 220) + 348;
        add_head_partial(one, rest, s, 1010000);
        h = s;
      }
      TkxSegmentPathSearchState two;
      if (!rest2.empty() && best_state_at(2, 2, two) && reading.count_text_units(two.text) >= 2) {
        // The two-syllable candidate loses a third of the split's lead, up to 220. With split
        // 1200, head 900 and a state score of 1500, it gets 1500 + 220 - 100 + 164 = 1784.
        const std::int32_t c = split > head ? std::min((split - head) / 3, 220) : 0;
        std::int32_t s2 = two.score + std::min(head / 4, 220) - c + 164;
        // Keeps the two-syllable candidate below the single character when both are offered. If
        // the latter scored 1568, the 1784 above becomes 1520.
        if (h > 0 && s2 >= h) s2 = h - 48;
        if (s2 > 0) add_head_partial(two, rest2, s2, 1020000);
      }
    }
    // The exact complement of the split condition, so one call never takes both branches.
    if (head > 0 && (split <= 0 || static_cast<std::int64_t>(split) * 100 < static_cast<std::int64_t>(head) * factor)) {
      TkxSegmentPathSearchState two;
      if (!rest2.empty() && best_state_at(2, 2, two) && reading.count_text_units(two.text) >= 2) {
        const std::int32_t s = two.score + std::min(head / 4, 220) + 384;
        add_head_partial(two, rest2, s, 1020000);
      }
    }
  }

  // Can run after run() threw, when states may still be empty, hence the size checks before each
  // access by position.
  void record_debug_target() {
    TkxDebugCaptureState& d = sc.services.debug();
    if (d.m_debug_target_recall_text.empty()) return;
    if (exhausted) d.m_debug_target_full_path_budget_exhausted = true;
    for (std::int32_t i = 0; i <= n && i < static_cast<std::int32_t>(states.size()); ++i) {
      for (const TkxSegmentPathSearchState& s : states[static_cast<std::size_t>(i)]) {
        if (!is_debug_target_prefix(sc.services.debug(), s.text)) continue;
        d.m_debug_target_max_retained_syllable = std::max(d.m_debug_target_max_retained_syllable, i);
        d.m_debug_target_full_path_retained_syllable = std::max(d.m_debug_target_full_path_retained_syllable, i);
      }
    }
    if (n >= static_cast<std::int32_t>(states.size()) || states[static_cast<std::size_t>(n)].empty()) return;
    TkxStateList finals = states[static_cast<std::size_t>(n)];
    sort_path_states(finals);
    std::int32_t k = 0;
    for (const TkxSegmentPathSearchState& s : finals) {
      if (!s.has_multi_segment || count_multi_char_segments(s.path_text) <= 0) continue;
      // Counts the states eligible as whole-key candidates without applying the output cap, so the
      // recorded rank may lie beyond what was emitted.
      ++k;
      if (!same_text_ascii_ci(trim_view(s.text), trim_view(d.m_debug_target_recall_text))) continue;
      d.note_target_final_state(16, d.m_debug_target_full_final_state_rank, k);
    }
    d.m_debug_target_final_state_count = std::max(d.m_debug_target_final_state_count, k);
  }

  void write_end_note() {
    std::u16string note;
    const std::u16string p = pos.substr(0, 180);
    if (final_states > 0) {
      note = u" fullpath_end=[states=" + int_to_text(final_states) + u" multiseg=" + int_to_text(multiseg) + u" pos=" +
             p + u" sample=" + trim(sample).substr(0, 180) + u"]";
    } else {
      note = u" fullpath_end=[states=0 multiseg=0 pos=" + p + u"]";
    }
    sc.services.last_lookup().m_last_full_path_debug_info = std::move(note);
  }

  // Called after both normal and failed searches, so debug data and the end note describe partial
  // work too.
  void finish() {
    record_debug_target();
    write_end_note();
  }

  // Needs n set beforehand. The lists, maps and tables must be sized before the first insertion,
  // and the start tick taken before the tables are built, because building them already checks the
  // budget.
  void run() {
    limits = limits_for(n);
    long_key = n >= 5;
    states.assign(static_cast<std::size_t>(n) + 1, {});
    index.assign(static_cast<std::size_t>(n) + 1, {});
    tables.resize(static_cast<std::size_t>(n));
    TkxSegmentPathSearchState initial;
    confirmed_left_context(sc.services.left_context(), sc.services.confirmed(), initial.prev_prev_text,
                           initial.prev_text);
    insert_path_state(0, std::move(initial));
    start_tick = current_clock().now_ms();
    // Keys of eight or more syllables are not searched; finish() still writes a note with zero
    // final states.
    if (n >= 8) return;
    build_position_tables();
    expand();
    emit_complete_candidates();
    emit_partial_candidates();
    emit_head_path_partials();
  }
};

std::int32_t segment_count_of(const std::u16string& path) { return count_path_segments(path); }

}  // namespace

// Negative means a ranks ahead of b. For equal text, path evidence and then fewer segments come
// before the score. Otherwise path evidence decides only when scores are within 144: 1000 with
// confidence 0 loses to 900 with confidence 100, but beats 850 with the same confidence.
std::int32_t compare_path_states(const TkxSegmentPathSearchState& a, const TkxSegmentPathSearchState& b) {
  const std::int32_t t = compare_text_ascii_ci(a.text, b.text);
  // Small gaps count as ties, so minor differences in evidence do not override the later criteria.
  const auto by_paths = [&]() -> std::int32_t {
    if (std::abs(a.path_confidence_score - b.path_confidence_score) >= 96)
      return a.path_confidence_score > b.path_confidence_score ? -1 : 1;
    if (std::abs(a.path_preference_score - b.path_preference_score) >= 72)
      return a.path_preference_score > b.path_preference_score ? -1 : 1;
    return 0;
  };
  if (t == 0) {
    if (const std::int32_t r = by_paths(); r != 0) return r;
    const std::int32_t sa = segment_count_of(a.path_text);
    const std::int32_t sb = segment_count_of(b.path_text);
    if (sa != sb) return sa < sb ? -1 : 1;
  }
  if (std::abs(static_cast<std::int64_t>(a.score) - b.score) <= 144) {
    if (const std::int32_t r = by_paths(); r != 0) return r;
  }
  if (a.score != b.score) return a.score > b.score ? -1 : 1;
  const std::int32_t ra = candidate_source_rank(a.source);
  const std::int32_t rb = candidate_source_rank(b.source);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (a.has_multi_segment != b.has_multi_segment) return a.has_multi_segment ? -1 : 1;
  const std::int32_t ua = count_segment_text_units(trim_view(a.text));
  const std::int32_t ub = count_segment_text_units(trim_view(b.text));
  if (ua != ub) return ua > ub ? -1 : 1;
  return t < 0 ? -1 : (t > 0 ? 1 : 0);
}

// The tolerance bands make the comparison non-transitive: three states can each beat the next in a
// circle. std::sort needs a strict weak ordering and would have undefined behaviour here, whereas
// these fixed loops always finish, though the result may depend on input order. Cost is quadratic
// in list size.
void sort_path_states(std::vector<TkxSegmentPathSearchState>& states) {
  const std::size_t count = states.size();
  for (std::size_t i = 0; i + 1 < count; ++i)
    for (std::size_t k = i + 1; k < count; ++k)
      if (compare_path_states(states[i], states[k]) > 0) std::swap(states[i], states[k]);
}

// Identifies states to merge by their text and the recent context that later bonuses use.
// path_text is left out, so different earlier splits of the same text can collapse into the
// better-ranked one. The separator keeps adjacent fields from running together, as "ab" + "c" and
// "a" + "bc" would.
std::u16string path_state_signature(const TkxSegmentPathSearchState& state) {
  std::u16string s = ascii_lower(trim_view(state.text));
  s += u'\u0001';
  s += ascii_lower(trim_view(state.prev_text));
  s += u'\u0001';
  s += ascii_lower(trim_view(state.prev_pinyin_text));
  s += u'\u0001';
  s += ascii_lower(trim_view(state.prev_prev_text));
  s += u'\u0001';
  s += state.has_multi_segment ? u'1' : u'0';
  return s;
}

// Counts segments of two or more text units; zero means the path is empty or made only of shorter
// pieces, which the emitters reject.
std::int32_t count_multi_char_segments(const std::u16string& path) {
  const std::u16string t = trim(path);
  if (t.empty()) return 0;
  std::int32_t count = 0;
  for (const std::u16string& segment : split_text(t, kx_path_separator))
    if (count_segment_text_units(trim_view(segment)) >= 2) ++count;
  return count;
}

// With fewer than two syllables there is nothing to split, and the previous end note stays as it
// was. On an exception the diagnostics are written first and the same exception is then passed on
// to the caller.
void search_full_segment_path(TkxSegmentBuildContext& sc) {
  const std::int32_t n = sc.syllable_count();
  if (n <= 1) return;
  TkxFullPathSearch search(sc);
  search.n = n;
  try {
    search.run();
  } catch (...) {
    search.finish();
    throw;
  }
  search.finish();
}

}  // namespace kx
