/*
 * Answers with a probe chain when the usable probes agree and have word-model support, and
 * otherwise runs TkxFastDp. There run_positions walks the spans, join puts an option in front of a
 * kept chain and scores the result, and insert_fast_chain_state files it in the beam and, for a
 * baseline lineage, in a second list. These steps share the current position p, on which the
 * cached dictionary answers depend. The chains at position 0 are then joined by the probes and
 * ranked; the first gives the text, while acceptance rests on the best baseline-lineage score.
 */
#include "engine/chain/kx_chain_fast_dp.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_beam_pruning.h"
#include "engine/chain/kx_chain_context.h"
#include "engine/chain/kx_chain_context_alternatives.h"
#include "engine/chain/kx_chain_exact_checks.h"
#include "engine/chain/kx_chain_fast_options.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_greedy_probe.h"
#include "engine/chain/kx_chain_head_tail_probe.h"
#include "engine/chain/kx_chain_lattice.h"
#include "engine/chain/kx_chain_path_prior.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/chain/kx_chain_ranking.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_score_math.h"

namespace kx {
namespace {

using TkxStates = std::vector<TExactChunkChainState>;

// Whether function_char_context_alternative may answer for a chain of this
// text: each of its cases reads a text that begins with 的, 与, 于, 为 or 未.
bool may_have_context_alternative(const std::u16string& text) {
  const std::u16string_view t = trim_view(text);
  if (t.empty()) return false;
  const char16_t head = t.front();
  // A needless true costs one copy of a state. A wrong false would let join() move its state into
  // the lists and then build an alternative from what is left, so this set must cover each head
  // character that function_char_context_alternative handles.
  return head == u'的' || head == u'与' || head == u'于' || head == u'为' || head == u'未';
}

// The beam and its working state. lists[q] holds chains that cover syllables q to n - 1, so
// lists[0] holds whole-key chains and lists[n] only the end state. baseline belongs to the current
// position alone and is cleared before the next one.
struct TkxFastDp {
  TkxChunkChainSearchContext& sc;
  std::int32_t n;
  std::vector<TkxStates> lists;
  TkxStates baseline;
  std::int32_t p = 0;

  // Inserts into this position's list and, for a baseline lineage, into the
  // baseline; a state given up is moved into the last list it joins.
  template <class State>
  void insert_fast_chain_state(State&& c) {
    // The stage rows are recorded only while beam states are captured for a
    // target (record_debug_exact_edge_stage records nothing otherwise).
    if (sc.debug->m_debug_capture_long_beam_states && !sc.debug->m_debug_target_recall_text.empty())
      record_debug_exact_edge_stage(
          *sc.debug, p, n, c.first_chunk_query_key, c.first_chunk_text, count_text_units(c.first_chunk_text),
          c.first_chunk_exact_rank, c.first_chunk_raw_weight, c.first_chunk_top_weight, c.first_chunk_effective_score,
          c.first_chunk_edge_score, c.first_chunk_source_user, c.first_chunk_baseline_option, 1);
    if (!c.baseline_lineage) {
      insert_chain_state(sc, lists[static_cast<std::size_t>(p)], std::forward<State>(c), p,
                         long_chain_prebeam_width(sc));
      return;
    }
    // The beam gets a copy first, because the baseline insertion after it may move the state away.
    // The two lists also have different widths, so a chain crowded out of one can survive in the
    // other.
    insert_chain_state(sc, lists[static_cast<std::size_t>(p)], std::as_const(c), p, long_chain_prebeam_width(sc));
    insert_chain_state(sc, baseline, std::forward<State>(c), p, long_chain_retained_width(sc));
  }

  // Facts of the option being joined that split_rules reads for every chain
  // it joins: asked the first time a join needs them.
  struct TkxOptionFacts {
    std::int8_t prefixed = -1;    // an acceptable pair word begins with the option's text
    std::int8_t standalone = -1;  // the option's text stands alone as a function character
  };
  TkxOptionFacts option_facts{};
  // Whether the pair of syllables at p holds an acceptable word (the pair key's
  // answer for this position; -1 not asked yet).
  std::int8_t pair_acceptable = -1;
  // Positions start at 0, so -1 matches none of them and forces the first question to be asked.
  std::int32_t pair_acceptable_position = -1;
  // Whether the span being joined ends on a syllable that normalises to de.
  bool span_ends_in_de = false;

