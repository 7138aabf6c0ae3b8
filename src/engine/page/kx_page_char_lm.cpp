/*
 * Lets a character language model reorder what the engine has already ranked: the short words of a
 * page, its long top sentence, words for abbreviated keys, and the single characters of one
 * syllable. The four passes share one shape. Each tests whether the model and the state of the
 * page allow a change, yields to what the user has chosen, collects the texts the model may
 * compare, and only then moves rows, returning false when it leaves the order alone. The first
 * three edit a page and its parallel list of sources through one placement call, while the last
 * permutes the ranked list and its paths in place.
 */
#include "engine/page/kx_page_char_lm.h"

#include <algorithm>
#include <vector>

#include "common/kx_long_ablation.h"
#include "common/kx_surrogates.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_fixed_top_policy.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/models/kx_char_lm.h"
#include "engine/models/kx_char_lm_short.h"
#include "engine/models/kx_char_lm_text.h"
#include "engine/models/kx_char_lm_traditional.h"
#include "engine/models/kx_long_choice_gate_gbdt.h"
#include "engine/models/kx_long_choice_gbdt.h"
#include "engine/models/kx_model_trace.h"
#include "engine/page/kx_page_learned_top.h"
#include "engine/page/kx_page_word_reading.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// A choice counts whether it was learned for the key alone or for the key after this left context;
// one positive bonus is enough.
bool chosen_before(TkxDictionaryProvider& provider, const std::u16string& left_context, const std::u16string& query,
                   const std::u16string& text) {
  return provider.get_query_choice_bonus(query, text) > 0 ||
         provider.get_context_query_choice_bonus(left_context, query, text) > 0;
}

// The first complete pool entry of the trimmed text, or -1.
std::int32_t find_complete_pool_entry(const TkxCandidateList& pool, const std::u16string& text) {
  // The pool text is trimmed here but the wanted text is not, so callers have to pass it trimmed.
  // Incomplete entries are skipped even when their text agrees.
  for (std::size_t i = 0; i < pool.size(); ++i)
    if (pool[i].is_complete() && trim(pool[i].text) == text) return static_cast<std::int32_t>(i);
  return -1;
}

}  // namespace

std::u16string page_pass_left_context(const TkxPageServices& e) { return page_pass_left_context(e.left_context); }

std::u16string page_pass_left_context(const TkxLeftContextState& left) { return nearest_left_context(left); }

// The result borrows pointers from the page services and owns nothing, so it must not outlive the
// state they refer to. The provider may be null in it.
TkxPassServices page_pass_services(const TkxPageServices& e) {
  TkxPassServices services;
  services.provider = e.provider;
  services.models = &e.models;
  services.session = &e.writable_session();
  services.reading = e.reading;
  return services;
}

bool page_top_chosen_before(const TkxPageServices& e, const TkxCandidateList& page) {
  if (!e.provider || page.empty() || !page.front().is_complete()) return false;
  const std::u16string text = trim(page.front().text);
  // The key is that of the last lookup and not the composition text, so the answer belongs to the
  // lookup that filled the page.
  const std::u16string query = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  if (text.empty() || query.empty()) return false;
  if (chosen_before(*e.provider, page_pass_left_context(e), query, text)) return true;
  // Without a bonus for this key, the choice learned for a long key of the same length is
  // compared. The text is known not to be empty, so an empty answer cannot match it.
  return learned_long_key_choice(e, e.count_text_units(text)) == text;
}

