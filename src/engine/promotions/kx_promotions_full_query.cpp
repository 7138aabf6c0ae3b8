/*
 * Chooses the one full-length reading of the typed key that should head the candidate list, then
 * moves or inserts it there. The run keeps a current best in the best_* fields, and successive
 * sources challenge it: exact dictionary entries, the key resolved as one span, the rows already
 * listed, and oracle sentences. Challengers are compared on path support, agreement with resolved
 * windows of the key, function-word hits near the start, and a rerank score blending these. A
 * chain of narrower fixes then reconsiders the winner unless it is firmly locked, and each fix
 * starts from what the one before left. The syllable parse must have as many entries as the
 * context's syllable count, because syllables and text units are matched by position throughout.
 */
#include "engine/promotions/kx_promotions_full_query.h"

#include <algorithm>
#include <utility>

#include "common/kx_text.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_evidence.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_oracle.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/spans/kx_spans_solver.h"
#include "engine/spans/kx_spans_window_support.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

namespace {

using Int64 = std::int64_t;

// -960 is what full_query_path_support returns when no path is found. A support of 0 therefore
// counts as supported, which is what keys under three syllables get.
bool is_supported(Int64 support) { return support > -960; }

// Gives an empty string for text without units, and run() refuses to anchor on that.
std::u16string first_text_unit(const TkxKeyReading& reading, const std::u16string& text) {
  const TkxStringArray units = reading.split_text_units(trim(text));
  return units.empty() ? std::u16string() : units.front();
}

// Counts equal units from the start and stops at the first difference, so a match later in the
// texts adds nothing.
std::int32_t count_shared_leading_units(const TkxKeyReading& reading, const std::u16string& a,
                                        const std::u16string& b) {
  const TkxStringArray x = reading.split_text_units(trim(a));
  const TkxStringArray y = reading.split_text_units(trim(b));
  std::int32_t shared = 0;
  while (static_cast<std::size_t>(shared) < x.size() && static_cast<std::size_t>(shared) < y.size() &&
         x[static_cast<std::size_t>(shared)] == y[static_cast<std::size_t>(shared)])
    ++shared;
  return shared;
}

}  // namespace

TkxFullQueryRun::TkxFullQueryRun(TkxCandidateBuildContext& ctx, TkxCandidateList& list)
    : m_ctx(ctx), m_list(list), m_n(ctx.syllable_count) {
  // Parsed once per run. The position-based loops below index this parse and a text's units
  // together.
  query_parse = key_reading(ctx).split_syllables(ctx.lookup_key, false);
}

// --- Measures ------------------------------------------------------------------------

std::int32_t TkxFullQueryRun::full_query_path_support(const std::u16string& text) {
  // Infers how the text splits into segments along the key and turns the path score into support.
  // Empty text and keys under three syllables return 0, which is neutral rather than a failure.
  const std::u16string t = trim(text);
  if (t.empty() || m_n < 3) return 0;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  const std::u16string path = segment_path_memory(m_ctx).infer_path(m_ctx.lookup_key, t, score, segments, false);
  // This value is the boundary tested by is_supported, so the two must change together.
  if (path.empty()) return -960;
  // Each segment adds 320: a path score of 1000 over 2 segments gives 1640. The sum is made in 64
  // bits and saturated so that it cannot wrap.
  return saturate_int32(static_cast<Int64>(score) + 320 * static_cast<Int64>(segments));
}

// Each row holds a syllable, its simplified character and its traditional one, and the script mode
// picks the column. Callers read an empty result as "no function word expected for this syllable".
std::u16string TkxFullQueryRun::function_word_for_syllable(const std::u16string& syllable) const {
  static constexpr TkxSyllableChar table[] = {
      {u"dan", u"但", u"但"}, {u"sui", u"虽", u"雖"}, {u"yi", u"一", u"一"},   {u"er", u"而", u"而"},
      {u"wo", u"我", u"我"},  {u"ni", u"你", u"你"},  {u"he", u"和", u"和"},   {u"qu", u"去", u"去"},
      {u"shi", u"是", u"是"}, {u"ye", u"也", u"也"},  {u"yu", u"于", u"於"},   {u"de", u"的", u"的"},
      {u"zai", u"在", u"在"}, {u"ba", u"把", u"把"},  {u"bing", u"并", u"並"}, {u"que", u"却", u"卻"},
      {u"jiu", u"就", u"就"}, {u"bu", u"不", u"不"},
  };
  return syllable_table_char(table, normalize_lookup_key(syllable), lookup_mode(m_ctx).traditional_script());
}

// Compares the text with the expected function word at the first four positions at most. For a key
// starting "wo shi", a text starting 我是 scores 2. A mismatch costs nothing here, unlike in
// function_word_boundary_score.
std::int32_t TkxFullQueryRun::count_head_function_words(const std::u16string& text) {
  const TkxStringArray units = key_reading(m_ctx).split_text_units(trim(text));
  const std::size_t limit = std::min({query_parse.size(), units.size(), std::size_t{4}});
  std::int32_t hits = 0;
  for (std::size_t i = 0; i < limit; ++i) {
    const std::u16string word = function_word_for_syllable(query_parse[i].text);
    if (!word.empty() && word == units[i]) ++hits;
  }
  return hits;
}

void TkxFullQueryRun::list_full_query_chunk_windows() {
  if (m_windows_listed) return;
  // Set before the eligibility test, so a key that fails it is not tested again and keeps an empty
  // list. The windows depend on the key alone, which lets one list serve every text scored in this
  // run.
  m_windows_listed = true;
  m_windows.clear();
  if (!key_reading(m_ctx).is_full_pinyin_key(m_ctx.lookup_key) || m_n < 3 || m_n > 24 ||
      m_ctx.long_search().m_disable_subspan_standalone_oracle > 0)
    return;
  // Windows of two to five syllables from each start, overlapping on purpose. A four-syllable key
  // tries six: three from the first syllable, two from the second and one from the third. Spans
  // that don't resolve to text are left out.
  for (std::int32_t start = 0; start <= m_n - 2; ++start) {
    for (std::int32_t span = 2; span <= std::min(5, m_n - start); ++span) {
      TkxFullQueryChunkWindow w;
      std::u16string path;
      std::int32_t anchor = 0;
      if (!resolve_query_span(m_ctx, start, span, w.resolved_text, w.resolved_score, w.resolved_segments, path,
                              w.resolved_has_anchor, anchor) ||
          w.resolved_text.empty())
        continue;
      // The clamp keeps a very weak or very strong resolution from vanishing or dominating. A
      // resolved score of 8000 gives 1000, and a span of 2 adds 192, making 1192.
      Int64 weight = std::clamp<Int64>(w.resolved_score / 8, 512, 4096);
      weight += static_cast<Int64>(span) * 96;
      if (w.resolved_has_anchor) weight += 256;
      // Windows that touch the end of the key weigh most: 9 times for two syllables, 6 times for
      // three, 3 times for longer ones. The 1192 above becomes 10728 for a final pair. A window
      // ending one syllable earlier gets half as much again.
      if (start + span == m_n) {
        weight *= 3;
        if (span == 2) {
          weight *= 3;
        } else if (span == 3) {
          weight *= 2;
        }
      } else if (start + span == m_n - 1) {
        weight += weight / 2;
      }
      w.start_idx = start;
      w.span_syllables = span;
      w.window_weight = static_cast<std::int32_t>(weight);
      m_windows.push_back(std::move(w));
    }
  }
}

