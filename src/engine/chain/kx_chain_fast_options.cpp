/*
 * Collects the options of one span of a chunk-chain search and scores them by adding up weights,
 * bonuses and penalties. The caller's list is cleared first; a one-syllable span then takes the
 * function-character path, while a span of three to five syllables gets composed options before
 * the listed whole words are read. Candidates come from the exact lists of the search context, the
 * fast word rules refuse or adjust whole words, and each accepted option goes through add into
 * options and baseline. Edge scoring comes last because it is handed the complete list.
 */
#include "engine/chain/kx_chain_fast_options.h"

#include <algorithm>
#include <limits>

#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "engine/chain/kx_chain_fast_word_rules.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_greedy_probe.h"
#include "engine/chain/kx_chain_option_lists.h"
#include "engine/chain/kx_chain_options.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/spans/kx_spans_solver.h"

namespace kx {
namespace {

// State for building one span. options refers to the caller's vector, so results land there
// directly and the builder must not outlive it. expanded and n are read once from the search
// context, while span holds the main list and the cached top weight that the word rules use.
struct TkxFastOptionBuilder {
  TkxFastChunkSpan span;
  std::vector<TExactChunkChainOption>& options;
  // Passed to add_chunk_option together with options on every add, so it has to live for the whole
  // build and start out empty.
  std::vector<TExactChunkChainOption> baseline;
  bool expanded;
  std::int32_t n;

  TkxFastOptionBuilder(TkxChunkChainSearchContext& sc, std::int32_t s, std::int32_t m,
                       std::vector<TExactChunkChainOption>& out)
      : span(sc, s, m), options(out), expanded(long_chain_beam_states_expanded(sc)), n(sc.syllable_count) {}

  TkxChunkChainSearchContext& sc() { return span.sc; }
  std::int32_t P() const { return span.probe_limit; }
  std::size_t window(const TkxCandidateList& list, std::size_t limit) const {
    return std::min<std::size_t>(list.size(), limit);
  }
  // A negative probe limit is raised to 0 before the cast; cast directly it would become a huge
  // size_t and the whole list would be scanned.
  std::size_t probe_window(const TkxCandidateList& list) const {
    return window(list, static_cast<std::size_t>(std::max(P(), 0)));
  }
  // The key must match the text: the function-character methods pass the key of the remaining word
  // here, but the full span key with the joined text to X.
  std::int32_t Q(const std::u16string& k, const std::u16string& t) {
    return learned_query_choice_bonus(*sc().build_context, k, t);
  }
  std::int32_t X(const std::u16string& k, const std::u16string& t) {
    return span_oracle_extra_bonus(*sc().build_context, k, t);
  }
  void add(const TExactChunkChainOption& o) { add_chunk_option(sc(), span.start, options, baseline, o); }

  // Two words of the span as one option, anchored on the given units.
  void add_anchored_pair(const std::u16string& head, const std::u16string& tail, std::int64_t score,
                         std::int32_t anchor_units) {
    TExactChunkChainOption o;
    o.text = head + tail;
    // The separator keeps the word boundary that text loses, so the same characters read as one
    // word and as two have different paths.
    o.path = head + kx_chain_path_separator + tail;
    o.query_key = span.key;
    o.score = saturate_int32(score);
    o.segments = 2;
    o.has_anchor = true;
    o.anchor_units = anchor_units;
    add(o);
  }

  // A comment-free entry of k characters that is CJK and acceptable as a word.
  bool usable(const std::u16string& key, std::int32_t k, const TkxCandidate& c, std::u16string& text) {
    // The tests short-circuit, so is_acceptable_chunk_word sees only CJK texts of the right
    // length. A comment leaves text untouched, while a later rejection leaves the trimmed entry in
    // it, so callers may use text only after true.
    if (!trim_view(c.comment).empty()) return false;
    text = trim(c.text);
    return count_text_units(text) == k && is_cjk_text_of_length(text, k) &&
           is_acceptable_chunk_word(sc(), key, k, text, c);
  }