bool apply_char_lm_short_rerank(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                                const std::u16string& left_context, const std::u16string& query, std::int32_t page_size,
                                const TkxShortRerankModels* models) {
  if (!e.models.m_char_lm_short_enabled || !e.models.m_char_lm) return false;
  const bool no_context = trim_view(left_context).empty();
  if (no_context && is_long_ablated(las_short_empty_context)) return false;
  // Rows and sources are parallel lists and must have equal length, or the indexes below would
  // pair a row with another row's source. A top row from the user source is left in place.
  if (page.size() < 2 || page.size() != sources.size() || page.front().source == cs_user) return false;
  if (!fixed_top_text(query, e.last_lookup.m_last_lookup_syllable_count, e.mode.dictionary_variant).empty())
    return false;
  if (!e.provider) return false;
  TkxDictionaryProvider& provider = *e.provider;
  if (page.front().is_complete() && chosen_before(provider, left_context, query, trim(page.front().text))) return false;

  std::vector<TkxCharLmShortCandidate> collected;
  // At most eight rows are gathered, in page order. Single characters, incomplete rows and
  // repeated texts are passed over, and so is a composed text that is neither a base nor a user
  // entry of the key.
  for (std::size_t p = 0; p < page.size() && collected.size() < 8; ++p) {
    const TkxCandidate& c = page[p];
    const std::u16string t = trim(c.text);
    if (t.empty() || !c.is_complete() || e.count_text_units(t) <= 1) continue;
    if (!provider.is_base_entry(query, t) && !provider.is_user_entry(query, t)) continue;
    if (std::any_of(collected.begin(), collected.end(), [&](const TkxCharLmShortCandidate& s) { return s.text == t; }))
      continue;
    TkxCharLmShortCandidate s;
    s.text = t;
    // The page position is kept because skipped rows make it differ from the index in the
    // collected list: rows 0, 2 and 5 become indexes 0, 1 and 2.
    s.position = static_cast<std::int32_t>(p);
    s.dict_weight = c.dict_weight;
    s.has_dict_weight = c.has_dict_weight;
    s.display_score = c.score;
    s.user = c.source == cs_user;
    s.word_frequency = provider.get_word_frequency_score(t);
    collected.push_back(std::move(s));
  }
  // Index 0 must stand for the row now on top. Otherwise a chosen index above 0 would not mean
  // that the model wants to replace that row.
  if (collected.size() < 2 || collected.front().position != 0) return false;

  std::int32_t chosen = 0, second = -1;
  const bool decided =
      models ? choose_short_candidate_with_char_lm(e.models.m_char_lm, left_context, collected, models->context,
                                                   models->with_context, models->detail, chosen, second)
             : choose_short_candidate_with_char_lm(e.models.m_char_lm, left_context, collected, chosen, second);
  // An index of 0 confirms the present top and needs no move. The range check guards the lookups
  // in the collected list.
  if (!decided || chosen <= 0 || static_cast<std::size_t>(chosen) >= collected.size()) return false;
  const TkxCharLmShortCandidate& top = collected.front();
  const TkxCharLmShortCandidate& pick = collected[static_cast<std::size_t>(chosen)];
  // With no left context the model has less to go on, so word frequency may hold the top. A top at
  // 450 stays over a pick at 350, since the gap is 100, but not over one at 351 by this test
  // alone. The difference is taken in 64 bits so that it cannot overflow.
  if (no_context) {
    if (static_cast<std::int64_t>(top.word_frequency) - pick.word_frequency >= 100) return false;
    if (top.has_dict_weight &&
        keep_short_top_by_conversation_frequency(
            top.dict_weight, pick.has_dict_weight ? pick.dict_weight : 0, top.word_frequency, pick.word_frequency,
            provider.get_conversation_frequency_score(top.text), provider.get_conversation_frequency_score(pick.text)))
      return false;
  }
  // Both rows are copied with their sources before anything moves, because the first placement
  // shifts the page and makes the recorded positions stale.
  const std::size_t pick_at = static_cast<std::size_t>(pick.position);
  const TkxCandidate first_entry = page[pick_at];
  const std::int32_t first_source = sources[pick_at];
  const bool has_second = second > 0 && static_cast<std::size_t>(second) < collected.size();
  TkxCandidate second_entry;
  std::int32_t second_source = -1;
  if (has_second) {
    const std::size_t at = static_cast<std::size_t>(collected[static_cast<std::size_t>(second)].position);
    second_entry = page[at];
    second_source = sources[at];
  }
  // The pick goes to slot 0 first and the runner-up to slot 1 after it; the reverse order would
  // push the runner-up down when the pick is inserted.
  e.place_candidate_on_page_and_pool(page, sources, first_entry, first_source, page_size, 0, 0);
  if (has_second) e.place_candidate_on_page_and_pool(page, sources, second_entry, second_source, page_size, 0, 1);
  return true;
}