std::int32_t TkxFullQueryRun::chunk_window_support(const std::u16string& text) {
  if (!key_reading(m_ctx).is_full_pinyin_key(m_ctx.lookup_key) || m_n < 3 ||
      m_ctx.long_search().m_disable_subspan_standalone_oracle > 0)
    return 0;
  // Scores how far the text agrees with the resolved windows: matching slices add weight,
  // differing ones subtract it. Window positions are syllable indexes used as unit indexes, so a
  // text of another length is not compared and scores 0.
  const TkxStringArray units = key_reading(m_ctx).split_text_units(trim(text));
  if (static_cast<std::int32_t>(units.size()) != m_n) return 0;
  list_full_query_chunk_windows();
  Int64 sum = 0;
  for (const TkxFullQueryChunkWindow& w : m_windows) {
    const std::u16string slice = join_text_unit_range(units, w.start_idx, w.span_syllables);
    if (slice.empty()) continue;
    const Int64 weight = w.window_weight;
    // A two-syllable window is strong when it resolved in one segment or scored at least 4096.
    // Such pairs earn more on a match and cost more on a mismatch.
    const bool strong_pair = w.span_syllables == 2 && (w.resolved_segments <= 1 || w.resolved_score >= 4096);
    const bool final_window = w.start_idx + w.span_syllables == m_n;
    // A strong final pair counts 4.5 times its weight when it matches, so 10728 adds 48276. If it
    // differs it costs 6 times, or 64368, which can outweigh many smaller agreements.
    if (same_text_ascii_ci(slice, w.resolved_text)) {
      sum += weight;
      if (strong_pair && final_window) sum += 3 * weight;
      if (strong_pair) sum += weight / 2;
    } else if (strong_pair && final_window) {
      sum -= 6 * weight;
    } else if (strong_pair) {
      // Away from the end a strong pair costs its full weight, a long or anchored window half, and
      // other windows a third once they weigh 1536 or more. Lighter windows that differ cost
      // nothing.
      sum -= weight;
    } else if (w.span_syllables >= 4 || w.resolved_has_anchor) {
      sum -= weight / 2;
    } else if (weight >= 1536) {
      sum -= weight / 3;
    }
  }
  return saturate_int32(sum);
}

// From ten syllables up, a supported text gets 0 without its windows being compared. Zero there
// means "not measured", which is why is_full_query_best_locked has a separate test for long keys.
std::int32_t TkxFullQueryRun::chunk_score(const std::u16string& text, std::int32_t support) {
  return m_n < 10 || !is_supported(support) ? chunk_window_support(text) : 0;
}

std::int32_t TkxFullQueryRun::full_query_rerank_score(std::int32_t score, std::int32_t chunk, std::int32_t support,
                                                      std::int32_t hits) const {
  // Without a supporting path the raw score counts up to 12000. With one it counts fully to 24000
  // and at half rate beyond, for at most 12000 more. A score of 30000 gives 27000 when supported
  // and 12000 when not.
  Int64 base = 0;
  if (!is_supported(support)) {
    base = std::min<Int64>(score, 12000);
  } else {
    base = std::min<Int64>(score, 24000);
    if (score > 24000) base += std::min<Int64>((static_cast<Int64>(score) - 24000) / 2, 12000);
  }
  Int64 result = base + 2 * static_cast<Int64>(chunk) + 8192 * static_cast<Int64>(hits);
  // A text with neither a path nor a function-word hit loses 12000, which cancels the whole capped
  // base. One hit both avoids this and adds 8192.
  if (!is_supported(support) && hits <= 0) result -= 12000;
  return saturate_int32(result);
}

// Learned bonus for this text, plus 1200 when it is the latest choice. The exact phase adds it to
// both the weight and the score of an entry.
std::int32_t TkxFullQueryRun::query_choice_weight(const std::u16string& text) {
  const std::u16string t = trim(text);
  return saturate_int32(static_cast<Int64>(learned_evidence(m_ctx).choice_bonus(t)) +
                        (learned_evidence(m_ctx).is_latest_choice(t) ? 1200 : 0));
}

// --- Comparisons -----------------------------------------------------------------------

bool TkxFullQueryRun::support_exceeds(Int64 a, Int64 b) const {
  // The lead needed grows with key length. At five syllables the margin is 256, so 1000 exceeds
  // 700 but not 800. An equal or slightly higher support does not count as exceeding.
  const Int64 margin = m_n <= 4 ? 128 : m_n <= 6 ? 256 : 512;
  return a > b + margin;
}

bool TkxFullQueryRun::score_clearly_better(Int64 a, Int64 b, Int64 sa, Int64 sb) const {
  // The base lead is 1024 below six syllables, 2048 from six and 3072 from ten. If both are
  // supported and b has more support, half that gap is added, up to 4096: at twelve syllables with
  // a gap of 2000, a needs a lead of 4072.
  Int64 m = m_n < 6 ? 1024 : 2048;
  if (m_n >= 10) m += 1024;
  if (is_supported(sa) && is_supported(sb) && sb > sa) m += std::min<Int64>((sb - sa) / 2, 4096);
  return a > b && a >= b + m;
}

// The required lead doubles from 2048 to 4096 when the other text clearly has more path support.
bool TkxFullQueryRun::chunk_clearly_better(Int64 c, Int64 cb, Int64 s, Int64 sb) const {
  return c > cb + 2048 && (!support_exceeds(sb, s) || c > cb + 4096);
}

bool TkxFullQueryRun::rerank_clearly_better(Int64 r, Int64 rb, Int64 s, Int64 sb) const {
  // An unsupported text cannot win by rerank over a supported one, however large its lead.
  if (!is_supported(s) && is_supported(sb)) return false;
  if (r <= rb + 1024) return false;
  // A lead above 1024 suffices unless the other's support is clearly higher, when it must pass
  // 6000. From eight syllables, 2048 is enough while the support gap stays within 4096. With a gap
  // of 3000, a lead of 2049 wins at eight syllables, but 5000 fails at six.
  return (m_n >= 8 && is_supported(s) && is_supported(sb) && r > rb + 2048 && sb <= s + 4096) ||
         !support_exceeds(sb, s) || r > rb + 6000;
}

// Swaps both pairs of arguments to ask whether b would clearly beat a. Being close in either
// direction counts as not outranked.
bool TkxFullQueryRun::not_outreranked(Int64 r, Int64 rb, Int64 s, Int64 sb) const {
  return !rerank_clearly_better(rb, r, sb, s);
}

bool TkxFullQueryRun::support_gain_keeps_rerank(Int64 /*s*/, Int64 sb, Int64 r, Int64 rb) const {
  // Guards against trading a good rerank for support alone. From four syllables the rerank must
  // rise by at least 256; below that it may drop by up to 2048. An unsupported best gets no such
  // protection.
  return !is_supported(sb) || (m_n >= 4 && r >= rb + 256) || (m_n < 4 && r >= rb - 2048);
}

