/*
 * Checks the split-particle choice on the key nihua with a fake character model whose scores are
 * set per text. The tests cover the outcome without a model, the effect of the top row, the strict
 * score comparison, and the reuse of a decision for the same key and left context. Decisions are
 * read back from the last-lookup state, through the rejection check or the debug note.
 */
#include "engine/page/kx_page_split_particle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/models/testing/kx_fake_char_lm.h"
#include "engine/page/kx_page_checks.h"

namespace kx {
namespace {

// nihua: hua reads as hu + a, so 你护啊 is a split-particle composition.
struct TSplitFixture : testing::TkxScoringFixture {
  TSplitFixture() {
    e().settings.m_config.debug_mode = true;
    e().composition.m_composition_text = u"nihua";
    provider->m_exact[u"ni"] = {weighted_rule(u"你", 900)};
    provider->m_exact[u"hua"] = {weighted_rule(u"话", 900), weighted_rule(u"花", 800)};
    provider->m_exact[u"nihua"] = {weighted_rule(u"你话", 700)};
    e().candidates.m_candidates = {rule_candidate(u"你护啊", 900), rule_candidate(u"你话", 800)};
  }
  // The other rival, 你花， from hua's second entry, gets the default -20, so 你话， stays the best
  // plain reading at the scores used here.
  void with_model(float particle, float plain) {
    lm = std::make_shared<testing::TkxFakeCharLm>();
    lm->logp_of[u"你护啊，"] = particle;
    lm->logp_of[u"你话，"] = plain;
    lm->default_logp = -20.0f;
    e().models.m_char_lm = lm;
    e().models.m_char_lm_short_enabled = true;
  }
  bool rejected() { return is_rejected_split_particle_text(e().last_lookup, rule_candidate(u"你护啊", 1), u"nihua"); }
  std::shared_ptr<testing::TkxFakeCharLm> lm;
};

// The fixture sets no model, so the provisional rejection stands; swapping the two rows makes 你话
// the top, and nothing is rejected.
TEST(PageSplitParticle, WithoutAModelALeadingParticleTextIsRejected) {
  TSplitFixture f;
  apply_split_particle_choice(TkxPassReach(f.e()).page_services(), u"nihua");
  EXPECT_TRUE(f.rejected());
  EXPECT_EQ(f.e().last_lookup.m_split_particle_debug, u"[sparticle unscored drop=1]");
  // Behind the top it is left alone.
  TSplitFixture g;
  std::swap(g.e().candidates.m_candidates[0], g.e().candidates.m_candidates[1]);
  apply_split_particle_choice(TkxPassReach(g.e()).page_services(), u"nihua");
  EXPECT_FALSE(g.rejected());
  EXPECT_EQ(g.e().last_lookup.m_split_particle_debug, u"[sparticle behind=1]");
}

TEST(PageSplitParticle, TheModelKeepsItOnlyWhenItScoresStrictlyHigher) {
  struct Case {
    float particle, plain;
    bool rejected;
  };
  // Above, equal to and below the rival's -4: only -3 keeps the text.
  for (const Case& c : {Case{-3.0f, -4.0f, false}, Case{-4.0f, -4.0f, true}, Case{-5.0f, -4.0f, true}}) {
    TSplitFixture f;
    f.with_model(c.particle, c.plain);
    apply_split_particle_choice(TkxPassReach(f.e()).page_services(), u"nihua");
    EXPECT_EQ(f.rejected(), c.rejected) << c.particle;
    ASSERT_EQ(f.lm->calls.size(), 1u);
    // Scored after the comma when there is no left context.
    EXPECT_EQ(f.lm->calls[0].context, u"\uFF0C");
    EXPECT_EQ(f.lm->calls[0].texts.front(), u"你护啊，");
  }
}

TEST(PageSplitParticle, TheSameKeyAndContextAreDecidedOnce) {
  TSplitFixture f;
  f.with_model(-3.0f, -4.0f);
  apply_split_particle_choice(TkxPassReach(f.e()).page_services(), u"nihua");
  // Returns on the matching key before reaching the model, so the call count stays at one.
  apply_split_particle_choice(TkxPassReach(f.e()).page_services(), u"nihua");
  EXPECT_EQ(f.lm->calls.size(), 1u);
  // Another left context decides anew.
  f.e().left_context.m_external_left_context = u"他说";
  apply_split_particle_choice(TkxPassReach(f.e()).page_services(), u"nihua");
  ASSERT_EQ(f.lm->calls.size(), 2u);
  EXPECT_EQ(f.lm->calls[1].context, u"他说");
  // An apostrophe in the composition resets the decision.
  f.e().composition.m_composition_text = u"ni'hua";
  // The apostrophe gate clears the note before the stored key is compared, so the earlier decision
  // doesn't survive.
  apply_split_particle_choice(TkxPassReach(f.e()).page_services(), u"nihua");
  EXPECT_TRUE(f.e().last_lookup.m_split_particle_query.empty());
  EXPECT_FALSE(f.rejected());
}

}  // namespace
}  // namespace kx
