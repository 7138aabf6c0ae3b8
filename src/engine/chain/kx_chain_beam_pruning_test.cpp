/*
 * Runs the pruning operations on small hand-made states whose survivors can be worked out on
 * paper. The fixture turns a pinyin key into a search context, supplies character-LM scores by
 * text and takes width overrides through the engine's budget. A test then calls an operation and
 * compares the texts left, the lineage flags or the debug rows. Both keys used here split into six
 * syllables, so the widths for fewer than 13 syllables apply: a beam of 8 and a retained width of
 * 12 unless a test overrides them.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_beam_pruning.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/kx_engine_state.h"

namespace kx {
namespace {

using testing::chain_texts;
using testing::TkxChainFixture;

using TkxStates = std::vector<TExactChunkChainState>;

// States named by one character, best first by score; path pieces give the shape.
TExactChunkChainState beam_state(const std::u16string& path, std::int32_t score, bool lineage = false) {
  return testing::path_state(path, score, 0, lineage);
}

// Every state has two one-character pieces, so all share the shape 1-1 and differ only in text and
// score. Scores fall by 1 from 1000, which makes index order the chain order, and each text is
// unique, so a list of texts shows which indexes survived.
TkxStates numbered(std::int32_t count, bool lineage) {
  TkxStates out;
  for (std::int32_t i = 0; i < count; ++i)
    out.push_back(
        beam_state(std::u16string(1, char16_t(0x4E00 + i)) + u"\u0003" + std::u16string(1, char16_t(0x4F00 + i)),
                   1000 - i, lineage));
  return out;
}

TEST(ChainBeamPruning, ReselectionOfTheBaselineList) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  TkxStates six = numbered(6, false);
  reselect_lineage_states(sc, six, 2);
  EXPECT_EQ(chain_texts(six), chain_texts(numbered(6, false)));
  // The states came in unflagged, so the reselection itself must set the flag, even when it drops
  // nothing.
  for (const TExactChunkChainState& s : six) EXPECT_TRUE(s.baseline_lineage);

  TkxStates seven = numbered(7, false);
  reselect_lineage_states(sc, seven, 2);
  TkxStates first_six = numbered(7, false);
  first_six.resize(6);
  EXPECT_EQ(chain_texts(seven), chain_texts(first_six)) << "without character-LM scores the first six stay in order";

  // Suffix scores 0, 20, ..., 100 and 140: adjusted 0 for the first six and
  // 20 for the last; ties go to the earlier state, so the sixth is left out.
  TkxChainFixture g;
  g.provider().m_char_lm_ready = true;
  TkxChunkChainSearchContext& sg = g.set_up(u"womenxihuanchifan");
  TkxStates scored = numbered(7, false);
  // The seventh score is 20 above the 120 that a step of 20 per place would give. That margin
  // brings the state in although its chain score, 994, is the lowest.
  const std::int32_t lm[] = {0, 20, 40, 60, 80, 100, 140};
  for (std::size_t i = 0; i < scored.size(); ++i) g.provider().m_char_lm_suffix[scored[i].text] = lm[i];
  reselect_lineage_states(sg, scored, 2);
  TkxStates expected = numbered(7, false);
  // Index 5 goes, which leaves chain scores 1000 to 996 and then 994. The seventh state still
  // comes last, because the adjusted score decides only who stays.
  expected.erase(expected.begin() + 5);
  EXPECT_EQ(chain_texts(scored), chain_texts(expected)) << "the taken states are put back in chain order";
}

TEST(ChainBeamPruning, ListsWithinTheLimitsAreNotReordered) {
  TkxChainFixture f;
  f.provider().m_char_lm_ready = true;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  // Eight states just fill the default beam and three flags are below the retained width of 12, so
  // there is nothing to cut and the order must survive.
  TkxStates states = numbered(8, false);
  std::swap(states[0], states[7]);  // out of order on purpose
  for (std::size_t i : {1u, 3u, 5u}) states[i].baseline_lineage = true;
  const TkxStates before = states;
  prune_chain_states(sc, states, 1, {}, false);
  EXPECT_EQ(chain_texts(states), chain_texts(before));
}

TEST(ChainBeamPruning, RetainedWidthCutClearsTheThirteenthLineageFlag) {
  TkxChainFixture f;
  f.provider().m_char_lm_ready = true;
  // With a beam of 16 the prebeam width is 16 too, and the retained width is max(min(16, 6),
  // min(12, 16)) = 12. Thirteen states therefore fit the beam but carry one flag too many.
  f.e().search_budget.m_debug_long_chain_beam_width = 16;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  ASSERT_EQ(long_chain_retained_width(sc), 12);
  TkxStates states = numbered(13, true);
  prune_chain_states(sc, states, 1, {}, false);
  ASSERT_EQ(states.size(), 13u);
  EXPECT_EQ(chain_texts(states), chain_texts(numbered(13, true)));
  for (std::size_t i = 0; i < 12; ++i) EXPECT_TRUE(states[i].baseline_lineage) << i;
  // The state beyond the retained width loses its lineage mark, not its place in the list.
  EXPECT_FALSE(states[12].baseline_lineage);
}

TEST(ChainBeamPruning, DiversityPickTakesANewShapeOnly) {
  struct Row {
    const char* note;
    std::u16string third_path;
    std::vector<std::u16string> kept;
  };
  const std::vector<Row> rows = {
      {"a new shape is picked over a better repeat", u"丙丙丙\u0003丙丙丙", {u"甲甲乙乙", u"丙丙丙丙丙丙"}},
      {"every shape repeats: the best of the rest", u"丙丙\u0003丙丙", {u"甲甲乙乙", u"丁丁戊戊"}},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_char_lm_ready = true;
    f.e().search_budget.m_debug_long_chain_beam_width = 2;
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
    // The first two states share the shape 2-2, and with a beam of 2 the flagged one takes the
    // first place. A third state of shape 3-3 then wins the other place with chain score 100
    // against 200 and no LM score against 500. A third state of shape 2-2 adds no shape, so the
    // 500 decides.
    TkxStates states = {beam_state(u"甲甲\u0003乙乙", 300, true), beam_state(u"丁丁\u0003戊戊", 200),
                        beam_state(row.third_path, 100)};
    f.provider().m_char_lm_suffix[u"丁丁戊戊"] = 500;
    prune_chain_states(sc, states, 1, {}, false);
    EXPECT_EQ(chain_texts(states), row.kept) << row.note;
    EXPECT_TRUE(states[0].baseline_lineage) << row.note;
    // Being picked for the beam does not make a state part of the lineage.
    EXPECT_FALSE(states[1].baseline_lineage) << row.note;
  }
  TkxChainFixture g;
  TkxChunkChainSearchContext& sg = g.set_up(u"womenxihuanchifan");
  // The blank third piece adds neither a number nor a dash.
  EXPECT_EQ(segment_unit_signature(sg, beam_state(u"甲甲\u0003乙\u0003 \u0003丙丙丙", 0)), u"2-1-3");
  TExactChunkChainState bare;
  bare.text = u"甲乙丙";
  EXPECT_EQ(segment_unit_signature(sg, bare), u"3");
}

TEST(ChainBeamPruning, ExpandedModeKeepsOnlyTheLineageStates) {
  for (const bool char_lm : {true, false}) {
    TkxChainFixture f;
    f.provider().m_char_lm_ready = char_lm;
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
    TkxStates states = numbered(20, false);
    // Four of the 20 states are flagged. With LM scores the list shrinks to these four, although
    // the beam has room for eight; without them the flagged ones lead and others fill the list up
    // to eight.
    for (std::size_t i : {2u, 7u, 11u, 19u}) states[i].baseline_lineage = true;
    prune_chain_states(sc, states, 1, {}, true);
    if (char_lm) {
      EXPECT_EQ(chain_texts(states), (std::vector<std::u16string>{
                                         chain_texts(numbered(20, false))[2], chain_texts(numbered(20, false))[7],
                                         chain_texts(numbered(20, false))[11], chain_texts(numbered(20, false))[19]}));
    } else {
      EXPECT_EQ(states.size(), 8u) << "without scores the list is filled to the beam width";
      EXPECT_EQ(states[0].text, chain_texts(numbered(20, false))[2]);
    }
  }
}

TEST(ChainBeamPruning, MergeTakesTheBaselineFirstAndDropsRepeatedTexts) {
  TkxChainFixture f;
  f.e().search_budget.m_debug_long_chain_beam_width = 3;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  TkxStates beam = {beam_state(u"AB\u0003甲", 900, true), beam_state(u"ab\u0003甲", 800), beam_state(u"乙", 700),
                    beam_state(u"丙", 600)};
  // The baseline state goes in first, and both AB and ab spellings in the beam count as repeats of
  // it, since texts are compared with a..z folded. The two remaining states fill the width of 3.
  // The result is in score order, so the baseline state, with its own 100, ends up behind 700 and
  // 600.
  const TkxStates baseline = {beam_state(u"ab\u0003甲", 100, false)};
  merge_lineage_into_beam(sc, beam, baseline);
  ASSERT_EQ(chain_texts(beam), (std::vector<std::u16string>{u"乙", u"丙", u"ab甲"}));
  // The baseline entry was passed in unflagged, so the mark comes from the merge.
  EXPECT_TRUE(beam[2].baseline_lineage);
  EXPECT_FALSE(beam[0].baseline_lineage);
}

TEST(ChainBeamPruning, DebugTargetAndCapturedRows) {
  TkxChainFixture f;
  f.provider().m_char_lm_ready = true;
  f.e().debug.m_debug_capture_long_beam_states = true;
  f.e().search_budget.m_debug_long_chain_beam_width = 2;
  TkxChunkChainSearchContext& sc = f.set_up(u"jintiantianqihenhao");
  TkxStates states = {beam_state(u"气\u0003很好", 300), beam_state(u"七\u0003很好", 200),
                      beam_state(u"器\u0003很好", 100)};
  prune_chain_states(sc, states, 3, {}, false);
  EXPECT_TRUE(f.e().debug.m_debug_long_beam_states.empty()) << "no rows without a target";

  // The context points at the engine's debug state, so a target set after set_up still reaches the
  // next call.
  f.e().debug.m_debug_target_recall_text = u"今天天气很好";
  // The list is filled again because the first call cut it to two. At position 3 the target's
  // remaining text is its last three characters, which the first state spells. It now has the
  // lowest score, so its rank of 1 shows that rows follow the order of arrival.
  states = {beam_state(u"气\u0003很好", 100), beam_state(u"七\u0003很好", 200), beam_state(u"器\u0003很好", 300)};
  prune_chain_states(sc, states, 3, {beam_state(u"七\u0003很好", 0)}, false);
  EXPECT_EQ(f.e().debug.m_debug_target_chain_prebeam_syllable, 3);
  const auto& rows = f.e().debug.m_debug_long_beam_states;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].target);
  EXPECT_EQ(rows[0].original_rank, 1);
  // Of the two pieces in this path only the first is one character long.
  EXPECT_EQ(rows[0].single_segments, 1);
  EXPECT_TRUE(rows[1].baseline_selected);
  EXPECT_FALSE(rows[0].baseline_selected);
  EXPECT_EQ(rows[0].word_lm_min_bonus, 0);
  EXPECT_EQ(rows[2].input_syllable_count, 6);
  std::int32_t selected = 0;
  for (const auto& row : rows) selected += row.selected ? 1 : 0;
  // All three states get a row, but only as many as the beam width of 2 are marked as selected.
  EXPECT_EQ(selected, 2);
}

}  // namespace
}  // namespace kx
