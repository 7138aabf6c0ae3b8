/*
 * Runs the local repair against a fake provider, repair model, corrector and character LM, and
 * checks the page, the list, the paths and the memo afterwards. TRepairFixture drives the plain
 * repair call through apply_visible_local_repair; TWeighFixture swaps in a corrector and an LM, so
 * rewrites are weighed and small hand-built trees can act as the gate. Many cases run twice on one
 * fixture, and the number of drafts the fake model received shows whether the memo answered the
 * second time.
 */
#include "engine/page/kx_page_local_repair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/kx_engine_left_context.h"
#include "engine/models/testing/kx_test_trees.h"
#include "engine/page/testing/kx_page_model_fixture.h"

namespace kx {
namespace {

using testing::aligned_of;
using testing::make_fake_char_lm;
using testing::TkxAblationScope;
using testing::TkxFakeCorrectingRepair;
using testing::TkxFakeRepair;
using testing::TkxPageModelFixture;
using testing::TkxTestTrees;

// Six syllables are the fewest the repair accepts. The repaired sentence differs from the draft in
// its first two characters.
const std::vector<std::u16string> kx_syllables = {u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"};
const std::u16string kx_draft = u"王小明去上学";
const std::u16string kx_repaired = u"汪晓明去上学";

// "wang xiao ming qu shang xue" with the draft on top of a two-entry page
// and a repair model that proposes kx_repaired; both texts read the key.
struct TRepairFixture : TkxPageModelFixture {
  // The provider is told that both sentences read the key, so the default proposal gets an exact
  // path and is not refused. The draft is added first and is therefore row 0 and the top of the
  // page.
  TRepairFixture() {
    query(kx_syllables);
    provider->reads(kx_syllables, kx_draft);
    provider->reads(kx_syllables, kx_repaired);
    add(rule_candidate(kx_draft, 900), seg_path({u"王小明", u"去", u"上学"}));
    add(rule_candidate(u"王晓明去上学", 800));
    repair = std::make_shared<TkxFakeRepair>();
    repair->repaired = kx_repaired;
    repair->aligned = aligned_of({u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"});
    set_long_local_repair(e(), repair);
  }
  // Passes no syllable keys, so the check of the dictionary's words is skipped in tests that use
  // this helper.
  void run(std::int32_t syllables = 6, const TkxGbdtTables* gate = nullptr) {
    apply_visible_local_repair(TkxPassReach(e()).page_services(), frame.page, frame.page_sources, syllables, gate);
  }
  std::shared_ptr<TkxFakeRepair> repair;
};

TEST(PageLocalRepair, ARepairedTextBecomesANewRowOnTopWithTheDraftSecond) {
  TRepairFixture f;
  f.run();
  // At most two full-length sentences stay: the third leaves the page.
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{kx_repaired, kx_draft}));
  ASSERT_EQ(f.e().candidates.m_candidates.size(), 3u);
  const TkxCandidate& row = f.e().candidates.m_candidates[2];
  EXPECT_EQ(row.text, kx_repaired);
  // The new row takes over the draft's score instead of getting one of its own.
  EXPECT_EQ(row.score, 900) << "the draft's score";
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{2, 0}));
  // The path has 上 and 学 apart, so it is the validated one. A path derived from the draft's
  // segments would have kept 上学 whole.
  const std::u16string path = seg_path({u"汪", u"晓", u"明", u"去", u"上", u"学"});
  ASSERT_GT(f.e().segment_paths.m_candidate_segment_paths.size(), 2u);
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths[2], path);
  const TkxLocalRepairMemo& memo = f.e().local_repair;
  EXPECT_EQ(memo.m_local_repair_text, kx_repaired);
  EXPECT_EQ(memo.m_local_repair_draft, kx_draft);
  EXPECT_EQ(memo.m_local_repair_original_path, seg_path({u"王小明", u"去", u"上学"}));
  EXPECT_TRUE(memo.m_local_repair_validated.exact_path);
  // The next assembly of the same key reuses the decision.
  f.frame.page = {rule_candidate(kx_draft, 900), rule_candidate(u"王晓明去上学", 800)};
  f.frame.page_sources = {0, 1};
  f.run();
  // One recorded draft after two runs means the second run was answered from the memo.
  EXPECT_EQ(f.repair->repair_drafts.size(), 1u);
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{kx_repaired, kx_draft}));
  EXPECT_EQ(f.e().candidates.m_candidates.size(), 3u) << "the row is found again";
}

