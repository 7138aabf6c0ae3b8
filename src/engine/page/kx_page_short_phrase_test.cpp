#include "engine/core/kx_engine_state.h"
#include "engine/page/kx_page_short_phrase.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/page/kx_page_char_lm.h"
#include "engine/page/kx_page_short_phrase_pool.h"
#include "engine/page/testing/kx_page_model_fixture.h"

namespace kx {
namespace {

using testing::aligned_of;
using testing::make_fake_char_lm;
using testing::TkxFakeCorrectingRepair;
using testing::TkxFakeRepair;
using testing::TkxPageModelFixture;

// The short-phrase run over the engine's services, mode and left context.
TkxShortPhraseRun phrase_run_on(TkxEngineState& e, const std::u16string& key, std::vector<std::u16string> cut0) {
  return TkxShortPhraseRun(page_pass_services(TkxPassReach(e).page_services()), e.settings.m_config, e.left_context,
                           key, std::move(cut0));
}

// "wo men hao" with the words of its spans, the top 我们好 on the page, a
// corrector and a character LM; the left context is 他说.
struct TPhraseFixture : TkxPageModelFixture {
  TPhraseFixture() {
    query({u"wo", u"men", u"hao"});
    e().settings.m_config.debug_mode = true;
    provider->m_exact[u"wo"] = {rule_candidate(u"我", 500), rule_candidate(u"窝", 100)};
    provider->m_exact[u"men"] = {rule_candidate(u"们", 500), rule_candidate(u"门", 100)};
    provider->m_exact[u"hao"] = {rule_candidate(u"好", 500), rule_candidate(u"号", 100)};
    provider->m_exact[u"women"] = {rule_candidate(u"我们", 1200)};
    for (const char16_t* t : {u"我们好", u"我们号", u"窝门好"}) provider->reads({u"wo", u"men", u"hao"}, t);
    add(rule_candidate(u"我们好", 900));
    add(rule_candidate(u"我们", 800, u"hao"));
    corrector = std::make_shared<TkxFakeCorrectingRepair>();
    corrector->short_aligned = aligned_of({u"wo", u"men", u"hao"});
    set_long_local_repair(e(), corrector);
    model = make_fake_char_lm(testing::fclm_plain);
    model->logp_of = {{u"我们好，", -5.0f}, {u"我们号，", -8.0f}, {u"我们好", -5.0f}, {u"我们号", -9.0f}};
    attach_lm(model);
    e().left_context.m_left_context = u"他说";
  }
  // The corrector proposes 我们号.
  void corrects(float gain) {
    corrector->short_result = 1;
    corrector->short_corrected = u"我们号";
    corrector->short_gain = gain;
  }
  bool promote() {
    return apply_short_phrase_promotion(TkxPassReach(e()).page_services(), frame.page, frame.page_sources,
                                        frame.query_key, frame.query_parse, 9);
  }
  const std::u16string& note() { return e().short_phrase.m_short_phrase_debug; }
  // The run of wo men hao with the page's top 我们好 complete, its pool built
  // and judged, and ranked when rank is set.
  TkxShortPhraseRun judged_run(bool rank) {
    TkxShortPhraseRun run = phrase_run_on(e(), u"womenhao", {u"wo", u"men", u"hao"});
    run.top_text = u"我们好";
    run.top_full = true;
    run.build_pool();
    run.judge_pool();
    if (rank) run.rank_pool();
    return run;
  }
  std::shared_ptr<TkxFakeCorrectingRepair> corrector;
  std::shared_ptr<testing::TkxFakeCharLm> model;
};

TEST(PageShortPhrase, AnAcceptedCorrectionGoesOnTopAndTheStateIsRemembered) {
  TPhraseFixture f;
  f.corrects(4.5f);
  ASSERT_TRUE(f.promote());
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我们号", u"我们好", u"我们"}));
  ASSERT_EQ(f.e().candidates.m_candidates.size(), 3u);
  const TkxCandidate& row = f.e().candidates.m_candidates[2];
  EXPECT_EQ(row.display_kind, cdk_lm_compound);
  EXPECT_EQ(row.score, 900);
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{2, 0, 1}));
  ASSERT_EQ(f.corrector->short_calls.size(), 1u);
  EXPECT_EQ(f.corrector->short_calls[0], join_key({u"wo'men'hao", u"我们好", u"他说"}));
  // A margin of 1.5 over the model's gap of 3.0: the draft is not offered.
  EXPECT_EQ(f.e().short_phrase.m_short_phrase_texts, (TkxStringArray{u"我们号"}));
  EXPECT_EQ(f.note(),
            u"[sphrase rc=1 gain=4.50 n=2 lm=2 top=1 lead=0.00 cgap=3.00 alts=我们好/0.00;我们号:3.00/0.00~4.00, "
            u"draft=我们好 text=我们号 reading=0/1 cut=21 syl=wo'men'hao judged=0 misread=0]");
  const auto path = f.e().segment_paths.m_current_segment_path_map.find(segment_path_map_key(u"我们号", u""));
  ASSERT_NE(path, f.e().segment_paths.m_current_segment_path_map.end());
  EXPECT_EQ(path->second, testing::seg_path({u"我们", u"号"}));

