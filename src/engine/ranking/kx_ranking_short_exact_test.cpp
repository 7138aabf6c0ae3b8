/*
 * Checks the short-query exact ranking through a fixture holding an engine and a dictionary
 * provider. A test loads entries, f.query sets the key with its starting rows and paths, and one
 * call of apply_short_query_exact_display_ranking either rewrites the list and returns true or
 * declines with false. The checks then read texts, scores and paths back from the same fixture.
 * Looped cases build a fresh fixture, so entries of one case don't reach the next.
 */
#include "engine/ranking/kx_ranking_short_exact.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

// The pair comes from the key alone: no dictionary entry is loaded, yet the one row left carries
// the fixed weight as both score and dict_weight. For dema the variant picks 吗 or 嗎 at the same
// 860.
TEST(DisplayShortExact, ClosedParticlePairsTakeTheirFixedTextAndWeight) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxDictionaryVariant variant;
    std::u16string text;
    std::int32_t weight;
  };
  const Case cases[] = {
      {"dele", u"dele", dv_simplified, u"的了", 240},
      {"dema, simplified", u"dema", dv_simplified, u"的吗", 860},
      {"dema, traditional", u"dema", dv_traditional, u"的嗎", 860},
      {"letter case does not matter", u"DeHao", dv_simplified, u"得好", 760},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.e().settings.m_config.dictionary_variant = c.variant;
    // A stray rule sentence the evidence does not back leaves the list.
    f.query(c.key, {rule_candidate(u"德乐", 900)});
    ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame)) << c.note;
    ASSERT_EQ(f.texts(), (std::vector<std::u16string>{c.text})) << c.note;
    const TkxCandidate& top = f.e().candidates.m_candidates.front();
    EXPECT_EQ(top.score, c.weight) << c.note;
    EXPECT_TRUE(top.has_dict_weight) << c.note;
    EXPECT_EQ(top.dict_weight, c.weight) << c.note;
    EXPECT_EQ(top.source, cs_rule) << c.note;
    EXPECT_EQ(f.paths().size(), 1u) << c.note;
  }
  TkxDisplayFixture f(false);
  TkxCandidate out;
  f.query(u"dela");
  EXPECT_FALSE(closed_particle_pair_candidate(TkxPassReach(f.e()).ranking_services(), f.frame, out));
  f.query(u"dele'");  // typed with an apostrophe
  EXPECT_FALSE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame));
}

// A refusal has to be complete: false comes back and neither rows nor paths have moved, even with
// strong exact evidence loaded.
TEST(DisplayShortExact, ApostrophesLongKeysAndPendingConfirmationsLeaveTheListAlone) {
  struct Case {
    const char* note;
    std::u16string composition, last_key, normalized_from;
  };
  const Case cases[] = {
      {"an apostrophe in the composition", u"de'le", u"dele", u""},
      {"an apostrophe in the lookup key", u"dele", u"de'le", u""},
      {"an apostrophe in the typed key the lookup repaired", u"dele", u"dele", u"de'el"},
      {"seven syllables", u"woxihuanchifanshuijiao", u"", u""},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    const TkxCandidateList list = {rule_candidate(u"甲", 1), rule_candidate(u"乙", 2, u"le")};
    f.query(c.composition, list, {u"p0"});
    if (!c.last_key.empty()) f.e().last_lookup.m_last_lookup_key = c.last_key;
    f.e().last_lookup.m_last_lookup_normalized_from = c.normalized_from;
    // Loaded after f.query because the map is indexed by the frame's query key. With a 900 entry
    // in place, the refusal can't be put down to missing evidence.
    f.p().m_exact[f.frame.query_key] = {weighted_rule(u"的了", 900)};
    EXPECT_FALSE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame)) << c.note;
    EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"甲", u"乙"})) << c.note;
    EXPECT_EQ(f.paths(), (TkxStringArray{u"p0"})) << c.note;
  }
}

// The twelve characters are those listed for ni, the first syllable of nihao. With 11 of them the
// same key, word and confirmed text are refused.
TEST(DisplayShortExact, APendingConfirmationAllowsATwoSyllableKeyWithTwelveSingleCharacters) {
  for (int singles : {11, 12}) {
    TkxDisplayFixture f(false);
    TkxCandidateList entries;
    // Consecutive code points give distinct texts, so the number of entries is also the number of
    // different characters.
    for (int i = 0; i < singles; ++i) entries.push_back(rule_candidate(std::u16string(1, char16_t(u'一' + i)), 100));
    f.p().m_exact[u"ni"] = entries;
    f.p().m_exact[u"nihao"] = {weighted_rule(u"你好", 900)};
    f.base(u"nihao", {u"你好"});
    f.e().confirmed.m_confirmed_text = u"我";
    f.query(u"nihao", {rule_candidate(u"你好", 1)});
    EXPECT_EQ(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame), singles == 12)
        << singles;
  }
}

// The word has weight 900 and a base entry in both runs, so the user entry is the sole difference
// between refusal and ranking.
TEST(DisplayShortExact, SixSyllablesNeedAUserExactWord) {
  for (bool user : {false, true}) {
    TkxDisplayFixture f(false);
    const std::u16string key = u"woxihuanchifan";  // wo xi huan chi fan: five; add a sixth
    const std::u16string six = key + u"le";
    f.p().m_exact[six] = {weighted_rule(u"我喜欢吃饭了", 900)};
    f.base(six, {u"我喜欢吃饭了"});
    if (user) f.user(six, {u"我喜欢吃饭了"});
    f.query(six, {rule_candidate(u"我洗换吃饭了", 1)});
    // Pins the parse at six syllables; with another count the result below would say nothing about
    // this limit.
    ASSERT_EQ(f.frame.syllable_count, 6);
    EXPECT_EQ(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame), user) << user;
    if (user) {
      EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我喜欢吃饭了"}));
    }
  }
}

