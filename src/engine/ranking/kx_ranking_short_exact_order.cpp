/*
 * Orders the rank items of a short query and lets further evidence raise one of them. The three
 * promotions expect a sorted list, since they read the current first choice and its rivals from
 * the front. They move nothing but set a sort key on one item, so a new sort must follow before
 * the lift shows. The fuzzy mix instead rebuilds the list in an order the comparator would not
 * give, so sorting after it would undo the mix. Evidence that is refused leaves the items as they
 * were.
 */
#include "engine/ranking/kx_ranking_short_exact_order.h"

#include <algorithm>
#include <climits>

#include "common/kx_insertion_sort.h"
#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "dictionary/kx_document_context_model.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_short_exact.h"
#include "engine/ranking/kx_ranking_short_exact_items.h"

namespace kx {
namespace {

constexpr std::uint8_t kShortNoContextSwitch = 2;
// The least score, inclusive, for both the model's attested reading of a pair after the context
// and the pair's full score there.
constexpr std::int32_t kAttested = -6000;

// -1 when l goes first, 1 when r does, 0 when the key does not decide.
int by_flag(bool l, bool r) { return l == r ? 0 : (l ? -1 : 1); }
// Swapping the arguments gives smaller first, which the comparator uses for class, index and
// length.
template <class V>
int larger_first(V l, V r) {
  return l == r ? 0 : (l > r ? -1 : 1);
}

// Subtracts in 64 bits, because two 32-bit scores can lie further apart than 32 bits hold: 300 -
// INT32_MIN is 2,147,483,948.
std::int64_t difference(std::int32_t a, std::int32_t b) { return static_cast<std::int64_t>(a) - b; }

}  // namespace

// A key is read only while the earlier ones leave d at 0. The pair rule allows a cycle: a decisive
// pair beats an exact word, that word beats a plain class 1 item by being exact, and the plain
// item can beat the pair by rank score. std::sort must therefore not be used with it.
bool short_exact_item_before(const TkxShortExactRankItem& l, const TkxShortExactRankItem& r) {
  int d = by_flag(l.recent_choice, r.recent_choice);
  if (d == 0) d = by_flag(l.user_full_exact, r.user_full_exact);
  if (d == 0) {
    // If both items carry both flags, the rule holds in both directions, cancels out and leaves
    // the decision to the later keys.
    const bool l_first = l.decisive_transition_override && r.actual_full_exact;
    const bool r_first = r.decisive_transition_override && l.actual_full_exact;
    if (l_first != r_first) d = l_first ? -1 : 1;
  }
  if (d == 0) d = by_flag(l.actual_full_exact, r.actual_full_exact);
  // Head length comes before class here, so a class 5 item with more units would precede a class 3
  // item with fewer.
  if (d == 0 && l.category >= 3 && l.category <= 5 && r.category >= 3 && r.category <= 5)
    d = larger_first(l.prefix_units, r.prefix_units);
  if (d == 0) d = larger_first(r.category, l.category);
  // The flags are negated so that the flagged item goes after the others of its class.
  if (d == 0) d = by_flag(!l.low_frequency_medical_exact, !r.low_frequency_medical_exact);
  if (d == 0) d = larger_first(l.context_exact_priority, r.context_exact_priority);
  if (d == 0) d = larger_first(l.nocontext_exact_priority, r.nocontext_exact_priority);
  if (d == 0) d = larger_first(l.rank_score, r.rank_score);
  if (d == 0) d = larger_first(r.original_index, l.original_index);
  if (d == 0) d = larger_first(r.text_length, l.text_length);
  // Texts that differ only in ASCII case compare equal, and then neither item goes before the
  // other.
  if (d == 0) d = compare_text_ascii_ci(l.candidate.text, r.candidate.text);
  return d < 0;
}

void sort_short_exact_rank_items_local(TkxShortExactRankState& s) {
  insertion_sort(s.rank_items, short_exact_item_before);
}

std::u16string short_exact_left_context(const TkxRankingServices& e) {
  return sentence_tail_20(nearest_trimmed_left_context(e.left_context));
}

// Looks up a learned promotion for the first two or three distinct class 1 words and lifts the
// stored one. The frame fields and the note are cleared before the first guard, so a query that
// fails a guard does not show an earlier promotion.
void promote_short_exact_without_context(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s) {
  frame.short_no_context_text.clear();
  frame.short_no_context_value = 0;
  e.clear_short_promotion_note();
  if (is_long_ablated(kShortNoContextSwitch)) return;
  if (!e.provider || s.has_user_exact || frame.syllable_count < 2 || frame.syllable_count > 4 ||
      static_cast<std::int32_t>(frame.query_parse.size()) != frame.syllable_count ||
      !e.is_full_pinyin_key(frame.query_key) || !short_exact_left_context(e).empty())
    return;
  TkxStringArray texts;
  TkxIntArray weights;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < s.rank_items.size() && texts.size() < 3; ++i) {
    const TkxShortExactRankItem& item = s.rank_items[i];
    if (item.category != 1 || item.low_frequency_medical_exact) continue;
    const std::u16string text = trim(item.candidate.text);
    if (text.empty() || std::find(texts.begin(), texts.end(), text) != texts.end()) continue;
    auto weight = s.exact_weights.find(text);
    if (weight == s.exact_weights.end()) continue;
    // Only the first word may carry a weight of zero or less; a later one is passed over and the
    // walk goes on.
    if (!texts.empty() && weight->second <= 0) continue;
    // One learned choice among the words read ends the whole promotion, so it cannot lift another
    // word over what the user has picked.
    if (short_exact_choice_priority(e, frame, text) > 0) return;
    texts.push_back(text);
    weights.push_back(weight->second);
    positions.push_back(i);
  }
  if (texts.size() < 2) return;
  std::u16string summary;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) summary += u'|';
    summary += texts[i] + u":" + int_to_text(weights[i]);
  }
  std::u16string promoted, candidates;
  std::int32_t lead = 0;
  // The promotion holds only for the words, weights and order it was stored with: against a stored
  // 实验:520|试验:300, a present weight of 301 makes the summaries differ and nothing is lifted.
  if (!e.provider->lookup_short_promotion(frame.query_key, texts[0], promoted, candidates, lead) ||
      candidates != summary)
    return;
  // The search starts at the second word, because lifting the first would change nothing.
  auto found = std::find(texts.begin() + 1, texts.end(), promoted);
  if (found == texts.end()) return;
  frame.short_no_context_text = promoted;
  frame.short_no_context_value = lead;
  e.note_short_promotion(frame.query_key, texts[0], promoted, lead, summary);
  // Skipped items make the indexes of texts and rank_items differ, so positions leads back to the
  // item.
  s.rank_items[positions[static_cast<std::size_t>(found - texts.begin())]].nocontext_exact_priority = 1;
}

