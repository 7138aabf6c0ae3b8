/*
 * Checks the placement helpers with fixed inputs and worked results. Tests that need a certain DPI
 * hold a TkxFixedDpi, which swaps the process-wide source for as long as it lives; the others see
 * the 96-dpi default. The equality tests change one field at a time, so a comparison that forgets
 * a field fails on the line for that field.
 */
#include "host/kx_candidate_placement.h"
#include "host/testing/kx_host_test_helpers.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Installs a monitor of the given DPI for one test.
class TkxFixedDpi {
 public:
  explicit TkxFixedDpi(std::int32_t dpi) {
    set_monitor_dpi_source([dpi](TkxPoint) { return dpi; });
  }
  // Goes back to the default, not to the source that was there before, so these objects must not
  // be nested: the inner one's end would also remove the outer one's DPI.
  ~TkxFixedDpi() { set_monitor_dpi_source({}); }
};

TEST(CandidatePlacement, SourceRanksBreakTiesImmFirstCursorLast) {
  const TkxCaretAnchorSource order[] = {casImm,      casComlessFallback, casTsf,   casGui,
                                        casCaretPos, casLastSent,        casCursor};
  // Compares neighbours strictly, so two sources sharing a rank fail as well as two in the wrong
  // order.
  for (std::size_t i = 1; i < std::size(order); ++i)
    EXPECT_GT(caret_anchor_source_rank(order[i - 1]), caret_anchor_source_rank(order[i])) << i;
  EXPECT_EQ(caret_anchor_source_rank(casCursor), 1);
  // 9 matches no case of the switch and so reaches the fallback after it.
  EXPECT_EQ(caret_anchor_source_rank(static_cast<TkxCaretAnchorSource>(9)), 0);
  EXPECT_EQ(caret_anchor_source_name(casCaretPos), u"caret");
  EXPECT_EQ(caret_anchor_source_name(static_cast<TkxCaretAnchorSource>(9)), u"unknown");
}

TEST(CandidatePlacement, MulDivRoundsToNearestAndRefusesZero) {
  EXPECT_EQ(mul_div(10, 120, 96), 13);    // 12.5 rounds up
  EXPECT_EQ(mul_div(-10, 120, 96), -13);  // and away from zero below it
  EXPECT_EQ(mul_div(7, 1, 10), 1);
  // 0.4 rounds down: (4 + 5) / 10 is 0 in whole numbers, while 7 above gives 12 / 10 = 1.
  EXPECT_EQ(mul_div(4, 1, 10), 0);
  EXPECT_EQ(mul_div(5, 3, 0), -1);
  // The product 4294967294 fits in 64 bits but the quotient does not fit the 32-bit result.
  EXPECT_EQ(mul_div(2147483647, 2, 1), -1);
}

TEST(CandidatePlacement, DpiDefaultsTo96AndScalingNeverShrinks) {
  EXPECT_EQ(monitor_dpi_at({10, 10}), 96);
  {
    // The inner block ends this object before the next DPI is installed.
    TkxFixedDpi zero(0);
    EXPECT_EQ(monitor_dpi_at({10, 10}), 96);
  }
  {
    TkxFixedDpi low(72);
    // 64 * 72 / 96 is 48, which is raised back to 64.
    EXPECT_EQ(scaled_min_pixels(64, {0, 0}), 64);
  }
  TkxFixedDpi high(144);
  EXPECT_EQ(scaled_min_pixels(20, {0, 0}), 30);
}

// The rows cover each branch: no line height, a caret that is not from TSF, an ordinary target and
// a terminal-like one below, between and at the ends of the 96 to 144 dpi range where the factor
// changes.
TEST(CandidatePlacement, VerticalOffsetFollowsLineHeightOnlyForTsfCarets) {
  struct Case {
    std::int32_t dpi, base, line_height;
    bool terminal_like;
    TkxCaretAnchorSource source;
    std::int32_t expected;
  };
  const Case cases[] = {
      {96, 6, 30, false, casTsf, 6},                                      // min(10, 3 raised to 6)
      {96, 6, 200, false, casTsf, 10},                                    // min(10, 20)
      {96, 6, 0, false, casTsf, 6},                                       // no line height
      {144, 20, 300, false, casGui, 30},                                  // not TSF: the scaled base
      {144, 20, 0, false, casTsf, 30},   {96, 6, 100, true, casTsf, 24},  // 100 * 400/1000 = 40, capped at 24
      {96, 6, 30, true, casTsf, 12},                                      // 30 * 0.4
      {120, 6, 20, true, casTsf, 14},                                     // factor 700: 20 * 0.7
      {144, 6, 20, true, casTsf, 20},                                     // factor 1000
      {144, 6, 100, true, casTsf, 36},                                    // capped at 24 scaled to 36
  };
  for (const Case& c : cases) {
    // Lives for one iteration, so each row is measured at its own DPI; the point passed below has
    // no effect, as the installed source ignores it.
    TkxFixedDpi dpi(c.dpi);
    EXPECT_EQ(candidate_vertical_offset(c.base, {500, 500}, c.line_height, c.terminal_like, c.source), c.expected)
        << c.dpi << " " << c.base << " " << c.line_height << " " << c.terminal_like;
  }
}

