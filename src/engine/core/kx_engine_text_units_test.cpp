/*
 * Checks the text-unit predicates, the merging of candidate lists and the limits derived from the
 * composition, mostly through tables of inputs with their expected results. Tests that need engine
 * state build their own fixture and write settings, composition or lists straight into it before
 * calling the free functions, so nothing carries over between tests. The merge tests lean on
 * fake_candidate, whose number serves as both score and dictionary weight; a candidate built by
 * hand has no weight.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "common/kx_config.h"
#include "common/kx_gcc_workarounds.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/testing/kx_path_texts.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/testing/kx_recording_provider.h"

namespace kx {
namespace {

using testing::kHan;
// Joined as high then low these two would form a valid pair, so the cases that want lone halves
// put the low one first or set one beside other text.
const std::u16string kLowHalf = u"\xDC00";
const std::u16string kHighHalf = u"\xD840";

// Owns a whole engine with a recording provider in place of a dictionary. The reference e()
// returns is valid only as long as the fixture lives.
struct TextUnitsFixture {
  TextUnitsFixture()
      : engine(candidate_pipeline(), default_engine_config(), false, true,
               std::make_unique<testing::TkxRecordingProvider>()) {}
  TkxEngineState& e() { return engine_state(engine); }
  TkxEngine engine;
};

// Each text goes through both overloads, with and without the engine, so the two cannot drift
// apart. The second case has four code units but three characters.
TEST(EngineTextUnits, CountsASurrogatePairOnce) {
  TextUnitsFixture fx;
  struct Case {
    std::u16string text;
    std::int32_t count;
  } cases[] = {
      {u"", 0},
      {kHan + u"你好", 3},
      {kHighHalf, 1},             // unpaired halves count once each
      {kLowHalf + kHighHalf, 2},  // a low half first is no pair
      {u"ab" + kHighHalf, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count_text_units(fx.e(), c.text), c.count) << u8(c.text);
    EXPECT_EQ(count_text_units(c.text), c.count) << "without the engine " << u8(c.text);
  }
}

// Joining the pieces must give back the text, so lone halves are kept as pieces of their own
// rather than dropped or replaced.
TEST(EngineTextUnits, SplitKeepsPairsTogetherAndLoneHalvesApart) {
  TextUnitsFixture fx;
  EXPECT_EQ(split_text_units(fx.e(), kHan + u"中"), (TkxStringArray{kHan, u"中"}));
  EXPECT_EQ(split_text_units(fx.e(), u"a" + kLowHalf + u"b"), (TkxStringArray{u"a", kLowHalf, u"b"}));
  EXPECT_TRUE(split_text_units(fx.e(), u"").empty());
  // The stray low half must not disturb the pair that follows it.
  EXPECT_EQ(split_text_units(fx.e(), kLowHalf + kHan), (TkxStringArray{kLowHalf, kHan}));
  // The text ends in a high half with nothing after it, so the splitter has to check for the end
  // before looking for a partner.
  EXPECT_EQ(split_text_units(fx.e(), u"中" + kHan.substr(0, 1)), (TkxStringArray{u"中", kHan.substr(0, 1)}));
}

// The three predicates differ in trimming and in how they treat pairs, so each text is put to all
// of them. Two lone halves in the wrong order are two units and therefore multi.
TEST(EngineTextUnits, CharacterClassTests) {
  struct Case {
    std::u16string text;
    bool single, multi, cjk;
  } cases[] = {
      {u"中", true, false, true},     {kHan, true, false, true},  // any supplementary character counts as CJK
      {u"中国", false, true, false},                              // two BMP characters
      {u" 中 ", false, false, false},  // untrimmed for the single test, trimmed for the multi test
      {u"\uF900", true, false, true}, {u"a", true, false, false}, {kLowHalf + kHighHalf, false, true, false},
      {u"", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_single_char(c.text), c.single) << u8(c.text);
    EXPECT_EQ(is_multi_unit_text(c.text), c.multi) << u8(c.text);
    EXPECT_EQ(is_cjk_char(c.text), c.cjk) << u8(c.text);
  }
  // U+007F is the last code unit that counts as ASCII and U+0080 the first that does not.
  EXPECT_FALSE(has_non_ascii_char(u"abc~\x7F"));
  EXPECT_TRUE(has_non_ascii_char(u"abc\x80"));
}

// The length is in code units: 中 followed by U+20000 has three, so it fails at 2 by length and at
// 3 because the surrogates lie outside the block. U+3400 and 〇 (U+3007) fall below the block,
// though is_cjk_char accepts the former; U+9FFF is its last member.
TEST(EngineTextUnits, CjkTextOfLengthCountsTrimmedUnifiedIdeographs) {
  const std::vector<std::tuple<std::u16string, std::int32_t, bool>> rows = {
      {u"中国", 2, true},
      {u" 中国 ", 2, true},
      {u"中国", 3, false},
      {u"中a", 2, false},
      {u"中1", 2, false},
      {u"中。", 2, false},
      {u"中\u3400", 2, false},
      {u"中\U00020000", 2, false},
      {u"", 0, false},
      {u"一\u9FFF", 2, true},
      // A character beyond the block is one character of two code units.
      {u"中\U00020000", 3, false},
      {u"\U00020000", 1, false},
      {u"\U00020000", 2, false},
      {u" 你好 ", 2, true},
      {u"你好", 3, false},
      {u"〇一", 2, false},
      {u"\U00020000好", 2, false},
  };
  for (const auto& [text, n, cjk] : rows) EXPECT_EQ(is_cjk_text_of_length(text, n), cjk) << u8(text) << n;
}

// 丁 (U+4E01) and 龚 (U+9F9A) are the first and last entries of the table, so both ends of the
// binary search are reached.
TEST(EngineTextUnits, SurnameSetHoldsTheListedCharactersOnly) {
  EXPECT_EQ(surname_char_count(), 182);
  for (const char16_t* text : {u"丁", u"王", u" 李 ", u"龚", u"欧阳"}) {
    SCOPED_TRACE(u8(text));
    // 欧阳 is the one text in the loop expected to fail, since the test takes a single character
    // only; 李 passes because its spaces are trimmed.
    EXPECT_EQ(is_surname_char(text), std::u16string_view(text) != u"欧阳");
  }
  EXPECT_FALSE(is_surname_char(u"的"));
  EXPECT_FALSE(is_surname_char(u""));
  EXPECT_FALSE(is_surname_char(kHan));
}

// Both spellings stand in the first list, where a repeat is dropped outright: Wo keeps its score
// of 10 and does not rise to the 50 of wo.
TEST(EngineTextUnits, MergeKeepsTheFirstOfCaseOnlyDuplicates) {
  TextUnitsFixture fx;
  TkxCandidateList first = {fake_candidate(u"Wo", 10), fake_candidate(u"wo", 50), fake_candidate(u"我", 5)};
  TkxCandidateList merged = merge_candidate_lists(fx.e(), first, {}, 0);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].text, u"Wo");
  EXPECT_EQ(merged[0].score, 10);
  EXPECT_EQ(merged[1].text, u"我");
}

TEST(EngineTextUnits, MergeStrengthensTheEntryAlreadyPresent) {
  TextUnitsFixture fx;
  TkxCandidate plain;  // no dictionary weight
  plain.text = u"你好";
  plain.score = 900;
  TkxCandidate user = plain;
  user.source = cs_user;

  // dest goes in as the first list and other as the second; the remaining fields are what the
  // single merged entry must show.
  struct Case {
    const char* name;
    TkxCandidate dest;
    TkxCandidate other;
    std::int32_t score;
    TkxCandidateSource source;
    bool has_weight;
    std::int32_t weight;
  } cases[] = {
      // A weighted duplicate replaces the score of an unweighted non-user entry, even downwards.
      {"weighted replaces", plain, fake_candidate(u"你好", 300), 300, cs_rule, true, 300},
      // A user entry keeps the larger score.
      {"user keeps max", user, fake_candidate(u"你好", 300), 900, cs_user, true, 300},
      // The user source wins over the rule source.
      {"user source wins", fake_candidate(u"你好", 500),
       [&] {
         // Scored below the entry it meets, so the result shows the source changing to user while
         // the score stays 500.
         TkxCandidate c = user;
         c.score = 100;
         return c;
       }(),
       500, cs_user, true, 500},
      // A larger weight is taken, a smaller one is not.
      {"larger weight", fake_candidate(u"你好", 500), fake_candidate(u"你好", 700), 700, cs_rule, true, 700},
      {"smaller weight", fake_candidate(u"你好", 500), fake_candidate(u"你好", 200), 500, cs_rule, true, 500},
  };
  // The limit of 0 turns cutting off, so a result of one entry can only come from the two having
  // been merged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxCandidateList merged = merge_candidate_lists(fx.e(), {c.dest}, {c.other}, 0);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].score, c.score);
    EXPECT_EQ(merged[0].source, c.source);
    EXPECT_EQ(merged[0].has_dict_weight, c.has_weight);
    EXPECT_EQ(merged[0].dict_weight, c.weight);
  }
}

// The same pair of candidates is merged with the mode off and then on, so the change in cost comes
// from the mode alone.
TEST(EngineTextUnits, MergeCombinesFuzzyCostsOnlyWithFuzzyPinyinOn) {
  TextUnitsFixture fx;
  TkxCandidate fuzzy = fake_candidate(u"知道", 400);
  fuzzy.fuzzy_cost = 3;
  fuzzy.fuzzy_rules.include(fpr_z_zh);
  // Has a weight and no fuzzy cost, which together make it count as an exact reading.
  TkxCandidate exact = fake_candidate(u"知道", 300);

  // Off: the fuzzy cost stays as the first list had it.
  EXPECT_EQ(merge_candidate_lists(fx.e(), {fuzzy}, {exact}, 0)[0].fuzzy_cost, 3);

  fx.e().settings.m_config.fuzzy_pinyin_enabled = true;
  fx.e().settings.m_config.fuzzy_pinyin_rules.include(fpr_z_zh);
  TkxCandidate merged = merge_candidate_lists(fx.e(), {fuzzy}, {exact}, 0)[0];
  EXPECT_EQ(merged.fuzzy_cost, 0);  // an exact reading clears the cost
  EXPECT_TRUE(merged.fuzzy_rules.empty());

  // Its cost of 1 keeps it from being exact, so the merged entry takes the smaller of 3 and 1
  // instead of dropping to 0.
  TkxCandidate cheaper = fuzzy;
  cheaper.fuzzy_cost = 1;
  cheaper.has_dict_weight = false;
  EXPECT_EQ(merge_candidate_lists(fx.e(), {fuzzy}, {cheaper}, 0)[0].fuzzy_cost, 1);

  // An unweighted rule entry without a cost takes the duplicate's cost.
  TkxCandidate bare;
  // No weight and not a user entry, so its cost of 0 is not taken as proof of an exact reading.
  bare.text = u"知道";
  merged = merge_candidate_lists(fx.e(), {bare}, {[&] {
                                   TkxCandidate c = fuzzy;
                                   // The weight has to go: the merge copies weights before it
                                   // looks at fuzzy costs, so a weighted duplicate would make the
                                   // bare entry look exact and leave its cost at 0.
                                   c.has_dict_weight = false;
                                   return c;
                                 }()},
                                 0)[0];
  EXPECT_EQ(merged.fuzzy_cost, 3);
  EXPECT_TRUE(merged.fuzzy_rules.contains(fpr_z_zh));
}

// The second list adds c at index 2 and the commented a at index 3; its second c then lifts entry
// 2 from 1 to 9.
TEST(EngineTextUnits, MergeAppendsNewEntriesAndHonoursThePositiveLimit) {
  TextUnitsFixture fx;
  TkxCandidateList first = {fake_candidate(u"a", 1), fake_candidate(u"b", 1)};
  TkxCandidateList second = {fake_candidate(u"c", 1), fake_candidate(u"a", 1, u"x"), fake_candidate(u"c", 9)};
  TkxCandidateList all = merge_candidate_lists(fx.e(), first, second, 0);
  ASSERT_EQ(all.size(), 4u);  // "a" with a comment is another candidate
  EXPECT_EQ(all[2].text, u"c");
  EXPECT_EQ(all[2].score, 9);  // a duplicate inside the second list strengthens its entry too
  // Four entries are cut to three, while a limit of 10 neither cuts nor pads the list.
  EXPECT_EQ(merge_candidate_lists(fx.e(), first, second, 3).size(), 3u);
  EXPECT_EQ(merge_candidate_lists(fx.e(), first, second, 10).size(), 4u);
}

// The two rejected keys lie on either side of the letter range, 0 below A and 186 above Z.
TEST(EngineTextUnits, KeyToLetterMapsLetterKeysOnly) {
  struct Case {
    std::uint16_t key;
    bool shift, caps;
    bool ok;
    char16_t letter, display;
  } cases[] = {
      {'N', false, false, true, u'n', u'n'},  {'N', true, false, true, u'n', u'N'},
      {'N', false, true, true, u'n', u'N'},   {'N', true, true, true, u'n', u'n'},
      {'A', false, false, true, u'a', u'a'},  {'Z', false, false, true, u'z', u'z'},
      {'0', false, false, false, u'?', u'?'}, {186, false, false, false, u'?', u'?'},
  };
  for (const Case& c : cases) {
    // The question marks are markers: for a rejected key they must still be there afterwards,
    // which shows that the outputs were not written.
    char16_t letter = u'?', display = u'?';
    TkxKeyState state;
    state.shift_down = c.shift;
    state.caps_lock = c.caps;
    EXPECT_EQ(key_to_letter(c.key, state, letter, display), c.ok) << c.key;
    EXPECT_EQ(letter, c.letter) << c.key;
    EXPECT_EQ(display, c.display) << c.key;
  }
}

// The sizes include both valid bounds, 3 and 9, and the values just outside them, 2 and 10, which
// fall back to 9.
TEST(EngineTextUnits, PageSizeAndLookupLimits) {
  TextUnitsFixture fx;
  for (auto [configured, effective] : {std::pair{2, 9}, {3, 3}, {5, 5}, {9, 9}, {10, 9}, {12, 9}}) {
    fx.e().settings.m_config.candidate_page_size = configured;
    EXPECT_EQ(effective_page_size(fx.e()), effective) << configured;
  }
  // The capital shows that the syllable test ignores case.
  fx.e().composition.m_composition_text = u"Zhong";
  EXPECT_EQ(candidate_lookup_limit(fx.e()), 512);
  EXPECT_EQ(raw_candidate_lookup_limit(fx.e()), 512);
  EXPECT_TRUE(composition_is_single_full_syllable(fx.e()));
  // Only the scheme changes here, the composition still being one syllable, so the false result
  // comes from the scheme.
  fx.e().settings.m_config.pinyin_input_scheme = pis_xiaohe_shuangpin;
  EXPECT_FALSE(composition_is_single_full_syllable(fx.e()));
  // Two syllables together are not one syllable, so both limits drop to 256.
  fx.e().composition.m_composition_text = u"zhongguo";
  EXPECT_EQ(candidate_lookup_limit(fx.e()), 256);
  EXPECT_EQ(raw_candidate_lookup_limit(fx.e()), 256);
}

// Runs the round trip: extract, alter the list as a caller might in between, then restore.
TEST(EngineTextUnits, SplitSyllablePartialsLeaveAndReturnWithTheirPaths) {
  TextUnitsFixture fx;
  TkxEngineState& e = fx.e();
  e.candidates.m_candidates = {fake_candidate(u"西", 5, u"an"), fake_candidate(u"先", 9),
                               fake_candidate(u"希", 4, u"an"), fake_candidate(u"现", 8), fake_candidate(u"西安", 7)};
  // Shorter than the list: the remaining entries must stay with their candidates.
  e.segment_paths.m_candidate_segment_paths = {u"p0", u"p1", u"p2", u"p3"};
  // The literals are split after the control character because a hex escape takes in every hex
  // digit that follows, and the a of an is one.
  e.candidates.m_split_syllable_partials = {{u"西\x01"
                                             u"an",
                                             true},
                                            {u"希\x01"
                                             u"an",
                                             true}};

  // Candidates 0 and 2 leave. Candidate 1 moves to place 0 with p1, candidate 3 to place 1 with
  // p3, and candidate 4, which had no path, to place 2 with an empty one.
  TkxCandidateList partials = extract_split_syllable_partials(e);
  ASSERT_EQ(partials.size(), 2u);
  EXPECT_EQ(partials[0].text, u"西");
  EXPECT_EQ(partials[1].text, u"希");
  ASSERT_EQ(e.candidates.m_candidates.size(), 3u);
  EXPECT_EQ(e.candidates.m_candidates[0].text, u"先");
  EXPECT_EQ(e.candidates.m_candidates[1].text, u"现");
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"p1", u"p3", u""}));

  // The score of 1 differs from the extracted 4, but the key is made of text and comment only, so
  // restoring must treat 希 as present and append just 西.
  e.candidates.m_candidates.insert(e.candidates.m_candidates.begin(),
                                   fake_candidate(u"希", 1, u"an"));  // already back at the top
  restore_split_syllable_partials(e, partials);
  ASSERT_EQ(e.candidates.m_candidates.size(), 5u);
  EXPECT_EQ(e.candidates.m_candidates[4].text, u"西");

  // With no partials recorded the extraction returns at once and must leave all five candidates in
  // place.
  e.candidates.m_split_syllable_partials.clear();
  EXPECT_TRUE(extract_split_syllable_partials(e).empty());
  EXPECT_EQ(e.candidates.m_candidates.size(), 5u);
}

}  // namespace
}  // namespace kx
