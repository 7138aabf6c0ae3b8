/*
 * Supplies the default behaviour of a dictionary provider, a helper that fetches span scores from
 * any provider, and a small fixed dictionary. Most defaults empty their outputs and report nothing
 * found, while others are built from further virtual calls, so overriding one operation also
 * changes those that lead to it. Exact lookups end in lookup, and the character score calls run
 * from short context through continuation and suffix to text scores. The defaults hold no state of
 * their own; the fixed dictionary keeps a map filled in its constructor and read by lookup.
 */
#include "dictionary/kx_dictionary_intf.h"

#include "common/kx_text.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

// --- lookups --------------------------------------------------------------

bool TkxDictionaryProvider::lookup_exact_full_pinyin(const std::u16string& pinyin, TkxCandidateList& results) {
  // Nothing filters the answer here: if a provider's lookup also returns abbreviation or partial
  // matches, they come through as exact ones unless this method is overridden.
  results.clear();
  return lookup(pinyin, results);
}

// Calls the virtual exact lookup rather than lookup itself, so a provider that overrides just the
// exact lookup has its version used for components too.
bool TkxDictionaryProvider::lookup_isolated_exact_component(const std::u16string& pinyin, TkxCandidateList& results) {
  results.clear();
  return lookup_exact_full_pinyin(pinyin, results);
}

bool TkxDictionaryProvider::lookup_full_pinyin_prefix(const std::u16string&, TkxCandidateList& results) {
  results.clear();
  return false;
}

bool TkxDictionaryProvider::lookup_mixed_abbreviation_words(const std::u16string&, TkxCandidateList& results) {
  results.clear();
  return false;
}

// Builds a list parallel to the prefix candidates: entry i describes candidate i, with extra
// fields borrowed from a completion record of the same text. With two candidates of which the
// first carries a comment, entry 0 stays blank, entry 1 is filled and the result is true. Callers
// must therefore check an entry's source before using it. A provider that leaves
// lookup_full_pinyin_prefix at its default gets false and an empty list.
bool TkxDictionaryProvider::lookup_candidate_prefix_completions(const std::u16string& pinyin_prefix,
                                                                TkxOneKeyCompletionList& results) {
  results.clear();
  TkxCandidateList candidates;
  if (!lookup_full_pinyin_prefix(pinyin_prefix, candidates)) return false;
  // Only consulted for the records it can lend; an empty list is fine.
  TkxOneKeyCompletionList completions;
  lookup_one_key_completions(pinyin_prefix, completions);

  // Sized in full before the loop, so that a skipped candidate leaves a blank at its own index
  // instead of shifting the later entries. The zeroed record is needed because a default one would
  // carry a popularity prior of -1.
  results.assign(candidates.size(), zeroed_completion());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const TkxCandidate& candidate = candidates[i];
    // The comment is trimmed first, so one made of blanks alone does not mark the candidate as
    // partial.
    if (!trim_view(candidate.comment).empty()) continue;
    TkxOneKeyCompletion& entry = results[i];
    // The first base-exact record with the same text wins, and later duplicates are ignored. ASCII
    // case does not matter, so "OK" can borrow from "ok". The whole record is copied, which is how
    // fields not set below, such as the popularity prior, reach the entry. Without a match the
    // entry keeps its zeroes.
    for (const TkxOneKeyCompletion& completion : completions) {
      if (completion.source == okcs_base_exact && same_text_ascii_ci(completion.text, candidate.text)) {
        entry = completion;
        break;
      }
    }
    // These assignments must follow the copy above, which would otherwise overwrite them. The
    // candidate's own text, weight and source take precedence over the borrowed ones.
    entry.text = candidate.text;
    // The flag decides, not the value: a dictionary weight of 0 is kept when the flag is set, and
    // the score stands in only when it is not.
    entry.weight = candidate.has_dict_weight ? candidate.dict_weight : candidate.score;
    // Every source other than cs_user counts as base here, cs_rule included. A user candidate may
    // still carry fields lent by a base record.
    entry.source = candidate.source == cs_user ? okcs_user_exact : okcs_base_exact;
  }
  // A prefix lookup that returns true with no candidates is still reported as false.
  return !results.empty();
}

