#include "engine/promotions/kx_promotions_oracle.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_attachments.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/testing/kx_weather_rows.h"

namespace kx {
namespace {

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

// The strict oracle's first usable sentence takes the top from a partial top
// and from a complete top it beats; a top with a reading of its own stays
// before a sentence that has none, and keys under ten syllables or lookups
// without oracle sentences are left alone. The sentences are handed to the
// pass in the slot the oracle builder fills.
TEST(OraclePromotions, TheStrictOracleSentenceTakesTheTopFromAWeakerTop) {
  const std::u16string ten = u"jintiantianqizhendehenhaohenhao";  // 今天天气真的很好很好
  const std::u16string right = u"今天天气真的很好很好", wrong = u"金田天气真的很好很好";
  const TkxCandidate partial_top = rule_candidate(u"今天", 5000, u"tianqizhendehenhaohenhao");
  struct Case {
    testing::TkxPassCase pass;
    TkxCandidateList sentences;  // the oracle's, best first
    bool promoted;
  };
  const std::vector<Case> cases = {
      {{"a partial top gives way to the oracle sentence below it",
        ten,
        testing::weather_rows(),
        {partial_top, rule_candidate(right, 100)},
        {right, u"今天"}},
       {rule_candidate(right, 100)},
       true},
      {{"an oracle sentence missing from the list is put on top",
        ten,
        testing::weather_rows(),
        {partial_top},
        {right, u"今天"}},
       {rule_candidate(right, 100)},
       true},
      {{"a top that already is the oracle sentence stays, and the pass says so",
        ten,
        testing::weather_rows(),
        {rule_candidate(right, 100), rule_candidate(wrong, 100)},
        {right, wrong}},
       {rule_candidate(right, 100)},
       true},
      {{"a complete top with a reading stays before a sentence without one",
        ten,
        testing::weather_rows(),
        {rule_candidate(right, 100), rule_candidate(wrong, 100)},
        {right, wrong}},
       {rule_candidate(wrong, 100)},
       false},
      {{"nine syllables are left alone",
        u"jintiantianqizhendehenhaohen",
        testing::weather_rows(),
        {rule_candidate(u"今天", 5000, u"tianqizhendehenhaohen"), rule_candidate(u"今天天气真的很好很", 100)},
        {u"今天", u"今天天气真的很好很"}},
       {rule_candidate(u"今天天气真的很好很", 100)},
       false},
      {{"without oracle sentences nothing moves",
        ten,
        testing::weather_rows(),
        {partial_top, rule_candidate(right, 100)},
        {u"今天", right}},
       {},
       false},
  };
  for (const bool debug_mode : {false, true}) {
    for (const Case& c : cases) {
      TkxLookupFixture f(debug_mode);
      bool promoted = false;
      const auto texts = testing::run_pass_case(f, c.pass, [&](TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
        ctx.strict_oracle_prepared = true;
        ctx.strict_oracle_found = !c.sentences.empty();
        ctx.strict_oracle_sentences = c.sentences;
        promoted = promote_strict_oracle_sentence(ctx, list);
      });
      SCOPED_TRACE(std::string(c.pass.note) + (debug_mode ? " (debug)" : ""));
      EXPECT_EQ(texts, c.pass.expected);
      EXPECT_EQ(promoted, c.promoted);
    }
  }
}

}  // namespace
}  // namespace kx
