/*
 * Pins down how the ranking steps reorder a candidate list and classify single candidates. Most
 * tests build a small list by hand, call one helper and compare the texts in order, so an entry
 * that is lost or misplaced shows at once. The path test and the shape test need an engine or a
 * set-up key as well, and take them from the lookup fixture.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/kit/kx_kit_candidate_terms.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"

#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// Four different texts with falling strengths, so the order after a move shows where each entry
// went.
TkxCandidateList abcd() {
  return {fake_candidate(u"甲", 4), fake_candidate(u"乙", 3), fake_candidate(u"丙", 2), fake_candidate(u"丁", 1)};
}

// The target is the entry's index in the finished list: moving 甲 from 0 to 2 gives 乙 丙 甲 丁, with 乙
// and 丙 each sliding one place forward.
TEST(FastPathTerms, ListMovesSlideTheEntriesBetween) {
  struct Case {
    std::int32_t from, to;
    std::vector<std::u16string> expected;
  } cases[] = {
      {3, 0, {u"丁", u"甲", u"乙", u"丙"}},  {0, 2, {u"乙", u"丙", u"甲", u"丁"}},
      {1, 9, {u"甲", u"丙", u"丁", u"乙"}},  // to clamped to the last index
      {4, 0, {u"甲", u"乙", u"丙", u"丁"}},  // invalid from
      {-1, 0, {u"甲", u"乙", u"丙", u"丁"}},
  };
  for (const Case& c : cases) {
    TkxCandidateList list = abcd();
    move_list_entry(list, c.from, c.to);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.from << "->" << c.to;
  }
}

// The two stricter moves: to the front, and to a slot that must lie inside
// the list (no clamping); an index past the end moves nothing.
TEST(FastPathTerms, StrictMovesLeaveTheListAloneOutsideIt) {
  struct Case {
    bool to_front;
    std::size_t from, to;
    std::vector<std::u16string> expected;
  } cases[] = {
      {true, 2, 0, {u"丙", u"甲", u"乙", u"丁"}},  {true, 0, 0, {u"甲", u"乙", u"丙", u"丁"}},
      {true, 4, 0, {u"甲", u"乙", u"丙", u"丁"}},  {false, 3, 1, {u"甲", u"丁", u"乙", u"丙"}},
      {false, 0, 3, {u"乙", u"丙", u"丁", u"甲"}}, {false, 1, 1, {u"甲", u"乙", u"丙", u"丁"}},
      {false, 1, 4, {u"甲", u"乙", u"丙", u"丁"}},  // no clamping
      {false, 4, 0, {u"甲", u"乙", u"丙", u"丁"}},
  };
  for (const Case& c : cases) {
    TkxCandidateList list = abcd();
    if (c.to_front)
      move_entry_to_front(list, c.from);
    else
      move_entry_to(list, c.from, c.to);
    EXPECT_EQ(candidate_texts(list), c.expected) << (c.to_front ? "front " : "") << c.from << "->" << c.to;
  }
  // An empty list has no index 0, so both moves must leave it empty.
  TkxCandidateList empty;
  move_entry_to_front(empty, 0);
  move_entry_to(empty, 0, 0);
  EXPECT_TRUE(empty.empty());
}

// Row 0 has the right text but the comment "ma" makes it partial, so 你好 is found at row 2, whose
// blank comment counts as none. Row 1 shows that an entry's text is matched without its outer
// blanks and letter case; the text asked for is not trimmed, so " 你好" finds nothing.
TEST(FastPathTerms, TheFirstCompleteEntryOfATextIsFound) {
  const TkxCandidateList list = {fake_candidate(u"你好", 9, u"ma"), fake_candidate(u" NiHao ", 8),
                                 fake_candidate(u"你好", 7, u"  "), fake_candidate(u"你好", 6)};
  struct Case {
    std::u16string text;
    std::int32_t index;
  } cases[] = {{u"你好", 2}, {u"nihao", 1}, {u"你", -1}, {u" 你好", -1}};
  for (const Case& c : cases) EXPECT_EQ(find_complete_text(list, c.text), c.index) << u8(c.text);
  EXPECT_EQ(find_complete_text({}, u"你好"), -1);
}

TEST(FastPathTerms, MoveWithPathExtendsAndCarriesThePathList) {
  TkxLookupFixture fixture(/*debug_mode=*/false);
  TkxEngineState& e = fixture.e();
  e.candidates.m_candidates = abcd();
  // Two paths for four candidates: the move has to pad the list with empty paths before "b" can
  // follow 乙 from index 1 to index 3.
  e.segment_paths.m_candidate_segment_paths = {u"a", u"b"};
  move_candidate_with_path(TkxPassReach(e).ranking_services(), 1, 3);
  EXPECT_EQ(candidate_texts(e.candidates.m_candidates), (std::vector<std::u16string>{u"甲", u"丙", u"丁", u"乙"}));
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"a", u"", u"", u"b"}));
}

TEST(FastPathTerms, CandidateShapes) {
  TkxLookupFixture fixture(/*debug_mode=*/false);
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihao");
  ASSERT_EQ(ctx.syllable_count, 2);
  EXPECT_TRUE(is_exact_length_complete(ctx, fake_candidate(u" 你好 ", 1)));
  EXPECT_FALSE(is_exact_length_complete(ctx, fake_candidate(u"你好", 1, u" hao")));
  EXPECT_FALSE(is_exact_length_complete(ctx, fake_candidate(u"你", 1)));
  EXPECT_TRUE(is_partial_candidate(fake_candidate(u"你", 1, u"hao")));
  EXPECT_FALSE(is_partial_candidate(fake_candidate(u"你", 1, u"  ")));
  // The weight follows the score of 500, and a user source lifts the boosted strength to 1500.
  // With has_dict_weight cleared, the weight drops with the score to 100.
  TkxCandidate c = fake_candidate(u"你", 300);
  c.score = 500;
  EXPECT_EQ(c.weight(), 500);
  c.source = cs_user;
  EXPECT_EQ(boosted_strength(c), 1500);
  c.has_dict_weight = false;
  c.score = 100;
  EXPECT_EQ(c.weight(), 100);
  for (const char16_t* letter : {u"b", u"w", u"z"}) EXPECT_TRUE(is_single_initial_letter(letter));
  // Vowels, v, longer texts, the empty text and capitals are all refused, so a caller has to pass
  // a lower-case letter.
  for (const char16_t* letter : {u"a", u"v", u"bb", u"", u"B"}) EXPECT_FALSE(is_single_initial_letter(letter));
}

}  // namespace
}  // namespace kx