bool TkxDictionaryProvider::lookup_word_completions(const StringArray&, std::int32_t, std::int32_t,
                                                    TkxOneKeyCompletionList& results) {
  results.clear();
  return false;
}

bool TkxDictionaryProvider::lookup_next_characters(const std::u16string&, std::int32_t, StringArray& characters) {
  characters.clear();
  return false;
}

bool TkxDictionaryProvider::lookup_words_starting_with(const std::u16string&, std::int32_t, std::int32_t, std::int32_t,
                                                       TkxOneKeyCompletionList& results) {
  results.clear();
  return false;
}

bool TkxDictionaryProvider::lookup_one_key_completions(const std::u16string&, TkxOneKeyCompletionList& results) {
  results.clear();
  return false;
}

bool TkxDictionaryProvider::lookup_one_key_completion_extras(const std::u16string&, TkxOneKeyCompletionList& results) {
  results.clear();
  return false;
}

bool TkxDictionaryProvider::lookup_long_one_key_completions(const std::u16string&,
                                                            TkxLongOneKeyCompletionList& results) {
  results.clear();
  return false;
}

bool TkxDictionaryProvider::lookup_long_one_key_completions_by_text(const std::u16string&,
                                                                    TkxLongOneKeyCompletionList& results) {
  results.clear();
  return false;
}

bool TkxDictionaryProvider::lookup_one_key_completion_competition(const std::u16string&, const std::u16string&,
                                                                  TkxOneKeyCompletionCompetitionEvidenceList& results) {
  results.clear();
  return false;
}

bool TkxDictionaryProvider::lookup_one_key_completion_pair_audit(const std::u16string&, const std::u16string&,
                                                                 const std::u16string&, const std::u16string&,
                                                                 const std::u16string&, const std::u16string&,
                                                                 TkxOneKeyCompletionPairAudit& audit) {
  // Assigning a fresh record resets every field at once, so no verdict from an earlier call can
  // survive in a reused variable.
  audit = TkxOneKeyCompletionPairAudit{};
  return false;
}

bool TkxDictionaryProvider::lookup_short_promotion(const std::u16string&, const std::u16string&,
                                                   std::u16string& promoted_text, std::u16string& candidates,
                                                   std::int32_t& lead) {
  promoted_text.clear();
  candidates.clear();
  lead = 0;
  return false;
}

bool TkxDictionaryProvider::resolve_exact_text_prefix(const std::u16string&, std::int32_t, std::int32_t,
                                                      TkxExactTextPath& resolved) {
  resolved = TkxExactTextPath{};
  return false;
}

void TkxDictionaryProvider::record_one_key_completion_accept(const std::u16string&, const std::u16string&,
                                                             const std::u16string&) {}
void TkxDictionaryProvider::record_one_key_completion_reject(const std::u16string&, const std::u16string&,
                                                             const std::u16string&) {}
void TkxDictionaryProvider::record_long_one_key_completion_accept(const std::u16string&, const std::u16string&) {}
void TkxDictionaryProvider::record_long_one_key_completion_reject(const std::u16string&, const std::u16string&) {}

bool TkxDictionaryProvider::lookup_fuzzy_full_pinyin(const std::u16string&, TkxCandidateList& results) {
  results.clear();
  return false;
}

// A provider that overrides just the unbounded form also serves this one, but the four limits are
// dropped on the way. A caller that depends on a cap must be ready for a longer list than it asked
// for.
bool TkxDictionaryProvider::lookup_fuzzy_full_pinyin_bounded(const std::u16string& pinyin, TkxCandidateList& results,
                                                             std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  results.clear();
  return lookup_fuzzy_full_pinyin(pinyin, results);
}

bool TkxDictionaryProvider::lookup_literal_user_words(const std::u16string&, TkxCandidateList& results) {
  results.clear();
  return false;
}

