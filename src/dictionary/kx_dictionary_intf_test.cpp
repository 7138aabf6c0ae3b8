/*
 * Checks what the dictionary provider base class does when a provider overrides few of its slots,
 * along with the small in-memory dictionary and the free function that scores spans. The test
 * providers answer a handful of slots, by hand or through gmock; the tests call base-class methods
 * built on those slots and check what is forwarded, what comes back and what must not be asked.
 * Most output arguments start with stale content, so a path that returns early without resetting
 * them fails. Each test makes its own provider, and an expectation is set before the call it
 * governs.
 */
#include "dictionary/kx_dictionary_intf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "common/kx_text.h"
#include "common/testing/kx_candidate_rows.h"

namespace kx {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::ElementsAre;
using ::testing::Return;
using ::testing::SetArgReferee;
using StringArray = TkxDictionaryProvider::StringArray;
using IntArray = TkxDictionaryProvider::IntArray;

// Text and score are required; a row that leaves out the rest gets an empty comment and cs_rule,
// so the rows that spell out a comment or a source are the ones where it matters to the test.
TkxCandidate candidate(std::u16string text, std::int32_t score, std::u16string comment = u"",
                       TkxCandidateSource source = cs_rule) {
  return testing::with_source(testing::rule_candidate(std::move(text), score, std::move(comment)), source);
}

// A provider that overrides only lookup, like the engine's fallback, and
// counts the calls.
class LookupOnlyProvider : public TkxDictionaryProvider {
 public:
  // Keys are compared as they stand, so a caller that forgets to trim or lower-case its pinyin
  // misses here.
  std::map<std::u16string, TkxCandidateList> table;
  // Holds the keys in call order, misses included, because lookup appends before it reads the
  // table.
  std::vector<std::u16string> asked;

  // Clears the list before searching, so a miss never leaves old rows. A key stored with an empty
  // list reports false, just like an absent key.
  bool lookup(const std::u16string& pinyin, TkxCandidateList& results) override {
    asked.push_back(pinyin);
    results.clear();
    const auto it = table.find(pinyin);
    if (it == table.end()) return false;
    results = it->second;
    return !results.empty();
  }
};

// Slots not mocked here keep their base-class bodies. Calling one of those runs the real default,
// and the mocked slots show which calls it makes in turn.
class MockProvider : public TkxDictionaryProvider {
 public:
  MOCK_METHOD(bool, lookup, (const std::u16string&, TkxCandidateList&), (override));
  MOCK_METHOD(bool, lookup_full_pinyin_prefix, (const std::u16string&, TkxCandidateList&), (override));
  MOCK_METHOD(bool, lookup_one_key_completions, (const std::u16string&, TkxOneKeyCompletionList&), (override));
  MOCK_METHOD(bool, lookup_fuzzy_full_pinyin, (const std::u16string&, TkxCandidateList&), (override));
  MOCK_METHOD(void, record_commit, (const std::u16string&, const std::u16string&, bool), (override));
  MOCK_METHOD(std::int32_t, get_query_segment_path_bonus, (const std::u16string&, const std::u16string&), (override));
  MOCK_METHOD(bool, get_char_lm_text_scores, (const StringArray&, IntArray&), (override));
};

// Leaves the suffix slot to the base class and mocks what it is built on.
class MockScoreProvider : public TkxDictionaryProvider {
 public:
  MOCK_METHOD(bool, lookup, (const std::u16string&, TkxCandidateList&), (override));
  MOCK_METHOD(bool, get_char_lm_suffix_scores, (const StringArray&, IntArray&), (override));
  MOCK_METHOD(bool, get_char_lm_cached_span_scores, (const StringArray&, IntArray&), (override));
  // Mocked as well, so a test that wants the base-class body of this slot has to call it by its
  // qualified name.
  MOCK_METHOD(bool, get_char_lm_continuation_scores, (const std::u16string&, const StringArray&, IntArray&),
              (override));
};

// --- the in-memory fallback ------------------------------------------------

TEST(InMemoryDictionaryTest, AnswersOnlyItsThreeKeysExactly) {
  struct Case {
    std::u16string key;
    std::u16string text;  // empty: no answer
  };
  // The last five rows show that the key is taken literally: no case folding, no dropping of
  // apostrophes or spaces, and no answer for an empty key.
  const Case cases[] = {
      {u"nihao", u"ni_hao"}, {u"hao", u"hao"}, {u"ni", u"ni"}, {u"NIHAO", u""},
      {u"Hao", u""},         {u"ni'hao", u""}, {u" hao", u""}, {u"", u""},
  };
  TkxInMemoryDictionary dict;
  for (const Case& c : cases) {
    // The stale row serves both outcomes: a miss must remove it, and a hit must replace it, which
    // is why exactly one row is expected below.
    TkxCandidateList results{candidate(u"stale", 9)};
    const bool found = dict.lookup(c.key, results);
    if (c.text.empty()) {
      EXPECT_FALSE(found) << u8(c.key);
      EXPECT_TRUE(results.empty());
      continue;
    }
    ASSERT_TRUE(found);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, c.text);
    EXPECT_TRUE(results[0].comment.empty());
    EXPECT_EQ(results[0].score, 1);
    EXPECT_TRUE(results[0].has_dict_weight);
    EXPECT_EQ(results[0].dict_weight, 1);
    EXPECT_EQ(results[0].source, cs_rule);
  }
}

