// Raw input and English word arbitration. In Chinese mode the typed letters
// may be an English word; after every lookup the arbitration decides whether
// the letters themselves are offered and whether they go ahead of the page.
// The rules settle the clear cases from the English word facts, the Chinese
// readings on the page and what the user chose before; the undecided ones
// are settled by a character-LM comparison of the letters with the readings.
#include <algorithm>
#include <cstdio>
#include <string>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_deferred_page.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_raw_input.h"
#include "input/kx_english_input.h"
#include "input/kx_quick_input.h"

namespace kx {
namespace {

constexpr std::size_t kMaxReadings = 3;
constexpr std::int32_t kLmNodeBudget = 96;
constexpr float kLearnedBonus = 4.0f;
constexpr float kFirstMargin = 2.0f;
constexpr float kShownMargin = -3.0f;

enum class TkxRawOutcome { none, first, shown, model };

struct TkxRawFacts {
  TkxEnglishWordFacts english;
  bool syllable = false;
  bool capital = false;
  bool learned = false;
  bool gate = false;
  bool initials = false;
  bool user = false;
  bool scored = false;
  float lm = 0.0f;
  float margin = 0.0f;
  TkxStringArray readings;
};

const std::u16string& typed_text(const TkxEngineState& e) { return e.composition.shown_text(); }

bool plain_letters(std::u16string_view text) {
  if (text.size() < 2 || text.size() > 32) return false;
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return is_ascii_letter(c); });
}

bool is_initial_letter(char16_t c) {
  return std::u16string_view(u"bcdfghjklmnpqrstwxyz").find(c) != std::u16string_view::npos;
}

// A complete Chinese row: no uncovered pinyin, not a quick-input entry, and a
// text that starts outside ASCII.
bool is_chinese_reading(const TkxCandidate& c) {
  if (!trim_view(c.comment).empty() || c.source == cs_quick_input) return false;
  const std::u16string text = trim(c.text);
  return !text.empty() && text.front() > u'\u007f';
}

void collect_readings(TkxEngineState& e, const std::u16string& lower, TkxRawFacts& f) {
  const TkxCandidateList rows = e.paging.m_page_index == 0 ? get_candidates(e) : e.candidates.m_candidates;
  for (const TkxCandidate& c : rows) {
    if (!is_chinese_reading(c)) continue;
    if (f.readings.empty()) f.user = c.source == cs_user;
    f.readings.push_back(trim(c.text));
    if (f.readings.size() >= kMaxReadings) break;
  }
  if (!f.readings.empty() || !e.dictionary.m_dictionary) return;
  TkxCandidateList words;
  if (e.dictionary.m_dictionary->lookup_mixed_abbreviation_words(lower, words) && !words.empty())
    f.readings.push_back(trim(words.front().text));
}

TkxRawOutcome rule_outcome(const std::u16string& typed, const TkxRawFacts& f, bool sticky_prefix) {
  const TkxEnglishWordFacts& w = f.english;
  if (f.readings.empty()) {
    if (f.capital || f.learned) return TkxRawOutcome::first;
    if (!w.progress) return f.gate || sticky_prefix ? TkxRawOutcome::first : TkxRawOutcome::shown;
    return w.listed && (w.band <= 1 || w.dictionary) && !f.syllable ? TkxRawOutcome::first : TkxRawOutcome::none;
  }
  if (!f.gate) return TkxRawOutcome::none;
  if (f.capital) return TkxRawOutcome::first;
  // The doubled exclamation is what "oo" means far more often than the letters.
  if (typed == u"oo" && f.readings.front() == u"哦哦") return TkxRawOutcome::shown;
  if (f.user && !f.learned) return TkxRawOutcome::none;
  if (f.learned && !w.complete) return TkxRawOutcome::first;
  if (f.syllable && !f.learned) return TkxRawOutcome::none;
  if (f.initials && w.band > 0 && !f.learned) return TkxRawOutcome::none;
  if (w.listed && w.band >= 2 && !w.dictionary && !f.learned) return TkxRawOutcome::none;
  return TkxRawOutcome::model;
}