bool TkxDictionaryProvider::resolve_literal_user_word_pinyin(const std::u16string&, const std::u16string&,
                                                             std::u16string& full_pinyin) {
  full_pinyin.clear();
  return false;
}

bool TkxDictionaryProvider::record_literal_user_word(const std::u16string&, const std::u16string&) { return false; }

// --- single characters ----------------------------------------------------

bool TkxDictionaryProvider::single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& text_unit) {
  // Asks the general lookup for the pinyin and scans the answer for the character, so each call
  // costs a full lookup. Both inputs are trimmed first, and so is each candidate text.
  const std::u16string key = trim(pinyin);
  const std::u16string unit = trim(text_unit);
  // The unit must be exactly one UTF-16 code unit. A character outside the Basic Multilingual
  // Plane takes two, a surrogate pair, and gets false without a lookup.
  if (key.empty() || unit.size() != 1) return false;
  TkxCandidateList candidates;
  if (!lookup(key, candidates)) return false;
  for (const TkxCandidate& candidate : candidates) {
    const std::u16string text = trim(candidate.text);
    // Longer texts are passed over, since only a one-unit candidate can equal the unit. In the
    // in-memory dictionary the key "ni" yields the text "ni", two units long, so nothing matches
    // there.
    if (text.size() == 1 && same_text_ascii_ci(text, unit)) return true;
  }
  return false;
}

// Tries every syllable in turn, and a character with several readings collects them all in that
// order. For a one-unit text this means one lookup per syllable, which is costly if lookup goes to
// a database; a provider with a direct index should override it. Blank or longer texts also walk
// the list, but each test ends before its lookup.
TkxDictionaryProvider::StringArray TkxDictionaryProvider::get_single_char_readings(const std::u16string& text_unit) {
  StringArray readings;
  for (const std::u16string& syllable : pinyin_syllables())
    if (single_char_matches_pinyin(syllable, text_unit)) readings.push_back(syllable);
  return readings;
}

bool TkxDictionaryProvider::lookup_key_single_chars(const std::u16string&, TkxCandidateList& results) {
  results.clear();
  return false;
}

bool TkxDictionaryProvider::lookup_syllable_prefix_chars(const std::u16string&, std::int32_t, StringArray& chars,
                                                         StringArray& syllables) {
  chars.clear();
  syllables.clear();
  return false;
}

// --- typed-run memory -----------------------------------------------------

void TkxDictionaryProvider::learn_typed_run(const std::u16string&, std::int32_t) {}

bool TkxDictionaryProvider::lookup_typed_continuation(const std::u16string&, const std::u16string&,
                                                      std::u16string& suffix, std::int32_t& anchor_chars,
                                                      std::int32_t& support, std::int32_t& total) {
  suffix.clear();
  anchor_chars = 0;
  support = 0;
  total = 0;
  return false;
}

// --- batches, settings, learning ------------------------------------------

void TkxDictionaryProvider::begin_learning_batch() {}
void TkxDictionaryProvider::commit_learning_batch() {}
void TkxDictionaryProvider::rollback_learning_batch() {}
// True, unlike the false of its neighbours, because it means that nothing is waiting. A caller
// that repeats the flush until it succeeds stops at the first call.
bool TkxDictionaryProvider::flush_deferred_learning(std::int32_t) { return true; }
bool TkxDictionaryProvider::user_data_was_locked() const { return false; }
void TkxDictionaryProvider::set_debug_mode(bool) {}
void TkxDictionaryProvider::set_fuzzy_pinyin_config(bool, TkxFuzzyPinyinRules) {}
void TkxDictionaryProvider::record_fuzzy_choice(const std::u16string&, const std::u16string&) {}
void TkxDictionaryProvider::record_commit(const std::u16string&, const std::u16string&, bool) {}

