/*
 * Decides whether another reading of the whole key should lead the candidate page, in separate
 * steps for short keys, long keys and word sentences. A step first tests the page and composition
 * state and returns false, leaving the page as it was, when it does not apply. It then normalizes
 * the syllables, lets a choose function weigh the dictionary's evidence, and puts the winner on
 * the page before filling placed. The page and its sources run in parallel, so a size mismatch
 * ends a step early. The steps share one cache of span words, and the two for longer keys also use
 * the character model when it is ready.
 */
#include "engine/roads/kx_roads_word_reading.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_fixed_top_policy.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/models/kx_char_lm.h"
#include "engine/page/kx_page_char_lm.h"
#include "engine/page/kx_page_word_reading.h"
#include "engine/page/kx_page_word_sentence.h"
#include "engine/roads/kx_roads_pass_states.h"
#include "engine/roads/kx_roads_services.h"

namespace kx {
namespace {

// The character model's log-likelihood of each sentence less that of the
// top, after the left context, in one call; false when the model could not
// score them all.
bool char_lm_sentence_gains(TkxEngineState& e, const std::u16string& top, const std::vector<std::u16string>& sentences,
                            std::vector<double>& gains) {
  // Cleared before scoring, so a false return leaves gains empty instead of holding an earlier
  // call's values.
  gains.clear();
  std::vector<std::u16string> texts;
  texts.reserve(sentences.size() + 1);
  // The top takes index 0, so sentences[i] is scored as texts[i + 1] and its gain lands back at
  // gains[i].
  texts.push_back(top);
  texts.insert(texts.end(), sentences.begin(), sentences.end());
  const std::int32_t n = static_cast<std::int32_t>(texts.size());
  std::vector<float> logp;
  // A partial result is refused as a whole: with a score absent, the gains would no longer line up
  // with the sentences.
  if (e.models.m_char_lm->score_texts(page_pass_left_context(e.left_context), texts, n, 0, logp) != n ||
      logp.size() != texts.size())
    return false;
  // Scores of -20, -17.5 and -23 give gains of 2.5 and -3: a positive gain means the model finds
  // the sentence likelier than the top.
  for (std::size_t i = 1; i < texts.size(); ++i)
    gains.push_back(static_cast<double>(logp[i]) - static_cast<double>(logp[0]));
  return true;
}

}  // namespace

bool place_short_word_reading(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources,
                              const std::u16string& key, const TkxPinyinParseResult& syllables, std::int32_t page_size,
                              TkxPlacedWord& placed) {
  const std::int32_t n = static_cast<std::int32_t>(syllables.size());
  // The dictionary pointer is tested here because it is dereferenced further down without another
  // check.
  if (e.paging.m_page_index != 0 || e.paging.m_candidate_navigation_started || n < 3 || n > 4 || page.empty() ||
      page.size() != sources.size() || !e.dictionary.m_dictionary || !e.confirmed.m_confirmed_text.empty() ||
      display_fuzzy_rules_active(ranking_services_of(e)) || typed_with_apostrophe(ranking_services_of(e)))
    return false;
  // A whole reading the lookup keeps visible stays; a forced head does not.
  if (is_forced_visible_top_current(ranking_services_of(e)) && e.visible.m_forced_visible_top_candidate.is_complete())
    return false;
  TkxWordReadingFacts facts;
  facts.key = normalize_lookup_key(key);
  if (facts.key.empty() || !is_full_pinyin_key(e, facts.key) ||
      !fixed_top_text(facts.key, n, e.settings.m_config.dictionary_variant).empty())
    return false;
  // The syllables go through the same normalization as the whole key, so that both sides of the
  // facts are spelt alike.
  for (const TkxPinyinSyllable& s : syllables) facts.syllable_keys.push_back(normalize_lookup_key(s.text));
  const TkxCandidate& top = page.front();
  const std::u16string top_text = trim(top.text);
  // Only a complete top with one character per syllable is handed over as a rival to beat. A
  // shorter or incomplete top leaves full_top_text unset, and the choice then runs without a
  // sentence to compare against.
  if (top.is_complete() && !top_text.empty() && count_text_units(e, top_text) == n) {
    if (top.source == cs_user || page_top_chosen_before(page_services_of(e), page)) return false;
    facts.full_top_text = top_text;
  }
  TkxWordReading best;
  if (!choose_short_word_reading(*e.dictionary.m_dictionary, facts, best, &e.lookup_caches.m_lookup_span_words_cache))
    return false;

  // The path goes along with the text, so the word boundaries of the reading are kept; placed
  // reports that path and not the plain text.
  place_complete_text_on_top(e, page, sources, best.text, &best.path, page_size);
  placed = {.placed = true, .reading = best.path};
  return true;
}

bool place_long_word_top(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources, const std::u16string& key,
                         const TkxPinyinParseResult& syllables, std::int32_t page_size, TkxPlacedWord& placed) {
  const std::int32_t n = static_cast<std::int32_t>(syllables.size());
  // A page of one entry is refused as well, since this step only reorders sentences that the page
  // already holds.
  if (e.paging.m_page_index != 0 || e.paging.m_candidate_navigation_started || n < 5 || page.size() < 2 ||
      page.size() != sources.size() || !e.dictionary.m_dictionary || !e.confirmed.m_confirmed_text.empty() ||
      display_fuzzy_rules_active(ranking_services_of(e)) || typed_with_apostrophe(ranking_services_of(e)))
    return false;
  if (is_forced_visible_top_current(ranking_services_of(e)) && e.visible.m_forced_visible_top_candidate.is_complete())
    return false;
  const std::u16string lookup_key = normalize_lookup_key(key);
  if (lookup_key.empty() || !is_full_pinyin_key(e, lookup_key)) return false;
  const TkxCandidate& top = page.front();
  const std::u16string top_text = trim(top.text);
  // These tests match the filter of the loop below, so the top is sure to pass it and to become
  // texts[0].
  if (!top.is_complete() || top.source == cs_user || count_text_units(e, top_text) != n ||
      page_top_chosen_before(page_services_of(e), page))
    return false;
  // The first few full-length sentences of the page, the top first.
  constexpr std::size_t kSentences = 5;
  std::vector<std::u16string> texts;
  // Maps an index in texts back to its page entry: if entries 0, 2 and 3 qualify, at is {0, 2, 3}
  // and a best of 1 means page[2].
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < page.size() && texts.size() < kSentences; ++i) {
    const std::u16string t = trim(page[i].text);
    if (!page[i].is_complete() || page[i].source == cs_user || count_text_units(e, t) != n) continue;
    texts.push_back(t);
    at.push_back(i);
  }
  std::vector<std::u16string> syllable_keys;
  for (const TkxPinyinSyllable& s : syllables) syllable_keys.push_back(normalize_lookup_key(s.text));
  // The margin the winner must clear depends on whether the model is ready, so the flag and the
  // margin have to be passed as a matching pair.
  const bool model = e.models.m_char_lm && e.models.m_char_lm_long_enabled && e.models.m_char_lm->char_lm_ready();
  const std::int32_t best = choose_word_evidence_top(*e.dictionary.m_dictionary, syllable_keys, texts,
                                                     model ? kWordTopMarginWithModel : kWordTopMarginWithoutModel,
                                                     model, &e.lookup_caches.m_lookup_span_words_cache);
  // Index 0 is the top itself, which is already in place; only a positive index moves a sentence.
  if (best <= 0) return false;
  const std::size_t from = at[static_cast<std::size_t>(best)];
  // A copy and not a reference into page, so the text read for placed after the move is still that
  // of the chosen sentence.
  const TkxCandidate top_candidate = page[from];
  place_candidate_on_page_and_pool(e, page, sources, top_candidate, sources[from], page_size, n, 0);
  placed = {.placed = true, .reading = trim(top_candidate.text)};
  return true;
}

