/*
 * Checks how a background worker's answer turns into the shown proposal, how its confidence and
 * path are converted on the way, and which tail candidates the worker is offered. The apply tests
 * share a fixture that plants a pending request, a long-transition proposal and a few dictionary
 * entries in the engine state, and each test then bends the field it is about. An accepted answer
 * uses up the pending request, so a test that tries several different answers puts the one to be
 * accepted last. The tail candidate tests need no request and call the two list builders directly
 * on a composed input.
 */
#include "engine/completion/kx_completion_neural.h"

#include <gtest/gtest.h>

#include "engine/completion/testing/kx_completion_fixture.h"
#include "engine/core/kx_engine_lookup_key.h"

namespace kx {
namespace {

using testing::completion_item;
using testing::kSep;
using testing::TkxCompletionFixture;

TEST(NeuralCompletionWeight, ConfidenceTimes1000RoundsHalvesToEven) {
  struct Case {
    float confidence;
    std::int32_t weight;
  };
  // The first three confidences are exact in binary, so their products 62.5, 187.5 and -62.5 are
  // true halves. Rounding halves away from zero would give 63 and -63 instead of 62 and -62.
  for (const Case& c : {Case{0.0625f, 62}, Case{0.1875f, 188}, Case{-0.0625f, -62}, Case{0.5f, 500}})
    EXPECT_EQ(neural_completion_weight(c.confidence), c.weight) << c.confidence;
}

// Separators do not count as units. Dropping 2 from the two-segment path removes 今天 together with
// the separator before it, dropping 3 also cuts 们, and 5 is more than the four characters present,
// so nothing is left.
TEST(NeuralCompletionPath, DroppingTailUnitsCutsTheLastSegments) {
  const std::u16string path = std::u16string(u"我们") + kSep + u"今天";
  EXPECT_EQ(drop_path_tail_units(path, 0), path);
  EXPECT_EQ(drop_path_tail_units(path, 1), std::u16string(u"我们") + kSep + u"今");
  EXPECT_EQ(drop_path_tail_units(path, 2), u"我们");
  EXPECT_EQ(drop_path_tail_units(path, 3), u"我");
  EXPECT_EQ(drop_path_tail_units(path, 5), u"");
}

// A pending request over the top 我们今天去 (wo men jin tian qu) with a
// long transition shown, and a result the test shapes.
class NeuralApply : public ::testing::Test {
 protected:
  NeuralApply() {
    f.compose(u"womenjintianqu");
    request.query_prefix = u"womenjintianqu";
    request.query_syllables = u"wo'men'jin'tian'qu";
    request.context_text = u"昨天";
    request.top1_text = u"我们今天去";
    request.top1_path = std::u16string(u"我们") + kSep + u"今天" + kSep + u"去";
    // Shorter than top1_path, which lets a test tell which of the two paths ends up in the
    // proposal's anchor_path.
    request.top1_anchor_path = std::u16string(u"今天") + kSep + u"去";
    TkxOneKeyCompletionState& c = f.state().completion;
    // The engine keeps its own copy of the request. A test that edits a request afterwards makes
    // it differ from the pending one, which is how a stale answer is imitated.
    c.m_long_neural_completion_request = request;
    c.m_has_long_neural_completion_request = true;
    c.m_one_key_completion = completion_item(u"我们今天去学校", u"womenjintianquxuexiao", 600, okcs_long_transition);
    // The segments of an answer are looked up here under their pinyin. 公元 is left out on purpose,
    // since one of the refusal cases needs a segment that is no base entry.
    f.provider->base_entries = {{u"gongyuan", u"公园"}, {u"qugongyuan", u"去公园"}, {u"wan", u"玩"}, {u"gong", u"公"}};
    f.provider->readings = {{u"去", {u"qu"}}};
    result.suffix_text = u"公园";
    // Apostrophes between syllables are optional: the lock test passes the same word as gongyuan
    // and it is accepted too. The installed full_pinyin carries none.
    result.suffix_pinyin_path = u"gong'yuan";
    result.suffix_path = u"公园";
    result.base_rank = 1;
    result.confidence = 0.5f;
  }
  bool apply() { return apply_long_neural_completion(TkxCompletionParts(TkxPassReach(f.state())), request, result); }
  const TkxOneKeyCompletion& proposal() { return f.state().completion.m_one_key_completion; }

