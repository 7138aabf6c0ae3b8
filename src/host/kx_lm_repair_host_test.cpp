/*
 * Exercises the repair host against program folders built for the purpose and against the shipped
 * model. The small fixture model has known likelihoods, so exact texts and gains can be expected;
 * with the shipped model only the shape of an answer is checked. Each test makes a folder, opens a
 * host on it with a recording log, and waits for the load or checks its outcome before asking for
 * corrections.
 */
#include "host/kx_lm_repair_host.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/kx_char_lm_host.h"
#include "host/testing/kx_lm_program_folder.h"

namespace kx {
namespace {

using namespace kx::testing;

TEST(TkxLmRepairHostTest, ContextKeepsTheEndOfTheLastLine) {
  // The part after the break is trimmed to "abcdef" before its last four units are taken; cutting
  // first would have given "ef" and two blanks.
  EXPECT_EQ(TkxLmRepairHost::correction_context(u"line\r\n  abcdef  ", 4), u"cdef");
  EXPECT_EQ(TkxLmRepairHost::correction_context(u"line\r\n  abcdef  ", 0), u"");
  EXPECT_EQ(TkxLmRepairHost::correction_context(u"ab", 4), u"ab");
  // The text is four units long, so the last two are the low surrogate and y.
  EXPECT_EQ(TkxLmRepairHost::correction_context(u"x\U00020000y", 2), u"y");  // a low surrogate first is dropped
}

TEST(TkxLmRepairHostTest, CorrectsWithinTheTypedSyllablesHomophones) {
  TkxProgramFolder program(repair_model());
  TkxLogRecorder log;
  // Loads in the background, so the wait below is needed; its 30 seconds are a ceiling, not a
  // delay, as the wait ends with the load.
  TkxLmRepairHost host(utf8_to_utf16(program.dir()), true, log.sink());
  ASSERT_TRUE(host.wait_until_ready(30000)) << utf16_to_utf8(host.last_error());
  EXPECT_TRUE(log.snapshot().empty());
  // The literal is split because a hex escape takes every hex digit that follows: "\x0003er" in
  // one piece would swallow the e.
  EXPECT_EQ(host.align_long(u"yiersan", u"一二三"),
            u"yi\x0003"
            u"er\x0003san");

  std::u16string corrected, aligned;
  // Starts at a value no case expects, so a gain left unwritten would show.
  float gain = 9;
  // er's homophones are 二 and 两, and 两 is likelier.
  ASSERT_EQ(host.correct_short_phrase(u"yiersan", u"一二三", u"前文", corrected, aligned, gain), 1);
  EXPECT_EQ(corrected, u"一两三");
  EXPECT_NEAR(gain, 2.0F, 1e-4);
  EXPECT_EQ(aligned,
            u"yi\x0003"
            u"er\x0003san");
  // Already the likeliest: nothing to change.
  EXPECT_EQ(host.correct_short_phrase(u"yiliangsan", u"一两三", u"", corrected, aligned, gain), 0);
  // Result 0 gives an empty text, not a copy of the draft, so the caller goes on with its own.
  EXPECT_TRUE(corrected.empty());
  // Letters that do not align, and lengths outside 3..5 and 6..40.
  EXPECT_EQ(host.correct_short_phrase(u"yiyisan", u"一二三", u"", corrected, aligned, gain), -1);
  // Two characters that align well but fall below the minimum of 3; the six on the next line are
  // over the maximum of 5.
  EXPECT_EQ(host.correct_short_phrase(u"yier", u"一二", u"", corrected, aligned, gain), -1);
  EXPECT_EQ(host.correct_short_phrase(u"yiyiyiyiyiyi", u"一一一一一一", u"", corrected, aligned, gain), -1);
  EXPECT_EQ(gain, 0.0F);
  std::vector<float> gains;
  // Four characters suit the short call but are under the long call's minimum of 6.
  EXPECT_EQ(host.correct_long(u"yiersanyi", u"一二三一", u"", {}, 0, 0.0F, corrected, aligned, gain, gains), -1);
  // Both sides of the upper limit: 40 characters reach the model, which keeps them, and 41 are
  // refused.
  std::u16string forty;
  for (int i = 0; i < 40; ++i) forty += u"一";
  std::u16string forty_letters;
  for (int i = 0; i < 40; ++i) forty_letters += u"yi";
  EXPECT_EQ(host.correct_long(forty_letters, forty, u"", {}, 0, 0.0F, corrected, aligned, gain, gains), 0);
  EXPECT_EQ(host.correct_long(forty_letters + u"yi", forty + u"一", u"", {}, 0, 0.0F, corrected, aligned, gain, gains),
            -1);
  // Five characters and a surrogate pair make seven units, so the length passes and the surrogate
  // check is what refuses.
  EXPECT_EQ(
      host.correct_long(u"yiyiyiyiyixi", u"一一一一一\U00020000", u"", {}, 0, 0.0F, corrected, aligned, gain, gains),
      -1);

  // Two corrections of gain 2 each, and a candidate's gain with keep 1.
  const std::u16string draft = u"一二三一二三";
  // The draft holds 二 twice, and changing both gives 2 + 2 = 4. The first candidate changes only
  // one of them and gains 2; the second has two characters against the draft's six and gets NaN.
  ASSERT_EQ(host.correct_long(u"yiersanyiersan", draft, u"", {u"一两三一二三", u"一二"}, 1, -5.0F, corrected, aligned,
                              gain, gains),
            1);
  EXPECT_EQ(corrected, u"一两三一两三");
  EXPECT_NEAR(gain, 4.0F, 1e-4);
  ASSERT_EQ(gains.size(), 2U);
  EXPECT_NEAR(gains[0], 2.0F, 1e-4);
  EXPECT_TRUE(std::isnan(gains[1]));
  // keep 0: the plain correction, every candidate gain NaN.
  ASSERT_EQ(
      host.correct_long(u"yiersanyiersan", draft, u"", {u"一两三一二三"}, 0, -5.0F, corrected, aligned, gain, gains),
      1);
  // With keep 0 the plain export is called, which takes no candidates, so the NaN filled in
  // beforehand remains.
  EXPECT_TRUE(std::isnan(gains[0]));
  double ratio = 0;
  std::u16string repaired;
  // The gain of 4 is over the 1.0 that try_repair asks for, hence the ratio of 0.01.
  EXPECT_TRUE(host.try_repair(u"yiersanyiersan", draft, u"doc", u"", repaired, aligned, ratio));
  EXPECT_EQ(repaired, u"一两三一两三");
  EXPECT_EQ(ratio, 0.01);
  // Reuses the outputs of the accepted repair, so this also shows that a refusal resets the ratio
  // and the text.
  EXPECT_FALSE(host.try_repair(u"yiliangsanyiliangsan", u"一两三一两三", u"doc", u"", repaired, aligned, ratio));
  EXPECT_EQ(ratio, 1.0);
  EXPECT_TRUE(repaired.empty());
}

// The load runs in the constructor here, so its outcome can be read without waiting. The repair
// check wants exactly three listed files, while the character model's check is content with two or
// more, so one folder can serve one host and fail the other.
TEST(TkxLmRepairHostTest, ManifestOfTheCharacterModelOnlyLeavesRepairUnavailable) {
  TkxProgramFolder program(TkxLmFixtureModels::get().uniform());
  program.write_manifest(R"({"format": 1, "files": {)" + program.files(false, false) + "}}");
  TkxLogRecorder log;
  TkxLmRepairHost host(utf8_to_utf16(program.dir()), false, log.sink());
  EXPECT_FALSE(host.ready());
  EXPECT_EQ(utf16_to_utf8(host.last_error()), "Incomplete pinyin LM manifest");
  // A log passed in gets the bare message; the "repair unavailable" prefix is added only by the
  // default log function.
  EXPECT_EQ(log.snapshot(), std::vector<std::u16string>{u"Incomplete pinyin LM manifest"});
  std::u16string corrected, aligned;
  float gain = 3;
  std::vector<float> gains;
  // After a failed load the calls still answer, with -1, an empty string or false, and do not
  // throw.
  EXPECT_EQ(host.correct_long(u"yiersanyiersan", u"一二三一二三", u"", {}, 0, 0, corrected, aligned, gain, gains), -1);
  EXPECT_EQ(host.align_long(u"yi", u"一"), u"");
  double ratio = 0;
  EXPECT_FALSE(host.try_repair(u"yiersanyiersan", u"一二三一二三", u"", u"", corrected, aligned, ratio));
  // The same folder serves the character model.
  auto char_lm = TkxCharLmHost::create(utf8_to_utf16(program.dir()), false, 1, 100, [](const std::u16string&) {});
  EXPECT_TRUE(char_lm->char_lm_ready()) << utf16_to_utf8(char_lm->last_error());
}

TEST(TkxLmRepairHostTest, ShippedModelAndReadingsServeTheRepairCalls) {
  TkxShippedProgramFolder program;
  TkxLogRecorder log;
  TkxLmRepairHost host(utf8_to_utf16(program.dir()), false, log.sink());
  ASSERT_TRUE(host.ready()) << utf16_to_utf8(host.last_error());
  EXPECT_TRUE(log.snapshot().empty());
  // The shipped readings cover the common characters and their syllables.
  EXPECT_EQ(host.align_long(u"anzhuangxitong", u"安装系统"), u"an\x0003zhuang\x0003xi\x0003tong");
  std::u16string corrected, aligned;
  float gain = 0;
  std::vector<float> gains;
  // Every syllable is in the model's inventory, so the model is asked: it
  // keeps the draft (0) or returns another text of the same syllables (1).
  const struct {
    std::u16string letters, draft;
  } drafts[] = {
      {u"anzhuangxitongshi", u"安装系统时"},
      {u"qingshurumimahouanhuiche", u"请输入密码后按回车"},
      {u"wenjiandequanxian", u"文件的权限"},
  };
  // The drafts have 5, 9 and 5 characters, so the first and third take the short call and the
  // second the long one.
  for (const auto& d : drafts) {
    const std::int32_t r =
        d.draft.size() <= 5 ? host.correct_short_phrase(d.letters, d.draft, u"", corrected, aligned, gain)
                            : host.correct_long(d.letters, d.draft, u"", {}, 0, 0.0F, corrected, aligned, gain, gains);
    ASSERT_GE(r, 0) << utf16_to_utf8(d.draft);
    // A changed text has the draft's length and a kept draft gives none; the pinyin is there in
    // both cases.
    EXPECT_EQ(corrected.size(), r == 1 ? d.draft.size() : 0U);
    EXPECT_FALSE(aligned.empty());
  }
}

}  // namespace
}  // namespace kx
