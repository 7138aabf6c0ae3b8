/*
 * Reorders the front of the first page for long queries in two separate passes over a
 * TkxPageFrame. The first measures how well learned transitions support the segment paths of the
 * first three entries and moves a clearly better supported sentence to the front. The second sorts
 * full-length sentences among the first five entries by character LM score. Both run the same gate
 * on entry 0, so a top put there by one pass is tested again by the other. page and page_sources
 * are parallel, so a reorder has to carry both.
 */
#include "engine/page/kx_page_long_top.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {
namespace {

// The gate both passes share, on the page as it stands.
bool long_top_gate(const TkxPageServices& e, const TkxPageFrame& frame) {
  // The size test also keeps front() here and the size() - 1 in both passes valid.
  if (!e.provider || frame.short_exact || e.paging.m_page_index != 0 || frame.syllable_count < 6 ||
      frame.page.size() < 2 || is_forced_visible_top_current(e))
    return false;
  const TkxCandidate& top = frame.page.front();
  const std::u16string t = trim(top.text);
  if (t.empty() || top.source == cs_user || e.is_latest_query_choice(t)) return false;
  if (same_text_ascii_ci(trim_view(e.get_query_latest_choice_text_cached(frame.query_key)), t)) return false;
  return !e.provider->is_user_entry(frame.query_key, t);
}

void swap_page_entries(TkxPageFrame& frame, std::size_t a, std::size_t b) {
  std::swap(frame.page[a], frame.page[b]);
  // page_sources may be shorter than page, so the sources are swapped only when both slots have
  // one.
  if (a < frame.page_sources.size() && b < frame.page_sources.size())
    std::swap(frame.page_sources[a], frame.page_sources[b]);
}

}  // namespace

// The source is checked against the current list as well, so a row number past its end gives -1
// just like an entry without a row.
std::int32_t page_source_index(const TkxPageServices& e, const TkxPageFrame& frame, std::int32_t i) {
  if (i < 0 || static_cast<std::size_t>(i) >= frame.page_sources.size()) return -1;
  const std::int32_t s = frame.page_sources[static_cast<std::size_t>(i)];
  return s >= 0 && static_cast<std::size_t>(s) < e.list.size() ? s : -1;
}

std::int32_t page_source_score(const TkxPageServices& e, const TkxPageFrame& frame, std::int32_t i) {
  const std::int32_t s = page_source_index(e, frame, i);
  return s < 0 ? 0 : e.list[static_cast<std::size_t>(s)].score;
}

// Walks the path pair by pair, with offset as the syllable where first begins and one text unit
// counting as one syllable. An early return leaves valid false and average 0, but the counts may
// already be partly filled, so check valid before using them.
TkxTransitionEvidence segment_transition_evidence(const TkxPageServices& e, TkxPageFrame& frame, std::int32_t i) {
  TkxTransitionEvidence out;
  if (!e.provider || i < 0 || static_cast<std::size_t>(i) >= frame.page.size()) return out;
  const TkxCandidate& entry = frame.page[static_cast<std::size_t>(i)];
  const std::int32_t n = frame.syllable_count;
  const std::u16string text = trim(entry.text);
  const std::int32_t source = page_source_index(e, frame, i);
  if (!entry.is_complete() || source < 0 || e.count_text_units(text) != n) return out;
  const TkxStringArray& stored = e.segment_paths.working_paths();
  std::u16string path = static_cast<std::size_t>(source) < stored.size()
                            ? trim(stored[static_cast<std::size_t>(source)])
                            : std::u16string();
  // A blank or absent stored row falls back to the lookup by candidate.
  if (path.empty()) path = trim(e.get_candidate_segment_path(entry, source));
  if (count_path_segments(path) < 2 || !segment_path_spells_text(path, text)) return out;

  TkxDictionaryProvider& provider = *e.provider;
  TkxStringArray segments;
  for (const std::u16string& s : split_text(path, kx_path_separator)) segments.push_back(trim(s));
  std::int32_t offset = 0;
  std::int64_t sum = 0;
  std::u16string previous;
  std::int32_t previous_length = 0;
  for (std::size_t j = 0; j + 1 < segments.size(); ++j) {
    const std::u16string& first = segments[j];
    const std::u16string& second = segments[j + 1];
    const std::int32_t a = e.count_text_units(first);
    const std::int32_t b = e.count_text_units(second);
    if (first.empty() || second.empty() || a == 0 || b == 0 || offset + a + b > n) return out;
    const std::int32_t pair_bonus =
        provider.get_lm_transition_bonus(query_span_key(frame, offset, a + b), first + kx_path_separator + second);
    std::int32_t triple_bonus = 0;
    // From the second pair on, the preceding segment joins in, and the span starts previous_length
    // syllables earlier. For 汪晓明, 去, 上学 the second pair covers syllables 3 to 5 and the triple 0
    // to 5.
    if (j > 0 && !previous.empty())
      triple_bonus =
          provider.get_lm_transition_bonus(query_span_key(frame, offset - previous_length, previous_length + a + b),
                                           previous + kx_path_separator + first + kx_path_separator + second);
    // triple_bonus starts at 0, so a negative pair bonus counts as 0 and cannot pull the sum down.
    const std::int32_t bonus = std::max(pair_bonus, triple_bonus);
    if (bonus > 0) ++out.positives;
    ++out.pairs;
    sum += bonus;
    previous = first;
    previous_length = a;
    offset += a;
  }
  // offset now stands where the last segment begins; that segment has to end exactly at syllable
  // n.
  if (offset + e.count_text_units(segments.back()) != n || out.pairs <= 0) {
    out.positives = 0;
    out.pairs = 0;
    return out;
  }
  // The division truncates: 700 and 301 over two pairs give 500.
  out.average = static_cast<std::int32_t>(sum / out.pairs);
  out.valid = true;
  return out;
}