bool apply_char_lm_long_top(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                            std::int32_t syllable_count, std::int32_t page_size, const TkxGbdtTables* model,
                            const std::vector<std::u16string>* syllable_keys, const TkxGbdtTables* gate) {
  const TkxLongSearchRuntime& pool_state = e.long_search;
  // The destructor empties the long pool on every way out, early returns included, so the
  // sentences of one key cannot be weighed again for the next.
  struct TEmptyPool {
    const TkxPageServices& e;
    ~TEmptyPool() { e.clear_long_pool(); }
  } empty_pool{e};
  // The pass works only on the first page before the user has moved through the candidates, so
  // that rows do not change place under a selection. A forced top and a user top are left alone as
  // well.
  if (!e.models.m_char_lm_long_enabled || !e.models.m_char_lm || e.paging.m_page_index != 0 ||
      e.paging.m_candidate_navigation_started || e.visible.m_has_forced_visible_top_candidate || page.empty() ||
      page.size() != sources.size() || page.front().source == cs_user || pool_state.m_char_lm_long_pool.empty())
    return false;
  // A sentence the user chose for this key stays on top: the model's pick
  // must not bury what was learned.
  if (page_top_chosen_before(e, page)) return false;
  // Works on a copy, so that the indexes found below and the entries handed to the placement do
  // not depend on the live pool.
  const TkxCandidateList pool = pool_state.m_char_lm_long_pool;
  std::vector<TkxCharLmLongCandidate> candidates;
  candidates.reserve(pool.size());
  // Ranks and evidence are matched to the pool by index and may be shorter than it. A missing rank
  // becomes 0, and missing evidence is marked as absent instead of being read past the end.
  for (std::size_t i = 0; i < pool.size(); ++i) {
    TkxCharLmLongCandidate c;
    c.text = pool[i].text;
    c.rank = i < pool_state.m_char_lm_long_pool_ranks.size() ? pool_state.m_char_lm_long_pool_ranks[i] : 0;
    c.has_evidence = i < pool_state.m_char_lm_long_pool_evidence.size();
    if (c.has_evidence) c.evidence = pool_state.m_char_lm_long_pool_evidence[i];
    candidates.push_back(std::move(c));
  }
  TkxDictionaryProvider* provider = e.provider;
  const auto frequency_of = [provider](const std::u16string& text) {
    return provider ? provider->get_word_frequency_score(text) : 0;
  };
  // The chooser answers with texts, not indexes, so each one has to be found in the pool again
  // before it can be placed. It is given an empty left context, and the built-in tables when no
  // model is passed.
  std::u16string best, second;
  TkxLongChoiceOverrule overrule;
  if (!choose_long_candidate_with_char_lm(e.models.m_char_lm, u"", candidates, page.front().text, syllable_count, best,
                                          second, frequency_of, model ? *model : kx_long_choice_tables, &overrule))
    return false;
  bool changed = false;
  const std::u16string top_text = trim(page.front().text);
  // The model learnt its text's words: where the dictionary's words speak
  // clearly for the top, or the gate finds the model's evidence too weak to
  // overrule it, the pick is shown second instead.
  const auto keeps_top = [&] {
    // Word evidence can be weighed only with a provider, the syllable keys and a complete top; if
    // one is missing, the decision is left to the gate.
    if (provider && syllable_keys && page.front().is_complete() &&
        word_evidence_keeps_incumbent(*provider, *syllable_keys, top_text, best,
                                      &e.lookup_memos().m_lookup_span_words_cache))
      return true;
    // The gate is asked only when the chooser marked its answer as an overrule. A score below 0
    // keeps the top, while exactly 0 lets the pick through.
    if (!overrule.differs) return false;
    const TkxModelTraceLabel label(best, static_cast<std::int32_t>(overrule.features[9]), top_text);
    return score_long_choice_gate(overrule.features, gate ? *gate : kx_long_choice_gate_tables) < 0.0;
  };
  // The top stays and the pick is offered in slot 1. If it is there already, or the pool has no
  // complete entry for it, the page is unchanged and the result is false. The chooser's runner-up
  // is not used on this way out.
  if (best != top_text && keeps_top()) {
    const bool already = page.size() > 1 && page[1].is_complete() && trim(page[1].text) == best;
    const std::int32_t at = already ? -1 : find_complete_pool_entry(pool, best);
    if (at < 0) return false;
    e.place_candidate_on_page_and_pool(page, sources, pool[static_cast<std::size_t>(at)], -1, page_size, syllable_count,
                                       1);
    return true;
  }
  if (best != top_text) {
    const std::int32_t at = find_complete_pool_entry(pool, best);
    if (at < 0) return false;
    e.place_candidate_on_page_and_pool(page, sources, pool[static_cast<std::size_t>(at)], -1, page_size, syllable_count,
                                       0);
    changed = true;
  }
  // This also runs when the pick was already on top, so the pass can change slot 1 alone. Slot 1
  // is read after the first placement, which may have moved the runner-up, and a runner-up that
  // the pool lacks is simply skipped.
  if (!second.empty() && second != best && !is_long_ablated(las_second_slot_choice)) {
    const bool already = page.size() > 1 && page[1].is_complete() && trim(page[1].text) == second;
    const std::int32_t at = already ? -1 : find_complete_pool_entry(pool, second);
    if (at >= 0) {
      e.place_candidate_on_page_and_pool(page, sources, pool[static_cast<std::size_t>(at)], -1, page_size,
                                         syllable_count, 1);
      changed = true;
    }
  }
  return changed;
}