// Log-probability of the letters minus the best one of the readings, cached
// by the exact texts and left context compared.
void compare_with_model(TkxEngineState& e, const std::u16string& typed, TkxRawFacts& f) {
  if (f.readings.empty() || !e.models.m_char_lm || !e.models.m_char_lm_short_enabled) return;
  try {
    if (!e.models.m_char_lm->char_lm_ready()) return;
    const std::u16string& left = !e.left_context.m_segment_left_context.empty() ? e.left_context.m_segment_left_context
                                 : !e.left_context.m_external_left_context.empty()
                                     ? e.left_context.m_external_left_context
                                     : e.left_context.m_left_context;
    TkxStringArray texts{typed};
    texts.insert(texts.end(), f.readings.begin(), f.readings.end());
    std::u16string key;
    for (const std::u16string& t : texts) key += t + u'\u0000';
    key += left;
    if (key == e.raw_input.m_raw_input_arbitration_key) {
      f.lm = e.raw_input.m_raw_input_arbitration_margin;
      f.scored = true;
      return;
    }
    std::vector<float> logp;
    const std::int32_t n = static_cast<std::int32_t>(texts.size());
    if (e.models.m_char_lm->score_texts(left, texts, n, kLmNodeBudget, logp) != n ||
        logp.size() < static_cast<std::size_t>(n))
      return;
    f.lm = logp[0] - *std::max_element(logp.begin() + 1, logp.begin() + n);
    f.scored = true;
    e.raw_input.m_raw_input_arbitration_key = key;
    e.raw_input.m_raw_input_arbitration_margin = f.lm;
  } catch (...) {
    // A failing model only leaves the comparison unscored.
    f.scored = false;
  }
}

TkxRawOutcome model_outcome(TkxRawFacts& f) {
  f.margin = f.lm + (f.learned ? kLearnedBonus : 0.0f);
  if (f.scored && f.margin >= kFirstMargin) return TkxRawOutcome::first;
  if (f.learned || (f.scored && f.margin >= kShownMargin)) return TkxRawOutcome::shown;
  return TkxRawOutcome::none;
}

std::u16string debug_line(const char* state, const TkxRawFacts& f) {
  const TkxEnglishWordFacts& w = f.english;
  char buffer[512];
  std::snprintf(buffer, sizeof buffer,
                "[english state=%s gate=%d listed=%d band=%d spelled=%d pinyin=%d progress=%d syllable=%d "
                "complete=%d initials=%d learned=%d capital=%d readings=%d user=%d scored=%d lm=%.3f "
                "margin=%.3f dictionary=%d whole=",
                state, f.gate, w.listed, static_cast<int>(w.band), w.spelled, w.pinyin, w.progress, f.syllable,
                w.complete, f.initials, f.learned, f.capital, static_cast<int>(f.readings.size()), f.user, f.scored,
                static_cast<double>(f.lm), static_cast<double>(f.margin), w.dictionary);
  return u16(buffer) + (f.readings.empty() ? std::u16string() : f.readings.front()) + u"]";
}

}  // namespace

void set_raw_input_selected(TkxEngineState& e, bool flag) {
  e.raw_input.m_raw_input_selected = flag;
  e.raw_input.m_raw_input_chosen = flag;
  if (flag)
    e.raw_input.m_raw_input_sticky = ascii_lower(typed_text(e));
  else
    e.raw_input.m_raw_input_sticky.clear();
}

void choose_raw_input(TkxEngineState& e, bool first) {
  e.raw_input.m_raw_input_candidate = typed_text(e);
  e.raw_input.m_raw_input_selected = first && e.paging.m_page_index == 0;
}

