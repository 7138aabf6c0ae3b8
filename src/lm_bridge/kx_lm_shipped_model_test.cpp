// The trained character model that ships in models/char_lm, run through the
// bridge: the exported graph must give the scores its training run computed.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "lm_bridge/testing/kx_lm_test_models.h"
#include "platform/kx_json.h"
#include "platform/kx_text_codec.h"

namespace kx::testing {
namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TkxReference {
  std::u16string text;
  double logp = 0.0;
};

// Log-probabilities torch gave each text after the start token when the
// model was exported.
std::vector<TkxReference> reference_scores() {
  const auto doc = parse_json(read_text(std::string(KX_CHAR_LM_DIR) + "/reference_scores.json"));
  std::vector<TkxReference> out;
  if (!doc || !doc->member("reference")) return out;
  for (const TkxJsonValue& item : doc->member("reference")->items) {
    const TkxJsonValue* text = item.member("text");
    const TkxJsonValue* logp = item.member("logp");
    if (text == nullptr || logp == nullptr) continue;
    const double value = logp->kind == TkxJsonValue::Kind::floating ? logp->floating
                                                                       : static_cast<double>(logp->integer);
    out.push_back({utf8_to_utf16(text->text), value});
  }
  return out;
}

class TkxShippedModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char16_t error[256] = u"";
    m_handle = lm().create(utf8_to_utf16(KX_CHAR_LM_DIR).c_str(), 1, error, 256);
    ASSERT_NE(m_handle, nullptr) << utf16_to_utf8(error);
  }
  void TearDown() override { lm().destroy(m_handle); }

  float score(const std::u16string& context, const std::u16string& text) {
    const char16_t* texts[] = {text.c_str()};
    float logp = 99.0F;
    char16_t error[128] = u"";
    EXPECT_EQ(lm().score(m_handle, context.empty() ? nullptr : context.c_str(), texts, 1, 1, 0, &logp, 0, error, 128),
              1)
        << utf16_to_utf8(error);
    return logp;
  }

  void* m_handle = nullptr;
};

TEST_F(TkxShippedModelTest, ScoresAreThoseOfTheTrainingRun) {
  const std::vector<TkxReference> refs = reference_scores();
  ASSERT_GE(refs.size(), 3U);
  for (const TkxReference& ref : refs) {
    const float got = score(u"", ref.text);
    // Single precision through a different kernel: a few thousandths at most.
    EXPECT_NEAR(got, ref.logp, 0.005 + 1e-4 * std::fabs(ref.logp)) << utf16_to_utf8(ref.text);
    // A trained model prefers the text to its characters in reverse order.
    if (ref.text.size() >= 4) {
      const std::u16string reversed(ref.text.rbegin(), ref.text.rend());
      EXPECT_GT(got, score(u"", reversed) + 2.0F) << utf16_to_utf8(ref.text);
    }
  }
}

TEST_F(TkxShippedModelTest, ContextAndContinuationUseWhatCameBefore) {
  // The same text is likelier after the words that usually lead to it.
  EXPECT_GT(score(u"请输入", u"密码"), score(u"", u"密码"));
  char16_t out[9] = u"";
  float logp[4] = {};
  ASSERT_EQ(lm().continue_text(m_handle, nullptr, u"安装", 4, out, 9, logp, 0, nullptr, 0), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(out[i], u'\u4E00') << utf16_to_utf8(out);
    EXPECT_LE(out[i], u'\u9FFF') << utf16_to_utf8(out);
    EXPECT_LT(logp[i], 0.0F);
    EXPECT_TRUE(std::isfinite(logp[i]));
  }
}

}  // namespace
}  // namespace kx::testing
