#include "engine/finishing/kx_finishing_long_key_leader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// Nine syllables: wo men yi qi qu xue xiao chi fan.
constexpr std::u16string_view kx_nine = u"womenyiqiquxuexiaochifan";

TEST(FinishingLongKeyLeader, OnlyNineOrTenSyllablesAndTwoTo48CandidatesAreJudged) {
  // Without dictionary answers every candidate is consistent and scores by
  // its length, its comment and its strength: the stronger rival of the same
  // length wins the tie-break.
  const TkxCandidate top = fake_candidate(u"我们一起去学校吃饭", 0);
  const TkxCandidate rival = fake_candidate(u"我们一起去学校吃面", 16000);
  struct Case {
    const char* note;
    std::u16string key;
    std::size_t size;
    bool moves;
  };
  const std::vector<Case> cases = {
      {"nine syllables", std::u16string(kx_nine), 2, true},
      {"ten syllables", std::u16string(kx_nine) + u"le", 2, true},
      {"eight syllables", u"womenyiqiquxuexiaochi", 2, false},
      {"eleven syllables", std::u16string(kx_nine) + u"lema", 2, false},
      {"48 candidates", std::u16string(kx_nine), 48, true},
      {"49 candidates", std::u16string(kx_nine), 49, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = fixture.set_up(c.key);
    TkxCandidateList list{top, rival};
    while (list.size() < c.size) list.push_back(fake_candidate(u"我们", 0, u"yiqiquxuexiaochifan"));
    promote_long_key_structure_leader(ctx, list);
    EXPECT_EQ(list.front().text, c.moves ? rival.text : top.text) << c.note;
  }
}

TEST(FinishingLongKeyLeader, WithoutAConsistentCandidateARivalNeedsALeadOf2400) {
  // The dictionary writes 我们 for the first two syllables, so neither text
  // below has a consistent head. The partial top scores 3400 (-7000 head,
  // 800, 8 x 1200); a complete rival 5000 plus strength / 16.
  struct Case {
    const char* note;
    std::int32_t rival_strength;
    bool moves;
  };
  const std::vector<Case> cases = {
      {"a lead of 2399 keeps the top", 12784, false},
      {"a lead of 2400 moves the rival up", 12800, true},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    fixture.provider->m_exact[u"women"] = {fake_candidate(u"我们", 900)};
    TkxCandidateBuildContext& ctx = fixture.set_up(std::u16string(kx_nine));
    TkxCandidateList list{fake_candidate(u"窝门一起去学校吃", 0, u"fan"),
                          fake_candidate(u"握门一起去学校吃饭", c.rival_strength)};
    promote_long_key_structure_leader(ctx, list);
    EXPECT_EQ(list.front().text, c.moves ? u"握门一起去学校吃饭" : u"窝门一起去学校吃") << c.note;
  }
}

TEST(FinishingLongKeyLeader, APartialWhoseCommentIsNotPinyinIsNeverScored) {
  TkxLookupFixture fixture(/*debug_mode=*/false);
  TkxCandidateBuildContext& ctx = fixture.set_up(std::u16string(kx_nine));
  TkxLongKeyStructureMemo memo;
  memo.syllables = split_query_syllables(fixture.e(), ctx.lookup_key, false);
  memo.prefix_word.assign(10, 0);
  std::int32_t chars = 0;
  EXPECT_EQ(long_key_structure_score(ctx, memo, fake_candidate(u"我们", 90000, u"123"), chars), -2147483647 - 1);
  EXPECT_EQ(long_key_structure_score(ctx, memo, fake_candidate(u"我们", 16000, u"yiqi"), chars), 800 + 2 * 1200 + 1000);
  EXPECT_EQ(chars, 2);
  TkxCandidateList list{fake_candidate(u"我们一起去学校吃饭", 0), fake_candidate(u"我们一起去学校吃面", 90000, u"1")};
  promote_long_key_structure_leader(ctx, list);
  EXPECT_EQ(list.front().text, u"我们一起去学校吃饭");
}

}  // namespace
}  // namespace kx
