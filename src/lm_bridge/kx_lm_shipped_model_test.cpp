// The trained character model that ships in models/char_lm, run through the
// bridge: the exported graph must give the scores its training run computed.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <cmath>
#include <string>
#include <vector>

#include "lm_bridge/testing/kx_lm_test_models.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_json.h"
#include "platform/kx_text_codec.h"

namespace kx::testing {
namespace {

std::string read_text(const std::string& path) { return read_file_bytes(path).value_or(std::string()); }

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
    const double value =
        logp->kind == TkxJsonValue::Kind::floating ? logp->floating : static_cast<double>(logp->integer);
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

// The answers of one scoring call of many texts.
std::vector<float> score_texts_on(void* handle, const char16_t* context, const std::vector<std::u16string>& texts) {
  std::vector<const char16_t*> ptrs;
  for (const auto& t : texts) ptrs.push_back(t.c_str());
  std::vector<float> logp(texts.size(), 99.0F);
  const int n = static_cast<int>(texts.size());
  char16_t error[128] = u"";
  EXPECT_EQ(lm().score(handle, context, ptrs.data(), n, n, 0, logp.data(), 0, error, 128), n) << utf16_to_utf8(error);
  return logp;
}

// The reference texts typed character by character, as the engine asks at
// every key: each text's typed part and a rival that leaves it at its last
// character, after two contexts, with calls of many other texts in between
// so that the memo drops and renumbers nodes. Every score on the handle
// that keeps its memo is the float a fresh computation gives.
TEST_F(TkxShippedModelTest, ReferenceTextsTypedKeyByKeyScoreAsOnAFreshHandle) {
  const std::vector<TkxReference> refs = reference_scores();
  ASSERT_GE(refs.size(), 3U);
  setenv("VIRELUNE_LM_NO_MEMO", "1", 1);
  char16_t error[256] = u"";
  void* fresh = lm().create(utf8_to_utf16(KX_CHAR_LM_DIR).c_str(), 1, error, 256);
  unsetenv("VIRELUNE_LM_NO_MEMO");
  ASSERT_NE(fresh, nullptr) << utf16_to_utf8(error);
  std::u16string pool;
  std::size_t longest = 0;
  for (const TkxReference& ref : refs) {
    pool += ref.text;
    longest = std::max(longest, ref.text.size());
  }
  const auto expect_same = [&](const char16_t* context, const std::vector<std::u16string>& texts) {
    const std::vector<float> kept = score_texts_on(m_handle, context, texts);
    const std::vector<float> alone = score_texts_on(fresh, context, texts);
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(kept[i], alone[i]) << utf16_to_utf8(texts[i]);
  };
  for (std::size_t k = 1; k <= longest; ++k) {
    SCOPED_TRACE(k);
    std::vector<std::u16string> typed;
    for (const TkxReference& ref : refs) {
      const std::u16string part = ref.text.substr(0, k);
      typed.push_back(part);
      const char16_t rival = part.back() == u'的' ? u'了' : u'的';
      typed.push_back(part.substr(0, part.size() - 1) + rival);
    }
    expect_same(u"", typed);
    expect_same(u"请", typed);
    // Texts of the same characters that share little with the typed ones.
    std::vector<std::u16string> others;
    for (std::size_t i = 0; i < 48; ++i) {
      std::u16string t;
      for (std::size_t j = 0; j < 3 + (i + k) % 4; ++j) t += pool[(i * 7 + j * 13 + k * 5) % pool.size()];
      others.push_back(t);
    }
    expect_same(k % 2 == 0 ? u"" : u"请", others);
  }
  std::vector<std::u16string> whole;
  for (const TkxReference& ref : refs) whole.push_back(ref.text);
  expect_same(u"", whole);
  lm().destroy(fresh);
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