bool TkxFullQueryRun::supported_or_clear_win(Int64 s, Int64 sb, Int64 c, Int64 cb, Int64 r, Int64 rb) const {
  // An unsupported text passes only against an unsupported best, and then needs a lead on both
  // chunk and rerank.
  return is_supported(s) || (!is_supported(sb) && c > cb + 1600 && r > rb + 2400);
}

bool TkxFullQueryRun::same_head_rerank_win(const std::u16string& text, Int64 s, Int64 r, const std::u16string& best,
                                           Int64 sb, Int64 rb) {
  // Applies when both texts start with the same unit and the rerank lead is above 1200.
  if (m_n < 4 || count_shared_leading_units(key_reading(m_ctx), text, best) < 1 || r <= rb + 1200) return false;
  // Support restrains the win only when both sides are supported: the text may trail by up to
  // 8192, or by more if its rerank lead passes 6000.
  return !is_supported(s) || !is_supported(sb) || s + 8192 >= sb || r > rb + 6000;
}

// The best_locked flag alone does not skip the later phases; the best must also be strong for its
// length. A four-syllable key needs a chunk score of 12288. From ten syllables, support of 1024
// per syllable with a score of at least 12000 also qualifies.
bool TkxFullQueryRun::is_full_query_best_locked() const {
  if (!best_locked || !is_supported(best_support)) return false;
  return best_chunk >= 3072 * static_cast<Int64>(m_n) ||
         (m_n >= 10 && best_support >= 1024 * static_cast<Int64>(m_n) && best_score >= 12000);
}

// --- Shared steps ----------------------------------------------------------------------

TkxFullQueryRun::TkxMeasure TkxFullQueryRun::measure(const std::u16string& text, std::int32_t score) {
  // The order matters: support decides whether the chunk score is computed, and the rerank score
  // needs support, chunk score and hits together.
  TkxMeasure m;
  m.s = full_query_path_support(text);
  m.c = chunk_score(text, m.s);
  m.h = count_head_function_words(text);
  m.r = full_query_rerank_score(score, m.c, m.s, m.h);
  return m;
}

bool TkxFullQueryRun::is_full_length_complete(const TkxCandidate& c) {
  // A row with a comment covers part of the key and leaves the rest in the comment, so it is
  // refused even if its unit count happens to fit.
  return trim_view(c.comment).empty() && key_reading(m_ctx).count_text_units(trim(c.text)) == m_n;
}

void TkxFullQueryRun::note(const std::u16string& text) { append_full_path_note(m_ctx, text); }

// Prints best_text, so it has to follow the adoption it reports.
void TkxFullQueryRun::note_fix(const char16_t* kind) {
  note(u" fqvfix=[" + std::u16string(kind) + u" text=" + best_text + u"]");
}

void TkxFullQueryRun::adopt_list_row(std::size_t index, const char16_t* kind) {
  const TkxCandidate row = m_list[index];
  // Measures the row afresh with its own score, so the stored values stay comparable with those of
  // the phases.
  adopt(row, static_cast<std::int32_t>(index), TkxWeightKind::dict_weight, measure(row.text, row.score));
  note_fix(kind);
}

void TkxFullQueryRun::adopt(const TkxCandidate& row, std::int32_t path_index, TkxWeightKind weight,
                            const TkxMeasure& m) {
  // Replaces the measures, weights and path values together, so that later fixes don't compare
  // against values of the previous best. best_locked is left as it was; the callers run after the
  // last step that reads it.
  best_candidate = row;
  best_text = trim(row.text);
  // The dictionary weight is used when the caller asks for it or the row has one; otherwise the
  // score stands in for it.
  best_weight = weight == TkxWeightKind::dict_weight || row.has_dict_weight ? row.dict_weight : row.score;
  best_score = row.score;
  best_phrase = learned_query_choice_bonus(m_ctx, m_ctx.lookup_key, best_text);
  best_support = m.s;
  best_chunk = m.c;
  best_rerank = m.r;
  best_head_hits = m.h;
  best_pconf = rank_evidence(m_ctx).path_confidence(row);
  best_ppref = rank_evidence(m_ctx).path_preference(segment_path_memory(m_ctx).candidate_path(row, path_index));
}

// --- Best fixes ---------------------------------------------------------------------------

void TkxFullQueryRun::fix_subspan_best() {
  // Resolves the whole key, three to seven syllables long, as one span and lets the result
  // challenge the best. It runs before the lock is tested, so its result can itself end the
  // search.
  if (!has_best() || m_n < 3 || m_n > 7 || !key_reading(m_ctx).is_full_pinyin_key(m_ctx.lookup_key)) return;
  std::u16string text, path;
  std::int32_t span_score = 0, segments = 0, anchor = 0;
  bool has_anchor = false;
  if (!resolve_query_span(m_ctx, 0, m_n, text, span_score, segments, path, has_anchor, anchor)) return;
  text = trim(text);
  // Beyond four syllables, a result made of one segment without an anchor is refused as too thin
  // to replace the best.
  if (text.empty() || same_text_ascii_ci(text, best_text) || key_reading(m_ctx).count_text_units(text) != m_n ||
      (segments <= 1 && !has_anchor && m_n > 4))
    return;
  const std::int32_t s = full_query_path_support(text);
  if (!is_supported(s) && is_supported(best_support)) return;
  const std::int32_t h = count_head_function_words(text);
  const std::int32_t c = chunk_score(text, s);
  // Takes the larger of the rerank and the raw span score, so rerank penalties can't push the
  // result below what the span itself earned.
  const std::int32_t g = std::max(full_query_rerank_score(span_score, c, s, h), span_score);
  const std::int32_t p = learned_query_choice_bonus(m_ctx, m_ctx.lookup_key, text);
  const Int64 bs = best_support, br = best_rerank, bc = best_chunk;
  // One of these is enough. At five syllables against a rerank of 10000, the span needs 11024 on
  // rerank alone, but 9488 will do if it has more function-word hits. Against an unsupported best,
  // an equal rerank wins.
  const bool better = s > bs + 128 || g >= br + (m_n > 4 ? 1024 : 512) || (h > best_head_hits && g >= br - 512) ||
                      (m_n <= 4 && c > bc + 1024 && g >= br - 1024) || (!is_supported(bs) && g >= br);
  if (!better) return;
  // Reuses a known row for this text, from the list first and the exact entries next, to keep its
  // source and dictionary weight. Only a text found in neither becomes a new rule row.
  const TkxCandidate* found = nullptr;
  for (const TkxCandidate& row : m_list)
    if (trim_view(row.comment).empty() && same_text_ascii_ci(trim_view(row.text), text)) {
      found = &row;
      break;
    }
  if (!found)
    for (const TkxCandidate& row : exact_entries)
      if (trim_view(row.comment).empty() && same_text_ascii_ci(trim_view(row.text), text)) {
        found = &row;
        break;
      }
  TkxCandidate row;
  if (found) {
    row = *found;
  } else {
    row.text = text;
    row.score = span_score;
    row.source = cs_rule;
  }
  row.score = std::max(row.score, span_score);
  best_candidate = row;
  best_text = text;
  best_weight = row.dict_weight;
  best_score = row.score;
  best_phrase = p;
  best_support = s;
  best_chunk = c;
  best_rerank = g;
  best_head_hits = h;
  best_pconf = 0;
  best_ppref = 0;
  // A supported result may lock, which run() tests straight after this call.
  best_locked = is_supported(s);
  note(u" fqvfix=[subspan text=" + text + u" seg=" + int_to_text(segments) + u" score=" + int_to_text(g) + u"]");
}

