/*
 * Builds two- and three-character candidates by joining shorter dictionary pieces, using path
 * evidence from the provider to decide which joins are worth offering. For each length a collector
 * does the work and stores candidates, texts, paths and scores in the short pair evidence memo,
 * with a copy of the key and texts in the short query state. The matching "ensure visible"
 * function runs its collector first, then places the stored pairs in the caller's list and records
 * their paths in the segment path memory. For three syllables without strong evidence, a character
 * model may raise one row before the final ranking.
 */
#include "engine/sources/kx_sources_short_pairs.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_short_pair_evidence_memo.h"
#include "engine/sources/kx_sources_four_syllable.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "common/kx_int_math.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {
namespace {

// Marks "no matching value seen yet" while maxima are gathered, so that a real weight of zero or
// below is not mistaken for a missing one.
constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();

bool pair_path_evidence(TkxCandidateBuildContext& ctx, TkxPairPathEvidenceList& out) {
  // Emptied before the call so rows from earlier use cannot mix with the new ones. The elapsed
  // time is added to provider_ms whether or not the call succeeds.
  out.clear();
  const std::uint64_t begin = lookup_tick();
  const bool ok = ctx.provider()->get_exact_pair_path_evidence(ctx.lookup_key, out);
  ctx.provider_ms += lookup_tick() - begin;
  return ok;
}

// --- Two syllables --------------------------------------------------------------------

std::int32_t best_single_char_strength(const TkxKeyReading& reading, const TkxCandidateList& exact,
                                       const std::u16string& character) {
  // Starting at -1 separates "no such character for this syllable" from a found entry of weight 0.
  // The two-syllable collector skips a pair only when this result is negative.
  std::int32_t best = -1;
  for (const TkxCandidate& c : exact) {
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || reading.count_text_units(t) != 1 || !same_text_ascii_ci(t, character)) continue;
    best = std::max(best, c.weight());
  }
  return best;
}

// Serves two purposes: pairs the dictionary already holds as words are not built again, and list
// rows that are exact words mark where pairs may be inserted.
bool holds_complete_two_char_word(const TkxKeyReading& reading, const TkxCandidateList& whole,
                                  const std::u16string& text) {
  for (const TkxCandidate& c : whole) {
    const std::u16string t = trim(c.text);
    if (c.is_complete() && reading.count_text_units(t) == 2 && same_text_ascii_ci(t, text)) return true;
  }
  return false;
}

// One joined pair while it is being ranked. The text is the plain join of both characters, and the
// path is the same pair with its separator kept.
struct TkxTwoPair {
  std::u16string text;
  std::u16string path;
  std::int32_t score = 0;
};

// Keeps one entry per text, compared without ASCII case. Path and score change together, so the
// stored path is the one that earned the score; on a tie the earlier path stays.
void add_or_raise_pair(std::vector<TkxTwoPair>& pairs, const std::u16string& text, const std::u16string& path,
                       std::int32_t score) {
  for (TkxTwoPair& p : pairs) {
    if (!same_text_ascii_ci(p.text, text)) continue;
    if (score > p.score) {
      p.path = path;
      p.score = score;
    }
    return;
  }
  pairs.push_back({text, path, score});
}