  // The same state again: the phrases are placed without judging.
  f.frame.page = {f.e().candidates.m_candidates[0], f.e().candidates.m_candidates[1]};
  f.frame.page_sources = {0, 1};
  const std::size_t lm_calls = f.model->calls.size();
  ASSERT_TRUE(f.promote());
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我们号", u"我们好", u"我们"}));
  EXPECT_EQ(f.corrector->short_calls.size(), 1u);
  EXPECT_EQ(f.model->calls.size(), lm_calls);
  EXPECT_TRUE(f.note().empty());
  // Once on top it does not move again, and that is no change.
  EXPECT_FALSE(f.promote());
}

// 窝门好 reads as three words (窝+门+好), far less likely than the top's two
// (我们+好): however much the corrector gains, the top stays, also at the next
// assembly of the same state. 我们号 reads as two words as well and goes on
// top (above).
TEST(PageShortPhrase, ACorrectionTheWordsSpeakAgainstLeavesTheTop) {
  TPhraseFixture f;
  f.corrects(4.5f);
  f.corrector->short_corrected = u"窝门好";
  f.model->logp_of[u"窝门好，"] = -5.0f;
  f.model->logp_of[u"窝门好"] = -5.0f;
  EXPECT_FALSE(f.promote());
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我们好", u"我们"}));
  EXPECT_NE(f.note().find(u"[sphrase words=top]"), std::u16string::npos) << u8(f.note());
  EXPECT_FALSE(f.promote());
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我们好", u"我们"}));
}

// A correction that only breaks the top's words takes its place only when
// its words are likelier by kShortPhraseWordsLead or more; else it goes
// below the top. The top reads as 我们+好 (-1,984 after the segment costs);
// 窝门好 as 窝+门+好, whose weights each row sets.
TEST(PageShortPhrase, ACorrectionThatBreaksTheTopsWordsNeedsClearlyLikelierWords) {
  struct Case {
    const char* note;
    std::int32_t wo, men;
    bool top_stays;
  };
  const Case cases[] = {
      {"58 likelier", 1500, 1600, true},
      {"299 likelier", 1671, 1670, true},
      {"300 likelier", 1671, 1671, false},
      {"958 likelier", 2000, 2000, false},
  };
  for (const Case& c : cases) {
    TPhraseFixture f;
    f.provider->m_exact[u"wo"] = {rule_candidate(u"我", 500), rule_candidate(u"窝", c.wo)};
    f.provider->m_exact[u"men"] = {rule_candidate(u"们", 500), rule_candidate(u"门", c.men)};
    f.corrects(4.5f);
    f.corrector->short_corrected = u"窝门好";
    f.model->logp_of[u"窝门好，"] = -5.0f;
    f.model->logp_of[u"窝门好"] = -5.0f;
    ASSERT_TRUE(f.promote()) << c.note;
    const std::vector<std::u16string> page = f.page_texts();
    ASSERT_GE(page.size(), 2u) << c.note;
    EXPECT_EQ(page[0], c.top_stays ? u"我们好" : u"窝门好") << c.note;
    EXPECT_EQ(page[1], c.top_stays ? u"窝门好" : u"我们好") << c.note;
    EXPECT_EQ(f.note().find(u"[sphrase words=below]") != std::u16string::npos, c.top_stays) << c.note;
    // A top kept is no remembered promotion: the same state is judged again.
    EXPECT_EQ(f.e().short_phrase.m_short_phrase_texts.empty(), c.top_stays) << c.note;
  }
}