void TkxFullQueryRun::fix_supported_or_rerank_best() {
  // Finds the strongest supported full-length row first, then decides by separate rules whether it
  // may replace the best.
  if (!key_reading(m_ctx).is_full_pinyin_key(m_ctx.lookup_key) || m_n < 4) return;
  const TkxCandidate* choice = nullptr;
  TkxMeasure cm;
  for (const TkxCandidate& row : m_list) {
    if (!is_full_length_complete(row)) continue;
    const TkxMeasure m = measure(row.text, row.score);
    if (!is_supported(m.s)) continue;
    // A row replaces the running choice on a clear chunk or rerank lead. With equal reranks, more
    // function-word hits decide, then clearly higher support.
    if (!choice || chunk_clearly_better(m.c, cm.c, m.s, cm.s) || rerank_clearly_better(m.r, cm.r, m.s, cm.s) ||
        (m.r == cm.r && m.h > cm.h) || (m.r == cm.r && m.h == cm.h && support_exceeds(m.s, cm.s))) {
      choice = &row;
      cm = m;
    }
  }
  if (!choice) return;
  const TkxCandidate row = *choice;
  // On long keys, solid support beats an unsupported best whatever its rerank or chunk lead.
  if (!is_supported(best_support) && m_n >= 8 && cm.s >= 4096) {
    adopt(row, -1, TkxWeightKind::dict_weight, cm);
    note_fix(u"supported");
    return;
  }
  // Otherwise an unsupported best survives only by leading by at least 12000 on rerank or 4096 on
  // chunk. With the row at 20000, a best at 30000 gives way if its chunk lead is also under 4096;
  // one at 32000 stays.
  if (!is_supported(best_support) && best_rerank < static_cast<Int64>(cm.r) + 12000 &&
      best_chunk < static_cast<Int64>(cm.c) + 4096) {
    adopt(row, -1, TkxWeightKind::dict_weight, cm);
    note_fix(u"supported");
    return;
  }
  // A best with clearly more support is kept unless the row leads by more than 8192 on chunk and
  // 24000 on rerank. Passing this still leaves the ordinary rerank test to meet.
  if (support_exceeds(best_support, cm.s) &&
      !(cm.c > static_cast<Int64>(best_chunk) + 8192 && cm.r > static_cast<Int64>(best_rerank) + 24000))
    return;
  if (rerank_clearly_better(cm.r, best_rerank, cm.s, best_support)) {
    adopt(row, -1, TkxWeightKind::dict_weight, cm);
    note_fix(u"rerank");
  }
}

void TkxFullQueryRun::fix_unsupported_best_by_rerank() {
  // Gives an unsupported best one more challenge over the whole list, on rerank alone.
  if (!has_best() || is_supported(best_support) || m_n < 4) return;
  std::size_t choice = m_list.size();
  TkxMeasure cm;
  Int64 highest = best_rerank;
  for (std::size_t i = 0; i < m_list.size(); ++i) {
    const TkxCandidate& row = m_list[i];
    if (!is_full_length_complete(row)) continue;
    const TkxMeasure m = measure(row.text, row.score);
    // With an anchored head, a row starting differently from the original top row needs at least
    // two function-word hits to be considered.
    if (head_anchor && first_text_unit(key_reading(m_ctx), row.text) != top_first_unit && m.h < 2) continue;
    if (m.r > highest) {
      highest = m.r;
      choice = i;
      cm = m;
    }
  }
  // The margin is wide because the winner may itself be unsupported: against a best of 10000 it
  // needs 22000.
  if (choice < m_list.size() && cm.r >= static_cast<Int64>(best_rerank) + 12000) {
    const TkxCandidate row = m_list[choice];
    adopt(row, static_cast<std::int32_t>(choice), TkxWeightKind::weight_or_score, cm);
  }
}

void TkxFullQueryRun::fix_front_best() {
  // Looks at the first six rows for one that beats the best on two measures at once.
  if (m_list.size() < 2 || !has_best() || key_reading(m_ctx).count_text_units(best_text) != m_n) return;
  std::size_t choice = m_list.size();
  TkxMeasure cm;
  for (std::size_t i = 0; i < m_list.size() && i < 6; ++i) {
    const TkxCandidate& row = m_list[i];
    if (!is_full_length_complete(row) || same_text_ascii_ci(trim_view(row.text), best_text)) continue;
    const TkxMeasure m = measure(row.text, row.score);
    if (is_supported(best_support) && !is_supported(m.s)) continue;
    // Both leads are required, over 4096 on chunk and over 6000 on rerank, so a high value on one
    // measure is not enough. The highest chunk then wins, with rerank breaking ties.
    if (m.c <= static_cast<Int64>(best_chunk) + 4096 || m.r <= static_cast<Int64>(best_rerank) + 6000) continue;
    if (choice == m_list.size() || m.c > cm.c || (m.c == cm.c && m.r > cm.r)) {
      choice = i;
      cm = m;
    }
  }
  if (choice != m_list.size()) adopt_list_row(choice, u"front");
}

