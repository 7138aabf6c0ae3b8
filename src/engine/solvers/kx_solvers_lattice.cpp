/*
 * Builds sentence candidates for a key by walking its syllables from left to right. A state at
 * position p holds a text for the first p syllables; a span of one to three syllables extends the
 * states at its start with dictionary options or rule-made texts and stores the results at its
 * end. States that reach the last position get evidence for their whole path, are sorted, and
 * become candidates if they look like sentences. Rescue, partials and merging follow. The lattice
 * context carries the positions, limits and result list between the steps, so it must be set up
 * first.
 */
#include "engine/solvers/kx_solvers_lattice.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/spans/kx_spans_path_plausibility.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/solvers/kx_solvers_lattice_evidence.h"
#include "engine/solvers/kx_solvers_lattice_gates.h"
#include "engine/solvers/kx_solvers_lattice_junction.h"
#include "engine/solvers/kx_solvers_lattice_merge.h"
#include "engine/solvers/kx_solvers_lattice_penalties.h"
#include "engine/solvers/kx_solvers_lattice_readings.h"
#include "engine/solvers/kx_solvers_lattice_rescue.h"
#include "engine/solvers/kx_solvers_lattice_state.h"
#include "engine/solvers/kx_solvers_lattice_windows.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

// A half-open run of syllables: pos 2 with len 3 gives end 5 and covers syllables 2, 3 and 4. The
// main loop fills the position and pinyin; expand_span decides open_tail.
struct TkxLatticeSpan {
  std::int32_t pos = 0;
  std::int32_t len = 0;
  std::int32_t end = 0;
  std::u16string pinyin;
  bool open_tail = false;
};

// An empty path yields the segment alone, so the first segment gets no separator in front of it.
std::u16string join_path(const std::u16string& path, const std::u16string& segment) {
  return path.empty() ? segment : path + kx_path_separator + segment;
}

// What an option of a span scores whatever state it extends: its session
// bonuses, window evidence, tail rule and the three penalties that read the
// span alone. Read once per option and span.
struct TkxLatticeOptionTerms {
  // A flag of its own is needed because 0 is a valid value for the terms.
  bool ready = false;
  std::int32_t session = 0;
  std::int32_t window = 0;
  std::int32_t tail_rule = 0;
  bool latest = false;
  std::int32_t overlap = 0;
  std::int32_t single_split = 0;
  std::int32_t particle_follow = 0;
};

// Fills terms on the first call and returns them unchanged afterwards. Nothing checks that later
// calls pass the same span, text and weight, so one terms object must stay with one option of one
// span.
const TkxLatticeOptionTerms& option_terms(TkxSegmentPathLatticeContext& lc, const TkxLatticeSpan& sp,
                                          const std::u16string& x, std::int32_t w, TkxLatticeOptionTerms& terms) {
  if (terms.ready) return terms;
  terms.ready = true;
  terms.session = session_span_choice_bonus(lc, sp.pinyin, x);
  terms.window = exact_window_evidence(lc, sp.pos, sp.len, x);
  terms.tail_rule = particle_tail_rule_bonus(lc, lattice_syllable(lc, sp.end - 1), x, sp.end);
  terms.latest = is_session_latest_text(lc, sp.pinyin, x);
  // Single syllables keep these three penalties at 0.
  if (sp.len > 1) {
    terms.overlap = longer_word_overlap_penalty(lc, sp.pos, sp.len, x, w);
    terms.single_split = single_char_split_penalty(lc, sp.pos, sp.len, x, w);
    terms.particle_follow = particle_follow_penalty(lc, sp.pos, sp.len, x, w);
  }
  return terms;
}

// An option of a span that passed the span's filters: its place among the
// span's options, its trimmed text, weight and characters, and its terms.
struct TkxLatticeOption {
  // The place in options, not among those that passed: if option 0 is filtered out, option 1 still
  // has index 1 and the lower rank bonus that goes with it.
  std::int32_t index = 0;
  std::u16string text;
  std::int32_t weight = 0;
  std::int32_t units = 0;
  TkxLatticeOptionTerms terms;
};