bool place_word_sentence_top(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources, const std::u16string& key,
                             const TkxPinyinParseResult& syllables, std::int32_t page_size, TkxPlacedWord& placed) {
  const std::size_t n = syllables.size();
  if (e.paging.m_page_index != 0 || e.paging.m_candidate_navigation_started || n < kWordSentenceMinSyllables ||
      n > kWordSentenceMaxSyllables || page.empty() || page.size() != sources.size() || !e.dictionary.m_dictionary ||
      !e.confirmed.m_confirmed_text.empty() || display_fuzzy_rules_active(ranking_services_of(e)) ||
      typed_with_apostrophe(ranking_services_of(e)))
    return false;
  if (is_forced_visible_top_current(ranking_services_of(e)) && e.visible.m_forced_visible_top_candidate.is_complete())
    return false;
  const std::u16string lookup_key = normalize_lookup_key(key);
  const std::int32_t units = static_cast<std::int32_t>(n);
  if (lookup_key.empty() || !is_full_pinyin_key(e, lookup_key) ||
      !fixed_top_text(lookup_key, units, e.settings.m_config.dictionary_variant).empty())
    return false;
  const TkxCandidate& top = page.front();
  const std::u16string top_text = trim(top.text);
  // Asked before the length of the top is looked at, so a user word or an earlier choice holds its
  // place even when it covers only part of the key.
  if (top.source == cs_user || page_top_chosen_before(page_services_of(e), page)) return false;
  // A top that is no full-length sentence is passed on as empty text.
  const bool full_top = top.is_complete() && !top_text.empty() && count_text_units(e, top_text) == units;
  std::vector<std::u16string> syllable_keys;
  for (const TkxPinyinSyllable& s : syllables) syllable_keys.push_back(normalize_lookup_key(s.text));
  const bool model = e.models.m_char_lm && e.models.m_char_lm_long_enabled && e.models.m_char_lm->char_lm_ready();
  // With the character model, its evidence on the characters of the top
  // and of the sentence is added to the store's n-grams'.
  TkxSentenceTextGain model_gain;
  // Without the model the function stays unset. The lambda holds e by reference, so it must not be
  // kept beyond this call.
  if (model)
    model_gain = [&e](const std::u16string& top_reading, const std::vector<std::u16string>& sentences,
                      std::vector<double>& gains) { return char_lm_sentence_gains(e, top_reading, sentences, gains); };
  TkxWordSentence best;
  TkxWordSentence runner_up;
  bool second = false;
  // The last two outputs are requested only with the model. Without it second stays false and
  // runner_up stays empty, so the code below can only place best on top.
  if (!choose_word_sentence_top(*e.dictionary.m_dictionary, lookup_key, syllable_keys, full_top ? top_text : u"",
                                model ? kWordSentenceMarginWithModel : kWordSentenceMarginWithoutModel, best,
                                &pass_states(e).word_sentence_grams, &e.lookup_caches.m_lookup_span_words_cache,
                                &model_gain, model ? &second : nullptr, model ? &runner_up : nullptr))
    return false;
  if (!second) {
    place_complete_text_on_top(e, page, sources, best.text, &best.path, page_size);
    placed = {.placed = true, .reading = best.path};
    // The model's pick came from below the words' and the n-grams' first
    // sentence: that one goes second, unless the page already shows it there.
    const bool shown_second = page.size() > 1 && page[1].is_complete() && trim(page[1].text) == runner_up.text;
    // The second entry was read after best went on top, so an old top pushed down to second place
    // counts as already shown and is not placed twice.
    if (!runner_up.text.empty() && !shown_second) {
      place_complete_text_at(e, page, sources, runner_up.text, &runner_up.path, page_size, 1);
      placed.runner_up_placed = true;
      placed.runner_up_reading = runner_up.path;
    }
    return true;
  }
  // The model keeps the top against the words and the n-grams: their
  // sentence goes second, unless the page already shows it there.
  if (page.size() > 1 && page[1].is_complete() && trim(page[1].text) == best.text) return false;
  // Position 1 leaves the top untouched; placed.second tells the caller that the reading did not
  // go first.
  place_complete_text_at(e, page, sources, best.text, &best.path, page_size, 1);
  placed = {.placed = true, .reading = best.path, .second = true};
  return true;
}

}  // namespace kx