TEST(InMemoryDictionaryTest, ExactLookupsFollowLookupAndOtherSlotsAnswerNothing) {
  TkxInMemoryDictionary dict;
  TkxCandidateList direct, exact, component;
  ASSERT_TRUE(dict.lookup(u"nihao", direct));
  EXPECT_TRUE(dict.lookup_exact_full_pinyin(u"nihao", exact));
  EXPECT_TRUE(dict.lookup_isolated_exact_component(u"nihao", component));
  ASSERT_EQ(exact.size(), direct.size());
  ASSERT_EQ(component.size(), direct.size());
  EXPECT_EQ(exact[0].text, direct[0].text);
  EXPECT_EQ(component[0].text, direct[0].text);
  // The list still holds the row from the successful call above, so this miss also shows that the
  // exact lookup clears its output.
  EXPECT_FALSE(dict.lookup_exact_full_pinyin(u"xyz", exact));
  EXPECT_TRUE(exact.empty());

  TkxCandidateList fuzzy{candidate(u"stale", 1)};
  // The key is one that lookup knows, so a false answer shows that the fuzzy slot does not fall
  // back to the exact table.
  EXPECT_FALSE(dict.lookup_fuzzy_full_pinyin_bounded(u"nihao", fuzzy, 10, 10, 10, 10));
  EXPECT_TRUE(fuzzy.empty());

  // One score goes in for three texts. The call returns false and yet leaves one kx_no_score per
  // text, so a caller can index the array by text even after a failure.
  IntArray scores{5};
  EXPECT_FALSE(dict.get_char_lm_attested_scores({u"你好", u"好", u"你"}, scores));
  EXPECT_THAT(scores, ElementsAre(kx_no_score, kx_no_score, kx_no_score));
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the lowest value
  // cannot be written as one negated int literal.
  EXPECT_EQ(kx_no_score, -2147483647 - 1);

  EXPECT_EQ(dict.get_context_bonus(u"你", u"好"), 0);
  EXPECT_EQ(dict.get_context_trigram_bonus(u"我", u"你", u"好"), 0);
  EXPECT_FALSE(dict.clear_user_dictionary());
}

// --- out-parameters are emptied on entry -----------------------------------