// Neither condition is enough alone: a comless target with a TSF anchor and an IMM anchor on
// another target both give false.
TEST(CandidatePlacement, AboveTheCaretOnlyForComlessTargetsWithImmOrFallbackAnchors) {
  EXPECT_TRUE(prefers_above_caret(true, casImm));
  EXPECT_TRUE(prefers_above_caret(true, casComlessFallback));
  EXPECT_FALSE(prefers_above_caret(true, casTsf));
  EXPECT_FALSE(prefers_above_caret(false, casImm));
}

using testing::scored_row;

TEST(CandidatePlacement, ListsAreEqualOnlyRowForRowInEveryShownField) {
  const TkxCandidateList a = {scored_row(u"你好", 10), scored_row(u"拟好", 5)};
  EXPECT_TRUE(candidate_lists_equal(a, a));
  EXPECT_FALSE(candidate_lists_equal(a, {a[1], a[0]}));
  EXPECT_FALSE(candidate_lists_equal(a, {a[0]}));

  // Changes the second row and leaves the first equal, so a comparison that stopped after one row
  // would be caught.
  const auto differs = [&](auto change) {
    TkxCandidateList b = a;
    change(b[1]);
    return !candidate_lists_equal(a, b);
  };
  EXPECT_TRUE(differs([](TkxCandidate& c) { c.text = u"拟号"; }));
  EXPECT_TRUE(differs([](TkxCandidate& c) { c.comment = u"hao"; }));
  EXPECT_TRUE(differs([](TkxCandidate& c) { c.score = 6; }));
  EXPECT_TRUE(differs([](TkxCandidate& c) { c.source = cs_user; }));
  EXPECT_TRUE(differs([](TkxCandidate& c) { c.has_dict_weight = true; }));
  EXPECT_TRUE(differs([](TkxCandidate& c) { c.dict_weight = 3; }));
  EXPECT_TRUE(differs([](TkxCandidate& c) { c.fuzzy_cost = 1; }));
  EXPECT_TRUE(differs([](TkxCandidate& c) { c.fuzzy_rules.include(fpr_l_n); }));
  EXPECT_TRUE(differs([](TkxCandidate& c) { c.display_kind = cdk_lm_compound; }));
  // Texts that differ only in letter case count as different.
  TkxCandidateList upper = {scored_row(u"Ab", 1)};
  EXPECT_FALSE(candidate_lists_equal(upper, {scored_row(u"ab", 1)}));
}

TEST(CandidatePlacement, CompletionsCompareOnlyWhatTheLineShows) {
  TkxOneKeyCompletion a;
  a.text = u"你好吗";
  a.full_pinyin = u"ni'hao'ma";
  a.weight = 40;
  a.source = okcs_base_exact;
  TkxOneKeyCompletion b = a;
  // These three fields may differ without making the completions unequal.
  b.path_text = u"other";
  b.corpus_score = 99;
  b.feedback_count = 3;
  EXPECT_TRUE(one_key_completions_equal(a, b));

  // Starts from a fresh copy of a each time, so each line below tests a single one of the seven
  // compared fields.
  const auto differs = [&](auto change) {
    TkxOneKeyCompletion c = a;
    change(c);
    return !one_key_completions_equal(a, c);
  };
  EXPECT_TRUE(differs([](TkxOneKeyCompletion& c) { c.text = u"你好"; }));
  EXPECT_TRUE(differs([](TkxOneKeyCompletion& c) { c.full_pinyin = u"ni'hao"; }));
  EXPECT_TRUE(differs([](TkxOneKeyCompletion& c) { c.anchor_text = u"你"; }));
  EXPECT_TRUE(differs([](TkxOneKeyCompletion& c) { c.suffix_text = u"吗"; }));
  EXPECT_TRUE(differs([](TkxOneKeyCompletion& c) { c.anchor_path = u"x"; }));
  EXPECT_TRUE(differs([](TkxOneKeyCompletion& c) { c.weight = 41; }));
  EXPECT_TRUE(differs([](TkxOneKeyCompletion& c) { c.source = okcs_user_exact; }));
}

}  // namespace
}  // namespace kx