  bool option_prefixed(const TExactChunkChainOption& o) {
    // The remembered answer is not tied to o: a second option would get the first one's answer if
    // option_facts were not reset before its joins.
    if (option_facts.prefixed < 0)
      option_facts.prefixed = has_acceptable_exact_chunk_word_with_prefix(sc, pair_key(), 2, 240, o.text) ? 1 : 0;
    return option_facts.prefixed != 0;
  }
  bool option_standalone(const TExactChunkChainOption& o) {
    if (option_facts.standalone < 0) option_facts.standalone = is_standalone_function_char(sc, o.text) ? 1 : 0;
    return option_facts.standalone != 0;
  }
  bool pair_has_acceptable_word() {
    if (pair_acceptable_position != p) {
      pair_acceptable = has_acceptable_exact_chunk_word(sc, pair_key(), 2, 240) ? 1 : 0;
      pair_acceptable_position = p;
    }
    return pair_acceptable != 0;
  }

  // The key of syllables p and p + 1, spelled once a position.
  std::u16string pair_key_text{};
  std::int32_t pair_key_position = -1;
  // Needs p + 1 < n. The returned reference points at the member text, which is rewritten when the
  // position changes.
  const std::u16string& pair_key() {
    if (pair_key_position != p) {
      pair_key_text = syllable_span_key(sc, p, 2);
      pair_key_position = p;
    }
    return pair_key_text;
  }

  // The single-syllable split rules of a one-syllable option before s.
  std::int64_t split_rules(const TExactChunkChainOption& o, const TExactChunkChainState& s, std::int32_t end) {
    std::int64_t delta = 0;
    const std::int32_t u = count_text_units(s.first_chunk_text);
    const bool protected_char = is_function_char_before_exact_word(sc, o.text, end, u, s.first_chunk_text, 400);
    const std::u16string& k = pair_key();
    const std::u16string& word = best_exact_span_text(sc, p, 2, 700);
    if (!word.empty()) {
      // Only the first unit of the next chunk lies over syllable p + 1, so these two units are
      // what this split writes where the pair's word could stand.
      const std::u16string joined = o.text + first_text_unit(s.first_chunk_text);
      if (!joined.empty() && !same_text_ascii_ci(joined, word)) {
        const std::int32_t w_word = exact_text_weight(sc, k, 2, word);
        // A next chunk of one unit, or one without a key, counts as weight 0 and so cannot
        // outweigh a pair word of ordinary positive weight.
        const std::int32_t w_next = u >= 2 && !s.first_chunk_query_key.empty()
                                        ? exact_text_weight(sc, s.first_chunk_query_key, u, s.first_chunk_text)
                                        : 0;
        // The split costs less when the next chunk is much heavier than the pair's word: against a
        // word of 900, a chunk of 1600 costs 12000 and one of 1599 costs 72000.
        if (!protected_char) delta -= std::int64_t{w_next} >= std::int64_t{w_word} + 700 ? 12000 : 72000;
      }
    }
    if (!protected_char) {
      const bool prefixed = option_prefixed(o);
      if (prefixed && !is_detachable_function_char(sc, o.text))
        delta -= 36000;
      else if (pair_has_acceptable_word() && (!option_standalone(o) || !prefixed))
        delta -= 30000;
    }
    return delta;
  }