TEST(ProviderBaseTest, EveryOutParameterIsEmptiedAndEveryAnswerIsNegative) {
  // This provider records its lookups, which lets the last check prove that no default called
  // below quietly falls back to lookup.
  LookupOnlyProvider p;
  const std::u16string s = u"x";

  TkxCandidateList cands{candidate(u"stale", 1)};
  EXPECT_FALSE(p.lookup_full_pinyin_prefix(s, cands));
  EXPECT_TRUE(cands.empty());
  // The list has to be filled again before each call, since the previous call emptied it and an
  // empty list would prove nothing.
  cands = {candidate(u"stale", 1)};
  EXPECT_FALSE(p.lookup_mixed_abbreviation_words(s, cands));
  EXPECT_TRUE(cands.empty());
  cands = {candidate(u"stale", 1)};
  EXPECT_FALSE(p.lookup_literal_user_words(s, cands));
  EXPECT_TRUE(cands.empty());
  cands = {candidate(u"stale", 1)};
  EXPECT_FALSE(p.lookup_key_single_chars(s, cands));
  EXPECT_TRUE(cands.empty());
  cands = {candidate(u"stale", 1)};
  EXPECT_FALSE(p.lookup_fuzzy_full_pinyin(s, cands));
  EXPECT_TRUE(cands.empty());

  // Two default-built entries are enough, because only the size of the list is checked afterwards.
  TkxOneKeyCompletionList comps(2);
  EXPECT_FALSE(p.lookup_candidate_prefix_completions(s, comps));
  EXPECT_TRUE(comps.empty());
  comps.resize(2);
  EXPECT_FALSE(p.lookup_word_completions({s}, 3, 5, comps));
  EXPECT_TRUE(comps.empty());
  comps.resize(2);
  EXPECT_FALSE(p.lookup_words_starting_with(s, 1, 4, 5, comps));
  EXPECT_TRUE(comps.empty());
  comps.resize(2);
  EXPECT_FALSE(p.lookup_one_key_completions(s, comps));
  EXPECT_TRUE(comps.empty());
  comps.resize(2);
  EXPECT_FALSE(p.lookup_one_key_completion_extras(s, comps));
  EXPECT_TRUE(comps.empty());

  TkxLongOneKeyCompletionList longs(2);
  EXPECT_FALSE(p.lookup_long_one_key_completions(s, longs));
  EXPECT_TRUE(longs.empty());
  longs.resize(2);
  EXPECT_FALSE(p.lookup_long_one_key_completions_by_text(s, longs));
  EXPECT_TRUE(longs.empty());

  TkxOneKeyCompletionCompetitionEvidenceList evidence(2);
  EXPECT_FALSE(p.lookup_one_key_completion_competition(s, s, evidence));
  EXPECT_TRUE(evidence.empty());

  TkxOneKeyCompletionPairAudit audit{true, 1, 2, 3, 4, 5};
  EXPECT_FALSE(p.lookup_one_key_completion_pair_audit(s, s, s, s, s, s, audit));
  EXPECT_FALSE(audit.available);
  // The five numbers start as 1 to 5. If one of them kept its value while the others were reset,
  // the sum would not be 0, so a single check covers them all.
  EXPECT_EQ(audit.context_width + audit.decision + audit.keep_count + audit.switch_count + audit.confidence_milli, 0);

  std::u16string promoted = u"p", list = u"l";
  std::int32_t lead = 7;
  EXPECT_FALSE(p.lookup_short_promotion(s, s, promoted, list, lead));
  EXPECT_TRUE(promoted.empty());
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(lead, 0);

  TkxExactTextPath path{true, u"t", u"p", u"q", 1, 2, 3};
  EXPECT_FALSE(p.resolve_exact_text_prefix(u"你好", 2, 4, path));
  EXPECT_FALSE(path.valid);
  EXPECT_TRUE(path.text.empty() && path.full_pinyin.empty() && path.path_text.empty());
  // Works like the audit sum: the fields start as 1, 2 and 3, all positive, so one left over shows
  // up.
  EXPECT_EQ(path.weight + path.segment_count + path.unit_count, 0);

  std::u16string full = u"stale";
  EXPECT_FALSE(p.resolve_literal_user_word_pinyin(s, s, full));
  EXPECT_TRUE(full.empty());
  EXPECT_FALSE(p.record_literal_user_word(s, s));

  StringArray chars{u"a"}, syllables{u"b"}, next{u"c"};
  EXPECT_FALSE(p.lookup_syllable_prefix_chars(s, 5, chars, syllables));
  EXPECT_TRUE(chars.empty());
  EXPECT_TRUE(syllables.empty());
  EXPECT_FALSE(p.lookup_next_characters(s, 5, next));
  EXPECT_TRUE(next.empty());

  std::u16string suffix = u"stale";
  std::int32_t anchor = 1, support = 2, total = 3;
  EXPECT_FALSE(p.lookup_typed_continuation(u"你好", u"", suffix, anchor, support, total));
  EXPECT_TRUE(suffix.empty());
  EXPECT_EQ(anchor + support + total, 0);

  TkxPairPathEvidenceList pairs(1);
  EXPECT_FALSE(p.get_exact_pair_path_evidence(s, pairs));
  EXPECT_TRUE(pairs.empty());

  // Unlike the attested scores of the in-memory dictionary, which come back as one kx_no_score per
  // text, these score slots leave their arrays empty. A caller must check the result before
  // indexing.
  IntArray scores{1}, backoffs{2};
  EXPECT_FALSE(p.get_char_lm_parameters({u"你"}, scores, backoffs, true));
  EXPECT_TRUE(scores.empty());
  EXPECT_TRUE(backoffs.empty());
  scores = {1};
  EXPECT_FALSE(p.get_char_reverse_lm_suffix_scores({u"你"}, scores));
  EXPECT_TRUE(scores.empty());
  scores = {1};
  EXPECT_FALSE(p.get_char_lm_cached_span_scores({u"你"}, scores));
  EXPECT_TRUE(scores.empty());
  scores = {1};
  EXPECT_FALSE(p.get_char_lm_short_context_scores(u"我", {u"你"}, scores));
  EXPECT_TRUE(scores.empty());

  // The count starts at 9 so that an import that did nothing cannot be mistaken for one that
  // stored entries.
  std::int32_t count = 9;
  EXPECT_FALSE(p.import_user_choices({{u"ni", u"你", 1}}, count));
  EXPECT_EQ(count, 0);
  count = 9;
  EXPECT_FALSE(p.forget_user_choices({{u"ni", u"你", 1}}, count));
  EXPECT_EQ(count, 0);
  std::vector<TkxUserWordImportEntry> exported{{u"ni", u"你", 1}};
  EXPECT_FALSE(p.export_user_choices(exported));
  EXPECT_TRUE(exported.empty());

  // These slots have no output argument; their neutral answer is the return value itself, an empty
  // text, false or 0.
  EXPECT_TRUE(p.get_raw_input_choice(s).empty());
  EXPECT_TRUE(p.get_query_latest_choice_text(s).empty());
  EXPECT_FALSE(p.is_recent_repeated_query_choice(s, s));
  EXPECT_FALSE(p.is_low_evidence_admin_place_alias_user_entry(s, s, s, 0, 0));
  EXPECT_FALSE(p.text_misreads_typed_syllables(u"你好吗", {u"ni", u"hao", u"ma"}, {1, 2}));
  EXPECT_EQ(p.get_candidate_penalty(s, s), 0);
  EXPECT_EQ(p.get_word_frequency_score(s), 0);
  // None of these asked the dictionary.
  EXPECT_TRUE(p.asked.empty());
}