void TkxFullQueryRun::fix_near_best() {
  // Reconsiders an unsupported best against near twins among the first six rows, that is, texts
  // differing from it in one unit or in two neighbouring ones.
  if (m_list.size() < 2 || !has_best() || m_n > 24 || key_reading(m_ctx).count_text_units(best_text) != m_n) return;
  const TkxStringArray best_units = key_reading(m_ctx).split_text_units(best_text);
  if (static_cast<std::int32_t>(best_units.size()) != m_n || is_supported(best_support)) return;
  const bool best_composed = segment_path_memory(m_ctx).is_char_composed(m_ctx.lookup_key, best_candidate);
  const Int64 bs = best_support, bc = best_chunk, br = best_rerank;
  std::size_t choice = m_list.size();
  TkxMeasure cm;
  for (std::size_t i = 0; i < m_list.size() && i < 6; ++i) {
    const TkxCandidate& row = m_list[i];
    if (!is_full_length_complete(row) || same_text_ascii_ci(trim_view(row.text), best_text)) continue;
    const TkxStringArray units = key_reading(m_ctx).split_text_units(trim(row.text));
    if (units.size() != best_units.size()) continue;
    std::int32_t d = 0, f = -1, l = -1;
    for (std::size_t k = 0; k < units.size(); ++k) {
      if (units[k] == best_units[k]) continue;
      ++d;
      if (f < 0) f = static_cast<std::int32_t>(k);
      l = static_cast<std::int32_t>(k);
    }
    // f and l are the first and last differing positions. Differences at 3 and 4 pass; differences
    // at 1 and 3 span three units and are skipped.
    if (d < 1 || d > 2 || l - f + 1 > 2) continue;
    const TkxMeasure m = measure(row.text, row.score);
    const bool row_composed = segment_path_memory(m_ctx).is_char_composed(m_ctx.lookup_key, row);
    // The disputed place is resolved again as a two-syllable span. If only the last unit differs,
    // the span shifts back to stay inside the key: with five units and f = 4 it starts at 3.
    std::int32_t start = f;
    if (start + 2 > m_n) start = std::max(m_n - 2, 0);
    std::u16string span_text, path;
    std::int32_t span_score = 0, segments = 0, anchor = 0;
    bool has_anchor = false;
    const bool resolved =
        resolve_query_span(m_ctx, start, 2, span_text, span_score, segments, path, has_anchor, anchor) &&
        !span_text.empty();
    // The resolved pair agrees with the row and not with the best, so the row needs less evidence.
    // It replaces an earlier choice without being compared with it; a later row may still overtake
    // it below.
    if (resolved && same_text_ascii_ci(span_text, join_text_unit_range(units, start, 2)) &&
        !same_text_ascii_ci(span_text, join_text_unit_range(best_units, start, 2))) {
      // Such agreement is ignored when the row has no more support than the best and trails it by
      // more than 4096 on chunk.
      if (m.s <= bs && m.c + 4096 < bc) continue;
      if (best_composed || support_exceeds(m.s, bs) || chunk_clearly_better(m.c, bc, m.s, bs) ||
          rerank_clearly_better(m.r, br, m.s, bs)) {
        choice = i;
        cm = m;
      }
      continue;
    }
    // Without that agreement, the row needs a marked lead on some measure and bounded losses on
    // others. The loosest case is a composed best against a row that is not composed: with the
    // best at chunk 5000 and rerank 20000, a row at 3000 and 4000 still qualifies.
    const bool candidate = (m.s > bs + 1024 && m.c >= bc - 2048 && m.r >= br - 8192) ||
                           (m.c > bc + 4096 && m.r > br + 4096) ||
                           (best_composed && !row_composed && m.c >= bc - 2048 && m.r >= br - 16000) ||
                           (m.r > br + 12000 && (m.c >= bc - 2048 || m.s > bs + 1024));
    if (!candidate) continue;
    if (choice == m_list.size() || m.c > cm.c || (m.c == cm.c && m.r > cm.r) ||
        (m.c == cm.c && m.r == cm.r && m.s > cm.s)) {
      choice = i;
      cm = m;
    }
  }
  if (choice != m_list.size()) adopt_list_row(choice, u"near");
}

std::int32_t TkxFullQueryRun::function_word_boundary_score(const TkxStringArray& units) const {
  // Scores function words over the whole text and, unlike the head count, charges for misses.
  // Another length returns kx_fq_none.
  if (static_cast<std::int32_t>(units.size()) != m_n) return kx_fq_none;
  Int64 score = 0;
  for (std::size_t i = 0; i < query_parse.size() && i < units.size(); ++i) {
    const std::u16string word = function_word_for_syllable(query_parse[i].text);
    if (word.empty()) continue;
    const std::u16string s = normalize_lookup_key(query_parse[i].text);
    // A miss costs half as much again as a hit earns, and "er", "yu" and "de" count less both
    // ways. For the key "wo de er", a text with 我 and 的 but another third character gets 1600 +
    // 800 - 720 = 1680.
    Int64 hit = 1600, miss = 2400;
    if (s == u"er" || s == u"yu") {
      hit = 480;
      miss = 720;
    } else if (s == u"de") {
      hit = 800;
      miss = 1200;
    }
    score += units[i] == word ? hit : -miss;
  }
  return saturate_int32(score);
}

void TkxFullQueryRun::fix_boundary_best() {
  // Lets a front row with better function-word agreement replace the best. A supported best on a
  // key of eight or more syllables is exempt.
  if (!has_best() || (m_n >= 8 && is_supported(best_support)) || key_reading(m_ctx).count_text_units(best_text) != m_n)
    return;
  const TkxStringArray best_units = key_reading(m_ctx).split_text_units(best_text);
  if (static_cast<std::int32_t>(best_units.size()) != m_n) return;
  Int64 b = function_word_boundary_score(best_units);
  const Int64 bs = best_support, bc = best_chunk, br = best_rerank;
  std::size_t choice = m_list.size();
  for (std::size_t i = 0; i < m_list.size() && i < 6; ++i) {
    const TkxCandidate& row = m_list[i];
    if (!is_full_length_complete(row) || same_text_ascii_ci(trim_view(row.text), best_text)) continue;
    const TkxStringArray units = key_reading(m_ctx).split_text_units(trim(row.text));
    if (static_cast<std::int32_t>(units.size()) != m_n) continue;
    const std::int32_t g = function_word_boundary_score(units);
    // b rises with each accepted row, so the highest boundary score wins and the earlier row keeps
    // a tie.
    if (g <= b) continue;
    const std::int32_t s = full_query_path_support(row.text);
    const std::int32_t c = chunk_score(row.text, s);
    const std::int32_t r = full_query_rerank_score(row.score, c, s, g);
    // A supported best yields only to a supported row whose support is at most 4096 lower.
    if (is_supported(bs) && (!is_supported(s) || s + 4096 < bs)) continue;
    // Against clearly higher support the gain must reach 3200. Turning one ordinary function word
    // from miss to hit gains 4000 and passes; "de" gains 2000 and "er" 1200, which do not on their
    // own.
    if (support_exceeds(bs, s) && g < b + 3200) continue;
    if (c + 4096 < bc && r + 12000 < br) continue;
    choice = i;
    b = g;
  }
  if (choice != m_list.size()) adopt_list_row(choice, u"boundary");
}

void TkxFullQueryRun::fix_modal_particle_best() {
  // Handles keys ending in "le" plus a sentence-final particle syllable. Among the first eight
  // rows, the highest-scoring one that ends in 了 and that particle replaces the best, without
  // comparing support, chunk or rerank.
  if (m_n <= 2 || query_parse.size() < 2) return;
  if (normalize_lookup_key(query_parse[query_parse.size() - 2].text) != u"le") return;
  const std::u16string last = ascii_lower(normalize_lookup_key(query_parse.back().text));
  const bool traditional = lookup_mode(m_ctx).traditional_script();
  if (last == u"le") return;
  const std::u16string particle = syllable_table_char(kx_sentence_final_particle_chars, last, traditional);
  // An empty result means the last syllable is not in the particle table, so the best stays.
  if (particle.empty()) return;
  std::size_t winner = m_list.size();
  for (std::size_t i = 0; i < m_list.size() && i < 8; ++i) {
    const TkxCandidate& row = m_list[i];
    if (!is_full_length_complete(row)) continue;
    const TkxStringArray units = key_reading(m_ctx).split_text_units(trim(row.text));
    if (units.size() < 2 || units[units.size() - 2] != u"了" || units.back() != particle) continue;
    if (winner == m_list.size() || row.score > m_list[winner].score) winner = i;
  }
  if (winner != m_list.size() && !same_text_ascii_ci(trim_view(m_list[winner].text), best_text))
    adopt_list_row(winner, u"modal");
}

