/*
 * Checks the option builder through its one public function, with a fixture whose dictionary
 * tables each test fills before set_up parses a key. Most tests compare texts, paths and scores,
 * and one looks at the rank and anchor fields of the raw options. Several expectations are exact
 * sums or differences of the scoring constants, so a changed constant in the builder has to be
 * carried over here.
 */
#include <gtest/gtest.h>

#include "engine/chain/kx_chain_fast_options.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/kx_engine_state.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

struct Got {
  std::u16string text;
  std::u16string path;
  std::int32_t score;
};

// Copies the fields to compare and hands the builder's return value back through found, so a test
// can check it against the list.
std::vector<Got> options_of(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length, bool& found) {
  std::vector<TExactChunkChainOption> options;
  found = build_fast_chunk_options(sc, start, length, options);
  std::vector<Got> out;
  for (const TExactChunkChainOption& o : options) out.push_back({o.text, o.path, o.score});
  return out;
}

// Positions count syllables: start 6 is the last of wo men xi huan chi fan le, hence 1200 + 1200 +
// 36000 = 38400. The provider has no entries here, so scores rest on the base of 1200. The last
// two rows show that both modes give an empty list and false when no character is found.
TEST(ChainFastOptions, SingleSyllableReadings) {
  struct Row {
    const char* note;
    std::u16string key;
    std::int32_t start;
    bool expanded;
    std::vector<std::u16string> texts;
    std::vector<std::int32_t> scores;
  };
  const std::vector<Row> rows = {
      {"le at the key's end: the particle with the end bonus", u"womenxihuanchifanle", 6, false, {u"了"}, {38400}},
      {"le inside the key: the function character", u"wolechifanxihuan", 1, false, {u"了"}, {2400}},
      {"wei: 为 and 未, not 为 twice", u"weiwomenxihuanchifan", 0, false, {u"为", u"未"}, {2400, 600}},
      {"yu: the function character and 与", u"yuwomenxihuanchifan", 0, false, {u"于", u"与"}, {2400, 200}},
      {"no function character and no entry", u"gewomenxihuanchifan", 0, false, {}, {}},
      {"the same in expanded mode", u"gewomenxihuanchifan", 0, true, {}, {}},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.e().debug.m_debug_expand_long_beam_states = row.expanded;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    bool found = false;
    const std::vector<Got> got = options_of(sc, row.start, 1, found);
    EXPECT_EQ(found, !row.texts.empty()) << row.note;
    ASSERT_EQ(got.size(), row.texts.size()) << row.note;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, row.texts[i]) << row.note;
      EXPECT_EQ(got[i].score, row.scores[i]) << row.note;
    }
  }
}

// Runs the same syllable in both modes. In expanded mode 了 comes first as the function character
// though it is second in the list, 乐 follows as an alternative, and 勒 drops out because its entry
// has a comment.
TEST(ChainFastOptions, ListedSingleCharacterAndExpandedAlternatives) {
  TkxChainFixture f;
  f.e().debug.m_debug_expand_long_beam_states = true;
  f.provider().m_exact[u"le"] = {entry(u"乐", 2000), entry(u"了", 600), entry(u"勒", 300, u"x")};
  TkxChunkChainSearchContext& sc = f.set_up(u"wolechifanxihuan");
  std::vector<TExactChunkChainOption> options;
  ASSERT_TRUE(build_fast_chunk_options(sc, 1, 1, options));
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].text, u"了");
  EXPECT_TRUE(options[0].baseline_option);
  EXPECT_EQ(options[0].exact_rank, 2);
  // The largest weight of the window belongs to 乐, not to the option's own character.
  EXPECT_EQ(options[0].top_weight, 2000);
  EXPECT_TRUE(options[0].direct_exact);
  EXPECT_EQ(options[1].text, u"乐") << "the other listed character, expanded only";
  EXPECT_FALSE(options[1].baseline_option);
  EXPECT_EQ(options[1].exact_rank, 1);
  EXPECT_FALSE(options[1].has_anchor);

  TkxChainFixture plain;
  plain.provider().m_exact[u"le"] = {entry(u"乐", 2000), entry(u"了", 600)};
  TkxChunkChainSearchContext& sp = plain.set_up(u"wolechifanxihuan");
  // Reuses the filled vector on purpose or not, the size check below holds only because build
  // clears it first.
  ASSERT_TRUE(build_fast_chunk_options(sp, 1, 1, options));
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0].exact_rank, 0) << "plain mode records no rank";
  EXPECT_FALSE(options[0].direct_exact);
  // The listed weight replaces the base of 1200; the other 1200 is the fixed part, with no penalty
  // and no bonus for the key's end.
  EXPECT_EQ(options[0].score, damped_candidate_weight(entry(u"了", 600)) + 1200);
}