  // Must follow the last add, since edge scoring works on the list it is given here. Whole-span
  // lookup also ends here when it finds no entries, because a composed option may already be in
  // the list.
  bool finish() {
    if (!is_long_ablated(las_exact_edge_lattice)) score_exact_edge_options(sc(), span.start, options);
    return !options.empty();
  }

  // Starts from the damped weight of c in the exact list, or from 1200 if c is not found there.
  // Without a learned bonus an unlisted character inside the key gets 1200 + 1200 = 2400, and
  // 36000 more on the last syllable, 38400. With a penalty of 1800 the inner score falls to 600.
  void add_single_char_option(const std::u16string& c, std::int32_t penalty) {
    if (c.empty()) return;
    std::int64_t score = 1200;
    std::int32_t rank = 0;
    std::int32_t raw = 0;
    std::int32_t top = 0;
    bool user = false;
    const TkxCandidateList& list = chain_exact_list(sc(), span.key);
    for (std::size_t i = 0; i < probe_window(list); ++i) {
      const TkxCandidate& entry = list[i];
      const std::u16string t = trim(entry.text);
      // Expanded mode reads the whole window, because top needs the largest weight among the
      // one-character entries. Plain mode stops at the first match and leaves rank, raw and user
      // at their defaults.
      if (expanded) {
        if (!trim_view(entry.comment).empty() || count_text_units(t) != 1) continue;
        top = std::max(top, entry.stored_weight());
      }
      if (!same_text_ascii_ci(t, c)) continue;
      score = damped_candidate_weight(entry);
      if (!expanded) break;
      // Ranks count from 1, so 0 is free to mean that none was recorded; direct_exact below is
      // derived from that.
      rank = static_cast<std::int32_t>(i) + 1;
      raw = entry.stored_weight();
      user = entry.source == cs_user;
    }
    score += Q(span.key, c);
    if (span.start + 1 == n) score += 36000;
    score += 1200 - penalty;
    TExactChunkChainOption o;
    o.text = c;
    o.path = c;
    o.query_key = span.key;
    o.score = saturate_int32(score);
    o.exact_rank = rank;
    o.raw_weight = raw;
    o.top_weight = top;
    o.source_user = user;
    o.direct_exact = rank > 0;
    o.segments = 1;
    o.has_anchor = true;
    o.anchor_units = 1;
    add(o);
  }

  // Adds the other listed characters of the syllable beside c, which single_syllable has already
  // added. They are marked edge_expanded_only, carry no anchor, and lose 24000 on the last
  // syllable, where add_single_char_option adds 36000.
  void add_expanded_single_char_options(const std::u16string& c) {
    const TkxCandidateList& list = chain_exact_list(sc(), span.key);
    const std::size_t w = probe_window(list);
    const auto takes = [&](const TkxCandidate& entry, std::u16string& t) {
      t = trim(entry.text);
      return trim_view(entry.comment).empty() && count_text_units(t) == 1 && is_cjk_text_of_length(t, 1);
    };
    std::int32_t top = 0;
    std::u16string t;
    // A pass of its own, since each option has to carry the largest weight of the window,
    // including that of c and of entries further down.
    for (std::size_t i = 0; i < w; ++i)
      if (takes(list[i], t)) top = std::max(top, list[i].stored_weight());
    for (std::size_t i = 0; i < w; ++i) {
      if (!takes(list[i], t) || same_text_ascii_ci(t, c)) continue;
      std::int64_t score = std::int64_t{damped_candidate_weight(list[i])} + Q(span.key, t) -
                           single_function_char_penalty(sc(), span.key, t);
      if (span.start + 1 == n) score -= 24000;
      TExactChunkChainOption o;
      o.text = t;
      o.path = t;
      o.query_key = span.key;
      o.score = saturate_int32(score);
      o.exact_rank = static_cast<std::int32_t>(i) + 1;
      o.raw_weight = list[i].stored_weight();
      o.top_weight = top;
      o.source_user = list[i].source == cs_user;
      o.direct_exact = true;
      o.edge_expanded_only = true;
      o.segments = 1;
      add(o);
    }
  }