// The new state for option x (trimmed) of weight w, u characters, index i,
// with the option's terms for the span.
TkxLatticeState extend_state(TkxSegmentPathLatticeContext& lc, const TkxLatticeState& cur, const TkxLatticeSpan& sp,
                             const TkxCandidate& option, const std::u16string& x, std::int32_t w, std::int32_t u,
                             std::int32_t i, const TkxLatticeOptionTerms& terms) {
  const bool exact = !sp.open_tail;
  std::int32_t score = cur.score + w;
  std::int32_t preference = 0;
  // The filters in expand_span let through at most one character more than the span has syllables,
  // so in practice this adds 260; the cap of 420 would bite from two extra characters on.
  if (sp.open_tail && u > sp.len) score += std::min((u - sp.len) * 260, 420);
  if (exact) {
    // The rank bonus is 220 for the first option, 168 for the second and 64 for the fourth. Exact
    // spans read at most four options, so it stays positive.
    score += 220 - 52 * i;
    preference += 220 - 52 * i;
  }
  // Session bonuses raise score alone. Terms that go into preference too describe how well the
  // path fits, apart from raw weights and length bonuses.
  score += terms.session;
  score += terms.window;
  preference += terms.window;
  score += terms.tail_rule;
  preference += terms.tail_rule;
  if (terms.latest) score += sp.len == 1 ? 180 : 420;
  const std::int32_t context = lattice_context_bonus_once(lc, cur.prev_prev_text, cur.prev_text, x);
  score += context;
  preference += context;
  std::int32_t pair = 0;
  // The initial state may carry left context as its previous text but has no pinyin for it, so the
  // first span gets no pair bonus.
  if (!cur.prev_pinyin_text.empty() && !(lc.compact && sp.open_tail))
    pair = previous_pinyin_pair_bonus(lc, cur.prev_pinyin_text, cur.prev_text, sp.pinyin, x);
  score += pair;
  preference += pair;
  if (sp.len == 1) score -= 120;
  if (sp.len > 1) {
    // Longer spans are favoured: two syllables add 308 and three add 332, while a single one has
    // just lost 120.
    score += sp.len * 24 + 260;
    // Only positive penalties count, so a negative value cannot raise the score. The fourth
    // depends on the previous word and is therefore computed per state instead of being kept in
    // terms.
    for (const std::int32_t p :
         {terms.overlap, terms.single_split, terms.particle_follow,
          previous_word_extension_penalty(lc, cur.prev_pinyin_text, cur.prev_text, sp.pos, sp.len, w)})
      if (p > 0) score -= p;
  }
  score += sp.end == lc.n ? 420 : 40;
  if (sp.open_tail) score -= 140;
  // Discourages a stray single character after a word of two or more characters. The last span of
  // the key, light characters and pairs with a positive bonus are spared.
  if (u == 1 && sp.end < lc.n && lattice_char_count(lc, trim(cur.prev_text)) >= 2 && !is_light_single_char(x) &&
      pair <= 0)
    score -= 900;

  TkxLatticeState next;
  next.text = cur.text + x;
  next.score = score;
  next.path_preference_score = cur.path_preference_score + preference;
  // Confidence is floored while the preference keeps its sign: a preference of -50 gives
  // confidence 0, and later spans still have to make up the 50.
  next.path_confidence_score = std::max(0, next.path_preference_score);
  next.source = merge_user_source(cur.source, option.source);
  next.fuzzy_cost = cur.fuzzy_cost + option.fuzzy_cost;
  next.fuzzy_rules.bits = static_cast<std::uint16_t>(cur.fuzzy_rules.bits | option.fuzzy_rules.bits);
  next.prev_prev_text = cur.prev_text;
  next.prev_text = x;
  next.prev_pinyin_text = sp.pinyin;
  next.path_text = join_path(cur.path_text, x);
  next.has_multi_segment = segment_path_segment_count(next.path_text) > 1;
  // Once set, the flag stays with each state that grows from this one; emit_sentences reads it.
  next.uses_prefix_completion = cur.uses_prefix_completion || (sp.open_tail && u > sp.len);
  return next;
}

// Extends a state with a text made by rule, not taken from the options. It has no rank, session or
// window terms; its own weight and bonus stand in for them.
TkxLatticeState composite_state(TkxSegmentPathLatticeContext& lc, const TkxLatticeState& cur, const TkxLatticeSpan& sp,
                                const TkxLatticeReading& r) {
  const std::int32_t c = lattice_context_bonus_once(lc, cur.prev_prev_text, cur.prev_text, r.text);
  const std::int32_t p = lattice_context_pair_bonus(lc, cur.prev_text, r.text);
  TkxLatticeState next;
  next.text = cur.text + r.text;
  // Apart from weight and bonuses, a two-syllable reading that ends the key adds 48 + 260 + 420 =
  // 728, and a three-syllable one inside it 72 + 260 + 40 = 372.
  next.score = cur.score + r.weight + r.bonus + c + p + sp.len * 24 + 260 + (sp.end == lc.n ? 420 : 40);
  next.path_preference_score = cur.path_preference_score + c + p + r.bonus;
  next.path_confidence_score = std::max(0, next.path_preference_score);
  // A user source survives the extension; otherwise the state counts as made by rule.
  next.source = cur.source == cs_user ? cs_user : cs_rule;
  next.fuzzy_cost = cur.fuzzy_cost;
  next.fuzzy_rules = cur.fuzzy_rules;
  next.prev_prev_text = cur.prev_text;
  next.prev_text = r.text;
  next.prev_pinyin_text = sp.pinyin;
  next.path_text = join_path(cur.path_text, r.text);
  next.has_multi_segment = segment_path_segment_count(next.path_text) > 1;
  next.uses_prefix_completion = cur.uses_prefix_completion;
  return next;
}