void remove_first_complete(TkxCandidateList& list, const std::u16string& text) {
  const std::u16string t = trim(text);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), t)) {
      // Erasing shifts later elements, so the loop must end here. Later duplicates and incomplete
      // rows with the same text are left in place.
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// --- Three syllables ------------------------------------------------------------------

std::int32_t clamped_component_weight(const TkxCandidate& c) {
  // User entries count as the full 4096 whatever weight they carry. With the clamp to 0..4096,
  // head and tail together add at most 8192 to a total.
  const std::int32_t w = c.source == cs_user ? 4096 : c.weight();
  return std::clamp(w, 0, 4096);
}

// Joins the normalized syllables of one span into a lookup key. For three syllables, start 1 and
// count 2 give the second and third joined. A span outside the range gives an empty key, which the
// component collector treats as no entries.
std::u16string three_pair_span_key(const TkxPinyinParseResult& syllables, std::int32_t start, std::int32_t count) {
  if (start < 0 || count <= 0 || static_cast<std::size_t>(start + count) > syllables.size()) return {};
  std::u16string key;
  for (std::int32_t i = start; i < start + count; ++i)
    key += normalize_lookup_key(syllables[static_cast<std::size_t>(i)].text);
  return key;
}

// A failed lookup counts as "no word", so it does not stop the pair collector.
bool has_exact_three_char_word(TkxCandidateBuildContext& ctx) {
  TkxCandidateList exact;
  if (!lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact)) return false;
  for (const TkxCandidate& c : exact)
    if (c.is_complete() && key_reading(ctx).count_text_units(trim(c.text)) == 3) return true;
  return false;
}

// Gathers complete entries for one half of a split. The length is both the number of syllables in
// the key and the number of text units an entry must have, so other lengths are dropped.
TkxCandidateList collect_isolated_components(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                             std::int32_t length) {
  TkxCandidateList out;
  TkxCandidateList entries;
  if (key.empty() || !ctx.provider()->lookup_isolated_exact_component(key, entries)) return out;
  for (const TkxCandidate& c : entries) {
    std::u16string spare;
    const std::u16string& t = trimmed(c.text, spare);
    if (!c.is_complete() || key_reading(ctx).count_text_units(t) != length) continue;
    // Apart from user entries, a component needs either a dictionary weight or a confirmed base
    // entry. This keeps other rows from acting as building blocks.
    if (c.source != cs_user && !c.has_dict_weight && !ctx.provider()->is_base_entry(key, t)) continue;
    auto same = std::find_if(out.begin(), out.end(),
                             [&](const TkxCandidate& k) { return same_text_ascii_ci(trim_view(k.text), t); });
    // A heavier duplicate replaces the kept one in its slot, so the order stays. This check comes
    // before the size limit, so a duplicate can still raise an entry once the list is full.
    if (same != out.end()) {
      if (clamped_component_weight(c) > clamped_component_weight(*same)) *same = c;
      continue;
    }
    // Caps distinct components at 16, which bounds one split to 16 × 16 = 256 head and tail
    // combinations.
    if (out.size() < 16) out.push_back(c);
  }
  return out;
}

void add_three_pair_candidate(TkxCandidateBuildContext& ctx, const TkxPairPathEvidenceList& evidence,
                              TkxThreePairRows& rows, std::int32_t h, const TkxCandidate& head,
                              const TkxCandidate& tail) {
  const std::u16string head_text = trim(head.text);
  const std::u16string tail_text = trim(tail.text);
  if (head_text.empty() || tail_text.empty()) return;
  TkxThreePairRow row;
  row.text = head_text + tail_text;
  row.path = head_text + kx_path_separator + tail_text;
  row.head_syllables = h;
  row.head_weight = clamped_component_weight(head);
  row.tail_weight = clamped_component_weight(tail);
  // Evidence is looked up by path rather than by text, so the same three characters split 1+2 and
  // 2+1 can score differently.
  row.evidence = three_pair_evidence(ctx, evidence, row.path);
  // Evidence counts double. Head 1000, tail 800 and evidence 420 give 1000 + 800 + 840 = 2640.
  row.total = row.head_weight + row.tail_weight + 2 * row.evidence;
  for (TkxThreePairRow& r : rows)
    if (same_text_ascii_ci(r.text, row.text)) {
      // One text holds one row across both splits. The better total replaces the whole row,
      // including its path and head length, so these fields stay consistent.
      if (r.total < row.total) r = row;
      return;
    }
  // A new text is appended while its own split has fewer than eight rows. After that it must beat
  // the lowest total of that split, so one split's rows do not push out the other's.
  std::int32_t same_split = 0;
  TkxThreePairRow* lowest = nullptr;
  for (TkxThreePairRow& r : rows) {
    if (r.head_syllables != h) continue;
    ++same_split;
    if (lowest == nullptr || r.total < lowest->total) lowest = &r;
  }
  if (same_split < 8)
    rows.push_back(std::move(row));
  else if (lowest != nullptr && lowest->total < row.total)
    *lowest = std::move(row);
}

