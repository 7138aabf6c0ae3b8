/*
 * Checks the chunk options against small hand-made lists. The fixture's provider is filled with
 * exact, main-list and context data, set_up builds the search context for a key, and the option
 * functions are then called directly. Expected scores are written as sums of their terms, so a
 * changed constant shows which part moved. Tables of rows cover the variants, with the note
 * printed on failure; the later tests cover splits, the place slot, the debug note, ordering and
 * merging.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_options.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::chain_texts;
using testing::entry;
using testing::TkxChainFixture;

// Covers the length 1 branch, where an exact entry can change the score of the function character
// but cannot become an option itself: 喜 is listed with 900 and still gives nothing.
TEST(ChainOptions, OneSyllableSpansOfferOnlyTheFunctionCharacter) {
  struct Row {
    const char* note;
    std::u16string key;
    std::int32_t start;
    TkxCandidateList exact;  // for the span's key
    std::u16string text;
    std::int32_t score;
  };
  // An empty text marks a row that expects no option. For the listed 你, the weight 900 is damped
  // to 180 + 720 / 12 = 240, and with the top bonus and the constant the score is 240 + 3072 + 768
  // = 4080. With a comment the entry keeps its 240 but loses the 3072.
  const std::vector<Row> rows = {
      {"no function character, no option", u"woxihuanni", 1, {entry(u"喜", 900)}, u"", 0},
      {"a function character of weight 1200", u"woxihuanni", 3, {}, u"你", 1200 + 768},
      {"a listed character takes its damped weight and the top bonus",
       u"woxihuanni",
       3,
       {entry(u"你", 900)},
       u"你",
       180 + 720 / 12 + 3072 + 768},
      {"even with a comment, without the top bonus",
       u"woxihuanni",
       3,
       {entry(u"你", 900, u"x")},
       u"你",
       180 + 720 / 12 + 768},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    // This first context serves only to spell the span's key. The list has to be stored under that
    // key before the second set_up makes the context that is tested.
    TkxChunkChainSearchContext& sc0 = f.set_up(row.key);
    f.provider().m_exact[syllable_span_key(sc0, row.start, 1)] = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    std::vector<TExactChunkChainOption> options;
    EXPECT_EQ(build_exact_chunk_options(sc, row.start, 1, options), !row.text.empty()) << row.note;
    if (row.text.empty()) {
      EXPECT_TRUE(options.empty()) << row.note;
      continue;
    }
    // Stops the test here on a wrong size, because the lines below read options[0].
    ASSERT_EQ(options.size(), 1u) << row.note;
    EXPECT_EQ(options[0].text, row.text) << row.note;
    EXPECT_EQ(options[0].path, row.text) << row.note;
    EXPECT_EQ(options[0].score, row.score) << row.note;
    EXPECT_EQ(options[0].segments, 1) << row.note;
    EXPECT_EQ(options[0].anchor_units, 1) << row.note;
    EXPECT_TRUE(options[0].has_anchor) << row.note;
  }
}

// Asks for the two syllables from index 1, so the key around them can grow from four to seven
// syllables while the span's own lists stay the same.
TEST(ChainOptions, ExactEntriesWithRankTermsAndTheMainList) {
  struct Row {
    const char* note;
    std::u16string key;  // xihuan is its second and third syllables
    TkxCandidateList exact, main;
    std::vector<std::u16string> texts;
    std::vector<std::int32_t> scores;
  };
  const std::int32_t two = 8000 + 3200;  // length bonus and the constant
  // The first row gives 900 + 4096 + 11200 = 16196 for 喜欢. In the equal-score row both copies
  // reach 5096 before the shared terms (1000 + 4096 and 3560 + 1536), so the first is kept. In the
  // replacing row the second 喜欢 has 4000 - 1024 = 2976 against 100 + 1536 = 1636 and takes over
  // the second place, behind 西环. The main-list row damps 900 to 306 and adds 16384.
  const std::vector<Row> rows = {
      {"rank terms of a two-syllable span",
       u"woxihuanni",
       {entry(u"喜欢", 900), entry(u"喜歡", 800), entry(u"西环", 700), entry(u"洗换", 600), entry(u"希还", 500)},
       {},
       {u"喜欢", u"喜歡", u"西环", u"洗换", u"希还"},
       {900 + 4096 + two, 800 + 1536 + two, 700 - 1024 + two, 600 - 1024 + two, 500 - 2048 + two}},
      {"comments, bad weights, lengths and Latin skipped but counted",
       u"woxihuanni",
       {entry(u"喜", 900), entry(u"喜欢", 900, u"x"), entry(u"西环", 0), entry(u"xh", 900), entry(u"喜欢", 800)},
       {},
       {u"喜欢"},
       {800 - 2048 + two}},
      {"a later copy of a text must score strictly higher",
       u"woxihuanni",
       {entry(u"喜欢", 1000), entry(u"喜欢", 3560)},
       {},
       {u"喜欢"},
       {1000 + 4096 + two}},
      {"a later copy that scores higher replaces in place",
       u"woxihuanni",
       {entry(u"西环", 1000), entry(u"喜欢", 100), entry(u"喜欢", 4000)},
       {},
       {u"西环", u"喜欢"},
       {1000 + 4096 + two, 4000 - 1024 + two}},
      {"up to six syllables: the main list lifts the weight",
       u"woxihuannimen",
       {entry(u"喜欢", 100)},
       {entry(u"喜欢", 900)},
       {u"喜欢"},
       {240 + 66 + 32 * 512 + two}},
      {"seven syllables: the main list is not asked",
       u"woxihuannimennahao",
       {entry(u"喜欢", 100)},
       {entry(u"喜欢", 900)},
       {u"喜欢"},
       {100 + 4096 + two}},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact[u"xihuan"] = row.exact;
    f.provider().m_lookup[u"xihuan"] = row.main;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    std::vector<TExactChunkChainOption> options;
    EXPECT_TRUE(build_exact_chunk_options(sc, 1, 2, options)) << row.note;
    // The texts are compared in order of arrival, which the rows rely on: nothing sorts the
    // options by score.
    EXPECT_EQ(chain_texts(options), row.texts) << row.note;
    std::vector<std::int32_t> scores;
    for (const auto& o : options) scores.push_back(o.score);
    EXPECT_EQ(scores, row.scores) << row.note;
    for (const auto& o : options) {
      EXPECT_EQ(o.query_key, u"xihuan") << row.note;
      EXPECT_EQ(o.anchor_units, 2) << row.note;
    }
  }
}

// Each row pairs a word that must go with one that must stay, so a filter that rejects too much
// fails as well as one that rejects too little.
TEST(ChainOptions, RejectionTestsOfWordsThatSwallowAFunctionSyllable) {
  struct Row {
    const char* note;
    std::u16string key;
    std::map<std::u16string, TkxCandidateList> exact;
    std::int32_t syllables;  // of the span from the first syllable
    std::vector<std::u16string> texts;
  };
  // 布向 goes because bu has the function character 不, the word starts otherwise, and xiangqu holds
  // 想去. 看完了 goes because it ends in the particle of le and kanwan holds 看完; 砍完乐 ends in another
  // character and stays.
  const std::vector<Row> rows = {
      {"bu xiang qu: a word over bu xiang that does not start with 不 while xiang qu holds a strong word",
       u"buxiangqu",
       {{u"buxiang", {entry(u"布向", 900), entry(u"不想", 800)}}, {u"xiangqu", {entry(u"想去", 800)}}},
       2,
       {u"不想"}},
      {"kan wan le: a three-character word ending in 了 while kan wan holds a word",
       u"kanwanle",
       {{u"kanwanle", {entry(u"看完了", 900), entry(u"砍完乐", 800)}}, {u"kanwan", {entry(u"看完", 800)}}},
       3,
       {u"砍完乐"}},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    for (const auto& [key, entries] : row.exact) f.provider().m_exact[key] = entries;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    std::vector<TExactChunkChainOption> options;
    ASSERT_TRUE(build_exact_chunk_options(sc, 0, row.syllables, options)) << row.note;
    EXPECT_EQ(chain_texts(options), row.texts) << row.note;
  }
}

// xihuanni has no entry in the first half, so the three-syllable span falls through to the split.
// Only 2+1 can succeed, as huanni has no word for the right side of 1+2.
TEST(ChainOptions, TwoPartOptionOfAThreeSyllableSpan) {
  TkxChainFixture f;
  f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
  f.provider().m_context_bonus[u"喜欢|你"] = 7;
  TkxChunkChainSearchContext& sc = f.set_up(u"xihuanni");
  std::vector<TExactChunkChainOption> options;
  ASSERT_TRUE(build_exact_chunk_options(sc, 0, 3, options));
  ASSERT_EQ(options.size(), 1u);
  const TExactChunkChainOption& o = options[0];
  EXPECT_EQ(o.text, u"喜欢你");
  EXPECT_EQ(o.path, u"喜欢\u0003你");
  EXPECT_EQ(o.query_key, u"xihuanni");
  // best word 306 + top bonus 3072; 你 as a function character 1200; the split terms.
  EXPECT_EQ(o.score, (306 + 3072) + 1200 + 21712 + 2200 + 1600 + 7);
  EXPECT_EQ(o.segments, 2);
  EXPECT_EQ(o.anchor_units, 2);

  // A three-character word leaves no room for the two-part option.
  TkxChainFixture g;
  g.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
  g.provider().m_exact[u"xihuanni"] = {entry(u"喜欢你", 300)};
  g.provider().m_base_entries.insert(u"xihuanni|喜欢你");
  TkxChunkChainSearchContext& sg = g.set_up(u"xihuanni");
  // options still holds the split from the first half; the build clears it first, so the size
  // counts the new word alone.
  ASSERT_TRUE(build_exact_chunk_options(sg, 0, 3, options));
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0].segments, 1);
}

// Calls the split builder directly, without the exact-entry stage before it. The total is 33890,
// of which 5200 depends on both the detachable 不 and the strong right word.
TEST(ChainOptions, OneThenTwoSplitWithADetachableHead) {
  // bu xi huan: 不 + 喜欢 (detachable head, strong word).
  TkxChainFixture f;
  f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"buxihuan");
  TExactChunkChainOption o;
  ASSERT_TRUE(build_compound_chunk_option(sc, 0, o));
  EXPECT_EQ(o.text, u"不喜欢");
  // 1200 for 不 + 3378 for 喜欢 + 21712 + 2400; 3378 is above 700, so +5200.
  EXPECT_EQ(o.score, 1200 + 3378 + 21712 + 2400 + 5200);
  EXPECT_FALSE(build_compound_chunk_option(sc, 1, o)) << "the span must end inside the key";
}

TEST(ChainOptions, PlaceDirectionSlot) {
  // xue xiao qian mian de: a place, then a direction word before de.
  TkxChainFixture f;
  f.provider().m_exact[u"xiao"] = {entry(u"校", 300)};
  f.provider().m_exact[u"qianmian"] = {entry(u"前面", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"xuexiaoqianmiande");
  // Syllable 2 starts the span, 校 on syllable 1 is the place to its left, and syllable 4 is de. 钱面
  // stands in the same slot but is no direction word, so it gets 0.
  EXPECT_EQ(place_direction_bonus(sc, 2, 2, u"前面"), 12000);
  EXPECT_EQ(place_direction_bonus(sc, 2, 2, u"钱面"), 0);
  EXPECT_EQ(place_direction_bonus(sc, 1, 2, u"前面"), 0) << "syllable 3 is not de";
  std::vector<TExactChunkChainOption> options;
  ASSERT_TRUE(build_exact_chunk_options(sc, 2, 2, options));
  // The terms add up to 31796.
  EXPECT_EQ(options[0].score, 900 + 4096 + 12000 + 3600 + 8000 + 3200) << "place, locality, length and constant";
}

// The key has six syllables, the longest for which the main list is still looked up. Four options
// are built, but the note prints three while n still says 4.
TEST(ChainOptions, DebugNoteListsThreeOptionsInDebugModeOnly) {
  for (bool debug : {true, false}) {
    TkxChainFixture f(debug);
    f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900), entry(u"西环", 800), entry(u"洗换", 700),
                                       entry(u"希还", 600)};
    TkxChunkChainSearchContext& sc = f.set_up(u"woxihuannimenne");
    // Drops notes written before the call, so that the comparison sees those of this build only.
    f.debug_info().clear();
    std::vector<TExactChunkChainOption> options;
    ASSERT_TRUE(build_exact_chunk_options(sc, 1, 2, options));
    EXPECT_EQ(options.size(), 4u);
    // The span's first plain lookup misses the tagged cache, which notes the
    // miss before the option note.
    const std::u16string expected =
        debug
            ? u" lmiss=xihuan xopt=[key=xihuan n=4 {0:喜欢 s=16196 seg=1} {1:西环 s=13536 seg=1} {2:洗换 s=10876 seg=1}]"
            : u"";
    EXPECT_EQ(f.debug_info(), expected);
  }
}

TEST(ChainOptions, OrderAndMerge) {
  const auto option = [](std::u16string text, std::int32_t score, bool anchor, std::int32_t units,
                         std::int32_t segments) {
    TExactChunkChainOption o;
    o.text = std::move(text);
    o.score = score;
    o.has_anchor = anchor;
    o.anchor_units = units;
    o.segments = segments;
    return o;
  };
  struct Row {
    const char* note;
    TExactChunkChainOption a, b;
    bool precedes;
  };
  // In the first four rows the winner is worse on all the later criteria, so only the named one
  // can decide. The folding row needs folded letters, since a plain comparison puts B before a.
  // Equal options must give false, as a strict order requires.
  const std::vector<Row> rows = {
      {"higher score", option(u"b", 2, false, 0, 9), option(u"a", 1, true, 9, 1), true},
      {"anchor", option(u"b", 1, true, 0, 9), option(u"a", 1, false, 9, 1), true},
      {"larger anchor", option(u"b", 1, true, 3, 9), option(u"a", 1, true, 2, 1), true},
      {"fewer segments", option(u"b", 1, true, 2, 1), option(u"a", 1, true, 2, 2), true},
      {"text order, letters folded", option(u"a", 1, true, 2, 1), option(u"B", 1, true, 2, 1), true},
      {"an empty text goes last", option(u"", 1, true, 2, 1), option(u"a", 1, true, 2, 1), false},
      {"a text before an empty one", option(u"a", 1, true, 2, 1), option(u"", 1, true, 2, 1), true},
      {"equal options", option(u"a", 1, true, 2, 1), option(u"A", 1, true, 2, 1), false},
  };
  for (const Row& row : rows) EXPECT_EQ(chunk_option_precedes(row.a, row.b), row.precedes) << row.note;

  // The empty text is dropped despite its 99. AB ties with ab at 5 and changes nothing, then Ab
  // with 7 replaces it at index 0, ahead of cd.
  std::vector<TExactChunkChainOption> list;
  merge_chunk_option(list, option(u"", 99, true, 1, 1));
  merge_chunk_option(list, option(u"ab", 5, true, 1, 1));
  merge_chunk_option(list, option(u"cd", 6, true, 1, 1));
  merge_chunk_option(list, option(u"AB", 5, true, 2, 1));
  merge_chunk_option(list, option(u"Ab", 7, true, 2, 1));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text, u"Ab");
  EXPECT_EQ(list[0].score, 7);
  EXPECT_EQ(list[1].text, u"cd");
}

}  // namespace
}  // namespace kx