bool text_among_first_options(const TkxCandidateList& options, std::size_t limit, const std::u16string& text) {
  const std::size_t count = std::min(limit, options.size());
  for (std::size_t i = 0; i < count; ++i)
    if (same_text_ascii_ci(trim_view(options[i].text), text)) return true;
  return false;
}

// Spans are one to three syllables long, so the last line handles exact single syllables: four
// options for a function syllable, one for the rest.
std::int32_t option_limit(const TkxSegmentPathLatticeContext& lc, const TkxLatticeSpan& sp) {
  if (sp.open_tail) return sp.len == 1 ? lc.open_tail_single_options : lc.open_tail_long_options;
  if (sp.len == 2) return 4;
  if (sp.len == 3) return 3;
  return is_function_syllable(lattice_syllable(lc, sp.pos)) ? 4 : 1;
}

// The text that merely joins the fixed function characters of the span, or
// empty when some syllable has none.
std::u16string fixed_chars_of_span(const TkxSegmentPathLatticeContext& lc, const TkxLatticeSpan& sp) {
  std::u16string s;
  for (std::int32_t k = sp.pos; k < sp.end; ++k) {
    const std::u16string f = function_char_for_syllable(lc, lattice_syllable(lc, k));
    if (f.empty()) return {};
    s += f;
  }
  return s;
}