// --- operations composed of other slots ------------------------------------

TEST(ProviderBaseTest, BoundedFuzzyLookupDropsItsBounds) {
  MockProvider p;
  TkxCandidateList answer{candidate(u"你好", 5)};
  // Only the pinyin is matched, because the slot that is reached has no parameters for the four
  // limits. SetArgReferee assigns the whole list, so two stale rows become one answer.
  EXPECT_CALL(p, lookup_fuzzy_full_pinyin(std::u16string(u"lihao"), _))
      .WillOnce(DoAll(SetArgReferee<1>(answer), Return(true)));
  TkxCandidateList results{candidate(u"stale", 1), candidate(u"stale", 2)};
  EXPECT_TRUE(p.lookup_fuzzy_full_pinyin_bounded(u"lihao", results, 1, 2, 3, 4));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].text, u"你好");
}

TEST(ProviderBaseTest, SelectedShortPhraseIsAnExplicitCommit) {
  MockProvider p;
  // The third argument is the point of the test: it must be true, while query and text pass
  // through unchanged.
  EXPECT_CALL(p, record_commit(std::u16string(u"nihao"), std::u16string(u"你好"), true)).Times(1);
  p.record_selected_short_phrase(u"nihao", u"你好");
}

TEST(ProviderBaseTest, LongSegmentPathBonusEqualsTheShortOne) {
  MockProvider p;
  EXPECT_CALL(p, get_query_segment_path_bonus(_, _))
      .WillRepeatedly([](const std::u16string& q, const std::u16string& path) {
        // Depends on both lengths and can go below zero, so a swapped argument or a clamp would
        // show. The empty pair gives -250, "nihao" with a three-unit path gives 500 + 3 - 250 =
        // 253, and "a" with one unit gives -149. The cast comes before the subtraction, so the
        // unsigned sizes cannot wrap.
        return static_cast<std::int32_t>(q.size() * 100 + path.size()) - 250;
      });
  const std::pair<std::u16string, std::u16string> inputs[] = {
      {u"", u""}, {u"nihao", u"你\x0003好"}, {u"zhongguoren", u"中国\x0003人"}, {u"a", u"啊"}};
  for (const auto& [query, path] : inputs)
    EXPECT_EQ(p.get_long_query_segment_path_bonus(query, path), p.get_query_segment_path_bonus(query, path));
}

