/*
 * Decides whether another phrase should take the top of the first page for a key of three to five
 * syllables, and places it there. apply_short_phrase_promotion checks the engine state and builds
 * one TkxShortPhrasePromotion, whose run() passes through exact entries, the current top,
 * remembered answers, ranked readings, a corrector and the final checks. A step may end the run
 * with an answer, and later steps rely on what earlier ones stored, so their order matters.
 * Accepted phrases gather in m_promoted, best first, and the engine's short-phrase memory keeps
 * the outcome for the same state.
 */
#include "engine/page/kx_page_short_phrase.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_local_repair_guard.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/models/kx_char_lm.h"
#include "engine/page/kx_page_char_lm.h"
#include "engine/page/kx_page_local_repair.h"
#include "engine/page/kx_page_short_phrase_pool.h"
#include "engine/page/kx_page_word_reading.h"

namespace kx {
namespace {

// Letters that may complete an unfinished last syllable. top_reads_syllable_cut appends them one
// by one and keeps the results that are syllables: xi with ang gives xiang.
const char16_t* const kx_syllable_extensions[] = {u"a",   u"e",   u"g",   u"i",   u"n",   u"o",   u"r",   u"u",
                                                  u"v",   u"ai",  u"an",  u"ao",  u"ei",  u"en",  u"ie",  u"in",
                                                  u"iu",  u"ng",  u"ou",  u"ua",  u"ui",  u"un",  u"uo",  u"ve",
                                                  u"ang", u"eng", u"ian", u"iao", u"ing", u"ong", u"uan", u"iang"};

std::string fixed2(double v) {
  char buffer[64];
  // The size argument bounds the write: a number too long for the buffer is cut, not written past
  // its end.
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

// A phrase with its segment path. The path may be empty: for the old top that is kept below a new
// phrase, and for a remembered text without a stored path.
struct TPromoted {
  std::u16string text;
  std::u16string path;
};

// What the corrector made of the leading reading (the draft), and how far
// the model puts its text below the leader.
struct TCorrection {
  // An index into the run's readings, not into their ranked order.
  std::int32_t lead = 0;
  std::u16string draft;
  std::u16string query_text;
  std::u16string corrected;
  std::u16string aligned;
  // What the corrector claims for its text; keep_promoted_phrases weighs it against gap.
  float gain = 0.0f;
  // 1 means a usable answer and a negative value ends the run. 0 leaves the draft in play and is
  // also set here when the corrected text misreads the typed syllables.
  std::int32_t rc = 0;
  bool misread = false;
  bool judged = false;
  // The leader's model score minus that of the corrected text, so larger is worse for the
  // correction. With scores of -10.0 and -12.5 it is 2.5. A negative value also stands for not
  // measured.
  float gap = -1.0f;
  // Set when the corrected text had to be scored by itself because the readings gave no usable
  // gap.
  bool lm_judged = false;

  // The size counts UTF-16 units, so a text with the right number of characters fails if one of
  // them takes two units.
  bool valid(std::int32_t n) const { return rc == 1 && corrected.size() == static_cast<std::size_t>(n); }
};

// One evaluation: the run state of the pool plus what the promotion itself
// works out on the way.
class TkxShortPhrasePromotion {
 public:
  TkxShortPhrasePromotion(const TkxPageServices& engine, TkxCandidateList& page, TkxIntArray& sources,
                          const std::u16string& key, std::vector<std::u16string> cut0, std::int32_t page_size)
      : e(engine),
        m_page(page),
        m_sources(sources),
        m_key(key),
        m_page_size(page_size),
        m_run(page_pass_services(engine), engine.mode, engine.left_context, key, std::move(cut0)) {
    m_n = m_run.n;
  }

  bool run(IkxShortPhraseCorrector& corrector);

 private:
  void note(const std::string& text) {
    // Replaces the debug text, while append_note adds to it; a note() after an append drops what
    // was there.
    if (e.mode.debug_mode) e.short_phrase_memory().m_short_phrase_debug = u16(text);
  }
  void append_note(const std::string& text) {
    if (e.mode.debug_mode) e.short_phrase_memory().m_short_phrase_debug += u16(text);
  }
  TkxDictionaryProvider& provider() { return *e.provider; }
  std::int32_t frequency(const std::u16string& text) { return provider().get_word_frequency_score(text); }
  // A word that is part of the top cannot speak against the top, so the word checks below count
  // only those found outside it.
  bool outside_top(const std::u16string& word) const { return m_run.top_text.find(word) == std::u16string::npos; }
  bool is_rare_entry(const std::u16string& text) {
    return std::find(m_rare.begin(), m_rare.end(), text) != m_rare.end();
  }
  bool is_rare_exact_entry(const std::u16string& text) {
    // Both scores must be low: a word that is rare in general but frequent in conversation still
    // counts as common.
    return frequency(text) <= 132 && provider().get_conversation_frequency_score(text) <= 100;
  }
  // The exact words of syllables start..start+count-1 of a cut.
  std::vector<std::u16string> exact_words(std::size_t cut, std::int32_t start, std::int32_t count);
  bool top_reads_syllable_cut(const std::u16string& text, bool extended);
  bool key_has_stronger_word();
  bool pair_paths_favour_other_text();
  bool has_frequent_inner_word(const std::u16string& text);
  bool tail_has_stronger_word();
  bool has_frequent_suffix_word(const std::u16string& text);
  bool keep_validated_phrase(const std::u16string& text, const std::u16string& aligned);
  // Places a phrase at position of the page (0: the top).
  bool place_promoted_phrase(const std::u16string& text, const std::u16string& path, std::int32_t position = 0);
  // Places the promoted phrases in order from position on.
  bool place_all(std::int32_t position = 0);
  std::u16string state_key() const;
  // The steps of run(); an answer ends the run with it.
  bool read_whole_key_entries();
  std::optional<bool> judge_top();
  std::optional<bool> recall_state(const std::u16string& state);
  bool ask_corrector(IkxShortPhraseCorrector& corrector, TCorrection& c);
  void measure_gap(TCorrection& c);
  void note_decision(const TCorrection& c);
  void keep_promoted_phrases(TCorrection& c);
  bool passes_final_checks(const std::u16string& state);
  void remember_tab_texts(const TCorrection& c);
  void remember_promoted(const std::u16string& state);

  // The engine, the page and its sources are held by reference: the run edits the caller's page
  // directly, and this object must not outlive them.
  const TkxPageServices& e;
  TkxCandidateList& m_page;
  TkxIntArray& m_sources;
  std::u16string m_key;
  std::int32_t m_page_size = 0;
  TkxShortPhraseRun m_run;
  std::int32_t m_n = 0;
  std::u16string m_left_tail;
  // Rare exact entries of the whole key with one character per syllable. Once one is here, the top
  // must be among them, and a new phrase needs extra evidence to pass it.
  std::vector<std::u16string> m_rare;
  // The highest frequency among the rare entries; a word must reach this value plus 150 to count
  // against them.
  std::int32_t m_rare_best = 0;
  bool m_has_longer = false;
  std::u16string m_longer_text, m_longer_aligned;
  std::int32_t m_longer_score = 0;
  // True when the top fits the key only if the last typed syllable is read as unfinished;
  // passes_final_checks then asks more of the promoted phrase.
  bool m_completion = false;
  std::int32_t m_top_frequency = 0;
  std::vector<TPromoted> m_promoted;
  std::int32_t m_units_cap = 0;
};

std::vector<std::u16string> TkxShortPhrasePromotion::exact_words(std::size_t cut, std::int32_t start,
                                                                 std::int32_t count) {
  // The span is the plain joined syllables: start 1 and count 2 of wo, men, qu give menqu. There
  // is no range check, so callers keep start + count within the cut.
  std::u16string span_key;
  for (std::int32_t i = start; i < start + count; ++i) span_key += m_run.cuts[cut][static_cast<std::size_t>(i)];
  std::vector<std::u16string> words;
  TkxCandidateList entries;
  if (!provider().lookup_isolated_exact_component(span_key, entries)) return words;
  for (const TkxCandidate& entry : entries) {
    const std::u16string t = trim(entry.text);
    // An entry with a comment does not read the span completely, and one with another character
    // count is not one character per syllable; both are left out.
    if (trim_view(entry.comment).empty() && e.count_text_units(t) == count) words.push_back(t);
  }
  return words;
}

// Compares the text with the cuts character by character. Every syllable but the last must match
// as typed; the last must match as typed, or, with extended, after one of the extensions is added.
// judge_top calls it both ways: a failure as typed and a match when extended mean that the top
// completes the key.
bool TkxShortPhrasePromotion::top_reads_syllable_cut(const std::u16string& text, bool extended) {
  // Guards the substr calls below, which would throw for a start beyond the end of the text.
  if (text.size() < static_cast<std::size_t>(m_n)) return false;
  for (const std::vector<std::u16string>& cut : m_run.cuts) {
    bool head = true;
    for (std::int32_t i = 0; i + 1 < m_n && head; ++i)
      head = provider().single_char_matches_pinyin(cut[static_cast<std::size_t>(i)],
                                                   text.substr(static_cast<std::size_t>(i), 1));
    if (!head) continue;
    const std::u16string last_char = text.substr(static_cast<std::size_t>(m_n - 1), 1);
    const std::u16string& last = cut.back();
    if (!extended) {
      if (provider().single_char_matches_pinyin(last, last_char)) return true;
      // The last character fails for this cut only; another cut of the same key may still match.
      continue;
    }
    for (const char16_t* extension : kx_syllable_extensions) {
      const std::u16string syllable = last + extension;
      if (is_pinyin_syllable(syllable) && provider().single_char_matches_pinyin(syllable, last_char)) return true;
    }
  }
  return false;
}

bool TkxShortPhrasePromotion::key_has_stronger_word() {
  // Walks the spans of two or more syllables in each cut, the whole key included, and looks for an
  // exact word that the top lacks. With m_rare_best at 100 a frequency of 250 is enough. The sum
  // is taken in 64 bits so that adding 150 cannot overflow.
  for (std::size_t c = 0; c < m_run.cuts.size(); ++c)
    for (std::int32_t length = m_n; length >= 2; --length)
      for (std::int32_t start = 0; start + length <= m_n; ++start)
        for (const std::u16string& w : exact_words(c, start, length))
          if (outside_top(w) && static_cast<std::int64_t>(frequency(w)) >= static_cast<std::int64_t>(m_rare_best) + 150)
            return true;
  return false;
}

bool TkxShortPhrasePromotion::pair_paths_favour_other_text() {
  TkxPairPathEvidenceList evidence;
  if (!provider().get_exact_pair_path_evidence(m_key, evidence)) return false;
  bool answer = false;
  for (const TkxPairPathEvidence& entry : evidence) {
    std::u16string text;
    for (char16_t c : entry.encoded_path)
      if (c != kx_path_separator && c != u'|') text += c;
    // Evidence that spells the top settles the question against the others, whatever came before
    // it. This is why a favourable entry only sets answer and the loop goes on to the end.
    if (text == m_run.top_text) return false;
    if (!is_rare_entry(text) && has_frequent_inner_word(text)) answer = true;
  }
  return answer;
}

bool TkxShortPhrasePromotion::has_frequent_inner_word(const std::u16string& text) {
  // Takes the substrings of two or more units up to the text itself; it works on a finished text,
  // where key_has_stronger_word works on the typed syllables.
  for (std::size_t length = 2; length <= text.size(); ++length)
    for (std::size_t start = 0; start + length <= text.size(); ++start) {
      const std::u16string word = text.substr(start, length);
      if (outside_top(word) &&
          static_cast<std::int64_t>(frequency(word)) >= static_cast<std::int64_t>(m_rare_best) + 150)
        return true;
    }
  return false;
}

bool TkxShortPhrasePromotion::tail_has_stronger_word() {
  for (std::size_t c = 0; c < m_run.cuts.size(); ++c)
    for (std::int32_t s = 1; s <= m_n - 2; ++s)
      for (const std::u16string& w : exact_words(c, s, m_n - s))
        if (outside_top(w) &&
            static_cast<std::int64_t>(frequency(w)) >= static_cast<std::int64_t>(m_top_frequency) + 150)
          return true;
  return false;
}

bool TkxShortPhrasePromotion::has_frequent_suffix_word(const std::u16string& text) {
  // The same bar as tail_has_stronger_word, applied to the endings of a given text; the last round
  // takes the whole text.
  for (std::size_t length = 2; length <= text.size(); ++length) {
    const std::u16string suffix = text.substr(text.size() - length);
    if (outside_top(suffix) &&
        static_cast<std::int64_t>(frequency(suffix)) >= static_cast<std::int64_t>(m_top_frequency) + 150)
      return true;
  }
  return false;
}

bool TkxShortPhrasePromotion::keep_validated_phrase(const std::u16string& text, const std::u16string& aligned) {
  // Callers offer phrases from best to worst, so the limit of three drops the later ones. A
  // duplicate also returns false, and keep_promoted_phrases relies on that when it sets its
  // margin.
  if (m_promoted.size() >= 3 || text.empty()) return false;
  for (const TPromoted& p : m_promoted)
    if (p.text == text) return false;
  const TkxValidatedRepairPath path = build_repair_path(e.provider, text, aligned);
  // Without an exact path the phrase is dropped, however well it scored.
  if (!path.exact_path) return false;
  m_promoted.push_back({text, path.segment_path});
  return true;
}

bool TkxShortPhrasePromotion::place_promoted_phrase(const std::u16string& text, const std::u16string& path,
                                                    std::int32_t position) {
  const std::size_t at = static_cast<std::size_t>(position);
  // The phrase already stands at this position as a complete entry, so nothing moves and the
  // caller learns of no change.
  if (at < m_page.size() && trim_view(m_page[at].comment).empty() && trim(m_page[at].text) == text) return false;
  // Below the top, the top's own text stays where it is.
  if (at > 0 && !m_page.empty() && trim(m_page.front().text) == text) return false;
  TkxCandidateList& list = e.ranked_list();
  std::int32_t idx = find_stored_complete(list, text);
  if (idx < 0) {
    // Asked before the list grows: the new row changes the list's signature, and the pool would no
    // longer match afterwards.
    const bool pool_matched = e.long_visible_pool_cache_matches(m_page_size);
    TkxCandidate promoted;
    promoted.text = text;
    // Borrows the score of the page's first entry, because the phrase has no score of its own in
    // the list.
    promoted.score = m_page.empty() ? 0 : m_page.front().score;
    promoted.source = cs_rule;
    promoted.display_kind = cdk_lm_compound;
    list.push_back(promoted);
    idx = static_cast<std::int32_t>(list.size()) - 1;
    e.remember_candidate_segment_path(text, u"", path, kx_no_score);
    // Renews the signature only for a pool that matched before the row was added, so a pool that
    // was already stale is not made to look current.
    if (pool_matched) e.visible_pool().m_long_visible_candidate_pool_source_signature = e.candidate_list_signature();
  }
  const TkxCandidate placed = list[static_cast<std::size_t>(idx)];
  e.place_candidate_on_page_and_pool(m_page, m_sources, placed, idx, m_page_size, m_units_cap, position);
  return true;
}

bool TkxShortPhrasePromotion::place_all(std::int32_t position) {
  // The cap handed to the placing call is the syllable count for five syllables and 0 for shorter
  // keys.
  m_units_cap = m_n >= 5 ? m_n : 0;
  bool moved = false;
  // Goes backwards because the phrases are put at the same position in turn: of A, B and C, C goes
  // in first, B above it and A last, which leaves A in front.
  for (std::size_t i = m_promoted.size(); i-- > 0;)
    moved = place_promoted_phrase(m_promoted[i].text, m_promoted[i].path, position) || moved;
  return moved;
}

std::u16string TkxShortPhrasePromotion::state_key() const {
  std::u16string key = e.composition.m_composition_text;
  // The zero characters keep the three parts apart; without them ab + c and a + bc would give the
  // same state.
  key += u'\0';
  key += e.last_lookup.m_last_lookup_key;
  key += u'\0';
  // judge_top sets this, so the state has to be built after it has run.
  key += m_left_tail;
  return key;
}

// Sorts the exact entries of the key by length. False ends the promotion, because a common entry
// with one character per syllable already answers the key; rare ones and the best entry with one
// character more are kept for judge_top.
bool TkxShortPhrasePromotion::read_whole_key_entries() {
  TkxCandidateList entries;
  provider().lookup_isolated_exact_component(m_key, entries);
  for (const TkxCandidate& entry : entries) {
    if (!trim_view(entry.comment).empty()) continue;
    const std::u16string t = trim(entry.text);
    const std::int32_t chars = e.count_text_units(t);
    if (chars == m_n) {
      if (is_long_ablated(las_short_phrase_rare_entry) || !is_rare_exact_entry(t)) {
        note("[sphrase skip=entry]");
        return false;
      }
      m_rare.push_back(t);
      m_rare_best = std::max(m_rare_best, frequency(t));
    } else if (t.size() == static_cast<std::size_t>(m_n + 1) && chars == m_n + 1 && m_n + 1 < 6) {
      std::u16string aligned;
      // The score is compared first, so the alignment search runs only for an entry that could
      // become the best; of equal scores the first stays.
      if ((!m_has_longer || entry.score > m_longer_score) && align_text_to_key(e, m_key, t, aligned)) {
        m_has_longer = true;
        m_longer_text = t;
        m_longer_aligned = aligned;
        m_longer_score = entry.score;
      }
    }
  }
  return true;
}

// An empty optional means that the run goes on; a value is the answer of the whole run. On the way
// it sets m_left_tail, m_completion and the run's top, which the later steps read.
std::optional<bool> TkxShortPhrasePromotion::judge_top() {
  TkxShortPhraseRun& run = m_run;
  m_left_tail = short_phrase_left_tail(e);
  run.top_text = trim(m_page.front().text);
  run.top_full = trim_view(m_page.front().comment).empty();
  if (run.top_full) {
    // A top with a choice bonus for this key, with or without the left context, is kept. So is one
    // whose length does not fit one character per syllable.
    if (run.top_text.size() != static_cast<std::size_t>(m_n) || e.count_text_units(run.top_text) != m_n ||
        provider().get_query_choice_bonus(m_key, run.top_text) > 0 ||
        provider().get_context_query_choice_bonus(m_left_tail, m_key, run.top_text) > 0) {
      note("[sphrase skip=top]");
      return false;
    }
  }
  if (!m_rare.empty()) {
    // Rare full-length entries rule out the longer reading, and they only matter while one of them
    // is the top.
    m_has_longer = false;
    if (!run.top_full || !is_rare_entry(run.top_text)) {
      note("[sphrase skip=entry]");
      return false;
    }
  }
  if (m_has_longer) {
    if (!keep_validated_phrase(m_longer_text, m_longer_aligned)) return false;
    note("[sphrase entry=longer]");
    // This path does not go through place_all, so the cap is set here; it also ends the run before
    // the state is read or remembered.
    m_units_cap = 0;
    return place_promoted_phrase(m_promoted.front().text, m_promoted.front().path);
  }

  // Has to come before the checks below, which walk the cuts; other input schemes go on without
  // further ones.
  if (e.mode.pinyin_input_scheme == pis_full_pinyin) run.enumerate_syllable_cuts();
  // A rare entry stays unless both kinds of evidence speak against it: a stronger word within the
  // key, and pair paths that favour another text.
  if (!m_rare.empty() && !(key_has_stronger_word() && pair_paths_favour_other_text())) {
    note("[sphrase skip=entry]");
    return false;
  }
  if (run.top_full && !top_reads_syllable_cut(run.top_text, false) && top_reads_syllable_cut(run.top_text, true)) {
    m_top_frequency = frequency(run.top_text);
    // A completing top with a frequency above 200 stays without further question. At 200 or below
    // it stays too, unless the tail of the key holds a word at least 150 stronger.
    if (m_top_frequency > 200 || !tail_has_stronger_word()) {
      note("[sphrase skip=completion]");
      return false;
    }
    m_completion = true;
  }
  return std::nullopt;
}

std::optional<bool> TkxShortPhrasePromotion::recall_state(const std::u16string& state) {
  const TkxShortPhraseState& memory = e.short_phrase;
  // A remembered refusal applies only to a completing top or a rare entry, the two cases in which
  // passes_final_checks records one; otherwise the promoted key is still compared.
  if (state == memory.m_short_phrase_refused_key) {
    if (m_completion) {
      note("[sphrase skip=completion]");
      return false;
    }
    if (!m_rare.empty()) {
      note("[sphrase skip=entry]");
      return false;
    }
  }
  if (state == memory.m_short_phrase_key && !memory.m_short_phrase_texts.empty()) {
    m_promoted.clear();
    const TkxStringArray& paths = memory.m_short_phrase_paths;
    // Texts and paths are parallel arrays; a missing path becomes an empty one, so the text is
    // still placed.
    for (std::size_t i = 0; i < memory.m_short_phrase_texts.size(); ++i)
      m_promoted.push_back({memory.m_short_phrase_texts[i], i < paths.size() ? paths[i] : std::u16string()});
    return place_all();
  }
  return std::nullopt;
}

bool TkxShortPhrasePromotion::ask_corrector(IkxShortPhraseCorrector& corrector, TCorrection& c) {
  TkxShortPhraseRun& run = m_run;
  const std::vector<std::u16string>& draft_cut = run.cuts[static_cast<std::size_t>(run.draft_cut)];
  for (std::size_t i = 0; i < draft_cut.size(); ++i) {
    // The syllables are joined with apostrophes, as in wo'men'qu, so the corrector receives the
    // leader's cut and need not find one.
    if (i > 0) c.query_text += u'\'';
    c.query_text += normalize_umlaut_spelling(draft_cut[i]);
  }
  try {
    c.rc = corrector.correct_short_phrase(c.query_text, c.draft, m_left_tail, c.corrected, c.aligned, c.gain);
  } catch (...) {
    // An exception from the corrector ends the run without a promotion and does not reach the
    // caller.
    return false;
  }
  run.corrector_aligned = c.aligned;
  if (c.valid(m_n) && c.corrected != c.draft && provider().text_misreads_typed_syllables(c.corrected, draft_cut, {})) {
    c.misread = true;
    // Makes valid() false while staying clear of the negative values that end the run, so the
    // draft can still be promoted.
    c.rc = 0;
  }
  return true;
}

void TkxShortPhrasePromotion::measure_gap(TCorrection& c) {
  TkxShortPhraseRun& run = m_run;
  const TkxShortPhraseReading& leader = run.readings[static_cast<std::size_t>(c.lead)];
  c.judged = run.judged > 0;
  if (c.judged) {
    // A corrected text that is among the readings already has a model score, and that one is used.
    for (const TkxShortPhraseReading& r : run.readings)
      if (r.text == c.corrected) {
        c.gap = static_cast<float>(static_cast<double>(leader.a) - r.a);
        break;
      }
  }
  // Otherwise a usable text that differs from the draft is scored here, with the same context as
  // the readings and written for the draft's cut.
  if (c.judged && c.gap < 0.0f && c.valid(m_n) && c.corrected != c.draft) {
    c.lm_judged = true;
    try {
      std::vector<float> logp;
      if (e.models.m_char_lm->score_texts(run.lm_context, {run.lm_query_form(c.corrected, run.draft_cut)}, 1, 128,
                                          logp) == 1 &&
          logp.size() == 1) {
        double score = logp[0];
        // Without context 0.8 is added per strong unit before the gap is taken; two such units
        // would raise the score by 1.6 and narrow the gap by as much.
        if (run.no_context) score += 0.8 * run.reading_strong_units(static_cast<std::size_t>(c.lead), c.corrected);
        c.gap = static_cast<float>(static_cast<double>(leader.a) - static_cast<float>(score));
      }
    } catch (...) {
      // A failed scoring puts the gap back to not measured, and the run goes on.
      c.gap = -1.0f;
    }
  }
}

void TkxShortPhrasePromotion::note_decision(const TCorrection& c) {
  if (!e.mode.debug_mode) return;
  const TkxShortPhraseRun& run = m_run;
  const TkxShortPhraseReading& leader = run.readings[static_cast<std::size_t>(c.lead)];
  double lead_value = 0.0;
  // The lead is the leader's distance above the first reading, and it is reported only when that
  // reading is the text of the current top.
  if (run.top_full && c.judged && run.readings.front().text == run.top_text)
    lead_value = static_cast<double>(leader.a) - run.readings.front().a;
  std::string alternatives;
  if (c.judged) {
    alternatives = u8(leader.text) + "/" + fixed2(leader.substitution_gain) + u8(leader.substitute) + ";";
    // At most five readings after the leader. run() has already turned away an empty pool, so the
    // subtraction cannot wrap round.
    const std::size_t last = std::min<std::size_t>(run.readings.size() - 1, 5);
    for (std::size_t i = 1; i <= last && i < run.order.size(); ++i) {
      const TkxShortPhraseReading& r = run.readings[static_cast<std::size_t>(run.order[i])];
      alternatives += u8(r.text) + ":" + fixed2(static_cast<double>(leader.a) - r.a) + "/" +
                      fixed2(r.substitution_gain) + u8(r.substitute) + "~" +
                      fixed2(static_cast<double>(leader.b) - r.b) + ",";
    }
  }
  std::string parts;
  for (std::int32_t p : leader.parts) parts += std::to_string(p);
  note("[sphrase rc=" + std::to_string(c.rc) + " gain=" + fixed2(c.gain) + " n=" + std::to_string(run.readings.size()) +
       " lm=" + std::to_string(run.judged) + " top=" + (run.top_full ? "1" : "0") + " lead=" + fixed2(lead_value) +
       " cgap=" + fixed2(c.gap) + " alts=" + alternatives + " draft=" + u8(c.draft) + " text=" + u8(c.corrected) +
       " reading=" + std::to_string(run.draft_cut) + "/" + std::to_string(run.cuts.size()) + " cut=" + parts + " syl=" +
       u8(c.query_text) + " judged=" + (c.lm_judged ? "1" : "0") + " misread=" + (c.misread ? "1" : "0") + "]");
}

// Fills m_promoted in order of preference, and since keep_validated_phrase stops at three, the
// order of the calls here is the final ranking.
void TkxShortPhrasePromotion::keep_promoted_phrases(TCorrection& c) {
  TkxShortPhraseRun& run = m_run;
  const TkxShortPhraseReading& leader = run.readings[static_cast<std::size_t>(c.lead)];
  const std::u16string draft_aligned = run.aligned_pinyin_of_cut(run.draft_cut);
  float margin = 0.0f;
  // The corrected text comes first when its gain is not negative and exceeds the gap; a negative
  // gap, also the mark for not measured, leaves the decision to the gain.
  if (c.valid(m_n) && c.gain >= 0.0f && (c.gap < 0.0f || c.gain > c.gap)) {
    const bool added = keep_validated_phrase(c.corrected, draft_aligned);
    // The part of the gain that is left after the gap: 3.0 against 2.5 gives 0.5. If the text was
    // not added it has nothing to lead by, and the margin is 0.
    margin = added ? static_cast<float>(static_cast<double>(c.gain) - std::max(c.gap, 0.0f)) : 0.0f;
    if (TkxShortPhraseRun::is_close_alternative(c.draft, margin)) keep_validated_phrase(c.draft, draft_aligned);
  } else {
    keep_validated_phrase(c.draft, draft_aligned);
    margin = 0.0f;
    // When the text was scored by itself, the gain no longer counts and the gap alone must be
    // within 1.0 for the text to follow the draft.
    if (c.lm_judged) c.gain = 0.0f;
    // The correction still follows the draft when it falls short by at most 1.0: a gap of 2.5 with
    // a gain of 1.8 leaves 0.7 and passes.
    if (c.valid(m_n) && static_cast<double>(std::max(c.gap, 0.0f)) - c.gain <= 1.0)
      keep_validated_phrase(c.corrected, draft_aligned);
  }
  if (c.judged) {
    for (std::size_t i = 1; i < run.order.size(); ++i) {
      const std::size_t r = static_cast<std::size_t>(run.order[i]);
      const TkxShortPhraseReading& reading = run.readings[r];
      // The margin is added to the distance from the leader: at 0.5, a reading 0.4 below it passes
      // with 0.9, and one 0.6 below fails with 1.1.
      if (static_cast<double>(margin) + leader.a - reading.a <= 1.0 && !run.has_unvouched_substitution(r) &&
          !run.plain_gap_exceeds_query_gap(r))
        keep_validated_phrase(reading.text, run.aligned_pinyin_of_cut(reading.cut));
    }
  }
}

bool TkxShortPhrasePromotion::passes_final_checks(const std::u16string& state) {
  TkxShortPhraseState& memory = e.short_phrase_memory();
  if (m_completion && !has_frequent_suffix_word(m_promoted.front().text)) {
    // Records the refusal, so that recall_state can turn the same state away before the corrector
    // is asked again.
    memory.m_short_phrase_refused_key = state;
    note("[sphrase skip=completion]");
    return false;
  }
  if (!m_rare.empty()) {
    // The defaults favour the current top: if it or the new phrase is not among the readings, it
    // is taken as vouched or unvouched respectively, and the rare entry stays.
    bool top_vouched = true, first_vouched = false;
    for (const TkxShortPhraseReading& r : m_run.readings) {
      if (r.text == m_run.top_text) top_vouched = r.vouched;
      if (r.text == m_promoted.front().text) first_vouched = r.vouched;
    }
    append_note(std::string("[sphrase vouched=") + (first_vouched ? "1" : "0") + "/" + (top_vouched ? "1" : "0") + "]");
    // The rare entry yields only if the new phrase is not itself a rare entry, is vouched where
    // the top is not, and holds a frequent word that the top lacks.
    if (is_rare_entry(m_promoted.front().text) || top_vouched || !first_vouched ||
        !has_frequent_inner_word(m_promoted.front().text)) {
      memory.m_short_phrase_refused_key = state;
      append_note("[sphrase entry=kept]");
      return false;
    }
    // Cuts the list to the new phrase and the old top, so that the exact entry stays directly
    // below. The old top gets no path here.
    m_promoted = {m_promoted.front(), {m_run.top_text, u""}};
    append_note("[sphrase entry=yields]");
  }
  return true;
}

void TkxShortPhrasePromotion::remember_tab_texts(const TCorrection& c) {
  TkxShortPhraseRun& run = m_run;
  TkxShortPhraseState& memory = e.short_phrase_memory();
  // Cleared before the early return below, so that an unjudged run leaves nothing from an earlier
  // state behind.
  memory.m_short_phrase_tab_text.clear();
  memory.m_short_phrase_tab_path.clear();
  memory.m_short_phrase_tab_second.clear();
  memory.m_short_phrase_tab_second_reading.clear();
  memory.m_short_phrase_tab_second_path.clear();
  memory.m_short_phrase_tab_second_checked = false;
  if (!c.judged) return;
  // Picks by the second score b, where the leader was compared by a, so the two may choose
  // different readings.
  std::size_t best = 0;
  for (std::size_t r = 1; r < run.readings.size(); ++r)
    if (run.readings[r].b > run.readings[best].b) best = r;
  const TkxShortPhraseReading& b = run.readings[best];
  // Kept only if it differs from both the leader and the first promoted phrase, and only with an
  // exact path; otherwise the tab text stays empty.
  if (static_cast<std::int32_t>(best) != c.lead && b.text != m_promoted.front().text) {
    const TkxValidatedRepairPath repair = build_repair_path(e.provider, b.text, run.aligned_pinyin_of_cut(b.cut));
    if (repair.exact_path) {
      memory.m_short_phrase_tab_text = b.text;
      memory.m_short_phrase_tab_path = repair.segment_path;
    }
  }
  // The second text must differ from the one that counts as first: the tab text if there is one,
  // else the first promoted phrase.
  const std::u16string first =
      memory.m_short_phrase_tab_text.empty() ? m_promoted.front().text : memory.m_short_phrase_tab_text;
  const std::int32_t first_units = count_char_lm_units(first);
  const TkxShortPhraseReading* second = nullptr;
  for (const TkxShortPhraseReading& r : run.readings) {
    // Only readings with as many model units as the first are compared, so the scores belong to
    // texts of equal length.
    if (r.text == first || count_char_lm_units(r.text) != first_units) continue;
    if (!second || r.b > second->b) second = &r;
  }
  if (second) {
    memory.m_short_phrase_tab_second = second->text;
    // The reading is stored but the path stays empty and the checked flag false, so this text has
    // not been tested for an exact path here.
    memory.m_short_phrase_tab_second_reading = run.aligned_pinyin_of_cut(second->cut);
  }
}

void TkxShortPhrasePromotion::remember_promoted(const std::u16string& state) {
  TkxShortPhraseState& memory = e.short_phrase_memory();
  memory.m_short_phrase_key = state;
  memory.m_short_phrase_texts.clear();
  memory.m_short_phrase_paths.clear();
  // Texts and paths are pushed in pairs, the form in which recall_state reads them back.
  for (const TPromoted& p : m_promoted) {
    memory.m_short_phrase_texts.push_back(p.text);
    memory.m_short_phrase_paths.push_back(p.path);
  }
}

bool TkxShortPhrasePromotion::run(IkxShortPhraseCorrector& corrector) {
  // Exact entries of the whole key: a common one ends the promotion, rare
  // ones are remembered, and an entry of one more character may re-read it.
  if (!read_whole_key_entries()) return false;
  // The top.
  if (const std::optional<bool> answer = judge_top()) return *answer;
  // The state memory: a state refused before is refused again without
  // asking the corrector, and the same state places the phrases it
  // promoted before, with their paths.
  const std::u16string state = state_key();
  if (const std::optional<bool> answer = recall_state(state)) return *answer;

  // Readings, judged and ranked.
  TkxShortPhraseRun& run = m_run;
  // Build, judge and rank depend on each other in this order, and leader() is asked once they are
  // done.
  run.build_pool();
  if (run.readings.empty()) {
    note("[sphrase skip=draft]");
    return false;
  }
  run.judge_pool();
  run.rank_pool();
  TCorrection c;
  c.lead = run.leader();
  const TkxShortPhraseReading& leader = run.readings[static_cast<std::size_t>(c.lead)];
  c.draft = leader.text;
  // Set before the corrector is asked: the query text, the misreading check and the separate
  // scoring all use this cut.
  run.draft_cut = leader.cut;

  // The corrector, and how far the corrected text stands below the leader
  // by the model.
  if (!ask_corrector(corrector, c)) return false;
  measure_gap(c);
  note_decision(c);
  // Stands after the note, so that a failed correction still shows up in the debug text.
  if (c.rc < 0) return false;

  // The promoted phrases, the final checks, and what the state remembers.
  keep_promoted_phrases(c);
  if (m_promoted.empty()) return false;
  if (!passes_final_checks(state)) return false;
  // The corrector learnt its text's words: where the dictionary's words speak
  // clearly for a full-length top, the top stays.
  TkxSpanWordsMemo* const words = &e.lookup_memos().m_lookup_span_words_cache;
  // Word evidence is weighed only against a complete top that the new phrase would replace; a
  // partial top skips both checks below.
  const bool full_top = run.top_full && !run.cuts.empty() && m_promoted.front().text != run.top_text;
  if (full_top &&
      word_evidence_keeps_incumbent(provider(), run.cuts.front(), run.top_text, m_promoted.front().text, words)) {
    append_note("[sphrase words=top]");
    return false;
  }
  // Where the phrase only breaks the top's words and its words are not
  // clearly likelier (kShortPhraseWordsLead), the top stays and the phrases
  // go below it; the state is not remembered, so the same state is judged
  // again rather than placed on top.
  if (full_top && word_evidence_keeps_unbroken_top(provider(), run.cuts.front(), run.top_text, m_promoted.front().text,
                                                   kShortPhraseWordsLead, words)) {
    append_note("[sphrase words=below]");
    // Position 1 puts the phrases directly under the top. Returning here also leaves the tab texts
    // of the memory as they were.
    return place_all(1);
  }
  // Comes after the last check that can keep the top, so the memory holds only results that go on
  // to the top.
  remember_tab_texts(c);
  remember_promoted(state);
  return place_all();
}

}  // namespace

std::u16string short_phrase_left_tail(const TkxPageServices& e) {
  // The confirmed part of the input follows the text before it, so a phrase typed after a partial
  // choice is judged with that choice as its context.
  return repair_preceding_text(e) + e.confirmed.m_confirmed_text;
}

bool align_text_to_key(const TkxPageServices& e, const std::u16string& key, const std::u16string& text,
                       std::u16string& aligned) {
  aligned.clear();
  TkxDictionaryProvider* provider = e.provider;
  if (!provider || text.empty()) return false;
  std::vector<std::u16string> pieces;
  // Depth first, longer pieces first; true at the end of both.
  const auto search = [&](auto&& self, std::size_t at, std::size_t ch) -> bool {
    // Characters and letters must run out together; letters left over make this branch fail, and
    // the search goes back a step.
    if (ch == text.size()) return at == key.size();
    if (at >= key.size()) return false;
    // For xianjiaotong and 西安交通 the first character rejects the longer pieces xian and xia and
    // takes xi; an, jiao and tong follow and use up the key. At most six letters are tried per
    // character.
    for (std::size_t length = std::min<std::size_t>(key.size() - at, 6); length >= 1; --length) {
      const std::u16string piece = key.substr(at, length);
      // A lone r is refused as a syllable of its own, before the dictionary is asked.
      if (piece == u"r" || !is_pinyin_syllable(piece) ||
          !provider->single_char_matches_pinyin(piece, text.substr(ch, 1)))
        continue;
      pieces.push_back(piece);
      if (self(self, at + length, ch + 1)) return true;
      // Takes the failed choice back before a shorter piece is tried, so pieces holds just the
      // current branch.
      pieces.pop_back();
    }
    return false;
  };
  if (!search(search, 0, 0)) return false;
  aligned = join_text(pieces, std::u16string(1, kx_path_separator));
  return true;
}

bool apply_short_phrase_promotion(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                                  const std::u16string& key, const TkxPinyinParseResult& syllables,
                                  std::int32_t page_size) {
  // Cleared before any return, so the debug text does not show the result of an earlier key.
  e.short_phrase_memory().m_short_phrase_debug.clear();
  const std::int32_t n = static_cast<std::int32_t>(syllables.size());
  // The gate for the whole promotion: page 0, three to five syllables, both model and dictionary
  // present, no fuzzy pinyin. Page and sources must have equal length, because the placing changes
  // them together.
  if (is_long_ablated(las_short_phrase) || !e.models.m_long_local_repair || !e.provider || e.paging.m_page_index != 0 ||
      page.empty() || page.size() != sources.size() || n < 3 || n > 5 || e.mode.fuzzy_pinyin_enabled)
    return false;
  // The repair model may lack this interface, and then the page is left alone. The shared pointer
  // keeps the corrector alive during the run.
  const auto corrector = std::dynamic_pointer_cast<IkxShortPhraseCorrector>(e.models.m_long_local_repair);
  if (!corrector) return false;
  const bool debug = e.mode.debug_mode;
  // With shuangpin the display text is searched for apostrophes in place of the typed text.
  const std::u16string& composition =
      e.shuangpin_active() ? e.composition.m_composition_display_text : e.composition.m_composition_text;
  const TkxVisibleCacheState& v = e.visible;
  // Leaves the page as it is once the user has moved through the candidates, typed an apostrophe,
  // has a user entry on top, or has a complete candidate forced to the top for this composition.
  if (e.paging.m_candidate_navigation_started || composition.find(u'\'') != std::u16string::npos ||
      page.front().source == cs_user ||
      (v.m_has_forced_visible_top_candidate &&
       same_text_ascii_ci(v.m_forced_visible_top_composition_text, e.composition.m_composition_text) &&
       trim_view(v.m_forced_visible_top_candidate.comment).empty())) {
    if (debug) e.short_phrase_memory().m_short_phrase_debug = u"[sphrase skip=state]";
    return false;
  }
  std::vector<std::u16string> cut0;
  std::u16string joined;
  for (const TkxPinyinSyllable& s : syllables) {
    cut0.push_back(normalize_lookup_key(s.text));
    joined += cut0.back();
  }
  // The syllables must join to exactly the key, as wo, men, de do for womende; otherwise the first
  // cut would not describe the letters that are looked up.
  if (key.empty() || !e.is_full_pinyin_key(key) || joined != key) {
    if (debug) e.short_phrase_memory().m_short_phrase_debug = u"[sphrase skip=pinyin]";
    return false;
  }
  TkxShortPhrasePromotion promotion(e, page, sources, key, std::move(cut0), page_size);
  return promotion.run(*corrector);
}

}  // namespace kx
