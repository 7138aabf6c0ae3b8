/*
 * Tests which rows reach a page, and where the window of a later page starts. The fixture sets up
 * an engine whose composition and lookup are one key, puts a hand-made candidate list in place,
 * and fills pages through fill_page_window. Some tests compare the texts and source rows of a
 * filled page; others call admit_page_candidate or the reduplication functions directly, so that a
 * single rule answers. One frame serves all calls on a fixture, so a fill replaces what the
 * previous one left in it.
 */
#include "engine/page/kx_page_admission.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/kx_page_window.h"

namespace kx {
namespace {

// An engine whose composition and lookup are the key, with a list of rows.
struct TPageFixture : testing::TkxScoringFixture {
  // The rows go in after the lookup, so they replace whatever list the engine holds by then. The
  // display query is prepared last, when key and lookup are both in place.
  TPageFixture(const std::u16string& key, std::int32_t syllables, TkxCandidateList rows = {}) {
    e().settings.m_config.debug_mode = false;
    e().composition.m_composition_text = key;
    lookup(key, syllables);
    e().candidates.m_candidates = std::move(rows);
    frame.page_size = 9;
    prepare_display_query(TkxPassReach(e()).ranking_services(), frame);
  }
  // The page index stays set on the engine afterwards. front_load_reduplicated_candidates reads it
  // from there, so it has to follow a fill of page 0.
  std::vector<std::u16string> fill(std::int32_t page_index, std::int32_t page_size = 9) {
    e().paging.m_page_index = page_index;
    frame.page_size = page_size;
    fill_page_window(TkxPassReach(e()).page_services(), frame);
    return candidate_texts(frame.page);
  }
  TkxPageFrame frame;
};

TEST(PageAdmission, ReduplicatedWordsOfRepeatedInitialKeys) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate candidate;
    bool reduplicated;
  };
  // The cases vary one condition at a time where they can. 哈哈哈哈 under hhhh is complete, weighted,
  // all equal and of the right length, so only the key itself can refuse it. 哈哈 without a weight
  // fails although the same text with one passes.
  const Case cases[] = {
      {"a dictionary word", u"hh", weighted_rule(u"哈哈", 500), true},
      {"a user word", u"hh", user_candidate(u"呵呵", 100), true},
      {"another doubled character", u"hh", weighted_rule(u"好好", 500), true},
      {"not the same character", u"hh", weighted_rule(u"欢呼", 500), false},
      {"three equal", u"hhh", weighted_rule(u"哈哈哈", 500), true},
      {"the ABB form", u"hhh", weighted_rule(u"乐呵呵", 500), true},
      {"the AAB form", u"hhh", weighted_rule(u"哈哈笑", 500), false},
      {"a vowel in the key", u"hha", weighted_rule(u"哈哈啊", 500), false},
      {"four letters", u"hhhh", weighted_rule(u"哈哈哈哈", 500), false},
      {"a partial", u"hh", weighted_rule(u"哈哈", 500, 100, u"h"), false},
      {"a rule word without weight", u"hh", rule_candidate(u"哈哈", 500), false},
      {"fewer characters than letters", u"hhh", weighted_rule(u"哈哈", 500), false},
  };
  for (const Case& c : cases) {
    TPageFixture f(c.key, 2);
    EXPECT_EQ(is_reduplicated_candidate(TkxPassReach(f.e()).page_services(), f.frame, c.candidate), c.reduplicated)
        << c.note;
  }
}

