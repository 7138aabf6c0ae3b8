#include "engine/roads/kx_roads_page_assembly.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <iterator>
#include <string_view>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_deferred_page.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_state.h"
#include "engine/ranking/kx_ranking_additions.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_full_query.h"
#include "engine/ranking/kx_ranking_particle_tails.h"
#include "engine/ranking/kx_ranking_tail_compositions.h"
#include "engine/page/kx_page_admission.h"
#include "engine/page/kx_page_apostrophe_top.h"
#include "engine/page/kx_page_char_lm.h"
#include "engine/page/kx_page_forced_top.h"
#include "engine/page/kx_page_local_repair.h"
#include "engine/page/kx_page_learned_top.h"
#include "engine/page/kx_page_long_pool_step.h"
#include "engine/page/kx_page_path_consistency.h"
#include "engine/page/kx_page_preferred_exact.h"
#include "engine/page/kx_page_protection.h"
#include "engine/page/kx_page_short_phrase.h"
#include "engine/roads/kx_roads_pass_states.h"
#include "engine/roads/kx_roads_services.h"
#include "engine/roads/kx_roads_word_reading.h"
#include "engine/page/kx_page_top_guards.h"
#include "engine/page/kx_page_full_pool.h"
#include "engine/page/kx_page_head_pool.h"
#include "engine/page/kx_page_insertions.h"
#include "engine/page/kx_page_long_rules.h"
#include "engine/page/kx_page_placements.h"
#include "engine/page/kx_page_sentence_prefixes.h"
#include "engine/page/kx_page_short_heads.h"
#include "engine/page/kx_page_split_particle.h"
#include "engine/page/kx_page_window.h"