// --- Character-model lift -------------------------------------------------------------

struct TkxCharModelView {
  TkxIntArray scores;    // five per row: trigram, tail bigram, head unigram, head bigram, middle unigram
  TkxIntArray backoffs;  // empty unless the model's parameters answered
  // Set when the key splits off a trailing particle; particle_char then holds the character that a
  // 2+1 row must end with to get the looser plausibility test.
  bool particle = false;
  std::u16string particle_char;

  // Scores lie flat in the order the n-grams were requested, so row 2, column 3 is element 13.
  // There is no bounds check: the score count must be verified before the first call.
  std::int32_t at(std::size_t row, std::size_t k) const { return scores[row * 5 + k]; }
  // Equal sizes are required because backoffs are read with the same row × 5 index as the scores.
  bool has_backoffs() const { return !backoffs.empty() && backoffs.size() == scores.size(); }
};

// Accepts a 1+2 row whose first character is a leading function character and whose whole text
// scores clearly above its tail alone. It needs backoffs, so it is false when only attested scores
// were available.
bool is_tail_lift_pair(TkxCandidateBuildContext& ctx, const TkxThreePairRows& rows, const TkxCharModelView& m,
                       std::size_t r) {
  const TkxThreePairRow& row = rows[r];
  const TkxStringArray chars = key_reading(ctx).split_text_units(row.text);
  if (row.head_syllables != 1 || chars.empty() || !is_leading_function_char(ctx, chars[0]) || !m.has_backoffs())
    return false;
  if (row.head_weight < 200 || row.tail_weight < 420) return false;
  // Missing scores must be ruled out before the subtractions below, since a difference taken with
  // the marker value would mean nothing.
  for (std::size_t k = 0; k < 5; ++k)
    if (m.at(r, k) == kx_no_score) return false;
  if (m.backoffs[r * 5] != 0) return false;
  // Lift is the trigram score minus the tail bigram score. With -2000 and -2600 it is 600, which
  // passes the first test; a head bigram of -1500 and a middle unigram of -1400 then give 600 -
  // 1500 + 1400 = 500, below 512, so the row fails.
  const std::int64_t lift = static_cast<std::int64_t>(m.at(r, 0)) - m.at(r, 1);
  return lift >= 512 && lift + m.at(r, 3) - m.at(r, 4) >= 512;
}

// Three ways to pass: a trigram score of at least -3072, a tail lift, or a 2+1 split ending in the
// key's particle. The last one judges the tail bigram against the looser limit of -6144.
bool is_char_model_plausible_pair(TkxCandidateBuildContext& ctx, const TkxThreePairRows& rows,
                                  const TkxCharModelView& m, std::size_t r) {
  if (m.at(r, 0) >= -3072 || is_tail_lift_pair(ctx, rows, m, r)) return true;
  const TkxStringArray chars = key_reading(ctx).split_text_units(rows[r].text);
  if (m.particle && rows[r].head_syllables == 2 && !chars.empty() && chars.back() == m.particle_char)
    return m.at(r, 1) >= -6144;
  return false;
}

// Asks the provider for the characters in reverse order, alone and followed by U+0003. The
// reversed text must have a score, and either its backoff is zero or the extended text is scored
// too. A failed call or a wrong result size counts as not attested.
bool reverse_model_attests_pair(TkxCandidateBuildContext& ctx, const TkxThreePairRow& row) {
  const TkxStringArray chars = key_reading(ctx).split_text_units(row.text);
  if (chars.size() != 3) return false;
  const std::u16string reversed = chars[2] + chars[1] + chars[0];
  TkxIntArray scores;
  TkxIntArray backoffs;
  if (!ctx.provider()->get_char_lm_parameters({reversed, reversed + u'\u0003'}, scores, backoffs, true)) return false;
  if (scores.size() != 2 || backoffs.size() != 2 || scores[0] == kx_no_score) return false;
  return backoffs[0] == 0 || scores[1] != kx_no_score;
}

}  // namespace