// Looks up the span's options, filters them once, then extends each state at the span's start with
// those that passed. States are stored at sp.end; the caller prunes them there.
void expand_span(TkxSegmentPathLatticeContext& lc, TkxLatticeSpan& sp) {
  TkxCandidateBuildContext& ctx = lc.ctx();
  // Only a span that reaches the end of an extendable key can be open; it is then looked up by
  // prefix, others by exact pinyin.
  sp.open_tail = lc.extendable && sp.end == lc.n && span_has_open_tail(lc, sp.pinyin);
  TkxCandidateList options;
  const bool looked_up = sp.open_tail ? lookup_prefix_candidates_cached(ctx, sp.pinyin, options)
                                      : lookup_exact_candidates_cached(ctx, sp.pinyin, options);
  if (!looked_up) return;
  if (!sp.open_tail) {
    const TkxLatticeReading pinned = pinned_span_option(lc, sp.pos, sp.len);
    if (pinned.found && !text_among_first_options(options, options.size(), pinned.text)) {
      // The pinned text takes index 0 and with it the best rank bonus. The other options move down
      // one, which can push the last of them past the limit.
      options.insert(options.begin(), weighted_rule_candidate(pinned.text, pinned.weight));
    }
  }
  const std::int32_t limit = option_limit(lc, sp);
  // Counted after the pinned text went in, so the duplicate checks further down see it too.
  const std::size_t first_count = std::min(static_cast<std::size_t>(limit), options.size());
  // The drop rule of options that only join fixed function characters.
  std::u16string joined_fixed;
  std::u16string best_fixed_span;
  bool best_fixed_found = false;
  if (!sp.open_tail && sp.len >= 2) {
    joined_fixed = fixed_chars_of_span(lc, sp);
    if (!joined_fixed.empty()) {
      const TkxLatticeReading best =
          sp.len == 2 ? lattice_best_two_char_word(lc, sp.pos) : lattice_best_three_char_text(lc, sp.pos);
      best_fixed_found = best.found;
      best_fixed_span = best.text;
    }
  }
  // No state reaches the span's start: nothing to extend, and its filters
  // (one of which asks the dictionary) need not run.
  const std::vector<TkxLatticeState>& from = lc.positions[static_cast<std::size_t>(sp.pos)].states;
  if (from.empty()) return;
  // A single syllable that begins a two-character word takes a single
  // character only when it is a particle or function syllable (asked at the
  // first single character).
  const std::u16string syllable = !sp.open_tail && sp.len == 1 ? lattice_syllable(lc, sp.pos) : std::u16string();
  // -1 means not asked yet, 0 closed and 1 open, so the dictionary is asked at most once per span.
  std::int32_t single_char_span_open = -1;
  const auto takes_single_chars = [&] {
    if (single_char_span_open < 0)
      single_char_span_open =
          lattice_has_two_char_word(lc, sp.pos) && !is_particle_syllable(syllable) && !is_function_syllable(syllable)
              ? 0
              : 1;
    return single_char_span_open == 1;
  };
  // The options that pass the span's filters, which read the span and the
  // option alone: the same for every state the span extends.
  std::vector<TkxLatticeOption> passed;
  // The limit counts options read, not options kept: with a limit of 4 and two filtered out, two
  // remain and a fifth is not tried.
  for (std::int32_t i = 0; i < limit && i < static_cast<std::int32_t>(options.size()); ++i) {
    const TkxCandidate& option = options[static_cast<std::size_t>(i)];
    std::u16string x = trim(option.text);
    const std::int32_t u = lattice_char_count(lc, x);
    if (!option.comment.empty() || x.empty() || u == 0) continue;
    const std::int32_t w = lattice_option_weight(lc, option);
    if (sp.open_tail) {
      // An open single syllable takes one or two characters, a lone one only if it is a prefix
      // character. Longer open spans take their own length or one more, so two syllables accept
      // two or three characters.
      if (sp.len == 1) {
        if (u != 1 && u != 2) continue;
        if (u == 1 && !is_prefix_single_char(x)) continue;
      } else if (u < sp.len || u > sp.len + 1) {
        continue;
      }
    } else if (sp.len == 1) {
      if (u != 1) continue;
      if (!takes_single_chars()) continue;
      if (!accept_single_char_option(lc, syllable, x, w)) continue;
    } else {
      if (u != sp.len) continue;
      // Characters that are merely joined lose to a different text the lattice rates best for the
      // span. They stay when no best text was found or when it is the same text.
      if (!joined_fixed.empty() && same_text_ascii_ci(x, joined_fixed) && best_fixed_found &&
          !same_text_ascii_ci(best_fixed_span, x))
        continue;
    }
    TkxLatticeOption& o = passed.emplace_back();
    o.index = i;
    o.text = std::move(x);
    o.weight = w;
    o.units = u;
  }
  // New states go to sp.end, which lies beyond sp.pos, so the vector being walked is not the one
  // that grows.
  for (const TkxLatticeState& cur : from) {
    for (TkxLatticeOption& o : passed) {
      // The terms are filled for the first state and reused for the rest: five states and three
      // options need three computations, not fifteen.
      const TkxLatticeOptionTerms& t = option_terms(lc, sp, o.text, o.weight, o.terms);
      insert_segment_path_state(
          lc, sp.end,
          extend_state(lc, cur, sp, options[static_cast<std::size_t>(o.index)], o.text, o.weight, o.units, o.index, t));
    }
    const bool expanded = !passed.empty();
    if (sp.open_tail) continue;
    // The pair of function characters is a fallback for a two-syllable span none of whose options
    // passed.
    if (sp.len == 2 && !expanded) {
      const TkxLatticeReading pair = function_char_pair_option(lc, sp.pos);
      if (pair.found && !text_among_first_options(options, first_count, pair.text))
        insert_segment_path_state(lc, sp.end, composite_state(lc, cur, sp, pair));
    }
    // The particle split competes with the options that passed, unless one of the first options
    // already has its text.
    if (sp.len == 3) {
      const TkxLatticeReading split = particle_split_option(lc, sp.pos, 3);
      if (split.found && !text_among_first_options(options, first_count, split.text))
        insert_segment_path_state(lc, sp.end, composite_state(lc, cur, sp, split));
    }
  }
}

void score_final_states(TkxSegmentPathLatticeContext& lc) {
  for (TkxLatticeState& s : lc.positions[static_cast<std::size_t>(lc.n)].states) {
    // Summed in 64 bits so that the terms cannot wrap before the total is saturated to 32 bits.
    std::int64_t delta = lc.evidence.session_path_choice_bonus(lc.key, s.path_text);
    if (lattice_has_provider(lc))
      delta += static_cast<std::int64_t>(lc.evidence.query_path_bonus(lc.key, s.path_text)) -
               lc.evidence.query_path_penalty(lc.key, s.path_text);
    delta += lc.learned.path_prefix_bonus(s.path_text);
    if (delta == 0) continue;
    const std::int32_t d = saturate_int32(delta);
    s.score += d;
    s.path_preference_score += d;
    // Added to the floored value, not derived again from the preference: with preference -50,
    // confidence 0 and d 30, the results are -20 and 30.
    s.path_confidence_score = std::max(0, s.path_confidence_score + d);
  }
  // The scores have just changed, and emit_sentences spends its quota in list order, so the states
  // must be sorted again.
  sort_segment_path_states(lc.positions[static_cast<std::size_t>(lc.n)].states);
}

