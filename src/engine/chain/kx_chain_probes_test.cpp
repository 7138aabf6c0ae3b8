/*
 * Checks the exact-word probes against a fixture provider whose lists, entries and learned answers
 * are planted by hand. A case plants its data, calls set_up for a search context and asks the
 * probes through that context. Several cases set up the key women and pass the probed key
 * separately, so the query itself does not take part. The tables try values on both sides of a
 * limit, and the last case checks how long kept lists live.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

// The floors for two, three and four characters are tried at the limit and one below it: 240 and
// 239, 260 and 259, 220 and 219.
TEST(ChainProbes, AcceptanceWeightsByLength) {
  struct Row {
    const char* note;
    std::u16string key, text;
    std::int32_t weight;
    bool learned;
    bool accepted;
  };
  // 号德 at 800 is far above the floor of 240, so its refusal cannot be a matter of weight.
  const std::vector<Row> rows = {
      {"two syllables at 240", u"nihao", u"你好", 240, false, true},
      {"two syllables at 239", u"nihao", u"你好", 239, false, false},
      {"a learned choice lifts a weak word", u"nihao", u"你好", 239, true, true},
      {"three syllables need 260", u"xihuanni", u"喜欢你", 259, false, false},
      {"three syllables at 260", u"xihuanni", u"喜欢你", 260, false, true},
      {"four syllables need only 220", u"womenhaode", u"我们好的", 220, false, true},
      {"four syllables at 219", u"womenhaode", u"我们好的", 219, false, false},
      {"five syllables need 200", u"womenxihuanni", u"我们喜欢你", 200, false, true},
      {"one syllable at any weight", u"wo", u"我", 1, false, true},
      {"one syllable with an unusable weight", u"wo", u"我", 0, false, false},
      {"weak particle tail", u"haode", u"号德", 800, false, false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    // A learned choice counts only as the latest choice of the query being
    // looked up, so that case looks the word's own key up.
    if (row.learned) {
      f.provider().m_query_choice_bonus[row.key + u"|" + row.text] = 50;
      f.provider().m_latest_choice[row.key] = row.text;
    }
    // The base entry keeps the three-character rows out of the composed-word rule, which would
    // refuse them before their weight is looked at.
    f.provider().m_base_entries.insert(row.key + u"|" + row.text);
    TkxChunkChainSearchContext& sc = f.set_up(row.learned ? row.key : u"women");
    const std::int32_t n = count_text_units(row.text);
    EXPECT_EQ(is_acceptable_chunk_word(sc, row.key, n, row.text, entry(row.text, row.weight)), row.accepted)
        << row.note;
  }
}

TEST(ChainProbes, ThreeCharacterCompositions) {
  struct Row {
    const char* note;
    std::u16string key, text;
    bool base_entry, pair_listed, char_listed, char_reading;
    bool composed;
  };
  // The xihuanma row has the pair, the listed character and the reading all planted and is still
  // not composed, which sets the particle rule apart from the rows that fail for a missing piece.
  const std::vector<Row> rows = {
      {"pair word plus a listed character", u"xihuanni", u"喜欢你", false, true, true, false, true},
      {"pair word plus a character reading", u"xihuanni", u"喜欢你", false, true, false, true, true},
      {"a base entry is a word", u"xihuanni", u"喜欢你", true, true, true, false, false},
      {"no pair word", u"xihuanni", u"喜欢你", false, false, true, false, false},
      {"no reading for the last character", u"xihuanni", u"喜欢你", false, true, false, false, false},
      {"a particle last syllable", u"xihuanma", u"喜欢吗", false, true, true, true, false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    auto& p = f.provider();
    // xihuan is six letters and 喜欢 two UTF-16 units, so the cuts at 6 and 2 leave the last
    // syllable and its character. A row with another leading pair would need other offsets.
    const std::u16string last_key = row.key.substr(6);
    const std::u16string last_char = row.text.substr(2);
    if (row.base_entry) p.m_base_entries.insert(row.key + u"|" + row.text);
    if (row.pair_listed) p.m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
    if (row.char_listed) p.m_exact[last_key] = {entry(last_char, 500)};
    if (row.char_reading) p.m_char_readings.insert(last_key + u"|" + last_char);
    TkxChunkChainSearchContext& sc = f.set_up(u"women");
    EXPECT_EQ(is_composed_three_char_word(sc, row.key, 3, row.text), row.composed) << row.note;
    // The same text with n given as 2 must be refused, as the rule applies to length 3 alone.
    EXPECT_FALSE(is_composed_three_char_word(sc, row.key, 2, row.text)) << row.note;
    if (row.composed) {
      // 5000 is far over the floor of 260, so weight cannot explain this refusal.
      EXPECT_FALSE(is_acceptable_chunk_word(sc, row.key, 3, row.text, entry(row.text, 5000))) << row.note;
    }
  }
}

TEST(ChainProbes, AcceptableWordsAmongTheFirstEightPositions) {
  TkxChainFixture f;
  auto& p = f.provider();
  p.m_base_entries.insert(u"shijian|时间");
  p.m_base_entries.insert(u"shijian|实践");
  TkxCandidateList list;
  for (int i = 0; i < 8; ++i) list.push_back(entry(u"事", 900));  // wrong length: skipped
  list.push_back(entry(u"时间", 900));                            // position 8
  p.m_exact[u"shijian"] = list;
  // The first row's comment keeps its 900 from meeting a floor of 801, which leaves 实践 at 800 as
  // the heaviest row that counts.
  p.m_exact[u"shijiana"] = {entry(u"时间", 900, u"a"), entry(u"世间", 500), entry(u"实践", 800)};
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  EXPECT_FALSE(has_acceptable_exact_chunk_word(sc, u"shijian", 2, 100));
  EXPECT_TRUE(has_acceptable_exact_chunk_word(sc, u"shijiana", 2, 500));
  EXPECT_TRUE(has_acceptable_exact_chunk_word(sc, u"shijiana", 2, 800));
  EXPECT_FALSE(has_acceptable_exact_chunk_word(sc, u"shijiana", 2, 801)) << "the commented entry does not count";
  EXPECT_TRUE(has_acceptable_exact_chunk_word_with_prefix(sc, u"shijiana", 2, 100, u"实"));
  // 世间 has the prefix but only 500 of the 600 asked; 实践 is heavy enough but starts with another
  // character. No single row meets both conditions.
  EXPECT_FALSE(has_acceptable_exact_chunk_word_with_prefix(sc, u"shijiana", 2, 600, u"世"));
  EXPECT_FALSE(has_acceptable_exact_chunk_word_with_prefix(sc, u"shijiana", 2, 100, u""));
  // A prefix longer than the listed words must compare unequal and not read past their end.
  EXPECT_FALSE(has_acceptable_exact_chunk_word_with_prefix(sc, u"shijiana", 2, 100, u"实践啊"));
  EXPECT_FALSE(has_acceptable_exact_chunk_word(sc, u"", 2, 0));
}

TEST(ChainProbes, TopExactTextCountsPositionsNotAcceptedEntries) {
  TkxChainFixture f;
  TkxCandidateList list;
  // The 23 commented rows are refused but still take up positions 0 to 22. That puts 好 on the last
  // position of the window of 24 and 豪 just outside it.
  for (int i = 0; i < 23; ++i) list.push_back(entry(u"号", 900, u"x"));
  list.push_back(entry(u"好", 900));  // position 23
  list.push_back(entry(u"豪", 900));  // position 24
  list.push_back(entry(u"毫", 0));
  f.provider().m_exact[u"hao"] = list;
  f.provider().m_exact[u"abc"] = {entry(u"Ab", 10)};
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  // Blanks around the asked text are dropped before the comparison.
  EXPECT_TRUE(is_top_exact_text(sc, u"hao", u" 好 "));
  EXPECT_EQ(top_exact_text_bonus(sc, u"hao", u"好"), 3072);
  EXPECT_FALSE(is_top_exact_text(sc, u"hao", u"豪"));
  EXPECT_FALSE(is_top_exact_text(sc, u"hao", u"号")) << "entries with a comment are skipped";
  EXPECT_EQ(top_exact_text_bonus(sc, u"hao", u"豪"), 0);
  EXPECT_TRUE(is_top_exact_text(sc, u"abc", u"aB")) << "ASCII case is ignored";
  EXPECT_FALSE(is_top_exact_text(sc, u"hao", u""));
}

TEST(ChainProbes, LongChunkBonusAndTextUnitCodePoints) {
  const std::vector<std::pair<std::int32_t, std::int32_t>> bonuses = {{1, 0},    {2, 0},     {3, 3600},
                                                                      {4, 7200}, {5, 10800}, {10, 28800}};
  for (const auto& [n, b] : bonuses) EXPECT_EQ(long_chunk_bonus(n), b) << n;

  // Starting from -1 makes an output that was never set visible. The call with 中国 then checks that
  // a refusal resets the 0x20000 left by the call before it.
  std::int32_t cp = -1;
  EXPECT_TRUE(code_point_of_text_unit(u"中", cp));
  EXPECT_EQ(cp, 0x4E2D);
  EXPECT_TRUE(code_point_of_text_unit(u"\U00020000", cp));
  EXPECT_EQ(cp, 0x20000);
  EXPECT_FALSE(code_point_of_text_unit(u"中国", cp));
  EXPECT_EQ(cp, 0);
  EXPECT_FALSE(code_point_of_text_unit(u"", cp));
}

TEST(ChainProbes, BestSingleCharacter) {
  struct Row {
    const char* note;
    std::u16string key;
    TkxCandidateList exact;
    std::u16string text;
    std::int32_t score;
  };
  // In the row of skipped kinds the four entries before 踏 each fail one check: 他 has a comment, 塔
  // has weight 0, 他们 has two characters and t is a letter. 踏 wins with a weight of only 3.
  const std::vector<Row> rows = {
      {"an equal score keeps the earlier", u"ta", {entry(u"他", 500), entry(u"她", 500)}, u"他", 500},
      {"a higher score later wins", u"ta", {entry(u"他", 500), entry(u"她", 501)}, u"她", 501},
      {"liao pays the function penalty", u"liao", {entry(u"了", 5000), entry(u"料", 1000)}, u"料", 1000},
      {"le does not", u"le", {entry(u"了", 5000), entry(u"乐", 1000)}, u"了", 5000},
      {"comments, bad weights, words and letters skipped",
       u"ta",
       {entry(u"他", 900, u"x"), entry(u"塔", 0), entry(u"他们", 900), entry(u"t", 900), entry(u"踏", 3)},
       u"踏",
       3},
      {"only the first eight positions",
       u"ta",
       {entry(u"他们", 1), entry(u"他们", 1), entry(u"他们", 1), entry(u"他们", 1), entry(u"他们", 1),
        entry(u"他们", 1), entry(u"他们", 1), entry(u"他们", 1), entry(u"他", 900)},
       u"",
       0},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact[row.key] = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(u"women");
    // Neither start value is an expected result of any row, so the row without a winner also
    // proves that both outputs are cleared.
    std::u16string text = u"#";
    std::int32_t score = -1;
    EXPECT_EQ(best_exact_single_char(sc, row.key, text, score), !row.text.empty()) << row.note;
    EXPECT_EQ(text, row.text) << row.note;
    EXPECT_EQ(score, row.score) << row.note;
  }
}

TEST(ChainProbes, BestChunkWordAmongTheFirstThree) {
  TkxChainFixture f;
  // 斧劲 at 9000 sits at position 3, outside the window of three, and 负 is inside it but has one
  // character. The choice is therefore between 富进 and 附近 in spite of the heavier rows.
  f.provider().m_exact[u"fujin"] = {entry(u"富进", 900), entry(u"附近", 800), entry(u"负", 9000), entry(u"斧劲", 9000)};
  f.provider().m_query_choice_bonus[u"fujin|富进"] = 5;
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  std::u16string text;
  std::int32_t score = 0;
  ASSERT_TRUE(best_exact_chunk_word(sc, u"fujin", 2, text, score));
  // 附近: 240 + 560/10 + 3072 + 3600 (locality) against 富进: 240 + 66 + 5 + 3072.
  EXPECT_EQ(text, u"附近");
  EXPECT_EQ(score, 240 + 56 + 3072 + 3600);
  // A length of 0 is refused after the outputs are cleared, so the text and score of the success
  // above must not remain.
  EXPECT_FALSE(best_exact_chunk_word(sc, u"fujin", 0, text, score));
  EXPECT_EQ(text, u"");
  EXPECT_EQ(score, 0);
  EXPECT_FALSE(best_exact_chunk_word(sc, u"fujin", 3, text, score)) << "the word at position 3 is out of reach";
}

TEST(ChainProbes, PairWordHidingAFunctionSyllable) {
  // wo bu xiang qu: syllable 2 (xiang) heads with 像.
  struct Row {
    const char* note;
    std::int32_t start;
    std::u16string text;
    bool strong_before;
    bool hides;
  };
  // At start 1 the word before is 我不 over wobu. Start 0 has no syllable before it, and start 3
  // would need a syllable at position 4, which a key of four syllables lacks.
  const std::vector<Row> rows = {
      {"a strong word before it hides the head", 1, u"不想", true, true},
      {"no strong word before", 1, u"不想", false, false},
      {"the word keeps the head character", 1, u"不像", true, false},
      {"never at the first syllable", 0, u"我不", true, false},
      {"the word must end inside the key", 3, u"去了", true, false},
      {"the second syllable needs a head character", 2, u"想去", true, false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    if (row.strong_before) {
      f.provider().m_exact[u"wobu"] = {entry(u"我不", 700)};
      // Gives the row at start 2 its strong word before as well, so that row's refusal has to come
      // from the second syllable.
      f.provider().m_exact[u"buxiang"] = {entry(u"不想", 700)};
    }
    TkxChunkChainSearchContext& sc = f.set_up(u"wobuxiangqu");
    ASSERT_EQ(sc.syllable_count, 4);
    EXPECT_EQ(pair_word_hides_function_syllable(sc, row.start, row.text), row.hides) << row.note;
  }
}

TEST(ChainProbes, ExactEntryExists) {
  TkxChainFixture f;
  // 拟好 is listed with blanks around it and must still be found, so the listed text has to be
  // trimmed before it is compared.
  f.provider().m_exact[u"nihao"] = {entry(u"你好", 0), entry(u"你号", 10, u"x"), entry(u" 拟好 ", 10), entry(u"Ab", 3)};
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  TkxCandidateBuildContext& ctx = *sc.build_context;
  EXPECT_FALSE(exact_entry_exists(ctx, u"nihao", u"你好", 2)) << "unusable weight";
  EXPECT_FALSE(exact_entry_exists(ctx, u"nihao", u"你号", 2)) << "comment";
  EXPECT_TRUE(exact_entry_exists(ctx, u"nihao", u"拟好", 2));
  // The length asked for must fit the text: 拟好 has two characters, so 3 is refused although the
  // entry is there.
  EXPECT_FALSE(exact_entry_exists(ctx, u"nihao", u"拟好", 3));
  EXPECT_TRUE(exact_entry_exists(ctx, u"nihao", u"ab", 2));
  EXPECT_FALSE(exact_entry_exists(ctx, u"", u"ab", 2));
}

// The search keeps every exact list it asked for: a list asked while the
// build leaves out rows of unusable weight is kept apart from the whole one,
// a list stays valid while many more keys are asked, and a new search asks
// the lookup afresh.
TEST(ChainProbes, ExactListsAreKeptPerSearchApartByTheWeightFilter) {
  TkxChainFixture f;
  f.provider().m_exact[u"nihao"] = {entry(u"你好", 500), entry(u"拟好", 0)};
  TkxChunkChainSearchContext& sc = f.set_up(u"nihao");
  TkxCandidateBuildContext& ctx = *sc.build_context;
  const TkxCandidateList& whole = chain_exact_list(sc, u"nihao");
  ASSERT_EQ(whole.size(), 2u);
  // Raising the depth by hand puts the build in the state in which rows of unusable weight are
  // left out. It must be lowered again before the whole list is asked for.
  ++ctx.exact_filter_depth;
  const TkxCandidateList& usable = chain_exact_list(sc, u"nihao");
  --ctx.exact_filter_depth;
  ASSERT_EQ(usable.size(), 1u);
  EXPECT_EQ(usable[0].text, u"你好");
  EXPECT_EQ(chain_exact_list(sc, u"nihao").size(), 2u) << "the filtered list must not replace the whole one";

  // The number at the end makes each key new, so 300 more lists are stored while whole and usable,
  // taken before the loop, are still held as references.
  for (int i = 0; i < 300; ++i) {
    const std::u16string key = u"k" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + int_to_text(i);
    f.provider().m_exact[key] = {entry(u"字", 100 + i)};
    ASSERT_EQ(chain_exact_list(sc, key).size(), 1u);
  }
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[1].text, u"拟好");
  EXPECT_EQ(usable[0].text, u"你好");
  EXPECT_TRUE(chain_exact_list(sc, u"").empty());

  // The next lookup starts with an empty build cache; its search must not
  // see the lists the last search kept.
  f.provider().m_exact[u"nihao"] = {entry(u"你号", 300)};
  // With the build cache emptied, an old answer could come only from the search context. The
  // reference whole points into this cache and must not be read after the clear.
  f.e().lookup_caches.m_build_lookup_cache.clear();
  TkxChunkChainSearchContext& next = f.set_up(u"nihao");
  const TkxCandidateList& fresh = chain_exact_list(next, u"nihao");
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].text, u"你号");
}

}  // namespace
}  // namespace kx
