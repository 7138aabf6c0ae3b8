/*
 * Answers an engine's scoring questions from maps and sets that a test fills by hand, so each
 * bonus, penalty or membership has a known source. A query joins its arguments where there are
 * several, searches its own table and falls back to a neutral answer; the character-LM scores also
 * sit behind a readiness flag. The fixture puts such a provider under a pinned engine and plants
 * the facts of a current lookup without running a search. Fill the tables with the same key
 * writers the queries use, and plant the lookup after that, because this step also empties the
 * caches.
 */
#pragma once
// A dictionary provider for the scoring tests: the recording provider plus
// tables for the entry tests, the learned bonuses and the reading test, keyed
// by their arguments joined with '|'. Unlisted keys answer 0, false or empty.
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "common/kx_config.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_testing_pipeline.h"

namespace kx::testing {

// A bar is written only once the output holds something, so leading empty parts leave no trace:
// {"", "ma"} gives "ma", while {"ni", "", "ma"} gives "ni||ma" and {"ni", ""} gives "ni|". The
// order of the parts matters, and a '|' inside a part is not escaped.
inline std::u16string join_key(std::initializer_list<std::u16string> parts) {
  std::u16string out;
  for (const std::u16string& part : parts) {
    if (!out.empty()) out += u'|';
    out += part;
  }
  return out;
}

// The tables are public and read at the moment of each call, so a test may change them between
// calls. Nothing here writes to them: a recorded choice is noted or raises, but does not alter a
// later bonus.
class TkxScoringProvider : public TkxRecordingProvider {
 public:
  using TkxRecordingProvider::TkxRecordingProvider;

  std::set<std::u16string> m_base_entries;                         // pinyin|text
  std::set<std::u16string> m_user_entries;                         // pinyin|text
  std::set<std::u16string> m_admin_aliases;                        // pinyin|text
  // One entry per reading: a character with two readings needs two keys, one for each pinyin.
  std::set<std::u16string> m_char_readings;                        // pinyin|character
  std::map<std::u16string, std::int32_t> m_context_bonus;          // left|text
  std::map<std::u16string, std::int32_t> m_context_trigram_bonus;  // first|second|text
  std::map<std::u16string, std::int32_t> m_context_query_bonus;    // item|query|text
  std::map<std::u16string, std::int32_t> m_query_choice_bonus;     // query|text
  std::map<std::u16string, std::u16string> m_latest_choice;        // query -> text
  std::map<std::u16string, std::int32_t> m_path_bonus;             // query|path
  std::map<std::u16string, std::int32_t> m_path_penalty;           // query|path
  std::map<std::u16string, std::int32_t> m_lm_transition;          // query|encoded path
  std::map<std::u16string, std::int32_t> m_compound_tail_support;  // tail text
  // Character-LM scores of whole texts and of texts as suffixes; the calls
  // answer only while m_char_lm_ready is set (unlisted texts score 0).
  bool m_char_lm_ready = false;
  // The two tables are independent. A text meant to score both as a whole and as a suffix has to
  // be listed in each.
  std::map<std::u16string, std::int32_t> m_char_lm_text;
  std::map<std::u16string, std::int32_t> m_char_lm_suffix;
  std::set<std::u16string> m_recent_repeated_choices;  // query|text
  // record_context_query_choice raises for this item.
  std::u16string m_throw_on_context_item;
  std::size_t m_lookup_calls = 0;

