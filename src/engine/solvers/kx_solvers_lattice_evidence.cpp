/*
 * Turns what is already known about a text into bonus points for the segment-path lattice. Each
 * scorer takes the pinyin or text of a span, often with the segments before it, and reads the
 * session memories, the provider or the exact lookup through the lattice context.
 * lattice_context_bonus gathers the pair, phrase, trigram and junction evidence into one number,
 * and lattice_context_bonus_once keeps that number for the run. The two caches used here live in
 * the context and are not refreshed, so the memories behind them must stay unchanged while a run
 * is scoring.
 */
#include "engine/solvers/kx_solvers_lattice_evidence.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/solvers/kx_solvers_lattice_gates.h"
#include "engine/solvers/kx_solvers_lattice_junction.h"
#include "engine/sorting/kx_sorting_segment_transitions.h"

namespace kx {
namespace {

std::int32_t blend(std::int32_t x, std::int32_t y) { return static_cast<std::int32_t>(soft_sum(x, y)); }

// The segment builder's context evidence reads the same memories; it needs
// only the engine of its context.
TkxSegmentBuildContext evidence_view(TkxSegmentPathLatticeContext& lc) {
  // Only the build and its services are filled in; the other fields keep their defaults, so the
  // view suits the context readers alone.
  TkxSegmentBuildContext sc;
  sc.build = lc.build;
  sc.services = segment_search_services(*lc.build);
  return sc;
}

TkxDictionaryProvider* provider(TkxSegmentPathLatticeContext& lc) { return lc.services.provider; }

}  // namespace

// A positive count in the session decides alone; the provider's stored bonus is asked only when
// the session has no such count. Longer texts and single characters use separate scales, capped at
// 980 and 176.
std::int32_t session_span_choice_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& span_pinyin,
                                       const std::u16string& text) {
  const std::u16string q = normalize_lookup_key(span_pinyin);
  const std::u16string k = query_choice_key(q, text);
  if (k.empty() || text.empty()) return 0;
  const TkxSessionMemoryState& session = *lc.services.session;
  if (auto it = session.m_session_query_choice_counts.find(k);
      it != session.m_session_query_choice_counts.end() && it->second > 0) {
    const std::int32_t c = it->second;
    const std::int64_t age = lc.learned.recency(session.m_session_query_choice_last_seen, k);
    // The recency part falls in steps with age and is gone after 6, so an old choice lives on only
    // through its count.
    const std::int32_t r = age == 0 ? 900 : age <= 1 ? 180 : age <= 3 ? 96 : age <= 6 ? 52 : 0;
    // Widened so that a large count cannot overflow in the products before the cap is applied.
    const std::int64_t cc = c;
    if (lattice_char_count(lc, trim(text)) > 1) {
      // Two choices at age 2 give 112 + 96 + 40, and the repeat bonus of 56 makes it 304.
      std::int64_t v = cc * 56 + r + 40;
      if (c >= 2 && age <= 2) v += 56;
      if (c >= 3 && age <= 4) v += 32;
      return static_cast<std::int32_t>(std::min<std::int64_t>(v, 980));
    }
    // One choice at age 0 gives 34 + 300 + 10 = 344, which the cap cuts to 176.
    std::int64_t v = cc * 34 + r / 3 + 10;
    if (c >= 3) v += 18;
    return static_cast<std::int32_t>(std::min<std::int64_t>(v, 176));
  }
  TkxDictionaryProvider* p = provider(lc);
  return p ? p->get_query_choice_bonus(q, text) : 0;
}

bool is_session_latest_text(TkxSegmentPathLatticeContext& lc, const std::u16string& span_pinyin,
                            const std::u16string& text) {
  const std::u16string q = normalize_lookup_key(span_pinyin);
  if (q.empty() || text.empty()) return false;
  const TkxSessionMemoryState& session = *lc.services.session;
  // A different text in the session memory does not settle the question: the learned latest choice
  // below may still match.
  if (auto it = session.m_session_query_latest_text.find(q); it != session.m_session_query_latest_text.end())
    if (same_text_ascii_ci(trim_view(text), trim_view(it->second))) return true;
  if (provider(lc) == nullptr) return false;
  const std::u16string latest = lc.learned.latest_choice_text(q);
  return same_text_ascii_ci(trim_view(text), latest);
}

std::int32_t lattice_context_pair_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_text,
                                        const std::u16string& text) {
  TkxSegmentBuildContext sc = evidence_view(lc);
  return context_pair_bonus(sc, prev_text, text);
}

std::u16string tail_text_units(TkxSegmentPathLatticeContext& lc, const std::u16string& text, std::int32_t k) {
  const std::u16string t = trim(text);
  if (t.empty() || k <= 0) return {};
  const TkxStringArray units = lc.services.reading.split_text_units(t);
  // Clamping to the number of units keeps the start index below from wrapping round when the text
  // is shorter than k.
  const std::size_t take = std::min<std::size_t>(units.size(), static_cast<std::size_t>(k));
  std::u16string s;
  for (std::size_t i = units.size() - take; i < units.size(); ++i) s += units[i];
  return s;
}