namespace kx {
namespace {

void clamp_selection(TkxEngineState& e, TkxPageFrame&) { clamp_page_selection(e); }

// The page goes into the visible cache, also when it is empty: the next read
// of the same lookup and page is served from there.
void store_page(TkxEngineState& e, TkxPageFrame& frame) {
  // No pass may leave an entry without text on the page; the window admits
  // none, and what a later pass made is dropped here before the user sees it.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < frame.page.size(); ++i) {
    if (trim_view(frame.page[i].text).empty()) continue;
    if (kept != i) {
      frame.page[kept] = std::move(frame.page[i]);
      if (i < frame.page_sources.size()) frame.page_sources[kept] = frame.page_sources[i];
    }
    ++kept;
  }
  frame.page.resize(kept);
  frame.page_sources.resize(kept, -1);
  store_visible_candidates_cache(e, frame.page, frame.page_sources, frame.page_size);
}

void mark_page(TkxEngineState& e, TkxPageFrame& frame) { mark_display_stage(ranking_services_of(e), frame, u"page"); }

// The display stages that run again on the list the page is cut from. A
// prefix-partial answer keeps its partials: only the particle tails the
// short-prefix decision asked for (its particle reason, in a lookup whose
// marker routes are on: debug mode) are composed for it, and neither open
// partial is added.
void particle_tails_and_open_partial(TkxEngineState& e, TkxPageFrame& frame) {
  if (!e.last_lookup.m_last_lookup_prefix_partial_fast) {
    ensure_particle_tail_compositions(ranking_services_of(e), frame);
    add_last_syllable_open_partial(ranking_services_of(e), frame);
  } else if (e.last_lookup.gave_short_prefix_reason(TkxShortPrefixReason::particle) &&
             e.last_lookup.marker_routes_on()) {
    ensure_particle_tail_compositions(ranking_services_of(e), frame);
  }
}

void long_first_char_partials(TkxEngineState& e, TkxPageFrame& frame) {
  if (!frame.predicted_prefix && !e.last_lookup.m_last_lookup_prefix_partial_fast)
    append_long_query_first_char_partials(ranking_services_of(e), frame);
}

void yi_measure_compositions(TkxEngineState& e, TkxPageFrame& frame) {
  if (frame.syllable_count < 4) return;
  compose_yi_measure_tail_candidate(ranking_services_of(e), frame);
  drop_bad_tail_and_measure_compositions(ranking_services_of(e), frame);
}

void fixed_top_candidate(TkxEngineState& e, TkxPageFrame& frame) {
  if (e.paging.m_page_index == 0) pin_fixed_top_candidate(ranking_services_of(e), frame);
}

void split_particle_choice(TkxEngineState& e, TkxPageFrame& frame) {
  apply_split_particle_choice(page_services_of(e), frame.query_key);
}

// The head pool of a long key runs before the longest backed partial is
// placed; a key of at most four syllables gets its short pool after it.
void long_head_pool(TkxEngineState& e, TkxPageFrame& frame) {
  if (frame.syllable_count >= 5) build_partial_head_visible_pool(page_services_of(e), frame);
}
void short_head_pool(TkxEngineState& e, TkxPageFrame& frame) {
  if (frame.syllable_count <= 4) build_partial_head_visible_pool(page_services_of(e), frame);
}

// The page's model steps may be deferred (kx_engine_deferred_page.h): their
// page is then finished from their own row when the answers come.
constexpr char kCharLmShortRow[] = "charlmshort";
constexpr char kCharLmLongRow[] = "charlmlong";
constexpr char kLocalRepairRow[] = "localrepair";
constexpr char kWordTopRow[] = "wordtop";
constexpr char kShortPhraseRow[] = "shortphrase";
constexpr char kWordReadingRow[] = "wordreading";
constexpr char kWordSentenceRow[] = "wordsentence";
constexpr char kMixedAbbreviationsRow[] = "mixedabbrev";

const TkxPageStep* page_step_rows(std::size_t& count);

// The rest of a page assembly from a row on, over a copy of its frame. A
// run that meets a question without an answer ends after that row: the page
// it would go on to is not the page shown.
class TkxPageResume final : public IkxDeferredPageResume {
 public:
  TkxPageResume(const TkxPageFrame& frame, const char* row) : m_frame(frame), m_row(row) {}
  void resume(TkxEngineState& e) override {
    std::size_t count = 0;
    const TkxPageStep* rows = page_step_rows(count);
    std::size_t at = 0;
    while (at < count && std::strcmp(rows[at].name, m_row) != 0) ++at;
    for (; at < count && e.deferred_page.m_questions.empty(); ++at)
      run_road_rows(rows + at, 1, m_frame.trace, e, m_frame);
  }