void emit_sentences(TkxSegmentPathLatticeContext& lc) {
  lc.lattice_list.clear();
  const std::int32_t n = lc.n;
  // The least number of multi-character segments: one below five syllables, two for five to seven,
  // three from eight on.
  const std::int32_t m = n < 5 ? 1 : (n >= 8 ? 3 : 2);
  std::int32_t emitted = 0;
  for (const TkxLatticeState& s : lc.positions[static_cast<std::size_t>(n)].states) {
    const std::int32_t segs = segment_path_segment_count(s.path_text);
    const std::int32_t multi = segment_path_multi_char_segment_count(s.path_text);
    const std::int32_t u = lattice_char_count(lc, s.text);
    if (lc.prefix_full && s.uses_prefix_completion) continue;
    if (segs <= 1 || u < n) continue;
    // Eight syllables cut 3 + 3 + 2 make only three segments and are dropped.
    if (n >= 8 && segs < 4) continue;
    // At least half of the segments must have several characters: two of four pass, two of five do
    // not.
    if (multi < m || 2 * multi < segs) continue;
    // User sentences neither use up the quota nor are stopped by it, hence continue and not break:
    // one may still follow lower down.
    if (s.source != cs_user && emitted >= lc.sentence_quota) continue;
    if (!is_plausible_segment_path(s.path_text)) continue;
    TkxCandidate c;
    c.text = s.text;
    c.score = s.score + 1320 + learned_query_choice_bonus(lc.ctx(), lc.ctx().lookup_key, s.text);
    c.source = s.source;
    c.fuzzy_cost = s.fuzzy_cost;
    c.fuzzy_rules = s.fuzzy_rules;
    lc.lattice_list.push_back(c);
    // The candidate carries only the joined text, so its segmentation is recorded here beside it.
    lc.paths.remember(c.text, std::u16string(), s.path_text, c.score);
    if (s.source != cs_user) ++emitted;
  }
}

}  // namespace

// Does nothing without a provider, for an empty key, for one of initials only or with a dangling
// initial, and for fewer than three syllables.
void build_segment_path_lattice_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                           const std::u16string& key) {
  if (ctx.provider() == nullptr || key.empty()) return;
  if (!key_reading(ctx).is_full_pinyin_key(key) && !key_has_extendable_tail(ctx, key)) return;
  if (ctx.all_initials || ctx.has_dangling_initial) return;
  TkxSegmentPathLatticeContext lc;
  set_up_lattice_context(lc, ctx, list, key);
  if (lc.n < 3) return;

  TkxLatticeState initial;
  initial.source = cs_rule;
  // The text to the left of the key serves as the previous words, so the first span can already
  // earn a context bonus.
  confirmed_left_context(ctx.left_context(), ctx.confirmed(), initial.prev_prev_text, initial.prev_text);
  insert_segment_path_state(lc, 0, initial);

  // Each span ends after it starts, so by the time a position is reached no later span can still
  // add states to it.
  for (std::int32_t pos = 0; pos < lc.n; ++pos) {
    if (lc.positions[static_cast<std::size_t>(pos)].states.empty()) continue;
    for (std::int32_t len = 1; len <= 3; ++len) {
      TkxLatticeSpan sp;
      sp.pos = pos;
      sp.len = len;
      sp.end = pos + len;
      if (sp.end > lc.n) break;
      // A sentence does not open with a one-syllable span. Three syllables can split as 2 + 1 but
      // not as 1 + 2, and no span ends at position 1.
      if (pos == 0 && len == 1) continue;
      sp.pinyin = lattice_span_pinyin(lc, pos, len);
      if (sp.pinyin.empty()) continue;
      expand_span(lc, sp);
      // Pruned after each span, so the states that later spans multiply stay limited.
      prune_segment_path_states(lc, sp.end);
    }
  }
  // If no path covers the whole key, the rescue, the partials and the merge are skipped too.
  if (lc.positions[static_cast<std::size_t>(lc.n)].states.empty()) return;
  score_final_states(lc);
  emit_sentences(lc);
  add_exact_sentence_rescue(lc);
  add_lattice_prefix_partials(lc);
  // Comes last, once the sentences, the rescue and the partials have had their turn.
  merge_lattice_list(lc);
}

}  // namespace kx
