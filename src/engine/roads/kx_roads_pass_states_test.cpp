#include "engine/roads/kx_roads_pass_states.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/models/testing/kx_fake_char_lm.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::TkxLookupTestProvider;

// A pipeline whose passes keep nothing across keys.
class TkxStatelessPipeline final : public IkxCandidatePipeline {
 public:
  void build_candidates(TkxEngineState&) override {}
  TkxCandidateList assemble_page(TkxEngineState&, std::int32_t) override { return {}; }
};

void remember_scores(TkxSingleCharLmMemo& memo) {
  memo.m_single_char_lm_key = u"我爱\u0001ta";
  memo.m_single_char_lm_texts = {u"他", u"她"};
  memo.m_single_char_lm_logp = {-2.0f, -1.0f};
}

// The programs' pipeline makes the passes' states with each engine; they
// outlive lookups, resets and documents, and a change of the character model
// empties the model's scores.
TEST(PassStates, EachEngineHoldsItsOwnAndTheCharacterModelsChangeEmptiesItsScores) {
  TkxLookupFixture f(false);
  TkxLookupFixture other(false);
  TkxEngineState& e = f.e();
  ASSERT_NE(e.pass_states, nullptr);
  TkxPassStates& states = pass_states(e);
  EXPECT_EQ(e.pass_states.get(), &states);
  EXPECT_NE(&states, &pass_states(other.e()));
  remember_scores(states.single_char_lm);
  f.build(u"nihao");
  f.engine->reset(false);
  f.engine->end_document();
  EXPECT_EQ(states.single_char_lm.m_single_char_lm_texts.size(), 2u);
  f.engine->set_char_lm(testing::make_fake_char_lm(testing::fclm_query), true, true);
  EXPECT_TRUE(states.single_char_lm.m_single_char_lm_key.empty());
  EXPECT_TRUE(states.single_char_lm.m_single_char_lm_texts.empty());
  EXPECT_TRUE(states.single_char_lm.m_single_char_lm_logp.empty());
}

// The word sentences' n-grams and the long pool's transition values outlive
// lookups but not the composition (a reset) nor a change of dictionary, whose
// base they were read from.
TEST(PassStates, TheWordSentenceNgramsAndPoolTransitionsGoWithTheCompositionAndTheDictionary) {
  struct Case {
    const char* note;
    void (*act)(TkxLookupFixture&);
    bool emptied;
  };
  const Case cases[] = {
      {"a lookup", [](TkxLookupFixture& f) { f.build(u"nihao"); }, false},
      {"a reset", [](TkxLookupFixture& f) { f.engine->reset(false); }, true},
      {"a dictionary change", [](TkxLookupFixture& f) { clear_dictionary_derived_caches(f.e()); }, true},
      {"another provider",
       [](TkxLookupFixture& f) { f.engine->set_dictionary_provider(std::make_unique<TkxLookupTestProvider>()); }, true},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxWordSentenceGrams& grams = pass_states(f.e()).word_sentence_grams;
    grams.m_grams.emplace(u"使用", TkxWordSentenceGram{true, -300, 0});
    grams.m_windows.emplace(u"\u0002\u0002使用", -300);
    TkxLongPoolTransitions& transitions = pass_states(f.e()).long_pool_transitions;
    transitions.memo[u"shiyong\u0001使\u0003用"].has_lm = true;
    c.act(f);
    EXPECT_EQ(grams.m_grams.empty(), c.emptied) << c.note;
    EXPECT_EQ(grams.m_windows.empty(), c.emptied) << c.note;
    EXPECT_EQ(transitions.memo.size() == 0, c.emptied) << c.note;
  }
}

// The one-key completion's memory (its carried proposal, its tab bases and
// the keys they were built for) is each engine's own and outlives resets,
// documents and model changes, as a carried proposal must.
TEST(PassStates, TheCompletionsMemoryOutlivesEveryEvent) {
  TkxLookupFixture f(false);
  TkxLookupFixture other(false);
  TkxTabBaseMemory& memory = pass_states(f.e()).tab_bases;
  EXPECT_NE(&memory, &pass_states(other.e()).tab_bases);
  memory.m_tab_carry.text = u"你好世界";
  memory.m_tab_bases = {{u"nihao", u"ni'hao", u"你好", u"你好", u"你好"}};
  memory.m_partial_completion_key = u"nihao\u0001nihao";
  memory.m_visible_completion_key = u"nihao\u0001nihao";
  f.engine->reset(false);
  f.engine->end_document();
  f.engine->set_char_lm(testing::make_fake_char_lm(testing::fclm_query), true, true);
  EXPECT_EQ(memory.m_tab_carry.text, u"你好世界");
  ASSERT_EQ(memory.m_tab_bases.size(), 1u);
  EXPECT_EQ(memory.m_tab_bases.front().text, u"你好");
  EXPECT_EQ(memory.m_partial_completion_key, u"nihao\u0001nihao");
  EXPECT_EQ(memory.m_visible_completion_key, u"nihao\u0001nihao");
}

// An engine made with a pipeline whose passes keep nothing gets the states
// when a road first asks for them, and they hear its events from then on.
TEST(PassStates, AnEngineOfAStatelessPipelineGetsThemAtFirstUse) {
  TkxEngine engine(std::make_shared<TkxStatelessPipeline>(), default_engine_config(), false, true,
                   std::make_unique<TkxLookupTestProvider>());
  TkxEngineState& e = engine_state(engine);
  EXPECT_EQ(e.pass_states, nullptr);
  TkxPassStates& states = pass_states(e);
  EXPECT_EQ(e.pass_states.get(), &states);
  EXPECT_EQ(&pass_states(e), &states);
  remember_scores(states.single_char_lm);
  engine.set_char_lm(nullptr, false, false);
  EXPECT_TRUE(states.single_char_lm.m_single_char_lm_key.empty());
}

}  // namespace
}  // namespace kx
