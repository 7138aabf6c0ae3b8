/*
 * Pins the colour arithmetic, the scheme table and the choice of completion colour. Expected
 * values are written out as literals, so a changed table entry that moves a blended colour shows
 * up here as well as a changed formula. The tests share no state.
 */
#include "candidate_window/kx_candidate_theme.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(CandidateTheme, BlendsPerChannelRounded) {
  EXPECT_EQ(blend_color(0xFCFDFF, 0xE8F0FE, 40), 0xF4F8FFu);
  // Red by hand: (173 * 75 + 24 * 25 + 50) / 100 = 136, which is 0x88.
  EXPECT_EQ(blend_color(0xADC6EB, 0x181818, 25), 0x889BB6u);
  EXPECT_EQ(blend_color(0x000000, 0xFFFFFF, 0), 0x000000u);
  EXPECT_EQ(blend_color(0x000000, 0xFFFFFF, 100), 0xFFFFFFu);
}

TEST(CandidateTheme, ComputedRowsFollowTheSchemeTable) {
  // The two computed colours of every scheme, as the scheme table lists them.
  const TkxColor active_background[] = {0xF4F8FF, 0xF2EDE3, 0xE1EFE8, 0xE0EFF6, 0x25322F, 0x232E4B};
  // These arrays are indexed by scheme number, so they must keep the order of the scheme table and
  // grow with the scheme count, which bounds the loop.
  const TkxColor active_indicator[] = {0x889BB6, 0xA2998B, 0x799D91, 0x6F98AD, 0x809B90, 0x7E90BE};
  const char16_t* names[] = {u"晴白", u"月白", u"青瓷", u"晴蓝", u"松墨", u"靛夜"};
  for (int i = 0; i < kx_candidate_color_scheme_count; ++i) {
    const TkxCandidateColorTheme theme = build_candidate_color_theme(i);
    EXPECT_EQ(theme.name, names[i]);
    EXPECT_EQ(theme.active_row_background_color, active_background[i]) << i;
    EXPECT_EQ(theme.active_row_indicator_color, active_indicator[i]) << i;
  }
  const TkxCandidateColorTheme dark = build_candidate_color_theme(5);
  EXPECT_EQ(dark.background_color, 0x1A2238u);
  EXPECT_EQ(dark.selected_weight_text_color, 0xBEC9E5u);
}

TEST(CandidateTheme, OutOfRangeSchemesFallBackToTheDefault) {
  EXPECT_EQ(clamp_color_scheme(-1), 0);
  EXPECT_EQ(clamp_color_scheme(6), 0);
  EXPECT_EQ(clamp_color_scheme(4), 4);
  // The defaulted operator== compares the name and each colour, so this covers the whole theme.
  EXPECT_EQ(build_candidate_color_theme(-1), build_candidate_color_theme(0));
  EXPECT_EQ(build_candidate_color_theme(6).name, u"晴白");
}

TEST(CandidateTheme, CompletionColourFollowsItsSource) {
  const TkxCandidateColorTheme theme = build_candidate_color_theme(0);
  for (TkxOneKeyCompletionSource s : {okcs_none, okcs_exact_tail_fallback, okcs_custom_phrase, okcs_address})
    EXPECT_EQ(theme.completion_text_color(s), theme.text_color) << int(s);
  for (TkxOneKeyCompletionSource s :
       {okcs_user_exact, okcs_base_exact, okcs_transition, okcs_long_transition, okcs_long_neural, okcs_document_copy,
        okcs_wubi, okcs_typed_memory, okcs_syllable_completion})
    EXPECT_EQ(theme.completion_text_color(s), theme.lm_compound_text_color) << int(s);
}

}  // namespace
}  // namespace kx