// Covers both limits of the two-word rule: the transition threshold of 360 and the key length of
// 12 syllables, above which only four-syllable spans are split. In the row with penalty 90 the
// path bonus is 0, so the transition of 400 alone lets the pair through.
TEST(ChainFastOptions, TwoWordsReadAsOneChunk) {
  struct Row {
    const char* note;
    std::u16string key;
    std::int32_t length;
    std::u16string tail_key;
    std::int32_t lm;
    std::int32_t penalty;
    bool expected;
  };
  const std::vector<Row> rows = {
      {"a word-LM transition of 360 makes the pair", u"womenxihuanchifanhehejiushui", 4, u"xihuan", 360, 0, true},
      {"359 does not", u"womenxihuanchifanhehejiushui", 4, u"xihuan", 359, 0, false},
      {"a penalty above the bonus does not stop a strong transition", u"womenxihuanchifanhehejiushui", 4, u"xihuan",
       400, 90, true},
      {"2 + 3 on ten syllables", u"womenxihuanchifanhehejiushui", 5, u"xihuanchi", 400, 0, true},
      {"no five-syllable pairs on thirteen syllables", u"womenxihuanchifanhehejiushuijiaoleba", 5, u"xihuanchi", 400, 0,
       false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    const std::u16string key = u"women" + row.tail_key;
    const std::u16string tail = row.length == 4 ? u"喜欢" : u"喜欢吃";
    // The tables are keyed by the path, so this character has to equal the separator the builder
    // puts between the words.
    const std::u16string pair = std::u16string(u"我们") + u'\u0003' + tail;
    f.provider().m_exact[u"women"] = {entry(u"我们", 900)};
    f.provider().m_exact[row.tail_key] = {entry(tail, 900)};
    f.provider().m_lm_transition[key + u"|" + pair] = row.lm;
    f.provider().m_path_penalty[key + u"|" + pair] = row.penalty;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    bool found = false;
    const std::vector<Got> got = options_of(sc, 0, row.length, found);
    bool has_pair = false;
    // Compares paths, since a whole-span word could have the same text without being a pair.
    for (const Got& g : got) has_pair = has_pair || g.path == pair;
    EXPECT_EQ(has_pair, row.expected) << row.note;
  }
}

TEST(ChainFastOptions, OnlyTheFirstEntryGetsTheLeadBonus) {
  // wo men xi: two equal three-character words; only position 0 of the
  // list earns the +7200 of a span of three or more syllables.
  const auto score_of = [](const TkxCandidateList& list, const std::u16string& text) {
    // A new fixture for each call, so no cached list carries over from one score to the next.
    TkxChainFixture f;
    f.provider().m_exact[u"womenxi"] = list;
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
    bool found = false;
    for (const Got& g : options_of(sc, 0, 3, found))
      if (g.text == text) return g.score;
    return kx_chain_missing_score;
  };
  const std::int32_t lead = score_of({entry(u"我们喜", 900), entry(u"我门喜", 900)}, u"我们喜");
  const std::int32_t second = score_of({entry(u"我们喜", 900), entry(u"我门喜", 900)}, u"我门喜");
  const std::int32_t after_skipped = score_of({entry(u"我们喜", 900, u"x"), entry(u"我门喜", 900)}, u"我门喜");
  ASSERT_NE(lead, kx_chain_missing_score);
  // Weights are equal, so what remains is the lead bonus of 7200 plus one place in the list, 192,
  // together 7392.
  EXPECT_EQ(lead - second, 7200 + 192);
  // The commented entry still occupies position 0, which leaves 我门喜 at position 1 with the same
  // score as before.
  EXPECT_EQ(after_skipped, second) << "a skipped first entry passes the bonus to nobody";
}

TEST(ChainFastOptions, LearnedChoicesOfSpansInsideALongKeyDoNotCount) {
  // The learned query-choice bonus belongs to the current key of 2 to 4
  // syllables; a span of a long key earns nothing from its own choice.
  const auto score_of = [](bool learned) {
    TkxChainFixture f;
    f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
    // Sets both the bonus and the latest choice for the span's own key, so that either would show
    // up as a higher score if it counted.
    if (learned) {
      f.provider().m_query_choice_bonus[u"xihuan|喜欢"] = 5000;
      f.provider().m_latest_choice[u"xihuan"] = u"喜欢";
    }
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
    bool found = false;
    const std::vector<Got> got = options_of(sc, 2, 2, found);
    return got.empty() ? kx_chain_missing_score : got.front().score;
  };
  // Without this check the comparison below would also pass if neither run produced an option.
  ASSERT_NE(score_of(false), kx_chain_missing_score);
  EXPECT_EQ(score_of(true), score_of(false));
}

}  // namespace
}  // namespace kx