TEST(DisplayShortExact, OnlyTrustedExactEntriesAreCollected) {
  // A rule entry of 159 without other backing is no evidence; 160 is.
  for (std::int32_t weight : {159, 160}) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", weight)};
    f.query(u"shiyan", {rule_candidate(u"试验", 1, u"")});
    const bool applied = apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(applied, weight == 160) << weight;
    if (applied) {
      EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"实验"}));
    }
  }
  // Two entries of one text keep the higher weight, equal weights the first.
  TkxDisplayFixture f(false);
  // Equal in text and weight, these two differ by score, 1 and 2, which shows below which one was
  // kept.
  TkxCandidate first = weighted_rule(u"实验", 500, 1);
  TkxCandidate second = weighted_rule(u"实验", 500, 2);
  // One text arrives with weights 300, 500, 500: the first 500 replaces the 300, and the second
  // doesn't replace its equal.
  f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 300), first, second, weighted_rule(u"试验", 400)};
  f.base(u"shiyan", {u"实验", u"试验"});
  f.query(u"shiyan");
  ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame));
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"实验", u"试验"}));
  EXPECT_EQ(f.e().candidates.m_candidates[0].score, 1);
}

// Paths must travel with their rows. When the repeated 实验 goes, 试验 moves from index 2 to 1, where
// a path taken by index would be the one of the removed row.
TEST(DisplayShortExact, FuzzyEntriesMergeBehindTheListAndEveryRowKeepsItsPath) {
  TkxDisplayFixture f(false);
  f.e().settings.m_config.fuzzy_pinyin_enabled = true;
  f.e().settings.m_config.fuzzy_pinyin_rules.bits = 1;
  f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 700), weighted_rule(u"试验", 600)};
  f.base(u"shiyan", {u"实验", u"试验"});
  TkxCandidate fuzzy = weighted_rule(u"四眼", 500);
  fuzzy.fuzzy_cost = 2;
  f.p().m_fuzzy[u"shiyan"] = {fuzzy};
  // The repeated row goes in the merge; the row after it keeps its own path.
  f.query(u"shiyan", {weighted_rule(u"实验", 700), weighted_rule(u"实验", 700), weighted_rule(u"试验", 600)},
          {u"实\u0003验", u"repeat", u"试\u0003验"});
  ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame));
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"实验", u"试验", u"四眼"}));
  EXPECT_EQ(f.paths(), (TkxStringArray{u"实\u0003验", u"试\u0003验", u""}));
}

// Two completions and 100 partials make 102 rows, cut to 90. The partials share text and comment
// and differ just in score, 100 down to 1, so a score of 100 at row 2 shows that they start right
// behind the completions.
TEST(DisplayShortExact, PredictedPrefixKeepsNinetyItemsWithTheCompletionWords) {
  TkxDisplayFixture f(false);
  TkxCandidateList list;
  for (int i = 0; i < 100; ++i) list.push_back(rule_candidate(u"你", 100 - i, u"h"));
  f.p().m_prefix[u"nih"] = {weighted_rule(u"你好", 900), weighted_rule(u"你还", 800)};
  f.query(u"nih", list);
  ASSERT_EQ(f.frame.syllable_count, 2);
  ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame));
  EXPECT_TRUE(f.frame.predicted_prefix);
  ASSERT_EQ(f.e().candidates.m_candidates.size(), 90u);
  EXPECT_EQ(f.texts()[0], u"你好");
  EXPECT_EQ(f.texts()[1], u"你还");
  EXPECT_EQ(f.e().candidates.m_candidates[2].score, 100);  // the partials follow in their order
  EXPECT_EQ(f.p().m_prefix_calls, 1u);                     // loaded once for the call
}

TEST(DisplayShortExact, DebugModeWritesOneNotePerStepAndTheSummary) {
  // The manual clock isn't advanced, so the figure in each step note is 0 and the whole string can
  // be compared.
  TkxManualClock clock(1000);
  set_current_clock(&clock);
  TkxDisplayFixture f(true);
  f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 700)};
  f.base(u"shiyan", {u"实验"});
  f.query(u"shiyan");
  f.e().last_lookup.m_last_lookup_debug_extra.clear();
  ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame));
  EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra,
            u"se_closed=0 se_exact=0 se_pred=0 se_tail=0 se_collect=0 se_append=0 se_rank=0 se_sort=0 "
            u"se_nocontext=0 se_document=0 se_contextpair=0 se_visible=0 seranktop=实验/1/1/0 shortexact=1");
  // The current clock is shared state and points at a local of this test, so it is reset before
  // the test goes on.
  set_current_clock(nullptr);

  TkxDisplayFixture quiet(false);
  quiet.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 700)};
  quiet.base(u"shiyan", {u"实验"});
  quiet.query(u"shiyan");
  // The marker shows that with debug off the notes are neither extended nor cleared.
  quiet.e().last_lookup.m_last_lookup_debug_extra = u"x=1";
  ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(quiet.e()).ranking_services(), quiet.frame));
  EXPECT_EQ(quiet.e().last_lookup.m_last_lookup_debug_extra, u"x=1");
}

}  // namespace
}  // namespace kx