TEST(PageAdmission, TheFirstPageOfARepeatedInitialKeyStartsWithItsReduplicatedWords) {
  // 哈哈 and 呵呵 stand beyond the first page; the page size is 3, and the
  // front may hold up to nine entries.
  TkxCandidateList rows;
  const char16_t* const texts[] = {u"甲好", u"乙好", u"丙好", u"丁好", u"戊好",
                                   u"己好", u"庚好", u"辛好", u"壬好", u"癸好"};
  // Scores fall from 900 to 891, and the two reduplicated words follow as rows 10 and 11, past the
  // first nine.
  for (int i = 0; i < 10; ++i) rows.push_back(rule_candidate(texts[i], 900 - i));
  rows.push_back(weighted_rule(u"哈哈", 300));
  rows.push_back(user_candidate(u"呵呵", 200));
  TPageFixture f(u"hh", 2, rows);
  f.fill(0, 3);
  // The page holds rows 0, 1 and 2 before this call. Rows 10 and 11 go in front of them, giving
  // five entries, since the limit here is nine and not the page size of 3.
  front_load_reduplicated_candidates(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(candidate_texts(f.frame.page), (std::vector<std::u16string>{u"哈哈", u"呵呵", u"甲好", u"乙好", u"丙好"}));
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{10, 11, 0, 1, 2}));

  // Page 1 refuses them and starts two rows early: the two were shown.
  EXPECT_EQ(count_reduplicated_beyond_first_page(TkxPassReach(f.e()).page_services(), f.frame), 2);
  // Page 1 would start at row 3; moved back by 2 it starts at row 1, so 乙好 and 丙好 appear again
  // behind the front-loaded first page.
  EXPECT_EQ(f.fill(1, 3), (std::vector<std::u16string>{u"乙好", u"丙好", u"丁好"}));
  EXPECT_EQ(f.frame.page_shift, 2);
  EXPECT_EQ(f.frame.window_start, 1);
  // A later page that reaches them skips them.
  EXPECT_EQ(f.fill(3, 3), (std::vector<std::u16string>{u"辛好", u"壬好", u"癸好"}));
}

TEST(PageAdmission, TheWindowOfALaterPage) {
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t page_index;
    std::int32_t first_row;  // -1: an empty page
  };
  // 20 rows at size 9: page 1 starts at 9, page 2 at 18, page 3 is empty.
  const Case cases[] = {
      {"page 1", u"nihao", 1, 9},
      {"page 2", u"nihao", 2, 18},
      {"past the end", u"nihao", 3, -1},
      // The shift past the start: 9 reduplicated words beyond the first nine
      // move page 1 back by 9 to row 0.
      {"a shift to the start", u"hh", 1, 0},
  };
  for (const Case& c : cases) {
    TkxCandidateList rows;
    // For hh the rows 9 to 19 are eleven different doubled characters with a weight. The count
    // stops at nine, so page 1 moves from row 9 to row 0 and no further.
    for (int i = 0; i < 20; ++i) {
      const std::u16string text = std::u16string(1, char16_t(u'一' + i)) + u"个";
      rows.push_back(c.key == u"hh" && i >= 9 ? weighted_rule(std::u16string(2, char16_t(u'哈' + i)), 100)
                                              : rule_candidate(text, 100 - i));
    }
    TPageFixture f(c.key, 2, rows);
    f.fill(c.page_index);
    // An empty page has no first source to compare, so this case ends here.
    if (c.first_row < 0) {
      EXPECT_TRUE(f.frame.page.empty()) << c.note;
      continue;
    }
    // Stops the test before element 0 of an empty vector would be read.
    ASSERT_FALSE(f.frame.page_sources.empty()) << c.note;
    EXPECT_EQ(f.frame.page_sources[0], c.first_row) << c.note;
    EXPECT_EQ(f.frame.page.size(), f.frame.page_sources.size()) << c.note;
  }
}

TEST(PageAdmission, ThePageTakesEachTextOnceAndNoBlankRow) {
  // Texts that differ in ASCII case or blanks take one slot; a row without
  // text (blank or empty) never reaches the page; a short page stays short.
  TPageFixture f(u"nihao", 2,
                 {rule_candidate(u"Nihao", 900), rule_candidate(u"你好", 800), rule_candidate(u"  ", 700),
                  rule_candidate(u" nihao ", 600), rule_candidate(u"", 500), rule_candidate(u"你好 ", 400),
                  rule_candidate(u"拟好", 300)});
  // Row 3 repeats Nihao apart from case and blanks, row 5 repeats 你好 apart from a blank, and rows
  // 2 and 4 have no text. That leaves rows 0, 1 and 6.
  EXPECT_EQ(f.fill(0), (std::vector<std::u16string>{u"Nihao", u"你好", u"拟好"}));
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, 1, 6}));
  TkxCandidate out;
  // Asked directly, the blank row 2 and the empty row 4 are refused by admission itself, apart
  // from what the page fill drops as a repeat.
  EXPECT_FALSE(admit_page_candidate(TkxPassReach(f.e()).page_services(), f.frame, 2, false, out));
  EXPECT_FALSE(admit_page_candidate(TkxPassReach(f.e()).page_services(), f.frame, 4, false, out));
}

