#include "engine/partials/kx_partials_particle_phrase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

TEST(PartialsParticlePhrase, HeadPartialsWhoseRestIsTheParticleAreCompleted) {
  struct Case {
    const char* note;
    std::u16string key;
    testing::TkxProviderRows rows;
    TkxCandidateList incoming;
    std::u16string completed;  // empty: nothing completed
    std::int32_t score;
  };
  const std::vector<Case> cases = {
      {"a strength of 80 earns h x 24 + 160",
       u"nihaoma",
       {.exact = {{u"nihao", {fake_candidate(u"你好", 900)}}}},
       {fake_candidate(u"你好", 80, u"ma")},
       u"你好吗",
       80 + 2 * 24 + 160},
      {"below 80 only 8",
       u"nihaoma",
       {.exact = {{u"nihao", {fake_candidate(u"你好", 900)}}}},
       {fake_candidate(u"你好", 79, u"ma")},
       u"你好吗",
       79 + 8},
      {"a head the exact lookup does not list is left alone",
       u"nihaoma",
       {.exact = {{u"nihao", {fake_candidate(u"你好", 900)}}}},
       {fake_candidate(u"拟好", 500, u"ma")},
       u"",
       0},
      {"a head already ending in the particle is left alone",
       u"haomama",
       {.exact = {{u"haoma", {fake_candidate(u"好吗", 900)}}}},
       {fake_candidate(u"好吗", 500, u"ma")},
       u"",
       0},
      {"a head of four syllables is never completed",
       u"nihaopengyouma",
       {.exact = {{u"nihaopengyou", {fake_candidate(u"你好朋友", 900)}}}},
       {fake_candidate(u"你好朋友", 500, u"ma")},
       u"",
       0},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    testing::load_provider_rows(*fixture.provider, c.rows);
    TkxCandidateBuildContext& ctx = fixture.set_up(c.key);
    TkxCandidateList list = c.incoming;
    complete_partials_with_trailing_particle(ctx, list);
    const TkxCandidate* made = nullptr;
    for (const TkxCandidate& cand : list)
      if (cand.comment.empty() && cand.text == c.completed) made = &cand;
    if (c.completed.empty()) {
      EXPECT_EQ(list.size(), c.incoming.size()) << c.note;
      continue;
    }
    ASSERT_NE(made, nullptr) << c.note;
    EXPECT_EQ(made->score, c.score) << c.note;
    EXPECT_EQ(made->dict_weight, c.incoming.front().dict_weight) << c.note;
  }
  // A completed text already in the list is raised rather than added.
  TkxLookupFixture fixture(/*debug_mode=*/false);
  fixture.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoma");
  TkxCandidateList list{rule_candidate(u"你好吗", 10), fake_candidate(u"你好", 500, u"ma")};
  complete_partials_with_trailing_particle(ctx, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.front().text, u"你好吗");
  EXPECT_EQ(list.front().score, 500 + 48 + 160);
  EXPECT_EQ(list.front().dict_weight, 500);
}

TEST(PartialsParticlePhrase, SettledTopAndSeedPreconditions) {
  TkxCandidate user = rule_candidate(u"你好", 1);
  user.source = cs_user;
  struct Case {
    const char* note;
    TkxCandidateList list;
    bool settled;
  };
  const std::vector<Case> cases = {
      {"a weighted full-length top", {fake_candidate(u"你好", 1)}, true},
      {"a full-length user word", {user}, true},
      {"an unweighted rule top", {rule_candidate(u"你好", 900)}, false},
      {"a partial top", {fake_candidate(u"你好", 900, u"x")}, false},
      {"a short top", {fake_candidate(u"你", 900)}, false},
      {"an empty list", {}, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihao");
    fixture.e().candidates.m_candidates = c.list;
    EXPECT_EQ(top_is_settled_full_length(ctx), c.settled) << c.note;
  }
  // Keys that are not four full-pinyin syllables typed plainly get no phrase.
  for (const std::u16string key : {u"nihaoma", u"women'haoba", u"womenhaoyaba"}) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = fixture.set_up(key);
    std::u16string phrase;
    seed_particle_tail_phrase_candidate(ctx, phrase);
    EXPECT_TRUE(phrase.empty());
    for (const auto& [k, v] : fixture.e().lookup_caches.m_lookup_query_latest_text_cache)
      EXPECT_NE(k.rfind(u"S43W", 0), 0u);
  }
}

}  // namespace
}  // namespace kx