TEST(PageLocalRepair, ARepairedTextOnThePageSwapsWithTheDraft) {
  TRepairFixture f;
  // The repaired sentence is now row 2 and already on the page, so the swap branch runs and all
  // three sentences stay.
  f.add(rule_candidate(kx_repaired, 700));
  f.run();
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{kx_repaired, u"王晓明去上学", kx_draft}));
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{2, 1, 0}));
  // Row 2 was added without a path, so the one found here was written by the repair.
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths[2], seg_path({u"汪", u"晓", u"明", u"去", u"上", u"学"}));
}

TEST(PageLocalRepair, ARewriteThatDoesNotReadTheKeyIsRefusedAndRemembered) {
  TRepairFixture f;
  // The length is right, so this rewrite passes the size check and fails at the reading path.
  f.repair->repaired = u"汪晓明去上雪";  // 雪 does not read xue here
  f.run();
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{kx_draft, u"王晓明去上学"}));
  // A memo text equal to the draft is how a refusal is kept.
  EXPECT_EQ(f.e().local_repair.m_local_repair_text, kx_draft);
  f.run();
  EXPECT_EQ(f.repair->repair_drafts.size(), 1u) << "the refusal is cached";
}

// The dictionary reads the draft as three words (王小明+去+上学) and the
// rewrite as five (汪+晓+明+去+上学), far less likely: given the syllables'
// keys, the rewrite is turned down and the refusal kept; where 汪晓明 is a
// word as well, the words do not speak against it.
TEST(PageLocalRepair, ARewriteTheWordsSpeakAgainstIsTurnedDownAndRemembered) {
  struct Case {
    const char* note;
    bool rewrite_is_a_word;
    std::vector<std::u16string> page;
  };
  const Case cases[] = {
      {"five less likely words against three", false, {kx_draft, u"王晓明去上学"}},
      {"as many words", true, {kx_repaired, kx_draft}},
  };
  for (const Case& c : cases) {
    TRepairFixture f;
    // The first three characters of the draft are 王小明, which makes one word of weight 900. The
    // single characters 汪 and 晓 weigh less than 王 and 小, so spelling out the rewrite costs both
    // more words and lighter ones.
    f.provider->m_exact[u"wangxiaoming"] = {testing::weighted_rule(kx_draft.substr(0, 3), 900)};
    if (c.rewrite_is_a_word) f.provider->m_exact[u"wangxiaoming"].push_back(testing::weighted_rule(u"汪晓明", 800));
    f.provider->m_exact[u"wang"] = {testing::weighted_rule(u"王", 1000), testing::weighted_rule(u"汪", 600)};
    f.provider->m_exact[u"xiao"] = {testing::weighted_rule(u"小", 1100), testing::weighted_rule(u"晓", 500)};
    f.provider->m_exact[u"ming"] = {testing::weighted_rule(u"明", 900)};
    f.provider->m_exact[u"qu"] = {testing::weighted_rule(u"去", 1200)};
    f.provider->m_exact[u"shangxue"] = {testing::weighted_rule(u"上学", 900)};
    // Called directly because the word check needs the syllable keys, which the fixture's run does
    // not pass.
    apply_visible_local_repair(TkxPassReach(f.e()).page_services(), f.frame.page, f.frame.page_sources, 6, nullptr,
                               &kx_syllables);
    EXPECT_EQ(f.page_texts(), c.page) << c.note;
    EXPECT_EQ(f.e().local_repair.m_local_repair_text, c.page.front()) << c.note;
    // The next assembly of the same key keeps the decision without asking.
    f.frame.page = {rule_candidate(kx_draft, 900), rule_candidate(u"王晓明去上学", 800)};
    f.frame.page_sources = {0, 1};
    apply_visible_local_repair(TkxPassReach(f.e()).page_services(), f.frame.page, f.frame.page_sources, 6, nullptr,
                               &kx_syllables);
    EXPECT_EQ(f.repair->repair_drafts.size(), 1u) << c.note;
    EXPECT_EQ(f.page_texts().front(), c.page.front()) << c.note;
  }
}