bool is_better_transition_evidence(const TkxTransitionEvidence& candidate, std::int32_t score,
                                   const TkxTransitionEvidence* best, std::int32_t best_score) {
  if (best == nullptr) return true;
  if (candidate.average != best->average) return candidate.average > best->average;
  // Cross-multiplying compares the shares of positive pairs without rounding: 2 of 3 against 1 of
  // 2 becomes 4 against 3.
  const std::int64_t mine = static_cast<std::int64_t>(candidate.positives) * best->pairs;
  const std::int64_t theirs = static_cast<std::int64_t>(best->positives) * candidate.pairs;
  if (mine != theirs) return mine > theirs;
  // At the same share the longer evidence wins, so 2 of 4 beats 1 of 2.
  if (candidate.positives != best->positives) return candidate.positives > best->positives;
  // The comparison is strict, so on a full tie the entry found first stays the best.
  return score > best_score;
}

bool is_de_particle_char(const std::u16string& c) {
  return same_text_ascii_ci(c, u"的") || same_text_ascii_ci(c, u"地") || same_text_ascii_ci(c, u"得");
}

bool differs_only_by_de_particles(const TkxPageServices& e, const std::u16string& a, const std::u16string& b) {
  const TkxStringArray x = e.split_text_units(a);
  const TkxStringArray y = e.split_text_units(b);
  if (x.empty() || x.size() != y.size()) return false;
  bool differs = false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (same_text_ascii_ci(x[i], y[i])) continue;
    if (!is_de_particle_char(x[i]) || !is_de_particle_char(y[i])) return false;
    differs = true;
  }
  return differs;
}

void promote_transition_backed_long_top(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!long_top_gate(e, frame)) return;
  const std::u16string top_text = trim(frame.page.front().text);
  // valid is not asked for here: a top without usable evidence has average 0, and an alternative
  // then needs an average of 320.
  const TkxTransitionEvidence top = segment_transition_evidence(e, frame, 0);
  // Held in 64 bits so that subtracting a 32-bit score below cannot overflow.
  const std::int64_t top_score = page_source_score(e, frame, 0);
  TkxTransitionEvidence best_evidence;
  std::int32_t best_score = 0;
  std::int32_t best = -1;
  const std::int32_t last = std::min<std::int32_t>(static_cast<std::int32_t>(frame.page.size()) - 1, 2);
  for (std::int32_t i = 1; i <= last; ++i) {
    const TkxTransitionEvidence ev = segment_transition_evidence(e, frame, i);
    if (!ev.valid) continue;
    const std::int32_t score = page_source_score(e, frame, i);
    // The limits are inclusive: a lead of exactly 320 and a score exactly 20000 lower both pass.
    // One positive pair of two passes the share test (100 against 70), one of three does not (100
    // against 105).
    if (static_cast<std::int64_t>(ev.average) < static_cast<std::int64_t>(top.average) + 320 || ev.positives <= 0 ||
        static_cast<std::int64_t>(ev.positives) * 100 < static_cast<std::int64_t>(ev.pairs) * 35 ||
        top_score - score > 20000)
      continue;
    if (differs_only_by_de_particles(e, top_text, trim(frame.page[static_cast<std::size_t>(i)].text))) continue;
    if (!is_better_transition_evidence(ev, score, best < 0 ? nullptr : &best_evidence, best_score)) continue;
    best = i;
    best_evidence = ev;
    best_score = score;
  }
  if (best > 0) move_page_entry(frame, static_cast<std::size_t>(best), 0);
}

void order_full_length_top_by_char_lm(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!long_top_gate(e, frame)) return;
  std::vector<std::size_t> positions;
  TkxStringArray texts;
  const std::size_t last = std::min<std::size_t>(frame.page.size() - 1, 4);
  for (std::size_t p = 0; p <= last; ++p) {
    const TkxCandidate& c = frame.page[p];
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || t.empty() || c.source == cs_user || e.count_text_units(t) != frame.syllable_count) continue;
    positions.push_back(p);
    texts.push_back(t);
  }
  // Without a rankable entry 0 the sort could not touch the top, so the page is left alone.
  if (positions.size() < 2 || positions.front() != 0) return;
  TkxIntArray scores;
  if (!e.get_char_lm_scores_cached(texts, scores, 0, u"") || scores.size() != texts.size()) return;
  std::vector<std::int64_t> adjusted(scores.size());
  // n is the rank among the collected sentences, not the page slot. A skipped entry between two
  // sentences therefore costs no extra 200.
  for (std::size_t n = 0; n < scores.size(); ++n)
    adjusted[n] = static_cast<std::int64_t>(scores[n]) - 200 * static_cast<std::int64_t>(n);
  // A selection sort over the collected slots; skipped entries keep their places. The adjusted
  // scores move with their sentences, so the handicap stays that of the original rank. The strict
  // comparison leaves ties in place.
  for (std::size_t n = 0; n + 1 < adjusted.size(); ++n) {
    std::size_t pick = n;
    for (std::size_t m = n + 1; m < adjusted.size(); ++m)
      if (adjusted[m] > adjusted[pick]) pick = m;
    if (pick == n) continue;
    std::swap(adjusted[n], adjusted[pick]);
    swap_page_entries(frame, positions[n], positions[pick]);
  }
}

}  // namespace kx