std::int32_t three_pair_evidence(TkxCandidateBuildContext& ctx, const TkxPairPathEvidenceList& evidence,
                                 const std::u16string& path) {
  // The two maxima are taken independently, so the query weight and the transition weight may come
  // from different evidence rows for the same path.
  std::int32_t q = kLowest;
  std::int32_t t = kLowest;
  for (const TkxPairPathEvidence& item : evidence) {
    if (!same_text_ascii_ci(trim_view(item.encoded_path), path)) continue;
    q = std::max(q, item.query_path_weight);
    t = std::max(t, item.lm_transition_weight);
  }
  if (q == kLowest) q = 0;
  if (t == kLowest) t = 0;
  std::int32_t e = 0;
  // A transition weight counts alone from 390, or from 360 when the query weight also reaches 360.
  // It is tripled and capped: 400 gives 1200, and the cap of 1560 is reached at 520.
  if (t >= 390 || (t >= 360 && q >= 360)) e = saturate_int32(std::min<std::int64_t>(3LL * t, 1560));
  // A query weight of 420 or more gives at least 3 × 420 / 5 + 28 = 280, capped at 420 from 654
  // upward. The larger of the two results wins; they are not added.
  if (q >= 420) e = std::max(e, saturate_int32(std::min<std::int64_t>(3LL * q / 5 + 28, 420)));
  if (e == 0) return 0;
  // The penalty is looked up only for paths that earned something, and it can bring the evidence
  // down to zero but not below.
  const std::int32_t penalty = path_evidence(ctx).query_path_penalty(ctx.lookup_key, path);
  if (penalty > 0) e = std::max(0, e - penalty);
  return e;
}