// Scores the first nine items against the document and marks a clear winner; true means one was
// marked. With 50 for the first item and 300 and 200 for two others, 300 reaches 280, leads the
// first by 250 (240 needed) and the next by 100 (96 needed). With 210 in place of 200 the lead of
// 90 is too small.
bool promote_document_context_exact(const TkxRankingServices& e, TkxShortExactRankState& s) {
  const TkxDocumentContextModel* model = e.left_context.m_document_context_model.get();
  if (!model || !model->has_context() || s.rank_items.size() < 2 || s.rank_items.front().user_full_exact) return false;
  const std::int32_t base = model->score_text(s.rank_items.front().candidate.text);
  std::int32_t best = base, runner_up = INT32_MIN;
  std::size_t best_at = 0;
  const std::size_t end = std::min<std::size_t>(s.rank_items.size(), 9);
  for (std::size_t i = 1; i < end; ++i) {
    const TkxShortExactRankItem& item = s.rank_items[i];
    if (item.category != 1 || !item.actual_full_exact || item.user_full_exact || item.low_frequency_medical_exact)
      continue;
    const std::int32_t score = model->score_text(item.candidate.text);
    // The old best becomes the runner-up. It may be the first item's own score, so the smaller
    // lead is measured against that item too.
    if (score > best) {
      runner_up = best;
      best = score;
      best_at = i;
    } else if (score > runner_up) {
      runner_up = score;
    }
  }
  if (best_at == 0 || best < 280 || difference(best, base) < 240 || difference(best, runner_up) < 96) return false;
  TkxShortExactRankItem& lifted = s.rank_items[best_at];
  lifted.context_exact_priority = std::max(lifted.context_exact_priority, 4);
  return true;
}

