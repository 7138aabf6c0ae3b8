/*
 * Checks which candidates count as protected and how the list and page passes treat them. The
 * fixture puts the typed text into the engine state, looks up its normalised key and prepares the
 * frame, so a test only adds rows, dictionary entries or page contents before calling one
 * function. Some tests fill the frame's exact entries by hand instead of collecting them, which
 * keeps the function under test apart from the lookup. Source indices and segment paths serve as
 * markers of which of several equal texts survived.
 */
#include "engine/page/kx_page_protection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_rows.h"

namespace kx {
namespace {

struct TProtectionFixture : testing::TkxScoringFixture {
  // The typed text is stored as it is, apostrophes included, because the apostrophe tests read the
  // display text; the lookup gets the normalised key.
  TProtectionFixture(const std::u16string& typed, std::int32_t syllables) {
    e().settings.m_config.debug_mode = false;
    e().composition.m_composition_text = typed;
    e().composition.m_composition_display_text = typed;
    lookup(normalize_lookup_key(typed), syllables);
    // Fills the frame from the state, so the composition and the lookup have to be set before it.
    prepare_display_query(TkxPassReach(e()).ranking_services(), frame);
  }
  void row(const TkxCandidate& c, const std::u16string& path = {}) { testing::add_list_row(e(), c, path); }
  // Registers the candidate both as an exact result of the key and as a base entry, so the two
  // kinds of provider query agree.
  void exact(const std::u16string& key, const TkxCandidate& c) {
    provider->m_exact[key].push_back(c);
    provider->m_base_entries.insert(join_key({key, c.text}));
  }
  TkxPageFrame frame;
};

TEST(PageProtection, ExactFullEntriesComeFirstAfterTheProtectedOnes) {
  TProtectionFixture f(u"nihao", 2);
  f.exact(u"nihao", weighted_rule(u"你好", 900));
  f.exact(u"nihao", weighted_rule(u"拟好", 500));
  f.exact(u"nihao", weighted_rule(u"nihao", 400));  // a Latin word is never collected
  f.exact(u"nihao", weighted_rule(u"你", 300));     // nor one that is not full-length
  f.row(rule_candidate(u"泥号", 800), u"p0");
  f.row(rule_candidate(u"拟好", 700), u"p1");
  f.row(rule_candidate(u"拟好", 650), u"p2");
  // Shares no complete text with the exact entries: its comment hao makes it a partial, so it
  // stays among the rest.
  f.row(rule_candidate(u"拟", 600, u"hao"), u"p3");
  front_load_exact_full_candidates(TkxPassReach(f.e()).page_services(), f.frame);
  // The protected 拟好 once (with its path), the exact 你好 not yet there, then
  // the rest in order with the partial of the same text among them.
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates),
            (std::vector<std::u16string>{u"拟好", u"你好", u"泥号", u"拟"}));
  // 拟好 keeps p1, the path of its first row, and p2 goes with the repeated row. 你好 came from the
  // lookup and not from a row, so its path is empty.
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths, (TkxStringArray{u"p1", u"", u"p0", u"p3"}));
  EXPECT_EQ(candidate_texts(f.frame.exact_full_candidates), (std::vector<std::u16string>{u"你好", u"拟好"}));
}

// With nothing collected the pass returns before it rebuilds the list, so 号 stays ahead of 好 even
// though 好 is an exact entry of the key.
TEST(PageProtection, AOneSyllableKeyCollectsNothing) {
  TProtectionFixture f(u"hao", 1);
  f.exact(u"hao", weighted_rule(u"好", 900));
  f.row(rule_candidate(u"号", 800));
  f.row(rule_candidate(u"好", 700));
  front_load_exact_full_candidates(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"号", u"好"}));
}

TEST(PageProtection, WhatIsProtected) {
  struct Case {
    const char* note;
    TkxCandidate candidate;
    bool literal_user_fast;
    bool fuzzy;
    bool is_protected;
  };
  // The three fuzzy candidates share text and cost and differ only in their source and dictionary
  // weight, so those alone decide the outcome.
  TkxCandidate fuzzy_user = user_candidate(u"泥号", 100);
  fuzzy_user.fuzzy_cost = 2;
  TkxCandidate fuzzy_weighted = weighted_rule(u"泥号", 100);
  fuzzy_weighted.fuzzy_cost = 2;
  TkxCandidate fuzzy_plain = rule_candidate(u"泥号", 100);
  fuzzy_plain.fuzzy_cost = 2;
  const Case cases[] = {
      {"an exact full text", rule_candidate(u"你好", 1), false, false, true},
      {"its partial", rule_candidate(u"你好", 1, u"a"), false, false, false},
      {"a literal user word", user_candidate(u"泥嚎", 1), true, false, true},
      {"a user word of another lookup", user_candidate(u"泥嚎", 1), false, false, false},
      {"a fuzzy user word", fuzzy_user, false, true, true},
      {"a fuzzy weighted word", fuzzy_weighted, false, true, true},
      {"a fuzzy rule word", fuzzy_plain, false, true, false},
      {"a fuzzy user word without rules", fuzzy_user, false, false, false},
  };
  for (const Case& c : cases) {
    TProtectionFixture f(u"nihao", 2);
    // Set by hand, so 你好 is the only exact text in each case.
    f.frame.exact_full_candidates = {weighted_rule(u"你好", 900)};
    // 泥嚎 is a user entry in each case; what separates the two literal cases is the lookup flag.
    f.provider->m_user_entries.insert(join_key({u"nihao", u"泥嚎"}));
    f.e().last_lookup.m_last_lookup_literal_user_fast = c.literal_user_fast;
    f.e().settings.m_config.fuzzy_pinyin_enabled = c.fuzzy;
    f.e().settings.m_config.fuzzy_pinyin_rules.bits = c.fuzzy ? 1 : 0;
    EXPECT_EQ(is_protected_page_candidate(TkxPassReach(f.e()).page_services(), f.frame, c.candidate), c.is_protected)
        << c.note;
  }
}

