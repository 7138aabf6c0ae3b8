/*
 * Runs the paging, slicing, key, sentence-prefix and ordering procedures on small hand-made lists
 * and compares the texts and source indices they leave. Rows come from cand, which wraps the
 * shared builder and sets the weight flag. Each test builds its own data, so their order does not
 * matter. Refused input is covered as well, in several places by the exact exception message, so
 * rewording such a message breaks a test.
 */
#include "engine/core/kx_candidate_presentation.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/kit/testing/kx_candidate_builders.h"

namespace kx {
namespace {

TkxCandidate cand(std::u16string text, std::int32_t weight = 0, std::u16string comment = {}) {
  TkxCandidate c = fake_candidate(std::move(text), weight, std::move(comment));
  // The flag follows the weight, so a row built with the default weight 0 counts as unweighted and
  // takes no part in comparisons by weight.
  c.has_dict_weight = weight > 0;
  return c;
}

TEST(CandidatePresentation, PageCountsAndItemCounts) {
  EXPECT_EQ(candidate_page_count(10, 9), 2);
  EXPECT_EQ(candidate_page_count(9, 9), 1);
  EXPECT_EQ(candidate_page_count(0, 9), 0);
  EXPECT_EQ(candidate_page_count(5, 0), 0);
  EXPECT_EQ(candidate_page_item_count(10, 0, 9), 9);
  EXPECT_EQ(candidate_page_item_count(10, 1, 9), 1);
  // Page 2 would start at row 18, beyond the 10 rows.
  EXPECT_EQ(candidate_page_item_count(10, 2, 9), 0);
  EXPECT_EQ(candidate_page_item_count(10, -1, 9), 0);
  // The product of page and size is taken in 64 bits: no wrap to a valid page.
  EXPECT_EQ(candidate_page_item_count(10, 0x40000000, 8), 0);
}

TEST(CandidatePresentation, SlicingKeepsRowsAndSourcesPaired) {
  TkxCandidateList list;
  TkxSourceIndices sources;
  for (int i = 0; i < 10; ++i) {
    list.push_back(cand(std::u16string(1, char16_t(u'a' + i))));
    // Only the last row gets -1, so the second page shows that its index is copied from sources
    // and not worked out from the row's position, which would be 9.
    sources.push_back(i == 9 ? -1 : i);
  }
  TkxCandidateList page;
  TkxSourceIndices page_sources;
  slice_candidate_page(list, sources, 1, 9, page, page_sources);
  EXPECT_EQ(candidate_texts(page), std::vector<std::u16string>{u"j"});
  EXPECT_EQ(page_sources, TkxSourceIndices{-1});
  // The outputs still hold the previous page, so this also checks that a page past the end empties
  // them.
  slice_candidate_page(list, sources, 2, 9, page, page_sources);
  EXPECT_TRUE(page.empty());
  EXPECT_TRUE(page_sources.empty());

  // Leaves 9 sources for 10 candidates.
  sources.pop_back();
  try {
    slice_candidate_page(list, sources, 0, 9, page, page_sources);
    FAIL() << "unpaired arrays were accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Candidate/source count mismatch");
  }
}

TEST(CandidatePresentation, DedupKeyFoldsTextButNotTheCommentsBlanks) {
  // The zero is appended as a character, because a literal with an embedded zero would end there
  // when turned into a string.
  EXPECT_EQ(candidate_dedup_key(cand(u" AbC "), u"Xi "), std::u16string(u"abc") + u'\0' + u"xi ");
}

TEST(CandidatePresentation, SentencePrefixesComeLongestFirstAtUsableBoundaries) {
  TkxCandidate top = cand(u"我们今天晚上去看电影", 5000);
  // Boundaries after 2, 4, 6, 7 and 10 units.
  const std::vector<std::u16string> segments = {u"我们", u"今天", u"晚上", u"去", u"看电影"};
  // Entry i belongs to the cut after segment i. The last entry stands for the whole sentence,
  // which is never offered as a prefix, so it may be empty.
  const std::vector<std::u16string> comments = {u"jintian", u"wanshang", u"qukan", u"kandianying", u""};
  TkxCandidateList prefixes = build_sentence_prefix_candidates(top, segments, comments, 8);
  // 7 is used (10 + 1 - 7 >= 2), 6 is too close to 7, 4 is used, 2 is below 4.
  EXPECT_EQ(candidate_texts(prefixes), (std::vector<std::u16string>{u"我们今天晚上去", u"我们今天"}));
  ASSERT_EQ(prefixes.size(), 2u);
  EXPECT_EQ(prefixes[0].comment, u"kandianying");
  EXPECT_EQ(prefixes[0].score, 5000);
  EXPECT_EQ(prefixes[0].display_kind, cdk_sentence_prefix);
  // The top has this flag set through its weight of 5000, but a prefix starts as a fresh candidate
  // and takes over only the score.
  EXPECT_FALSE(prefixes[0].has_dict_weight);
  // Cuts are made from the end backwards, so a limit of 1 leaves the longest.
  EXPECT_EQ(candidate_texts(build_sentence_prefix_candidates(top, segments, comments, 1)),
            std::vector<std::u16string>{u"我们今天晚上去"});

  // Each row breaks one precondition; the answer is an empty list, not an exception.
  struct Case {
    const char* name;
    std::vector<std::u16string> segments, comments;
  } refused[] = {
      {"a single segment", {u"我们今天晚上去看电影"}, {u"x"}},
      {"segments that do not spell the top", {u"我们", u"明天", u"晚上去看电影"}, {u"a", u"b", u""}},
      {"an empty segment", {u"我们今天", u"", u"晚上去看电影"}, {u"a", u"b", u""}},
      {"unpaired comments", {u"我们今天", u"晚上去看电影"}, {u"a"}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(build_sentence_prefix_candidates(top, c.segments, c.comments, 8).empty());
  }
  // A boundary at 3 units is never used.
  EXPECT_TRUE(build_sentence_prefix_candidates(cand(u"天气很好的"), {u"天气很", u"好的"}, {u"haode", u""}, 8).empty());
}

TEST(CandidatePresentation, PrefixPoolDropsLaterDuplicatesOfHeadAndPoolOnly) {
  TkxCandidateList list = {cand(u"甲"), cand(u"乙"), cand(u" 丙 ", 0, u"bing"), cand(u"丁"), cand(u"丁"), cand(u"甲")};
  TkxSourceIndices sources = {0, 1, 2, 3, 4, 5};
  // Differs from the third row by the blanks around the text and the case of the comment, both of
  // which the key folds. Position 2 makes the first two rows the head.
  const TkxCandidateList pool = {cand(u"丙", 0, u"BING")};
  merge_sentence_prefix_pool(list, sources, pool, 2);
  // " 丙 "/"bing" duplicates the pool entry, the second 甲 the head; the two
  // 丁 only duplicate each other and stay.
  EXPECT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"甲", u"乙", u"丙", u"丁", u"丁"}));
  // The indices 2 and 5 went with the dropped rows, and -1 marks the pool entry.
  EXPECT_EQ(sources, (TkxSourceIndices{0, 1, -1, 3, 4}));

  // Five rows are left after the merge, so 5 would still append and 6 is the first position
  // refused.
  EXPECT_THROW(merge_sentence_prefix_pool(list, sources, pool, 6), std::invalid_argument);
  EXPECT_THROW(merge_sentence_prefix_pool(list, sources, pool, -1), std::invalid_argument);
  const TkxCandidateList before = list;
  merge_sentence_prefix_pool(list, sources, {}, 1);
  EXPECT_EQ(candidate_texts(list), candidate_texts(before));
}

