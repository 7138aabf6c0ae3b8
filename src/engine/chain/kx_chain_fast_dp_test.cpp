/*
 * Checks the fast chain search from the outside: the length window, the early answer from the
 * probes, a full beam search and a miss. Each search goes through run(), which gathers the outputs
 * in a Result. The fixture supplies the dictionary words, and the debug state and runtime
 * candidates are read back to tell which way the search went.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_fast_dp.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/chain/testing/kx_chain_words.h"
#include "engine/core/kx_engine_state.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

struct Result {
  bool accepted = false;
  std::u16string text;
  std::u16string path;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  std::vector<TExactChunkChainState> states;
};

Result run(TkxChunkChainSearchContext& sc) {
  Result r;
  // The marker makes a cleared text distinguishable from one that was not touched.
  r.text = u"#";
  r.accepted = run_fast_chunk_chain_dp(sc, r.text, r.path, r.score, r.segments, r.states);
  return r;
}

using testing::add_words;

TEST(ChainFastDp, AcceptanceMinimumPerSyllable) {
  // The rows sit on both sides of the steps at 9 and 12 and at the ends of the searched range.
  const std::vector<std::pair<std::int32_t, std::int32_t>> rows = {{6, 31200},  {8, 41600},  {9, 44100},
                                                                   {11, 53900}, {12, 55200}, {40, 184000}};
  for (const auto& [n, minimum] : rows) EXPECT_EQ(fast_chain_acceptance_minimum(n), minimum) << n;
}

TEST(ChainFastDp, KeysOutsideTheWindowAreNotSearched) {
  std::u16string long_key;
  for (int i = 0; i < 41; ++i) long_key += u"ma";
  // The two keys have 5 and 41 syllables, one less than the smallest and one more than the largest
  // length searched.
  for (const std::u16string& key : {std::u16string(u"womenxihuanni"), long_key}) {
    TkxChainFixture f;
    // With a target set, the attempted flag would turn true as soon as the length check was
    // passed, so its staying false shows that the key was refused there.
    f.e().debug.m_debug_target_recall_text = u"我们";
    TkxChunkChainSearchContext& sc = f.set_up(key);
    EXPECT_EQ(sc.syllable_count, key.size() > 20 ? 41 : 5);
    const Result r = run(sc);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.text, u"");
    EXPECT_TRUE(r.states.empty());
    EXPECT_FALSE(f.e().debug.m_debug_target_chain_build_attempted);
  }
}

TEST(ChainFastDp, AgreeingProbesAnswerAtOnce) {
  TkxChainFixture f;
  add_words(f);
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  const Result r = run(sc);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.text, u"我们喜欢吃饭");
  // A single state is what the early answer returns: just the chosen probe, with its lineage mark.
  ASSERT_EQ(r.states.size(), 1u);
  EXPECT_TRUE(r.states[0].baseline_lineage);
  EXPECT_TRUE(f.e().long_search.m_runtime_long_chain_candidates.empty()) << "the early answer publishes nothing";
}

TEST(ChainFastDp, BeamSearchCoversTheKeyAndPublishesTheRankedChains) {
  // wo men xi huan chi fan ping guo: eight syllables, and the greedy probe's
  // chain has no word-model support, so the search must run.
  TkxChainFixture f(true);
  add_words(f);
  f.e().debug.m_debug_target_recall_text = u"我们喜欢吃饭苹果";
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifanpingguo");
  ASSERT_EQ(sc.syllable_count, 8);
  const Result r = run(sc);
  EXPECT_EQ(r.text, u"我们喜欢吃饭苹果");
  EXPECT_EQ(r.path, u"我们\u0003喜欢\u0003吃饭\u0003苹果");
  EXPECT_EQ(r.segments, 4);
  ASSERT_FALSE(r.states.empty());
  EXPECT_EQ(r.states[0].text, r.text);
  const auto& runtime = f.e().long_search.m_runtime_long_chain_candidates;
  // Every final chain is published, in the order of the returned states, with ranks counted from
  // 1.
  ASSERT_EQ(runtime.size(), r.states.size());
  EXPECT_EQ(runtime[0].text, r.text);
  EXPECT_EQ(runtime[0].rank, 1);
  std::int32_t copies = 0;
  for (const TExactChunkChainState& s : r.states) {
    // Joins only carry this count along from the chain behind them, so it stays as the end state
    // set it.
    EXPECT_EQ(s.retained_exact_edge_count, 0);
    copies += s.text == r.text ? 1 : 0;
  }
  EXPECT_EQ(copies, 1) << "the probe's chain is not appended twice";
  const TkxDebugCaptureState& d = f.e().debug;
  EXPECT_TRUE(d.m_debug_target_chain_build_attempted);
  // Compared with the returned value and not with true: the text is filled in either case, and
  // this test does not fix the verdict.
  EXPECT_EQ(d.m_debug_target_chain_build_accepted, r.accepted);
  // Eight syllables at 5200 each.
  EXPECT_EQ(d.m_debug_target_chain_min_score, 41600);
  EXPECT_EQ(d.m_debug_target_final_state_rank, 1);
  EXPECT_EQ(d.m_debug_target_chain_final_state_rank, 1);
  EXPECT_EQ(d.m_debug_target_final_state_source_mask & 1, 1);
  EXPECT_NE(f.debug_info().find(u" xfastdp_probe=[text=我们喜欢吃饭苹果 score="), std::u16string::npos)
      << u8(f.debug_info());
}

TEST(ChainFastDp, AMissLeavesTheOutputsEmptyAndNotesTheTrail) {
  // wo ge xi huan ...: ge has neither a character nor a word, so no chain
  // reaches the first two positions.
  TkxChainFixture f(true);
  add_words(f);
  // With this character the last syllable can be written, so chains do start at the end of the key
  // and the gap at ge is what stops them.
  f.provider().m_exact[u"shui"] = {entry(u"水", 600)};
  TkxChunkChainSearchContext& sc = f.set_up(u"wogexihuanchifanpingguojiushui");
  ASSERT_EQ(sc.syllable_count, 10);
  const Result r = run(sc);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.text, u"");
  EXPECT_EQ(r.path, u"");
  EXPECT_TRUE(r.states.empty());
  const std::u16string& note = f.debug_info();
  // With no chain at position 0 the note reports the missing score, which is the lowest 32-bit
  // value, and an empty text.
  const std::size_t at = note.find(u" xfastdp_miss=[score=-2147483648 text= first=wo fixed=我]");
  ASSERT_NE(at, std::u16string::npos);
  const std::u16string trail = note.substr(at);
  EXPECT_NE(trail.find(u" 2:"), std::u16string::npos);
  // Position 6 covers the last four syllables, ping guo jiu shui, which gives four characters.
  EXPECT_NE(trail.find(u" 6:苹果就水/"), std::u16string::npos);
  EXPECT_EQ(trail.find(u" 8:"), std::u16string::npos) << "the trail stops at position 8";
  EXPECT_EQ(trail.find(u" 1:"), std::u16string::npos) << "empty positions are left out";
  EXPECT_EQ(trail.substr(trail.size() - 4), u" ...");
}

}  // namespace
}  // namespace kx
