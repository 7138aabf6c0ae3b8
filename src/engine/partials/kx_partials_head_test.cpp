/*
 * Runs the passes that add, move or drop head partials in a candidate list. A test scripts
 * dictionary entries on the fixture where the pass needs them, selects a key to get the build
 * context, and applies the pass to a list that is empty or built by hand. Filler rows occupy
 * positions so that a move can be read from the index. Many checks compare the joined text of the
 * list, where a slash precedes the comment, so order, text and comment are tested together.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/partials/kx_partials_head.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_short_query_fixture.h"

namespace kx {
namespace {

using testing::find_candidate;
using testing::texts;
using testing::TkxShortQueryFixture;

using testing::filler_rows;
using testing::single_char_rows;

// A partial is recognised by its comment, which holds the untyped-out rest of the key; a complete
// entry has none. The text length plays no part.
int count_partials(const TkxCandidateList& list) {
  int n = 0;
  for (const TkxCandidate& c : list) n += c.comment.empty() ? 0 : 1;
  return n;
}

// Thirty characters are offered for ni, and the number that comes through depends on the syllable
// count of the key. The score falls by 120 per syllable: three syllables give 900 - 360 + 200 =
// 740, seven give 260.
TEST(LookupPartials, LeadingSingleCharPartialsByCount) {
  struct Case {
    std::u16string composition;
    int syllables;
    int partials;
  } cases[] = {
      {u"ni", 1, 0},         // the scored form needs two head syllables
      {u"nitata", 3, 30},    // no limit
      {u"nitatata", 4, 18},  // two pages
      {u"nitatatatata", 6, 18},
      {u"nitatatatatata", 7, 12},  // a page plus three
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    fx.lookup(u"ni", single_char_rows(30, 900));
    auto& ctx = fx.key(c.composition);
    // Limit and score both follow from this count, so a different split would make the checks
    // below meaningless.
    ASSERT_EQ(ctx.syllable_count, c.syllables) << u8(c.composition);
    TkxCandidateList list;
    add_leading_single_char_partials(ctx, list);
    EXPECT_EQ(count_partials(list), c.partials) << u8(c.composition);
    // The one-syllable key leaves the list empty, so there is no first entry to look at.
    if (!list.empty()) {
      EXPECT_EQ(list[0].comment, c.composition.substr(2));
      EXPECT_EQ(list[0].score, 900 - 120 * c.syllables + 200);
    }
  }
}

// Of the five entries for ni, the word and the Latin letter are passed over. The characters with
// 700 and 300 go first and the weightless 100 follows them. The limit 0 means no limit, a positive
// one cuts the tail, and a negative one adds nothing.
TEST(LookupPartials, LeadingPartialsTakeStrongCharactersFirstAndMergeBehindTheList) {
  TkxShortQueryFixture fx;
  TkxCandidate weak = rule_candidate(u"泥", 100);    // below 120, no weight
  TkxCandidate word = rule_candidate(u"你好", 800);  // not a character
  TkxCandidate latin = rule_candidate(u"n", 800);    // not CJK
  fx.lookup(u"ni", {weak, word, latin, fake_candidate(u"你", 700), fake_candidate(u"尼", 300)});
  auto& ctx = fx.key(u"nihao");
  TkxCandidateList list = {rule_candidate(u"你好", 3000)};
  add_leading_char_partials_limited(ctx, list, 0);
  EXPECT_EQ(texts(list), "你好|你/hao|尼/hao|泥/hao");

  list = {rule_candidate(u"你好", 3000)};
  // With two places the weak 泥 is the one left out, because the strong characters are taken first.
  // The word already in the list does not use up a place.
  add_leading_char_partials_limited(ctx, list, 2);
  EXPECT_EQ(texts(list), "你好|你/hao|尼/hao");

  list = {};
  add_leading_char_partials_limited(ctx, list, -1);
  EXPECT_TRUE(list.empty());

  // Without a provider nothing is added.
  detach_dictionary_provider(fx.e());
  list = {};
  add_leading_char_partials_limited(ctx, list, 0);
  add_leading_char_partials_scored(ctx, list);
  EXPECT_TRUE(list.empty());
}

// Before a measure syllable 这 is raised and other characters are lowered. For zhege the base is
// -40, so 这 gets 600 - 40 + 760 = 1320 and passes 着 with 800 - 40 - 160 = 600. For zheshi nothing
// is adjusted and 着 stays ahead, 760 to 560.
TEST(LookupPartials, ScoredPartialsFollowTheDemonstrativeRule) {
  struct Case {
    std::u16string composition;
    std::int32_t zhe_delta;
    std::int32_t other_delta;
  } cases[] = {
      {u"zhege", 760, -160}, {u"zheyige", 680, -160}, {u"zheshi", 0, 0},  // shi is no measure syllable
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    fx.lookup(u"zhe", {fake_candidate(u"着", 800), fake_candidate(u"这", 600)});
    auto& ctx = fx.key(c.composition);
    TkxCandidateList list;
    add_leading_char_partials_scored(ctx, list);
    const std::int32_t base = -120 * ctx.syllable_count + 200;
    // Cutting off the three letters of zhe leaves the comment that a partial of this key must
    // have.
    const TkxCandidate* zhe = find_candidate(list, u"这", c.composition.substr(3));
    const TkxCandidate* other = find_candidate(list, u"着", c.composition.substr(3));
    ASSERT_TRUE(zhe && other) << u8(c.composition) << " " << texts(list);
    EXPECT_EQ(zhe->score, 600 + base + c.zhe_delta) << u8(c.composition);
    EXPECT_EQ(other->score, 800 + base + c.other_delta) << u8(c.composition);
  }
}

TEST(LookupPartials, DemonstrativeHeadNeedsItsCharacterAndAMeasureSyllable) {
  TkxShortQueryFixture fx;
  // 拿 is the heaviest entry but not the demonstrative. Among the three entries for 那 the one with
  // 500 must win, although it is neither first nor last.
  fx.lookup(u"na", {fake_candidate(u"拿", 900), fake_candidate(u"那", 300), fake_candidate(u"那", 500),
                    fake_candidate(u"那", 0)});
  auto& ctx = fx.key(u"naxie");
  const TkxPinyinParseResult syllables = split_query_syllables(fx.e(), u"naxie", false);
  TkxCandidate head;
  std::int32_t weight = 0;
  // The number is how many syllables the head covers, so 1 makes xie the syllable that has to be a
  // measure.
  ASSERT_TRUE(get_demonstrative_head_candidate(ctx, syllables, 1, head, weight));
  EXPECT_EQ(head.text, u"那");
  EXPECT_EQ(weight, 500);
  // A head of 0 syllables is no head, and one of 2 uses up naxie and leaves no measure syllable
  // behind it.
  EXPECT_FALSE(get_demonstrative_head_candidate(ctx, syllables, 0, head, weight));
  EXPECT_FALSE(get_demonstrative_head_candidate(ctx, syllables, 2, head, weight));
  // The penalty applies to a single character that is not the demonstrative; a longer text such as
  // 那些 is left alone.
  EXPECT_EQ(demonstrative_head_adjustment(ctx, syllables, u"拿", 1), -160);
  EXPECT_EQ(demonstrative_head_adjustment(ctx, syllables, u"那些", 1), 0);

  // "yi" counts only before a measure syllable.
  const TkxPinyinParseResult yi_end = split_query_syllables(fx.e(), u"nayi", false);
  EXPECT_FALSE(has_measure_syllable_at(fx.e().settings.m_config, yi_end, 1));
  EXPECT_FALSE(get_demonstrative_head_candidate(ctx, yi_end, 1, head, weight));

  // With the traditional setting the same syllables give the traditional characters. The syllable
  // is matched without regard to case, and nei leads to the same character as na.
  TkxShortQueryFixture traditional(false, true);
  EXPECT_EQ(demonstrative_char_for_syllable(traditional.e().settings.m_config, u"ZHE"), u"這");
  EXPECT_EQ(measure_char_for_syllable(traditional.e().settings.m_config, u"ge"), u"個");
  EXPECT_EQ(demonstrative_char_for_syllable(fx.e().settings.m_config, u"nei"), u"那");
  // An unknown syllable gives an empty string, which callers can test for.
  EXPECT_EQ(measure_char_for_syllable(fx.e().settings.m_config, u"shi"), u"");
}

// The requested slot is limited to the first nine places and to the length of the list: 12 becomes
// 8 in a list of twenty, 3 in a list of three, and -4 becomes 0. Where the demonstrative rule
// applies, the character goes to index 0 whatever slot was asked for.
TEST(LookupPartials, FirstSyllablePartialVisibleAtItsSlot) {
  struct Case {
    std::u16string composition;
    std::int32_t slot;
    std::size_t list_size;
    std::u16string text;
    std::size_t expected_index;
  } cases[] = {
      {u"zhege", 2, 20, u"这", 0},                                  // the demonstrative rule puts it on top
      {u"zheyige", 2, 20, u"这", 0}, {u"zheshi", 2, 20, u"着", 2},  // no rule: the heaviest character
      {u"zheshi", 12, 20, u"着", 8},                                // clamped to the page
      {u"zheshi", 12, 3, u"着", 3},                                 // appended after three entries: the last index
      {u"zheshi", -4, 20, u"着", 0},
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    // The word 这个 has the highest score but two characters, so it must not be chosen as the
    // single-character partial.
    fx.lookup(u"zhe", {fake_candidate(u"这", 600), fake_candidate(u"着", 800), rule_candidate(u"这个", 900)});
    auto& ctx = fx.key(c.composition);
    TkxCandidateList list = filler_rows(static_cast<int>(c.list_size));
    ensure_first_syllable_char_partial_visible(ctx, list, c.slot);
    ASSERT_GT(list.size(), c.expected_index) << u8(c.composition);
    const TkxCandidate& placed = list[c.expected_index];
    EXPECT_EQ(placed.text, c.text) << u8(c.composition) << " " << texts(list);
    EXPECT_EQ(placed.comment, c.composition.substr(3));
    // No demonstrative adjustment here: that belongs to the scored adding pass.
    EXPECT_EQ(placed.score, (c.text == u"这" ? 600 : 800) - 120 * ctx.syllable_count + 200);
    // Exactly one entry is inserted and no filler is lost.
    EXPECT_EQ(list.size(), c.list_size + 1);
  }
}

TEST(LookupPartials, FirstSyllablePartialAlreadyPresentIsMovedNotCopied) {
  TkxShortQueryFixture fx;
  fx.lookup(u"ni", {fake_candidate(u"你", 800)});
  auto& ctx = fx.key(u"nihao");
  TkxCandidateList list = filler_rows(6);
  // The blanks around hao check that comments are compared trimmed. The score 5 marks this entry,
  // since a newly made one would score 800 - 240 + 200 = 760.
  list.push_back(rule_candidate(u"你", 5, u" hao "));
  ensure_first_syllable_char_partial_visible(ctx, list, 1);
  EXPECT_EQ(list.size(), 7u);
  EXPECT_EQ(list[1].text, u"你");
  EXPECT_EQ(list[1].score, 5);  // the entry itself, unchanged

  // Already above the slot: stays.
  list = {rule_candidate(u"你", 5, u"hao")};
  for (const TkxCandidate& c : filler_rows(4)) list.push_back(c);
  // The slot is the lowest place allowed, not a fixed one, so an entry at index 0 is not pushed
  // down to 3.
  ensure_first_syllable_char_partial_visible(ctx, list, 3);
  EXPECT_EQ(list[0].text, u"你");
}

// The window holds nine places and should show three partials. One is there already, so two are
// fetched from indexes 12 and 15. The first found takes the last place, 8, the next takes 7, and
// the fillers from there move down two places in their old order.
TEST(LookupPartials, SingleCharPartialsPulledIntoTheWindow) {
  TkxShortQueryFixture fx;
  auto& ctx = fx.key(u"nihao");
  TkxCandidateList list = filler_rows(20);
  list[0] = rule_candidate(u"你", 1, u"hao");
  list[12] = rule_candidate(u"尼", 1, u"hao");
  list[15] = rule_candidate(u"泥", 1, u"hao");
  // Copied before the call, because the pass reorders the list.
  const TkxCandidate at7 = list[7], at8 = list[8];
  ensure_single_char_partials_in_window(ctx, list, 9, 3);
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list[0].text, u"你");
  EXPECT_EQ(list[8].text, u"尼");
  EXPECT_EQ(list[7].text, u"泥");
  EXPECT_EQ(list[9].text, at7.text);
  EXPECT_EQ(list[10].text, at8.text);
  EXPECT_EQ(list[11].text, filler_rows(20)[9].text);

  // Quota met, or no partial single character beyond the window: unchanged.
  TkxCandidateList met = list;
  ensure_single_char_partials_in_window(ctx, met, 9, 3);
  EXPECT_EQ(texts(met), texts(list));
  TkxCandidateList none = filler_rows(20);
  none[14] = rule_candidate(u"你好", 1, u"ma");  // two characters
  const std::string before = texts(none);
  ensure_single_char_partials_in_window(ctx, none, 9, 1);
  EXPECT_EQ(texts(none), before);
  ensure_single_char_partials_in_window(ctx, none, 0, 1);
  EXPECT_EQ(texts(none), before);
}

// The quota of three is cut to the two places of the window. The fillers slide down as a block
// from 0..2 to 2..4, and the third partial stays where it was at 5.
TEST(LookupPartials, AQuotaAboveTheWindowFillsTheWholeWindowOnly) {
  TkxShortQueryFixture fx;
  auto& ctx = fx.key(u"nihao");
  TkxCandidateList list = filler_rows(6);
  list[3] = rule_candidate(u"你", 1, u"hao");
  list[4] = rule_candidate(u"尼", 1, u"hao");
  list[5] = rule_candidate(u"泥", 1, u"hao");
  const TkxCandidateList before = list;
  // Two slots, three partials wanted: the first two beyond the window take
  // both slots, the first taken lowest.
  ensure_single_char_partials_in_window(ctx, list, 2, 3);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].text, u"尼");
  EXPECT_EQ(list[1].text, u"你");
  EXPECT_EQ(list[2].text, before[0].text);
  EXPECT_EQ(list[3].text, before[1].text);
  EXPECT_EQ(list[4].text, before[2].text);
  EXPECT_EQ(list[5].text, u"泥");
}

// The top word 你好 gets its first character as a partial directly behind it, scored 1000 - 80 =
// 920, with the same number as dictionary weight.
TEST(LookupPartials, TopCandidatePrefixPartials) {
  TkxShortQueryFixture fx;
  auto& ctx = fx.key(u"nihao");
  TkxCandidateList list = {fake_candidate(u"你好", 1000), rule_candidate(u"拟好", 900)};
  add_top_candidate_prefix_partials(ctx, list);
  EXPECT_EQ(texts(list), "你好|你/hao|拟好");
  EXPECT_EQ(list[1].score, 920);
  EXPECT_EQ(list[1].dict_weight, 920);

  // An existing entry further down is moved there instead of duplicated.
  list = {fake_candidate(u"你好", 1000), rule_candidate(u"拟好", 900), rule_candidate(u"你", 77, u"hao")};
  add_top_candidate_prefix_partials(ctx, list);
  EXPECT_EQ(texts(list), "你好|你/hao|拟好");
  // The 77 shows that the existing entry was moved and not scored again.
  EXPECT_EQ(list[1].score, 77);

  auto& three = fx.key(u"nihaoma");
  // The entry with 5000 is a partial, so it cannot serve as the top. 你好吗 with 100 is complete and
  // has three characters for three syllables, so it moves to the front and its heads line up
  // behind it, longest first.
  list = {rule_candidate(u"你好", 5000, u"ma"), fake_candidate(u"你好吗", 100)};
  add_top_candidate_prefix_partials(three, list);
  // The top is the first complete full-length entry among the first three;
  // the existing 你好/ma is collected and kept right after it.
  EXPECT_EQ(texts(list), "你好吗|你好/ma|你/haoma");
  EXPECT_EQ(list[1].score, 5000);
  EXPECT_EQ(list[2].score, 1);  // never below 1
  EXPECT_EQ(list[2].dict_weight, 1);

  // A top whose length differs from the syllable count adds nothing.
  list = {rule_candidate(u"你", 5000), rule_candidate(u"你好", 100)};
  add_top_candidate_prefix_partials(three, list);
  EXPECT_EQ(texts(list), "你|你好");
}

// The first case is the one that promotes; each other case changes a single condition and must
// leave the list as it was. A promoted head goes above the top although its score is 900 against
// 3000, so the move does not follow the scores.
TEST(LookupPartials, TopPathHeadPartialPromotedOnlyForAWeakTail) {
  struct Case {
    bool tail_weighted;
    bool full_length_exact;
    TkxCandidateSource top_source;
    bool promoted;
  } cases[] = {
      {false, false, cs_rule, true},
      {true, false, cs_rule, false},   // the tail word is a real dictionary word
      {false, true, cs_rule, false},   // the key has a full-length entry
      {false, false, cs_user, false},  // user words stay on top
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    fx.exact(u"women", {fake_candidate(u"我们", 900)});
    // Text and score are the same either way. The difference is whether the entry for the tail has
    // a dictionary weight.
    fx.exact(u"zoulu", {c.tail_weighted ? fake_candidate(u"走路", 700) : rule_candidate(u"走路", 700)});
    if (c.full_length_exact) fx.exact(u"womenzoulu", {rule_candidate(u"我们走路", 500)});
    auto& ctx = fx.key(u"womenzoulu");
    ASSERT_EQ(ctx.syllable_count, 4);
    TkxCandidate top = rule_candidate(u"我们走路", 3000);
    top.source = c.top_source;
    // The pass learns from this remembered path that the top is made of 我们 and 走路, so it must be
    // stored before the pass runs, under the top's own text and comment.
    remember_candidate_segment_path(fx.e(), top.text, top.comment, testing::seg_path({u"我们", u"走路"}), 3000);
    // The partial 我 stands higher but is not the first segment of the path, so it must be passed
    // over for 我们.
    TkxCandidateList list = {top, rule_candidate(u"我", 100, u"menzoulu"), rule_candidate(u"我们", 900, u"zoulu")};
    promote_top_path_head_partial(ctx, list);
    EXPECT_EQ(texts(list), c.promoted ? "我们/zoulu|我们走路|我/menzoulu" : "我们走路|我/menzoulu|我们/zoulu");
  }
}

// An astral character takes two UTF-16 units, so it must be counted as one character and not by
// string size. Blanks around it do not protect it, while an astral character inside a longer word
// stays.
TEST(LookupPartials, AstralSingleCharactersDropped) {
  TkxCandidateList list = {rule_candidate(u"\U00020000", 1), rule_candidate(u"\U00020000好", 1),
                           rule_candidate(u" \U00020001 ", 1), rule_candidate(u"好", 1)};
  drop_single_astral_char_candidates(list);
  EXPECT_EQ(texts(list), u8(u"\U00020000好") + "|好");
}

// Counted are 你 and 尼 with their comments. The others fail on one condition each: no comment, two
// characters, or not CJK.
TEST(LookupPartials, CountsSingleCjkPartials) {
  const TkxCandidateList list = {rule_candidate(u"你", 1, u"hao"), rule_candidate(u"你", 1),
                                 rule_candidate(u"你好", 1, u"ma"), rule_candidate(u"a", 1, u"hao"),
                                 rule_candidate(u"尼", 1, u"hao")};
  EXPECT_EQ(count_single_cjk_partials(list), 2);
}

}  // namespace
}  // namespace kx
