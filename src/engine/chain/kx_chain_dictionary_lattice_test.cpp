/*
 * Tests the beam lattice from its parts up to whole solves. Ordering and merging are checked on
 * states made by hand, with no dictionary. Transition, veto and word scores run against a
 * fixture's run, made after any entries are planted. The solve tests compare the final score with
 * a sum of its terms, so a change to one constant in the lattice or its scoring shows up here as a
 * wrong total.
 */
#include "engine/chain/kx_chain_dictionary_lattice.h"

#include <gtest/gtest.h>

#include "engine/chain/kx_chain_dictionary_lattice_scoring.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/testing/kx_path_texts.h"

namespace kx::dictionary_chain {
namespace {

using testing::chain_texts;
using testing::entry;
using testing::TkxChainFixture;
using testing::TkxChainSolution;
using testing::solve_dictionary_chain;

using testing::S;

// The text also serves as path and previous word, so states with different texts get different
// signatures and do not merge. The word before it stays empty, and the phrase count and path
// preference stay 0.
TExactChainStateLocal local_state(const std::u16string& text, std::int32_t score, std::int32_t singles = 0,
                                  std::int32_t segments = 1) {
  TExactChainStateLocal s;
  s.text = text;
  s.path_text = text;
  s.prev_text = text;
  s.score = score;
  s.single_count = singles;
  s.segment_count = segments;
  return s;
}

TEST(DictionaryChainLattice, ExchangeSortMovesEqualStatesBehindEachOther) {
  // 甲 and 乙 compare equal; the swap of 丙 with 甲 puts 甲 last, so the
  // exchange sort leaves 丙 乙 甲 where a stable sort would give 丙 甲 乙.
  TExactChainStateListLocal list = {local_state(u"甲", 1), local_state(u"乙", 1), local_state(u"丙", 5)};
  // Ties at the edge of the beam are cut in this order, so a stable sort here could change which
  // chains survive.
  sort_chain_states(list);
  EXPECT_EQ(chain_texts(list), (std::vector<std::u16string>{u"丙", u"乙", u"甲"}));
}

TEST(DictionaryChainLattice, CompareOrdersByScoreThenPreferenceThenFewerSingles) {
  TExactChainStateLocal a = local_state(u"甲", 10);
  TExactChainStateLocal b = local_state(u"乙", 10);
  EXPECT_EQ(compare_chain_states(a, b), 0);
  // With equal scores, the higher preference decides before any count is looked at.
  b.path_preference_score = 1;
  EXPECT_LT(compare_chain_states(a, b), 0);
  b.path_preference_score = 0;
  b.single_count = 1;
  EXPECT_GT(compare_chain_states(a, b), 0);
  b.single_count = 0;
  // The singles are equal again, so the comparison falls through to the path length, one unit
  // against two.
  b.path_text = u"乙乙";
  EXPECT_GT(compare_chain_states(a, b), 0);  // the shorter path ranks first
  // The score outranks the rest: b now wins although its path is longer.
  b.score = 11;
  EXPECT_LT(compare_chain_states(a, b), 0);
}

TEST(DictionaryChainLattice, InsertMergesBySignatureAndKeepsTheBeamWidth) {
  TExactChainStateListLocal list;
  insert_chain_state(list, local_state(u"  ", 99), 2);  // blank text is ignored
  EXPECT_TRUE(list.empty());
  TExactChainStateLocal more_singles = local_state(u"你好", 10, 1, 2);
  TExactChainStateLocal fewer_singles = local_state(u"你好", 10, 0, 2);
  fewer_singles.prev_prev_text = more_singles.prev_prev_text;
  // Capped at 4, one and zero singles still differ: put both under the same
  // signature by giving them 4 and 5 singles.
  more_singles.single_count = 5;
  fewer_singles.single_count = 4;
  insert_chain_state(list, more_singles, 2);
  insert_chain_state(list, fewer_singles, 2);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].single_count, 4);
  // The list already holds four singles under this signature; five rank lower, so the insert is
  // dropped without adding a second state.
  insert_chain_state(list, more_singles, 2);  // worse: no change
  EXPECT_EQ(list[0].single_count, 4);
  insert_chain_state(list, local_state(u"甲", 30), 2);
  // With width 2, the third state pushes out 你好, which has a score of 10 against 30 and 20.
  insert_chain_state(list, local_state(u"乙", 20), 2);
  EXPECT_EQ(chain_texts(list), (std::vector<std::u16string>{u"甲", u"乙"}));
}

TEST(DictionaryChainLattice, TimeWordAfterDe) {
  const struct {
    bool traditional;
    std::u16string word;
    bool bonus;
  } rows[] = {{false, u"时候", true}, {true, u"時候", true}, {true, u"时候", false}};
  // The script of the run decides which spelling is a time word, so the simplified form earns
  // nothing in a traditional run.
  for (const auto& row : rows) {
    TkxChainFixture f(false, row.traditional);
    TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"woxihuandeshihou");
    TkxTransitionCache cache;
    const std::int32_t score = lattice_transition_score(run, cache, u"", u"的", row.word);
    EXPECT_EQ(score >= 12000, row.bonus) << u8(row.word);
    // The score is stored even when no bonus was earned.
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(lattice_transition_score(run, cache, u"", u"", row.word), 0);  // first word
    // An empty previous word returns before the cache is reached, so the size stays at 1.
    EXPECT_EQ(cache.size(), 1u);
  }
}