TEST(PageLocalRepair, AFailedProposalLeavesThePageAndTheMemo) {
  TRepairFixture f;
  // Five characters for six syllables: the result is dropped before anything is written to the
  // memo, so both runs reach the model.
  f.repair->repaired = u"汪晓明去上";  // the wrong length
  f.run();
  f.run();
  EXPECT_EQ(f.repair->repair_drafts.size(), 2u) << "asked again at the next assembly";
  EXPECT_TRUE(f.e().local_repair.m_local_repair_query_key.empty());
  // The exception must not leave the call, and it must not store a decision either.
  f.repair->throws = true;
  f.run();
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{kx_draft, u"王晓明去上学"}));
  EXPECT_TRUE(f.e().local_repair.m_local_repair_query_key.empty());
}

TEST(PageLocalRepair, KeysAndTopsItDoesNotTouch) {
  struct Case {
    const char* note;
    std::int32_t syllables;
    void (*setup)(TRepairFixture&);
  };
  // The cases keep the fixture's proposal, which would otherwise be accepted, and spoil one
  // condition at a time. A count of 7 lies within the permitted range but does not fit the six
  // characters of the top.
  const Case cases[] = {
      {"five syllables", 5, [](TRepairFixture&) {}},
      {"41 syllables", 41, [](TRepairFixture&) {}},
      {"a top of another length", 7, [](TRepairFixture&) {}},
      {"a partial top", 6, [](TRepairFixture& f) { f.frame.page[0].comment = u"xue"; }},
      {"a user-word top", 6, [](TRepairFixture& f) { f.frame.page[0].source = cs_user; }},
      {"fuzzy pinyin", 6, [](TRepairFixture& f) { f.e().settings.m_config.fuzzy_pinyin_enabled = true; }},
      {"a confirmed segment", 6, [](TRepairFixture& f) { f.e().confirmed.m_confirmed_text = u"我"; }},
      {"a base sentence of the whole key", 6,
       [](TRepairFixture& f) {
         // Both settings are needed: the provider is asked about base entries just for a top that
         // carries a dictionary weight.
         f.frame.page[0].has_dict_weight = true;
         f.provider->m_base_entries.insert(join_key({u"wangxiaomingqushangxue", kx_draft}));
       }},
      {"a second page", 6, [](TRepairFixture& f) { f.e().paging.m_page_index = 1; }},
      {"the sentence chosen for the key", 6,
       [](TRepairFixture& f) { f.provider->m_latest_choice[u"wangxiaomingqushangxue"] = kx_draft; }},
      {"the sentence just before the caret", 6,
       [](TRepairFixture& f) { set_external_left_context(f.e(), kx_draft, u"", u""); }},
      {"the sentence earlier in the reported text", 6,
       [](TRepairFixture& f) { set_external_left_context(f.e(), kx_draft + u"，然后", u"", u""); }},
  };
  for (const Case& c : cases) {
    TRepairFixture f;
    c.setup(f);
    f.run(c.syllables);
    // No recorded draft shows that the model was not even asked, which an unchanged page alone
    // would not prove.
    EXPECT_TRUE(f.repair->repair_drafts.empty()) << c.note;
    EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{kx_draft, u"王晓明去上学"})) << c.note;
  }
}

