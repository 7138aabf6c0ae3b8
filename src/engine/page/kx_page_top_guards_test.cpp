/*
 * Exercises the guards on the key nihao, and the four-character promotion on yixinyiyi. The guard
 * tests record state in the frame, disturb the list or page by hand in place of a ranking pass,
 * then restore and compare texts together with their paths or sources. Frames are filled by
 * prepare_display_query and then adjusted field by field where a case needs other values.
 */
#include "engine/page/kx_page_top_guards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_rows.h"

namespace kx {
namespace {

// The key nihao, whose lookup recorded 你好 as its two-single pair text.
struct TGuardFixture : testing::TkxScoringFixture {
  // The recorded pair query and text make 你好 pass as a pair text, although this fixture adds no
  // exact entry for it.
  TGuardFixture() {
    e().settings.m_config.debug_mode = false;
    e().composition.m_composition_text = u"nihao";
    lookup(u"nihao", 2);
    e().short_query.m_short_two_single_pair_query = u"nihao";
    e().short_query.m_short_two_single_pair_texts = {u"你好"};
    prepare_display_query(TkxPassReach(e()).ranking_services(), frame);
  }
  // Gives each row the path "p:" plus its text, so a path that lost its candidate shows up in a
  // comparison.
  void rows(std::initializer_list<const char16_t*> texts) {
    for (const char16_t* t : texts) testing::add_list_row(e(), rule_candidate(t, 100), std::u16string(u"p:") + t);
  }
  TkxPageFrame frame;
};

TEST(PageTopGuards, TheProtectedPairTopComesBackInTheList) {
  struct Case {
    const char* note;
    std::int32_t page_index;
    void (*between)(TkxEngineState&);
    std::vector<std::u16string> list;
    std::u16string top_path;
  };
  // After the swap, row 1 is rotated back to 0; the erased row is inserted again from the frame's
  // copy; on page index 1 nothing was remembered, so the swap stays.
  const Case cases[] = {
      {"moved down",
       0,
       [](TkxEngineState& e) {
         std::swap(e.candidates.m_candidates[0], e.candidates.m_candidates[1]);
         std::swap(e.segment_paths.m_candidate_segment_paths[0], e.segment_paths.m_candidate_segment_paths[1]);
       },
       {u"你好", u"拟好", u"泥好"},
       u"p:你好"},
      {"removed",
       0,
       [](TkxEngineState& e) {
         e.candidates.m_candidates.erase(e.candidates.m_candidates.begin());
         e.segment_paths.m_candidate_segment_paths.erase(e.segment_paths.m_candidate_segment_paths.begin());
       },
       {u"你好", u"拟好", u"泥好"},
       u"p:你好"},
      {"a later page",
       1,
       [](TkxEngineState& e) { std::swap(e.candidates.m_candidates[0], e.candidates.m_candidates[1]); },
       {u"拟好", u"你好", u"泥好"},
       u"p:你好"},
  };
  for (const Case& c : cases) {
    TGuardFixture f;
    f.rows({u"你好", u"拟好", u"泥好"});
    f.e().paging.m_page_index = c.page_index;
    remember_protected_pair_top(TkxPassReach(f.e()).page_services(), f.frame);
    c.between(f.e());
    restore_protected_pair_top(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), c.list) << c.note;
    EXPECT_EQ(f.e().candidates.m_candidates.size(), f.e().segment_paths.m_candidate_segment_paths.size()) << c.note;
    // The later-page case swaps candidates without their paths and restores nothing, so the path
    // and display checks don't fit it.
    if (c.page_index != 0) continue;
    EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths[0], c.top_path) << c.note;
    EXPECT_EQ(f.e().candidates.m_candidates[0].display_kind, cdk_lm_compound) << c.note;
  }
}

