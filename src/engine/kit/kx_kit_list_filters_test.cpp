/*
 * Runs the list filters over small hand-made candidate lists and compares the texts that are left,
 * the returned flag or the returned index. The two editing tests share one pattern: copy the
 * incoming list, edit the copy, then compare it with the expected texts and the flag with whether
 * the texts differ. The other two tests cover searches that return a row index, with -1 for no
 * row. A row built with a non-empty comment stands for a partial candidate, and one without for a
 * complete candidate.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/kit/testing/kx_candidate_builders.h"

namespace kx {
namespace {

using testing::row;

using TkxKitListEdit = std::function<bool(TkxCandidateList&)>;

// Each filter answers whether it changed the list: here, whether the texts
// it leaves differ from those it was given.

TEST(KitListFilters, LengthAndSingleCharacterFilters) {
  struct Case {
    const char* note;
    TkxKitListEdit edit;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
  };
  // Binds n into an edit, so that the length filter and the filter without a parameter fit the
  // same table. The inner lambda copies n because it outlives this call.
  const auto shorter_than = [](std::int32_t n) {
    return [n](TkxCandidateList& l) { return drop_candidates_shorter_than(l, n); };
  };
  const TkxKitListEdit drop_single = [](TkxCandidateList& l) { return drop_single_char_complete_candidates(l); };
  // Lengths are taken after trimming: u" 你 " has three units as stored but still goes at n = 2.
  // The text 我 plus U+20000 is three UTF-16 units but two characters, so n = 3 drops it.
  const Case cases[] = {
      {"n = 1 keeps everything",
       shorter_than(1),
       {row(u"我"), row(u"我们"), row(u"是", u"shi")},
       {u"我", u"我们", u"是"}},
      {"n = 0 keeps everything", shorter_than(0), {row(u"我"), row(u"")}, {u"我", u""}},
      {"n = 2 drops one-character partials too",
       shorter_than(2),
       {row(u"我"), row(u"我们"), row(u"是", u"shi"), row(u"学校", u"le"), row(u" 你 ")},
       {u"我们", u"学校"}},
      {"n = 3 counts a surrogate pair once",
       shorter_than(3),
       {row(u"我\U00020000"), row(u"我\U00020000们")},
       {u"我\U00020000们"}},
      {"single complete characters go, partials and words stay",
       drop_single,
       {row(u"我"), row(u"是", u"shi"), row(u"我们"), row(u" 他 ")},
       {u"是", u"我们"}},
      {"a blank comment is not empty as stored", drop_single, {row(u"我", u" "), row(u"你")}, {u"我"}},
  };
  for (const Case& c : cases) {
    // The filter edits a copy, because the incoming list is needed again below to work out the
    // expected flag.
    TkxCandidateList list = c.incoming;
    const bool changed = c.edit(list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    // The flag is derived from the two text lists, not written into the table: a case whose
    // expected texts equal the incoming ones demands false.
    EXPECT_EQ(changed, candidate_texts(c.incoming) != c.expected) << c.note;
  }
}

TEST(KitListFilters, PartialIsBroughtToTheLastSlotOfTheFirstN) {
  // Builds rows c0, c1 and so on, with a comment on one of them. A partial_at at or past count,
  // such as 99 of 4, gives a list without a partial.
  const auto numbered = [](std::size_t count, std::size_t partial_at) {
    TkxCandidateList list;
    for (std::size_t i = 0; i < count; ++i) {
      list.push_back(row(u"c" + int_to_text(static_cast<std::int64_t>(i)), i == partial_at ? u"xx" : u""));
    }
    return list;
  };
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    std::int32_t n;
    std::vector<std::u16string> expected;
  };
  // The target slot is index n - 1. With n = 9 and the partial at 11, c11 lands at index 8, and c8
  // to c10 each shift down by one. A partial already inside the first n stays put, which also
  // covers a list of exactly n rows.
  const Case cases[] = {
      {"partial at 11 of 12 moves to 8",
       numbered(12, 11),
       9,
       {u"c0", u"c1", u"c2", u"c3", u"c4", u"c5", u"c6", u"c7", u"c11", u"c8", u"c9", u"c10"}},
      {"the first partial behind the top moves",
       numbered(12, 9),
       9,
       {u"c0", u"c1", u"c2", u"c3", u"c4", u"c5", u"c6", u"c7", u"c9", u"c8", u"c10", u"c11"}},
      {"a partial within the top leaves the list",
       numbered(12, 3),
       9,
       {u"c0", u"c1", u"c2", u"c3", u"c4", u"c5", u"c6", u"c7", u"c8", u"c9", u"c10", u"c11"}},
      {"no partial at all", numbered(4, 99), 2, {u"c0", u"c1", u"c2", u"c3"}},
      {"a list of n entries is left as it is", numbered(3, 2), 3, {u"c0", u"c1", u"c2"}},
      {"n = 0 does nothing", numbered(3, 2), 0, {u"c0", u"c1", u"c2"}},
      {"n = 1 puts the partial first", numbered(3, 2), 1, {u"c2", u"c0", u"c1"}},
  };
  for (const Case& c : cases) {
    TkxCandidateList list = c.incoming;
    const bool changed = keep_partial_candidate_in_top_n(list, c.n);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    EXPECT_EQ(changed, candidate_texts(c.incoming) != c.expected) << c.note;
  }
}

TEST(KitListFilters, FindsTheFirstCompleteRowOfTheStoredText) {
  // Both text and comment are compared as stored, without trimming. Row 0 has a comment, row 1 has
  // a leading space in its text and row 2 has a blank comment, so the first match for 我们 is index
  // 3, ahead of its twin at 4.
  const TkxCandidateList list = {row(u"我们", u"men"), row(u" 我们"), row(u"我们", u" "), row(u"我们"), row(u"我们")};
  EXPECT_EQ(find_stored_complete(list, u"我们"), 3);
  EXPECT_EQ(find_stored_complete(list, u" 我们"), 1);
  EXPECT_EQ(find_stored_complete(list, u"你们"), -1);
  EXPECT_EQ(find_stored_complete({}, u"我们"), -1);
}

TEST(KitListFilters, BestRatedRowWithinTheScan) {
  // Rows rated by their score; a partial (comment "x") takes no part.
  const auto rows = [](std::vector<std::pair<std::int32_t, bool>> scores) {
    TkxCandidateList list;
    for (const auto& [score, takes_part] : scores) {
      // The text repeats the score, so a row can be recognised in a failure; the comment alone
      // decides whether it takes part.
      TkxCandidate c = row(u"c" + int_to_text(score), takes_part ? u"" : u"x");
      c.score = score;
      list.push_back(c);
    }
    return list;
  };
  struct Case {
    const char* note;
    TkxCandidateList list;
    std::int32_t first;
    // Inclusive bound: with last = 1 the row at index 1 is still rated, and the 9 at index 2 is
    // not seen.
    std::int32_t last;
    // Exclusive bound: with a floor of 7 a rating of 7 loses and 8 wins. The -1 used elsewhere
    // admits any rating from 0 up.
    std::int64_t floor;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"the greatest rating wins", rows({{5, true}, {9, true}, {7, true}}), 0, 9, -1, 1},
      {"a tie keeps the earlier row", rows({{5, true}, {9, true}, {9, true}}), 0, 9, -1, 1},
      {"a row that takes no part is passed over", rows({{5, true}, {9, false}, {7, true}}), 0, 9, -1, 2},
      {"the scan starts at first", rows({{9, true}, {5, true}, {7, true}}), 1, 9, -1, 2},
      {"the scan stops at last", rows({{5, true}, {6, true}, {9, true}}), 0, 1, -1, 1},
      {"a bound past the end stops at the last row", rows({{5, true}, {9, true}}), 0, kx_every_row, -1, 1},
      {"a rating must pass the floor", rows({{5, true}, {7, true}}), 0, 9, 7, -1},
      {"just above the floor is enough", rows({{5, true}, {8, true}}), 0, 9, 7, 1},
      {"no row takes part", rows({{5, false}, {7, false}}), 0, 9, -1, -1},
      {"an empty list", rows({}), 0, 9, -1, -1},
  };
  for (const Case& c : cases) {
    // The callback hands back the rating through its last parameter and says by its result whether
    // the row takes part. It writes the rating even for a row it turns down, so the scan must go
    // by the result and not by the number.
    const std::int32_t best =
        best_rated_row(c.list, c.first, c.last, c.floor, [](std::int32_t, const TkxCandidate& r, std::int64_t& rating) {
          rating = r.score;
          return r.comment.empty();
        });
    EXPECT_EQ(best, c.expected) << c.note;
  }
}

}  // namespace
}  // namespace kx