TEST(ProviderBaseTest, SuffixScoresAreTextScores) {
  MockProvider p;
  EXPECT_CALL(p, get_char_lm_text_scores(ElementsAre(u"你好"), _))
      .WillOnce(DoAll(SetArgReferee<1>(IntArray{-1234}), Return(true)));
  // Starts with two scores for one text, so the result must be replaced and not appended to.
  IntArray scores{7, 7};
  EXPECT_TRUE(p.get_char_lm_suffix_scores({u"你好"}, scores));
  EXPECT_THAT(scores, ElementsAre(-1234));
}

TEST(ProviderBaseTest, ContinuationScoresJoinTrimmedContextAndTexts) {
  MockScoreProvider p;
  // Context and texts are trimmed before they are joined: " 我们\t" with "好 " becomes 我们好, and an
  // empty text leaves the bare context 我们. Two calls are expected, one from the direct call and
  // one from the short-context route further down.
  EXPECT_CALL(p, get_char_lm_suffix_scores(ElementsAre(u"我们好", u"我们是", u"我们"), _))
      .Times(2)
      .WillRepeatedly(DoAll(SetArgReferee<1>(IntArray{-1, -2, -3}), Return(true)));
  IntArray scores{9};
  // The qualified name bypasses virtual dispatch. A plain call would land in the mock and test
  // nothing of the base-class body.
  EXPECT_TRUE(p.TkxDictionaryProvider::get_char_lm_continuation_scores(u" 我们\t", {u"好 ", u"\n是", u""}, scores));
  EXPECT_THAT(scores, ElementsAre(-1, -2, -3));

  // The short-context slot goes through the (virtual) continuation slot.
  EXPECT_CALL(p, get_char_lm_continuation_scores(_, _, _))
      .WillOnce([&p](const std::u16string& c, const StringArray& t, IntArray& s) {
        // Hands the mocked call back to the base-class body, so the whole chain runs: short
        // context, continuation, then the suffix slot expected above.
        return p.TkxDictionaryProvider::get_char_lm_continuation_scores(c, t, s);
      });
  scores = {9};
  EXPECT_TRUE(p.get_char_lm_short_context_scores(u" 我们\t", {u"好 ", u"\n是", u""}, scores));
  EXPECT_THAT(scores, ElementsAre(-1, -2, -3));
}

// --- candidate prefix completions -------------------------------------------