TEST(PageShortPhrase, ACloseCorrectionKeepsTheDraftBelowIt) {
  TPhraseFixture f;
  f.corrects(4.0f);  // a margin of exactly 1.0
  ASSERT_TRUE(f.promote());
  EXPECT_EQ(f.e().short_phrase.m_short_phrase_texts, (TkxStringArray{u"我们号", u"我们好"}));
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我们号", u"我们好", u"我们"}));
}

TEST(PageShortPhrase, ARefusedCorrectionLeavesTheDraftOnTop) {
  struct Case {
    const char* note;
    void (*setup)(TPhraseFixture&);
  };
  const Case cases[] = {
      {"no correction", [](TPhraseFixture&) {}},
      {"a gain more than 1.0 below the model's gap", [](TPhraseFixture& f) { f.corrects(1.5f); }},
      {"a misreading",
       [](TPhraseFixture& f) {
         f.corrects(9.0f);
         f.provider->m_misreading_texts.insert(u"我们号");
       }},
  };
  for (const Case& c : cases) {
    TPhraseFixture f;
    c.setup(f);
    EXPECT_FALSE(f.promote()) << c.note;
    EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我们好", u"我们"})) << c.note;
    EXPECT_EQ(f.e().short_phrase.m_short_phrase_texts, (TkxStringArray{u"我们好"})) << c.note;
  }
  // A gain within 1.0 of the gap offers the correction after the draft.
  TPhraseFixture f;
  f.corrects(2.5f);
  EXPECT_TRUE(f.promote());
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我们好", u"我们号", u"我们"}));
}

TEST(PageShortPhrase, TheCorrectorsNegativeAnswerOrFailureChangesNothing) {
  TPhraseFixture f;
  f.corrector->short_result = -1;
  EXPECT_FALSE(f.promote());
  EXPECT_NE(f.note().find(u"[sphrase rc=-1 "), std::u16string::npos);
  EXPECT_TRUE(f.e().short_phrase.m_short_phrase_key.empty());
  TPhraseFixture g;
  g.corrector->short_throws = true;
  EXPECT_FALSE(g.promote());
  EXPECT_TRUE(g.note().empty());
  EXPECT_EQ(g.page_texts(), (std::vector<std::u16string>{u"我们好", u"我们"}));
}

