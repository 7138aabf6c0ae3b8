/*
 * Turns one list row into a rank item or drops it. The builder first decides whether the row
 * covers the whole query or is a head with remaining key, then sets a category from 0 to 5 and a
 * rank score. It relies on the exact weights, user flags, best exact choice and accepted texts
 * already gathered in the rank state, so collection and additions must run first. The helpers
 * supply choice bonuses, pair tests and the checks that reject unbacked partials. Rows that return
 * early leave no item.
 */
#include "engine/ranking/kx_ranking_short_exact_items.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_short_exact.h"
#include "engine/ranking/kx_ranking_short_exact_additions.h"
#include "common/kx_int_math.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

// First segments that let a pair compete with an existing exact text; the second segment is not
// restricted.
constexpr std::u16string_view kPairFunctionChars =
    u"不也于仍从他会你先全再别又只可向咱哪在多太她它对将少就很您想我才把挺无是更最未没真第给能被要让超较还这那都非高";
constexpr std::u16string_view kMedicalChars = u"氨炎痉瘤癌肼胺腈腺苄酮酯酶醇醛铵";
// Used together with the measure words below: 一个 followed by an unfinished syllable is the kind of
// partial they reject.
constexpr std::u16string_view kMeasureNumerals = u"一七三两九二五八六十四";
constexpr std::u16string_view kMeasureWords =
    u"万下个個元副卫厅台回块塊套孔字幅廳开张張房本条栋條棟次步毛片股臺衛輪轮門開間门间頁項页项";

// The pair text beats the best exact text decisively on its transition.
bool is_decisive_pair(const TkxRankingServices& e, const TkxShortExactRankState& s, const std::u16string& text,
                      std::int32_t evidence, const std::u16string& path, std::int32_t& lead, std::int32_t& gain) {
  if (s.has_user_exact || evidence < 410) return false;
  // A negative value means there is no exact text to beat, so evidence of 410 is enough on its
  // own.
  if (s.best_choice_value < 0) return true;
  // With a best value of 400 the evidence must reach 496. The language model test comes last, so
  // lead and gain keep the caller's values when an earlier condition fails.
  return static_cast<std::int64_t>(evidence) >= static_cast<std::int64_t>(s.best_choice_value) + 96 &&
         is_function_char_pair_path(path) && passes_pair_lm_lead_test(e, text, s.best_choice_text, lead, gain);
}

}  // namespace

bool is_actual_full_exact(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate) {
  const std::u16string t = trim(candidate.text);
  if (t.empty() || !trim_view(candidate.comment).empty() || e.count_text_units(t) != frame.syllable_count) return false;
  TkxDictionaryProvider* provider = e.provider;
  // Asks the provider directly instead of the collected sets; without a provider the answer is
  // false.
  return provider && (provider->is_base_entry(frame.query_key, t) || provider->is_user_entry(frame.query_key, t));
}

std::int32_t short_exact_choice_priority(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (t.empty() || !e.is_full_pinyin_key(frame.query_key)) return 0;
  // The three sources add up in 64 bits. Latest choice, context bonus 10 and query bonus 20 give
  // 200000000 + 100010000 + 50020000 = 350030000. A query bonus up to 50000 on its own stays below
  // a context choice.
  std::int64_t sum = 0;
  const TkxStringMap<std::u16string>& session = e.session.m_session_query_latest_text;
  auto it = session.find(frame.query_key);
  // The session's text and the latest-choice check share one award, so agreeing on both does not
  // count twice.
  if ((it != session.end() && same_text_ascii_ci(trim_view(it->second), t)) || e.is_latest_query_choice(t))
    sum += 200000000;
  if (const std::int32_t b = e.context_query_latest_choice_bonus(t); b > 0) sum += 100000000 + 1000LL * b;
  if (e.provider)
    if (const std::int32_t q = e.provider->get_query_choice_bonus(frame.query_key, t); q > 0)
      sum += 50000000 + 1000LL * q;
  return saturate_int32(sum);
}

bool is_function_char_pair_path(const std::u16string& path) {
  const TkxStringArray segments = split_text(trim_view(path), u'\u0003');
  if (segments.size() != 2) return false;
  return one_unit_of(trim(segments[0]), kPairFunctionChars);
}

bool has_any_left_context(const TkxRankingServices& e) {
  // Any of the three contexts is enough; one made up of blanks counts as empty.
  return !trim_view(e.left_context.m_segment_left_context).empty() ||
         !trim_view(e.left_context.m_external_left_context).empty() ||
         !trim_view(e.left_context.m_left_context).empty();
}