TEST(ProviderBaseTest, PrefixCompletionsPairOneEntryWithEachCandidate) {
  MockProvider p;
  TkxCandidate user_word = candidate(u"Nihao", 50, u"", cs_user);
  user_word.has_dict_weight = true;
  user_word.dict_weight = 321;
  // One list covers three outcomes: a user row that has a completion record, a row whose comment
  // is not blank and so counts as partial, and a row whose text no record carries.
  const TkxCandidateList candidates{user_word, candidate(u"你", 40, u" hao "), candidate(u"你好吗", 30)};

  TkxOneKeyCompletion transition;  // same text, wrong source: never copied
  transition.text = u"nihao";
  transition.source = okcs_transition;
  transition.full_pinyin = u"wrong";
  TkxOneKeyCompletion base;
  // Differs from the candidate's "Nihao" only in case, so the pairing has to ignore ASCII case.
  base.text = u"NIHAO";
  base.source = okcs_base_exact;
  base.full_pinyin = u"ni'hao";
  base.path_text = u"ni\x0003hao";
  base.popularity_prior = 77;
  base.has_popularity_prior = true;
  // Must not reach the result. The weight comes from the candidate, not from the record.
  base.weight = 999;
  TkxOneKeyCompletion later = base;  // only the first match counts
  later.full_pinyin = u"later";

  EXPECT_CALL(p, lookup_full_pinyin_prefix(std::u16string(u"ni"), _))
      .WillOnce(DoAll(SetArgReferee<1>(candidates), Return(true)));
  // WillOnce allows a single call, so the records are fetched once for the whole list and not
  // again for each candidate.
  EXPECT_CALL(p, lookup_one_key_completions(std::u16string(u"ni"), _))
      .WillOnce(DoAll(SetArgReferee<1>(TkxOneKeyCompletionList{transition, base, later}), Return(true)));

  TkxOneKeyCompletionList results(5);
  ASSERT_TRUE(p.lookup_candidate_prefix_completions(u"ni", results));
  ASSERT_EQ(results.size(), 3u);

  EXPECT_EQ(results[0].text, u"Nihao");  // the candidate's own spelling
  EXPECT_EQ(results[0].full_pinyin, u"ni'hao");
  EXPECT_EQ(results[0].path_text, u"ni\x0003hao");
  EXPECT_EQ(results[0].popularity_prior, 77);
  EXPECT_TRUE(results[0].has_popularity_prior);
  EXPECT_EQ(results[0].weight, 321);  // dict weight beats score
  // The source follows the candidate, not the record: cs_user gives okcs_user_exact although the
  // record says okcs_base_exact.
  EXPECT_EQ(results[0].source, okcs_user_exact);

  // A partial candidate leaves its entry entirely empty.
  EXPECT_EQ(results[1].source, okcs_none);
  EXPECT_TRUE(results[1].text.empty());
  EXPECT_EQ(results[1].weight, 0);
  EXPECT_EQ(results[1].popularity_prior, 0);

  // No completion record matches: only text, weight and source are set.
  EXPECT_EQ(results[2].text, u"你好吗");
  EXPECT_EQ(results[2].weight, 30);
  EXPECT_EQ(results[2].source, okcs_base_exact);
  EXPECT_TRUE(results[2].full_pinyin.empty());
  EXPECT_EQ(results[2].popularity_prior, 0);
}

TEST(ProviderBaseTest, PrefixCompletionsNeedPrefixCandidates) {
  MockProvider p;
  EXPECT_CALL(p, lookup_full_pinyin_prefix(_, _)).WillOnce(Return(false));
  // A failed prefix lookup must end the work, because there would be no candidates to pair the
  // records with.
  EXPECT_CALL(p, lookup_one_key_completions(_, _)).Times(0);
  TkxOneKeyCompletionList results(2);
  EXPECT_FALSE(p.lookup_candidate_prefix_completions(u"zz", results));
  EXPECT_TRUE(results.empty());
}

// --- single characters ------------------------------------------------------

TEST(ProviderBaseTest, SingleCharMatchAsksLookupOnlyForOneUnit) {
  struct Case {
    std::u16string pinyin, unit;
    bool expected;
    bool asks;
  };
  // The character is trimmed before it is measured, so " 好\t" passes and two blanks count as
  // nothing. 𠀀 takes two UTF-16 units and is refused like 你好, without a lookup. "A" passes because
  // the comparison with the row "a" ignores case.
  const Case cases[] = {
      {u"hao", u"好", true, true},     {u" hao ", u" 好\t", true, true}, {u"hao", u"号", true, true},
      {u"hao", u"A", true, true},      {u"hao", u"a", true, true},       {u"hao", u"你", false, true},
      {u"hao", u"你好", false, false}, {u"hao", u"𠀀", false, false},    {u"", u"好", false, false},
      {u"hao", u"  ", false, false},   {u"nope", u"好", false, true},
  };
  for (const Case& c : cases) {
    LookupOnlyProvider p;
    // 好 and 号 (padded), "a" in upper case, and a two-unit text that must
    // not count.
    p.table[u"hao"] = {candidate(u"好的", 9), candidate(u" 号 ", 8), candidate(u"a", 7), candidate(u"好", 6)};
    p.table[u"nope"] = {candidate(u"你们", 1)};
    EXPECT_EQ(p.single_char_matches_pinyin(c.pinyin, c.unit), c.expected);
    EXPECT_EQ(!p.asked.empty(), c.asks);
    if (c.asks) {
      // The key must arrive trimmed, since " hao " would miss the literal table.
      EXPECT_EQ(p.asked[0], trim(c.pinyin));
    }
  }
}

