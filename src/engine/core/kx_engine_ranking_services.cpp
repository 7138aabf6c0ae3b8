/*
 * Gives the ranking passes one object through which they reach the engine's state. The constructor
 * picks the parts of the state out of a TkxPassReach, and the methods then do one of two things:
 * write through the pointers in m_reach, or hand the whole state to the free function of the same
 * name in kx. The methods are const, yet many change the engine, because const covers the object
 * and not what its pointers lead to. No result is kept here; memos live in the state.
 */
#include "engine/core/kx_engine_ranking_services.h"

#include <utility>

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {

// The initialisers follow the pointers in reach without a check, so the parts they use must be set
// before this runs. They read the parameter and not m_reach, so they do not depend on m_reach
// being initialised first.
TkxRankingServices::TkxRankingServices(const TkxPassReach& reach)
    : list(reach.candidates->working_list()),
      segment_paths(*reach.segment_paths),
      mode(reach.settings->m_config),
      provider(reach.dictionary->m_dictionary.get()),
      reading(reach.key_reading()),
      composition(*reach.composition),
      last_lookup(*reach.last_lookup),
      left_context(*reach.left_context),
      confirmed(*reach.confirmed),
      session(*reach.session),
      short_query(*reach.short_query),
      paging(*reach.paging),
      visible(*reach.visible),
      lookup_caches(*reach.lookup_caches),
      m_reach(reach) {}

// The working list is asked for again at each call and handed out for writing. No method defined
// here marks the visible candidates stale after such a write, so a pass that changes the list has
// to see to that itself.
TkxCandidateList& TkxRankingServices::ranked_list() const { return m_reach.candidates->working_list(); }

// Like ranked_list, this fetches the working paths anew and lets the caller change them in place.
TkxStringArray& TkxRankingServices::ranked_paths() const { return m_reach.segment_paths->working_paths(); }

// Hands out the engine's own caches for writing, so a memo stored by one pass can be read by the
// next.
TkxLookupCacheState& TkxRankingServices::lookup_memos() const { return *m_reach.lookup_caches; }

// Only the flag is dropped; the stored candidates are not touched here, so a reader has to test
// the flag before using them.
void TkxRankingServices::mark_visible_stale() const { m_reach.visible->m_visible_candidates_cache_valid = false; }

void TkxRankingServices::note_full_path_debug(std::u16string_view text) const {
  // Text is appended as it is, so a caller that wants a separator has to bring its own.
  m_reach.last_lookup->m_last_full_path_debug_info += text;
}

void TkxRankingServices::note_lookup_debug(std::u16string_view text) const {
  // This also adds no separator, unlike note_lookup_debug_word, which writes to the same string.
  m_reach.last_lookup->m_last_lookup_debug_extra += text;
}

void TkxRankingServices::note_lookup_debug_word(std::u16string_view word) const {
  std::u16string& extra = m_reach.last_lookup->m_last_lookup_debug_extra;
  // The space goes between words and never in front of the first: a and then b give "a b".
  if (!extra.empty()) extra += u' ';
  extra += word;
}

// Replaces whatever the two appending methods have gathered so far. The text is taken by value and
// moved, so a temporary is not copied a second time.
void TkxRankingServices::set_lookup_debug(std::u16string text) const {
  m_reach.last_lookup->m_last_lookup_debug_extra = std::move(text);
}

void TkxRankingServices::note_short_prefix_reason(TkxShortPrefixReason reason) const {
  m_reach.last_lookup->note_short_prefix_reason(reason);
}

// Resets the same five fields that note_short_promotion fills. A field added to one must be added
// to the other, or an old value would stay beside new ones.
void TkxRankingServices::clear_short_promotion_note() const {
  TkxLastLookupState& last = *m_reach.last_lookup;
  last.m_debug_short_promotion_pinyin.clear();
  last.m_debug_short_promotion_baseline.clear();
  last.m_debug_short_promotion_text.clear();
  last.m_debug_short_promotion_candidates.clear();
  last.m_debug_short_promotion_lead = 0;
}

// All five fields are overwritten, so no clearing is needed first and a second promotion replaces
// the first.
void TkxRankingServices::note_short_promotion(const std::u16string& pinyin, const std::u16string& baseline,
                                              const std::u16string& text, std::int32_t lead,
                                              const std::u16string& candidates) const {
  TkxLastLookupState& last = *m_reach.last_lookup;
  last.m_debug_short_promotion_pinyin = pinyin;
  last.m_debug_short_promotion_baseline = baseline;
  last.m_debug_short_promotion_text = text;
  last.m_debug_short_promotion_lead = lead;
  last.m_debug_short_promotion_candidates = candidates;
}

std::int32_t TkxRankingServices::count_text_units(const std::u16string& text) const {
  // The kx:: is needed here and in the forwarding methods below: inside the class the bare name
  // finds the member itself, which takes no state, and the call would not compile.
  return kx::count_text_units(*m_reach.m_state, text);
}

TkxStringArray TkxRankingServices::split_text_units(const std::u16string& text) const {
  return kx::split_text_units(*m_reach.m_state, text);
}

bool TkxRankingServices::is_full_pinyin_key(const std::u16string& key) const {
  return kx::is_full_pinyin_key(*m_reach.m_state, key);
}

// Returns a result of the caller's own, which later lookups cannot change. For woaini with the
// flag false the tests expect three syllables.
TkxPinyinParseResult TkxRankingServices::split_query_syllables(const std::u16string& key,
                                                               bool prefer_zero_initial) const {
  return kx::split_query_syllables(*m_reach.m_state, key, prefer_zero_initial);
}

// Passes on a reference instead of a copy, so the result lives only as long as the storage behind
// it. Copy it if it has to outlast later changes to the state.
const TkxPinyinParseResult& TkxRankingServices::cached_query_syllables(const std::u16string& key,
                                                                       bool prefer_zero_initial) const {
  return kx::cached_query_syllables(*m_reach.m_state, key, prefer_zero_initial);
}

// The flag is passed on unchanged, so use the same one as for the split that the count is compared
// with.
std::int32_t TkxRankingServices::count_key_syllables(const std::u16string& key, bool prefer_zero_initial) const {
  return kx::count_key_syllables(*m_reach.m_state, key, prefer_zero_initial);
}

bool TkxRankingServices::shuangpin_active() const { return kx::shuangpin_active(*m_reach.m_state); }

// The merged list comes back by value; storing it in ranked_list() is left to the caller.
TkxCandidateList TkxRankingServices::merge_candidate_lists(const TkxCandidateList& first,
                                                           const TkxCandidateList& second, std::int32_t limit) const {
  return kx::merge_candidate_lists(*m_reach.m_state, first, second, limit);
}

// Only the text is given, so the query it is judged against has to come from the state. The same
// holds for the bonus below.
bool TkxRankingServices::is_latest_query_choice(const std::u16string& text) const {
  return kx::is_latest_query_choice(*m_reach.m_state, text);
}

std::int32_t TkxRankingServices::context_query_latest_choice_bonus(const std::u16string& text) const {
  return kx::context_query_latest_choice_bonus(*m_reach.m_state, text);
}

std::u16string TkxRankingServices::get_query_latest_choice_text_cached(const std::u16string& query) const {
  return kx::get_query_latest_choice_text_cached(*m_reach.m_state, query);
}

// The query comes first and the text second, here and in the checks that follow. Both have the
// same type, so swapped arguments would still compile.
std::int32_t TkxRankingServices::strong_query_choice_bonus(const std::u16string& query,
                                                           const std::u16string& text) const {
  return kx::strong_query_choice_bonus(*m_reach.m_state, query, text);
}

bool TkxRankingServices::is_recent_repeated_query_choice_text(const std::u16string& query,
                                                              const std::u16string& text) const {
  return kx::is_recent_repeated_query_choice_text(*m_reach.m_state, query, text);
}

bool TkxRankingServices::is_last_query_choice_word(const std::u16string& query, const std::u16string& text) const {
  return kx::is_last_query_choice_word(*m_reach.m_state, query, text);
}

bool TkxRankingServices::is_short_two_single_pair_text(const std::u16string& query, const std::u16string& text) const {
  return kx::is_short_two_single_pair_text(*m_reach.m_state, query, text);
}

bool TkxRankingServices::is_short_three_exact_pair_text(const std::u16string& query, const std::u16string& text) const {
  return kx::is_short_three_exact_pair_text(*m_reach.m_state, query, text);
}

bool TkxRankingServices::is_short_exact_lexicon_completion_text(const std::u16string& query,
                                                                const std::u16string& text) const {
  return kx::is_short_exact_lexicon_completion_text(*m_reach.m_state, query, text);
}

// The path and the evidence come back through the last two parameters. Test the returned bool
// before using them, since nothing here sets them when the answer is false.
bool TkxRankingServices::get_four_syllable_pair_evidence(const std::u16string& query, const std::u16string& text,
                                                         std::u16string& path, std::int32_t& evidence) const {
  return kx::get_four_syllable_pair_evidence(*m_reach.m_state, query, text, path, evidence);
}

// Has the same shape as the method above, so a caller can try one and then the other with the same
// two output variables.
bool TkxRankingServices::get_four_syllable_particle_pair_evidence(const std::u16string& query,
                                                                  const std::u16string& text, std::u16string& path,
                                                                  std::int32_t& evidence) const {
  return kx::get_four_syllable_particle_pair_evidence(*m_reach.m_state, query, text, path, evidence);
}

bool TkxRankingServices::is_low_evidence_admin_place_alias_cached(const std::u16string& query,
                                                                  const std::u16string& text) const {
  return kx::is_low_evidence_admin_place_alias_cached(*m_reach.m_state, query, text);
}

// The outputs run from the end of the key to its start: particle key, particle character, then the
// head. All three are strings, so a wrong order goes unnoticed by the compiler.
bool TkxRankingServices::split_trailing_particle(const std::u16string& query, std::u16string& particle_key,
                                                 std::u16string& particle_char, std::u16string& head_key) const {
  return kx::split_trailing_particle(*m_reach.m_state, query, particle_key, particle_char, head_key);
}

// Here the head comes before the tail, the other way round from split_trailing_particle. The
// syllable count is an input that the caller must already know.
bool TkxRankingServices::split_short_three_exact_pair(const std::u16string& query, std::int32_t syllable_count,
                                                      std::u16string& head_key, std::u16string& head_text,
                                                      std::u16string& tail_key, std::int32_t& split_position) const {
  return kx::split_short_three_exact_pair(*m_reach.m_state, query, syllable_count, head_key, head_text, tail_key,
                                          split_position);
}

// The query is given explicitly, while the three runtime checks below take the candidate alone and
// depend on the state for the rest.
bool TkxRankingServices::is_char_composed_candidate(const std::u16string& query, const TkxCandidate& candidate) const {
  return kx::is_char_composed_candidate(*m_reach.m_state, query, candidate);
}

bool TkxRankingServices::is_runtime_pattern_candidate(const TkxCandidate& candidate) const {
  return kx::is_runtime_pattern_candidate(*m_reach.m_state, candidate);
}

bool TkxRankingServices::is_runtime_chain_candidate(const TkxCandidate& candidate) const {
  return kx::is_runtime_chain_candidate(*m_reach.m_state, candidate);
}

bool TkxRankingServices::is_runtime_redup_candidate(const TkxCandidate& candidate) const {
  return kx::is_runtime_redup_candidate(*m_reach.m_state, candidate);
}

bool TkxRankingServices::is_redup_or_classifier_pair(const std::u16string& text) const {
  return kx::is_redup_or_classifier_pair(*m_reach.m_state, text);
}

// The index is passed on without a range check.
std::u16string TkxRankingServices::get_candidate_segment_path(const TkxCandidate& candidate, std::int32_t index) const {
  return kx::get_candidate_segment_path(*m_reach.m_state, candidate, index);
}

// Works from a query and a text, so no candidate is needed. The path is the return value, while
// score and segment_count are outputs placed before the last input, all_single.
std::u16string TkxRankingServices::infer_segment_path_for_query_text_with_score(const std::u16string& query,
                                                                                const std::u16string& text,
                                                                                std::int32_t& score,
                                                                                std::int32_t& segment_count,
                                                                                bool all_single) const {
  return kx::infer_segment_path_for_query_text_with_score(*m_reach.m_state, query, text, score, segment_count,
                                                          all_single);
}

std::int32_t TkxRankingServices::candidate_path_evidence(const TkxCandidate& candidate) const {
  return kx::candidate_path_evidence(*m_reach.m_state, candidate);
}

// The scores arrive in the caller's array and the bool tells whether they can be used.
bool TkxRankingServices::get_char_lm_scores_cached(const TkxStringArray& texts, TkxIntArray& scores, std::int32_t kind,
                                                   const std::u16string& context) const {
  return kx::get_char_lm_scores_cached(*m_reach.m_state, texts, scores, kind, context);
}

// Takes no list and works on the state itself, so positions or iterators taken from ranked_list()
// before the call should not be used after it.
void TkxRankingServices::filter_penalized_candidates() const { kx::filter_penalized_candidates(*m_reach.m_state); }

// No method defined here calls this after a change of order, so a pass that moves the top
// candidate has to ask for it.
void TkxRankingServices::update_last_ranked_top_path() const { kx::update_last_ranked_top_path(*m_reach.m_state); }

}  // namespace kx