TEST(PageLocalRepair, ARowPathKeepsTheDraftsUntouchedSegments) {
  // A decision cached without a validated path: the new row's path walks
  // the draft's segments, splitting only the changed ones.
  TRepairFixture f;
  // Must be put together exactly as apply_visible_local_repair does it. No preceding text is set
  // here, so the key ends with the second zero character.
  std::u16string key = f.e().composition.m_composition_text;
  key += u'\0';
  key += f.e().last_lookup.m_last_lookup_key;
  key += u'\0';
  TkxLocalRepairMemo& memo = f.e().local_repair;
  memo.m_local_repair_query_key = key;
  // The changes fall on positions 1 and 2, both inside the segment 小明. That segment is split into
  // 晓 and 鸣, while 王, 去 and 上学 stay as they are.
  memo.m_local_repair_text = u"王晓鸣去上学";
  memo.m_local_repair_draft = kx_draft;
  // The segments must join to the stored draft, or the row would get one segment per character.
  memo.m_local_repair_original_path = seg_path({u"王", u"小明", u"去", u"上学"});
  f.run();
  ASSERT_EQ(f.e().candidates.m_candidates.size(), 3u);
  EXPECT_EQ(f.page_texts()[0], u"王晓鸣去上学");
  // Without a validated path the text map is the place where the new row's path is recorded, so
  // the test looks there.
  const auto it = f.e().segment_paths.m_current_segment_path_map.find(segment_path_map_key(u"王晓鸣去上学", u""));
  ASSERT_NE(it, f.e().segment_paths.m_current_segment_path_map.end());
  EXPECT_EQ(it->second, seg_path({u"王", u"晓", u"鸣", u"去", u"上学"}));
  EXPECT_TRUE(f.repair->repair_drafts.empty());
}

