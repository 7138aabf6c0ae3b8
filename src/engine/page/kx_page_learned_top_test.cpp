/*
 * Checks that a remembered six-syllable sentence reaches the top of the first page, and that the
 * page stays as it was when a condition fails. Both tests run a table of cases: each case gets a
 * fresh fixture, changes it through its setup function and then calls the pass once.
 */
#include "engine/page/kx_page_learned_top.h"

#include <gtest/gtest.h>

#include "engine/page/testing/kx_page_model_fixture.h"

namespace kx {
namespace {

using testing::TkxPageModelFixture;

// The key is these six syllables joined, and the text has one character for each. The length check
// in learned_long_key_choice depends on that match.
const std::vector<std::u16string> kx_learned_syllables = {u"wo", u"zai", u"jia", u"kan", u"dian", u"shi"};
const std::u16string kx_learned_key = u"wozaijiakandianshi";
const std::u16string kx_learned_text = u"我在家看电视";

// A six-syllable key whose first page leads with a rival sentence.
struct TLearnedFixture : TkxPageModelFixture {
  // The first rival differs from the learned text in its last two characters, the second in its
  // third, so neither can pass for it. The last row is a partial with kandianshi left over.
  TLearnedFixture() {
    query(kx_learned_syllables);
    add(rule_candidate(u"我在家看点是", 900));
    add(rule_candidate(u"我在加看电视", 850));
    add(rule_candidate(u"我在家", 800, u"kandianshi"));
  }
  bool run(std::int32_t syllables = 6) {
    return keep_learned_sentence_on_top(TkxPassReach(e()).page_services(), frame.page, frame.page_sources, syllables,
                                        9);
  }
};

TEST(PageLearnedTop, TheSentenceLastChosenForTheKeyLeadsThePage) {
  struct Case {
    const char* note;
    void (*setup)(TLearnedFixture&);
    std::vector<std::u16string> page;
  };
  const Case cases[] = {
      {"chosen from the second row",
       [](TLearnedFixture& f) {
         f.add(rule_candidate(kx_learned_text, 700));
         f.provider->m_latest_choice[kx_learned_key] = kx_learned_text;
       },
       {kx_learned_text, u"我在家看点是", u"我在加看电视", u"我在家"}},
      {"in the list but not on the page",
       [](TLearnedFixture& f) {
         // This row goes straight into the candidate list, so the pass has to bring it from there
         // to the page.
         f.e().candidates.m_candidates.push_back(rule_candidate(kx_learned_text, 100));
         f.provider->m_latest_choice[kx_learned_key] = kx_learned_text;
       },
       {kx_learned_text, u"我在家看点是", u"我在加看电视", u"我在家"}},
      {"not found by the lookup",
       [](TLearnedFixture& f) { f.provider->m_latest_choice[kx_learned_key] = kx_learned_text; },
       {kx_learned_text, u"我在家看点是", u"我在加看电视", u"我在家"}},
      {"this session's choice before the stored one",
       [](TLearnedFixture& f) {
         // Both stores hold a choice here, and the stored one is a rival already on the page; the
         // expected top shows which was used.
         f.provider->m_latest_choice[kx_learned_key] = u"我在加看电视";
         f.e().session.m_session_query_latest_text[kx_learned_key] = kx_learned_text;
       },
       {kx_learned_text, u"我在家看点是", u"我在加看电视", u"我在家"}},
  };
  for (const Case& c : cases) {
    TLearnedFixture f;
    c.setup(f);
    EXPECT_TRUE(f.run()) << c.note;
    EXPECT_EQ(f.page_texts(), c.page) << c.note;
    // The top row's source must be a valid index into the candidate list and lead to the same
    // sentence, also when the pass had to add that row.
    const std::int32_t source = f.frame.page_sources.front();
    ASSERT_GE(source, 0) << c.note;
    ASSERT_LT(static_cast<std::size_t>(source), f.e().candidates.m_candidates.size()) << c.note;
    EXPECT_EQ(f.e().candidates.m_candidates[static_cast<std::size_t>(source)].text, kx_learned_text) << c.note;
  }
}

// Every case must return false and leave the three rows in order. The text 我在家看 is used twice:
// with six syllables its four characters fail the length check, while with four syllables the
// length fits and only the minimum key length rejects it.
TEST(PageLearnedTop, KeysAndChoicesItLeavesAlone) {
  struct Case {
    const char* note;
    std::int32_t syllables;
    void (*setup)(TLearnedFixture&);
  };
  const Case cases[] = {
      {"nothing chosen", 6, [](TLearnedFixture&) {}},
      {"the chosen sentence is on top already", 6,
       [](TLearnedFixture& f) { f.provider->m_latest_choice[kx_learned_key] = u"我在家看点是"; }},
      {"a choice passed over since", 6,
       [](TLearnedFixture& f) {
         f.provider->m_latest_choice[kx_learned_key] = kx_learned_text;
         // Any penalty above zero is enough to drop the choice.
         f.provider->m_candidate_penalty[join_key({kx_learned_key, kx_learned_text})] = 24;
       }},
      {"a choice of another length", 6,
       [](TLearnedFixture& f) { f.provider->m_latest_choice[kx_learned_key] = u"我在家看"; }},
      {"a key of four syllables (the lookup's learned choice serves it)", 4,
       [](TLearnedFixture& f) { f.provider->m_latest_choice[kx_learned_key] = u"我在家看"; }},
      {"a second page", 6,
       [](TLearnedFixture& f) {
         f.provider->m_latest_choice[kx_learned_key] = kx_learned_text;
         f.e().paging.m_page_index = 1;
       }},
      {"a confirmed head", 6,
       [](TLearnedFixture& f) {
         f.provider->m_latest_choice[kx_learned_key] = kx_learned_text;
         f.e().confirmed.m_confirmed_text = u"我";
       }},
  };
  for (const Case& c : cases) {
    TLearnedFixture f;
    c.setup(f);
    EXPECT_FALSE(f.run(c.syllables)) << c.note;
    EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我在家看点是", u"我在加看电视", u"我在家"})) << c.note;
  }
}

}  // namespace
}  // namespace kx
