#include "engine/promotions/kx_promotions_oracle.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_attachments.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::same_candidate_rows;
using testing::TkxLookupFixture;

// Without strict-oracle sentences (keys under 10 syllables never have any)
// the four promotions leave the list as it is; only the scored promotion
// notes why.
TEST(OraclePromotions, WithoutOracleSentencesNothingMoves) {
  struct Case {
    const char* note;
    std::u16string key;
    bool provider;
    const char16_t* voracle_note;
  };
  const Case cases[] = {
      {"eight syllables", u"jintiantianqizhendehenhao", true, u" voracle=[enter] voracle=[skip oracle]"},
      {"two syllables", u"jintian", true, u" voracle=[skip pre len=2 syll=2 fp=1 dict=1]"},
      {"no provider", u"jintiantianqizhendehenhao", false, u" voracle=[skip pre len=2 syll=8 fp=1 dict=0]"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    f.provider->m_exact[u"jintiantianqizhendehenhao"] = {fake_candidate(u"今天天气真的很好", 900)};
    if (!c.provider) detach_dictionary_provider(f.e());
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    const TkxCandidateList incoming = {fake_candidate(u"金田天气真的很好", 100), fake_candidate(u"今天", 50, u"x")};
    TkxCandidateList list = incoming;
    promote_oracle_sentence(ctx, list);
    promote_exact_oracle_sentence(ctx, list);
    EXPECT_FALSE(promote_top_oracle_sentence(ctx, list)) << c.note;
    EXPECT_FALSE(promote_strict_oracle_sentence(ctx, list)) << c.note;
    EXPECT_TRUE(same_candidate_rows(list, incoming)) << c.note;
    EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info, c.voracle_note) << c.note;
  }
}

}  // namespace
}  // namespace kx