void TkxFullQueryRun::fix_score_best() {
  // Last of the fixes: a row whose raw score is at least 24000 above the best's may still win. The
  // first of the front six to qualify is taken, not the highest.
  if (!has_best() || m_list.size() < 2) return;
  const Int64 bs = best_support, bc = best_chunk, br = best_rerank;
  for (std::size_t i = 0; i < m_list.size() && i < 6; ++i) {
    const TkxCandidate& row = m_list[i];
    if (!is_full_length_complete(row) || same_text_ascii_ci(trim_view(row.text), best_text) ||
        row.score < static_cast<Int64>(best_score) + 24000)
      continue;
    const TkxMeasure m = measure(row.text, row.score);
    // The row must be supported, or face an unsupported best with leads of 24000 on chunk and
    // 36000 on rerank.
    if (!(is_supported(m.s) || (!is_supported(bs) && m.c >= bc + 24000 && m.r >= br + 36000))) continue;
    // Even a huge score fails if the row trails badly on both measures; staying within 12000 on
    // chunk or 24000 on rerank is enough.
    if (!(m.c + 12000 >= bc || m.r + 24000 >= br)) continue;
    const TkxCandidate chosen = row;
    adopt(chosen, static_cast<std::int32_t>(i), TkxWeightKind::weight_or_score, m);
    note_fix(u"score");
    return;
  }
}

// --- The pass ------------------------------------------------------------------------------

bool TkxFullQueryRun::syllable_has_single_char_entry(const std::u16string& syllable) {
  // Checks the first twelve entries for a plain one-unit text. A missing provider or a failed
  // lookup also gives false, which makes run() skip keys of six or more syllables.
  const std::u16string s = normalize_lookup_key(syllable);
  if (s.empty() || !m_ctx.provider()) return false;
  TkxCandidateList rows;
  if (!m_ctx.provider()->lookup(s, rows)) return false;
  for (std::size_t i = 0; i < rows.size() && i < 12; ++i)
    if (trim_view(rows[i].comment).empty() && key_reading(m_ctx).count_text_units(trim(rows[i].text)) == 1) return true;
  return false;
}

// Finds a partial row whose text and remaining key together cover the whole query: with five
// syllables, three units of text and a two-syllable comment fit. The longest text wins, then the
// highest weight. index is set only when the result is true.
bool TkxFullQueryRun::find_covering_partial_candidate(std::size_t& index) {
  bool found = false;
  std::int32_t best_units = 0;
  std::int32_t best_weight_seen = 0;
  for (std::size_t i = 0; i < m_list.size(); ++i) {
    const TkxCandidate& row = m_list[i];
    const std::u16string comment = normalize_lookup_key(trim_view(row.comment));
    if (comment.empty()) continue;
    const std::int32_t c = key_reading(m_ctx).count_text_units(trim(row.text));
    const std::int32_t d = key_reading(m_ctx).count_key_syllables(comment, false);
    if (c <= 0 || d <= 0 || c + d != m_n) continue;
    const std::int32_t weight = row.has_dict_weight ? std::max(row.score, row.dict_weight) : row.score;
    if (!found || c > best_units || (c == best_units && weight > best_weight_seen)) {
      found = true;
      index = i;
      best_units = c;
      best_weight_seen = weight;
    }
  }
  return found;
}

void TkxFullQueryRun::defer_to_covering_partial() {
  std::size_t index = 0;
  if (find_covering_partial_candidate(index)) move_entry_to_front(m_list, index);
}

bool TkxFullQueryRun::is_weak_full_query_best() {
  // Without a covering partial there is nothing to show instead, so the best is not called weak.
  std::size_t index = 0;
  if (!find_covering_partial_candidate(index)) return false;
  // A single sign of evidence keeps the best: positive support, path confidence, a weight of 4096
  // or a learned bonus of 260.
  if (best_support > 0 || best_pconf > 0 || best_weight >= 4096 || best_phrase >= 260) return false;
  // Lack of evidence matters only while the key looks unfinished, for instance when it is not full
  // pinyin or its last syllable can still grow.
  return !key_reading(m_ctx).is_full_pinyin_key(m_ctx.lookup_key) || m_ctx.has_dangling_initial || m_ctx.head_only ||
         current_key_has_open_tail(m_ctx) || last_syllable_extends_in_place(m_ctx, m_ctx.lookup_key);
}

bool TkxFullQueryRun::build_learned_choice_candidate(TkxCandidate& row) {
  std::u16string text;
  std::int32_t bonus = 0;
  if (!lookup_learned_query_choice(m_ctx, m_ctx.lookup_key, text, bonus)) return false;
  text = trim(text);
  const TkxStringArray units = key_reading(m_ctx).split_text_units(text);
  if (static_cast<std::int32_t>(query_parse.size()) != m_n || static_cast<std::int32_t>(units.size()) != m_n)
    return false;
  // Each remembered character must fit the syllable at its position. This refuses a choice that no
  // longer agrees with the current parse.
  for (std::size_t i = 0; i < units.size(); ++i) {
    bool strong = false;
    if (!key_reading(m_ctx).single_char_matches_key(query_parse[i].text, units[i], strong)) return false;
  }
  row = TkxCandidate{};
  row.text = text;
  // The row is placed 2048 above the front row unless its own bonus takes it higher. A bonus of
  // 500 with a front score of 9000 gives 11048.
  Int64 score = static_cast<Int64>(bonus) + 2048;
  if (!m_list.empty()) score = std::max(score, static_cast<Int64>(m_list.front().score) + 2048);
  row.score = saturate_int32(score);
  row.source = cs_rule;
  // The path memory is updated here even if run() then decides against using the row.
  segment_path_memory(m_ctx).remember(text, u"", text, row.score);
  return true;
}

bool TkxFullQueryRun::exact_chain_takes(const std::u16string& text, const TkxMeasure& m, std::int32_t sc,
                                        std::int32_t w) {
  // Decides whether an exact entry replaces the best. The tests are alternatives, so the first
  // that holds settles it, and raw score comes first because these are dictionary entries.
  const Int64 bs = best_support, bc = best_chunk, br = best_rerank;
  if (!has_best()) return true;
  if (score_clearly_better(sc, best_score, m.s, bs)) return true;
  // A support gain doesn't count when the current best is clearly ahead on score.
  if (!score_clearly_better(best_score, sc, bs, m.s) && support_exceeds(m.s, bs) &&
      support_gain_keeps_rerank(m.s, bs, m.r, br))
    return true;
  if (chunk_clearly_better(m.c, bc, m.s, bs)) return true;
  if (same_head_rerank_win(text, m.s, m.r, best_text, bs, br)) return true;
  if (rerank_clearly_better(m.r, br, m.s, bs)) return true;
  if (supported_or_clear_win(m.s, bs, m.c, bc, m.r, br) && m.c > bc + 1600) return true;
  // With no clear lead either way, the higher weight wins, then the higher rerank. This still
  // requires that the best is not clearly ahead on support or rerank.
  return !support_exceeds(bs, m.s) && not_outreranked(m.r, br, m.s, bs) &&
         (w > best_weight || (w == best_weight && m.r > br));
}