void lift_three_pair_by_char_model(TkxCandidateBuildContext& ctx, TkxThreePairRows& rows, bool strong) {
  TkxDictionaryProvider* provider = ctx.provider();
  // The model only chooses between rivals when path evidence is not strong, so it needs at least
  // two rows.
  if (strong || rows.size() < 2 || provider == nullptr) return;
  TkxStringArray ngrams;
  TkxStringArray texts;
  for (const TkxThreePairRow& row : rows) {
    const TkxStringArray c = key_reading(ctx).split_text_units(row.text);
    // One row without exactly three text units ends the whole lift, because the fixed five-per-row
    // layout could not be filled for it.
    if (c.size() != 3) return;
    // This order defines the column numbers used by TkxCharModelView and the tests above; changing
    // it means changing them too.
    ngrams.insert(ngrams.end(), {c[0] + c[1] + c[2], c[1] + c[2], c[0], c[0] + c[1], c[1]});
    texts.push_back(row.text);
  }
  TkxCharModelView m;
  if (!provider->get_char_lm_parameters(ngrams, m.scores, m.backoffs, false)) {
    // Backoffs are cleared before the fallback so that leftovers from the failed call cannot make
    // has_backoffs true, which would let the tail lift test run on unrelated values.
    m.backoffs.clear();
    if (!provider->get_char_lm_attested_scores(ngrams, m.scores)) return;
  }
  if (m.scores.size() != ngrams.size()) return;
  std::u16string particle_key;
  std::u16string head_key;
  m.particle = ranking_services(ctx).split_trailing_particle(ctx.lookup_key, particle_key, m.particle_char, head_key);

  // At least one row must be plausible before the continuation scores are requested; otherwise the
  // rows stay as they are.
  bool any_plausible = false;
  for (std::size_t r = 0; r < rows.size() && !any_plausible; ++r)
    any_plausible = is_char_model_plausible_pair(ctx, rows, m, r);
  if (!any_plausible) return;

  TkxIntArray cont;
  if (!provider->get_char_lm_continuation_scores(u"", texts, cont) || cont.size() != rows.size()) return;

  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  // An index equal to the row count means "no pick yet". Rows without a head unigram score can be
  // neither the pick nor the runner-up.
  std::size_t d = rows.size();
  std::int64_t best = kNone;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (m.at(r, 2) == kx_no_score) continue;
    const std::int64_t v = 3LL * cont[r];
    if (d == rows.size() || v > best) {
      d = r;
      best = v;
    }
  }
  std::int64_t next = kNone;
  if (d < rows.size())
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (r != d && m.at(r, 2) != kx_no_score) next = std::max<std::int64_t>(next, 3LL * cont[r]);
  if (d == rows.size()) return;
  const TkxThreePairRow& pick = rows[d];
  // The note is written before the acceptance tests, so the trace also shows picks that are then
  // turned down.
  append_full_path_note(ctx, u" [s3char=" + pick.text + u" score=" + int_to_text(best) + u" next=" +
                                 int_to_text(next == kNone ? kLowest : next) + u" obs=" + int_to_text(m.at(d, 0)) +
                                 u"/" + int_to_text(m.at(d, 1)) + u" w=" + int_to_text(pick.head_weight) + u"/" +
                                 int_to_text(pick.tail_weight) + u"]");
  // With no scored runner-up there is no margin to measure, so nothing is lifted.
  if (next == kNone) return;
  const bool tail_lift = is_tail_lift_pair(ctx, rows, m, d);
  const std::int64_t over_unigram = best - m.at(d, 2);
  // Scores were tripled, so a lead of 1024 needs a raw difference of at least 342 (3 × 341 = 1023
  // is too little). Both components must also weigh at least 80, and the path must carry no
  // penalty.
  if (!(over_unigram >= -12288 || tail_lift) || best - next < 1024 || pick.head_weight < 80 || pick.tail_weight < 80 ||
      path_evidence(ctx).query_path_penalty(ctx.lookup_key, pick.path) > 0 ||
      !is_char_model_plausible_pair(ctx, rows, m, d))
    return;
  // A tail lift that stands on a weak trigram or a weak score over the head unigram needs the
  // reversed text as a second witness.
  if ((m.at(d, 0) < -3072 || over_unigram < -12288) && tail_lift && !reverse_model_attests_pair(ctx, pick)) return;
  if (tail_lift) append_full_path_note(ctx, u" [s3char-tail-lift]");

  // When there is text to the left, the pick must also lead every other row by 1024 in tripled
  // context scores. A failed context lookup abandons the lift as well.
  const std::u16string left = sentence_tail_20(nearest_trimmed_left_context(ctx.left_context()));
  if (!left.empty()) {
    TkxIntArray cc;
    if (!path_evidence(ctx).char_lm_scores(texts, cc, 2, left) || cc.size() != rows.size()) return;
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (r != d && 3LL * (static_cast<std::int64_t>(cc[d]) - cc[r]) < 1024) {
        append_full_path_note(ctx, u" [s3char-context-abstain]");
        return;
      }
  }
  // This adds 2 × 1050 = 2100 to the row's total, but the total itself is not updated here; the
  // caller must recompute it. The 350 recorded below is the same amount before the factor of
  // three.
  rows[d].evidence = 1050;
  ctx.short_query().m_short_three_char_pair_path = pick.path;
  ctx.short_query().m_short_three_char_pair_evidence = 350;
}