  // Picks the main character in falling priority: the sentence-final particle if the syllable ends
  // the key, the head function character, the chunk function character, then the best listed
  // character. If none exists it returns false with options still empty from build.
  bool single_syllable() {
    const std::u16string& syllable = sc().syllables[span.start].text;
    std::u16string c;
    bool found = span.start + 1 == n && sentence_final_particle_char(sc(), syllable, c) && !c.empty();
    if (!found) {
      if (!head_function_char_of_syllable(sc(), syllable, c) || c.empty())
        c = function_char_of_syllable(sc(), syllable);
      found = !c.empty();
    }
    if (!found) {
      std::int32_t w = 0;
      if (!best_exact_single_char(sc(), span.key, c, w)) return false;
      TExactChunkChainOption o;
      o.text = c;
      o.path = c;
      o.query_key = span.key;
      // The weight counts up to 120 only, so this fallback scores at most 120 - 900 = -780, far
      // below the 2400 of an unlisted function character inside the key.
      o.score = std::min(w, 120) - 900;
      o.segments = 1;
      add(o);
    } else {
      add_single_char_option(c, 0);
    }
    const bool traditional = chain_traditional(sc());
    const std::u16string k = normalize_lookup_key(span.key);
    // Each alternative is compared with c first, so a character that was already added does not
    // come in twice. For yu with 于 as c, an unlisted 与 inside the key gets 1200 + 1200 - 2200 =
    // 200.
    if (k == u"wei") {
      if (!same_text_ascii_ci(c, u"未")) add_single_char_option(u"未", 1800);
      const std::u16string wei = traditional ? u"為" : u"为";
      if (!same_text_ascii_ci(c, wei)) add_single_char_option(wei, 2400);
    } else if (k == u"yu") {
      const std::u16string yu = traditional ? u"與" : u"与";
      if (!same_text_ascii_ci(c, yu)) add_single_char_option(yu, 2200);
    }
    if (expanded) add_expanded_single_char_options(c);
    return finish();
  }

  // Joins the function character of the first syllable to each usable two-character word on the
  // next two. A character found only by the function_char_of_syllable fallback must also be in the
  // head set, a condition that function_char_before_word does not make.
  void function_char_before_pair() {
    const std::int32_t s = span.start;
    std::u16string f;
    if (!head_function_char_of_syllable(sc(), sc().syllables[s].text, f) || f.empty()) {
      f = function_char_of_syllable(sc(), sc().syllables[s].text);
      if (!is_chunk_head_function_char(f)) f.clear();
    }
    if (f.empty()) return;
    // Matters for 高 alone: when the first two syllables already have a two-character word with a
    // dictionary weight or score of 700 or more, 高 is not split off as a head.
    bool strong_head = false;
    const TkxCandidateList& heads = chain_exact_list(sc(), syllable_span_key(sc(), s, 2));
    for (std::size_t i = 0; i < probe_window(heads) && !strong_head; ++i) {
      const TkxCandidate& c = heads[i];
      const std::u16string t = trim(c.text);
      strong_head = trim_view(c.comment).empty() && count_text_units(t) == 2 && is_cjk_text_of_length(t, 2) &&
                    ((c.has_dict_weight && c.dict_weight >= 700) || c.score >= 700);
    }
    if (strong_head && f == u"高") return;
    const std::u16string k2 = syllable_span_key(sc(), s + 1, 2);
    const TkxCandidateList& list = chain_exact_list(sc(), k2);
    for (std::size_t i = 0; i < probe_window(list); ++i) {
      std::u16string t;
      if (!usable(k2, 2, list[i], t)) continue;
      // 20700 is 3 * 3 * 2300, the length term that longer spans write as m * m * 2300. Each place
      // further down the list costs 128.
      const std::int64_t score = std::int64_t{damped_candidate_weight(list[i])} + X(span.key, f + t) + Q(k2, t) +
                                 top_exact_text_bonus(sc(), k2, t) + locality_word_bonus(sc(), t) +
                                 function_head_triple_bonus(sc(), 3, f + t) + 20700 + 1200 +
                                 (P() - static_cast<std::int32_t>(i)) * 128 + 3200;
      // Anchors two units although the text has three; function_char_before_word anchors all m.
      add_anchored_pair(f, t, score, 2);
    }
  }