TEST(PageLocalRepair, SpanSubstitutionsTakeTheThreeHeaviestOtherWords) {
  TRepairFixture f;
  // By falling weight, 小明 is the draft's own word, 孝明 a user word and 肖明 a partial one, so none of
  // them counts. 晓明, 小鸣 and 筱明 fill the three places and 校名 comes too late.
  TkxCandidateList words = {rule_candidate(u"小明", 900),      rule_candidate(u"筱明", 500),
                            rule_candidate(u"晓明", 800),      testing::user_candidate(u"孝明", 850),
                            rule_candidate(u"小鸣", 700),      rule_candidate(u"校名", 400),
                            rule_candidate(u"肖明", 750, u"x")};
  f.provider->m_exact[u"xiaoming"] = words;
  f.provider->m_exact[u"shangxue"] = {rule_candidate(u"尚学", 10), rule_candidate(u"上学", 900)};
  const std::vector<std::u16string> options = build_span_substitution_options(
      TkxPassReach(f.e()).page_services(), kx_draft, aligned_of({u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"}));
  // Both spans are two syllables long, so the order follows their start: the variants of 小明 at 1
  // come before the one of 上学 at 4.
  EXPECT_EQ(options, (std::vector<std::u16string>{u"王晓明去上学", u"王小鸣去上学", u"王筱明去上学", u"王小明去尚学"}));
  // An alignment of another length gives none.
  EXPECT_TRUE(
      build_span_substitution_options(TkxPassReach(f.e()).page_services(), kx_draft, aligned_of({u"wang", u"xiao"}))
          .empty());
}

// The weighing of the corrector's rewrites, with a gate a test sets.
struct TWeighFixture : TRepairFixture {
  // The corrector replaces the plain fake, and the attached LM opens the weighing path; both are
  // needed for it. The draft's score of -5 is the baseline for the LM gains below.
  TWeighFixture() {
    corrector = std::make_shared<TkxFakeCorrectingRepair>();
    corrector->long_aligned = aligned_of({u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"});
    set_long_local_repair(e(), corrector);
    model = make_fake_char_lm(testing::fclm_plain);
    attach_lm(model);
    model->logp_of[kx_draft] = -5.0f;
    // This one word gives exactly one span substitution, 王晓明去上学.
    provider->m_exact[u"xiaoming"] = {rule_candidate(u"晓明", 800)};
  }
  // Calls the weighing for a single pass, without the memo, the reading path or the page edits.
  // The returned alignment is not looked at.
  std::u16string weigh(const TkxGbdtTables* gate, std::int32_t pass = 1) {
    std::u16string aligned;
    return weighed_rewrite(TkxPassReach(e()).page_services(), *corrector, u"wangxiaomingqushangxue", u"", kx_draft,
                           pass, aligned, gate);
  }
  std::shared_ptr<TkxFakeCorrectingRepair> corrector;
  std::shared_ptr<testing::TkxFakeCharLm> model;
};

TEST(PageLocalRepair, TheBestAlternativeGoesToTheGate) {
  // The corrected text and the substitution 王晓明去上学 have equal combined
  // gains: the corrected text, met first, is weighed.
  TkxTestTrees only_corrected;
  // Slot 4 is 1 for a corrected text and 0 for a substitution, so this tree answers 1 for the
  // first and -1 for the second.
  only_corrected.add_split(4, 0.5, -1.0, 1.0);
  TWeighFixture f;
  f.corrector->long_corrected = u"汪小明去上学";
  f.corrector->long_gain = 1.0f;
  // Both texts have a gain of 1 and rise from -5 to -4 in the LM, which makes 2 for each. The
  // result therefore shows how a tie is settled.
  f.corrector->candidate_gains = {1.0f};
  f.model->logp_of[u"汪小明去上学"] = -4.0f;
  f.model->logp_of[u"王晓明去上学"] = -4.0f;
  TkxTestTrees reject;
  // A single leaf of -1 refuses whatever it is shown, even a combined gain of 2.
  reject.add_leaf(-1.0);
  const TkxGbdtTables refusing = reject.tables();
  EXPECT_EQ(f.weigh(&refusing), kx_draft) << "a gate that refuses everything";
  const TkxGbdtTables gate = only_corrected.tables();
  EXPECT_EQ(f.weigh(&gate), u"汪小明去上学");
  ASSERT_FALSE(f.corrector->long_candidates.empty());
  EXPECT_EQ(f.corrector->long_candidates.back(), (std::vector<std::u16string>{u"王晓明去上学"}));
  // Gains come back for the three substitutions whose first changed
  // character does best, down to a loss of 4 there; a keep of 0 would send
  // the plain correction and leave every substitution unweighed.
  EXPECT_EQ(f.corrector->long_keep, 3);
  EXPECT_EQ(f.corrector->long_floor, -4.0f);
  // A substitution ahead by the model is weighed instead, and this gate
  // takes only corrected texts.
  f.model->logp_of[u"王晓明去上学"] = -3.0f;
  // The substitution now reaches 1 + 2 = 3 against 2. The gate refuses it and the draft is
  // returned; the corrected text is not tried as second best.
  EXPECT_EQ(f.weigh(&gate), kx_draft);
  // A gain the corrector did not score (NaN) drops the substitution.
  f.corrector->candidate_gains = {std::numeric_limits<float>::quiet_NaN()};
  EXPECT_EQ(f.weigh(&gate), u"汪小明去上学");
  // A failed correction keeps the draft.
  f.corrector->long_result = -1;
  TkxTestTrees accept;
  // A gate that accepts everything makes sure that the draft comes back because of the failed
  // correction and not because of a refusal.
  accept.add_leaf(1.0);
  const TkxGbdtTables always = accept.tables();
  EXPECT_EQ(f.weigh(&always), kx_draft);
}

TEST(PageLocalRepair, TheGateSeesThePassAndTheChanges) {
  TWeighFixture f;
  f.corrector->long_corrected = u"汪晓明去上学";
  f.corrector->long_gain = 0.5f;
  f.model->logp_of[u"汪晓明去上学"] = -4.5f;
  // The features are computed directly here, with two alternatives and the second pass given as
  // arguments. The gains of 0.5 each add up to 1 in slot 2, and slot 3 holds the smaller one.
  const auto features =
      repair_gate_features(TkxPassReach(f.e()).page_services(), kx_draft, u"汪晓明去上学", 0.5f, 0.5f, 'c', 2, 2);
  EXPECT_EQ(features[2], 1.0);
  EXPECT_EQ(features[3], 0.5);
  EXPECT_EQ(features[4], 1.0);
  EXPECT_EQ(features[5], 0.0);
  EXPECT_EQ(features[6], 2.0) << "two positions differ";
  EXPECT_EQ(features[7], 1.0) << "in one run";
  EXPECT_EQ(features[8], 6.0);
  EXPECT_EQ(features[9], 2.0);
  EXPECT_EQ(features[22], 1.0);
  TkxTestTrees second_pass_only;
  // Slot 22 is 0 in the first pass and 1 in the second, so the same rewrite is refused and then
  // accepted with nothing else changed.
  second_pass_only.add_split(22, 0.5, -1.0, 1.0);
  const TkxGbdtTables gate = second_pass_only.tables();
  EXPECT_EQ(f.weigh(&gate, 1), kx_draft);
  EXPECT_EQ(f.weigh(&gate, 2), u"汪晓明去上学");
}

TEST(PageLocalRepair, WithoutTheGateACombinedGainOfOneIsEnough) {
  TkxAblationScope ablation("repair_gate");
  struct Case {
    float gain;
    bool accepted;
  };
  // The LM adds 0.5 to each gain: 0.5 gives exactly 1.0 and passes, 0.25 gives 0.75 and fails.
  // These values are exact in binary, so the first case tests the limit itself.
  const Case cases[] = {{0.5f, true}, {0.25f, false}};
  for (const Case& c : cases) {
    TWeighFixture f;
    // Removing the dictionary words leaves no span substitutions, so the corrected text is the one
    // alternative.
    f.provider->m_exact.clear();
    f.corrector->long_corrected = u"汪晓明去上学";
    f.corrector->long_gain = c.gain;
    f.model->logp_of[u"汪晓明去上学"] = -4.5f;  // 0.5 above the draft
    EXPECT_EQ(f.weigh(nullptr), c.accepted ? u"汪晓明去上学" : kx_draft) << c.gain;
  }
}

TEST(PageLocalRepair, WithTheModelTheGateDecidesWhetherTheCorrectedTextTakesTheTop) {
  TkxTestTrees reject;
  reject.add_leaf(-1.0);
  TkxTestTrees accept;
  accept.add_leaf(1.0);
  struct Case {
    const char* note;
    const TkxTestTrees* gate;
    std::vector<std::u16string> page;
  };
  const Case cases[] = {{"refusing", &reject, {kx_draft, u"王晓明去上学"}},
                        {"accepting", &accept, {kx_repaired, kx_draft}}};
  for (const Case& c : cases) {
    TWeighFixture f;
    f.corrector->long_corrected = kx_repaired;
    // The combined gain is 5 + 4 = 9, far above what the plain threshold would ask. The page
    // therefore depends on the gate's verdict and not on the size of the gain.
    f.corrector->long_gain = 5.0f;
    f.model->logp_of[kx_repaired] = -1.0f;
    const TkxGbdtTables gate = c.gate->tables();
    // Goes through the whole repair with the gate passed along. An accepted first pass leads to a
    // second one that starts from the repaired text, and the page must still end with that text on
    // top.
    f.run(6, &gate);
    EXPECT_EQ(f.page_texts(), c.page) << c.note;
    EXPECT_EQ(f.e().local_repair.m_local_repair_text, c.page.front()) << c.note;
    EXPECT_TRUE(f.corrector->repair_drafts.empty()) << "the corrector is asked, not the plain repair";
    EXPECT_FALSE(f.corrector->long_candidates.empty()) << c.note;
  }
}

}  // namespace
}  // namespace kx