bool promote_mixed_abbreviation_words(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                                      std::int32_t page_size) {
  // An apostrophe, shuangpin input or active fuzzy rules each stop the pass before the key is read
  // as a mixed abbreviation. An empty page is allowed, as long as its sources are empty too.
  if (!e.provider || e.paging.m_page_index != 0 || e.paging.m_candidate_navigation_started ||
      e.visible.m_has_forced_visible_top_candidate || page.size() != sources.size() ||
      e.composition.m_composition_text.find(u'\'') != std::u16string::npos || e.shuangpin_active() ||
      display_fuzzy_rules_active(e))
    return false;
  const std::u16string key = normalize_lookup_key(e.composition.m_composition_text);
  // A key that reads as full pinyin has nothing abbreviated to expand.
  if (key.empty() || e.is_full_pinyin_key(key)) return false;
  TkxCandidateList words;
  if (!e.provider->lookup_mixed_abbreviation_words(key, words)) return false;
  const std::size_t n = std::min<std::size_t>(words.size(), 5);
  if (n == 0) return false;
  const bool top_complete = !page.empty() && page.front().is_complete();
  const std::u16string top_text = page.empty() ? std::u16string() : trim(page.front().text);
  // A complete top from the user gives way only if its text is among the words considered, where
  // the promotion can carry it along.
  if (top_complete && page.front().source == cs_user &&
      std::none_of(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(n),
                   [&](const TkxCandidate& w) { return trim(w.text) == top_text; }))
    return false;
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // A user word at the head of the list is not put to the model. Otherwise the model may lift one
  // word to the front while the others keep their order: with four words and b = 2, the order 0,
  // 1, 2, 3 becomes 2, 0, 1, 3.
  if (n >= 2 && words.front().source != cs_user && e.models.m_char_lm && e.models.m_char_lm_short_enabled) {
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < n; ++i) texts.push_back(words[i].text);
    std::int32_t b = 0;
    if (pick_best_text_with_char_lm(e.models.m_char_lm, page_pass_left_context(e), texts, b) && b > 0 &&
        static_cast<std::size_t>(b) < n) {
      order.erase(order.begin() + b);
      order.insert(order.begin(), static_cast<std::size_t>(b));
    }
  }
  const TkxCandidate& lead = words[order.front()];
  // If the leading word is on top already the page is left whole, even when the words after it
  // would have come in another order.
  if (top_complete && top_text == trim(lead.text)) return false;
  const std::int32_t units = count_char_lm_units(trim(lead.text));
  // From six units on, only the leading word is placed, with its length passed to the placement;
  // shorter words are brought up as a group.
  if (units >= 6) {
    e.place_candidate_on_page_and_pool(page, sources, lead, -1, page_size, units, 0);
  } else {
    // Each word is inserted at slot 0 and pushes the earlier ones down, so the loop runs
    // backwards: for the order 2, 0, 1 it places 1, then 0, then 2, and the page reads 2, 0, 1.
    for (std::size_t i = n; i-- > 0;)
      e.place_candidate_on_page_and_pool(page, sources, words[order[i]], -1, page_size, 0, 0);
  }
  return true;
}

