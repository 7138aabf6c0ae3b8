/*
 * Runs the whole lattice pass, and the rescue on its own, against small made-up dictionaries.
 * run_lattice loads the dictionary answers, sets up a lookup for the key, hands over the incoming
 * list and returns the texts in their final order. The tests then look at order, scores, paths and
 * debug notes. The last test works on a run state instead and calls the rescue solver directly, so
 * its score can be followed span by span.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/solvers/kx_solvers_lattice.h"
#include "engine/solvers/kx_solvers_lattice_rescue.h"
#include "engine/solvers/testing/kx_lattice_fixture.h"

namespace kx {
namespace {

using testing::TkxLatticeFixture;
using testing::TkxPassCase;
using testing::weighted;

const std::map<std::u16string, TkxCandidateList> kWomenzai = {
    {u"women", {weighted(u"我们", 1000)}},
    {u"womenzai", {weighted(u"我们在", 900)}},
    {u"zai", {weighted(u"在", 800), weighted(u"再", 500)}},
};

std::vector<std::u16string> run_lattice(TkxLatticeFixture& f, const std::u16string& key,
                                        const std::map<std::u16string, TkxCandidateList>& exact,
                                        TkxCandidateList incoming) {
  f.fixture.provider->m_exact = exact;
  TkxCandidateBuildContext& ctx = f.fixture.set_up(key);
  f.list = std::move(incoming);
  build_segment_path_lattice_candidates(ctx, f.list, key);
  return candidate_texts(f.list);
}

TEST(SegmentPathLattice, KeysItDoesNotReadLeaveTheListAsItCame) {
  struct Row {
    const char* note;
    std::u16string key;
    std::map<std::u16string, TkxCandidateList> exact;
  };
  // The last three rows have a filled dictionary, so the shape of the key stops the pass there,
  // not missing answers.
  const std::vector<Row> rows = {
      {"the dictionary answers nothing", u"woxihuannichipingguo", {}},
      {"two syllables", u"women", kWomenzai},
      {"all initials", u"wmz", kWomenzai},
      {"a dangling initial", u"womenzx", kWomenzai},
  };
  for (const Row& row : rows) {
    TkxLatticeFixture f;
    // One candidate with a comment and one without, to show that neither kind is touched.
    const TkxCandidateList incoming = {rule_candidate(u"甲", 10), rule_candidate(u"乙", 5, u"de")};
    run_lattice(f, row.key, row.exact, incoming);
    EXPECT_TRUE(testing::same_candidate_rows(f.list, incoming)) << row.note;
  }
}

TEST(SegmentPathLattice, ThreeSyllablesReadOnlyAsTwoPlusOneWithTheirPaths) {
  TkxLatticeFixture f;
  const std::vector<std::u16string> texts = run_lattice(f, u"womenzai", kWomenzai, {});
  // The single-segment reading 我们在 scores highest but is no sentence; the
  // 2+1 readings follow by score, each with its path.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"我们在", u"我们再"}));
  const TkxCandidate* top = find_candidate(f.list, u"我们在");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->source, cs_rule);
  EXPECT_FALSE(top->has_dict_weight);
  EXPECT_EQ(get_candidate_segment_path(f.e(), *top, -1), u"我们\u0003在");
  // 316 + 220 + 860 + 308 - 920 + 40 for 我们, then 231 + 220 + 520 - 120
  // + 420 for 在, and 1320 for a sentence.
  EXPECT_EQ(top->score, 824 + 1271 + 1320);
}

TEST(SegmentPathLattice, MergedSentenceMovesToTheTopOnlyPastAPartialOrCharacterByCharacterTop) {
  struct Row {
    const char* note;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
  };
  // In the first row the top 我们 leaves zai unread, so 我们在 passes it, while 我们再 stays behind the
  // incoming candidates. In the second the top already has three characters for three syllables,
  // and the merged readings follow the incoming list. In the third the text is there already and
  // is not listed twice.
  const std::vector<Row> rows = {
      {"past a partial top",
       {rule_candidate(u"我们", 900, u"zai"), rule_candidate(u"我", 10, u"menzai")},
       {u"我们在", u"我们", u"我", u"我们再"}},
      {"not past a complete top of n characters",
       {weighted(u"沃门在", 900), rule_candidate(u"我们", 900, u"zai")},
       {u"沃门在", u"我们", u"我们在", u"我们再"}},
      {"already first: nothing moves", {rule_candidate(u"我们在", 5)}, {u"我们在", u"我们再"}},
  };
  for (const Row& row : rows) {
    TkxLatticeFixture f;
    EXPECT_EQ(run_lattice(f, u"womenzai", kWomenzai, row.incoming), row.expected) << row.note;
  }
}

TEST(SegmentPathLattice, DebugNotesOfTheMerge) {
  TkxLatticeFixture f(/*debug_mode=*/true);
  run_lattice(f, u"womenzai", kWomenzai, {rule_candidate(u"我们", 900, u"zai")});
  // idx=1 is the place right after the one incoming candidate; once promoted, the same reading is
  // noted at idx=0. The notes share one string, so each is searched for as a part of it.
  const std::u16string& notes = f.e().last_lookup.m_last_full_path_debug_info;
  EXPECT_NE(notes.find(u" longmergepromote=[idx=1 text=我们在]"), std::u16string::npos) << u8(notes);
  EXPECT_NE(notes.find(u" longmerge=[n=2 top=我们在 path=我们\u0003在]"), std::u16string::npos) << u8(notes);
  EXPECT_NE(notes.find(u" longmergekeep=[idx=0 comment= seg=2 path=我们\u0003在]"), std::u16string::npos) << u8(notes);
}