bool TkxFullQueryRun::list_chain_takes(const std::u16string& text, const TkxMeasure& m, std::int32_t pc,
                                       std::int32_t pp) {
  // Works like exact_chain_takes, but for list rows and oracle sentences: function-word hits and
  // path evidence take the place of score and weight.
  const Int64 bs = best_support, bc = best_chunk, br = best_rerank;
  if (!has_best()) return true;
  // Two or more hits, and more than the best has, win outright with support ignored.
  if (m.h >= 2 && m.h > best_head_hits) return true;
  if (support_exceeds(m.s, bs) && support_gain_keeps_rerank(m.s, bs, m.r, br)) return true;
  if (chunk_clearly_better(m.c, bc, m.s, bs)) return true;
  if (same_head_rerank_win(text, m.s, m.r, best_text, bs, br)) return true;
  if (rerank_clearly_better(m.r, br, m.s, bs)) return true;
  if (supported_or_clear_win(m.s, bs, m.c, bc, m.r, br) && m.c > bc + 1600) return true;
  // Near ties go to path confidence, then path preference, then rerank.
  return !support_exceeds(bs, m.s) && supported_or_clear_win(m.s, bs, m.c, bc, m.r, br) &&
         not_outreranked(m.r, br, m.s, bs) &&
         (pc > best_pconf || (pc == best_pconf && pp > best_ppref) ||
          (pc == best_pconf && pp == best_ppref && m.r > br));
}

// Filters challengers to a supported, locked best before the chain of comparisons, which they must
// still pass. At five syllables, a row with no advantage in support, hits or chunk needs a rerank
// more than 12000 above the best's.
bool TkxFullQueryRun::passes_lock_guard(const TkxMeasure& m) const {
  if (!best_locked || !is_supported(best_support)) return true;
  const Int64 bs = best_support, br = best_rerank;
  return (m_n >= 8 && is_supported(m.s) && bs <= m.s + 4096 && m.r > br + 2048) || support_exceeds(m.s, bs) ||
         m.h > best_head_hits || m.c > static_cast<Int64>(best_chunk) + 4096 || m.r > br + 12000;
}

void TkxFullQueryRun::take_list_row(const TkxCandidate& row, const std::u16string& text, const TkxMeasure& m,
                                    std::int32_t pc, std::int32_t pp) {
  best_candidate = row;
  best_text = text;
  best_weight = row.dict_weight;
  best_score = row.score;
  best_phrase = learned_query_choice_bonus(m_ctx, m_ctx.lookup_key, text);
  best_support = m.s;
  best_chunk = m.c;
  best_rerank = m.r;
  best_pconf = pc;
  best_ppref = pp;
  best_head_hits = m.h;
  // The lock belonged to the previous best. Once a list row takes over, later rows are no longer
  // filtered by passes_lock_guard.
  best_locked = false;
}

void TkxFullQueryRun::run_exact_phase() {
  // Also fills exact_entries, which fix_subspan_best searches afterwards. If the lookup fails, the
  // run goes on without a best.
  if (!m_ctx.provider() || !lookup_exact_full_pinyin_cached(m_ctx, m_ctx.lookup_key, exact_entries)) return;
  // Writes the trimmed text for the caller as well as testing the entry. With an anchored head, an
  // entry must begin with the same unit as the top row.
  auto usable = [&](const TkxCandidate& c, std::u16string& text) {
    text = trim(c.text);
    if (!trim_view(c.comment).empty() || key_reading(m_ctx).count_text_units(text) != m_n) return false;
    if (m_ctx.has_apostrophe && !candidate_respects_apostrophes(m_ctx, text)) return false;
    return !head_anchor || first_text_unit(key_reading(m_ctx), text) == top_first_unit;
  };
  const std::u16string key = m_ctx.lookup_key;
  // Path and window measures return 0 below three syllables, so short keys are decided by
  // dictionary weight plus learned bonuses.
  if (m_n <= 2) {
    for (std::size_t i = 0; i < exact_entries.size(); ++i) {
      const TkxCandidate& c = exact_entries[i];
      std::u16string text;
      if (!usable(c, text)) continue;
      const Int64 weight = c.has_dict_weight ? c.dict_weight : c.score;
      const std::int32_t q = query_choice_weight(text);
      const std::int32_t learned = learned_query_choice_bonus(m_ctx, key, text);
      const std::int32_t w = saturate_int32(weight + learned + q);
      note(u" fqvshort=[idx=" + int_to_text(static_cast<Int64>(i)) + u" text=" + text + u" w=" + int_to_text(w) + u"]");
      // Equal weights go to the text that sorts first, making the result independent of entry
      // order.
      if (has_best() && w <= best_weight && !(w == best_weight && compare_text_ascii_ci(text, best_text) < 0)) continue;
      best_candidate = c;
      best_text = text;
      best_weight = w;
      best_score = saturate_int32(static_cast<Int64>(c.score) + q);
      best_phrase = learned;
      best_support = 0;
      // 4096 per syllable clears the 3072 that is_full_query_best_locked asks for. Together with a
      // support of 0, which counts as supported, this makes a short exact match skip the list
      // phase and the fixes.
      best_chunk = saturate_int32(4096 * static_cast<Int64>(m_n));
      best_rerank = w;
      best_pconf = 0;
      best_ppref = 0;
      best_head_hits = count_head_function_words(text);
      best_locked = true;
      note(u" fqvlock=[exact text=" + text + u"]");
    }
  }
  if (m_n <= 2 && has_best()) return;
  for (const TkxCandidate& c : exact_entries) {
    std::u16string text;
    if (!usable(c, text)) continue;
    const Int64 weight = c.has_dict_weight ? c.dict_weight : c.score;
    const std::int32_t q = query_choice_weight(text);
    // Longer keys keep the learned query bonus out of the weight; it is stored in best_phrase
    // instead.
    const std::int32_t w = saturate_int32(weight + q);
    const std::int32_t sc = saturate_int32(static_cast<Int64>(c.score) + q);
    const TkxMeasure m = measure(text, sc);
    if (!exact_chain_takes(text, m, sc, w)) continue;
    best_candidate = c;
    best_text = text;
    best_weight = w;
    best_score = sc;
    best_phrase = learned_query_choice_bonus(m_ctx, key, text);
    best_support = m.s;
    best_chunk = m.c;
    best_rerank = m.r;
    best_pconf = 0;
    best_ppref = 0;
    best_head_hits = m.h;
    // A supported exact entry takes the lock, so later rows have to pass passes_lock_guard to
    // replace it.
    best_locked = is_supported(m.s);
    if (best_locked) note(u" fqvlock=[exact text=" + text + u"]");
  }
}