// Lifts a composed pair text over the first exact word when the character model, reading on from
// the left context, clearly prefers it. The item is changed only after the last test has passed,
// so false means that nothing was touched.
bool promote_context_pair_exact(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s) {
  TkxDictionaryProvider* provider = e.provider;
  const std::int32_t n = frame.syllable_count;
  if (!provider || s.has_user_exact || n < 2 || n > 3 || static_cast<std::int32_t>(frame.query_parse.size()) != n ||
      !e.is_full_pinyin_key(frame.query_key) || display_fuzzy_rules_active(e) || s.rank_items.size() < 2)
    return false;
  // A first item that already carries a document lift is left in front, so the two promotions do
  // not compete.
  const TkxShortExactRankItem& first = s.rank_items.front();
  if (!first.actual_full_exact || first.context_exact_priority > 0) return false;
  const std::u16string context = short_exact_left_context(e);
  const TkxStringArray context_chars = e.split_text_units(context);
  if (context.empty() || context_chars.empty()) return false;
  TkxStringArray texts, context_texts;
  std::vector<std::size_t> positions, context_owner;
  std::int32_t pairs = 0, exacts = 0;
  for (std::size_t k = 0; k < s.rank_items.size(); ++k) {
    const TkxShortExactRankItem& item = s.rank_items[k];
    const std::u16string text = trim(item.candidate.text);
    if (!trim_view(item.candidate.comment).empty() || e.count_text_units(text) != n) continue;
    const bool pair_like =
        item.transition_evidence > 0 && item.candidate.display_kind == cdk_lm_compound && !item.actual_full_exact;
    if (!pair_like && !item.actual_full_exact) continue;
    if (short_exact_choice_priority(e, frame, text) > 0) return false;
    // A third pair text or a tenth exact word ends the attempt instead of being dropped, so the
    // winner is not picked from a partial set.
    if (pair_like ? ++pairs > 2 : ++exacts > 9) return false;
    texts.push_back(text);
    positions.push_back(k);
    if (pair_like) {
      const std::size_t c = context_chars.size();
      // A two-character text takes the last two context characters if there are two, and a
      // three-character text takes one, so both are read as four characters: 我们 and 他的 give 我们他的.
      const std::u16string lead_in =
          n == 2 && c >= 2 ? context_chars[c - 2] + context_chars[c - 1] : context_chars[c - 1];
      context_texts.push_back(lead_in + text);
      context_owner.push_back(texts.size() - 1);
    }
  }
  // The first text must come from the front item, because texts[0] and scores[0] stand for the
  // current first choice from here on.
  if (pairs < 1 || exacts < 2 || texts.size() < 2 || positions.front() != 0) return false;
  TkxIntArray attested;
  if (!provider->get_char_lm_attested_scores(context_texts, attested) || attested.size() != context_texts.size())
    return false;
  // Only pair texts can be marked, so when an exact word scores best the test on b below fails and
  // this route lifts no exact word.
  std::vector<bool> is_attested(texts.size(), false);
  for (std::size_t i = 0; i < context_texts.size(); ++i)
    if (attested[i] >= kAttested) is_attested[context_owner[i]] = true;
  TkxIntArray scores;
  if (!e.get_char_lm_scores_cached(texts, scores, 3, context) || scores.size() != texts.size()) return false;
  if (std::find(scores.begin(), scores.end(), INT32_MIN) != scores.end()) return false;
  // A tie keeps the earlier text, and b staying 0 means that the first choice already wins.
  std::size_t b = 0;
  for (std::size_t i = 1; i < scores.size(); ++i)
    if (scores[i] > scores[b]) b = i;
  if (b == 0 || !is_attested[b] || scores[b] < kAttested) return false;
  // At least two texts are present, so this start value is replaced before the subtraction, which
  // would overflow with it.
  std::int64_t other = INT64_MIN;
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (i != b) other = std::max<std::int64_t>(other, scores[i]);
  const std::int64_t lead = scores[b] - other;
  if (lead < 1400) return false;
  const TkxStringArray first_chars = e.split_text_units(texts[0]);
  const TkxStringArray best_chars = e.split_text_units(texts[b]);
  std::u16string first_prefix, best_prefix;
  // Finds the first position where the two texts differ, the last character excepted, and asks
  // that the pair's opening up to there scores no lower than the first word's. Three-character
  // texts with the same first character are compared by their first two; texts that differ only at
  // the end skip the check.
  for (std::int32_t p = 0; p <= n - 2; ++p) {
    if (static_cast<std::size_t>(p) >= first_chars.size() || static_cast<std::size_t>(p) >= best_chars.size()) break;
    first_prefix += first_chars[static_cast<std::size_t>(p)];
    best_prefix += best_chars[static_cast<std::size_t>(p)];
    if (first_chars[static_cast<std::size_t>(p)] == best_chars[static_cast<std::size_t>(p)]) continue;
    TkxIntArray prefix_scores;
    // prefix_scores[1] needs no test of its own for INT32_MIN, since it would then be below
    // prefix_scores[0].
    if (!e.get_char_lm_scores_cached({first_prefix, best_prefix}, prefix_scores, 3, context) ||
        prefix_scores.size() != 2 || prefix_scores[0] == INT32_MIN || prefix_scores[1] < prefix_scores[0])
      return false;
    break;
  }
  TkxIntArray free_scores;
  if (!e.get_char_lm_scores_cached({texts[0], texts[b]}, free_scores, 3, u"") || free_scores.size() != 2 ||
      free_scores[0] == INT32_MIN || free_scores[1] == INT32_MIN)
    return false;
  // Measures how much of the preference comes from the context. With -3000 against -4500 after it
  // and -5000 against -4800 without it, the gain is 1500 - (-200) = 1700. A pair already 800 ahead
  // without context would gain only 700 and fail.
  const std::int64_t gain =
      (static_cast<std::int64_t>(scores[b]) - scores[0]) - (static_cast<std::int64_t>(free_scores[1]) - free_scores[0]);
  if (gain < 1000) return false;
  TkxShortExactRankItem& lifted = s.rank_items[positions[b]];
  // The override puts the item before exact words although it is not one itself.
  lifted.decisive_transition_override = true;
  lifted.category = 1;
  if (e.mode.debug_mode)
    e.note_lookup_debug(u" shortctxpair=" + texts[b] + u":lead=" + int_to_text(lead) + u"/gain=" + int_to_text(gain));
  return true;
}