TEST(PageShortPhrase, SkipNotes) {
  struct Case {
    const char* note;
    void (*setup)(TPhraseFixture&);
    std::u16string expected;
  };
  const Case cases[] = {
      {"a common exact entry of the whole key",
       [](TPhraseFixture& f) {
         f.provider->m_exact[u"womenhao"] = {rule_candidate(u"我们好", 900)};
         f.provider->m_word_frequency[u"我们好"] = 133;
       },
       u"[sphrase skip=entry]"},
      {"an entry said often",
       [](TPhraseFixture& f) {
         f.provider->m_exact[u"womenhao"] = {rule_candidate(u"我们好", 900)};
         f.provider->m_conversation_frequency[u"我们好"] = 101;
       },
       u"[sphrase skip=entry]"},
      {"a rare entry that is not the top",
       [](TPhraseFixture& f) { f.provider->m_exact[u"womenhao"] = {rule_candidate(u"窝门好", 900)}; },
       u"[sphrase skip=entry]"},
      {"a top the user chose",
       [](TPhraseFixture& f) {
         f.provider->m_query_choice_bonus[join_key({u"womenhao", u"我们好"})] = 1;
       },
       u"[sphrase skip=top]"},
      {"a top chosen after this context",
       [](TPhraseFixture& f) {
         f.provider->m_context_query_bonus[join_key({u"他说", u"womenhao", u"我们好"})] = 1;
       },
       u"[sphrase skip=top]"},
      {"an apostrophe", [](TPhraseFixture& f) { f.e().composition.m_composition_text = u"wo'menhao"; },
       u"[sphrase skip=state]"},
      {"a user word on top", [](TPhraseFixture& f) { f.frame.page[0].source = cs_user; }, u"[sphrase skip=state]"},
      {"navigation started", [](TPhraseFixture& f) { f.e().paging.m_candidate_navigation_started = true; },
       u"[sphrase skip=state]"},
      {"a parse that is not the key", [](TPhraseFixture& f) { f.frame.query_parse[2].text = u"ha"; },
       u"[sphrase skip=pinyin]"},
      {"no reading of the key",
       [](TPhraseFixture& f) {
         f.provider->m_exact.clear();
         f.frame.page[0].comment = u"x";
       },
       u"[sphrase skip=draft]"},
  };
  for (const Case& c : cases) {
    TPhraseFixture f;
    f.corrects(9.0f);
    c.setup(f);
    EXPECT_FALSE(f.promote()) << c.note;
    EXPECT_EQ(f.note(), c.expected) << c.note;
    EXPECT_EQ(candidate_texts(f.frame.page)[0], f.e().candidates.m_candidates[0].text) << c.note;
  }
}

TEST(PageShortPhrase, KeysItNeverTouches) {
  struct Case {
    const char* note;
    void (*setup)(TPhraseFixture&);
  };
  const Case cases[] = {
      {"two syllables", [](TPhraseFixture& f) { f.frame.query_parse.pop_back(); }},
      {"six syllables",
       [](TPhraseFixture& f) {
         for (int i = 0; i < 3; ++i) f.frame.query_parse.push_back(f.frame.query_parse[0]);
       }},
      {"a second page", [](TPhraseFixture& f) { f.e().paging.m_page_index = 1; }},
      {"fuzzy pinyin", [](TPhraseFixture& f) { f.e().settings.m_config.fuzzy_pinyin_enabled = true; }},
      {"a repair model without the corrector",
       [](TPhraseFixture& f) { set_long_local_repair(f.e(), std::make_shared<TkxFakeRepair>()); }},
  };
  for (const Case& c : cases) {
    TPhraseFixture f;
    f.corrects(9.0f);
    c.setup(f);
    EXPECT_FALSE(f.promote()) << c.note;
    EXPECT_TRUE(f.note().empty()) << c.note;
    EXPECT_TRUE(f.corrector->short_calls.empty()) << c.note;
    EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我们好", u"我们"})) << c.note;
  }
}