// The crossing rows sit on both sides of the limit 800 + 220 = 1020, which still vetoes. In the
// last row the shared character 欢 is the same in both words, so even a weight of 100 is kept. The
// rows for "de" test the limit of 700 for a word whose first character is not the syllable's
// function character.
TEST(DictionaryChainLattice, Vetoes) {
  const struct {
    const char* note;
    std::u16string key;
    std::map<std::u16string, TkxCandidateList> exact;
    std::u16string text;
    std::int32_t start;
    std::int32_t len;
    std::int32_t weight;
    bool vetoed;
  } rows[] = {
      {"de + X word without 的, weak", u"dexihuan", {}, u"得息", 0, 2, 699, true},
      {"de + X word without 的, strong", u"dexihuan", {}, u"得息", 0, 2, 700, false},
      {"crossed by a disagreeing strong entry",
       u"xihuanchifan",
       {{u"huanchifan", {entry(u"换吃饭", 800)}}},
       u"喜欢",
       0,
       2,
       1020,
       true},
      {"heavier than the crossing entry + 220",
       u"xihuanchifan",
       {{u"huanchifan", {entry(u"换吃饭", 800)}}},
       u"喜欢",
       0,
       2,
       1021,
       false},
      {"crossing entry that agrees",
       u"xihuanchifan",
       {{u"huanchifan", {entry(u"欢吃饭", 800)}}},
       u"喜欢",
       0,
       2,
       100,
       false},
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact = row.exact;
    TkxDictionaryChainRun run = testing::dictionary_chain_run(f, row.key);
    EXPECT_EQ(is_lattice_item_vetoed(run, row.text, row.start, row.len, row.weight), row.vetoed) << row.note;
  }
}

// No entries are planted, so agreement adds nothing and the sums show the constants alone. The
// item at index 2 loses 2 x 96 = 192. The user word covers half the key and so gets no 9000.
TEST(DictionaryChainLattice, WordScoreOfAWholeKeyWord) {
  TkxChainFixture f;
  TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"xihuanchifan");
  EXPECT_EQ(lattice_word_score(run, entry(u"喜欢吃饭", 1000), 0, 4, 0), 6000 + 11200 + 9000);
  EXPECT_EQ(lattice_word_score(run, entry(u"喜欢吃饭", 1000), 0, 4, 2), 6000 + 11200 + 9000 - 192);
  TkxCandidate user = entry(u"喜欢", 100);
  user.source = cs_user;
  EXPECT_EQ(lattice_word_score(run, user, 0, 2, 0), 600 + 1400 + 1200);
}

// A weight of 300 is below the 650 that a first-ranked two-syllable entry needs for agreement,
// which keeps that bonus out of the sum. The total is 3 x 2480 + 2200 + 24000 = 33640.
TEST(DictionaryChainLattice, SolvesAndAdjustsTheBestChain) {
  TkxChainFixture f;
  f.provider().m_exact[u"women"] = {entry(u"我们", 300)};
  f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 300)};
  f.provider().m_exact[u"chifan"] = {entry(u"吃饭", 300)};
  const TkxChainSolution got = solve_dictionary_chain(f, u"womenxihuanchifan", solve_chain_lattice);
  ASSERT_TRUE(got.solved);
  EXPECT_EQ(got.text, u"我们喜欢吃饭");
  EXPECT_EQ(got.path, u"我们" + S + u"喜欢" + S + u"吃饭");
  EXPECT_EQ(got.phrases, 3);
  // Three words of 6 x 300 + 1400, -720 each, +2200 at the end, +24000 for
  // a six-syllable chain of phrases only.
  EXPECT_EQ(got.score, 3 * (1800 + 1400 - 720) + 2200 + 24000);
}

// A chain of singles counts as solved even though its score is negative: each character nets 3400,
// so the total is 13600 + 2200 - 24000 = -8200. The 24000 is two separate deductions of 12000, one
// for having no phrase and one for having nothing but singles.
TEST(DictionaryChainLattice, FunctionCharactersOnlyArePenalised) {
  TkxChainFixture f;
  // wo shi de ni: no word at all
  const TkxChainSolution got = solve_dictionary_chain(f, u"woshideni", solve_chain_lattice);
  ASSERT_TRUE(got.solved);
  EXPECT_EQ(got.text, u"我是的你");
  EXPECT_EQ(got.phrases, 0);
  const std::int32_t single = 6 * 420 - 3200 + 4800 - 720;
  EXPECT_EQ(got.score, 4 * single + 2200 - 24000);
}

// 饭 comes back from the fallback lookup but is not the function character of its syllable, so it
// is refused. The last boundary stays empty, and the solve fails although 我们 was placed.
TEST(DictionaryChainLattice, SyllableWithoutWordOrFunctionCharacterBlocksTheChain) {
  TkxChainFixture f;
  f.provider().m_exact[u"women"] = {entry(u"我们", 900)};
  // Planted in m_lookup and not in m_exact, so the single is found through the fallback for
  // syllables without exact entries.
  f.provider().m_lookup[u"fan"] = {entry(u"饭", 900)};  // only the function character is a single
  const TkxChainSolution got = solve_dictionary_chain(f, u"womenfan", solve_chain_lattice);
  EXPECT_FALSE(got.solved);
  EXPECT_TRUE(got.text.empty());
}

// Checks the count on either side of each step at 12, 8 and 6, where an off-by-one in the
// comparisons would show.
TEST(DictionaryChainLattice, SettingsByCount) {
  EXPECT_EQ(lattice_settings(12).beam_width, 5);
  EXPECT_EQ(lattice_settings(11).beam_width, 6);
  EXPECT_EQ(lattice_settings(8).beam_width, 6);
  EXPECT_EQ(lattice_settings(7).beam_width, 7);
  EXPECT_EQ(lattice_settings(6).beam_width, 7);
  EXPECT_EQ(lattice_settings(5).beam_width, 10);
  EXPECT_EQ(lattice_settings(5).items_per_span, 4);
  EXPECT_EQ(lattice_settings(6).items_per_span, 3);
}

}  // namespace
}  // namespace kx::dictionary_chain
