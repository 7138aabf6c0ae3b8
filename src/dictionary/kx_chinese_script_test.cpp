#include "dictionary/kx_chinese_script.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "dictionary/kx_chinese_script_tables.h"

namespace kx {
namespace {

struct Conversion {
  std::u16string from;
  TkxDictionaryVariant variant;
  std::u16string to;
};

TEST(ChineseScriptTest, ConvertsCharacterByCharacter) {
  const Conversion cases[] = {
      // One target.
      {u"中国", dv_traditional, u"中國"},
      {u"爱情", dv_traditional, u"愛情"},
      // Several targets: the most common one, without regard to the word.
      {u"发", dv_traditional, u"發"},
      {u"头发", dv_traditional, u"頭發"},
      {u"后来", dv_traditional, u"後來"},
      {u"台风", dv_traditional, u"臺風"},
      {u"干", dv_traditional, u"幹"},
      // Several sources fold onto one simplified character.
      {u"發髮", dv_simplified, u"发发"},
      {u"臺颱", dv_simplified, u"台台"},
      {u"乾幹", dv_simplified, u"干干"},
      {u"後", dv_simplified, u"后"},
      // A character that is already in the target script stays.
      {u"后", dv_simplified, u"后"},
      {u"國", dv_traditional, u"國"},
      // Everything but Chinese characters passes through.
      {u"abc 123, 中文!", dv_traditional, u"abc 123, 中文!"},
      {u"Wi-Fi密码", dv_traditional, u"Wi-Fi密碼"},
      // Characters outside the Basic Multilingual Plane map as pairs.
      {u"\U0003129C", dv_traditional, u"\U0002A23C"},
      {u"\U00029028", dv_simplified, u"\U0002B55A"},
      {u"\U00020000中", dv_traditional, u"\U00020000中"},
  };
  for (const Conversion& c : cases) {
    EXPECT_EQ(script_convert(c.from, c.variant), c.to) << u8(c.from);
  }
}

TEST(ChineseScriptTest, KeepsLengthAndLoneSurrogates) {
  const std::u16string broken = std::u16string(u"发") + char16_t(0xD800) + u"后" + char16_t(0xDC00);
  const std::u16string expected = std::u16string(u"發") + char16_t(0xD800) + u"後" + char16_t(0xDC00);
  EXPECT_EQ(script_convert(broken, dv_traditional), expected);
  EXPECT_EQ(script_convert(u"", dv_traditional), u"");
  EXPECT_EQ(script_convert(u"", dv_simplified), u"");
}

TEST(ChineseScriptTest, TablesAreOneToOneAndSorted) {
  // Cut from OpenCC's character dictionaries: 3,980 simplified keys (239 with
  // several targets) and 4,113 traditional keys (56 with several targets).
  EXPECT_EQ(kx_st_source_key_count, 3980u);
  EXPECT_EQ(kx_st_source_multi_target_count, 239u);
  EXPECT_EQ(kx_ts_source_key_count, 4113u);
  EXPECT_EQ(kx_ts_source_multi_target_count, 56u);
  EXPECT_EQ(kx_simplified_to_traditional_pair_count, 3040u);
  EXPECT_EQ(kx_traditional_to_simplified_pair_count, 3281u);

  const struct {
    const TkxScriptCharPair* pairs;
    std::size_t count;
  } tables[] = {{kx_simplified_to_traditional_pairs, kx_simplified_to_traditional_pair_count},
                {kx_traditional_to_simplified_pairs, kx_traditional_to_simplified_pair_count}};
  for (const auto& t : tables) {
    for (std::size_t i = 0; i < t.count; ++i) {
      const TkxScriptCharPair& p = t.pairs[i];
      EXPECT_NE(p.from, p.to);
      EXPECT_EQ(p.from > 0xFFFF, p.to > 0xFFFF) << std::hex << static_cast<unsigned>(p.from);
      EXPECT_FALSE(p.from >= 0xD800 && p.from <= 0xDFFF);
      if (i > 0) {
        EXPECT_LT(t.pairs[i - 1].from, p.from) << i;
      }
    }
  }
}

// A replacement service that records calls and fails on request.
struct FakeService {
  static inline int calls = 0;
  static inline int sizing_answer = 0;
  static inline int converting_answer = 0;

  static int map(bool, const char16_t*, int, char16_t* dest, int capacity) {
    ++calls;
    if (dest == nullptr) return sizing_answer;
    for (int i = 0; i < capacity; ++i) dest[i] = u'X';
    return converting_answer;
  }
};

class ScriptServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeService::calls = 0;
    set_script_map_function(&FakeService::map);
  }
  void TearDown() override { set_script_map_function(nullptr); }
};

TEST_F(ScriptServiceTest, FailuresOfTheServiceGiveTheTextBack) {
  struct Case {
    int sizing, converting;
    std::u16string expected;
  };
  const Case cases[] = {
      {0, 2, u"头发"},   // sizing fails
      {-1, 2, u"头发"},  // sizing reports an error
      {2, 1, u"头发"},   // converting writes less than announced
      {2, 0, u"头发"},   // converting fails
      {2, 2, u"XX"},     // the service's own answer
      {3, 3, u"XXX"},    // a service may change the length
  };
  for (const Case& c : cases) {
    FakeService::sizing_answer = c.sizing;
    FakeService::converting_answer = c.converting;
    EXPECT_EQ(script_convert(u"头发", dv_traditional), c.expected) << c.sizing << "/" << c.converting;
  }
}

TEST_F(ScriptServiceTest, EmptyTextNeverReachesTheService) {
  EXPECT_EQ(script_convert(u"", dv_traditional), u"");
  EXPECT_EQ(FakeService::calls, 0);
  set_script_map_function(nullptr);
  EXPECT_EQ(script_convert(u"发", dv_traditional), u"發");
  EXPECT_EQ(FakeService::calls, 0);
}

TEST(ChineseScriptTest, TableServiceRefusesAShortBuffer) {
  const std::u16string text = u"头发";
  char16_t out[1];
  EXPECT_EQ(table_script_map(true, text.data(), 2, nullptr, 0), 2);
  EXPECT_EQ(table_script_map(true, text.data(), 2, out, 1), 0);
  EXPECT_EQ(table_script_map(true, text.data(), 0, nullptr, 0), 0);
}

}  // namespace
}  // namespace kx