TEST(PageShortPhrase, TheRememberedPhrasesComeBackWithTheirPaths) {
  TPhraseFixture f;
  f.corrects(4.5f);
  ASSERT_TRUE(f.promote());
  EXPECT_EQ(f.e().short_phrase.m_short_phrase_paths, (TkxStringArray{testing::seg_path({u"我们", u"号"})}));
  // The list loses the promoted row and the paths noted for it; the same
  // state puts the phrase back with the path it was validated with.
  f.e().candidates.m_candidates.resize(2);
  f.e().segment_paths.m_candidate_segment_paths.resize(2);
  f.e().segment_paths.m_current_segment_path_map.clear();
  f.frame.page = {f.e().candidates.m_candidates[0], f.e().candidates.m_candidates[1]};
  f.frame.page_sources = {0, 1};
  ASSERT_TRUE(f.promote());
  EXPECT_EQ(f.corrector->short_calls.size(), 1u);
  ASSERT_EQ(f.e().candidates.m_candidates.size(), 3u);
  EXPECT_EQ(f.page_texts()[0], u"我们号");
  EXPECT_EQ(get_candidate_segment_path(f.e(), f.e().candidates.m_candidates[2], 2),
            testing::seg_path({u"我们", u"号"}));
}

// "wo men ha": the top 我们好 reads the key only with "ha" still being typed
// (as hao), and the tail "menha" holds a stronger word than the top.
struct TCompletionFixture : TkxPageModelFixture {
  TCompletionFixture() {
    query({u"wo", u"men", u"ha"});
    e().settings.m_config.debug_mode = true;
    provider->m_exact[u"wo"] = {rule_candidate(u"我", 500)};
    provider->m_exact[u"men"] = {rule_candidate(u"们", 500)};
    provider->m_exact[u"ha"] = {rule_candidate(u"哈", 500)};
    provider->m_exact[u"women"] = {rule_candidate(u"我们", 1200)};
    provider->m_exact[u"menha"] = {rule_candidate(u"门哈", 300)};
    provider->m_word_frequency[u"门哈"] = 150;
    provider->reads({u"wo", u"men", u"hao"}, u"我们好");
    provider->reads({u"wo", u"men", u"ha"}, u"我们哈");
    add(rule_candidate(u"我们好", 900));
    add(rule_candidate(u"我们", 800, u"ha"));
    corrector = std::make_shared<TkxFakeCorrectingRepair>();
    set_long_local_repair(e(), corrector);
    e().left_context.m_left_context = u"他说";
  }
  bool promote() {
    frame.page = {e().candidates.m_candidates[0], e().candidates.m_candidates[1]};
    frame.page_sources = {0, 1};
    return apply_short_phrase_promotion(TkxPassReach(e()).page_services(), frame.page, frame.page_sources,
                                        frame.query_key, frame.query_parse, 9);
  }
  std::shared_ptr<TkxFakeCorrectingRepair> corrector;
};

TEST(PageShortPhrase, ARefusedStateIsNotJudgedAgain) {
  TCompletionFixture f;
  // The draft 我们哈 has no word after its head stronger than the top: refused.
  EXPECT_FALSE(f.promote());
  ASSERT_EQ(f.corrector->short_calls.size(), 1u);
  EXPECT_EQ(f.e().short_phrase.m_short_phrase_debug, u"[sphrase skip=completion]");
  EXPECT_FALSE(f.e().short_phrase.m_short_phrase_refused_key.empty());
  // The same state again: refused at once, without the corrector.
  EXPECT_FALSE(f.promote());
  EXPECT_EQ(f.corrector->short_calls.size(), 1u);
  EXPECT_EQ(f.e().short_phrase.m_short_phrase_debug, u"[sphrase skip=completion]");
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我们好", u"我们"}));
  // Another left context is another state and is judged.
  f.e().left_context.m_left_context = u"她说";
  EXPECT_FALSE(f.promote());
  EXPECT_EQ(f.corrector->short_calls.size(), 2u);
  EXPECT_FALSE(f.promote());
  EXPECT_EQ(f.corrector->short_calls.size(), 2u);
  // Changed user data or a new corrector let the refused state be judged anew.
  notify_parts(f.e(), TkxStateEvent::user_data_change);
  EXPECT_FALSE(f.promote());
  EXPECT_EQ(f.corrector->short_calls.size(), 3u);
  auto other = std::make_shared<TkxFakeCorrectingRepair>();
  set_long_local_repair(f.e(), other);
  EXPECT_FALSE(f.promote());
  EXPECT_EQ(other->short_calls.size(), 1u);
  // The refusal holds a completion case only: once the top reads the key as
  // typed, the same state is judged.
  f.provider->reads({u"wo", u"men", u"ha"}, u"我们好");
  f.promote();
  EXPECT_EQ(other->short_calls.size(), 2u);
}

