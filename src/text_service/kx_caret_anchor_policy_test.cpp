/*
 * Checks the caret choice by exact scores, so a change to a base value, bonus or penalty shows up
 * here even when the winner stays the same. The cases cover agreeing sources, a suspect corner
 * point, an empty list and the limits of the input start offset.
 */
#include "text_service/kx_caret_anchor_policy.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// The 55 is for an unpenalised casTsf, the 80 for an agreeing pair and the 12 for lying within 140
// of casTsf.
TEST(CaretAnchorPolicy, AgreeingSourcesWhileComposingLeaveTheFrameworkCaretFirst) {
  TkxCaretPolicyInput in;
  in.composing = true;
  in.context_rect_valid = true;
  in.context_rect = TkxScreenRect{0, 0, 1000, 800};
  const std::vector<TkxCaretCandidate> all = {
      {casTsf, {400, 500}, true}, {casGui, {402, 501}, true}, {casCaretPos, {403, 502}, true}};
  // 320 + 55; 250 + 80 + 12; 245 + 80 + 12.
  EXPECT_EQ(score_caret_candidates(all, in), (std::vector<std::int32_t>{375, 342, 337}));
  const TkxCaretChoice choice = choose_caret_anchor(all, in);
  EXPECT_TRUE(choice.found);
  EXPECT_EQ(choice.source, casTsf);
  EXPECT_EQ(choice.score, 375);
  // Without the framework caret, the GUI caret scores 250 + 80 and beats
  // the caret position (245 + 80).
  const TkxCaretChoice rest = choose_caret_anchor({all[1], all[2]}, in);
  EXPECT_EQ(rest.source, casGui);
  EXPECT_EQ(rest.score, 330);
  // The GUI caret without its partner keeps its base score.
  EXPECT_EQ(choose_caret_anchor({all[1]}, in).score, 250);
}

// casGui gets 300 + 25 + 25 and casCaretPos 295 + 25 + 25 = 345, so being listed first does not
// help the latter.
TEST(CaretAnchorPolicy, NotComposingTheAgreeingGuiCaretWins) {
  TkxCaretPolicyInput in;
  const TkxCaretChoice choice = choose_caret_anchor({{casCaretPos, {300, 300}, true}, {casGui, {301, 300}, true}}, in);
  EXPECT_EQ(choice.source, casGui);
  EXPECT_EQ(choice.score, 350);
}

TEST(CaretAnchorPolicy, AFrameworkCaretAtTheWindowsTopLeftLoses220) {
  TkxCaretPolicyInput in;
  in.composing = true;
  in.context_rect_valid = true;
  in.context_rect = TkxScreenRect{100, 100, 900, 700};
  // The point is inside x 52..196 and y 52..280 and no valid cursor excuses it. The penalty also
  // withholds the usual 55, and with no other candidate the header check adds nothing.
  const TkxCaretChoice choice = choose_caret_anchor({{casTsf, {110, 120}, true}}, in);
  EXPECT_EQ(choice.score, 320 - 220);
  EXPECT_FALSE(choose_caret_anchor({}, in).found);
}

TEST(CaretAnchorPolicy, TheInputStartIsUsableOnTheSameLineWithinWhatTheCompositionSpans) {
  // Three characters on a 20 px line: up to max(64, 2 * 20 * 5) = 200 px.
  EXPECT_EQ(input_start_offset({170, 220}, {100, 220}, 20, 3).offset, 70);
  EXPECT_TRUE(input_start_offset({170, 220}, {100, 220}, 20, 3).usable);
  // The offset of 250 exceeds 200.
  EXPECT_FALSE(input_start_offset({350, 220}, {100, 220}, 20, 3).usable);
  EXPECT_FALSE(input_start_offset({90, 220}, {100, 220}, 20, 3).usable);
  // The lines are 40 apart, while a height of 20 allows 10.
  EXPECT_FALSE(input_start_offset({170, 260}, {100, 220}, 20, 3).usable);
}

}  // namespace
}  // namespace kx