TEST(SegmentPathLattice, ASyllableThatBeginsATwoCharacterWordIsNoSingleCharacterOnAnyPath) {
  // wo men hen xiang zai: two readings of women reach hen. With 很像 in the
  // dictionary, hen (no particle or function syllable) is never read as 很
  // alone, from either reading; without it, both read 很 then 想在.
  const std::map<std::u16string, TkxCandidateList> words = {
      {u"women", {weighted(u"我们", 1000), weighted(u"沃门", 700)}},
      {u"hen", {weighted(u"很", 800)}},
      {u"xiangzai", {weighted(u"想在", 900)}},
      {u"xiang", {weighted(u"想", 500)}},
      {u"zai", {weighted(u"在", 800)}},
  };
  std::map<std::u16string, TkxCandidateList> with_word = words;
  // 很像 weighs less than 很 (600 against 800), so its effect does not come from a higher weight.
  with_word[u"henxiang"] = {weighted(u"很像", 600)};
  const auto has = [](const std::vector<std::u16string>& texts, const std::u16string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  TkxLatticeFixture plain;
  const std::vector<std::u16string> read = run_lattice(plain, u"womenhenxiangzai", words, {});
  EXPECT_TRUE(has(read, u"我们很想在"));
  EXPECT_TRUE(has(read, u"沃门很想在"));
  // A fresh fixture, so nothing remembered from the first run can reach the second.
  TkxLatticeFixture f;
  const std::vector<std::u16string> texts = run_lattice(f, u"womenhenxiangzai", with_word, {});
  // 很像 takes hen and xiang, which leaves zai to be read as 在. Both readings of women are checked,
  // since a rule that held on the first path only would still let 沃门很想在 through.
  EXPECT_TRUE(has(texts, u"我们很像在"));
  EXPECT_TRUE(has(texts, u"沃门很像在"));
  EXPECT_FALSE(has(texts, u"我们很想在"));
  EXPECT_FALSE(has(texts, u"沃门很想在"));
}

TEST(SegmentPathLattice, RescueNeedsAStandaloneParticleSyllable) {
  TkxLatticeFixture f;
  // wo men shi peng you: 是 stands alone on the particle syllable shi.
  const std::map<std::u16string, TkxCandidateList> exact = {
      {u"women", {weighted(u"我们", 1000)}},
      {u"shi", {weighted(u"是", 900)}},
      {u"pengyou", {weighted(u"朋友", 1000)}},
  };
  f.fixture.provider->m_exact = exact;
  TkxSegmentPathLatticeContext& lc = f.run_state(u"womenshipengyou", exact);
  TkxCandidate rescue;
  ASSERT_TRUE(solve_preferred_exact_sentence(lc, rescue));
  EXPECT_EQ(rescue.text, u"我们是朋友");
  // 1000 + 308 + 40, 900 + 960 - 120 + 40, 1000 + 308 + 420.
  EXPECT_EQ(rescue.score, 1348 + 1780 + 1728);
  // Without the particle syllable there is no rescue.
  const std::map<std::u16string, TkxCandidateList> words = {{u"women", {weighted(u"我们", 1000)}},
                                                            {u"pengyou", {weighted(u"朋友", 1000)}}};
  TkxSegmentPathLatticeContext& plain = f.run_state(u"womenpengyou", words);
  // Four syllables pass the length check, and 我们 and 朋友 cover the key, so it is the particle count
  // of zero that refuses it.
  EXPECT_FALSE(solve_preferred_exact_sentence(plain, rescue));
}

}  // namespace
}  // namespace kx
