/*
 * Checks both zero-initial passes on hand-made candidate lists, mostly with the key zhanang and
 * its rest ang. Tables compare the resulting order of texts, and separate blocks check scores and
 * weights. Dictionary entries and character readings are loaded into the fixture by hand, so each
 * expected order follows from the data shown here.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/partials/kx_partials_zero_initial.h"

namespace kx {
namespace {

using testing::run_pass_on;
using testing::TkxLookupFixture;

using Texts = std::vector<std::u16string>;

// zhanang: the parser reads zha nang, the zero-initial parse zhan ang.
void load_zero_initial_readings(TkxLookupFixture& f) {
  // 昂扬 has the highest score but two characters, so it must lose to 昂 when the single character is
  // chosen.
  f.provider->m_lookup[u"ang"] = {rule_candidate(u"昂", 900), rule_candidate(u"肮", 400),
                                  rule_candidate(u"昂扬", 9000)};
  // Each entry is a syllable and a character joined by a bar. 扎 has no zhan reading here, which is
  // why 扎囊 is dropped for zhan ang while 站昂 passes.
  for (const char16_t* r : {u"zhan|站", u"ang|昂", u"zha|扎", u"nang|囊"}) f.provider->m_char_readings.insert(r);
}

TEST(PartialsZeroInitialPartials, FirstSyllableHeadPartial) {
  using Case = testing::TkxListCase;
  // In the three-syllable cases the weighted 扎囊是 counts as settled, so the target index is 1. The
  // partial 站 moves there from index 2, or stays if it is already there. No word is completed, so
  // the list keeps its length.
  const Case cases[] = {
      {"two syllables: the head partial completed with the strongest character",
       u"zhanang",
       {rule_candidate(u"扎囊", 800), rule_candidate(u"扎", 900), rule_candidate(u"站", 500, u"ang")},
       {u"站昂", u"扎", u"站"}},
      {"the completed text already listed is boosted, not duplicated",
       u"zhanang",
       {rule_candidate(u"扎", 900), rule_candidate(u"站昂", 10), rule_candidate(u"站", 500, u"ang")},
       {u"站昂", u"扎", u"站"}},
      {"a partial already on top stays",
       u"zhanang",
       {rule_candidate(u"站", 500, u"ang"), rule_candidate(u"扎", 900)},
       {u"站", u"扎"}},
      {"three syllables: moved behind the settled complete words only",
       u"zhanangshi",
       {weighted_rule(u"扎囊是", 800), rule_candidate(u"扎", 500, u"nangshi"), rule_candidate(u"站", 500, u"angshi")},
       {u"扎囊是", u"站", u"扎"}},
      {"three syllables: a partial right after them stays",
       u"zhanangshi",
       {weighted_rule(u"扎囊是", 800), rule_candidate(u"站", 500, u"angshi"), rule_candidate(u"扎", 500, u"nangshi")},
       {u"扎囊是", u"站", u"扎"}},
      {"the two parses agree: nothing changes",
       u"nihao",
       {rule_candidate(u"你好", 800), rule_candidate(u"你", 500, u"hao")},
       {u"你好", u"你"}},
  };
  // A fresh fixture per case keeps one lookup's state out of the next.
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    load_zero_initial_readings(f);
    EXPECT_EQ(run_pass_on(f, c.key, c.incoming, promote_first_syllable_head_partial), c.expected) << c.note;
  }
  {
    // 900 (the strength of 昂) + 68000, weighted; the listed word keeps its
    // record but is raised to that score.
    TkxLookupFixture f(false);
    load_zero_initial_readings(f);
    TkxCandidateBuildContext& ctx = f.set_up(u"zhanang");
    TkxCandidateList list = {rule_candidate(u"扎", 900), rule_candidate(u"站", 500, u"ang")};
    promote_first_syllable_head_partial(ctx, list);
    EXPECT_EQ(list.front().score, 68900);
    EXPECT_TRUE(list.front().has_dict_weight);
    EXPECT_EQ(list.front().dict_weight, 68900);
    // Same context, new list: 站昂 starts at 10 and has to reach the score that a newly inserted
    // completion gets.
    list = {rule_candidate(u"站昂", 10), rule_candidate(u"站", 500, u"ang")};
    promote_first_syllable_head_partial(ctx, list);
    EXPECT_EQ(list.front().score, 68900);
    EXPECT_EQ(list.front().dict_weight, 68900);
  }
  {
    // Without a provider the two-syllable partial is still raised and moved.
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(u"zhanang");
    // Detached after set_up, so the key is prepared normally and just the pass runs without a
    // dictionary. No character can be looked up, which leads to the fallback.
    f.engine->detach_dictionary_provider().reset();
    TkxCandidateList list = {rule_candidate(u"扎", 800, u"nang"), rule_candidate(u"站", 500, u"ang")};
    promote_first_syllable_head_partial(ctx, list);
    EXPECT_EQ(candidate_texts(list), (Texts{u"站", u"扎"}));
    // The partial's 500 is lifted to the floor of 64000, and its weight follows the score.
    EXPECT_EQ(list.front().score, 64000);
    EXPECT_EQ(list.front().dict_weight, 64000);
  }
}

TEST(PartialsZeroInitialPartials, FirstSyllableCharPartial) {
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    Texts expected;
  };
  // In the first case the leading 扎 is a partial and does not count as a word, so 扎囊 at index 1
  // sets the insert position to 2.
  const Case cases[] = {
      {"after the first multi-character complete word",
       {rule_candidate(u"扎", 10, u"nang"), rule_candidate(u"扎囊", 800), rule_candidate(u"扎", 500, u"nang")},
       {u"扎", u"扎囊", u"战", u"扎"}},
      {"no such word: second place", {rule_candidate(u"扎", 500, u"nang")}, {u"扎", u"战"}},
      {"an empty list", {}, {u"战"}},
      {"a one-character partial with the rest exists", {rule_candidate(u"站", 10, u"ang")}, {u"站"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // 战 and 展 tie at 800 and the earlier one wins over 站 at 700. The 1000-point 战 carries a
    // comment, so it is no complete entry and is passed over.
    f.provider->m_lookup[u"zhan"] = {rule_candidate(u"站", 700), rule_candidate(u"战", 800), rule_candidate(u"展", 800),
                                     rule_candidate(u"战", 1000, u"x")};
    TkxCandidateBuildContext& ctx = f.set_up(u"zhanang");
    TkxCandidateList list = c.incoming;
    insert_first_syllable_char_partial(ctx, list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    const TkxCandidate* added = find_candidate(list, u"战");
    // 战 is absent in the last case, where the listed 站 already carries ang. Elsewhere its score is
    // 800 + 64 = 864.
    if (added != nullptr) {
      EXPECT_EQ(added->comment, u"ang") << c.note;
      EXPECT_EQ(added->score, 864) << c.note;
    }
  }
}

}  // namespace
}  // namespace kx