void arbitrate_raw_input(TkxEngineState& e, bool english_trace) {
  const std::u16string previous_sticky = e.raw_input.m_raw_input_sticky;
  const bool previously_chosen = e.raw_input.m_raw_input_chosen;
  e.raw_input.m_raw_input_sticky.clear();
  e.raw_input.m_raw_input_candidate.clear();
  e.raw_input.m_raw_input_debug.clear();
  e.raw_input.m_raw_input_chosen = false;
  e.raw_input.m_raw_input_selected = false;

  const TkxEngineConfig& config = e.settings.m_config;
  if (!config.auto_english || config.input_mode != im_chinese || config.full_width_mode || shuangpin_active(e) ||
      e.m_quick_input.kind != qik_none || !e.wubi.m_wubi_code.empty())
    return;
  const std::u16string typed = typed_text(e);
  if (!plain_letters(typed)) return;
  const std::u16string lower = ascii_lower(typed);
  const bool noting = config.debug_mode || english_trace;

  // An explicit choice sticks while the letters grow or shrink along it.
  const bool sticky_prefix = !previous_sticky.empty() && starts_with(lower, previous_sticky);
  if (previously_chosen && (sticky_prefix || starts_with(previous_sticky, lower))) {
    choose_raw_input(e, true);
    e.raw_input.m_raw_input_chosen = e.raw_input.m_raw_input_selected;
    if (e.raw_input.m_raw_input_selected) e.raw_input.m_raw_input_sticky = lower;
    if (noting) e.raw_input.m_raw_input_debug = u"[english state=first chosen=1]";
    return;
  }

  TkxRawFacts f;
  f.english = classify_english_word(typed);
  f.capital = std::any_of(typed.begin(), typed.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; });
  f.learned =
      e.dictionary.m_dictionary && same_text_ascii_ci(e.dictionary.m_dictionary->get_raw_input_choice(lower), typed);
  f.syllable = is_pinyin_spelling_prefix(lower);
  f.gate = f.english.listed || f.learned || f.capital || (f.english.spelled && !f.english.pinyin);
  f.initials = lower.size() == 2 && is_initial_letter(lower[0]) && is_initial_letter(lower[1]);

  const bool chinese_present = f.english.progress || std::any_of(e.candidates.m_candidates.begin(),
                                                                 e.candidates.m_candidates.end(), is_chinese_reading);
  // Chinese on the page and nothing English about the letters: no raw entry.
  // The trace still reports the facts, with the outcome fixed at none.
  const bool refused = chinese_present && !f.gate;
  if (refused && !english_trace) return;

  collect_readings(e, lower, f);
  TkxRawOutcome outcome = refused ? TkxRawOutcome::none : rule_outcome(typed, f, sticky_prefix);
  if (outcome == TkxRawOutcome::model || english_trace) compare_with_model(e, typed, f);
  if (outcome == TkxRawOutcome::model) outcome = model_outcome(f);

  const char* state = "none";
  if (outcome == TkxRawOutcome::first || outcome == TkxRawOutcome::shown) {
    const bool first = outcome == TkxRawOutcome::first;
    choose_raw_input(e, first);
    state = first ? "first" : "shown";
  }
  if (e.raw_input.m_raw_input_selected) e.raw_input.m_raw_input_sticky = lower;
  if (noting) e.raw_input.m_raw_input_debug = debug_line(state, f);
}

void arbitrate_raw_input_candidate(TkxEngineState& e) { arbitrate_raw_input(e, english_trace_enabled()); }

bool TkxEngine::activate_raw_input_candidate() {
  TkxEngineState& e = *m_state;
  forget_deferred_page(e);
  if (e.raw_input.m_raw_input_candidate.empty()) return false;
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
  set_raw_input_selected(e, true);
  e.paging.m_candidate_navigation_started = true;
  return true;
}

void remember_raw_input_choice(TkxEngineState& e) {
  if (!e.dictionary.m_dictionary || !e.confirmed.m_confirmed_text.empty() || !e.settings.m_config.auto_english ||
      shuangpin_active(e) || quick_input_state_active(e.m_quick_input))
    return;
  const std::u16string typed = typed_text(e);
  if (!plain_letters(typed)) return;
  e.dictionary.m_dictionary->record_raw_input_choice(ascii_lower(typed), typed);
}

}  // namespace kx