  TkxCompletionFixture f;
  TkxLongNeuralCompletionRequest request;
  TkxLongNeuralCompletionResult result;
};

TEST_F(NeuralApply, AContinuationOfTheTopIsInstalled) {
  ASSERT_TRUE(apply());
  EXPECT_EQ(proposal().text, u"我们今天去公园");
  EXPECT_EQ(proposal().full_pinyin, u"womenjintianqugongyuan");
  // The new path is the whole top path with the suffix path added as a further segment, while
  // anchor_path comes from the request's separate anchor field.
  EXPECT_EQ(proposal().path_text, request.top1_path + kSep + u"公园");
  EXPECT_EQ(proposal().anchor_path, request.top1_anchor_path);
  EXPECT_EQ(proposal().source, okcs_long_neural);
  // Confidence 0.5 times 1000. The same number serves as the proposal's weight and as its score.
  EXPECT_EQ(proposal().weight, 500);
  EXPECT_EQ(f.state().completion.m_one_key_completion_score, 500);
  EXPECT_FALSE(f.state().completion.m_has_long_neural_completion_request);
  // A second answer for the same request is refused.
  EXPECT_FALSE(apply());
}

// The limit itself passes. The refused -2.6 leaves the request pending, and so the second round of
// the loop still has something to answer.
TEST_F(NeuralApply, ALongTransitionYieldsOnlyToConfidenceOfAtLeastMinus2_5) {
  struct Case {
    float confidence;
    bool applied;
  };
  for (const Case& c : {Case{-2.6f, false}, Case{-2.5f, true}}) {
    result.confidence = c.confidence;
    EXPECT_EQ(apply(), c.applied) << c.confidence;
  }
}

// A confidence of -0.1 would be enough for the two-character 公园, whose limit is -2.5, but a single
// added character must reach 0, again with the limit included.
TEST_F(NeuralApply, AOneCharacterSuffixOverALongTransitionNeedsConfidenceZero) {
  result.suffix_text = u"玩";
  result.suffix_pinyin_path = u"wan";
  result.suffix_path = u"玩";
  result.confidence = -0.1f;
  EXPECT_FALSE(apply());
  result.confidence = 0.0f;
  EXPECT_TRUE(apply());
}

TEST_F(NeuralApply, OutOfRangeRanksReplacementsAndSegmentsAreRefused) {
  struct Case {
    const char* name;
    std::int32_t base_rank;
    std::int32_t replace_units;
    std::u16string path;
    std::u16string pinyin;
  };
  const std::u16string four = std::u16string(u"公") + kSep + u"园" + kSep + u"公" + kSep + u"园";
  const std::u16string four_py = std::u16string(u"gong") + kSep + u"yuan" + kSep + u"gong" + kSep + u"yuan";
  for (const Case& c : {Case{"rank 3", 3, 0, u"公园", u"gongyuan"}, Case{"rank 0", 0, 0, u"公园", u"gongyuan"},
                        Case{"replace 7", 1, 7, u"公园", u"gongyuan"}, Case{"four segments", 1, 0, four, four_py},
                        Case{"segment not a base entry", 1, 0, u"公元", u"gongyuan"}}) {
    result.base_rank = c.base_rank;
    result.replace_units = c.replace_units;
    result.suffix_path = c.path;
    result.suffix_pinyin_path = c.pinyin;
    EXPECT_FALSE(apply()) << c.name;
    // A refusal must leave the shown proposal as it was. The loop depends on this as well, because
    // each case starts from the state the one before it left behind.
    EXPECT_EQ(proposal().source, okcs_long_transition) << c.name;
  }
}

TEST_F(NeuralApply, ASuffixOfSevenSyllablesIsRefusedAndSixAreAccepted) {
  // Both long texts are entered as one base entry each, so the segment count and the dictionary
  // check treat them alike and the syllable count decides: gong yuan three times is 6, one more
  // gong makes 7.
  f.provider->base_entries.insert({u"gongyuangongyuangongyuangong", u"公园公园公园公"});
  f.provider->base_entries.insert({u"gongyuangongyuangongyuan", u"公园公园公园"});
  result.suffix_text = result.suffix_path = u"公园公园公园公";
  result.suffix_pinyin_path = u"gongyuangongyuangongyuangong";
  EXPECT_FALSE(apply());
  result.suffix_text = result.suffix_path = u"公园公园公园";
  result.suffix_pinyin_path = u"gongyuangongyuangongyuan";
  EXPECT_TRUE(apply());
}

TEST_F(NeuralApply, AWordThatRespellsTheLastTypedCharacterReplacesIt) {
  // 去公园 re-spells 去 (replace 1): the anchor drops 去 and the pinyin
  // keeps only gongyuan.
  result.suffix_text = result.suffix_path = u"去公园";
  result.suffix_pinyin_path = u"qu'gong'yuan";
  result.replace_units = 1;
  ASSERT_TRUE(apply());
  // The text and pinyin are the same as when 公园 is merely appended. What shows the replacement is
  // the anchor, now 我们今天, and the path, where the segment 去 has gone and 去公园 stands in its place.
  EXPECT_EQ(proposal().text, u"我们今天去公园");
  EXPECT_EQ(proposal().anchor_text, u"我们今天");
  EXPECT_EQ(proposal().full_pinyin, u"womenjintianqugongyuan");
  EXPECT_EQ(proposal().path_text, std::u16string(u"我们") + kSep + u"今天" + kSep + u"去公园");
}

TEST_F(NeuralApply, AStaleOrLockedRequestRefusesTheResult) {
  TkxLongNeuralCompletionRequest older = request;
  // Same length and same typed keys, but one character of the top differs. That alone makes the
  // answer stale, as does the shorter query prefix below.
  older.top1_text = u"我们今天区";
  EXPECT_FALSE(apply_long_neural_completion(TkxCompletionParts(TkxPassReach(f.state())), older, result));
  older = request;
  older.query_prefix = u"womenjintian";
  EXPECT_FALSE(apply_long_neural_completion(TkxCompletionParts(TkxPassReach(f.state())), older, result));

  // With the lock set, an answer that replaces typed characters is refused, although the same 去公园
  // passes unlocked in the test above. Rank 2 is refused as well, while a plain continuation of
  // rank 1 still goes through.
  f.state().completion.m_long_neural_completion_prefix_locked = true;
  result.suffix_text = result.suffix_path = u"去公园";
  result.suffix_pinyin_path = u"qu'gong'yuan";
  result.replace_units = 1;
  EXPECT_FALSE(apply());
  result.replace_units = 0;
  result.suffix_text = result.suffix_path = u"公园";
  result.suffix_pinyin_path = u"gongyuan";
  result.base_rank = 2;
  EXPECT_FALSE(apply());
  result.base_rank = 1;
  EXPECT_TRUE(apply());
}

TEST_F(NeuralApply, ATextThatRereadsTheTypedKeysOrRepeatsTheProposalIsRefused) {
  f.provider->rereading_texts = {u"我们今天去公园"};
  EXPECT_FALSE(apply());
  f.provider->rereading_texts.clear();
  // The proposal already shows this text with its pinyin in capitals. The difference in letter
  // case must not hide the repeat.
  f.state().completion.m_one_key_completion =
      completion_item(u"我们今天去公园", u"WOMENJINTIANQUGONGYUAN", 600, okcs_long_transition);
  EXPECT_FALSE(apply());
}

// Protection works at both ends: the answer is refused, and the request is not handed out to the
// worker while such a proposal is shown.
TEST_F(NeuralApply, AUserExactOrDocumentCopyIsNeverDisplaced) {
  for (TkxOneKeyCompletionSource source : {okcs_user_exact, okcs_document_copy, okcs_custom_phrase}) {
    f.state().completion.m_one_key_completion.source = source;
    EXPECT_FALSE(apply()) << int(source);
    TkxLongNeuralCompletionRequest copy;
    EXPECT_FALSE(f.engine->get_long_neural_completion_request(copy)) << int(source);
  }
  f.state().completion.m_one_key_completion.source = okcs_long_transition;
  TkxLongNeuralCompletionRequest copy;
  // The refusals above did not use up the request, so it can be fetched again as soon as the
  // source allows it.
  ASSERT_TRUE(f.engine->get_long_neural_completion_request(copy));
  EXPECT_EQ(copy.top1_text, request.top1_text);
  // A pending request without an anchor path is withheld too.
  f.state().completion.m_long_neural_completion_request.top1_anchor_path.clear();
  EXPECT_FALSE(f.engine->get_long_neural_completion_request(copy));
}

TEST(NeuralTailCandidates, WordCompletionsAskTheLastOneToThreeSyllables) {
  TkxCompletionFixture f;
  f.compose(u"womenjintianqu");
  // The keys are the last syllables joined by apostrophes. The entry for four syllables must never
  // be asked for, which the list size of 3 confirms.
  f.provider->word_completions = {{u"qu", {completion_item(u"去年", u"qunian", 1)}},
                                  {u"tian'qu", {completion_item(u"天去", u"tianqu", 1)}},
                                  {u"jin'tian'qu", {completion_item(u"今天去", u"jintianqu", 1)}},
                                  {u"men'jin'tian'qu", {completion_item(u"x", u"x", 1)}}};
  const TkxPinyinParseResult syllables = split_query_syllables(f.state(), u"womenjintianqu", false);
  const auto list =
      build_long_neural_completion_candidates(f.state().dictionary.m_dictionary.get(), syllables, u"我们今天去");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].suffix_text, u"去年");
  EXPECT_EQ(list[0].replace_units, 1);
  EXPECT_EQ(list[2].replace_units, 3);
  // The third entry still has rank 1, so ranks do not run on from one syllable count to the next.
  EXPECT_EQ(list[2].tail_rank, 1);
  // A top of another length, or a last syllable still being typed, gives none.
  EXPECT_TRUE(
      build_long_neural_completion_candidates(f.state().dictionary.m_dictionary.get(), syllables, u"我们今天").empty());
  // 我们z has three characters for the three parts wo, men and zh. The lengths agree, and it is the
  // unfinished zh that empties the list.
  const TkxPinyinParseResult partial = split_query_syllables(f.state(), u"womenzh", false);
  EXPECT_TRUE(
      build_long_neural_completion_candidates(f.state().dictionary.m_dictionary.get(), partial, u"我们z").empty());
}