TEST(PageProtection, BackedApostropheHeadPartials) {
  struct Case {
    const char* note;
    std::u16string typed;
    TkxCandidate candidate;
    bool entry;     // 西安 is a base entry of xian
    bool readings;  // 西 reads xi, 安 reads an
    bool backed;
  };
  // For xi'an'shi the comment shi leaves two pieces to the head, so 西 alone is too short even with
  // an entry and readings present. The two-piece and the apostrophe-free cases have both kinds of
  // backing as well and still fail, which shows that the shape is tested before the evidence.
  const Case cases[] = {
      {"an entry of the head", u"xi'an'shi", rule_candidate(u"西安", 1, u"shi"), true, false, true},
      {"characters reading their pieces", u"xi'an'shi", rule_candidate(u"西安", 1, u"shi"), false, true, true},
      {"neither", u"xi'an'shi", rule_candidate(u"西安", 1, u"shi"), false, false, false},
      {"a head of another length", u"xi'an'shi", rule_candidate(u"西", 1, u"shi"), true, true, false},
      {"two pieces", u"xi'an", rule_candidate(u"西", 1, u"an"), true, true, false},
      {"no apostrophe", u"xianshi", rule_candidate(u"西安", 1, u"shi"), true, true, false},
  };
  for (const Case& c : cases) {
    // The count of 3 has no bearing on the two-piece case: the tested function counts the typed
    // pieces itself and does not read the frame.
    TProtectionFixture f(c.typed, 3);
    if (c.entry) f.provider->m_base_entries.insert(join_key({u"xian", u"西安"}));
    if (c.readings) {
      f.provider->m_char_readings.insert(join_key({u"xi", u"西"}));
      f.provider->m_char_readings.insert(join_key({u"an", u"安"}));
    }
    EXPECT_EQ(is_backed_apostrophe_head_partial(TkxPassReach(f.e()).page_services(), f.frame, c.candidate), c.backed)
        << c.note;
  }
}

TEST(PageProtection, ThePageCandidateIsCleanedUp) {
  TProtectionFixture f(u"nihao", 2);
  TkxCandidate letters = rule_candidate(u"你hao", 1);
  // Starts from another kind so that the reset to the default one can be seen.
  letters.display_kind = cdk_lm_compound;
  normalize_page_candidate(TkxPassReach(f.e()).page_services(), f.frame, letters);
  EXPECT_EQ(letters.text, u"你");
  EXPECT_EQ(letters.comment, u"hao");
  EXPECT_EQ(letters.display_kind, cdk_default);
  // A text of Latin letters alone has no head to split off and stays whole.
  TkxCandidate latin = rule_candidate(u"nihao", 1);
  normalize_page_candidate(TkxPassReach(f.e()).page_services(), f.frame, latin);
  EXPECT_EQ(latin.text, u"nihao");
  EXPECT_TRUE(latin.comment.empty());
}

TEST(PageProtection, TheDedupeKeepsCompletesAndPartialsApart) {
  TProtectionFixture f(u"nihao", 2);
  // Entry 2 repeats entry 1 once A' is normalised to a, and entry 3 repeats entry 0 once its
  // leading blank is ignored. The two entries without text are both kept.
  f.frame.page = {rule_candidate(u"你好", 1),  rule_candidate(u"你好", 1, u"a"), rule_candidate(u"你好", 1, u"A'"),
                  rule_candidate(u" 你好", 1), rule_candidate(u"", 1),           rule_candidate(u"", 1),
                  rule_candidate(u"拟好", 1)};
  f.frame.page_sources = {0, 1, 2, 3, 4, 5, 6};
  dedupe_page_candidates(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, 1, 4, 5, 6}));
  EXPECT_EQ(candidate_comments(f.frame.page), (std::vector<std::u16string>{u"", u"a", u"", u"", u""}));
}

TEST(PageProtection, UnsupportedEntriesLeaveThePageButProtectedOnesStay) {
  TProtectionFixture f(u"womenhao", 3);
  f.frame.exact_full_candidates = {weighted_rule(u"我们好", 900)};
  // The key has three syllables. 我们 with menhao would cover 2 + 2 = 4 and is overlong, while 我们
  // with hao covers 2 + 1 = 3 and fits. 我们好 stays as an exact text, and 沃们好 has no such backing.
  f.frame.page = {rule_candidate(u"我们好", 1), rule_candidate(u"沃们好", 1), rule_candidate(u"我们", 1, u"menhao"),
                  rule_candidate(u"我们", 1, u"hao")};
  f.frame.page_sources = {0, 1, 2, 3};
  drop_unsupported_page_candidates(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, 3}));
  EXPECT_EQ(candidate_texts(f.frame.page), (std::vector<std::u16string>{u"我们好", u"我们"}));
}

}  // namespace
}  // namespace kx