  // Puts option o, covering syllables p to p + len - 1, in front of chain s, which starts where o
  // ends. One call can insert up to three states: the plain join, one with the following text
  // replaced, and one with the option's own text replaced. Scores are summed in 64 bits and
  // saturated only when stored.
  void join(const TExactChunkChainOption& o, const TExactChunkChainState& s, std::int32_t len) {
    const std::int32_t end = p + len;
    TExactChunkChainState c;
    c.text = o.text + s.text;
    c.path = join_chain_paths(o.path, s.path);
    // The first_chunk fields describe the option, since it now leads the chain. Joins at earlier
    // positions read them as the facts of their next chunk.
    c.first_chunk_text = o.text;
    c.first_chunk_query_key = o.query_key;
    c.first_chunk_exact_rank = o.exact_rank;
    c.first_chunk_raw_weight = o.raw_weight;
    c.first_chunk_top_weight = o.top_weight;
    c.first_chunk_effective_score = o.score;
    c.first_chunk_edge_score = o.edge_retention_score;
    c.first_chunk_exact_edge_model_score = o.exact_edge_model_score;
    c.first_chunk_source_user = o.source_user;
    c.first_chunk_baseline_option = o.baseline_option;
    std::int64_t score = std::int64_t{o.score} + s.score;
    score -= chunk_option_boundary_penalty(sc, c.text, p, len, o, s);
    std::int32_t a_ctx = 0;
    // A chain with no first chunk has no junction to judge, so the context, locality and
    // function-character terms are skipped.
    const bool inner = !s.first_chunk_text.empty();
    const std::u16string& last_syllable = sc.syllables[static_cast<std::size_t>(end - 1)].text;
    if (inner) {
      if (TkxDictionaryProvider* provider = sc.provider())
        score += provider->get_context_bonus(o.text, s.first_chunk_text);
      score += locality_word_pair_bonus(sc, o.text, s.first_chunk_text);
      std::int32_t h = 0;
      // A refusal drops the whole join, alternatives included. The context part comes back apart
      // from the rest because the de alternative below has to take it out again.
      if (!function_char_join_adjustments(sc, last_syllable, o.text, s.text, s.first_chunk_text, a_ctx, h)) return;
      score += a_ctx;
      score += h;
      if (len == 1 && option_standalone(o) && count_text_units(s.first_chunk_text) >= 2) score += 7600;
    }
    // The split rules read the pair at p and p + 1, so a last syllable, which has no partner, must
    // not reach them.
    if (len == 1 && end < n) score += split_rules(o, s, end);
    c.segments = o.segments + s.segments;
    c.has_anchor = o.has_anchor || s.has_anchor;
    c.anchor_units = std::max(o.anchor_units, s.anchor_units);
    c.retained_exact_edge_count = s.retained_exact_edge_count;
    c.retained_exact_edge_position = s.retained_exact_edge_position;
    c.retained_exact_edge_units = s.retained_exact_edge_units;
    c.retained_exact_edge_rank = s.retained_exact_edge_rank;
    c.retained_exact_edge_top_weight = s.retained_exact_edge_top_weight;
    c.retained_exact_edge_confidence = s.retained_exact_edge_confidence;
    // The end state starts as baseline lineage, so a chain keeps the mark only while each of its
    // chunks is a baseline option.
    c.baseline_lineage = s.baseline_lineage && o.baseline_option;
    // The path covers the whole key only at position 0. The prior stays out of score, so each
    // alternative below can add the prior of its own path without counting this one too.
    const std::int64_t prior = p == 0 ? complete_chain_path_prior(sc, c.path) : 0;
    c.score = saturate_int32(score + prior);
    // The alternatives below start from c; where neither can apply, c moves
    // into the lists.
    if (may_have_context_alternative(s.text) || (o.segments == 1 && inner && span_ends_in_de))
      insert_fast_chain_state(std::as_const(c));
    else
      insert_fast_chain_state(std::move(c));

    std::u16string alt_text;
    std::u16string alt_path;
    std::int32_t d = 0;
    if (function_char_context_alternative(sc, o.text, s.text, s.path, s.first_chunk_text, s.first_chunk_query_key,
                                          alt_text, alt_path, d)) {
      TExactChunkChainState a = c;
      // This alternative keeps the option and rewrites what follows it, so the first_chunk fields
      // copied from c still hold.
      a.text = o.text + alt_text;
      a.path = join_chain_paths(o.path, alt_path);
      std::int64_t v = score + d;
      if (p == 0) v += complete_chain_path_prior(sc, a.path);
      a.score = saturate_int32(v);
      insert_fast_chain_state(std::move(a));
    }
    if (o.segments == 1 && inner && de_tail_alternative(sc, last_syllable, o.text, s.first_chunk_text, alt_text, d)) {
      TExactChunkChainState a = c;
      // Here the option's text is rewritten and s is kept. The path gets alt_text as a single
      // chunk, which is why the option must have one segment, and a_ctx is subtracted because it
      // was earned by the text being replaced.
      a.text = alt_text + s.text;
      a.path = s.path.empty() ? alt_text : alt_text + kx_chain_path_separator + s.path;
      a.first_chunk_text = alt_text;
      std::int64_t v = score - a_ctx + d;
      if (p == 0) v += complete_chain_path_prior(sc, a.path);
      a.score = saturate_int32(v);
      insert_fast_chain_state(std::move(a));
    }
  }