// Dispatches virtually, so a provider that stores commits in record_commit receives short phrases
// there as explicit choices. An override of record_commit must not call this method unless it
// overrides it too, or the two would call each other without end.
void TkxDictionaryProvider::record_selected_short_phrase(const std::u16string& pinyin, const std::u16string& text) {
  record_commit(pinyin, text, true);
}

void TkxDictionaryProvider::record_raw_input_choice(const std::u16string&, const std::u16string&) {}
std::u16string TkxDictionaryProvider::get_raw_input_choice(const std::u16string&) { return {}; }
void TkxDictionaryProvider::record_context_pair(const std::u16string&, const std::u16string&) {}
void TkxDictionaryProvider::record_context_trigram(const std::u16string&, const std::u16string&,
                                                   const std::u16string&) {}
void TkxDictionaryProvider::record_context_query_choice(const std::u16string&, const std::u16string&,
                                                        const std::u16string&) {}
void TkxDictionaryProvider::record_query_segment_path(const std::u16string&, const std::u16string&) {}
void TkxDictionaryProvider::record_query_segment_path_penalty(const std::u16string&, const std::u16string&) {}
void TkxDictionaryProvider::record_candidate_penalty(const std::u16string&, const std::u16string&) {}

// --- bonuses --------------------------------------------------------------

std::int32_t TkxDictionaryProvider::get_context_bonus(const std::u16string&, const std::u16string&) { return 0; }
std::int32_t TkxDictionaryProvider::get_context_trigram_bonus(const std::u16string&, const std::u16string&,
                                                              const std::u16string&) {
  return 0;
}
std::int32_t TkxDictionaryProvider::get_context_query_choice_bonus(const std::u16string&, const std::u16string&,
                                                                   const std::u16string&) {
  return 0;
}
std::int32_t TkxDictionaryProvider::get_query_choice_bonus(const std::u16string&, const std::u16string&) { return 0; }
std::u16string TkxDictionaryProvider::get_query_latest_choice_text(const std::u16string&) { return {}; }
bool TkxDictionaryProvider::is_recent_repeated_query_choice(const std::u16string&, const std::u16string&) {
  return false;
}
std::int32_t TkxDictionaryProvider::get_query_segment_path_bonus(const std::u16string&, const std::u16string&) {
  return 0;
}
// A provider that scores segment paths through get_query_segment_path_bonus covers long queries as
// well; with neither method overridden the answer is 0.
std::int32_t TkxDictionaryProvider::get_long_query_segment_path_bonus(const std::u16string& query_key,
                                                                      const std::u16string& encoded_path) {
  return get_query_segment_path_bonus(query_key, encoded_path);
}
std::int32_t TkxDictionaryProvider::get_lm_transition_bonus(const std::u16string&, const std::u16string&) { return 0; }
bool TkxDictionaryProvider::get_exact_pair_path_evidence(const std::u16string&, TkxPairPathEvidenceList& results) {
  results.clear();
  return false;
}

// --- character n-gram scores ----------------------------------------------

bool TkxDictionaryProvider::get_char_lm_text_scores(const StringArray&, IntArray& scores) {
  scores.clear();
  return false;
}

// Passes whole texts on and returns whole-text scores in place of suffix scores. A provider whose
// model treats the two differently must override this method, and the continuation scores below
// then follow it.
bool TkxDictionaryProvider::get_char_lm_suffix_scores(const StringArray& texts, IntArray& scores) {
  scores.clear();
  return get_char_lm_text_scores(texts, scores);
}

bool TkxDictionaryProvider::get_char_lm_attested_scores(const StringArray& ngrams, IntArray& scores) {
  // The array has full length even though the call returns false, so indexing it by n-gram stays
  // in range. The filler is the lowest 32-bit value rather than 0, which could pass for a real
  // score. Compare against it before doing arithmetic: adding a negative number to it overflows.
  scores.assign(ngrams.size(), kx_no_score);
  return false;
}

bool TkxDictionaryProvider::get_char_lm_parameters(const StringArray&, IntArray& scores, IntArray& backoffs, bool) {
  scores.clear();
  backoffs.clear();
  return false;
}

