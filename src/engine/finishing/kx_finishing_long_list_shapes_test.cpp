/*
 * Checks the long-key list tests at their limits, with keys made of one repeated syllable so that
 * the syllable count is known. A table row gives a key length, a candidate list and the expected
 * answer; run_cases builds a fresh context for each row, lets an optional hook change it and then
 * calls the predicate. Many tables put a passing row beside one that misses by a single step, so a
 * shifted limit shows up as a named failure.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/finishing/kx_finishing_long_list_shapes.h"
#include "engine/roads/kx_roads_state.h"

namespace kx {
namespace {

using testing::repeated_text;
using testing::TkxLookupFixture;
using testing::row;

// A key of n syllables "wo" and a text of n characters.
std::u16string wo_key(std::size_t n) { return repeated_text(u"wo", n); }
// One character per count, so chars(n) has exactly the length that a key wo_key(n) asks of a
// whole-key text.
std::u16string chars(std::size_t n) { return repeated_text(u"我", n); }

// Every row made here carries a dictionary weight of 900, and with the default empty comment it is
// a complete candidate. Tests that need an unweighted entry call row directly.
TkxCandidate commented(const std::u16string& text, const std::u16string& comment = u"") {
  return with_dict_weight(row(text, comment), 900);
}

// The fillers are complete but one character long, so they add to the list's size without ever
// matching the length of a long key.
TkxCandidateList list_filler(std::size_t count) {
  TkxCandidateList list;
  for (std::size_t i = 0; i < count; ++i) list.push_back(row(u"你"));
  return list;
}

// The list is taken by value, so the caller's list stays unchanged and the extra candidate comes
// last.
TkxCandidateList with(TkxCandidateList list, const TkxCandidate& c) {
  list.push_back(c);
  return list;
}

// The exact-length complete first, then filler entries.
TkxCandidateList exact_first(std::size_t n, std::size_t fillers) {
  // The result has one entry more than the fillers: exact_first(8, 18) gives 19.
  TkxCandidateList list = {row(chars(n))};
  for (const TkxCandidate& c : list_filler(fillers)) list.push_back(c);
  return list;
}

using TkxListTest = std::function<bool(TkxCandidateBuildContext&, const TkxCandidateList&)>;

struct Case {
  const char* note;
  std::size_t syllables;  // of the key wo_key(syllables)
  TkxCandidateList list;
  bool expected;
};

void run_cases(const char* name, const TkxListTest& test, const std::vector<Case>& cases,
               const std::function<void(TkxCandidateBuildContext&)>& prepare = {}) {
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(wo_key(c.syllables));
    // If the key split into another number of syllables, the expected answers would mean nothing,
    // so the helper stops at this row and leaves the remaining ones out.
    ASSERT_EQ(ctx.syllable_count, static_cast<std::int32_t>(c.syllables)) << name << ": " << c.note;
    // The hook runs after set_up, so the values it writes are the ones the predicate sees.
    if (prepare) prepare(ctx);
    EXPECT_EQ(test(ctx, c.list), c.expected) << name << ": " << c.note;
  }
}

TEST(FinishingLongListTests, ExactCompleteCountsOnlyInListsLongerThanTwoPages) {
  // The limit is more than 18 entries: 17 fillers and the exact-length row make 18 and fail, 18
  // fillers and that row make 19 and pass.
  run_cases("long_list_has_exact_complete", long_list_has_exact_complete,
            {
                {"18 entries are not enough", 8, with(list_filler(17), row(chars(8))), false},
                {"19 entries with an exact-length complete", 8, with(list_filler(18), row(chars(8))), true},
                {"19 entries, the exact-length one first", 8, exact_first(8, 18), true},
                {"a blank comment is not empty as stored", 8, with(list_filler(18), row(chars(8), u" ")), false},
                {"a length other than the syllable count", 8, with(list_filler(18), row(chars(7))), false},
                {"7 syllables are too few", 7, with(list_filler(18), row(chars(7))), false},
            });
}

TEST(FinishingLongListTests, LongWeightedPartialCoversNearlyTheWholeKey) {
  // At 12 syllables text and comment must cover 11. The rows with 5 + 7 and 9 + 3 cover all 12, so
  // only the minimum text length and the minimum comment length reject them. At 20 syllables 9 +
  // 10 = 19 would cover enough, but 9 characters are below the 10 required.
  run_cases("has_long_weighted_partial", has_long_weighted_partial,
            {
                {"6 characters and 4 comment syllables fall one short", 12, {commented(chars(6), wo_key(4))}, false},
                {"7 characters and 4 comment syllables", 12, {commented(chars(7), wo_key(4))}, true},
                {"6 characters and 5 comment syllables", 12, {commented(chars(6), wo_key(5))}, true},
                {"5 characters are below n div 2", 12, {commented(chars(5), wo_key(7))}, false},
                {"a comment of 3 syllables is too short", 12, {commented(chars(9), wo_key(3))}, false},
                {"an unweighted partial does not count", 12, {row(chars(7), wo_key(4))}, false},
                {"11 syllables are too few", 11, {commented(chars(7), wo_key(4))}, false},
                {"a 20-syllable key needs 10 characters", 20, {commented(chars(9), wo_key(10))}, false},
                {"... and has them", 20, {commented(chars(10), wo_key(9))}, true},
            });
  // A user word counts like a weighted entry.
  TkxCandidate user = row(chars(7), wo_key(4));
  // The row has no dictionary weight, so the source alone must let it through.
  user.source = cs_user;
  run_cases("has_long_weighted_partial", has_long_weighted_partial, {{"a user partial", 12, {user}, true}});
}

TEST(FinishingLongListTests, LongCompleteTop) {
  // The 30-syllable rows take the branch that looks for a complete of the key's length at any
  // position; the rows of 12 syllables take the branch that judges the top entry.
  run_cases("is_long_complete_top", is_long_complete_top,
            {
                {"30 syllables: a complete of 30 characters anywhere",
                 30,
                 {row(chars(3), wo_key(27)), row(u"你"), row(chars(30))},
                 true},
                {"30 syllables: a partial of 30 characters is no complete",
                 30,
                 {row(chars(3), wo_key(27)), row(chars(30), u"wo")},
                 false},
                {"30 syllables: no complete of the key's length", 30, {row(chars(3), wo_key(27))}, false},
                {"12 syllables: an unsupported partial top", 12, {row(chars(4), wo_key(8)), row(u"你")}, true},
                {"12 syllables: a complete top", 12, {row(u"你"), row(chars(4), wo_key(8))}, false},
                {"12 syllables: an empty list", 12, {}, false},
                {"11 syllables are too few", 11, {row(chars(4), wo_key(7))}, false},
            });
}

TEST(FinishingLongListTests, UnsettledPartialTopAndTheSkippedSolver) {
  // Both predicates share these rows, because with the skip flag set the second one must answer
  // just as the first does.
  const std::vector<Case> cases = {
      {"12 syllables, partial top", 12, {row(chars(4), wo_key(8))}, true},
      {"a blank comment trims to complete", 12, {row(chars(4), u"  ")}, false},
      {"11 syllables", 11, {row(chars(4), wo_key(7))}, false},
      {"empty list", 12, {}, false},
  };
  run_cases("is_unsettled_long_partial_top", is_unsettled_long_partial_top, cases);
  run_cases("subquery_missed_on_partial_top without the skip", subquery_missed_on_partial_top,
            {{"not skipped", 12, {row(chars(4), wo_key(8))}, false}});
  // Setting the flag in the hook leaves the shape of the list as the only thing that decides.
  run_cases("subquery_missed_on_partial_top", subquery_missed_on_partial_top, cases,
            [](TkxCandidateBuildContext& ctx) { ctx.subquery_skipped = true; });
}

TEST(FinishingLongListTests, LongPartialOnlyListNeedsSentenceModeAndALongWeightedPartial) {
  // The first entry covers 7 + 4 = 11 of 12 syllables; the second is complete but far too short to
  // count as a complete of the whole key.
  const TkxCandidateList settled = {commented(chars(7), wo_key(4)), row(u"你")};
  run_cases("is_ultrafast_long_partial_list", is_ultrafast_long_partial_list,
            {
                {"sentence-mode key with a long weighted partial", 12, settled, true},
                {"a partial that covers too little", 12, {commented(chars(6), wo_key(4))}, false},
                {"11 syllables", 11, settled, false},
            });
  // Key and list are those of the passing row above, so the cleared flag alone must turn the
  // answer to false.
  run_cases("is_ultrafast_long_partial_list outside sentence mode", is_ultrafast_long_partial_list,
            {{"not a sentence-mode key", 12, settled, false}},
            [](TkxCandidateBuildContext& ctx) { ctx.delayed_segment_key = false; });
}

TEST(FinishingLongListTests, StructuredLongCandidateNeedsTenSyllablesAndAWeightedCompleteOfTheWholeKey) {
  // The first two rows fix the limit between 9 and 10 syllables. The others each spoil one
  // property of the weighted complete: its weight, its length or its empty comment.
  run_cases("has_structured_long_candidate", has_structured_long_candidate,
            {
                {"10 syllables and a weighted complete of 10 characters", 10, {row(u"你"), commented(chars(10))}, true},
                {"9 syllables are too few", 9, {row(u"你"), commented(chars(9))}, false},
                {"an unweighted complete is no structure", 10, {row(chars(10))}, false},
                {"a weighted complete one character short", 10, {commented(chars(9))}, false},
                {"a weighted partial of the whole length", 10, {commented(chars(10), u"wo")}, false},
                {"a blank comment is not empty as stored", 10, {commented(chars(10), u" ")}, false},
            });
  // A complete text of 12 characters without a weight, so that it can only count through its
  // source.
  TkxCandidate user = row(chars(12));
  user.source = cs_user;
  run_cases("has_structured_long_candidate", has_structured_long_candidate, {{"a user word", 12, {user}, true}});
  // Without segment candidates only a multi-segment path counts.
  run_cases("has_structured_long_candidate without segment candidates", has_structured_long_candidate,
            {{"segment candidates off", 10, {commented(chars(10))}, false}},
            [](TkxCandidateBuildContext& ctx) { road_state(ctx).settings.m_config.enable_segment_candidates = false; });
}

}  // namespace
}  // namespace kx