// 你好 is missing from the page but still at row 0 of the list, so its source comes back as 0. With
// page size 2, 泥好 falls off and the sources are {0, 1}; with 9 they become {0, 1, 2}.
TEST(PageTopGuards, TheProtectedPairTopComesBackOnThePage) {
  struct Case {
    const char* note;
    std::int32_t page_size;
    std::vector<std::u16string> page;
    TkxIntArray sources;
  };
  // The page lost 你好 (row 0); a full page drops its last entry for it, a
  // short one grows.
  const Case cases[] = {
      {"a full page", 2, {u"你好", u"拟好"}, {0, 1}},
      {"a short page", 9, {u"你好", u"拟好", u"泥好"}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    TGuardFixture f;
    f.rows({u"你好", u"拟好", u"泥好"});
    remember_protected_pair_top(TkxPassReach(f.e()).page_services(), f.frame);
    f.frame.page_size = c.page_size;
    f.frame.page = {rule_candidate(u"拟好", 1), rule_candidate(u"泥好", 1)};
    f.frame.page_sources = {1, 2};
    restore_protected_pair_top_on_page(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(candidate_texts(f.frame.page), c.page) << c.note;
    EXPECT_EQ(f.frame.page_sources, c.sources) << c.note;
    EXPECT_EQ(f.frame.page[0].display_kind, cdk_lm_compound) << c.note;
  }
}

TEST(PageTopGuards, ShortExactTextsKeepTheirOrder) {
  TGuardFixture f;
  f.frame.short_exact = true;
  f.provider->m_exact[u"nihao"] = {weighted_rule(u"拟好", 500), weighted_rule(u"泥好", 400)};
  // 你 is one character against two syllables, so it isn't collected. 你好 has no exact entry but
  // counts as the pair text.
  f.rows({u"拟好", u"你", u"泥好", u"你好"});
  collect_short_exact_complete_texts(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.frame.short_exact_complete_texts, (TkxStringArray{u"拟好", u"泥好", u"你好"}));
  // A pass reverses them; they take their slots 0, 2 and 3 back in order.
  std::swap(f.e().candidates.m_candidates[0], f.e().candidates.m_candidates[3]);
  std::swap(f.e().segment_paths.m_candidate_segment_paths[0], f.e().segment_paths.m_candidate_segment_paths[3]);
  // Before this call the list reads 你好, 你, 泥好, 拟好, so the recorded texts are found at rows 3, 2
  // and 0.
  restore_short_exact_complete_order(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates),
            (std::vector<std::u16string>{u"拟好", u"你", u"泥好", u"你好"}));
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths[0], u"p:拟好");
  // One text alone is not reordered.
  f.frame.short_exact_complete_texts = {u"你好"};
  // Brings 你好 to the top; with fewer than two recorded texts the restore returns at once and
  // leaves it there.
  std::swap(f.e().candidates.m_candidates[0], f.e().candidates.m_candidates[3]);
  restore_short_exact_complete_order(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.e().candidates.m_candidates[0].text, u"你好");
}

TEST(PageTopGuards, TheFourCharacterPairEvidenceTop) {
  struct Case {
    const char* note;
    std::int32_t evidence;
    bool exact;       // the key has exact entries (both words)
    bool user_exact;  // one of them from the user
    std::u16string top;
  };
  // The 1000 threshold applies only with exact entries, so 10 is enough without them. A user entry
  // stops the promotion even at 5000.
  const Case cases[] = {
      {"no exact entries", 10, false, false, u"一心一意"},
      {"exact entries and evidence of 1000", 1000, true, false, u"一心一意"},
      {"exact entries and evidence of 999", 999, true, false, u"一新一意"},
      {"a user exact entry", 5000, true, true, u"一新一意"},
  };
  for (const Case& c : cases) {
    TGuardFixture f;
    f.lookup(u"yixinyiyi", 4);
    f.e().composition.m_composition_text = u"yixinyiyi";
    prepare_display_query(TkxPassReach(f.e()).ranking_services(), f.frame);
    f.frame.syllable_count = 4;
    // 一新一意 leads the page and has the higher score, 900 to 800, so a change of top can only come
    // from pair evidence.
    f.frame.page = {rule_candidate(u"一新一意", 900), rule_candidate(u"一心一意", 800)};
    f.frame.page_sources = {0, 1};
    if (c.exact)
      f.provider->m_exact[u"yixinyiyi"] = {
          c.user_exact ? user_candidate(u"一新一意", 900) : weighted_rule(u"一新一意", 900),
          weighted_rule(u"一心一意", 800)};
    // The lookup's pair evidence of the two words, as its cache keeps it.
    f.e().lookup_caches.m_lookup_display_feature_cache[u"S42E\u0001yixinyiyi\u0001一心一意"] = c.evidence;
    // The leading word's evidence of 5 is below each case's value for 一心一意, so the latter is the
    // best one wherever evidence is compared.
    f.e().lookup_caches.m_lookup_display_feature_cache[u"S42E\u0001yixinyiyi\u0001一新一意"] = 5;
    promote_pair_evidence_four_char_top(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.frame.page[0].text, c.top) << c.note;
  }
}

}  // namespace
}  // namespace kx