// Splits the sorted items of a one-syllable query into exact words, fuzzy single characters and
// the rest, merges the first two by rank score and appends the rest. The items are moved out, so
// the list must not be read until the final assignment.
void mix_single_syllable_fuzzy_exacts_local(const TkxRankingServices& e, TkxPageFrame& frame,
                                            TkxShortExactRankState& s) {
  if (frame.syllable_count != 1 || !display_fuzzy_rules_active(e) || !s.fuzzy_found) return;
  auto is_exact = [](const TkxShortExactRankItem& item) {
    return item.actual_full_exact && item.candidate.fuzzy_cost == 0;
  };
  auto is_fuzzy_single = [&](const TkxShortExactRankItem& item) {
    return !is_exact(item) && item.candidate.fuzzy_cost > 0 && trim_view(item.candidate.comment).empty() &&
           e.count_text_units(trim(item.candidate.text)) == 1;
  };
  // Without a fuzzy single the split would still push the rest behind the exact words, so the list
  // is left as it is.
  if (std::none_of(s.rank_items.begin(), s.rank_items.end(), is_fuzzy_single)) return;
  std::vector<TkxShortExactRankItem> exacts, singles, rest;
  for (TkxShortExactRankItem& item : s.rank_items) {
    if (is_exact(item)) {
      exacts.push_back(std::move(item));
    } else if (is_fuzzy_single(item)) {
      // Each unit of fuzzy cost adds 384 to the candidate's score: 100 with a cost of 2 becomes
      // 868. The 64-bit sum is clamped so that an extreme score does not wrap.
      item.rank_score = static_cast<std::int32_t>(std::clamp<std::int64_t>(
          static_cast<std::int64_t>(item.candidate.score) + 384LL * item.candidate.fuzzy_cost, INT32_MIN, INT32_MAX));
      singles.push_back(std::move(item));
    } else {
      rest.push_back(std::move(item));
    }
  }
  insertion_sort(singles, [](const TkxShortExactRankItem& l, const TkxShortExactRankItem& r) {
    if (l.rank_score != r.rank_score) return l.rank_score > r.rank_score;
    return l.original_index < r.original_index;
  });
  std::vector<TkxShortExactRankItem> mixed;
  std::size_t x = 0, f = 0;
  while (x < exacts.size() && exacts[x].user_full_exact) mixed.push_back(std::move(exacts[x++]));
  // The first exact word that is no user entry stays ahead of the singles whatever their score.
  if (x < exacts.size()) mixed.push_back(std::move(exacts[x++]));
  // Compares only the two heads. A tie goes to the exact word, and the exact words keep their
  // sorted order among themselves.
  while (x < exacts.size() || f < singles.size()) {
    if (x < exacts.size() && (f >= singles.size() || exacts[x].rank_score >= singles[f].rank_score))
      mixed.push_back(std::move(exacts[x++]));
    else
      mixed.push_back(std::move(singles[f++]));
  }
  for (TkxShortExactRankItem& item : rest) mixed.push_back(std::move(item));
  s.rank_items = std::move(mixed);
}

}  // namespace kx