  // The same composition for four and five syllables, with a remaining word of m - 1 characters.
  // That word needs a stored weight of at least 760, and the length term grows from 36800 to
  // 57500.
  void function_char_before_word() {
    const std::int32_t s = span.start;
    const std::int32_t m = span.length;
    std::u16string f;
    if (!head_function_char_of_syllable(sc(), sc().syllables[s].text, f) || f.empty())
      f = function_char_of_syllable(sc(), sc().syllables[s].text);
    if (f.empty()) return;
    const std::int32_t r = m - 1;
    const std::u16string kr = syllable_span_key(sc(), s + 1, r);
    const TkxCandidateList& list = chain_exact_list(sc(), kr);
    for (std::size_t i = 0; i < probe_window(list); ++i) {
      std::u16string t;
      if (!usable(kr, r, list[i], t) || list[i].stored_weight() < 760) continue;
      const std::int64_t score = std::int64_t{damped_candidate_weight(list[i])} + 1200 + X(span.key, f + t) + Q(kr, t) +
                                 top_exact_text_bonus(sc(), kr, t) + locality_word_bonus(sc(), t) +
                                 function_head_triple_bonus(sc(), m, f + t) + m * m * 2300 + 1200 +
                                 (P() - static_cast<std::int32_t>(i)) * 128 + 3200;
      add_anchored_pair(f, t, score, m);
    }
  }

  // Each side needs at least two syllables, so four split as 2 + 2 and five as 2 + 3 or 3 + 2.
  // Keys of more than 12 syllables get the four-syllable case only, and six entries per side limit
  // a split to 36 pairs.
  void two_words() {
    TkxDictionaryProvider* provider = span.sc.provider();
    const std::int32_t s = span.start;
    const std::int32_t m = span.length;
    if (!provider || !(n <= 12 || m == 4)) return;
    const std::int32_t last_head = n > 12 ? 2 : m - 2;
    for (std::int32_t c = 2; c <= last_head; ++c) {
      const std::u16string hk = syllable_span_key(sc(), s, c);
      const std::u16string tk = syllable_span_key(sc(), s + c, m - c);
      if (hk.empty() || tk.empty()) continue;
      // Both references are used throughout the nested loops, so the list behind heads has to stay
      // in place while tails is fetched and the bonuses are computed.
      const TkxCandidateList& heads = chain_exact_list(sc(), hk);
      const TkxCandidateList& tails = chain_exact_list(sc(), tk);
      if (heads.empty() || tails.empty()) continue;
      for (std::size_t i = 0; i < window(heads, 6); ++i) {
        std::u16string h;
        if (!usable(hk, c, heads[i], h)) continue;
        for (std::size_t j = 0; j < window(tails, 6); ++j) {
          std::u16string t;
          if (!usable(tk, m - c, tails[j], t)) continue;
          const std::u16string pair = h + kx_chain_path_separator + t;
          const std::int64_t qb = std::max(0, span.sc.evidence.query_path_bonus(span.key, pair));
          const std::int64_t qp = std::max(0, span.sc.evidence.query_path_penalty(span.key, pair));
          const std::int64_t lm = std::max(0, provider->get_lm_transition_bonus(span.key, pair));
          // A pair needs evidence: a path bonus above its penalty, or a transition of at least 360
          // whatever the penalty. Without path evidence 0 > 0 fails, so 359 is refused and 360
          // accepted.
          if (!(qb > qp || lm >= 360)) continue;
          // Evidence counts fourfold up to a cap: 2600 from a bonus of 650, 2400 from a transition
          // of 600, 1800 from a penalty of 450. A transition of 400 with a penalty of 90 and no
          // bonus adds 1600 - 360 = 1240.
          const std::int64_t score =
              std::int64_t{damped_candidate_weight(heads[i])} + damped_candidate_weight(tails[j]) +
              std::min<std::int64_t>(4 * qb, 2600) + std::min<std::int64_t>(4 * lm, 2400) -
              std::min<std::int64_t>(4 * qp, 1800) + Q(span.key, h + t) + top_exact_text_bonus(sc(), span.key, h + t) +
              locality_word_bonus(sc(), h + t) + m * m * 2300 + 3200 + (P() - static_cast<std::int32_t>(i)) * 96 +
              (P() - static_cast<std::int32_t>(j)) * 96;
          add_anchored_pair(h, t, score, m);
        }
      }
    }
  }