bool apply_single_char_lm_order(const TkxPageServices& e, TkxSingleCharLmMemo& memo, const std::u16string& left_context,
                                const std::u16string& query) {
  TkxCandidateList& list = e.ranked_list();
  if (!e.models.m_char_lm_short_enabled || !e.models.m_char_lm || !e.provider) return false;
  const std::u16string context = trim(left_context);
  // Without left context there is nothing for the next character to follow. The query must be a
  // single pinyin syllable, as the scores compare one character with another.
  if (context.empty() || list.size() < 2 || display_fuzzy_rules_active(e) || list.front().source == cs_user ||
      !is_pinyin_syllable(ascii_lower(query)))
    return false;
  TkxDictionaryProvider& provider = *e.provider;
  if (list.front().is_complete() && chosen_before(provider, left_context, query, trim(list.front().text))) return false;

  // The characters in list order, with each one's position.
  const bool traditional = e.mode.traditional_script();
  std::vector<std::size_t> positions;
  std::vector<std::u16string> chars;
  std::vector<std::u16string> model_forms;  // traditional: of the first 16
  // Simplified mode stops after 16 characters. Traditional mode looks on until it has 64, but past
  // the first 16 it takes only script variants of those, so that related forms are ordered
  // together.
  for (std::size_t i = 0; i < list.size() && chars.size() < 64; ++i) {
    if (!traditional && chars.size() >= 16) break;
    const TkxCandidate& c = list[i];
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || t.empty() || count_char_lm_units(t) != 1) continue;
    if (traditional) {
      if (chars.size() < 16) {
        model_forms.push_back(models::traditional_to_simplified_for_lm(t));
      } else {
        // The variant test takes one UTF-16 unit from each side, so a character stored as a
        // surrogate pair cannot be compared and is left where it is.
        if (t.size() != 1) continue;
        const std::u16string form = models::traditional_to_simplified_for_lm(t);
        // A later character joins only if it has the same simplified form as one of the first 16
        // and the two are a known variant pair; a shared form alone is not enough.
        bool listed = false;
        for (std::size_t k = 0; k < 16 && !listed; ++k)
          listed = chars[k].size() == 1 && model_forms[k] == form && models::is_script_variant_pair(t[0], chars[k][0]);
        if (!listed) continue;
      }
    }
    positions.push_back(i);
    chars.push_back(t);
  }
  if (chars.size() < 2) return false;

  // The scores of the same context, key and characters are reused, in
  // whatever order the characters come back.
  const std::u16string cache_key = left_context + u'\u0001' + query;
  std::vector<float> query_logp;
  if (memo.m_single_char_lm_key == cache_key && memo.m_single_char_lm_texts.size() == chars.size() &&
      memo.m_single_char_lm_logp.size() == chars.size()) {
    const TkxStringArray& cached = memo.m_single_char_lm_texts;
    // Scores are found by character and not by position, since the list may return in another
    // order. One character without a cached score breaks the loop, the sizes then differ, and the
    // whole set is scored anew.
    for (const std::u16string& ch : chars) {
      const auto it = std::find(cached.begin(), cached.end(), ch);
      if (it == cached.end()) break;
      query_logp.push_back(memo.m_single_char_lm_logp[static_cast<std::size_t>(it - cached.begin())]);
    }
    if (query_logp.size() != chars.size()) query_logp.clear();
  }
  if (query_logp.empty()) {
    auto query_model = query_char_lm<IkxCharLmQuery>(e.models.m_char_lm);
    if (!query_model) return false;
    // The context's last character is the text whose next character is asked.
    const std::size_t cut = context.size() - char_units_before(context, context.size());
    const std::u16string head = context.substr(0, cut);
    const std::vector<std::u16string> texts{context.substr(cut)};
    std::vector<float> logp;
    const std::int32_t count = static_cast<std::int32_t>(chars.size());
    const std::int32_t scored =
        query_model->score_texts_query(head, texts, 1, 128, {0}, chars, count, logp, query_logp);
    // A failed or partial scoring returns before the memo is written, so the memo keeps its
    // earlier and still consistent set of key, texts and scores.
    if (scored < 1 || query_logp.size() != chars.size()) return false;
    memo.m_single_char_lm_key = cache_key;
    memo.m_single_char_lm_texts = chars;
    memo.m_single_char_lm_logp = query_logp;
  }

  std::vector<double> score(chars.size());
  for (std::size_t k = 0; k < chars.size(); ++k) {
    // An extremely low score is replaced by -40. At the original size the dictionary part would
    // vanish in rounding, and such characters could no longer be told apart by weight. A weight of
    // 500 adds about 2.88 to the score.
    double s = query_logp[k] <= -5e29f ? -40.0 : static_cast<double>(query_logp[k]);
    const TkxCandidate& c = list[positions[k]];
    if (c.has_dict_weight) s += c.dict_weight * 0.0057565;
    score[k] = s;
  }
  std::vector<std::size_t> order;
  std::vector<bool> taken(chars.size(), false);
  // Repeatedly takes the best character left. The strict comparison keeps the earlier one on a
  // tie, so equal scores do not change the list; with at most 64 characters the quadratic cost
  // stays small.
  for (std::size_t round = 0; round < chars.size(); ++round) {
    std::size_t best = chars.size();
    for (std::size_t k = 0; k < chars.size(); ++k)
      if (!taken[k] && (best == chars.size() || score[k] > score[best])) best = k;
    taken[best] = true;
    order.push_back(best);
  }
  TkxStringArray& paths = e.ranked_paths();
  // The rows are copied out before any is written back, as the source and target slots overlap.
  // Only the collected slots are refilled: with positions 0, 2, 3 and the order 2, 0, 1, row 3
  // goes to 0, row 0 to 2 and row 2 to 3, while row 1 stays.
  TkxCandidateList moved;
  TkxStringArray moved_paths;
  for (std::size_t k : order) {
    moved.push_back(list[positions[k]]);
    // The path list may be shorter than the candidate list. A missing path is carried as an empty
    // one, and paths are written back only to slots that exist, so the list does not grow.
    moved_paths.push_back(positions[k] < paths.size() ? paths[positions[k]] : std::u16string());
  }
  for (std::size_t k = 0; k < positions.size(); ++k) {
    list[positions[k]] = std::move(moved[k]);
    if (positions[k] < paths.size()) paths[positions[k]] = std::move(moved_paths[k]);
  }
  // True means that the characters were scored and written back, even if their order came out as
  // before.
  return true;
}

}  // namespace kx