bool passes_pair_lm_lead_test(const TkxRankingServices& e, const std::u16string& text, const std::u16string& best_text,
                              std::int32_t& lead, std::int32_t& gain) {
  // Reset before the first exit, so a declined test reports zeros to the debug note.
  lead = 0;
  gain = 0;
  const std::u16string t = trim(text);
  const std::u16string best = trim(best_text);
  // The comparison is made without context, so any left context rules it out.
  if (has_any_left_context(e) || t.empty() || best.empty() || !e.provider) return false;
  TkxIntArray full, suffix;
  // The best exact text goes in first and the pair second, so index 1 minus index 0 is the pair's
  // advantage. A result without exactly two scores fails the test.
  if (!e.get_char_lm_scores_cached({best, t}, full, 0, u"") || full.size() != 2) return false;
  if (!e.get_char_lm_scores_cached({best, t}, suffix, 1, u"") || suffix.size() != 2) return false;
  lead = saturate_int32(static_cast<std::int64_t>(full[1]) - full[0]);
  gain = saturate_int32(static_cast<std::int64_t>(suffix[1]) - suffix[0]);
  // Both limits must hold: full scores -5000 and -3500 give a lead of 1500, but suffix scores
  // -4000 and -3100 give a gain of 900, and the pair fails.
  return lead >= 1400 && gain >= 1000;
}

bool has_medical_term_char(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return kMedicalChars.find(c) != std::u16string_view::npos; });
}

bool is_numeral_measure_partial(const TkxRankingServices& e, const std::u16string& text, const std::u16string& comment,
                                std::int32_t head_chars, const std::u16string& rest_key, std::int32_t rest_syllables) {
  // Applies to two characters with one remaining syllable that is not yet full pinyin; once that
  // syllable is complete the partial is kept.
  if (trim_view(comment).empty() || head_chars != 2 || rest_syllables != 1 || e.is_full_pinyin_key(rest_key))
    return false;
  const TkxStringArray units = e.split_text_units(trim(text));
  return units.size() == 2 && one_unit_of(units[0], kMeasureNumerals) && one_unit_of(units[1], kMeasureWords);
}

bool is_backed_head_partial(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text,
                            std::int32_t head_chars) {
  // Takes one syllable per character, so a two-character head is looked up under the first two
  // syllables.
  const std::u16string span = query_span_key(frame, 0, head_chars);
  return !span.empty() && exact_lookup_has_text(e, span, text);
}