 private:
  TkxPageFrame m_frame;
  const char* m_row;
};

std::function<std::unique_ptr<IkxDeferredPageResume>()> page_resume_maker(const TkxPageFrame& frame, const char* row) {
  return [&frame, row] { return std::make_unique<TkxPageResume>(frame, row); };
}

// A page step whose every model call may defer, finished from its row.
template <auto step, const char* row>
void deferred_step(TkxEngineState& e, TkxPageFrame& frame) {
  const TkxDeferredModelScope deferred(e, page_resume_maker(frame, row), TkxDeferredCalls::all);
  step(e, frame);
}

// The visible re-rankers: the model passes over the first page, in order.
// A pass that changed the page sets the flag the pool write-back reads.
void char_lm_short_rerank(TkxEngineState& e, TkxPageFrame& frame) {
  if (e.paging.m_page_index != 0 || e.paging.m_candidate_navigation_started || frame.syllable_count < 2 ||
      frame.syllable_count > 4 || display_fuzzy_rules_active(ranking_services_of(e)))
    return;
  frame.page_changed = false;
  const TkxPageServices page = page_services_of(e);
  if (apply_char_lm_short_rerank(page, frame.page, frame.page_sources, page_pass_left_context(page), frame.query_key,
                                 frame.page_size))
    frame.page_changed = true;
}

// The normalised key of each syllable, by which the word evidence checks
// what the models put above the top; empty for a key typed with fuzzy rules,
// with apostrophes or other than in full pinyin.
std::vector<std::u16string> word_evidence_syllable_keys(TkxEngineState& e, const TkxPageFrame& frame) {
  std::vector<std::u16string> syllable_keys;
  const std::u16string key = normalize_lookup_key(frame.query_key);
  if (key.empty() || display_fuzzy_rules_active(ranking_services_of(e)) ||
      typed_with_apostrophe(ranking_services_of(e)) || !is_full_pinyin_key(e, key))
    return syllable_keys;
  for (const TkxPinyinSyllable& s : frame.query_parse) syllable_keys.push_back(normalize_lookup_key(s.text));
  return syllable_keys;
}

void char_lm_long_top(TkxEngineState& e, TkxPageFrame& frame) {
  const std::vector<std::u16string> syllable_keys = word_evidence_syllable_keys(e, frame);
  const TkxDeferredModelScope deferred(e, page_resume_maker(frame, kCharLmLongRow));
  if (apply_char_lm_long_top(page_services_of(e), frame.page, frame.page_sources, frame.syllable_count, frame.page_size,
                             nullptr, syllable_keys.empty() ? nullptr : &syllable_keys))
    frame.page_changed = true;
}

void learned_top(TkxEngineState& e, TkxPageFrame& frame) {
  if (keep_learned_sentence_on_top(page_services_of(e), frame.page, frame.page_sources, frame.syllable_count,
                                   frame.page_size))
    frame.page_changed = true;
}

void local_repair(TkxEngineState& e, TkxPageFrame& frame) {
  const std::vector<std::u16string> syllable_keys = word_evidence_syllable_keys(e, frame);
  const TkxLocalRepairMemo remembered = e.local_repair;
  const TkxDeferredModelScope deferred(e, page_resume_maker(frame, kLocalRepairRow));
  apply_visible_local_repair(page_services_of(e), frame.page, frame.page_sources, frame.syllable_count, nullptr,
                             syllable_keys.empty() ? nullptr : &syllable_keys);
  // A repair the model has not answered yet is no decision to remember.
  if (deferred.missed()) e.local_repair = remembered;
}

// The short phrase's promotion by the typed key and its syllables (a
// placement that changed the page sets the flag the pool write-back reads);
// what it decided without the models' answers is not remembered for its
// state.
void short_phrase(TkxEngineState& e, TkxPageFrame& frame) {
  const TkxShortPhraseState remembered = e.short_phrase;
  const TkxDeferredModelScope deferred(e, page_resume_maker(frame, kShortPhraseRow), TkxDeferredCalls::all);
  if (apply_short_phrase_promotion(page_services_of(e), frame.page, frame.page_sources, frame.query_key,
                                   frame.query_parse, frame.page_size))
    frame.page_changed = true;
  if (!deferred.missed()) return;
  TkxShortPhraseState& memory = e.short_phrase;
  memory.m_short_phrase_refused_key = remembered.m_short_phrase_refused_key;
  memory.m_short_phrase_key = remembered.m_short_phrase_key;
  memory.m_short_phrase_texts = remembered.m_short_phrase_texts;
  memory.m_short_phrase_paths = remembered.m_short_phrase_paths;
}

// A word placement: what it placed stays in the frame for its row's note.
template <auto place>
void word_placement(TkxEngineState& e, TkxPageFrame& frame) {
  frame.placed_word = {};
  if (place(e, frame.page, frame.page_sources, frame.query_key, frame.query_parse, frame.page_size, frame.placed_word))
    frame.page_changed = true;
}

// The word placements' notes: the tag and what was placed, a path's segments
// joined by "+"; nothing when the row placed nothing.
std::u16string placed_word_note(const TkxPlacedWord& placed, std::u16string_view tag) {
  if (!placed.placed) return {};
  const auto joined = [](std::u16string path) {
    std::replace(path.begin(), path.end(), u'\u0003', u'+');
    return path;
  };
  std::u16string note = std::u16string(tag) + joined(placed.reading);
  if (placed.runner_up_placed) note += u" wordsentence2=" + joined(placed.runner_up_reading);
  return note;
}
std::u16string word_top_note(TkxEngineState&, TkxPageFrame& frame) {
  return placed_word_note(frame.placed_word, u" wordtop=");
}
std::u16string word_reading_note(TkxEngineState&, TkxPageFrame& frame) {
  return placed_word_note(frame.placed_word, u" wordreading=");
}
std::u16string word_sentence_note(TkxEngineState&, TkxPageFrame& frame) {
  return placed_word_note(frame.placed_word, frame.placed_word.second ? u" wordsentence2=" : u" wordsentence=");
}

void mixed_abbreviations(TkxEngineState& e, TkxPageFrame& frame) {
  if (promote_mixed_abbreviation_words(page_services_of(e), frame.page, frame.page_sources, frame.page_size))
    frame.page_changed = true;
}

// The stale paths of the list's partials and of the page's, forgotten in the
// engine's path memory.
void partial_paths(TkxEngineState& e, TkxPageFrame& frame) {
  clear_mismatched_partial_paths(e.candidates.working_list(), e.segment_paths, frame.syllable_count);
}
void page_partial_paths(TkxEngineState& e, TkxPageFrame& frame) {
  clear_mismatched_page_partial_paths(e.candidates.working_list(), e.segment_paths, frame);
}

// The long pool on the page services and the long searches' services of the
// engine.
void long_pool(TkxEngineState& e, TkxPageFrame& frame) {
  run_long_pool_page_step(page_services_of(e), long_search_services_of(e), frame,
                          &pass_states(e).long_pool_transitions);
}

// The page's result goes back to the lookup: its list (which the next
// request of another page ranks, and a selection reads by the page's source
// indices) and, from the page, the last ranked top path and the pool's first
// entries. The only row that writes the lookup's list. The page services
// are made once the list is back, so they show the lookup's list.
void write_back(TkxEngineState& e, TkxPageFrame& frame) {
  if (e.candidates.m_page_open) write_back_page_list(e.candidates, e.segment_paths);
  write_back_page_top(page_services_of(e), frame);
}

// A page step changes the frame and never ends the assembly; it takes the
// state or the page services (made from the state for its call).
template <auto step>
bool page_step(TkxEngineState& e, TkxPageFrame& frame) {
  call_with_services<step>(e, frame);
  return false;
}

// In the order they run. The steps on m_candidates come before the window;
// the others work on the page and its source indices.
constexpr TkxPageStep kx_page_steps[] = {
    {"protectedpairtop", page_step<remember_protected_pair_top>},
    {"shortexacttexts", page_step<collect_short_exact_complete_texts>},
    {"exactfull", page_step<front_load_exact_full_candidates>},
    {"firstsyllablechar", page_step<promote_best_first_syllable_char_partial>},
    {"partialpaths", page_step<partial_paths>},
    {"tailcompositions", page_step<particle_tails_and_open_partial>},
    {"longfirstchars", page_step<long_first_char_partials>},
    {"yimeasure", page_step<yi_measure_compositions>},
    {"shortexactorder", page_step<restore_short_exact_complete_order>},
    {"restorepairtop", page_step<restore_protected_pair_top>},
    {"lexiconcompletions", page_step<insert_short_exact_lexicon_completions>},
    {"uvheads", page_step<insert_u_v_variant_head_partials>},
    {"fuzzysingles", page_step<pull_fuzzy_single_char_partials_forward>},
    {"pinfixedtop", page_step<fixed_top_candidate>},
    {"splitparticle", page_step<split_particle_choice>},
    {"resplits", page_step<insert_first_syllable_resplit_partials>},
    {"clampselection", page_step<clamp_selection>},
    {"window", page_step<fill_page_window>},
    {"forcedtop", page_step<place_forced_visible_top>},
    {"particletail", page_step<promote_particle_tail_composition>},
    {"exactheads", page_step<insert_exact_head_alternatives>},
    {"coverage", page_step<order_long_page_by_coverage>},
    {"multisegmenttop", page_step<promote_multi_segment_long_top>},
    {"pagepartialpaths", page_step<page_partial_paths>},
    {"dropunsupported", page_step<drop_unsupported_page_candidates>},
    {"multisegmenttopagain", page_step<promote_multi_segment_long_top>},
    {"spansupport", page_step<promote_span_supported_long_alternative>},
    {"coverageagain", page_step<order_long_page_by_coverage>},
    {"shiftedword", page_step<promote_shifted_word_boundary_candidate>},
    {"reduplicated", page_step<front_load_reduplicated_candidates>},
    {"forcedtopagain", page_step<place_forced_visible_top>},
    {"dedupe", page_step<dedupe_page_candidates>},
    {"apostrophetop", page_step<ensure_apostrophe_split_top>},
    {"preferredexact", page_step<promote_preferred_exact_over_top>},
    {"longpool", page_step<long_pool>},
    {"pairevidencetop", page_step<promote_pair_evidence_four_char_top>},
    {"headpool", page_step<long_head_pool>},
    {"longestbacked", page_step<promote_longest_backed_partial>},
    {"restorepairtoppage", page_step<restore_protected_pair_top_on_page>},
    {"shortpool", page_step<short_head_pool>},
    {"sentenceprefixes", page_step<extend_long_pool_with_sentence_prefixes>},
    {"learnedtop", page_step<learned_top>},
    {kCharLmShortRow, page_step<deferred_step<char_lm_short_rerank, kCharLmShortRow>>},
    {kCharLmLongRow, page_step<char_lm_long_top>},
    {kLocalRepairRow, page_step<local_repair>},
    {.name = kWordTopRow,
     .run = page_step<deferred_step<word_placement<place_long_word_top>, kWordTopRow>>,
     .note_of = word_top_note},
    {kShortPhraseRow, page_step<short_phrase>},
    {.name = kWordReadingRow,
     .run = page_step<deferred_step<word_placement<place_short_word_reading>, kWordReadingRow>>,
     .note_of = word_reading_note},
    {.name = kWordSentenceRow,
     .run = page_step<deferred_step<word_placement<place_word_sentence_top>, kWordSentenceRow>>,
     .note_of = word_sentence_note},
    {kMixedAbbreviationsRow, page_step<deferred_step<mixed_abbreviations, kMixedAbbreviationsRow>>},
    {"fixedtoptext", page_step<place_fixed_top_text>},
    {"wholekeyreadings", page_step<keep_whole_key_readings_visible>},
    {"splitsyllableword", page_step<keep_split_syllable_word_visible>},
    {"writeback", page_step<write_back>},
    {"droprejected", page_step<drop_rejected_visible_entries>},
    {"fullpool", page_step<build_full_visible_pool>},
    {"datepool", page_step<build_quick_input_date_pool>},
    {"wubipool", page_step<build_wubi_pool>},
    {"store", page_step<store_page>},
    {"page", page_step<mark_page>},
};

const TkxPageStep* page_step_rows(std::size_t& count) {
  count = std::size(kx_page_steps);
  return kx_page_steps;
}

}  // namespace

std::u16string* row_notes(TkxEngineState& e, TkxPageFrame&) {
  return e.settings.m_config.debug_mode ? &e.last_lookup.m_last_lookup_debug_extra : nullptr;
}

const TkxPageStep* page_steps(std::size_t& count) { return page_step_rows(count); }

void assemble_visible_page(TkxEngineState& e, TkxPageFrame& frame) {
  run_road_rows(kx_page_steps, std::size(kx_page_steps), frame.trace, e, frame);
}

}  // namespace kx
