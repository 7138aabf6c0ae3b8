/*
 * Exercises build_repair_path against a provider whose answers each test sets by hand: m_readings
 * decides which characters match a syllable, m_exact which words exist for a joined pinyin. The
 * tests go from inputs without a reading, through single characters and competing words, to
 * entries that must be refused and the length limit of a segment. Most compare the segment path,
 * which shows the chosen cut directly.
 */
#include "engine/core/kx_local_repair_guard.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/core/testing/kx_path_texts.h"
#include "engine/core/testing/kx_recording_provider.h"

namespace kx {
namespace {

// Exact entries through the recording provider's exact table; single
// characters read as the syllables listed.
class ReadingProvider : public testing::TkxRecordingProvider {
 public:
  std::set<std::u16string> m_readings;  // pinyin + ' ' + character
  bool single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& text_unit) override {
    return m_readings.count(pinyin + u' ' + text_unit) > 0;
  }
};

using testing::S;

// The first two cases fail on the count of syllables against characters. In 中果 the counts agree,
// but 果 is not listed under guo and no word is set, so the last prefix never becomes valid. Text
// and pinyin still come back unchanged.
TEST(LocalRepairGuard, WithoutAReadingThereIsNoPath) {
  ReadingProvider provider;
  provider.m_readings = {u"zhong 中", u"guo 国"};
  struct Case {
    const char* name;
    std::u16string text, aligned;
  } cases[] = {
      {"fewer syllables than characters", u"中国人", u"zhong" + S + u"guo"},
      {"more syllables than characters", u"中", u"zhong" + S + u"guo"},
      {"a character that does not read so", u"中果", u"zhong" + S + u"guo"},
      {"nothing to read", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TkxValidatedRepairPath result = build_repair_path(&provider, c.text, c.aligned);
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.aligned_pinyin, c.aligned);
    EXPECT_TRUE(result.segment_path.empty());
    EXPECT_FALSE(result.exact_path);
    EXPECT_FALSE(result.boundary_repaired);
    EXPECT_EQ(result.lm_gain, 0);
  }
  EXPECT_FALSE(build_repair_path(nullptr, u"中国", u"zhong" + S + u"guo").exact_path);
}

// Both characters weigh 0, so the winning score is 0 and must still count as a reading.
TEST(LocalRepairGuard, SingleCharactersReadWhenNoWordCovers) {
  ReadingProvider provider;
  provider.m_readings = {u"zhong 中", u"guo 国"};
  // Empty syllables between separators are dropped.
  const TkxValidatedRepairPath result = build_repair_path(&provider, u"中国", u"zhong" + S + S + u"guo" + S);
  EXPECT_TRUE(result.exact_path);
  EXPECT_EQ(result.segment_path, u"中" + S + u"国");
}

TEST(LocalRepairGuard, OneLongerWordOutweighsAnyReadingOfShorterPieces) {
  ReadingProvider provider;
  provider.m_readings = {u"zhong 中", u"guo 国", u"ren 人"};
  provider.m_exact[u"zhongguo"] = {fake_candidate(u"中国", 1)};
  provider.m_exact[u"guoren"] = {fake_candidate(u"国人", 20000)};  // capped at 9999
  // Weight 0 is still a found word; only a negative weight rejects a segment.
  provider.m_exact[u"zhongguoren"] = {fake_candidate(u"中国人", 0)};
  TkxValidatedRepairPath result = build_repair_path(&provider, u"中国人", u"zhong" + S + u"guo" + S + u"ren");
  EXPECT_EQ(result.segment_path, u"中国人");  // 20000 against 10000 + 9999

  provider.m_exact.erase(u"zhongguoren");
  result = build_repair_path(&provider, u"中国人", u"zhong" + S + u"guo" + S + u"ren");
  EXPECT_EQ(result.segment_path, u"中" + S + u"国人");  // 10000 + 9999 against 10000 + 1

  // Both cuts now score 10001: 中国 + 人 and 中 + 国人. Start 1 is tried before start 2, and only a
  // strictly higher score replaces it.
  provider.m_exact[u"guoren"] = {fake_candidate(u"国人", 1)};
  result = build_repair_path(&provider, u"中国人", u"zhong" + S + u"guo" + S + u"ren");
  EXPECT_EQ(result.segment_path, u"中" + S + u"国人");  // a tie: the earlier start of the last word wins
}

TEST(LocalRepairGuard, UserWordsAndPartialEntriesAreNotSegments) {
  ReadingProvider provider;
  provider.m_readings = {u"zhong 中", u"guo 国"};
  TkxCandidate user = fake_candidate(u"中国", 900);
  user.source = cs_user;
  // Each entry breaks a different condition of the word lookup: a user source, a non-empty
  // comment, another text. With all three refused, the single characters are left.
  provider.m_exact[u"zhongguo"] = {user, fake_candidate(u"中国", 900, u"ren"), fake_candidate(u"中果", 900)};
  const TkxValidatedRepairPath result = build_repair_path(&provider, u"中国", u"zhong" + S + u"guo");
  EXPECT_EQ(result.segment_path, u"中" + S + u"国");
}

TEST(LocalRepairGuard, AMisreadCharacterStillReadsInsideAWordWhenTheSyllablesCutOneWay) {
  ReadingProvider provider;
  provider.m_readings = {u"zhong 中"};  // 囯 is not listed under guo
  // zhongguo cuts only one way, so the word is looked up although 囯 fails on its own, and it reads
  // with 10000 + 300.
  provider.m_exact[u"zhongguo"] = {fake_candidate(u"中囯", 300)};
  EXPECT_EQ(build_repair_path(&provider, u"中囯", u"zhong" + S + u"guo").segment_path, u"中囯");

  // fangan cuts as fan+gan and fang+an: the word is not examined.
  provider.m_readings = {u"fang 方"};
  // 案 is not listed under an, so neither the word nor the single character can end the text, and
  // the weight of 800 never comes into play.
  provider.m_exact[u"fangan"] = {fake_candidate(u"方案", 800)};
  const TkxValidatedRepairPath result = build_repair_path(&provider, u"方案", u"fang" + S + u"an");
  EXPECT_FALSE(result.exact_path);
  EXPECT_TRUE(result.segment_path.empty());
}

TEST(LocalRepairGuard, WordsSpanAtMostFourCharacters) {
  ReadingProvider provider;
  const std::u16string text = u"一二三四五";
  const std::u16string syllables[] = {u"yi", u"er", u"san", u"si", u"wu"};
  std::u16string aligned;
  for (int i = 0; i < 5; ++i) {
    provider.m_readings.insert(syllables[i] + u' ' + text.substr(i, 1));
    aligned += (i ? S : u"") + syllables[i];
  }
  // For the prefix of five the earliest start tried is 5 - 4 = 1, so this entry is never
  // requested. The four-character word gives 30000 + 900, and 五 adds 0.
  provider.m_exact[u"yiersansiwu"] = {fake_candidate(text, 900)};
  provider.m_exact[u"yiersansi"] = {fake_candidate(u"一二三四", 900)};
  EXPECT_EQ(build_repair_path(&provider, text, aligned).segment_path, u"一二三四" + S + u"五");
}

}  // namespace
}  // namespace kx