TEST(NeuralTailCandidates, NextCharactersThenShortWordsRankWithoutAGap) {
  TkxCompletionFixture f;
  std::vector<std::u16string> chars;
  for (char16_t c = u'\u4E00'; c < u'\u4E08'; ++c) {
    chars.emplace_back(1, c);
    f.provider->words[chars.back()] = {completion_item(chars.back(), u"yi", 1),
                                       completion_item(chars.back() + u"甲", u"yijia", 1)};
  }
  // Keyed by the last two characters of the top 今天去. A top of one character has no such pair,
  // hence the empty list at the end.
  f.provider->next_characters[u"天去"] = chars;
  const auto list = lookup_next_character_completions(f.state().dictionary.m_dictionary.get(), u"今天去", 1);
  // 8 characters, then the words of the first three (the fake answers both
  // length ranges with the same list, so each gives 2).
  ASSERT_EQ(list.size(), 8u + 6u);
  // Ranks run from 1 to 14 across both groups, so the words carry on at 9 where the characters
  // stopped at 8.
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].tail_rank, static_cast<std::int32_t>(i) + 1);
  EXPECT_EQ(list[8].suffix_text, chars[0]);
  EXPECT_TRUE(lookup_next_character_completions(f.state().dictionary.m_dictionary.get(), u"去", 1).empty());
}

}  // namespace
}  // namespace kx