// Joins the new text to the segments before it and asks how popular the last six characters are as
// the start of a known text, so a word cut by the segment border still counts.
std::int32_t junction_prefix_popularity_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_prev_text,
                                              const std::u16string& prev_text, const std::u16string& text) {
  const std::u16string p = trim(prev_text);
  const std::u16string x = trim(text);
  if (!lattice_has_provider(lc) || p.empty() || x.empty()) return 0;
  std::int32_t a = 0;
  std::u16string t = tail_text_units(lc, p + x, 6);
  if (lattice_char_count(lc, t) >= 2) a = std::max(0, base_text_prefix_bonus(lc.ctx(), t));
  const std::u16string pp = trim(prev_prev_text);
  if (!pp.empty()) {
    // The wider window can only raise the value. When prev_text and text already fill six
    // characters, it yields the same tail again.
    t = tail_text_units(lc, pp + p + x, 6);
    if (lattice_char_count(lc, t) >= 2) a = std::max(a, base_text_prefix_bonus(lc.ctx(), t));
  }
  if (a <= 0) return 0;
  // Three quarters are passed on: 2000 becomes 1500, while 3000 would become 2250 and is held at
  // 2200.
  return static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(a) * 3 / 4, 2200));
}

std::int32_t lattice_context_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_prev_text,
                                   const std::u16string& prev_text, const std::u16string& text) {
  if (prev_text.empty() || text.empty()) return 0;
  TkxSegmentBuildContext sc = evidence_view(lc);
  TkxDictionaryProvider* p = provider(lc);
  const std::int32_t a = context_pair_bonus(sc, prev_text, text);
  const std::int32_t b = phrase_context_bonus(sc, prev_prev_text, prev_text, text);
  const std::int32_t c =
      (!prev_prev_text.empty() && p) ? p->get_context_trigram_bonus(prev_prev_text, prev_text, text) : 0;
  // Split phrases stand in for the trigram when there is no segment before the previous one, so at
  // most one of c and d is non-zero.
  const std::int32_t d = prev_prev_text.empty() ? split_phrase_context_bonus(sc, prev_text, text) : 0;
  const std::int32_t e = std::max(blend(b, c), d);
  // Phrase evidence already covers the pair, so the pair then adds only half: 440 for the phrase
  // and 300 for the pair make 590.
  std::int32_t r = e > 0 ? e + a / 2 : a;
  const std::int32_t j = junction_prefix_popularity_bonus(lc, prev_prev_text, prev_text, text);
  // Junction popularity stands alone if nothing else scored and otherwise adds half.
  if (j > 0) r = r <= 0 ? j : r + j / 2;
  return r + junction_char_rule_bonus(prev_text, text);
}

std::int32_t lattice_context_bonus_once(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_prev_text,
                                        const std::u16string& prev_text, const std::u16string& text) {
  // Each length is stored in one char16_t of the key; a longer text would wrap and could collide,
  // so it bypasses the cache.
  constexpr std::size_t longest = 0xFFFF;
  if (prev_prev_text.size() > longest || prev_text.size() > longest || text.size() > longest)
    return lattice_context_bonus(lc, prev_prev_text, prev_text, text);
  std::u16string key;
  key.reserve(3 + prev_prev_text.size() + prev_text.size() + text.size());
  for (const std::u16string* t : {&prev_prev_text, &prev_text, &text}) {
    // The length before each text marks where it ends, so 我们|走 and 我|们走 get different keys.
    key += static_cast<char16_t>(t->size());
    key += *t;
  }
  if (auto it = lc.context_bonus.find(key); it != lc.context_bonus.end()) return it->second;
  const std::int32_t bonus = lattice_context_bonus(lc, prev_prev_text, prev_text, text);
  lc.context_bonus.emplace(std::move(key), bonus);
  return bonus;
}

std::int32_t previous_pinyin_pair_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_pinyin,
                                        const std::u16string& prev_text, const std::u16string& span_pinyin,
                                        const std::u16string& text) {
  // Blank parts return before the cache and leave no entry in it.
  if (trim_view(prev_pinyin).empty() || trim_view(prev_text).empty() || trim_view(span_pinyin).empty() ||
      trim_view(text).empty())
    return 0;
  const std::u16string q = normalize_lookup_key(prev_pinyin + span_pinyin);
  const std::u16string t = trim(prev_text) + trim(text);
  if (q.empty() || t.empty()) return 0;
  // The key holds the joined pinyin and text, not the place of the split. That is enough because
  // the lookup below depends on nothing else.
  const std::u16string key = q + u'\u0001' + t;
  if (auto it = lc.pinyin_pair_cache.find(key); it != lc.pinyin_pair_cache.end()) return it->second;
  std::int32_t v = 0;
  TkxCandidateList items;
  if (lookup_exact_candidates_cached(lc.ctx(), q, items)) {
    for (const TkxCandidate& item : items) {
      // Entries with a comment are passed over, and the first entry with the same text decides,
      // even if a later one is heavier.
      if (!item.comment.empty() || !same_text_ascii_ci(trim_view(item.text), t)) continue;
      if (item.source == cs_user) {
        v = 520;
      } else {
        const std::int32_t w = lattice_option_weight(lc, item);
        // The tiers apply to the damped option weight, and any match earns at least 120. A
        // two-character entry of 1240 counts as 340 and lands there.
        v = w >= 760 ? 520 : w >= 560 ? 340 : w >= 360 ? 220 : 120;
      }
      break;
    }
  }
  lc.pinyin_pair_cache[key] = v;
  return v;
}

}  // namespace kx
