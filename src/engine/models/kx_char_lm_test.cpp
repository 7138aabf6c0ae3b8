#include "engine/models/kx_char_lm.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

TEST(CharLmUnits, SurrogatePairsCountOnce) {
  struct Case {
    std::u16string text;
    std::int32_t units;
  };
  const Case cases[] = {
      {u"", 0},
      {u"abc", 3},
      {u"你好", 2},
      {u"\U00020000", 1},            // one supplementary-plane character
      {u"\xD840", 1},                // a lone high surrogate at the end
      {std::u16string{u'\xD840', u'a'}, 2},  // high surrogate before an ordinary character
      {std::u16string{u'\xDC00', u'\xD840'}, 2},  // low before high: two lone units
      {u"a\U00020000b\U0002A6A5", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(count_char_lm_units(c.text), c.units);
}

class PlainLm : public IkxCharLm {
 public:
  bool char_lm_ready() override { return true; }
  std::int32_t score_texts(const std::u16string&, const std::vector<std::u16string>& texts, std::int32_t,
                           std::int32_t, std::vector<float>& logp) override {
    logp.assign(texts.size(), -1.0f);
    return static_cast<std::int32_t>(texts.size());
  }
};

class NextLm : public PlainLm, public IkxCharLmNext {
 public:
  std::int32_t score_texts_next(const std::u16string&, const std::vector<std::u16string>&, std::int32_t,
                                std::int32_t, const std::vector<std::int32_t>&, std::int32_t,
                                std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                std::vector<float>& next_logp) override {
    logp.clear();
    next_chars.clear();
    next_logp.clear();
    return -1;
  }
};

TEST(CharLmCapabilities, AskedByIdentityAndAbsentOnANilReference) {
  const std::shared_ptr<IkxCharLm> none;
  EXPECT_EQ(query_char_lm<IkxCharLmNext>(none), nullptr);
  const std::shared_ptr<IkxCharLm> plain = std::make_shared<PlainLm>();
  EXPECT_EQ(query_char_lm<IkxCharLmNext>(plain), nullptr);
  EXPECT_EQ(query_char_lm<IkxCharLmQuery>(plain), nullptr);
  EXPECT_EQ(query_char_lm<IkxCharLmContinue>(plain), nullptr);
  const std::shared_ptr<IkxCharLm> next = std::make_shared<NextLm>();
  const std::shared_ptr<IkxCharLmNext> cap = query_char_lm<IkxCharLmNext>(next);
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(next.use_count(), 2) << "the capability shares ownership with the model";
  EXPECT_EQ(query_char_lm<IkxCharLmQuery>(next), nullptr);
  EXPECT_STREQ(IkxCharLm::kInterfaceId, "{6B0F3C2E-7A51-4D0B-9C1E-2F5D8A4B7E13}");
  EXPECT_STREQ(IkxCharLmNext::kInterfaceId, "{9D3A6E21-5B7C-4F08-A1E4-3C6B2D8F0A57}");
  EXPECT_STREQ(IkxCharLmQuery::kInterfaceId, "{2C7E5A93-4D18-4B6F-8E3A-91F0B6D47C25}");
  EXPECT_STREQ(IkxCharLmContinue::kInterfaceId, "{4E8B2D71-93C6-4A5F-B0E2-7D1C5A9F3E68}");
}

}  // namespace
}  // namespace kx