  void run_positions() {
    lists.assign(static_cast<std::size_t>(n) + 1, {});
    TExactChunkChainState end_state = chain_end_state();
    end_state.baseline_lineage = true;
    lists[static_cast<std::size_t>(n)].push_back(end_state);
    std::vector<TExactChunkChainOption> options;
    // Going from the last position to the first means that every list a join reads is already
    // pruned. The loop variable is the member p, which the insertion and the cached answers use.
    for (p = n - 1; p >= 0; --p) {
      baseline.clear();
      // The joins insert into lists that never hold more than their width
      // and one: room for that many is made once instead of growing.
      lists[static_cast<std::size_t>(p)].reserve(static_cast<std::size_t>(std::max(long_chain_prebeam_width(sc), 0)) +
                                                 1);
      baseline.reserve(static_cast<std::size_t>(std::max(long_chain_retained_width(sc), 0)) + 1);
      for (std::int32_t len = 1; len <= std::min(5, n - p); ++len) {
        const std::size_t end = static_cast<std::size_t>(p + len);
        // A position that no chain reaches leaves its list empty, and spans ending there are
        // skipped. Such a gap kills the search only if no span of up to five syllables can step
        // over it.
        if (lists[end].empty() || !build_fast_chunk_options(sc, p, len, options)) continue;
        // The reference stays valid while joins insert, because they add to lists[p] and end is
        // always greater than p.
        const TkxStates& following = lists[end];
        span_ends_in_de = normalize_lookup_key(sc.syllables[end - 1].text) == u"de";
        for (const TExactChunkChainOption& o : options) {
          option_facts = {};
          for (const TExactChunkChainState& s : following) join(o, s, len);
        }
      }
      TkxStates& here = lists[static_cast<std::size_t>(p)];
      // The baseline is settled first, since both the pruning and the merge after it read it.
      reselect_lineage_states(sc, baseline, p);
      prune_chain_states(sc, here, p, baseline, sc.debug->m_debug_expand_long_beam_states);
      merge_lineage_into_beam(sc, here, baseline);
    }
    // The loop leaves p at -1; this puts it back on a real position.
    p = 0;
  }
};

}  // namespace

std::int32_t fast_chain_acceptance_minimum(std::int32_t syllables) {
  // The demand per syllable drops at 9 and at 12, yet the total keeps rising: 8 syllables need
  // 41600, 9 need 44100, 11 need 53900 and 12 need 55200.
  if (syllables < 9) return syllables * 5200;
  if (syllables < 12) return syllables * 4900;
  return syllables * 4600;
}

bool run_fast_chunk_chain_dp(TkxChunkChainSearchContext& sc, std::u16string& text, std::u16string& path,
                             std::int32_t& score, std::int32_t& segments, std::vector<TExactChunkChainState>& states) {
  // Clearing comes before the length check, so a refused key cannot leave a caller with the
  // results of an earlier call.
  text.clear();
  path.clear();
  score = 0;
  segments = 0;
  states.clear();
  const std::int32_t n = sc.syllable_count;
  if (n < 6 || n > 40) return false;
  const bool has_target = !sc.debug->m_debug_target_recall_text.empty();
  if (has_target) sc.debug->m_debug_target_chain_build_attempted = true;

  TExactChunkChainState a;
  TExactChunkChainState b;
  const bool a_valid = build_greedy_exact_probe_chain(sc, a) && is_exact_cover_segmentation(sc, a);
  const bool b_valid = n <= 9 && build_head_tail_probe_chain(sc, b) && is_exact_cover_segmentation(sc, b);
  // The mark lets a probe that is appended to the final chains count towards acceptance, which
  // looks at baseline lineage only.
  if (a_valid) a.baseline_lineage = true;
  if (b_valid) b.baseline_lineage = true;
  const bool must_search = (a_valid && lacks_word_lm_support(sc, a)) || (b_valid && lacks_word_lm_support(sc, b));
  // One usable probe with word-model support is enough. Two must also agree on the text, and with
  // none usable pick stays null and the search runs. This early answer is not held to the
  // acceptance minimum and publishes no runtime candidates.
  if (!must_search && !(a_valid && b_valid && !same_text_ascii_ci(trim_view(a.text), trim_view(b.text)))) {
    const TExactChunkChainState* pick = a_valid ? &a : b_valid ? &b : nullptr;
    if (pick) {
      text = pick->text;
      path = pick->path;
      score = pick->score;
      segments = pick->segments;
      states = {*pick};
      return true;
    }
  }

  TkxFastDp dp{sc, n, {}, {}};
  dp.run_positions();
  TkxStates& finals = dp.lists[0];
  // A probe chain that the beam lost still takes part in the ranking, while one whose text is
  // already there is not added twice.
  const auto append_probe = [&](const TExactChunkChainState& probe) {
    for (const TExactChunkChainState& s : finals)
      if (same_text_ascii_ci(trim_view(s.text), trim_view(probe.text))) return;
    finals.push_back(probe);
  };
  if (a_valid) append_probe(a);
  if (b_valid) append_probe(b);
  // Ranking must come before publishing and before finals[0] is read as the answer.
  rank_long_chain_states_second_stage(sc, finals);
  publish_long_chain_runtime_candidates(sc, finals);

  bool found = false;
  std::int32_t best = kx_chain_missing_score;
  // Acceptance may rest on another chain than the one returned. With eight syllables, a leading
  // chain of 50000 without lineage is still rejected if the best lineage chain has 41000, below
  // 41600.
  for (const TExactChunkChainState& s : finals) {
    if (!s.baseline_lineage) continue;
    if (!found || s.score > best) best = s.score;
    found = true;
  }
  if (has_target) {
    const std::u16string& target = sc.debug->m_debug_target_recall_text;
    sc.debug->m_debug_target_final_state_count =
        std::max(sc.debug->m_debug_target_final_state_count, static_cast<std::int32_t>(finals.size()));
    for (std::size_t i = 0; i < finals.size(); ++i) {
      if (!same_text_ascii_ci(trim_view(finals[i].text), target)) continue;
      sc.debug->note_target_final_state(1, sc.debug->m_debug_target_chain_final_state_rank,
                                        static_cast<std::int32_t>(i) + 1);
    }
  }
  // A whole-key chain has one text unit for each syllable. Only the first chain is tested; if it
  // fails, the outputs stay empty.
  if (!finals.empty() && !finals[0].text.empty() && count_text_units(finals[0].text) == n) {
    const TExactChunkChainState& t = finals[0];
    // The outputs are filled before acceptance is decided, so a caller also sees the chains of a
    // rejected search.
    states = finals;
    text = t.text;
    path = t.path;
    score = t.score;
    segments = t.segments;
    chain_debug_note(sc, u" xfastdp_probe=[text=" + text + u" score=" + int_to_text(score) + u" seg=" +
                             int_to_text(segments) + u"]");
    const std::int32_t minimum = fast_chain_acceptance_minimum(n);
    const bool accepted = found && best >= minimum;
    if (has_target) {
      sc.debug->m_debug_target_chain_build_accepted = accepted;
      sc.debug->m_debug_target_chain_top_score = best;
      sc.debug->m_debug_target_chain_min_score = minimum;
    }
    return accepted;
  }
  if (chain_debug_mode(sc)) {
    std::u16string trail;
    // The trail shows the leading chain at positions 0 to 7. Empty positions are left out, so the
    // lowest number shown tells how far towards the start the chains got.
    for (std::int32_t q = 0; q <= n; ++q) {
      if (q >= 8) {
        trail += u" ...";
        break;
      }
      const TkxStates& list = dp.lists[static_cast<std::size_t>(q)];
      if (list.empty()) continue;
      trail += u" " + int_to_text(q) + u":" + list[0].text + u"/" + int_to_text(list[0].score);
    }
    const bool any = !finals.empty();
    const std::u16string& first = sc.syllables.empty() ? std::u16string() : sc.syllables[0].text;
    chain_debug_note(sc, u" xfastdp_miss=[score=" + int_to_text(any ? finals[0].score : kx_chain_missing_score) +
                             u" text=" + (any ? finals[0].text : std::u16string()) + u" first=" + first + u" fixed=" +
                             (sc.syllables.empty() ? std::u16string() : function_char_of_syllable(sc, first)) + u"]" +
                             trail);
  }
  return false;
}

}  // namespace kx
