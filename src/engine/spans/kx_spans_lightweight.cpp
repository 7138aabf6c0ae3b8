// The lightweight sentence beam: a beam over the query's syllable positions
// whose states are readings of a prefix of the query, extended by dictionary
// words of one to five syllables, single characters and function-character
// pairs; plus the run state it shares with its rules.
#include "engine/spans/kx_spans_lightweight.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_light_context.h"
#include "common/kx_int_math.h"

namespace kx {

// Searches sentence readings over syllable positions: slot p of m_beam holds readings of the first
// p syllables. prepare() splits the key, sets the limits and seeds slot 0 with an empty state.
// run() then visits positions from left to right, and expand() joins a state with the accepted
// choices of a chunk and inserts the results into the slot where the chunk ends. The choices and
// their state-independent scores come from chunk_plan(), worked out once per start and length. The
// last slot is emitted, repaired and completed before a final sort.
std::int32_t light_clamp(std::int64_t v) { return saturate_int32(v); }

// Several members refer to state held by ctx and to the caller's list, so both must outlive this
// object. The query is copied.
TkxLightSentenceContext::TkxLightSentenceContext(TkxCandidateBuildContext& ctx, const std::u16string& query,
                                                 TkxCandidateList& out)
    : m_ctx(ctx),
      m_services(pass_services(ctx)),
      m_paths(segment_path_memory(ctx)),
      m_mode(lookup_mode(ctx)),
      m_long_search(ctx.long_search()),
      m_debug(debug_capture(ctx)),
      m_notes(ctx.last_lookup().m_last_full_path_debug_info),
      m_query(query),
      m_out(out) {}

// Index m_n is still valid when the query ends in an incomplete syllable, as m_pieces keeps that
// piece although m_n does not count it.
std::u16string TkxLightSentenceContext::piece(std::int32_t i) const {
  if (i < 0 || i >= static_cast<std::int32_t>(m_pieces.size())) return {};
  return normalize_lookup_key(m_pieces[static_cast<std::size_t>(i)].text);
}

std::int32_t TkxLightSentenceContext::units(const std::u16string& text) { return count_text_units(trim_view(text)); }

bool TkxLightSentenceContext::has_provider() const { return m_services.provider != nullptr; }

bool TkxLightSentenceContext::provider_is_sqlite() const { return is_sqlite_dictionary(m_services.provider); }

bool TkxLightSentenceContext::fuzzy_on() const { return m_mode.fuzzy_pinyin_active(); }

bool TkxLightSentenceContext::traditional() const { return m_mode.traditional_script(); }

bool TkxLightSentenceContext::is_runtime_generated(const TkxCandidate& c) const {
  return is_runtime_made_candidate(m_long_search, c);
}

// An empty comment marks a reading of the whole query. The returned index holds only until the
// list is reordered or cleared.
std::int32_t TkxLightSentenceContext::find_complete_candidate(const std::u16string& text) const {
  const std::u16string t = trim(text);
  for (std::size_t i = 0; i < m_out.size(); ++i)
    if (trim_view(m_out[i].comment).empty() && same_text_ascii_ci(trim_view(m_out[i].text), t))
      return static_cast<std::int32_t>(i);
  return -1;
}

std::u16string TkxLightSentenceContext::light_span_key(std::int32_t start, std::int32_t length) {
  // Bounds are checked against m_pieces, not m_n, so a span may include a trailing incomplete
  // syllable.
  if (start < 0 || length <= 0 || start + length > static_cast<std::int32_t>(m_pieces.size())) return {};
  // The colon keeps start and length apart: 1 with 12 and 11 with 2 would otherwise share one memo
  // entry.
  const std::u16string memo_key = int_to_text(start) + u":" + int_to_text(length);
  auto it = m_span_keys.find(memo_key);
  if (it != m_span_keys.end()) return it->second;
  std::u16string key;
  for (std::int32_t i = start; i < start + length; ++i) key += piece(i);
  m_span_keys.emplace(memo_key, key);
  return key;
}

// From ten syllables on, both this limit and the beam width drop. The listed choices of one chunk
// can then offer at most 4 * 2 = 8 states to its end slot, against 12 * 6 = 72 for shorter
// queries, and 2 * 2 = 4 from sixteen syllables.
std::int32_t TkxLightSentenceContext::light_chunk_candidate_limit() const { return m_n >= 10 ? 2 : 6; }

std::int32_t TkxLightSentenceContext::light_beam_width() const {
  if (m_n >= 16) return 2;
  if (m_n >= 10) return 4;
  return 12;
}

// Below ten syllables at most eight of up to twelve final states are emitted; from ten on the
// limit equals the beam width.
std::int32_t TkxLightSentenceContext::light_final_emit_limit() const {
  if (m_n >= 16) return 2;
  if (m_n >= 10) return 4;
  return 8;
}

void TkxLightSentenceContext::insert_light_state(std::int32_t slot, TLightSentenceState t) {
  TkxDebugCaptureState& debug = m_debug;
  // Taken before pruning, so it records how far the debug target was produced at all; the loop at
  // the end records how far it stayed in the beam.
  if (is_debug_target_prefix(m_debug, t.text))
    debug.m_debug_target_max_generated_syllable = std::max(debug.m_debug_target_max_generated_syllable, units(t.text));
  std::vector<TLightSentenceState>& states = m_beam[static_cast<std::size_t>(slot)];
  for (TLightSentenceState& kept : states) {
    // Equal paths are the same segmentation, so the slot keeps one of them, with the higher score.
    // The same text cut differently has another path and stays a separate state.
    if (kept.path != t.path) continue;
    if (t.score > kept.score) kept = std::move(t);
    return;
  }
  states.push_back(std::move(t));
  // Moves the new state forward past strictly lower scores, so on a tie the earlier one stays
  // ahead. The slot is then cut to the beam width, which can drop the new state itself.
  for (std::size_t i = states.size() - 1; i > 0 && states[i].score > states[i - 1].score; --i)
    std::swap(states[i], states[i - 1]);
  if (states.size() > static_cast<std::size_t>(light_beam_width()))
    states.resize(static_cast<std::size_t>(light_beam_width()));
  if (debug.m_debug_target_recall_text.empty()) return;
  for (const TLightSentenceState& kept : states)
    if (is_debug_target_prefix(m_debug, kept.text))
      debug.m_debug_target_max_retained_syllable =
          std::max(debug.m_debug_target_max_retained_syllable, units(kept.text));
}

void TkxLightSentenceContext::emit_light_candidate(const std::u16string& text, const std::u16string& comment,
                                                   const std::u16string& path, std::int32_t score, std::int32_t lexical,
                                                   std::int32_t fuzzy_cost, TkxFuzzyPinyinRules fuzzy_rules) {
  // A blank text adds neither a candidate nor a path. Duplicates are not looked for here, so a
  // pass that must not repeat a reading has to test for that before calling.
  const std::u16string t = trim(text);
  if (t.empty()) return;
  TkxCandidate c;
  c.text = t;
  c.comment = trim(comment);
  c.score = score;
  c.source = cs_rule;
  c.fuzzy_cost = fuzzy_cost;
  c.fuzzy_rules = fuzzy_rules;
  m_out.push_back(c);
  // The path is filed under text and comment together, with the lexical score and not the
  // candidate's own score.
  m_paths.remember(t, c.comment, trim(path), lexical);
}

// chunk_plan stops at its limit, so a fuzzy match far down the list could go unused. If the head
// has none, the best-scoring fuzzy entry behind it trades places with the head's last entry: with
// a limit of 6 and that entry at index 8, indexes 5 and 8 are swapped.
void TkxLightSentenceContext::ensure_fuzzy_candidate_in_head(TkxCandidateList& list) {
  if (!fuzzy_on() || list.empty()) return;
  const std::size_t head = std::min(static_cast<std::size_t>(light_chunk_candidate_limit()), list.size());
  std::int32_t last_exact = -1;
  for (std::size_t i = 0; i < head; ++i) {
    if (list[i].fuzzy_cost > 0) return;
    last_exact = static_cast<std::int32_t>(i);
  }
  std::int32_t best = -1;
  for (std::size_t i = head; i < list.size(); ++i)
    if (list[i].fuzzy_cost > 0 && (best < 0 || list[i].score > list[static_cast<std::size_t>(best)].score))
      best = static_cast<std::int32_t>(i);
  if (best < 0 || last_exact < 0) return;
  std::swap(list[static_cast<std::size_t>(best)], list[static_cast<std::size_t>(last_exact)]);
}

// Sources are tried in order: exact entries, then for up to four syllables the fuzzy ones merged
// in, and the general lookup only when the list is still empty and the provider is not SQLite.
void TkxLightSentenceContext::build_chunk_list(std::int32_t p, std::int32_t len, const std::u16string& key,
                                               TkxCandidateList& list) {
  (void)p;
  list.clear();
  TkxCandidateList found;
  if (lookup_exact_candidates_cached(m_ctx, key, found)) list = found;
  if (len <= 4 && lookup_fuzzy_lattice_cached(m_ctx, key, found)) {
    list = merge_candidate_lists(m_mode, list, found, 0);
    ensure_fuzzy_candidate_in_head(list);
  }
  if (!list.empty() || provider_is_sqlite()) return;
  if (!lookup_candidates_cached(m_ctx, key, found)) return;
  for (const TkxCandidate& c : found) {
    const std::u16string text = trim(c.text);
    const std::u16string comment = trim(c.comment);
    // Entries with the same text but different comments are kept apart.
    bool present = false;
    for (const TkxCandidate& kept : list)
      if (same_text_ascii_ci(trim_view(kept.text), text) && same_text_ascii_ci(trim_view(kept.comment), comment)) {
        present = true;
        break;
      }
    if (!present) list.push_back(c);
  }
}

// Returns the shared work for one chunk, built for the first state that asks. The choices point
// into plan.list, so that list must stay unchanged once they are made.
const TLightChunkPlan& TkxLightSentenceContext::chunk_plan(std::int32_t p, std::int32_t len) {
  TLightChunkPlan& plan = m_chunk_plans[static_cast<std::size_t>(p)][static_cast<std::size_t>(len)];
  if (plan.built) return plan;
  // Set before the early returns, so a chunk without entries or choices is not looked up again for
  // the next state.
  plan.built = true;
  const std::u16string key = light_span_key(p, len);
  build_chunk_list(p, len, key, plan.list);
  const TkxCandidateList& list = plan.list;
  if (list.empty()) return plan;
  const std::int32_t limit = light_chunk_candidate_limit();
  const TLightBestWord best = best_chunk_word(list, p, len, key);
  const bool at_end = p + len == m_n;
  // The limit counts accepted choices, not entries looked at; a rejected entry does not use it up
  // and the scan goes on.
  for (std::size_t i = 0; i < list.size() && static_cast<std::int32_t>(plan.choices.size()) < limit; ++i) {
    const TkxCandidate& c = list[i];
    if (!accepts_chunk_candidate(c, p, len)) continue;
    TLightChunkChoice choice;
    choice.candidate = &c;
    choice.text = trim(c.text);
    choice.text_units = units(choice.text);
    const std::int32_t v = light_candidate_value(c, key, choice.text);
    // The bonus falls by 220 per list position and turns negative past the limit. With a limit of
    // 6, index 0 gets 1320, index 5 gets 220 and index 8 gets -440.
    choice.rank_bonus = static_cast<std::int64_t>(limit - static_cast<std::int32_t>(i)) * 220;
    std::int64_t fixed = std::max(c.score, v) + learned_query_choice_bonus(m_ctx, key, choice.text) + choice.rank_bonus;
    if (choice.text_units >= 2) {
      const TLightSentenceStaticAdjustment adjustment =
          light_static_adjustment(p, len, c, choice.text, v, static_cast<std::int32_t>(i), best);
      if (adjustment.reject_candidate) continue;
      fixed += adjustment.score_delta;
    } else {
      fixed += prefix_char_bonus(p, choice.text);
      // A negative result is ignored, so this term can raise a single character but not lower it.
      const std::int32_t left = left_extension_bonus(p, len, choice.text, v);
      if (left > 0) fixed += left;
    }
    fixed += final_particle_adjustment(key, choice.text, at_end);
    choice.fixed_score = fixed;
    plan.choices.push_back(std::move(choice));
  }
  // The function-character pair is a fallback for two syllables whose listed entries were all
  // refused. An empty list has returned earlier, so it gets no pair either.
  if (len != 2 || !plan.choices.empty()) return plan;
  std::u16string pt;
  std::int32_t ps = 0;
  std::int32_t pb = 0;
  if (!light_function_char_pair_option(p, pt, ps, pb)) return plan;
  // The same text near the front of the list has already been refused as an entry, so it is not
  // let in by this route.
  for (std::size_t i = 0; i < list.size() && i < static_cast<std::size_t>(limit); ++i)
    if (same_text_ascii_ci(trim_view(list[i].text), trim_view(pt))) return plan;
  // With ps = 960 and pb = 200 the base is 960 + 200 + 48 + 280 = 1488, or 1708 when the pair ends
  // the query, before the extension and agreement terms.
  std::int64_t fixed = static_cast<std::int64_t>(ps) + pb + 2 * 24 + 280;
  const std::int32_t right = right_extension_bonus(p, 2, pt);
  if (right > 0) fixed += right;
  const std::int32_t left = left_extension_bonus(p, 2, pt, ps);
  if (left > 0) fixed += left;
  if (at_end) fixed += 220;
  fixed += function_char_agreement_adjustment(p, 2, pt);
  plan.has_pair_option = true;
  plan.pair_text = std::move(pt);
  plan.pair_bonus = pb;
  plan.pair_fixed_score = fixed;
  return plan;
}

// Combines one state with the plan of one chunk. p + len must not pass m_n, since the results go
// to that beam slot.
void TkxLightSentenceContext::expand(const TLightSentenceState& s, std::int32_t p, std::int32_t len) {
  const TLightChunkPlan& plan = chunk_plan(p, len);
  if (plan.list.empty()) return;
  const bool context = m_services.provider != nullptr && !s.prev_text.empty();
  // The previous words shift by one: the old prev_text becomes prev_prev_text, which gives the
  // next expansion its three-word context.
  const auto join = [&](TLightSentenceState& t, const std::u16string& text) {
    t.text = s.text.empty() ? text : s.text + text;
    t.path = s.text.empty() ? text : s.path + u'\u0003' + text;
    t.prev_prev_text = s.prev_text;
    t.prev_text = text;
  };
  const auto context_bonus = [&](const std::u16string& text) -> std::int64_t {
    if (!context) return 0;
    std::int64_t bonus = light_context_bonus(s.prev_text, text);
    if (!s.prev_prev_text.empty()) bonus += light_context_trigram_bonus(s.prev_prev_text, s.prev_text, text);
    return bonus;
  };
  // These terms depend on the state alone, so they are worked out at the first single-character
  // choice and reused for the rest.
  bool single_terms_ready = false;
  std::int64_t single_prev_terms = 0;
  for (const TLightChunkChoice& choice : plan.choices) {
    const TkxCandidate& c = *choice.candidate;
    std::int64_t score = static_cast<std::int64_t>(s.score) + choice.fixed_score;
    // A join costs 120 and the first segment is free, so a reading in four segments pays 360 and
    // one in two segments pays 120.
    if (!s.text.empty()) score -= 120;
    if (choice.text_units < 2) {
      if (!single_terms_ready) {
        single_terms_ready = true;
        // Runs of single characters get dearer: the third in a row pays 120 for the join, 180 for
        // being single and 240 + 120 for its neighbours, 660 before the other terms. An empty
        // previous text has 0 units and costs nothing.
        if (units(s.prev_text) == 1) single_prev_terms -= 240;
        if (units(s.prev_prev_text) == 1) single_prev_terms -= 120;
      }
      score -= 180;
      score += joined_previous_word_bonus(p, s.prev_text, s.last_segment_syllable_count, choice.text);
      score += single_prev_terms;
      // The window penalty and the fixed 1680 exclude each other, with the first taking
      // precedence; the 1120 below can come on top of either.
      const std::int32_t m = split_window_penalty(s, p, len, choice.text);
      if (m > 0)
        score -= m;
      else if (previous_word_resolves_longer(s, p, len))
        score -= 1680;
      if (previous_char_resolves_pair(s, p, len)) score -= 1120;
    }
    score += context_bonus(choice.text);
    TLightSentenceState t;
    t.score = light_clamp(score);
    // The lexical score gathers the rank bonus without context terms or penalties. It is the value
    // later stored with the segment path.
    t.lexical_rank_score = light_clamp(static_cast<std::int64_t>(s.lexical_rank_score) + choice.rank_bonus);
    join(t, choice.text);
    t.last_segment_syllable_count = len;
    t.fuzzy_cost = light_clamp(static_cast<std::int64_t>(s.fuzzy_cost) + c.fuzzy_cost);
    // Rule bits are united while costs add up, so a state shows the fuzzy rules used in any of its
    // segments.
    t.fuzzy_rules.bits = static_cast<std::uint16_t>(s.fuzzy_rules.bits | c.fuzzy_rules.bits);
    insert_light_state(p + len, std::move(t));
  }
  if (!plan.has_pair_option) return;
  // The pair skips the single-character terms. With no list candidate behind it, it takes fuzzy
  // cost and rules over from the state unchanged.
  std::int64_t score = static_cast<std::int64_t>(s.score) + plan.pair_fixed_score;
  if (!s.text.empty()) score -= 120;
  score += context_bonus(plan.pair_text);
  TLightSentenceState t;
  t.score = light_clamp(score);
  t.lexical_rank_score = light_clamp(static_cast<std::int64_t>(s.lexical_rank_score) + plan.pair_bonus);
  join(t, plan.pair_text);
  t.last_segment_syllable_count = 2;
  t.fuzzy_cost = s.fuzzy_cost;
  t.fuzzy_rules = s.fuzzy_rules;
  insert_light_state(p + 2, std::move(t));
}

void TkxLightSentenceContext::record_debug_target() {
  TkxDebugCaptureState& debug = m_debug;
  if (debug.m_debug_target_recall_text.empty()) return;
  const std::vector<TLightSentenceState>& finals = m_beam[static_cast<std::size_t>(m_n)];
  debug.m_debug_target_final_state_count =
      std::max(debug.m_debug_target_final_state_count, static_cast<std::int32_t>(finals.size()));
  // Ranks are noted from 1, in slot order. The target text can occur more than once here, under
  // different paths.
  for (std::size_t i = 0; i < finals.size(); ++i) {
    if (!same_text_ascii_ci(trim_view(finals[i].text), debug.m_debug_target_recall_text)) continue;
    debug.note_target_final_state(2, debug.m_debug_target_light_final_state_rank, static_cast<std::int32_t>(i) + 1);
  }
}

// The result must not exceed 5, because the chunk plans and the sub-span memo have columns for
// lengths 0 to 5.
std::int32_t light_max_segment_syllables(std::int32_t n) {
  if (n >= 16) return 4;
  if (n >= 5) return 5;
  return 3;
}

bool TkxLightSentenceContext::prepare() {
  m_out.clear();
  if (!has_provider() || !m_mode.enable_segment_candidates) return false;
  m_key = normalize_lookup_key(m_query);
  if (m_key.empty()) return false;
  m_pieces = m_services.reading.split_syllables(m_key, false);
  if (m_pieces.size() < 2) return false;
  m_n = static_cast<std::int32_t>(m_pieces.size());
  const std::u16string last = normalize_lookup_key(m_pieces.back().text);
  // An incomplete last syllable is set aside and not counted: five pieces with such an ending
  // leave m_n = 4. The beam covers the full syllables, and the fragment is dealt with near the end
  // of run().
  if (!m_services.reading.is_full_pinyin_key(last)) {
    m_trailing_fragment = last;
    m_n -= 1;
  }
  // Two full syllables suffice before a fragment, while a query without one needs four.
  if (m_n < 2 || (m_trailing_fragment.empty() && m_n < 4)) return false;
  m_max_segment_syllables = light_max_segment_syllables(m_n);
  // One slot more than there are syllables, because slot m_n holds the finished readings; plans
  // are needed for start positions alone.
  m_beam.assign(static_cast<std::size_t>(m_n) + 1, {});
  m_chunk_plans.assign(static_cast<std::size_t>(m_n), {});
  m_beam[0].push_back(TLightSentenceState{});
  return true;
}

bool TkxLightSentenceContext::run() {
  if (!prepare()) return false;
  for (std::int32_t p = 0; p < m_n; ++p) {
    // A chunk has at least one syllable, so insertions go to later slots. By the time p is reached
    // its slot has received its last state, and it does not change while it is expanded.
    const std::vector<TLightSentenceState> states = m_beam[static_cast<std::size_t>(p)];
    for (const TLightSentenceState& s : states)
      for (std::int32_t len = 1; len <= std::min(m_max_segment_syllables, m_n - p); ++len) expand(s, p, len);
  }
  const std::vector<TLightSentenceState> finals = m_beam[static_cast<std::size_t>(m_n)];
  if (finals.empty()) return false;
  record_debug_target();
  for (std::size_t i = 0; i < finals.size() && i < static_cast<std::size_t>(light_final_emit_limit()); ++i) {
    const TLightSentenceState& s = finals[i];
    // The reading is emitted before its repairs, so that they find it in m_out when they check
    // whether their text is already there.
    emit_light_candidate(s.text, u"", s.path, light_clamp(static_cast<std::int64_t>(s.score) + 320),
                         s.lexical_rank_score, s.fuzzy_cost, s.fuzzy_rules);
    repair_light_sentence_spans(s);
    merge_single_chars_into_words(s);
  }
  // The rewrite takes its first four candidates in emission order and later passes check m_out for
  // repeats, so sorting has to wait until they are done.
  rewrite_prefix_char_words();
  emit_sentence_prefix_partials();
  emit_final_char_alternatives();
  if (!m_trailing_fragment.empty()) emit_trailing_fragment_candidates();
  sort_candidates_lightweight(m_ctx, m_out);
  return !m_out.empty();
}

// The list is emptied even when the early return is taken. The reach test precedes the context,
// whose constructor already takes services and debug state from ctx.
bool build_lightweight_sentence_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                           TkxCandidateList& out) {
  out.clear();
  if (!ctx.reach.attached()) return false;
  TkxLightSentenceContext run(ctx, key, out);
  return run.run();
}

}  // namespace kx