bool TkxDictionaryProvider::get_char_reverse_lm_suffix_scores(const StringArray&, IntArray& scores) {
  scores.clear();
  return false;
}

bool TkxDictionaryProvider::get_char_lm_cached_span_scores(const StringArray&, IntArray& scores) {
  scores.clear();
  return false;
}

// Turns scoring after a context into suffix scoring of joined strings. Context and text are
// trimmed separately and joined with no separator: context " ab " and text " c " give "abc".
// Blanks inside either part stay.
bool TkxDictionaryProvider::get_char_lm_continuation_scores(const std::u16string& left_context,
                                                            const StringArray& texts, IntArray& scores) {
  scores.clear();
  const std::u16string context = trim(left_context);
  StringArray joined;
  joined.reserve(texts.size());
  // Every text yields one joined string, duplicates and empty ones included (an empty text gives
  // the context alone). That keeps position i of the request tied to text i.
  for (const std::u16string& text : texts) joined.push_back(context + trim(text));
  return get_char_lm_suffix_scores(joined, scores);
}

// First link of the longest score chain: continuation, suffix, then text scores. Overriding any
// later link changes the result here, and with none overridden the call ends in false with no
// scores.
bool TkxDictionaryProvider::get_char_lm_short_context_scores(const std::u16string& left_context,
                                                             const StringArray& texts, IntArray& scores) {
  scores.clear();
  return get_char_lm_continuation_scores(left_context, texts, scores);
}

// --- penalties, entry tests, frequency scores -----------------------------

std::int32_t TkxDictionaryProvider::get_query_segment_path_penalty(const std::u16string&, const std::u16string&) {
  return 0;
}
std::int32_t TkxDictionaryProvider::get_compound_tail_support(const std::u16string&) { return 0; }
std::int32_t TkxDictionaryProvider::get_base_text_prefix_bonus(const std::u16string&) { return 0; }
bool TkxDictionaryProvider::is_base_entry(const std::u16string&, const std::u16string&) { return false; }
bool TkxDictionaryProvider::is_user_entry(const std::u16string&, const std::u16string&) { return false; }
bool TkxDictionaryProvider::is_literal_user_entry(const std::u16string&, const std::u16string&) { return false; }
bool TkxDictionaryProvider::is_low_evidence_admin_place_alias_user_entry(const std::u16string&, const std::u16string&,
                                                                         const std::u16string&, std::int32_t,
                                                                         std::int32_t) {
  return false;
}
bool TkxDictionaryProvider::should_suppress_exact_query_learning(const std::u16string&, const std::u16string&) {
  return false;
}
void TkxDictionaryProvider::remove_user_entry(const std::u16string&, const std::u16string&) {}
// False says that nothing was cleared. As user_data_was_locked also answers false by default, a
// caller can tell this refusal from a lock that is worth retrying.
bool TkxDictionaryProvider::clear_user_dictionary() { return false; }
std::int32_t TkxDictionaryProvider::get_word_frequency_score(const std::u16string&) { return 0; }
std::int32_t TkxDictionaryProvider::get_conversation_frequency_score(const std::u16string&) { return 0; }
bool TkxDictionaryProvider::text_rereads_typed_syllables(const std::u16string&, const StringArray&) { return false; }
bool TkxDictionaryProvider::text_misreads_typed_syllables(const std::u16string&, const StringArray&, const IntArray&) {
  return false;
}

// --- user data ------------------------------------------------------------

bool TkxDictionaryProvider::import_user_choices(const std::vector<TkxUserWordImportEntry>&, std::int32_t& imported) {
  // The count is zeroed as well as the call refused, so a caller that reports the number without
  // testing the result does not show one left from an earlier import.
  imported = 0;
  return false;
}

bool TkxDictionaryProvider::export_user_choices(std::vector<TkxUserWordImportEntry>& entries) {
  entries.clear();
  return false;
}