void build_short_exact_rank_item(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s,
                                 const TkxCandidate& candidate, const std::u16string& path, std::int32_t index) {
  const std::u16string T = trim(candidate.text);
  const std::u16string C = trim(candidate.comment);
  if (T.empty()) return;
  const std::int32_t n = e.count_text_units(T);
  const std::u16string rest_key = normalize_lookup_key(C);
  const std::int32_t rest_syllables = rest_key.empty() ? 0 : e.count_key_syllables(rest_key, false);
  TkxShortExactRankItem item;
  item.candidate = candidate;
  item.candidate.text = T;
  item.candidate.comment = C;
  item.path = path;
  item.original_index = index;
  item.text_length = static_cast<std::int32_t>(T.size());
  item.actual_full_exact = is_actual_full_exact(e, frame, candidate);
  // The starting score; several branches below replace it or add to it.
  item.rank_score = candidate_rank_weight(e, candidate);
  const std::u16string& key = frame.query_key;
  const bool predicted = s.prefix_word_texts.count(T) > 0;
  const bool lexicon = e.is_short_exact_lexicon_completion_text(key, T);
  const bool composed = s.particle_composition_texts.count(T) > 0;
  const bool fuzzy_full =
      display_fuzzy_rules_active(e) && candidate.fuzzy_cost > 0 && C.empty() && n == frame.syllable_count;
  // Compositions and lexicon completions count as complete at any length, a predicted word at its
  // permitted length, and everything else needs one unit per syllable.
  const bool complete_like = C.empty() && (n == frame.syllable_count || composed || lexicon ||
                                           (predicted && is_predicted_word_length(frame, n)));
  // Rows reused from an earlier lookup may have no recorded head partial, so they are recognised
  // by source, kind and length and skip the backing check.
  const bool incremental_partial = !C.empty() && e.last_lookup.m_last_lookup_incremental_partial_reuse &&
                                   candidate.source == cs_rule && candidate.display_kind == cdk_lm_compound && n >= 3 &&
                                   n + rest_syllables == frame.syllable_count;
  if (complete_like) {
    bool collected = s.exact_weights.count(T) > 0;
    const bool pair = e.is_short_two_single_pair_text(key, T) || e.is_short_three_exact_pair_text(key, T);
    auto known = s.user_exact_texts.find(T);
    const bool user =
        (known != s.user_exact_texts.end() && known->second) || (e.provider && e.provider->is_user_entry(key, T));
    item.user_full_exact = collected && user;
    // The order matters: a fuzzy row takes class 2 before the pair test, and a pair is judged
    // before it can count as a prediction.
    if (fuzzy_full) {
      item.category = 2;
    } else if (pair) {
      std::u16string pair_path;
      const std::int32_t evidence = short_pair_evidence(e, frame, s, T, pair_path);
      item.transition_evidence = evidence;
      std::int32_t lead = 0, gain = 0;
      const bool decisive = is_decisive_pair(e, s, T, evidence, pair_path, lead, gain);
      item.decisive_transition_override = decisive;
      append_display_debug_note(e, u"sepair=" + T + u":" + int_to_text(evidence) + u"/" +
                                       int_to_text(s.best_choice_value) + u"/" + int_to_text(lead) + u"/" +
                                       int_to_text(gain) + u"/" + (decisive ? u"1" : u"0"));
      item.category = decisive ? 1 : 2;
      // A decisive pair is ranked by its evidence in place of the row's own weight.
      if (decisive) item.rank_score = evidence;
    } else if ((predicted || lexicon) && !collected) {
      item.category = 4;
      item.prefix_units = n;
      item.rank_score =
          saturate_int32(static_cast<std::int64_t>(item.rank_score) + short_exact_choice_priority(e, frame, T));
    } else if (composed && !collected) {
      item.category = 2;
      item.rank_score =
          saturate_int32(static_cast<std::int64_t>(item.rank_score) + short_exact_choice_priority(e, frame, T));
    } else if (candidate.source == cs_user && !user && !collected) {
      // A user-source row that no user entry of the query and no collected
      // exact text backs takes no part (a collected one ranks in class 2).
      return;
    }
    // The right length alone is not enough: a complete row without any of these backings gets no
    // item.
    if (!predicted && !lexicon && !composed && !collected && !pair && !fuzzy_full) return;
    // With left context, a weakly supported place alias moves to class 4. Clearing collected skips
    // the next block, which would otherwise put it back among the exact texts.
    if (collected && !user && has_any_left_context(e) && e.provider &&
        e.is_low_evidence_admin_place_alias_cached(key, T)) {
      item.category = 4;
      item.prefix_units = n;
      // Starts again from the row's weight, so a choice bonus added above is not counted twice.
      item.rank_score = saturate_int32(static_cast<std::int64_t>(candidate_rank_weight(e, candidate)) +
                                       short_exact_choice_priority(e, frame, T));
      collected = false;
    }
    // Collected evidence overrides the category and score set above, including those of a fuzzy
    // row or a decisive pair.
    if (collected) {
      const std::int32_t w = s.exact_weights.at(T);
      item.low_frequency_medical_exact = has_any_left_context(e) && !user && w <= 520 && has_medical_term_char(T);
      // A user text receives 1000 here and another 1000 below: weight 300 without a choice bonus
      // ends at 2300. Other texts add their strong choice bonus instead.
      const std::int64_t bonus = user ? static_cast<std::int64_t>(short_exact_choice_priority(e, frame, T)) + 1000
                                      : static_cast<std::int64_t>(e.strong_query_choice_bonus(key, T));
      item.rank_score = saturate_int32(static_cast<std::int64_t>(w) + bonus);
      // A word goes first once the user picked it for the query, as a sentence
      // does; a single character needs two picks close together.
      item.recent_choice = e.is_recent_repeated_query_choice_text(key, T) || e.is_last_query_choice_word(key, T);
      if (user) {
        item.category = 0;
        // The item becomes a user candidate even when its row came from another source.
        item.candidate.source = cs_user;
        item.candidate.has_dict_weight = false;
        item.candidate.dict_weight = 0;
        item.rank_score = saturate_int32(static_cast<std::int64_t>(item.rank_score) + 1000);
      } else {
        // A user-source row that no user entry backs gets class 2, other collected texts class 1.
        item.category = candidate.source == cs_user ? 2 : 1;
      }
    }
  } else {
    // Text and remaining key must cover the query exactly: for three syllables, two characters
    // need one remaining syllable. A row without a remainder is dropped here.
    if (C.empty() || n + rest_syllables != frame.syllable_count) return;
    // Single characters pass without backing. Longer heads need a recorded key or a dictionary
    // entry, and the recorded key is tried first to save the lookup.
    if (!incremental_partial && n != 1 && s.head_partial_keys.count(head_partial_key(T, rest_key)) == 0 &&
        !is_backed_head_partial(e, frame, T, n))
      return;
    if (is_numeral_measure_partial(e, T, C, n, rest_key, rest_syllables)) return;
    // Heads of two or more characters form class 3, single characters class 5.
    item.category = n >= 2 ? 3 : 5;
    item.prefix_units = n;
  }
  s.rank_items.push_back(std::move(item));
}

}  // namespace kx