void collect_two_syllable_single_pairs(TkxCandidateBuildContext& ctx) {
  TkxShortPairEvidenceMemo& memo = ctx.memos.short_pair_evidence;
  if (memo.two_syllable_pairs_collected) return;
  // Set before the checks below, so an attempt that ends early is not repeated while this memo
  // lives; later calls then find empty lists.
  memo.two_syllable_pairs_collected = true;
  memo.two_syllable_pair_candidates.clear();
  memo.two_syllable_pair_texts.clear();
  memo.two_syllable_pair_paths.clear();
  memo.two_syllable_pair_scores.clear();
  const bool full = !ctx.lookup_key.empty() && key_reading(ctx).is_full_pinyin_key(ctx.lookup_key);
  if (ctx.syllable_count == 2)
    append_full_path_note(ctx, u" t2probe=[apostrophe=" + int_to_text(ctx.has_apostrophe ? 1 : 0) + u" full=" +
                                   int_to_text(full ? 1 : 0) + u"]");
  if (!ctx.provider() || ctx.syllable_count != 2 || ctx.has_apostrophe || !full) return;
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(normalize_lookup_key(ctx.lookup_key), false);
  if (syllables.size() != 2) return;
  const std::u16string s1 = normalize_lookup_key(syllables[0].text);
  const std::u16string s2 = normalize_lookup_key(syllables[1].text);
  if (s1.empty() || s2.empty()) return;
  TkxCandidateList list1;
  TkxCandidateList list2;
  if (!lookup_exact_full_pinyin_cached(ctx, s1, list1) || !lookup_exact_full_pinyin_cached(ctx, s2, list2)) return;
  TkxCandidateList whole;
  lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, whole);
  TkxPairPathEvidenceList evidence;
  if (!pair_path_evidence(ctx, evidence)) {
    append_full_path_note(ctx, u" t2evidence=0");
    return;
  }
  std::vector<TkxTwoPair> pairs;
  for (const TkxPairPathEvidence& item : evidence) {
    // Transition weight is the only evidence used for two syllables, with a floor of 420. The
    // query path weight is not consulted.
    if (item.lm_transition_weight < 420) continue;
    const std::u16string path = trim(item.encoded_path);
    const TkxStringArray parts = split_text(path, kx_path_separator);
    if (parts.size() != 2) continue;
    const std::u16string c1 = trim(parts[0]);
    const std::u16string c2 = trim(parts[1]);
    if (key_reading(ctx).count_text_units(c1) != 1 || key_reading(ctx).count_text_units(c2) != 1) continue;
    const std::u16string text = c1 + c2;
    if (holds_complete_two_char_word(key_reading(ctx), whole, text)) continue;
    const std::int32_t r1 = best_single_char_strength(key_reading(ctx), list1, c1);
    const std::int32_t r2 = best_single_char_strength(key_reading(ctx), list2, c2);
    // Both characters must exist as complete single entries for their own syllable; evidence alone
    // is not enough.
    if (r1 < 0 || r2 < 0) continue;
    // Each character contributes at most 4096 and the transition counts four times. Strengths 5000
    // and 300 with a transition of 450 give 4096 + 1800 + 300 = 6196.
    const std::int64_t score = std::min(r1, 4096) + 4LL * item.lm_transition_weight + std::min(r2, 4096);
    add_or_raise_pair(pairs, text, path, saturate_int32(score));
  }
  if (pairs.empty()) {
    append_full_path_note(ctx, u" t2accepted=0 evidence=" + int_to_text(static_cast<std::int64_t>(evidence.size())));
    return;
  }
  for (std::size_t p = 0; p < pairs.size(); ++p)
    for (std::size_t q = p + 1; q < pairs.size(); ++q)
      if (pairs[p].score < pairs[q].score) std::swap(pairs[p], pairs[q]);
  // Must follow the descending sort, so that the two best pairs are the ones kept.
  if (pairs.size() > 2) pairs.resize(2);
  const std::int32_t top = pairs.front().score;
  ctx.short_query().m_short_two_single_pair_query = normalize_lookup_key(ctx.lookup_key);
  ctx.short_query().m_short_two_single_pair_texts.clear();
  for (const TkxTwoPair& p : pairs) {
    // The best pair gets 15000 and the others lose their distance to it, at most 2000. A gap of
    // 500 gives 14500, and no pair falls below 13000.
    const std::int64_t gap = std::max<std::int64_t>(static_cast<std::int64_t>(top) - p.score, 0);
    memo.two_syllable_pair_candidates.push_back(
        compound_rule_candidate(p.text, saturate_int32(15000 - std::min<std::int64_t>(gap, 2000))));
    // Candidates, texts, paths and scores are pushed together so that one index refers to the same
    // pair in all four lists.
    memo.two_syllable_pair_texts.push_back(p.text);
    memo.two_syllable_pair_paths.push_back(p.path);
    memo.two_syllable_pair_scores.push_back(p.score);
    ctx.short_query().m_short_two_single_pair_texts.push_back(p.text);
  }
  append_full_path_note(ctx, u" t2single=[n=" + int_to_text(static_cast<std::int64_t>(pairs.size())) + u" top=" +
                                 pairs.front().text + u" rank=" + int_to_text(top) + u"]");
}

