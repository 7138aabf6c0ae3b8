/*
 * Checks the traditional-script wrappers with a tiny conversion and fake models, so the expected
 * texts depend on no real table or model. A test sets the text the fake answers with, calls the
 * wrapper with traditional text, then compares what reached the fake, in simplified script, with
 * what came back. The fakes keep their answer and result from call to call, so later steps in a
 * test build on the values set before them.
 */
#include "engine/core/kx_engine_script.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>

#include "engine/core/kx_engine_ops.h"

namespace kx {
namespace {

// A small conversion: 們說後 are traditional forms; 后 has no single
// traditional form; every other character maps to itself.
std::u16string fake_to_simplified(std::u16string_view text) {
  // Replaces unit for unit, so the length stays the same, as the wrapper's position check needs.
  // Since 後 becomes 后 here, a 後 in a result can only come from the draft or a candidate.
  static const std::map<char16_t, char16_t> table = {{u'們', u'们'}, {u'說', u'说'}, {u'後', u'后'}};
  std::u16string out(text);
  for (char16_t& c : out) {
    auto it = table.find(c);
    if (it != table.end()) c = it->second;
  }
  return out;
}

std::u16string fake_char_to_traditional(char16_t c) {
  // The empty string is the refusal that makes map_repair_to_traditional give up.
  if (c == u'后') return {};
  if (c == u'们') return u"們";
  if (c == u'说') return u"說";
  return std::u16string(1, c);
}

const TkxRepairScriptConversion kFake{&fake_to_simplified, &fake_char_to_traditional};

// Records what reaches the model and answers with the texts the test sets.
class FakeRepair : public IkxLongLocalRepair {
 public:
  void set_document_context(const std::u16string& key, const std::u16string& text) override {
    context = key + u"|" + text;
  }
  bool try_repair(const std::u16string& query, const std::u16string& draft, const std::u16string& key,
                  const std::u16string& preceding, std::u16string& repaired, std::u16string& aligned,
                  double& ratio) override {
    seen = query + u"|" + draft + u"|" + key + u"|" + preceding;
    repaired = answer;
    // The hex escape ends at m because that is no hex digit; a syllable starting with a to f would
    // be swallowed by it.
    aligned = u"ni\x0003men";
    ratio = 0.75;
    // The outputs are filled even when this is false, which lets a test see what the wrapper keeps
    // after a refusal.
    return succeed;
  }
  std::u16string context, seen, answer;
  bool succeed = true;
};

// Adds both corrector interfaces to the repair, so the wrapper's dynamic casts find them on the
// same object.
class FakeCorrector : public FakeRepair, public IkxLongLocalCorrector, public IkxShortPhraseCorrector {
 public:
  std::u16string align_long(const std::u16string& query, const std::u16string& draft) override {
    return query + u"/" + draft;
  }
  std::int32_t correct_long(const std::u16string&, const std::u16string& draft, const std::u16string& preceding,
                            const std::vector<std::u16string>& candidates, std::int32_t, float,
                            std::u16string& corrected, std::u16string& aligned, float& gain,
                            std::vector<float>& gains) override {
    seen = draft + u"|" + preceding;
    passed = candidates;
    corrected = answer;
    aligned = u"aligned";
    gain = 2.5f;
    gains.clear();
    // Numbers the gains by place in the list received, so a test can tell which slot of the
    // caller's list each one was moved to.
    for (std::size_t i = 0; i < candidates.size(); ++i) gains.push_back(float(i + 1));
    return result;
  }
  std::int32_t correct_short_phrase(const std::u16string&, const std::u16string& draft, const std::u16string& preceding,
                                    std::u16string& corrected, std::u16string& aligned, float& gain) override {
    seen = draft + u"|" + preceding;
    corrected = answer;
    aligned = u"short";
    gain = 1.5f;
    return result;
  }
  std::vector<std::u16string> passed;
  std::int32_t result = 1;
};

TEST(TraditionalRepair, TheModelSeesSimplifiedTextAndTheUserKeepsHisCharacters) {
  auto model = std::make_shared<FakeRepair>();
  TkxTraditionalLongRepair wrapper(model, kFake);
  wrapper.set_document_context(u"doc", u"他們說");
  EXPECT_EQ(model->context, u"doc|他们说");

  model->answer = u"你们说";
  std::u16string repaired, aligned;
  double ratio = 0;
  ASSERT_TRUE(wrapper.try_repair(u"nimenshuo", u"我們說", u"doc", u"後", repaired, aligned, ratio));
  EXPECT_EQ(model->seen, u"nimenshuo|我们说|doc|后");  // query and key pass unchanged
  EXPECT_EQ(repaired, u"你們說");
  EXPECT_EQ(ratio, 0.75);

  // A repair of another length converts every character.
  model->answer = u"你们说了";
  // Four characters against three: 們 and 說 now come from the conversion, not from the draft.
  ASSERT_TRUE(wrapper.try_repair(u"q", u"我們說", u"doc", u"", repaired, aligned, ratio));
  EXPECT_EQ(repaired, u"你們說了");
}

TEST(TraditionalRepair, ARepairWithoutASingleTraditionalFormIsDropped) {
  auto model = std::make_shared<FakeRepair>();
  TkxTraditionalLongRepair wrapper(model, kFake);
  std::u16string repaired, aligned;
  double ratio = 0;
  // The last character differs from the draft's 说 and 后 has no form, so the whole repair is
  // dropped, although the first two positions match.
  model->answer = u"我们后";
  EXPECT_FALSE(wrapper.try_repair(u"q", u"我們說", u"doc", u"", repaired, aligned, ratio));
  EXPECT_EQ(repaired, u"我們說");

  // The user's own 後 stays where the repair left that position alone.
  model->answer = u"你后";
  EXPECT_TRUE(wrapper.try_repair(u"q", u"我後", u"doc", u"", repaired, aligned, ratio));
  EXPECT_EQ(repaired, u"你後");

  model->succeed = false;
  model->answer = u"你们";
  // Here the model itself refuses. Its answer could be mapped but is ignored, while the pinyin and
  // ratio it wrote still reach the caller.
  EXPECT_FALSE(wrapper.try_repair(u"q", u"我們", u"doc", u"", repaired, aligned, ratio));
  EXPECT_EQ(repaired, u"我們");
  EXPECT_EQ(aligned, u"ni\x0003men");
  EXPECT_EQ(ratio, 0.75);
}

TEST(TraditionalRepair, ShortPhraseCorrectionNeedsTheCapability) {
  std::u16string corrected, aligned;
  // Starts away from zero so that the reset on the -1 path shows.
  float gain = 9;
  TkxTraditionalLongRepair plain(std::make_shared<FakeRepair>(), kFake);
  EXPECT_EQ(plain.correct_short_phrase(u"q", u"我們", u"", corrected, aligned, gain), -1);
  EXPECT_EQ(corrected, u"我們");
  EXPECT_TRUE(aligned.empty());
  EXPECT_EQ(gain, 0);

  auto model = std::make_shared<FakeCorrector>();
  TkxTraditionalLongRepair wrapper(model, kFake);
  model->answer = u"你们";
  EXPECT_EQ(wrapper.correct_short_phrase(u"q", u"我們", u"說", corrected, aligned, gain), 1);
  EXPECT_EQ(model->seen, u"我们|说");
  EXPECT_EQ(corrected, u"你們");
  EXPECT_EQ(aligned, u"short");

  // 后 stands where the draft has 我, so it would need converting; that fails and turns the model's
  // 1 into 0.
  model->answer = u"后们";
  EXPECT_EQ(wrapper.correct_short_phrase(u"q", u"我們", u"", corrected, aligned, gain), 0);
  EXPECT_EQ(corrected, u"我們");

  model->result = 0;
  model->answer = u"你们";
  EXPECT_EQ(wrapper.correct_short_phrase(u"q", u"我們", u"", corrected, aligned, gain), 0);
  EXPECT_EQ(corrected, u"我們");
}

TEST(TraditionalRepair, LongCorrectionSkipsCandidatesEqualToTheDraft) {
  auto model = std::make_shared<FakeCorrector>();
  TkxTraditionalLongCorrector wrapper(model, model, kFake);
  EXPECT_EQ(wrapper.align_long(u"q", u"我們"), u"q/我们");

  const std::vector<std::u16string> candidates = {u"你們說", u"我們說", u"他們說"};
  std::u16string corrected, aligned;
  float gain = 0;
  std::vector<float> gains;
  // Equals the second text passed on, which came from index 2, so the wrapper returns the third
  // candidate as spelled.
  model->answer = u"他们说";
  ASSERT_EQ(wrapper.correct_long(u"q", u"我們說", u"後", candidates, 2, 0.5f, corrected, aligned, gain, gains), 1);
  EXPECT_EQ(model->seen, u"我们说|后");
  EXPECT_EQ(model->passed, (std::vector<std::u16string>{u"你们说", u"他们说"}));
  ASSERT_EQ(gains.size(), 3u);
  EXPECT_EQ(gains[0], 1.0f);
  EXPECT_TRUE(std::isnan(gains[1]));  // equal to the draft: not scored
  // NaN never equals itself, so the exact value has to be compared by its bits.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(gains[1]), 0xFFC00000u);
  EXPECT_EQ(gains[2], 2.0f);
  EXPECT_EQ(corrected, u"他們說");  // the candidate as it was passed in
  EXPECT_EQ(gain, 2.5f);

  // 们 matches the draft and would be kept, but 后 replaces 说 and cannot be converted: the draft
  // returns and the model's gain of 2.5 becomes 0.
  model->answer = u"你们后";  // not a candidate, and 后 has no single form
  EXPECT_EQ(wrapper.correct_long(u"q", u"我們說", u"", candidates, 2, 0.5f, corrected, aligned, gain, gains), 0);
  EXPECT_EQ(corrected, u"我們說");
  EXPECT_EQ(gain, 0);

  // 們 is copied from the draft; 你 and 讲 go through the conversion, which leaves them as they are.
  model->answer = u"你们讲";  // mapped back character by character
  EXPECT_EQ(wrapper.correct_long(u"q", u"我們說", u"", candidates, 2, 0.5f, corrected, aligned, gain, gains), 1);
  EXPECT_EQ(corrected, u"你們讲");

  model->result = 0;
  EXPECT_EQ(wrapper.correct_long(u"q", u"我們說", u"", candidates, 2, 0.5f, corrected, aligned, gain, gains), 0);
  EXPECT_TRUE(corrected.empty());
}

TEST(TraditionalRepair, TheWrapperOffersTheCorrectorOnlyWhenTheModelHasOne) {
  EXPECT_EQ(wrap_traditional_long_repair(nullptr), nullptr);

  std::shared_ptr<IkxLongLocalRepair> plain = wrap_traditional_long_repair(std::make_shared<FakeRepair>());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<IkxLongLocalCorrector>(plain), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<IkxShortPhraseCorrector>(plain), nullptr);

  auto model = std::make_shared<FakeCorrector>();
  std::shared_ptr<IkxLongLocalRepair> full = wrap_traditional_long_repair(model);
  auto corrector = std::dynamic_pointer_cast<IkxLongLocalCorrector>(full);
  ASSERT_NE(corrector, nullptr);
  EXPECT_NE(full, std::static_pointer_cast<IkxLongLocalRepair>(model));
  // Both pointers own the wrapper, so both must go before it is destroyed and releases its two
  // references to the model.
  full.reset();
  corrector.reset();
  EXPECT_EQ(model.use_count(), 1);  // the wrapper let go of the model
}

}  // namespace
}  // namespace kx