  bool whole_span_words() {
    const std::int32_t s = span.start;
    const std::int32_t m = span.length;
    const TkxCandidateList& list = chain_exact_list(sc(), span.key);
    if (list.empty()) return finish();
    for (std::size_t i = 0; i < probe_window(list); ++i) {
      std::u16string t;
      if (!usable(span.key, m, list[i], t)) continue;
      const std::int32_t w = list[i].stored_weight();
      if (fast_hides_next_strong_pair(span, t, w) || fast_absorbs_tail_particle(span, t, w)) continue;
      // The position in the unfiltered list, so a skipped entry keeps its place and the next word
      // does not inherit the lead bonus.
      const std::int32_t rank = static_cast<std::int32_t>(i);
      std::int64_t score = std::max(damped_candidate_weight(list[i]), fast_main_lookup_rank_bonus(span, t));
      // de_di_edge_penalty is added with the sign it returns, whereas
      // function_pair_mismatch_penalty returns 0 or 42000 and is subtracted.
      score += X(span.key, t) + Q(span.key, t) + top_exact_text_bonus(sc(), span.key, t) + long_chunk_bonus(m) +
               function_head_triple_bonus(sc(), m, t) + de_di_edge_penalty(sc(), s, m, t) +
               locality_word_bonus(sc(), t) + place_direction_bonus(sc(), s, m, t) + compound_tail_bonus(span, t, w) -
               function_pair_mismatch_penalty(span, t);
      if (rank == 0 && m >= 3) score += 7200;
      score += m * m * 2300 + (P() - rank) * 192 + 3200;
      TExactChunkChainOption o;
      o.text = t;
      o.path = t;
      o.query_key = span.key;
      o.score = saturate_int32(score);
      o.segments = 1;
      o.has_anchor = true;
      o.anchor_units = m;
      // Plain mode leaves these fields at their defaults. span_top_exact_weight scans the list for
      // the first word and answers from the span's cache for the rest.
      if (expanded) {
        o.exact_rank = rank + 1;
        o.raw_weight = w;
        o.top_weight = span_top_exact_weight(span);
        o.source_user = list[i].source == cs_user;
        o.direct_exact = true;
      }
      add(o);
    }
    return finish();
  }

  // Resets come first because the caller may hand in a used vector. Composed options are added
  // before whole words, and both end in the single finish call of whole_span_words.
  bool build() {
    options.clear();
    baseline.clear();
    span.top_weight_cache = kx_chain_missing_score;
    if (span.key.empty()) return false;
    if (span.length == 1) return single_syllable();
    TkxDictionaryProvider* provider = span.sc.provider();
    // A failed lookup empties the list, so nothing left in it can feed
    // fast_main_lookup_rank_bonus. For keys of more than six syllables the list stays empty and
    // that bonus returns the missing score.
    if (provider && sc().build_context->syllable_count <= 6 && !provider->lookup(span.key, span.main_list))
      span.main_list.clear();
    if (span.length == 3) function_char_before_pair();
    if (span.length == 4 || span.length == 5) {
      function_char_before_word();
      two_words();
    }
    return whole_span_words();
  }
};

}  // namespace

bool build_fast_chunk_options(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                              std::vector<TExactChunkChainOption>& options) {
  TkxFastOptionBuilder builder(sc, start, length, options);
  return builder.build();
}

}  // namespace kx
