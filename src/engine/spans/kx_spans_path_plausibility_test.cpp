#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/spans/kx_spans_path_plausibility.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

TEST(SpansPathPlausibility, JudgesLoneInnerSinglesAndTheTrailingRun) {
  struct Case {
    std::u16string path;
    bool plausible;
  };
  const Case cases[] = {
      {u"", true},                             // empty
      {u"   ", true},                          // blanks only
      {u"我们学校", true},                     // one segment
      {u"猫", true},                           // one segment of one character
      {u"我们\x03在\x03学校", true},           // 在 is an inner single
      {u"我们\x03猫\x03学校", false},          // 猫 is not
      {u"今天\x03天气\x03好\x03了", false},    // trailing run 好 了: 好 is no tail single
      {u"今天\x03去\x03了", true},             // trailing run 去 了
      {u"我们\x03了\x03学校", false},          // 了 only at the end
      {u"我们\x03一\x03学校", false},          // 一 only at the end
      {u"学校\x03着", true},                   // 着 ends a path
      {u"学校\x03过", true},                   // 过 ends a path
      {u"学校\x03一", true},                   // 一 ends a path
      {u"学校\x03猫", false},                  // 猫 cannot end a path
      {u"我们\x03猫\x03狗\x03学校", true},     // singles beside singles are not judged
      {u"猫\x03学校", true},                   // a leading single is not judged
      {u"我们\x03 在 \x03学校", true},         // segments are trimmed before they are measured
      {u"我们\x03\U00020000\x03学校", false},  // one character outside the BMP: in no set
      {u"学校\x03\U00020000", false},          // ... at the end either
  };
  for (const Case& row : cases) {
    EXPECT_EQ(is_plausible_segment_path(row.path), row.plausible) << u8(row.path);
  }
}

TEST(SpansPathPlausibility, SetsHoldTheirDeclaredCharactersOnly) {
  const std::u16string inner = u"不与也从他们会你再到去又同向和在太她它将就已很想我把是最有来给能被要让跟还都";
  ASSERT_EQ(inner.size(), 38u);
  for (char16_t c : inner) {
    EXPECT_TRUE(is_path_inner_single_char(std::u16string(1, c))) << u8(std::u16string(1, c));
    EXPECT_TRUE(is_path_tail_single_char(std::u16string(1, c))) << u8(std::u16string(1, c));
  }
  for (const std::u16string tail_only : {u"一", u"了", u"着", u"过"}) {
    EXPECT_FALSE(is_path_inner_single_char(tail_only)) << u8(tail_only);
    EXPECT_TRUE(is_path_tail_single_char(tail_only)) << u8(tail_only);
  }
  for (const std::u16string outside : {u"", u"猫", u"我们", u"\U00020000", u"a"}) {
    EXPECT_FALSE(is_path_inner_single_char(outside)) << u8(outside);
    EXPECT_FALSE(is_path_tail_single_char(outside)) << u8(outside);
  }
}

TEST(SpansPathPlausibility, FullLengthCompleteAndSingleCharTail) {
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t syllables;  // the key's syllable count, pinned
    std::u16string text;
    std::u16string comment;
    std::u16string path;  // recorded for the candidate; empty records none
    bool full_length;
    bool single_tail;
  };
  const Case cases[] = {
      {"trailing run 去 了 of tail singles", u"jintianqule", 4, u"今天去了", u"", u"今天\x03去\x03了", true, true},
      {"tail single 了 after a word", u"xuexiaole", 3, u"学校了", u"", u"学校\x03了", true, true},
      {"last single is no tail single", u"womenzou", 3, u"我们走", u"", u"我们\x03走", true, false},
      {"last segment a word", u"xuexiaole", 3, u"学校了", u"", u"学\x03校了", true, false},
      {"no recorded path", u"xuexiaole", 3, u"学校了", u"", u"", false, false},
      {"two syllables never count", u"xuexiao", 2, u"学校", u"", u"学\x03校", false, false},
      {"partial candidate", u"xuexiaole", 3, u"学校了", u"le", u"学校\x03了", false, false},
      {"text shorter than the key", u"xuexiaole", 3, u"学校", u"", u"学校", false, false},
      {"text longer than the key", u"xuexiaole", 3, u"学校了吗", u"", u"学校\x03了\x03吗", false, false},
  };
  for (const Case& row : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    ASSERT_EQ(ctx.syllable_count, row.syllables) << row.note;
    TkxCandidate c = rule_candidate(row.text, 500);
    c.comment = row.comment;
    if (!row.path.empty()) remember_candidate_segment_path(f.e(), c.text, c.comment, row.path, 0);
    EXPECT_EQ(is_full_length_complete_with_path(ctx, c), row.full_length) << row.note;
    EXPECT_EQ(has_single_char_tail_path(ctx, c), row.single_tail) << row.note;
  }
}

}  // namespace
}  // namespace kx