bool TkxDictionaryProvider::forget_user_choices(const std::vector<TkxUserWordImportEntry>&, std::int32_t& removed) {
  removed = 0;
  return false;
}

std::int32_t TkxDictionaryProvider::get_candidate_penalty(const std::u16string&, const std::u16string&) { return 0; }

void TkxDictionaryProvider::clear_committed_penalties(const std::u16string&, const std::u16string&) {}

bool TkxDictionaryProvider::export_candidate_penalties(std::vector<TkxCandidatePenaltyEntry>& entries) {
  entries.clear();
  return false;
}

bool TkxDictionaryProvider::remove_candidate_penalties(const std::vector<TkxCandidatePenaltyEntry>&,
                                                       std::int32_t& removed) {
  removed = 0;
  return false;
}

// --- span scores ----------------------------------------------------------

bool char_lm_span_scores_with_fallback(TkxDictionaryProvider* provider, const TkxDictionaryProvider::StringArray& texts,
                                       TkxDictionaryProvider::IntArray& scores) {
  // Emptied before the argument checks, so a null provider or an empty batch also leaves no old
  // scores behind. The null test has to come first in the condition, ahead of any call through the
  // pointer.
  scores.clear();
  if (provider == nullptr || texts.empty()) return false;
  // The provider's true is not enough by itself. Callers pair score i with text i, so an answer of
  // 2 scores for 3 texts is treated as a failure and the next source is tried.
  if (provider->get_char_lm_cached_span_scores(texts, scores) && scores.size() == texts.size()) return true;
  // The failed attempt may have left a partial list, which must not leak into the second attempt
  // or out through the early returns below.
  scores.clear();
  // The continuation scores are computed afresh, so only small batches of
  // short texts may take that road.
  if (texts.size() > 64) return false;
  // One text of 41 units refuses the whole batch, because leaving it out would break the one score
  // per text rule. Length is taken before any trimming, so surrounding blanks count.
  for (const std::u16string& text : texts)
    if (text.size() > 40) return false;
  // With an empty left context the base continuation method joins nothing in front, so each
  // trimmed text is scored on its own. The size is checked again for the same reason as above.
  if (provider->get_char_lm_continuation_scores(std::u16string(), texts, scores) && scores.size() == texts.size())
    return true;
  scores.clear();
  return false;
}

// --- in-memory fallback ---------------------------------------------------

TkxInMemoryDictionary::TkxInMemoryDictionary() {
  // Each key maps to a list, best text first, although the seeds hold one text apiece. The
  // underscore in "ni_hao" is part of the stored text and is returned as it stands.
  m_map[u"ni"] = {u"ni"};
  m_map[u"hao"] = {u"hao"};
  m_map[u"nihao"] = {u"ni_hao"};
}

// Matches the whole key with no trimming or prefix search, so "nih" and " ni" both find nothing.
bool TkxInMemoryDictionary::lookup(const std::u16string& pinyin, TkxCandidateList& results) {
  results.clear();
  // find is used rather than the index operator, which would insert an empty list for each unknown
  // key and make the miss look like a hit.
  const auto it = m_map.find(pinyin);
  if (it == m_map.end()) return false;
  // The count drives the ranking: three texts would score 3, 2 and 1, so stored order becomes
  // descending score and the last one still stays above 0. Each seeded key has a single text and
  // scores 1.
  const std::int32_t n = static_cast<std::int32_t>(it->second.size());
  for (std::int32_t i = 0; i < n; ++i) {
    // A new candidate for each text, so that fields not set here, such as the comment, keep their
    // defaults.
    TkxCandidate candidate;
    candidate.text = it->second[static_cast<std::size_t>(i)];
    candidate.score = n - i;
    candidate.source = cs_rule;
    // Marks the weight as real. Code such as lookup_candidate_prefix_completions would otherwise
    // ignore dict_weight and fall back to the score.
    candidate.has_dict_weight = true;
    candidate.dict_weight = n - i;
    results.push_back(candidate);
  }
  return true;
}

}  // namespace kx