TEST(PageShortPhrase, ALongerEntryThatReReadsTheKeyGoesOnTop) {
  // "ni hao ma" has no entry of three characters; 你哈哦吗 reads ni ha o ma.
  TkxPageModelFixture f;
  f.query({u"ni", u"hao", u"ma"});
  f.e().settings.m_config.debug_mode = true;
  f.provider->m_exact[u"nihaoma"] = {rule_candidate(u"你哈哦吗", 300)};
  f.provider->reads({u"ni", u"ha", u"o", u"ma"}, u"你哈哦吗");
  f.add(rule_candidate(u"你好吗", 900));
  auto corrector = std::make_shared<TkxFakeCorrectingRepair>();
  set_long_local_repair(f.e(), corrector);
  ASSERT_TRUE(apply_short_phrase_promotion(TkxPassReach(f.e()).page_services(), f.frame.page, f.frame.page_sources,
                                           f.frame.query_key, f.frame.query_parse, 9));
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"你哈哦吗", u"你好吗"}));
  EXPECT_EQ(f.e().short_phrase.m_short_phrase_debug, u"[sphrase entry=longer]");
  EXPECT_TRUE(corrector->short_calls.empty());
  EXPECT_TRUE(f.e().short_phrase.m_short_phrase_key.empty()) << "no state is remembered";
  std::u16string aligned;
  EXPECT_TRUE(align_text_to_key(TkxPassReach(f.e()).page_services(), u"nihaoma", u"你哈哦吗", aligned));
  EXPECT_EQ(aligned, aligned_of({u"ni", u"ha", u"o", u"ma"}));
  EXPECT_FALSE(align_text_to_key(TkxPassReach(f.e()).page_services(), u"nihaoma", u"你哈哦", aligned))
      << "the key must be used up";
}

