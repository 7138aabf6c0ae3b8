// The candidate refresh driver: the one place where the candidate list is
// recomputed after the composition changed. It picks one road (quick-input
// page, Wubi page, the pinyin lookup with its enrichments, the Wubi additions
// alone, or a literal candidate), then settles the raw English candidate and
// the one-key completion.
#include <algorithm>

#include "common/kx_long_ablation.h"
#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_deferred_page.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_one_key_completion.h"
#include "engine/core/kx_engine_quick_input.h"
#include "engine/core/kx_engine_refresh.h"

#include "engine/core/kx_engine_pipeline_intf.h"
#include "engine/core/kx_engine_wubi.h"
#include "input/kx_pinyin_parser.h"
#include "platform/kx_clock.h"
#include "input/kx_wubi_input.h"

namespace kx {
namespace {

// The comparison in finish_refresh_after_page is strict: 249 ms still gets a one-key completion,
// 250 ms does not.
constexpr std::uint64_t kSlowKeystrokeMs = 250;

// An empty text passes too, so a caller that needs letters must test the length itself.
bool letters_a_to_z(std::u16string_view text) {
  for (char16_t c : text)
    if (!is_ascii_lower(c)) return false;
  return true;
}

// Decides whether refresh_candidates drops the lookup state before it looks the key up. It holds
// only for a composition built incrementally, with nothing confirmed yet, whose key is full pinyin
// of at least six syllables; the ablation switch turns it off altogether.
bool decode_as_whole(TkxEngineState& e) {
  if (!e.composition.m_composition_built_incrementally || is_long_ablated(las_keystroke_whole_decode) ||
      !e.confirmed.m_confirmed_text.empty() || !e.confirmed.m_confirmed_segments.empty())
    return false;
  // Apostrophes typed where the letters split anyway change nothing: such a
  // key is decoded as a whole like the same letters typed without them.
  const std::u16string& typed = e.composition.m_composition_text;
  const std::u16string key = apostrophes_confirm_standard_split(e, typed) ? normalize_lookup_key(typed) : typed;
  return is_full_pinyin_key(e, key) && count_key_syllables(e, key, false) >= 6;
}

bool starts_with_i_or_v(const std::u16string& text) {
  if (text.empty()) return false;
  const char16_t first = ascii_lower_char(text.front());
  return first == u'i' || first == u'v';
}

// The lookup's fallback row: the composition as typed, offered because no
// source found anything for the key.
bool is_typed_text_row(const TkxEngineState& e, const TkxCandidate& c) {
  // A rule row that carries a dictionary weight counts as a real result, even if its text equals
  // the typed one.
  if (c.source != cs_rule || c.has_dict_weight) return false;
  const std::u16string text = trim(c.text);
  return same_text_ascii_ci(text, e.composition.m_composition_display_text) ||
         same_text_ascii_ci(text, e.composition.m_composition_text);
}

// A page that shows nothing the lookup found: empty, or only the typed text
// that the lookup's fallback offers in place of a result.
bool page_found_nothing(const TkxEngineState& e, const TkxCandidateList& page) {
  // all_of is true for an empty range, which is how the empty page gets counted here.
  return std::all_of(page.begin(), page.end(), [&](const TkxCandidate& c) { return is_typed_text_row(e, c); });
}

// A dotted number-like composition that nothing else can read stays as typed.
bool install_literal_candidate(TkxEngineState& e) {
  const std::u16string& display = e.composition.m_composition_display_text;
  if (!starts_with_i_or_v(display) || display.find(u'.') == std::u16string::npos) return false;
  // The page is requested last, after the cheap tests on the text have ruled out ordinary
  // compositions.
  if (!page_found_nothing(e, get_candidates(e))) return false;
  e.m_quick_input.kind = qik_literal;
  TkxCandidate literal;
  literal.text = display;
  literal.source = cs_quick_input;
  e.candidates.m_candidates = {literal};
  // The visible pool and its source indices must describe the same one-row list: index 0 points at
  // the literal. Left as they were, they would still refer to the rows just replaced.
  e.visible.m_long_visible_candidate_pool_cache = e.candidates.m_candidates;
  e.visible.m_long_visible_candidate_pool_source_indices_cache = {0};
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
  // finish_refresh_after_page returns right after a literal is installed and never reaches the
  // completion step, so an earlier completion has to be dropped here.
  e.completion.clear();
  return true;
}

}  // namespace

// The list is emptied before any test, so every early return leaves no readings of a previous key
// behind.
void lookup_whole_key_readings(TkxEngineState& e) {
  e.candidates.m_whole_key_readings.clear();
  if (e.settings.m_config.pinyin_input_scheme != pis_full_pinyin || !e.dictionary.m_dictionary ||
      !e.confirmed.m_confirmed_text.empty())
    return;
  const std::u16string key = ascii_lower(e.composition.m_composition_text);
  if (key.size() < 2 || key.size() > 3 || is_pinyin_syllable(key) || !letters_a_to_z(key)) return;
  // When the lookup reports failure, whatever it may have put in the list is discarded.
  if (!e.dictionary.m_dictionary->lookup_key_single_chars(key, e.candidates.m_whole_key_readings))
    e.candidates.m_whole_key_readings.clear();
}

// Appends single characters for the head of a split and keeps the tail as the row's comment,
// meaning still to be read. It needs the finished candidate list, for its scores and its
// duplicates, and adds nothing to an empty one. For "xian" the split is "xi" + "an".
void add_split_syllable_partials(TkxEngineState& e) {
  e.candidates.m_split_syllable_partials.clear();
  if (!composition_is_single_full_syllable(e) || !e.dictionary.m_dictionary || !e.confirmed.m_confirmed_text.empty() ||
      e.candidates.m_candidates.empty())
    return;
  const std::u16string key = ascii_lower(e.composition.m_composition_text);
  std::vector<std::size_t> splits;
  for (std::size_t i = 1; i < key.size(); ++i) {
    const std::u16string head = key.substr(0, i);
    const std::u16string tail = key.substr(i);
    // Both halves need a vowel letter, so "xia" + "n" is refused whatever the syllable test says
    // about a bare "n".
    if (has_vowel_letter(head) && has_vowel_letter(tail) && is_pinyin_syllable(head) && is_pinyin_syllable(tail))
      splits.push_back(i);
  }
  if (splits.empty()) return;

  const std::size_t limit = static_cast<std::size_t>(raw_candidate_lookup_limit(e));
  std::int32_t floor = e.candidates.m_candidates.front().score;
  TkxStringMap<bool> present;
  for (const TkxCandidate& c : e.candidates.m_candidates) {
    floor = std::min(floor, c.score);
    // Text and comment together identify a row, so the same character may appear once as a whole
    // reading and again with a remaining tail. The U+0001 between them keeps the two parts from
    // running together.
    present[trim(c.text) + u'\u0001' + trim(c.comment)] = true;
  }
  for (std::size_t i : splits) {
    const std::u16string head = key.substr(0, i);
    const std::u16string tail = key.substr(i);
    TkxCandidateList results;
    e.dictionary.m_dictionary->lookup_exact_full_pinyin(head, results);
    for (TkxCandidate result : results) {
      // The limit covers the whole list, lookup rows included, and reaching it ends the remaining
      // splits as well.
      if (e.candidates.m_candidates.size() >= limit) return;
      result.text = trim(result.text);
      if (!trim_view(result.comment).empty() || count_text_units(e, result.text) != 1) continue;
      const std::u16string partial_key = result.text + u'\u0001' + tail;
      if (present.count(partial_key) != 0) continue;
      present[partial_key] = true;
      // The same text-and-tail key is recorded here, which lets these rows be told apart from the
      // lookup's own partials.
      e.candidates.m_split_syllable_partials[partial_key] = true;
      result.comment = tail;
      // Below every lookup result, in split and provider order.
      floor = floor == kx_no_score ? floor : floor - 1;
      // With a lowest lookup score of 100 the added rows get 99, 98 and so on. A floor equal to
      // kx_no_score is not lowered further, so the rows after it share that score.
      result.score = floor;
      e.candidates.m_candidates.push_back(std::move(result));
    }
  }
}

// Keeps at most one word, the best over all splits, in its own fields together with the key it was
// found for; the candidate list is not touched.
void find_split_syllable_word(TkxEngineState& e) {
  e.candidates.m_split_syllable_word.clear();
  e.candidates.m_split_syllable_word_key.clear();
  if (!composition_is_single_full_syllable(e) || !e.dictionary.m_dictionary || !e.confirmed.m_confirmed_text.empty())
    return;
  const std::u16string key = ascii_lower(e.composition.m_composition_text);

  auto has_reading = [&](const std::u16string& character, const std::u16string& reading) {
    for (const std::u16string& r : e.dictionary.m_dictionary->get_single_char_readings(character))
      if (same_text_ascii_ci(r, reading)) return true;
    return false;
  };

  bool found = false;
  TkxCandidate best;
  std::int32_t best_frequency = 0;
  for (std::size_t i = 1; i < key.size(); ++i) {
    const std::u16string head = key.substr(0, i);
    const std::u16string tail = key.substr(i);
    // The loop stops before key.size(), so the tail has at least one letter. Testing it for a, e
    // or o is stricter than the vowel test in add_split_syllable_partials, which accepts a vowel
    // anywhere in the tail.
    const char16_t first = tail.front();
    if ((first != u'a' && first != u'e' && first != u'o') || !has_vowel_letter(head) || !is_pinyin_syllable(head) ||
        !is_pinyin_syllable(tail))
      continue;
    TkxCandidateList results;
    // The apostrophe fixes the boundary: "xian" is looked up as "xi'an", not as one syllable.
    e.dictionary.m_dictionary->lookup(head + u"'" + tail, results);
    for (const TkxCandidate& result : results) {
      if (!trim_view(result.comment).empty()) continue;
      const std::u16string text = trim(result.text);
      const TkxStringArray units = split_text_units(e, text);
      if (units.size() != 2) continue;
      // The higher of the two frequencies counts, so a word with 150 and 230 passes the minimum of
      // 200 below.
      const std::int32_t frequency = std::max(e.dictionary.m_dictionary->get_word_frequency_score(text),
                                              e.dictionary.m_dictionary->get_conversation_frequency_score(text));
      if (frequency < 200 || !has_reading(units[0], head) || !has_reading(units[1], tail)) continue;
      // Frequency decides first, then the lookup score. On a full tie the earlier find stays,
      // which favours the shorter head.
      if (!found || frequency > best_frequency || (frequency == best_frequency && result.score > best.score)) {
        found = true;
        best = result;
        best.text = text;
        best_frequency = frequency;
      }
    }
  }
  if (!found) return;
  e.candidates.m_split_syllable_word = {best};
  e.candidates.m_split_syllable_word_key = key;
}

void refresh_candidates(TkxEngineState& e) {
  // A new refresh supersedes a page still waiting for its models.
  forget_deferred_page(e);
  e.raw_input.m_raw_input_candidate.clear();
  e.raw_input.m_raw_input_debug.clear();
  e.raw_input.m_raw_input_selected = false;

  // The order sets the priority: Wubi is tried only when quick input declines. Either one ends the
  // refresh before the pinyin lookup, without the raw English arbitration or the one-key
  // completion.
  if (refresh_quick_input_candidates(e) || refresh_wubi_candidates(e)) {
    set_raw_input_selected(e, false);
    try_custom_phrase_completion(e);
    return;
  }

  const std::uint64_t start = current_clock().now_ms();

  e.composition.m_composition_decoded_as_whole = decode_as_whole(e);
  // Clearing comes before build_candidates, so a key decoded as a whole does not build on state
  // left by the shorter keys typed before it.
  if (e.composition.m_composition_decoded_as_whole) clear_lookup_state(e);

  // Raised before the pipeline runs, so the whole lookup works under the new number.
  ++e.candidates.m_lookup_generation;
  e.pipeline->build_candidates(e);
  lookup_whole_key_readings(e);
  add_split_syllable_partials(e);
  find_split_syllable_word(e);

  // Wubi rows fill the page alone only when the pinyin lookup left no candidates; the additions go
  // first and the followers after them.
  if ((!e.wubi.m_wubi_additions.empty() || !e.wubi.m_wubi_followers.empty()) && e.candidates.m_candidates.empty()) {
    TkxCandidateList page = e.wubi.m_wubi_additions;
    page.insert(page.end(), e.wubi.m_wubi_followers.begin(), e.wubi.m_wubi_followers.end());
    install_wubi_page(e, page);
    set_raw_input_selected(e, false);
    try_custom_phrase_completion(e);
    return;
  }

  if (deferred_page_possible(e)) {
    // The first page is assembled here, so that a page finished later runs
    // on from the same place (finish_refresh_after_page).
    TkxDeferredPageState& d = e.deferred_page;
    d.m_refresh_start_ms = start;
    d.m_open = true;
    // The destructor resets m_open on every way out of this block, exceptions included, and before
    // finish_refresh_after_page runs.
    struct TkxClose {
      TkxDeferredPageState& d;
      ~TkxClose() { d.m_open = false; }
    } close{d};
    get_candidates(e);
  }
  finish_refresh_after_page(e, start);
}

// The steps run in order of precedence: an installed literal ends the refresh, then a custom
// phrase does, and only then is the one-key completion considered.
void finish_refresh_after_page(TkxEngineState& e, std::uint64_t start) {
  arbitrate_raw_input_candidate(e);
  if (install_literal_candidate(e)) return;

  if (try_custom_phrase_completion(e)) return;
  // The time limit applies only to production mode with an incrementally built composition;
  // otherwise the completion is refreshed however long the lookup took.
  if (e.search_budget.m_search_budget_mode != sbm_production || !e.composition.m_composition_built_incrementally) {
    refresh_one_key_completion(e);
    return;
  }
  // A slow keystroke gets no completion rather than a slower one.
  const std::uint64_t now = current_clock().now_ms();
  // The values are unsigned, so a clock that stepped back would wrap to a huge time. With start
  // 1000 and now 990 the result is 0, and the keystroke counts as fast.
  const std::uint64_t elapsed = now >= start ? now - start : 0;
  if (elapsed < kSlowKeystrokeMs)
    refresh_one_key_completion(e);
  else
    e.completion.clear();
}

}  // namespace kx