TEST(CandidatePresentation, PrefixLengthOrderLetsAHeavierShorterPrefixPass) {
  // Builds a new list for each call, because the ordering changes its arguments in place. Only the
  // weight of the row with length 3 varies.
  auto order = [](std::int32_t longer_weight) {
    TkxCandidateList list = {cand(u"x"), cand(u"长三", longer_weight), cand(u"短二", 500), cand(u"单")};
    TkxSourceIndices sources = {0, 1, 2, 3};
    order_candidates_by_prefix_length(list, sources, {0, 3, 2, 1}, 3);
    return std::make_pair(candidate_texts(list), sources);
  };
  // 500 x 4 = 2000 beats 250 x 7 = 1750 but not 300 x 7 = 2100.
  EXPECT_EQ(order(250).first, (std::vector<std::u16string>{u"x", u"短二", u"长三", u"单"}));
  // The indices of the two middle rows swap together with their texts.
  EXPECT_EQ(order(250).second, (TkxSourceIndices{0, 2, 1, 3}));
  EXPECT_EQ(order(300).first, (std::vector<std::u16string>{u"x", u"长三", u"短二", u"单"}));
  EXPECT_EQ(order(300).second, (TkxSourceIndices{0, 1, 2, 3}));

  // Longer prefixes move ahead of shorter ones; length 0 keeps its slot.
  TkxCandidateList list = {cand(u"一"), cand(u"零"), cand(u"三")};
  TkxSourceIndices sources = {7, 8, 9};
  // The rows with a length hold slots 0 and 2, so those two exchange. Sources that start at 7
  // differ from the positions, which would expose a mix-up of the two.
  order_candidates_by_prefix_length(list, sources, {1, 0, 3}, 3);
  EXPECT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"三", u"零", u"一"}));
  EXPECT_EQ(sources, (TkxSourceIndices{9, 8, 7}));

  TkxCandidateList flat = {cand(u"b"), cand(u"a")};
  TkxSourceIndices flat_sources = {0, 1};
  // The highest length is 1, so the list comes back unchanged.
  order_candidates_by_prefix_length(flat, flat_sources, {1, 0}, 3);
  EXPECT_EQ(candidate_texts(flat), (std::vector<std::u16string>{u"b", u"a"}));

  try {
    // The length 4 is found while the lengths are scanned, before any row moves.
    order_candidates_by_prefix_length(flat, flat_sources, {4, 0}, 3);
    FAIL() << "a prefix length above the maximum was accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Invalid candidate prefix length");
  }
  try {
    order_candidates_by_prefix_length(flat, flat_sources, {1}, 3);
    FAIL() << "unpaired arrays were accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Candidate/prefix/source count mismatch");
  }
}

}  // namespace
}  // namespace kx