TEST(PageShortPhrasePool, ReadingsCutsAndSupport) {
  TPhraseFixture f;
  TkxShortPhraseRun run = phrase_run_on(f.e(), u"womenhao", {u"wo", u"men", u"hao"});
  run.top_text = u"我们好";
  run.top_full = true;
  run.enumerate_syllable_cuts();
  EXPECT_EQ(run.cuts.size(), 1u) << "wo men hao is the only cut into three";
  run.enumerate_phrase_segmentations();
  EXPECT_EQ(run.segmentations(), (std::vector<std::vector<std::int32_t>>{{2, 1}, {1, 1, 1}}));
  run.build_pool();
  ASSERT_EQ(run.readings.size(), 2u);
  EXPECT_EQ(run.readings[0].text, u"我们好");
  EXPECT_EQ(run.readings[0].support, 2) << "the larger strong-unit count of its compositions";
  EXPECT_EQ(run.readings[0].parts, (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(run.readings[1].text, u"我们号");
  // "xi an e" can also be cut "xi a ne"; the parse's cut stays first.
  TkxShortPhraseRun other = phrase_run_on(f.e(), u"xiane", {u"xi", u"an", u"e"});
  other.enumerate_syllable_cuts();
  ASSERT_GE(other.cuts.size(), 2u);
  EXPECT_EQ(other.cuts[0], (std::vector<std::u16string>{u"xi", u"an", u"e"}));
  EXPECT_NE(std::find(other.cuts.begin(), other.cuts.end(), std::vector<std::u16string>{u"xi", u"a", u"ne"}),
            other.cuts.end());
  EXPECT_LE(other.cuts.size(), 4u);
}

TEST(PageShortPhrasePool, WithoutContextTheModelSeesACommaAndStrongUnitsCount) {
  TPhraseFixture f;
  f.e().left_context.m_left_context.clear();
  TkxShortPhraseRun run = f.judged_run(false);
  ASSERT_EQ(run.judged, 2);
  EXPECT_TRUE(run.no_context);
  EXPECT_EQ(f.model->calls.back().context, u"，");
  EXPECT_EQ(f.model->calls.back().texts, (std::vector<std::u16string>{u"我们好，", u"我们号，", u"我们好", u"我们号"}));
  EXPECT_FLOAT_EQ(run.readings[0].a, -5.0f + 1.6f);
  EXPECT_FLOAT_EQ(run.readings[1].b, -9.0f + 1.6f);
  // Equal query-form scores never swap.
  f.model->logp_of[u"我们号，"] = -5.0f;
  TkxShortPhraseRun tie = f.judged_run(true);
  EXPECT_EQ(tie.order, (std::vector<std::int32_t>{0, 1}));
  // One reading, or the short model off: nothing is judged.
  f.attach_lm(f.model, true, false);
  TkxShortPhraseRun off = phrase_run_on(f.e(), u"womenhao", {u"wo", u"men", u"hao"});
  off.build_pool();
  off.judge_pool();
  EXPECT_EQ(off.judged, 0);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST(PageShortPhrasePool, NextCharacterScoresGiveSubstitutionGainsAndEvidenceVouches) {
  TPhraseFixture f;
  auto query = make_fake_char_lm(testing::fclm_query);
  query->logp_of = f.model->logp_of;
  query->query_of[{u"我们", u"好"}] = -1.0f;
  query->query_of[{u"我们", u"号"}] = -6.0f;
  f.attach_lm(query);
  f.provider->m_pair_evidence[u"womenhao"] = {{testing::seg_path({u"我们", u"好"}), 0, 0}};
  TkxShortPhraseRun run = f.judged_run(false);
  ASSERT_EQ(run.judged, 2);
  // One request: the boundary after 我们 of both readings, with the span's
  // options as the query characters.
  ASSERT_EQ(query->calls.size(), 1u);
  const testing::TkxFakeCharLmCall& call = query->calls[0];
  EXPECT_EQ(call.texts.size(), 5u);
  EXPECT_EQ(call.texts[4], u"我们");
  EXPECT_EQ(call.next_texts, (std::vector<std::int32_t>{4}));
  EXPECT_EQ(call.query_chars, (std::vector<std::u16string>{u"好", u"号", u"", u"", u"", u""}));
  EXPECT_EQ(call.query_count, 6);
  EXPECT_FLOAT_EQ(run.readings[1].substitution_gain, 5.0f);
  EXPECT_EQ(run.readings[1].substitute, u"好");
  EXPECT_FLOAT_EQ(run.readings[0].substitution_gain, 0.0f);
  EXPECT_TRUE(run.readings[0].vouched);
  EXPECT_FALSE(run.readings[1].vouched);
  EXPECT_TRUE(run.has_unvouched_substitution(1));
  EXPECT_FALSE(run.has_unvouched_substitution(0));
}

TEST(PageShortPhrasePool, AVouchedTopComesBackAheadOfAnUnvouchedLeader) {
  TPhraseFixture f;
  // The model prefers 我们号 in its query form, not as a plain text.
  f.model->logp_of = {{u"我们好，", -6.0f}, {u"我们号，", -5.0f}, {u"我们好", -5.0f}, {u"我们号", -5.5f}};
  TkxShortPhraseRun run = f.judged_run(true);
  EXPECT_EQ(run.leader(), 1) << "unvouched, the query form decides";
  f.provider->m_pair_evidence[u"womenhao"] = {{u"我们|好", 0, 0}};
  TkxShortPhraseRun vouched = f.judged_run(true);
  EXPECT_EQ(vouched.order, (std::vector<std::int32_t>{0, 1}));
}

}  // namespace
}  // namespace kx