void ensure_two_syllable_single_pairs_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  collect_two_syllable_single_pairs(ctx);
  const TkxShortPairEvidenceMemo& memo = ctx.memos.short_pair_evidence;
  if (memo.two_syllable_pair_candidates.empty()) return;
  append_full_path_note(ctx, u" t2visible-before=" + int_to_text(static_cast<std::int64_t>(list.size())));
  TkxCandidateList whole;
  lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, whole);
  // Existing copies are taken out before the insertion point is computed, because removing them
  // later would shift it.
  for (const TkxCandidate& pair : memo.two_syllable_pair_candidates) remove_first_complete(list, pair.text);
  std::size_t k = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || key_reading(ctx).count_text_units(t) != 2) continue;
    // The insertion point ends up just after the last two-character row that is a user entry or an
    // exact dictionary word. If that row is at index 3, the pairs go to 4 and 5; with no such row
    // they go to the front.
    if (c.source == cs_user || holds_complete_two_char_word(key_reading(ctx), whole, t)) k = i + 1;
  }
  for (std::size_t p = 0; p < memo.two_syllable_pair_candidates.size(); ++p) {
    const TkxCandidate& pair = memo.two_syllable_pair_candidates[p];
    // Adding p keeps the pairs in their ranked order behind the fixed point k.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(k + p), pair);
    const std::u16string path =
        p < memo.two_syllable_pair_paths.size() ? memo.two_syllable_pair_paths[p] : std::u16string();
    segment_path_memory(ctx).remember(trim(pair.text), std::u16string(), path, pair.score);
  }
  append_full_path_note(ctx, u" t2visible-after=" + int_to_text(static_cast<std::int64_t>(list.size())));
}

