#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_page_model_work.h"
#include "engine/models/testing/kx_fake_char_lm.h"
#include "engine/page/testing/kx_page_model_fixture.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

using testing::TkxAblationScope;
using testing::TkxFakeCharLm;
using testing::TkxFakeCorrectingRepair;

constexpr char16_t kx_deferred_key[] = u"wangxiaomingqushangxue";
const std::u16string kx_deferred_draft = u"王小明去上学";
const std::u16string kx_deferred_repaired = u"汪晓明去上学";

// A base whose words spell both sentences of the key, the draft's the
// heavier ones.
std::vector<TkxFixtureWord> deferred_page_words() {
  return {{u"wang", u"王", 900},        {u"wang", u"汪", 300}, {u"xiao'ming", u"小明", 900},
          {u"xiao'ming", u"晓明", 400}, {u"qu", u"去", 900},   {u"shang'xue", u"上学", 900},
          {u"xiao", u"小", 800},        {u"xiao", u"晓", 300}, {u"ming", u"明", 800},
          {u"shang", u"上", 800},       {u"xue", u"学", 800}};
}

// One engine over the base, with a character model and a repair model that
// rewrites the draft into the repaired sentence (which the model scores far
// above it).
struct TkxDeferredEngine {
  explicit TkxDeferredEngine(bool deferred, unsigned lm_capabilities = testing::fclm_plain,
                             TkxDictionaryVariant script = dv_simplified) {
    files.write_base(TkxFixtureBase{deferred_page_words()});
    TkxEngineConfig config = default_engine_config();
    config.dictionary_variant = script;
    auto store = std::make_unique<TkxSqliteDictionary>(files.base_path(), files.user_path(), false);
    EXPECT_TRUE(store->open());
    engine = std::make_unique<TkxEngine>(candidate_pipeline(), config, false, true, std::move(store));
    lm = testing::make_fake_char_lm(lm_capabilities);
    lm->logp_of[kx_deferred_repaired] = -2.0f;
    lm->logp_of[kx_deferred_draft] = -9.0f;
    repair = std::make_shared<TkxFakeCorrectingRepair>();
    repair->long_corrected = kx_deferred_repaired;
    repair->long_aligned = testing::aligned_of({u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"});
    repair->long_gain = 3.0f;
    engine->set_long_local_repair(repair);
    engine->set_char_lm(lm, true, true);
    engine->set_page_model_deferred(deferred);
  }
  void key(char16_t letter) { engine->process_key(static_cast<std::uint16_t>(letter - u'a' + VK_A), TkxKeyState{}); }
  void type(std::u16string_view letters) {
    for (char16_t c : letters) key(c);
  }
  std::vector<std::u16string> page() {
    std::vector<std::u16string> texts;
    for (const TkxCandidate& c : engine->get_candidates()) texts.push_back(c.text);
    return texts;
  }
  // Answers the page's questions with the engine's own models, round by
  // round, as the host's worker does; the rounds it took.
  int finish() {
    int rounds = 0;
    TkxPageModelWork work;
    asked.clear();
    while (engine->page_model_work(work)) {
      ++rounds;
      asked.insert(asked.end(), work.questions.begin(), work.questions.end());
      answer_page_model_work(lm.get(), repair.get(), work);
      if (engine->apply_page_model_work(work) != TkxPageModelApply::open) break;
    }
    return rounds;
  }

  TkxFixtureDictionary files;
  std::unique_ptr<TkxEngine> engine;
  std::shared_ptr<TkxFakeCharLm> lm;
  std::shared_ptr<TkxFakeCorrectingRepair> repair;
  // The questions the last finish put, round by round.
  std::vector<TkxPageModelQuestion> asked;
};

// Key by key, the finished page is the page of an engine that waited for
// its models, with the same completion and composition; the first page of
// the whole key is the one without the repair, which asked its question.
TEST(DeferredPage, TheFinishedPageIsThePageOfAKeyThatWaitedForItsModels) {
  // The repair's gate is the plain threshold of its combined gain.
  const TkxAblationScope gate("repair_gate");
  TkxDeferredEngine waiting(false);
  TkxDeferredEngine deferring(true);
  const std::u16string letters = kx_deferred_key;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    waiting.key(letters[i]);
    deferring.key(letters[i]);
    const std::vector<std::u16string> first = deferring.page();
    const int rounds = deferring.finish();
    EXPECT_EQ(deferring.page(), waiting.page()) << "after " << i + 1 << " letters";
    EXPECT_EQ(deferring.engine->get_one_key_completion().text, waiting.engine->get_one_key_completion().text);
    EXPECT_EQ(deferring.engine->get_display_text(), waiting.engine->get_display_text());
    // The finish's writeback hands the lookup the list the waiting key's
    // page left, paths beside it, and no page keeps a list of its own.
    const TkxEngineState& finished = engine_state(*deferring.engine);
    const TkxEngineState& waited = engine_state(*waiting.engine);
    EXPECT_FALSE(finished.candidates.m_page_open) << "after " << i + 1 << " letters";
    EXPECT_EQ(testing::candidate_texts(finished.candidates.m_candidates),
              testing::candidate_texts(waited.candidates.m_candidates))
        << "after " << i + 1 << " letters";
    EXPECT_EQ(finished.segment_paths.m_candidate_segment_paths, waited.segment_paths.m_candidate_segment_paths)
        << "after " << i + 1 << " letters";
    if (i + 1 == letters.size()) {
      ASSERT_FALSE(first.empty());
      EXPECT_EQ(first.front(), kx_deferred_draft);
      // The repair asks again of its own rewrite: a second round. The word
      // sentence then weighs its sentences against the top the repair left:
      // a third.
      EXPECT_EQ(rounds, 3);
      ASSERT_FALSE(deferring.asked.empty());
      const TkxPageModelQuestion& last = deferring.asked.back();
      EXPECT_EQ(last.ask, TkxPageModelAsk::score);
      ASSERT_FALSE(last.texts.empty());
      EXPECT_EQ(last.texts.front(), kx_deferred_repaired);
      ASSERT_FALSE(waiting.page().empty());
      EXPECT_EQ(waiting.page().front(), kx_deferred_repaired);
    }
  }
}

// A short key's model steps (the short rerank, the short phrase with its
// query scores and its corrector, the word placements) leave their calls to
// the holder as the long ones do: the key itself asks no query score and no
// short correction, and the finished page, completion and composition are
// those of an engine that waited, whether the model scores query characters
// or not and also when the short corrector throws.
TEST(DeferredPage, AShortKeysModelStepsWaitForTheHolder) {
  struct Case {
    const char* note;
    unsigned lm_capabilities;
    bool corrector_throws;
  };
  const Case cases[] = {
      {"plain scores", testing::fclm_plain, false},
      {"every call of the model", testing::fclm_all, false},
      {"a failing short corrector", testing::fclm_all, true},
  };
  const std::u16string letters = u"wangxiaomingqu";
  for (const Case& c : cases) {
    TkxDeferredEngine waiting(false, c.lm_capabilities);
    TkxDeferredEngine deferring(true, c.lm_capabilities);
    for (TkxDeferredEngine* engine : {&waiting, &deferring}) {
      engine->repair->short_result = 1;
      engine->repair->short_corrected = u"汪晓明去";
      engine->repair->short_aligned = testing::aligned_of({u"wang", u"xiao", u"ming", u"qu"});
      engine->repair->short_gain = 4.0f;
      engine->repair->short_throws = c.corrector_throws;
    }
    std::size_t key_queries = 0;
    std::size_t key_corrections = 0;
    for (std::size_t i = 0; i < letters.size(); ++i) {
      waiting.key(letters[i]);
      const std::size_t calls_before = deferring.lm->calls.size();
      const std::size_t corrections_before = deferring.repair->short_calls.size();
      deferring.key(letters[i]);
      for (std::size_t k = calls_before; k < deferring.lm->calls.size(); ++k)
        if (deferring.lm->calls[k].operation == testing::TkxFakeCharLmOperation::query) ++key_queries;
      key_corrections += deferring.repair->short_calls.size() - corrections_before;
      deferring.finish();
      EXPECT_EQ(deferring.page(), waiting.page()) << c.note << " after " << i + 1 << " letters";
      EXPECT_EQ(deferring.engine->get_one_key_completion().text, waiting.engine->get_one_key_completion().text)
          << c.note;
      EXPECT_EQ(deferring.engine->get_display_text(), waiting.engine->get_display_text()) << c.note;
    }
    EXPECT_EQ(key_queries, 0u) << c.note;
    EXPECT_EQ(key_corrections, 0u) << c.note;
    // The steps did ask: the engine that waited put the short phrase to its corrector.
    EXPECT_FALSE(waiting.repair->short_calls.empty()) << c.note;
    EXPECT_FALSE(deferring.repair->short_calls.empty()) << c.note;
  }
}

// Whatever acts on the page shown before its answers come leaves it as the
// user saw it: the answers are refused and change nothing.
TEST(DeferredPage, AnswersForAPageTheUserActedOnAreRefused) {
  const TkxAblationScope gate("repair_gate");
  struct Case {
    const char* note;
    std::function<void(TkxEngine&)> act;
  };
  const auto press = [](std::uint16_t key) {
    return [key](TkxEngine& engine) { engine.process_key(key, TkxKeyState{}); };
  };
  const Case cases[] = {
      {"another letter", press(VK_A)},
      {"the next page", press(VK_NEXT)},
      {"the second row chosen by its number", press(static_cast<std::uint16_t>(u'2'))},
      {"another left context", [](TkxEngine& engine) { engine.set_external_left_context(u"我们", u"doc", u""); }},
      {"a reset", [](TkxEngine& engine) { engine.reset(false); }},
  };
  for (const Case& c : cases) {
    TkxDeferredEngine deferring(true);
    deferring.type(kx_deferred_key);
    TkxPageModelWork work;
    ASSERT_TRUE(deferring.engine->page_model_work(work)) << c.note;
    answer_page_model_work(deferring.lm.get(), deferring.repair.get(), work);
    c.act(*deferring.engine);
    const std::vector<std::u16string> shown = deferring.page();
    EXPECT_EQ(deferring.engine->apply_page_model_work(work), TkxPageModelApply::stale) << c.note;
    EXPECT_EQ(deferring.page(), shown) << c.note;
    TkxPageModelWork left;
    EXPECT_FALSE(deferring.engine->page_model_work(left) && left.generation == work.generation) << c.note;
  }
}

// Only a key's page leaves its model work to the holder, who takes it after
// the key: a page built again for the dictionary's sake asks its models at once.
TEST(DeferredPage, APageBuiltForAnythingButAKeyAsksItsModelsAtOnce) {
  const TkxAblationScope gate("repair_gate");
  TkxDeferredEngine deferring(true);
  deferring.type(kx_deferred_key);
  TkxPageModelWork work;
  ASSERT_TRUE(deferring.engine->page_model_work(work));
  ASSERT_TRUE(deferring.engine->rebuild_candidates_after_dictionary_upgrade());
  EXPECT_FALSE(deferring.engine->page_model_work(work));
  ASSERT_FALSE(deferring.page().empty());
  EXPECT_EQ(deferring.page().front(), kx_deferred_repaired);
}

// Under the traditional script the models are seen through their script
// wrappers, which the holder does not have: the key asks them itself and
// leaves no work, so no answer of the simplified models reaches its page.
TEST(DeferredPage, ATraditionalScriptKeyAsksItsModelsAtOnce) {
  const TkxAblationScope gate("repair_gate");
  TkxDeferredEngine deferring(true, testing::fclm_plain, dv_traditional);
  TkxDeferredEngine waiting(false, testing::fclm_plain, dv_traditional);
  deferring.type(kx_deferred_key);
  waiting.type(kx_deferred_key);
  // Whatever work is left is answered by the models as loaded, as the
  // host's worker answers it.
  EXPECT_EQ(deferring.finish(), 0);
  EXPECT_EQ(deferring.repair->long_candidates, waiting.repair->long_candidates);
  ASSERT_FALSE(deferring.page().empty());
  EXPECT_EQ(deferring.page(), waiting.page());
  EXPECT_EQ(deferring.page().front(), u"汪曉明去上學");
}

}  // namespace
}  // namespace kx