void TkxFullQueryRun::run_list_phase() {
  for (std::size_t i = 0; i < m_list.size(); ++i) {
    const TkxCandidate row = m_list[i];
    if (!is_full_length_complete(row)) continue;
    const std::u16string text = trim(row.text);
    if (m_ctx.has_apostrophe && !candidate_respects_apostrophes(m_ctx, text)) continue;
    const TkxMeasure m = measure(text, row.score);
    // A row with a different first unit is dropped unless it has at least two function-word hits.
    if (head_anchor && first_text_unit(key_reading(m_ctx), text) != top_first_unit && m.h < 2) continue;
    const std::int32_t pc = rank_evidence(m_ctx).path_confidence(row);
    const std::int32_t pp = rank_evidence(m_ctx).path_preference(
        segment_path_memory(m_ctx).candidate_path(row, static_cast<std::int32_t>(i)));
    // Debug details are kept for the first four measured rows at most, and place_best prints them.
    if (note_count < 4 && lookup_mode(m_ctx).debug_mode) {
      candidate_notes += u" {" + text + u" s=" + int_to_text(m.s) + u" sc=" + int_to_text(row.score) + u" ch=" +
                         int_to_text(m.c) + u" rr=" + int_to_text(m.r) + u" hb=" + int_to_text(m.h) + u" pc=" +
                         int_to_text(pc) + u" pp=" + int_to_text(pp) + u"}";
      ++note_count;
    }
    if (!passes_lock_guard(m)) continue;
    if (list_chain_takes(text, m, pc, pp)) take_list_row(row, text, m, pc, pp);
  }
}

void TkxFullQueryRun::run_oracle_phase() {
  // Scores the strict oracle's sentences with the same guard and chain as list rows. Nothing is
  // inserted here; a winning sentence enters the list through place_best.
  prepare_strict_chunk_oracle(m_ctx);
  if (!m_ctx.strict_oracle_found) return;
  const TkxCandidateList sentences = m_ctx.strict_oracle_sentences;
  for (std::size_t j = 0; j < sentences.size(); ++j) {
    const TkxCandidate& row = sentences[j];
    if (!is_full_length_complete(row)) continue;
    const std::u16string text = trim(row.text);
    // The head anchor binds only while the best is supported. An unsupported best may be replaced
    // by a sentence with another first unit.
    if (head_anchor && is_supported(best_support) && first_text_unit(key_reading(m_ctx), text) != top_first_unit)
      continue;
    const TkxMeasure m = measure(text, row.score);
    const std::int32_t pc = rank_evidence(m_ctx).path_confidence(row);
    const std::int32_t pp = rank_evidence(m_ctx).path_preference(
        segment_path_memory(m_ctx).candidate_path(row, static_cast<std::int32_t>(j)));
    if (!passes_lock_guard(m)) {
      note(u" fqvlock=[skip_oracle best=" + best_text + u" over=" + text + u"]");
      continue;
    }
    if (list_chain_takes(text, m, pc, pp)) take_list_row(row, text, m, pc, pp);
  }
}

void TkxFullQueryRun::place_best() {
  note(u" fqv=[best text=" + best_text + u" support=" + int_to_text(best_support) + u" phrase=" +
       int_to_text(best_phrase) + u" score=" + int_to_text(best_score) + u" chunk=" + int_to_text(best_chunk) +
       u" rerank=" + int_to_text(best_rerank) + u" pconf=" + int_to_text(best_pconf) + u" ppref=" +
       int_to_text(best_ppref) + u"]");
  if (!candidate_notes.empty()) note(u" fqvcands=" + candidate_notes);
  std::size_t i = 0;
  while (i < m_list.size() &&
         !(trim_view(m_list[i].comment).empty() && same_text_ascii_ci(trim_view(m_list[i].text), best_text)))
    ++i;
  // The best already leads, so its row is left untouched and its score is not raised.
  if (i == 0) {
    m_ctx.full_query_exact_placed = true;
    return;
  }
  // Prefers the listed row over the stored copy and raises its score and dictionary weight to
  // those of the best where they are lower. Erasing it first avoids showing the text twice.
  if (i < m_list.size()) {
    best_candidate = m_list[i];
    if (best_candidate.score < best_score) best_candidate.score = best_score;
    if (best_candidate.has_dict_weight && best_candidate.dict_weight < best_weight)
      best_candidate.dict_weight = best_weight;
    m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // An empty comment marks the row as covering the whole key, which the first test in run() relies
  // on.
  best_candidate.comment.clear();
  m_list.insert(m_list.begin(), best_candidate);
  m_ctx.full_query_exact_placed = true;
}

void TkxFullQueryRun::run() {
  // Makes a repeated call do nothing while the placed row still leads. If a partial row has moved
  // in front since, the choice is made again.
  if (m_ctx.full_query_exact_placed && !m_list.empty() && is_full_length_complete(m_list.front())) return;
  if (m_list.size() < 2 || m_n < 2) return;
  if (static_cast<std::int32_t>(query_parse.size()) != m_n) return;
  // From six syllables, a last syllable without a single-character entry is treated as still being
  // typed, and the list is left alone.
  if (m_n >= 6 && !trim_view(query_parse.back().text).empty() &&
      !syllable_has_single_char_entry(query_parse.back().text)) {
    note(u" fqv=[skip incomplete_tail]");
    return;
  }
  const TkxCandidate& top = m_list.front();
  top_first_unit = first_text_unit(key_reading(m_ctx), top.text);
  // The top row anchors the first unit only if it is itself a full-length reading and the key has
  // at least four syllables.
  head_anchor = trim_view(top.comment).empty() && key_reading(m_ctx).count_text_units(trim(top.text)) == m_n &&
                !top_first_unit.empty() && m_n >= 4;

  run_exact_phase();
  fix_subspan_best();
  // Taken once, after the exact and span steps, and used for the list phase, the oracle and the
  // fixes. Later changes to the best do not alter it.
  const bool locked = is_full_query_best_locked();
  if (!locked) run_list_phase();
  // Runs even when the best is locked, so a learned choice can override an exact match on short
  // keys. Its learned bonus must be strictly higher than the best's.
  if (m_n <= 3) {
    TkxCandidate row;
    if (build_learned_choice_candidate(row) &&
        !(has_best() && best_phrase >= learned_query_choice_bonus(m_ctx, m_ctx.lookup_key, row.text))) {
      best_candidate = row;
      best_text = trim(row.text);
      best_weight = row.dict_weight;
      best_score = row.score;
      best_chunk = 0;
      best_rerank = row.score;
    }
  }
  // The oracle is consulted only when support is missing or under 4096, on full pinyin keys of
  // four or more syllables.
  if (!locked && (!has_best() || best_support < 4096) && key_reading(m_ctx).is_full_pinyin_key(m_ctx.lookup_key) &&
      m_n >= 4)
    run_oracle_phase();
  // The order is significant: the particle and raw-score fixes come last and can overturn what the
  // support and rerank fixes chose.
  if (!locked) {
    fix_supported_or_rerank_best();
    fix_unsupported_best_by_rerank();
    fix_front_best();
    fix_near_best();
    fix_boundary_best();
    fix_modal_particle_best();
    fix_score_best();
  }
  if (!has_best()) return;
  // Puts the covering partial in front instead and leaves full_query_exact_placed unset, so a
  // later call may choose again.
  if (is_weak_full_query_best()) {
    defer_to_covering_partial();
    note(u" fqv=[defer weak_prefix text=" + best_text + u"]");
    return;
  }
  place_best();
}

void ensure_full_query_exact_complete_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  // The run lives for this one call; its results reach the caller through the list and the placed
  // flag in the context.
  TkxFullQueryRun run(ctx, list);
  run.run();
}

// promote_two_word_split_candidate: kx_sources_two_word_split.cpp.

}  // namespace kx