void collect_three_syllable_char_pairs(TkxCandidateBuildContext& ctx) {
  TkxShortPairEvidenceMemo& memo = ctx.memos.short_pair_evidence;
  if (memo.three_syllable_pairs_collected) return;
  memo.three_syllable_pairs_collected = true;
  memo.three_syllable_pair_candidates.clear();
  memo.three_syllable_pair_texts.clear();
  memo.three_syllable_pair_paths.clear();
  memo.three_syllable_pair_scores.clear();
  // Clears the result of an earlier character-model lift, so that a key rejected below does not
  // keep a path belonging to another query.
  ctx.short_query().m_short_three_char_pair_path.clear();
  ctx.short_query().m_short_three_char_pair_evidence = 0;
  // Apostrophes that only confirm the standard split do not stop the pairs.
  const bool apostrophes_matter =
      ctx.has_apostrophe && !apostrophes_confirm_standard_split(key_reading(ctx), ctx.composition().m_composition_text);
  if (!ctx.provider() || ctx.syllable_count != 3 || apostrophes_matter || ctx.lookup_key.empty() ||
      !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key))
    return;
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(normalize_lookup_key(ctx.lookup_key), false);
  // An exact three-character word makes joined pairs unnecessary, so the memo stays empty.
  if (syllables.size() != 3 || has_exact_three_char_word(ctx)) return;
  TkxPairPathEvidenceList evidence;
  // Unlike the two-syllable case, failed evidence does not end the work, since the character model
  // may still supply evidence for one row.
  if (!pair_path_evidence(ctx, evidence)) evidence.clear();
  // Uses the same thresholds as three_pair_evidence, but on single items and without matching
  // their path. A strong item for a path that yields no row still turns the model off.
  bool strong = false;
  for (const TkxPairPathEvidence& item : evidence)
    if (item.lm_transition_weight >= 390 || item.query_path_weight >= 420 ||
        (item.lm_transition_weight >= 360 && item.query_path_weight >= 360))
      strong = true;
  TkxThreePairRows rows;
  // h is the head length: 1 pairs one syllable with two, and 2 pairs two with one.
  for (std::int32_t h = 1; h <= 2; ++h) {
    const TkxCandidateList heads = collect_isolated_components(ctx, three_pair_span_key(syllables, 0, h), h);
    const TkxCandidateList tails = collect_isolated_components(ctx, three_pair_span_key(syllables, h, 3 - h), 3 - h);
    for (const TkxCandidate& head : heads)
      for (const TkxCandidate& tail : tails) add_three_pair_candidate(ctx, evidence, rows, h, head, tail);
  }
  if (rows.empty()) return;
  // Must run before the totals are recomputed, because it changes only the evidence of a row.
  lift_three_pair_by_char_model(ctx, rows, strong);
  TkxThreePairRows selected;
  for (TkxThreePairRow& row : rows) {
    row.total = row.head_weight + row.tail_weight + 2 * row.evidence;
    // Component weights alone never qualify a pair; a row without evidence is dropped however
    // heavy its parts are.
    if (row.evidence <= 0) continue;
    auto same = std::find_if(selected.begin(), selected.end(),
                             [&](const TkxThreePairRow& s) { return same_text_ascii_ci(s.text, row.text); });
    if (same == selected.end())
      selected.push_back(row);
    else if (same->total < row.total)
      *same = row;
  }
  if (selected.empty()) return;
  for (std::size_t p = 0; p < selected.size(); ++p)
    for (std::size_t q = p + 1; q < selected.size(); ++q)
      if (selected[p].total < selected[q].total) std::swap(selected[p], selected[q]);
  if (selected.size() > 3) selected.resize(3);
  const std::int32_t best = selected.front().total;
  ctx.short_query().m_short_three_exact_pair_query = normalize_lookup_key(ctx.lookup_key);
  ctx.short_query().m_short_three_exact_pair_texts.clear();
  for (const TkxThreePairRow& row : selected) {
    // Works like the two-syllable scale, but starts at 16000 and loses at most 3000, so a gap of
    // 1200 gives 14800.
    const std::int64_t gap = std::max<std::int64_t>(static_cast<std::int64_t>(best) - row.total, 0);
    memo.three_syllable_pair_candidates.push_back(
        compound_rule_candidate(row.text, saturate_int32(16000 - std::min<std::int64_t>(gap, 3000))));
    memo.three_syllable_pair_texts.push_back(row.text);
    memo.three_syllable_pair_paths.push_back(row.path);
    memo.three_syllable_pair_scores.push_back(row.total);
    ctx.short_query().m_short_three_exact_pair_texts.push_back(row.text);
  }
  append_full_path_note(ctx, u" t3pair=[n=" + int_to_text(static_cast<std::int64_t>(selected.size())) + u" top=" +
                                 selected.front().text + u" rank=" + int_to_text(best) + u"]");
}

void ensure_three_syllable_pairs_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  collect_three_syllable_char_pairs(ctx);
  const TkxShortPairEvidenceMemo& memo = ctx.memos.short_pair_evidence;
  // Walks from worst to best because each insertion goes to the front, which leaves the best pair
  // first. These pairs go ahead of everything already listed, including user entries.
  for (std::size_t k = memo.three_syllable_pair_candidates.size(); k-- > 0;) {
    const TkxCandidate& pair = memo.three_syllable_pair_candidates[k];
    remove_first_complete(list, pair.text);
    list.insert(list.begin(), pair);
    const std::u16string path =
        k < memo.three_syllable_pair_paths.size() ? memo.three_syllable_pair_paths[k] : std::u16string();
    segment_path_memory(ctx).remember(trim(pair.text), std::u16string(), path, pair.score);
  }
}

}  // namespace kx