TEST(ProviderBaseTest, SingleCharReadingsFollowTheSyllableInventory) {
  LookupOnlyProvider p;
  p.table[u"chong"] = {candidate(u"重", 1), candidate(u"冲", 2)};
  p.table[u"zhong"] = {candidate(u"中", 3), candidate(u"重", 2)};
  p.table[u"a"] = {candidate(u"啊", 1)};
  // zhong comes before chong, so the readings are not put in alphabetical order.
  EXPECT_THAT(p.get_single_char_readings(u"重"), ElementsAre(u"zhong", u"chong"));
  EXPECT_THAT(p.get_single_char_readings(u"啊"), ElementsAre(u"a"));
  EXPECT_TRUE(p.get_single_char_readings(u"无").empty());
  // Each of the three calls asks for all 434 syllables, 1302 lookups in total. There is no early
  // stop after a match and nothing is remembered from one call to the next.
  EXPECT_EQ(p.asked.size(), 3u * 434u);
}

// --- span scores -------------------------------------------------------------

TEST(SpanScoresTest, NullProviderOrNoTexts) {
  IntArray scores{1};
  EXPECT_FALSE(char_lm_span_scores_with_fallback(nullptr, {u"你"}, scores));
  EXPECT_TRUE(scores.empty());
  MockScoreProvider p;
  // With no texts the function has to return before it asks the cache.
  EXPECT_CALL(p, get_char_lm_cached_span_scores(_, _)).Times(0);
  scores = {1};
  EXPECT_FALSE(char_lm_span_scores_with_fallback(&p, {}, scores));
  EXPECT_TRUE(scores.empty());
}

TEST(SpanScoresTest, CachedScoresWinWhenComplete) {
  MockScoreProvider p;
  // Two scores for two texts count as complete, so the continuation slot must stay untouched.
  EXPECT_CALL(p, get_char_lm_cached_span_scores(_, _))
      .WillOnce(DoAll(SetArgReferee<1>(IntArray{-10, -20}), Return(true)));
  EXPECT_CALL(p, get_char_lm_continuation_scores(_, _, _)).Times(0);
  IntArray scores;
  EXPECT_TRUE(char_lm_span_scores_with_fallback(&p, {u"你好", u"世界"}, scores));
  EXPECT_THAT(scores, ElementsAre(-10, -20));
}

TEST(SpanScoresTest, FallsBackToContinuationScoresWithinTheLimits) {
  struct Case {
    std::size_t text_count;
    std::size_t text_length;
    IntArray cached;         // what the cache answers (true when non-empty)
    int continuation_count;  // scores the continuation gives; -1: not asked
    bool expected;
  };
  // The limits are 64 texts and 40 units per text, both inclusive. In the second row the cache
  // answers true but with one score for two texts, so its answer is dropped as a whole and not
  // topped up.
  const Case cases[] = {
      {2, 3, {}, 2, true},     // cache missing
      {2, 3, {-5}, 2, true},   // cache incomplete
      {64, 40, {}, 64, true},  // at both limits
      {65, 3, {}, -1, false},  // too many texts
      {1, 41, {}, -1, false},  // a text too long
      {3, 3, {}, 2, false},    // continuation incomplete
  };
  for (const Case& c : cases) {
    MockScoreProvider p;
    const StringArray texts(c.text_count, std::u16string(c.text_length, u'字'));
    // Expected in every row, even those over the limits: the limits guard only the fallback, not
    // the cache.
    EXPECT_CALL(p, get_char_lm_cached_span_scores(_, _))
        .WillOnce(DoAll(SetArgReferee<1>(c.cached), Return(!c.cached.empty())));
    if (c.continuation_count < 0) {
      EXPECT_CALL(p, get_char_lm_continuation_scores(_, _, _)).Times(0);
    } else {
      // The fallback passes an empty context and the complete list of texts in a single call.
      EXPECT_CALL(p, get_char_lm_continuation_scores(std::u16string(), texts, _))
          .WillOnce(
              DoAll(SetArgReferee<2>(IntArray(static_cast<std::size_t>(c.continuation_count), -7)), Return(true)));
    }
    IntArray scores;
    EXPECT_EQ(char_lm_span_scores_with_fallback(&p, texts, scores), c.expected)
        << c.text_count << " x " << c.text_length;
    // In the last row the continuation gives two scores for three texts. The result must then be
    // empty, so that a caller never sees a partly filled array.
    EXPECT_EQ(scores.size(), c.expected ? c.text_count : 0u);
  }
}

}  // namespace
}  // namespace kx