TEST(PageAdmission, AOneSyllableKeyShowsAPartialThatIsAlsoACompleteOnce) {
  // 好 stands twice, as a partial with the best score and as a complete in the last row. The page
  // keeps one 好, behind 号 and without a comment, so the higher score of the partial wins it no
  // place.
  TPageFixture f(u"hao", 1, {rule_candidate(u"好", 900, u"a"), rule_candidate(u"号", 800), rule_candidate(u"好", 700)});
  EXPECT_EQ(f.fill(0), (std::vector<std::u16string>{u"号", u"好"}));
  EXPECT_EQ(candidate_texts(f.frame.page), (std::vector<std::u16string>{u"号", u"好"}));
  EXPECT_TRUE(f.frame.page[1].comment.empty());
}

TEST(PageAdmission, TheRejectionTests) {
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t syllables;
    TkxCandidate candidate;
    bool user_entry;  // backs a short complete
    bool admitted;
  };
  // For 好了了 the user entry backs the complete, so the doubled particle is what remains to refuse
  // it. 好了 under haolele carries a comment, so the tests for complete candidates do not apply. The
  // two rows for 我们好 differ only in the user entry, which alone turns the refusal into admission.
  const Case cases[] = {
      {"a doubled particle", u"haolele", 3, rule_candidate(u"好了了", 100), true, false},
      {"one particle", u"haole", 2, rule_candidate(u"好了", 100), false, true},
      {"a two-character partial", u"haolele", 3, rule_candidate(u"好了", 100, u"le"), false, true},
      {"an unbacked three-syllable complete", u"womenhao", 3, rule_candidate(u"我们好", 100), false, false},
      {"the same as a user entry", u"womenhao", 3, rule_candidate(u"我们好", 100), true, true},
  };
  for (const Case& c : cases) {
    TPageFixture f(c.key, c.syllables, {c.candidate});
    // The provider's user entries are keyed by lookup key and text joined, so the entry must use
    // the very key the fixture looked up.
    if (c.user_entry) f.provider->m_user_entries.insert(testing::join_key({c.key, c.candidate.text}));
    TkxCandidate out;
    EXPECT_EQ(admit_page_candidate(TkxPassReach(f.e()).page_services(), f.frame, 0, false, out), c.admitted) << c.note;
  }
}

TEST(PageAdmission, AUserEntryOfTheKeyIsShownAsTheUsers) {
  TPageFixture f(u"nihao", 2, {weighted_rule(u"你好", 800)});
  f.provider->m_user_entries.insert(testing::join_key({u"nihao", u"你好"}));
  TkxCandidate out;
  ASSERT_TRUE(admit_page_candidate(TkxPassReach(f.e()).page_services(), f.frame, 0, false, out));
  // The row came in as a weighted dictionary word; all three fields have to change together, or it
  // would still carry a dictionary weight as a user word.
  EXPECT_EQ(out.source, cs_user);
  EXPECT_FALSE(out.has_dict_weight);
  EXPECT_EQ(out.dict_weight, 0);
}

TEST(PageAdmission, AProtectedReduplicatedWordIsAdmittedOnALaterPage) {
  // 哈哈 is the exact full entry of hh here, and so protected.
  TPageFixture f(u"hh", 2, {weighted_rule(u"哈哈", 500), weighted_rule(u"呵呵", 400)});
  // Set after the constructor has prepared the frame. Only 哈哈 is listed, so 呵呵, just as
  // reduplicated, serves as the unprotected counterpart.
  f.frame.exact_full_candidates = {weighted_rule(u"哈哈", 500)};
  TkxCandidate out;
  EXPECT_TRUE(admit_page_candidate(TkxPassReach(f.e()).page_services(), f.frame, 0, true, out));
  // 呵呵 is refused as a later page's row and admitted as a first page's row; the flag is the only
  // difference between this call and the next.
  EXPECT_FALSE(admit_page_candidate(TkxPassReach(f.e()).page_services(), f.frame, 1, true, out));
  EXPECT_TRUE(admit_page_candidate(TkxPassReach(f.e()).page_services(), f.frame, 1, false, out));
}

}  // namespace
}  // namespace kx
