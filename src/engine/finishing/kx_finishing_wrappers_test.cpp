/*
 * Checks the list predicates, the caps, the fuzzy window fill, the window promotion and the timed
 * segment builder on small handmade lists. A TkxLookupFixture turns a typed key into a build
 * context, the function under test runs with it, and the answer or the changed list is compared.
 * Table-driven tests make a new fixture for each row, so settings and remembered paths do not
 * carry over from one row to the next. Where order matters, the expected texts are written out in
 * sequence.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/finishing/kx_finishing_wrappers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/testing/kx_ticking_clock.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::fake_candidate;
using testing::with_fuzzy_cost;
using testing::word;

// Two and three characters: against n = 2 these are the n and n + 1 cases.
const std::u16string kTwo = u"\u559c\u6b22";          // 喜欢
const std::u16string kThree = u"\u6211\u559c\u6b22";  // 我喜欢

using TkxListPredicate = bool (*)(TkxCandidateBuildContext&, const TkxCandidateList&, std::int32_t);

// The predicates share one signature, so a single table holds them as function pointers. The key
// stays xihuan throughout because the wanted length comes in as n.
TEST(ListPredicates, LengthPredicatesTable) {
  struct Row {
    const char* note;
    TkxListPredicate predicate;
    // Turns on both the setting and one rule, since the setting alone has no effect.
    bool fuzzy;
    TkxCandidateList list;
    std::int32_t n;
    bool expected;
  };
  // Leaving out the fourth argument of word gives a row without dictionary weight, which is what
  // separates the first row from the third. Most negative rows differ from a passing one in a
  // single point, so a failure names its cause.
  const std::vector<Row> rows = {
      {"weighted: dictionary weight", has_weighted_complete_candidate, false, {word(kTwo, 500, u"", 500)}, 2, true},
      {"weighted: a user word", has_weighted_complete_candidate, false, {word(kTwo, 500, u"", -1, cs_user)}, 2, true},
      {"weighted: unweighted rule row", has_weighted_complete_candidate, false, {word(kTwo, 500)}, 2, false},
      {"weighted: a partial", has_weighted_complete_candidate, false, {word(kTwo, 500, u"ni", 500)}, 2, false},
      {"weighted: n = 0", has_weighted_complete_candidate, false, {word(u"", 500, u"", 500)}, 0, false},
      {"weighted: empty list", has_weighted_complete_candidate, false, {}, 2, false},
      {"near length: n + 1", has_non_user_complete_near_length, false, {word(kThree, 500)}, 2, true},
      {"near length: n + 2", has_non_user_complete_near_length, false, {word(kThree, 500)}, 1, false},
      {"near length: user rows do not count",
       has_non_user_complete_near_length,
       false,
       {word(kTwo, 500, u"", -1, cs_user)},
       2,
       false},
      {"weak user: 1200", has_weak_user_complete, false, {word(kTwo, 1200, u"", 1200, cs_user)}, 2, true},
      {"weak user: 1201", has_weak_user_complete, false, {word(kTwo, 1201, u"", 1201, cs_user)}, 2, false},
      {"weak user: weight is dict_weight when present",
       has_weak_user_complete,
       false,
       {[] {
         // Weight and score disagree on purpose: reading the score of 5000 would put the word over
         // the 1200 limit and turn the answer to false.
         TkxCandidate c = word(kTwo, 100, u"", 100, cs_user);
         c.score = 5000;
         return c;
       }()},
       2,
       true},
      {"fuzzy length: off", fuzzy_list_has_complete_of_length, false, {word(kTwo, 500)}, 2, false},
      {"fuzzy length: on, n + 1", fuzzy_list_has_complete_of_length, true, {word(kThree, 500)}, 2, true},
      {"fuzzy complete: cost 0 does not count", fuzzy_list_has_fuzzy_complete, true, {word(kTwo, 500)}, 2, false},
      {"fuzzy complete: cost 1",
       fuzzy_list_has_fuzzy_complete,
       true,
       {with_fuzzy_cost(word(kTwo, 500, u" "), 1)},
       2,
       true},
      {"fuzzy complete: off",
       fuzzy_list_has_fuzzy_complete,
       false,
       {with_fuzzy_cost(word(kTwo, 500, u""), 1)},
       2,
       false},
  };
  for (const Row& r : rows) {
    TkxLookupFixture fixture;
    if (r.fuzzy) {
      fixture.e().settings.m_config.fuzzy_pinyin_enabled = true;
      // One bit is enough to make the rule set non-empty.
      fixture.e().settings.m_config.fuzzy_pinyin_rules.bits = 1;
    }
    // The settings are written before set_up, so they are in place when the context is made.
    TkxCandidateBuildContext& ctx = fixture.set_up(u"xihuan");
    EXPECT_EQ(r.predicate(ctx, r.list, r.n), r.expected) << r.note;
  }
  // Enabled with an empty rule set counts as off.
  TkxLookupFixture fixture;
  fixture.e().settings.m_config.fuzzy_pinyin_enabled = true;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"xihuan");
  // The text has the right length and no comment, so only the empty rule set can make this false.
  EXPECT_FALSE(fuzzy_list_has_complete_of_length(ctx, {word(kTwo, 500)}, 2));
}

TEST(ListPredicates, KeyHasExtendableTail) {
  struct Row {
    std::u16string key;
    bool expected;
  };
  const std::vector<Row> rows = {
      {u"", false},
      {u"woxihuan", false},  // three syllables never
      {u"wo", false},
      {u"woxihuanni", true},       // ni + a / n / ...
      {u"woxihuanzhuang", false},  // nothing extends zhuang in place
  };
  for (const Row& r : rows) {
    TkxLookupFixture fixture;
    // The context is set up for wo on each row because the key under test is passed as an argument
    // and need not be the context's own.
    TkxCandidateBuildContext& ctx = fixture.set_up(u"wo");
    EXPECT_EQ(key_has_extendable_tail(ctx, r.key), r.expected) << u8(r.key);
  }
}

TEST(ListPredicates, UserOrLockedTops) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"woxihuanni");
  // Asserted first because the texts below count as exact-length only if the key reads as four
  // syllables.
  ASSERT_EQ(ctx.syllable_count, 4);
  const std::u16string four = u"\u6211\u559c\u6b22\u4f60";
  // The passing case. The next three checks each change one thing: a comment is added, the text is
  // one character short, or the list is empty.
  EXPECT_TRUE(is_user_or_locked_complete_top(ctx, {word(four, 500, u"", -1, cs_user)}));
  EXPECT_FALSE(is_user_or_locked_complete_top(ctx, {word(four, 500, u"ni", -1, cs_user)})) << "a partial top";
  EXPECT_FALSE(is_user_or_locked_complete_top(ctx, {word(kThree, 500, u"", -1, cs_user)})) << "not exact-length";
  EXPECT_FALSE(is_user_or_locked_complete_top(ctx, {}));
  TkxLookupFixture short_fixture;
  TkxCandidateBuildContext& short_ctx = short_fixture.set_up(u"woxihuan");
  // Three characters do match this key's three syllables, so only the minimum of four syllables
  // can refuse the top.
  EXPECT_FALSE(is_user_or_locked_complete_top(short_ctx, {word(kThree, 500, u"", -1, cs_user)})) << "three syllables";
}

TEST(ListPredicates, OneSyllableTailPartialInPages) {
  struct Row {
    const char* note;
    TkxCandidateList list;
    bool expected;
  };
  const std::u16string four = u"\u6211\u559c\u6b22\u4f60";
  // The top is at index 0 and the fillers take 1 to 18, so the partial lands at 19, one past the
  // last index scanned. The same top and partial pass in the first row, where they stand side by
  // side.
  TkxCandidateList far;
  far.push_back(word(four, 500));
  for (int i = 0; i < 18; ++i) far.push_back(word(u"\u4e00", 500));
  far.push_back(word(kThree, 500, u"ni"));  // position 19: past the two pages
  // The key has four syllables, so a partial needs at least three characters. The row with two
  // syllables left fails on its text length as well as on its comment. The row that is not the
  // top's head has a fitting length and comment, so only the comparison with the top can fail it.
  const std::vector<Row> rows = {
      {"the top's head with one syllable left", {word(four, 500), word(kThree, 500, u"ni")}, true},
      {"a top with a comment", {word(four, 500, u"x"), word(kThree, 500, u"ni")}, false},
      {"two syllables left", {word(four, 500), word(kTwo, 500, u"huanni")}, false},
      {"not the top's head", {word(four, 500), word(u"\u4f60\u559c\u6b22", 500, u"ni")}, false},
      {"past position 18", far, false},
      {"a bare initial is no syllable", {word(four, 500), word(kThree, 500, u"n")}, false},
  };
  for (const Row& r : rows) {
    TkxLookupFixture fixture;
    TkxCandidateBuildContext& ctx = fixture.set_up(u"woxihuanni");
    EXPECT_EQ(has_one_syllable_tail_partial_in_pages(ctx, r.list), r.expected) << r.note;
  }
}

// --- Caps per kind --------------------------------------------------------------

TEST(ListCaps, EachKindKeepsItsFirstEntriesInOrder) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
  TkxCandidateList list;
  // Each kind gets more entries than its cap: 10 users for 6 places, 10 completes for 8, 14
  // multi-character partials for 12 and, with the empty text, 9 one-character partials for 6.
  for (int i = 0; i < 10; ++i) list.push_back(word(u"U" + int_to_text(i), 500, u"", -1, cs_user));
  for (int i = 0; i < 10; ++i) list.push_back(word(u"C" + int_to_text(i), 500));
  for (int i = 0; i < 14; ++i) list.push_back(word(u"M" + int_to_text(i) + u"x", 500, u"ni"));
  for (int i = 0; i < 8; ++i) list.push_back(word(u"S", 500, u"xihuanni"));
  list.push_back(word(u"", 500, u"ni"));  // an empty text is a one-character partial too
  // Of 43 entries 6 + 8 + 12 + 6 = 32 remain.
  cap_candidates_per_kind(ctx, list);
  std::vector<std::u16string> expected;
  for (int i = 0; i < 6; ++i) expected.push_back(u"U" + int_to_text(i));
  for (int i = 0; i < 8; ++i) expected.push_back(u"C" + int_to_text(i));
  for (int i = 0; i < 12; ++i) expected.push_back(u"M" + int_to_text(i) + u"x");
  // The empty text comes ninth of its kind, behind the cap of 6, so it is not among the survivors.
  for (int i = 0; i < 6; ++i) expected.push_back(u"S");
  EXPECT_EQ(testing::candidate_texts(list), expected);

  // A user entry with a comment counts as a user entry; the order is kept
  // when kinds interleave.
  TkxCandidateList mixed = {word(u"C0", 500), word(u"U0", 500, u"ni", -1, cs_user), word(u"M0x", 500, u"ni"),
                            word(u"C1", 500)};
  // No kind reaches its cap here, so the list has to come back as it went in. Grouping by kind
  // would have moved U0 to the front.
  cap_candidates_per_kind(ctx, mixed);
  EXPECT_EQ(testing::candidate_texts(mixed), (std::vector<std::u16string>{u"C0", u"U0", u"M0x", u"C1"}));

  // Both functions return at once on an empty list, the second before it sorts.
  TkxCandidateList empty;
  cap_candidates_per_kind(ctx, empty);
  cap_candidates_per_kind_after_light_sort(ctx, empty);
  EXPECT_TRUE(empty.empty());
}

TEST(ListCaps, AfterTheLightSortTheCapsAreTighter) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
  TkxCandidateList list;
  // Nine completes and five one-character partials tell the two sets of caps apart: the wider caps
  // would leave 8 and 5, these leave 6 and 3.
  for (int i = 0; i < 9; ++i) list.push_back(word(u"C" + int_to_text(i), 900 - i, u""));
  for (int i = 0; i < 5; ++i) list.push_back(word(u"S", 100 - i, u"xihuanni"));
  cap_candidates_per_kind_after_light_sort(ctx, list);
  std::int32_t completes = 0, singles = 0;
  // Only the number of each kind is counted, so this test does not fix which entries the light
  // sort puts first.
  for (const TkxCandidate& c : list) (c.comment.empty() ? completes : singles)++;
  EXPECT_EQ(completes, 6);
  EXPECT_EQ(singles, 3);
}

// --- Fuzzy complete candidates in the window ---------------------------------------

TEST(FuzzyWindow, BringsFuzzyExactCandidatesIntoTheWindow) {
  struct Case {
    const char* note;
    // Kept apart from with_rules so that either can be missing alone; both are needed for the
    // window fill to act.
    bool fuzzy_on;
    bool with_rules;
    // The count passed to the function; the window is 9 in each case.
    std::int32_t wanted;
    std::vector<std::u16string> expected;
  };
  // Nine plain entries, then two fuzzy exact-length ones and a fuzzy partial.
  TkxCandidateList incoming;
  // These fill window indexes 0 to 8, so the first fuzzy exact-length entry stands at index 9,
  // just outside.
  for (int i = 0; i < 9; ++i) incoming.push_back(word(u"P" + int_to_text(i), 500));
  incoming.push_back(with_fuzzy_cost(word(u"我喜欢", 400, u""), 1));
  incoming.push_back(with_fuzzy_cost(word(u"窝喜欢", 300, u""), 1));
  // It has a fuzzy cost, but its text is short and its comment leaves it incomplete, so it must
  // stay put even when three are wanted.
  incoming.push_back(with_fuzzy_cost(word(u"我", 200, u"xihuan"), 1));
  const std::vector<std::u16string> unchanged = testing::candidate_texts(incoming);
  // Traced for two wanted: index 9 swaps with 8, then index 10 swaps with 7. P8 ends at 9 and P7
  // at 10, and the later fuzzy entry stands before the earlier one. With one wanted only the first
  // swap happens. With three wanted the third search runs off the list and the function returns.
  const Case cases[] = {
      // The first fuzzy entry after the window swaps with the window's last
      // plain entry, the next with the plain entry before that.
      {"two wanted: the last plain entries of the window swap out",
       true,
       true,
       2,
       {u"P0", u"P1", u"P2", u"P3", u"P4", u"P5", u"P6", u"窝喜欢", u"我喜欢", u"P8", u"P7", u"我"}},
      {"three wanted but only two exist: both come in",
       true,
       true,
       3,
       {u"P0", u"P1", u"P2", u"P3", u"P4", u"P5", u"P6", u"窝喜欢", u"我喜欢", u"P8", u"P7", u"我"}},
      {"one wanted",
       true,
       true,
       1,
       {u"P0", u"P1", u"P2", u"P3", u"P4", u"P5", u"P6", u"P7", u"我喜欢", u"P8", u"窝喜欢", u"我"}},
      {"fuzzy pinyin off", false, true, 3, unchanged},
      {"fuzzy pinyin on without rules", true, false, 3, unchanged},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxEngineConfig& config = f.e().settings.m_config;
    config.fuzzy_pinyin_enabled = c.fuzzy_on;
    config.fuzzy_pinyin_rules.bits = c.with_rules ? 1 : 0;
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuan");
    // The function swaps entries in place, so each case needs its own copy.
    TkxCandidateList list = incoming;
    ensure_fuzzy_complete_candidates_in_window(ctx, list, 9, c.wanted);
    EXPECT_EQ(testing::candidate_texts(list), c.expected) << c.note;
  }
}

// --- Path predicates -------------------------------------------------------------

TEST(ListPredicates, SegmentedAndStructuredCandidates) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
  TkxEngineState& e = f.e();
  // The paths have to be in the engine state before the predicates run, because the lists below
  // carry only text, comment and weights.
  remember_candidate_segment_path(e, u"我喜欢你", u"", testing::seg_path({u"我", u"喜欢", u"你"}), 900);
  // The whole text as a single segment: a path is recorded, but it does not have more than one
  // segment.
  remember_candidate_segment_path(e, u"握喜欢你", u"", u"握喜欢你", 900);
  remember_candidate_segment_path(e, u"我喜欢", u"ni", testing::seg_path({u"我", u"喜欢"}), 900);
  const TkxCandidateList segmented = {word(u"我喜欢你", 500)};
  const TkxCandidateList one_segment = {word(u"握喜欢你", 500)};
  const TkxCandidateList partial = {word(u"我喜欢", 500, u"ni")};
  // No path is recorded for this text, so only its dictionary weight can back it.
  const TkxCandidateList weighted_partial = {word(u"喜欢你", 800, u"ni", 800)};
  // A backed partial whose comment still holds two syllables.
  const TkxCandidateList short_partial = {word(u"我喜", 800, u"huanni", 800)};
  EXPECT_TRUE(has_segmented_complete_candidate(ctx, segmented, 4));
  // The length compared is the n passed in, not the key's syllable count.
  EXPECT_FALSE(has_segmented_complete_candidate(ctx, segmented, 3));
  EXPECT_FALSE(has_segmented_complete_candidate(ctx, one_segment, 4));
  EXPECT_FALSE(has_segmented_complete_candidate(ctx, {}, 4));
  // It has three characters and a path of two segments, so the comment alone keeps it from
  // counting as complete.
  EXPECT_FALSE(has_segmented_complete_candidate(ctx, partial, 3));
  EXPECT_TRUE(has_multi_segment_path_candidate(ctx, segmented));
  // For four syllables a partial needs max(4 - 2, 2) = 2 characters and a comment of at most one
  // syllable; three characters with ni meet both.
  EXPECT_TRUE(has_multi_segment_path_candidate(ctx, partial));
  EXPECT_FALSE(has_multi_segment_path_candidate(ctx, one_segment));
  EXPECT_TRUE(has_structured_partial_candidate(ctx, partial));
  // With no multi-segment path in the list the answer comes from the second scan, where the weight
  // stands in for the path.
  EXPECT_TRUE(has_structured_partial_candidate(ctx, weighted_partial));
  // Two characters would be long enough, so it is the two-syllable comment huanni that fails.
  EXPECT_FALSE(has_structured_partial_candidate(ctx, short_partial));
  EXPECT_FALSE(has_structured_partial_candidate(ctx, {}));
}

// Either kind of complete candidate counts, at the key's syllable count only.
TEST(ListPredicates, WeightedOrSegmentedCompleteOfTheKeyLength) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
  ASSERT_EQ(ctx.syllable_count, 4);
  remember_candidate_segment_path(f.e(), u"我喜欢你", u"", testing::seg_path({u"我", u"喜欢", u"你"}), 900);
  // This one passes by its path alone, as it has no weight. The next passes by its weight alone,
  // as it has no path, and fails once the weight is gone.
  EXPECT_TRUE(has_weighted_or_segmented_complete(ctx, {word(u"我喜欢你", 500)}));
  EXPECT_TRUE(has_weighted_or_segmented_complete(ctx, {word(u"握喜欢你", 500, u"", 500)}));
  EXPECT_FALSE(has_weighted_or_segmented_complete(ctx, {word(u"握喜欢你", 500)}));
  // Weighted, but three characters do not match the four syllables of the key.
  EXPECT_FALSE(has_weighted_or_segmented_complete(ctx, {word(kThree, 500, u"", 500)}));
  EXPECT_FALSE(has_weighted_or_segmented_complete(ctx, {}));
}

// --- Visible promotions ----------------------------------------------------------

TEST(VisiblePromotions, WindowSupportedTopNeedsMoreThan1024OverTheBest) {
  TkxLookupFixture f(false);
  // Five syllables, so the promotion's minimum of four does not stop it.
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuannimen");
  // Partial or short entries do not qualify at all.
  EXPECT_EQ(window_support_score(ctx, word(u"我喜欢", 500, u"nimen")), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(window_support_score(ctx, word(u"我喜欢你", 500)), std::numeric_limits<std::int32_t>::min());
  // The eighth entry after the top is never looked at; an empty list stays.
  TkxCandidateList list;
  // The fillers are partials without a window score, so the first entry with one wins as soon as
  // it is looked at. What the test varies is whether the scan gets that far.
  for (int i = 0; i < 8; ++i) list.push_back(word(u"我", 500, u"xihuannimen"));
  list.push_back(word(u"我喜欢你们", 100000, u"", 100000));
  const TkxCandidateList incoming = list;
  promote_window_supported_top(ctx, list);
  EXPECT_TRUE(testing::same_candidate_rows(list, incoming));
  // At position 7 it is.
  list.erase(list.begin() + 7);
  promote_window_supported_top(ctx, list);
  EXPECT_EQ(list.front().text, u"我喜欢你们");
  TkxCandidateList empty;
  promote_window_supported_top(ctx, empty);
  EXPECT_TRUE(empty.empty());
}
}  // namespace
}  // namespace kx

namespace kx {
namespace {

// One run of the timed builder: the typed key, the two switches passed on to it, and what the list
// and the time counters must show afterwards.
struct TkxTimedSegmentRow {
  const char* note;
  std::u16string composition;
  bool wide_prefixes;       // the builder's include_full_path
  bool zero_initial_split;  // the builder's prefer_zero_initial_splits
  bool found;
  // These rows must be present; others may stand beside them, so an empty vector asks for nothing
  // here.
  std::vector<std::u16string> rows;  // "text|comment" rows the out list holds
  bool path_time;                    // the full path search ran and its time reached path_ms
};

TEST(TimedSegmentBuilder, RunsTheBuilderIntoTheListAndAddsItsTimes) {
  // What the provider answers for each key. There is no entry for wohenhao or xianzai as a whole,
  // so a text for the full key can only come from joining segments. The entry for xian is a
  // two-character word, which is why the split into xi and an matters.
  const std::map<std::u16string, TkxCandidateList> store = {
      {u"wo", {fake_candidate(u"\u6211", 600)}},         {u"hen", {fake_candidate(u"\u5f88", 600)}},
      {u"hao", {fake_candidate(u"\u597d", 600)}},        {u"henhao", {fake_candidate(u"\u5f88\u597d", 800)}},
      {u"xi", {fake_candidate(u"\u897f", 600)}},         {u"an", {fake_candidate(u"\u5b89", 600)}},
      {u"xian", {fake_candidate(u"\u897f\u5b89", 900)}}, {u"zai", {fake_candidate(u"\u5728", 600)}},
  };
  const std::u16string wo = u"\u6211", wohenhao = u"\u6211\u5f88\u597d";
  const std::vector<TkxTimedSegmentRow> cases = {
      {"narrow: prefixes short of the whole key only, no path search", u"wohenhao", false, false, true, {}, false},
      {"wide: the path search reads the whole key and its time is path time", u"wohenhao", true, false, true, {}, true},
      {"standard split: xian zai is two syllables and the store has no word of both",
       u"xianzai",
       false,
       false,
       false,
       {},
       false},
      {"zero-initial split: xi an zai gives the head word xi'an before zai",
       u"xianzai",
       false,
       true,
       true,
       {u"\u897f\u5b89|zai", u"\u897f|anzai"},
       false},
  };
  for (const TkxTimedSegmentRow& c : cases) {
    // The ticking clock gives the path search a measurable time without any real waiting, so the
    // check on path_ms does not depend on the machine's speed.
    testing::TkxTickingClock clock;
    set_current_clock(&clock);
    TkxLookupFixture f(false);
    f.provider->m_lookup = store;
    TkxCandidateBuildContext& ctx = f.set_up(c.composition);
    // Starting from 5 and 7 instead of zero shows that times are added, not assigned: overwriting
    // would lose these values.
    ctx.segment_ms = 5;
    ctx.path_ms = 7;
    // A leftover row that has to be gone afterwards, even in the case where the builder finds
    // nothing.
    TkxCandidateList out = {word(u"\u65e7", 500, u"stale")};
    const bool found = build_segment_candidates_timed(ctx, out, c.wide_prefixes, c.zero_initial_split);
    // The clock lives only for this row, so the global pointer is cleared before the object goes
    // out of scope.
    set_current_clock(nullptr);
    EXPECT_EQ(found, c.found) << c.note;
    // The returned flag and the list have to agree: true exactly when the list holds something.
    EXPECT_EQ(found, !out.empty()) << c.note;
    EXPECT_EQ(testing::find_candidate(out, u"\u65e7"), nullptr) << c.note << ": the list is emptied first";
    std::vector<std::u16string> got;
    for (const TkxCandidate& x : out) got.push_back(x.text + u"|" + x.comment);
    for (const std::u16string& r : c.rows)
      EXPECT_NE(std::find(got.begin(), got.end(), r), got.end()) << c.note << ": " << u8(r);
    if (c.composition == u"wohenhao") {
      // The one-character head always comes from the prefix loop; only the
      // path search makes the whole key complete.
      EXPECT_NE(std::find(got.begin(), got.end(), wo + u"|henhao"), got.end()) << c.note;
      // Comparing with wide_prefixes checks both directions: the complete text must appear with
      // wide prefixes and must be absent without them.
      EXPECT_EQ(std::find(got.begin(), got.end(), wohenhao + u"|") != got.end(), c.wide_prefixes) << c.note;
    }
    // Both times are added to what the lookup had; the builder's own time
    // holds the path search's.
    if (c.path_time) {
      EXPECT_GT(ctx.path_ms, 7u) << c.note;
    } else {
      EXPECT_EQ(ctx.path_ms, 7u) << c.note;
    }
    if (c.found) {
      // Subtracting the starting values leaves what this build added. The search runs inside the
      // build, so its share cannot be the larger one.
      EXPECT_GE(ctx.segment_ms - 5, ctx.path_ms - 7) << c.note;
    }
    EXPECT_GE(ctx.segment_ms, 5u) << c.note;
  }
}

}  // namespace
}  // namespace kx