  bool lookup(const std::u16string& pinyin, TkxCandidateList& results) override {
    // Counted before the tables are consulted, so a miss or a repeated key counts as well.
    ++m_lookup_calls;
    return TkxRecordingProvider::lookup(pinyin, results);
  }
  bool is_base_entry(const std::u16string& pinyin, const std::u16string& text) override {
    return m_base_entries.count(join_key({pinyin, text})) > 0;
  }
  // Checked apart from the base entries: a pair may be in both sets, and listing it in one says
  // nothing about the other.
  bool is_user_entry(const std::u16string& pinyin, const std::u16string& text) override {
    return m_user_entries.count(join_key({pinyin, text})) > 0;
  }
  // Only pinyin and text decide the answer; the remaining three arguments are ignored, so a test
  // cannot vary the result through them.
  bool is_low_evidence_admin_place_alias_user_entry(const std::u16string& pinyin, const std::u16string& text,
                                                    const std::u16string&, std::int32_t, std::int32_t) override {
    return m_admin_aliases.count(join_key({pinyin, text})) > 0;
  }
  bool single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& text_unit) override {
    return m_char_readings.count(join_key({pinyin, text_unit})) > 0;
  }
  void record_context_query_choice(const std::u16string& context_suffix, const std::u16string& query_key,
                                   const std::u16string& candidate_text) override {
    // The raise comes before the note, so a failed call leaves no record_context_query_choice
    // line. An empty m_throw_on_context_item turns the failure off, even for an empty context.
    if (!m_throw_on_context_item.empty() && context_suffix == m_throw_on_context_item)
      throw std::runtime_error("context store failed");
    note("record_context_query_choice " + u8(context_suffix) + " " + u8(query_key) + " " + u8(candidate_text));
  }
  std::int32_t get_context_bonus(const std::u16string& left, const std::u16string& text) override {
    // This bonus is noted even when it is 0, unlike the trigram and query-choice bonuses below,
    // which answer without a note. A test comparing the recorded calls must expect this line.
    note("get_context_bonus " + u8(left) + " " + u8(text));
    return value(m_context_bonus, join_key({left, text}));
  }
  std::int32_t get_context_trigram_bonus(const std::u16string& first, const std::u16string& second,
                                         const std::u16string& text) override {
    return value(m_context_trigram_bonus, join_key({first, second, text}));
  }
  std::int32_t get_context_query_choice_bonus(const std::u16string& item, const std::u16string& query,
                                              const std::u16string& text) override {
    return value(m_context_query_bonus, join_key({item, query, text}));
  }
  std::int32_t get_query_choice_bonus(const std::u16string& query, const std::u16string& text) override {
    return value(m_query_choice_bonus, join_key({query, text}));
  }
  bool is_recent_repeated_query_choice(const std::u16string& query, const std::u16string& text) override {
    return m_recent_repeated_choices.count(join_key({query, text})) > 0;
  }
  std::u16string get_query_latest_choice_text(const std::u16string& query) override {
    auto it = m_latest_choice.find(query);
    return it == m_latest_choice.end() ? std::u16string() : it->second;
  }
  std::int32_t get_query_segment_path_bonus(const std::u16string& query, const std::u16string& path) override {
    return value(m_path_bonus, join_key({query, path}));
  }
  std::int32_t get_query_segment_path_penalty(const std::u16string& query, const std::u16string& path) override {
    return value(m_path_penalty, join_key({query, path}));
  }
  std::int32_t get_lm_transition_bonus(const std::u16string& query_key, const std::u16string& encoded_path) override {
    return value(m_lm_transition, join_key({query_key, encoded_path}));
  }
  std::int32_t get_compound_tail_support(const std::u16string& tail_text) override {
    return value(m_compound_tail_support, tail_text);
  }
  bool get_char_lm_text_scores(const StringArray& texts, IntArray& scores) override {
    return char_lm_scores(m_char_lm_text, texts, scores);
  }
  bool get_char_lm_suffix_scores(const StringArray& texts, IntArray& scores) override {
    return char_lm_scores(m_char_lm_suffix, texts, scores);
  }

 private:
  bool char_lm_scores(const std::map<std::u16string, std::int32_t>& table, const StringArray& texts,
                      IntArray& scores) const {
    // Cleared before the readiness check, so a caller that reuses its array never sees old scores
    // after a false answer.
    scores.clear();
    if (!m_char_lm_ready) return false;
    // One score per text, in the order given, with 0 holding the place of an unlisted text. With
    // only "b" listed at 7, the texts a, b, a give 0, 7, 0, so indices still match.
    for (const std::u16string& t : texts) scores.push_back(value(table, t));
    return true;
  }
  static std::int32_t value(const std::map<std::u16string, std::int32_t>& table, const std::u16string& key) {
    auto it = table.find(key);
    return it == table.end() ? 0 : it->second;
  }
};

// A pinned engine over a scoring provider, with helpers to set up a lookup.
struct TkxScoringFixture : TkxPinnedEngine<TkxScoringProvider> {
  TkxScoringFixture() : TkxPinnedEngine(testing::testing_candidate_pipeline()) {
    provider->m_calls.clear();  // the configuration pushed at attachment
  }
  // Detaches and frees the provider.
  void drop_provider() {
    // Detached first, while the provider still exists; the pointer is then nulled because it would
    // otherwise dangle. Tables have to be filled and calls read before this point.
    detach_dictionary_provider(e());
    provider = nullptr;
  }
  // The key and syllable count of the current lookup, with its caches empty.
  void lookup(const std::u16string& key, std::int32_t syllables) {
    // The syllable count is taken as given and not checked against the key, so a test can pair
    // them freely.
    e().last_lookup.m_last_lookup_key = key;
    e().last_lookup.m_last_lookup_syllable_count = syllables;
    // Scores cached under earlier table contents must not answer for the new key or for tables
    // changed since.
    e().lookup_caches.clear();
  }
};

// Segments joined by U+0003.
inline std::u16string seg_path(const std::vector<std::u16string>& segments) {
  // Follows the same rule as join_key: segments "ni" and "hao" give "ni", U+0003, "hao", a single
  // segment stands alone, and an empty list gives an empty path.
  std::u16string out;
  for (const std::u16string& s : segments) {
    if (!out.empty()) out += u'\u0003';
    out += s;
  }
  return out;
}
inline std::u16string seg_path(std::initializer_list<std::u16string> segments) {
  // Building the vector explicitly selects the overload above; passing the list on as it is would
  // call this function again.
  return seg_path(std::vector<std::u16string>(segments));
}

}  // namespace kx::testing

// The key and path writers, named once for every test file that includes
// them.
namespace kx {
namespace {
using testing::join_key;
using testing::seg_path;
}  // namespace
}  // namespace kx
