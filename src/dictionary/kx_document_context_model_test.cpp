#include "dictionary/kx_document_context_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// n units cycling through 72 letters, digits and ideographs, so that no
// window repeats within 72 units.
std::u16string mixed_text(std::size_t n, std::size_t seed = 0) {
  static const std::u16string alphabet =
      u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789山水木火土金石田竹米";
  std::u16string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(alphabet[(i + seed) % alphabet.size()]);
  return s;
}

// The model's indexes must not depend on how the document text was put
// together: a model that took the same text in one snapshot is the oracle.
void expect_same_indexes(const TkxDocumentContextModel& incremental, const std::u16string& label) {
  TkxDocumentContextModel whole;
  whole.set_snapshot(u"oracle", incremental.m_document_text);
  ASSERT_EQ(whole.m_document_text, incremental.m_document_text) << std::string(label.begin(), label.end());
  EXPECT_EQ(whole.m_ngrams, incremental.m_ngrams);
  ASSERT_EQ(whole.m_continuations.size(), incremental.m_continuations.size());
  for (const auto& [anchor, suffixes] : whole.m_continuations) {
    auto it = incremental.m_continuations.find(anchor);
    ASSERT_NE(it, incremental.m_continuations.end());
    ASSERT_EQ(it->second.size(), suffixes.size());
    for (const auto& [suffix, stats] : suffixes) {
      auto other = it->second.find(suffix);
      ASSERT_NE(other, it->second.end());
      EXPECT_EQ(other->second.occurrence_count, stats.occurrence_count);
      EXPECT_EQ(other->second.last_position, stats.last_position);
    }
  }
}

TEST(DocumentContext, TrimmedTailAndContextCharacters) {
  EXPECT_EQ(trimmed_tail(u"  abcdef \t", 3), u"def");
  EXPECT_EQ(trimmed_tail(u" abc ", 0), u"abc");
  EXPECT_EQ(trimmed_tail(u"\x01\x1f", 5), u"");
  for (char16_t c : {u'\u3400', u'\u4E00', u'\u9FFF', u'\uF900', u'\uFAFF', u'0', u'9', u'a', u'Z'})
    EXPECT_TRUE(is_context_text_char(c)) << int(c);
  for (char16_t c : {u'\u33FF', u'\uA000', u'\uF8FF', u'\uFB00', u' ', u'\uFF0C', u'\u3002', u'-', u'\u00E9'})
    EXPECT_FALSE(is_context_text_char(c)) << int(c);
}

TEST(DocumentContext, FirstSnapshotOfTwoCharacters) {
  TkxDocumentContextModel model;
  EXPECT_FALSE(model.has_context());
  EXPECT_EQ(model.score_text(u"你好"), 0);
  model.set_snapshot(u" doc ", u"  你好\r\n");
  EXPECT_TRUE(model.has_context());
  EXPECT_EQ(model.m_document_key, u"doc");
  EXPECT_EQ(model.m_document_text, u"你好");
  EXPECT_EQ(model.semantic_tail(), u"你好");
  // Seen once (280) and inside the recent tail (112).
  EXPECT_EQ(model.score_text(u"你好"), 392);
  EXPECT_EQ(model.score_text(u" 你好 "), 392);
  EXPECT_EQ(model.score_text(u"你"), 0);
  EXPECT_EQ(model.score_text(u"好你"), 0);
}

TEST(DocumentContext, KeysDecideWhatIsKept) {
  TkxDocumentContextModel model;
  model.set_snapshot(u"doc", u"今天天气很好");
  model.record_completion_feedback(u"今天", u"天气", true);
  ASSERT_EQ(model.completion_feedback_score(u"今天", u"天气"), 180);

  // An empty key clears the model even when text comes with it.
  model.set_snapshot(u"  ", u"今天天气很好");
  EXPECT_FALSE(model.has_context());
  EXPECT_TRUE(model.m_document_key.empty());
  EXPECT_TRUE(model.m_ngrams.empty());
  EXPECT_TRUE(model.semantic_tail().empty());

  // A new key starts from scratch, feedback included.
  model.set_snapshot(u"doc", u"今天天气很好");
  model.record_completion_feedback(u"今天", u"天气", true);
  model.set_snapshot(u"other", u"明天下雨");
  EXPECT_EQ(model.m_document_text, u"明天下雨");
  EXPECT_EQ(model.score_text(u"今天"), 0);
  EXPECT_EQ(model.completion_feedback_score(u"今天", u"天气"), 0);

  // A blank text keeps the key but leaves no context.
  model.set_snapshot(u"other", u" \r\n ");
  EXPECT_EQ(model.m_document_key, u"other");
  EXPECT_FALSE(model.has_context());
  EXPECT_TRUE(model.m_document_text.empty());
  EXPECT_TRUE(model.m_continuations.empty());
}

TEST(DocumentContext, OverlapOfSixteenUnitsJoinsSnapshots) {
  const std::u16string first = mixed_text(40);
  const std::u16string added = u"新的内容abc";
  struct Case {
    std::size_t overlap;
    bool joined;
  };
  for (const Case& c : {Case{16, true}, Case{15, false}, Case{30, true}}) {
    TkxDocumentContextModel model;
    model.set_snapshot(u"doc", first);
    const std::u16string second = first.substr(first.size() - c.overlap) + added;
    model.set_snapshot(u"doc", second);
    EXPECT_EQ(model.m_document_text, c.joined ? first + added : first + u"\r\n" + second) << c.overlap;
    EXPECT_EQ(model.m_snapshot, second);
    expect_same_indexes(model, u"overlap");
  }
}

TEST(DocumentContext, IncrementalIndexesMatchAFullRebuild) {
  TkxDocumentContextModel model;
  const std::u16string base = mixed_text(60, 3);
  model.set_snapshot(u"doc", base);
  // Joined on an overlap, then without one, then on an overlap again.
  model.set_snapshot(u"doc", base.substr(35) + u"春天来了abc12");
  expect_same_indexes(model, u"after overlap");
  const std::u16string other = mixed_text(50, 11) + u"春秋";
  model.set_snapshot(u"doc", other);
  expect_same_indexes(model, u"after a break");
  model.set_snapshot(u"doc", other.substr(20) + u"冬夏x");
  expect_same_indexes(model, u"after a second overlap");
}

TEST(DocumentContext, SnapshotsThatBringNothingNew) {
  TkxDocumentContextModel model;
  const std::u16string first = mixed_text(40);
  model.set_snapshot(u"doc", first);
  const auto ngrams = model.m_ngrams;
  // Already inside the document text: only the snapshot and tail move.
  model.set_snapshot(u"doc", first.substr(5, 20));
  EXPECT_EQ(model.m_document_text, first);
  EXPECT_EQ(model.m_snapshot, first.substr(5, 20));
  EXPECT_EQ(model.m_recent_tail, first.substr(5, 20));
  EXPECT_EQ(model.m_ngrams, ngrams);
}

TEST(DocumentContext, AGrowingSnapshotReplacesTheText) {
  TkxDocumentContextModel model;
  model.set_snapshot(u"doc", u"今天天气");
  model.set_snapshot(u"doc", u"今天天气很好");
  EXPECT_EQ(model.m_document_text, u"今天天气很好");
  // Counted once, not once per snapshot.
  EXPECT_EQ(model.m_ngrams.at(u"今天"), 1);
  EXPECT_EQ(model.m_ngrams.at(u"天气很好"), 1);
}

TEST(DocumentContext, LongDocumentsKeepTheirLast4096Units) {
  TkxDocumentContextModel model;
  std::u16string all;
  for (int k = 0; k < 5; ++k) {
    const std::u16string snap(1024, static_cast<char16_t>(0x4E00 + k));
    model.set_snapshot(u"doc", snap);
    all += (k == 0 ? u"" : u"\r\n") + snap;
  }
  ASSERT_EQ(all.size(), 5128u);
  EXPECT_EQ(model.m_document_text, all.substr(all.size() - 4096));
  // The cut dropped the whole first run and six units of the second.
  EXPECT_EQ(model.m_ngrams.count(std::u16string(2, u'\u4E00')), 0u);
  EXPECT_EQ(model.m_ngrams.at(std::u16string(2, u'\u4E01')), 1017);
  EXPECT_EQ(model.m_ngrams.at(std::u16string(2, u'\u4E04')), 1023);
  EXPECT_EQ(model.score_text(std::u16string(2, u'\u4E00')), 0);
}

TEST(DocumentContext, TextScores) {
  TkxDocumentContextModel model;
  model.set_snapshot(u"doc", u"今天天气很好今天天气，一二三四五六七八九十百千");
  struct Case {
    const char16_t* text;
    std::int32_t score;
  };
  const Case cases[] = {
      // two units seen twice: 96 + 280 + 112 (recent), window 今天 seen twice: 7 + 6
      {u"今天", 501},
      // seen once, in the recent tail
      {u"很好", 392},
      // four units seen twice: 32 + 72 + 80 + 72; windows: 3 pairs x 13, 2 triples x 18, 23
      {u"今天天气", 354},
      // twelve units seen once: 96 + 0 + 80 + 72, no window seen twice
      {u"一二三四五六七八九十百千", 248},
      // 13 units: only the window part, and no window repeats
      {u"一二三四五六七八九十百千万", 0},
      // never seen as a whole: the windows alone (今天, 天天 and 今天天)
      {u"今天天下", 13 + 13 + 18},
      {u"", 0},
      {u"今", 0},
  };
  for (const Case& c : cases) {
    const std::u16string text = c.text;
    EXPECT_EQ(model.score_text(text), c.score) << std::string(text.begin(), text.end());
  }
}

TEST(DocumentContext, OlderTextScoresWithoutTheRecentBonus) {
  TkxDocumentContextModel model;
  const std::u16string early = u"春夏秋冬" + mixed_text(200, 1);
  model.set_snapshot(u"doc", early);
  // Only the last 160 units of the latest snapshot count as recent.
  model.set_snapshot(u"doc", early.substr(early.size() - 20) + mixed_text(170, 9));
  EXPECT_EQ(model.score_text(u"春夏"), 280);
  EXPECT_EQ(model.score_text(u"春夏秋"), 16 + 0 + 80);
}

TEST(DocumentContext, ManyRepeatsAreCapped) {
  TkxDocumentContextModel model;
  std::u16string text;
  for (int i = 0; i < 30; ++i) text += u"一二三四五，";
  model.set_snapshot(u"doc", text);
  EXPECT_EQ(model.score_text(u"一二三四五"), 720);
  EXPECT_EQ(model.score_path(u"一二三\x03四五\x03一二三四五", u'\x03'), 860);
}

TEST(DocumentContext, PathScores) {
  TkxDocumentContextModel model;
  EXPECT_EQ(model.score_path(u"今天\x03天气", u'\x03'), 0);
  model.set_snapshot(u"doc", u"今天天气很好今天天气");
  struct Case {
    const char16_t* path;
    char16_t separator;
    std::int32_t score;
  };
  const Case cases[] = {
      // 今天 and 天气 seen twice (48 + 44 each), joined 今天天气 twice (14 + 64 + 92)
      {u"今天\x03天气", u'\x03', 92 + 92 + 170},
      {u" 今天 |天气 ", u'|', 92 + 92 + 170},
      // 很好 seen once does not count alone; 很好今天 once: 14 + 0 + 92
      {u"很好\x03今天", u'\x03', 92 + 106},
      // one-unit segments: 天气 joined is too short to count
      {u"天\x03气", u'\x03', 0},
      // three units seen once count alone: 12 + 0 + 44; joined 天气很好 once: 14 + 92
      {u"天气很\x03好", u'\x03', 56 + 106},
      {u"明天\x03下雨", u'\x03', 0},
  };
  for (const Case& c : cases) {
    const std::u16string path = c.path;
    EXPECT_EQ(model.score_path(path, c.separator), c.score) << std::string(path.begin(), path.end());
  }
}

TEST(DocumentContext, ContinuationsOfTheCurrentTail) {
  TkxDocumentContextModel model;
  std::vector<TkxDocumentContinuation> results;
  EXPECT_FALSE(model.lookup_continuations(u"我们今天", 5, results));

  model.set_snapshot(u"doc", u"我们今天去公园，我们今天回家");
  ASSERT_TRUE(model.lookup_continuations(u"我们今天", 5, results));
  ASSERT_EQ(results.size(), 2u);
  // Width 4 (384), once (88), recency 256 - distance div 4.
  EXPECT_EQ(results[0].suffix_text, u"回家");
  EXPECT_EQ(results[0].anchor_text, u"我们今天");
  EXPECT_EQ(results[0].context_width, 4);
  EXPECT_EQ(results[0].occurrence_count, 1);
  EXPECT_EQ(results[0].last_position, 12);
  EXPECT_EQ(results[0].evidence, 384 + 88 + 256);
  EXPECT_EQ(results[1].suffix_text, u"去公园");
  EXPECT_EQ(results[1].last_position, 4);
  EXPECT_EQ(results[1].evidence, 384 + 88 + 254);

  ASSERT_TRUE(model.lookup_continuations(u"我们今天", 1, results));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].suffix_text, u"回家");

  EXPECT_FALSE(model.lookup_continuations(u"我们今天", 0, results));
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(model.lookup_continuations(u"我们今天", -3, results));
  EXPECT_FALSE(model.lookup_continuations(u"明天", 5, results));
}

TEST(DocumentContext, ATailOfOneUnitFindsNothing) {
  TkxDocumentContextModel model;
  model.set_snapshot(u"doc", u"好");
  std::vector<TkxDocumentContinuation> results;
  EXPECT_FALSE(model.lookup_continuations(u" ", 5, results));
  EXPECT_TRUE(results.empty());
}

TEST(DocumentContext, AnchorsProposingOneSuffixGiveOneResult) {
  TkxDocumentContextModel model;
  std::vector<TkxDocumentContinuation> results;
  // 回家 follows 今天 three times but 们今天 only once: the narrower anchor
  // has the larger evidence (192 + 264 against 288 + 88) and replaces it.
  model.set_snapshot(u"doc", u"他今天回家，她今天回家，我们今天回家");
  ASSERT_TRUE(model.lookup_continuations(u"她们今天", 5, results));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].anchor_text, u"今天");
  EXPECT_EQ(results[0].context_width, 2);
  EXPECT_EQ(results[0].occurrence_count, 3);
  EXPECT_EQ(results[0].evidence, 192 + 264 + 256);

  // On equal counts the widest anchor stays.
  model.set_snapshot(u"doc2", u"我们今天去公园");
  ASSERT_TRUE(model.lookup_continuations(u"我们今天", 5, results));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].anchor_text, u"我们今天");
  EXPECT_EQ(results[0].context_width, 4);
}

TEST(DocumentContext, CompletionFeedbackIsCappedAtEight) {
  TkxDocumentContextModel model;
  model.record_completion_feedback(u"今天", u"天气", true);  // no context yet
  model.set_snapshot(u"doc", u"今天天气很好");
  EXPECT_EQ(model.completion_feedback_score(u"今天", u"天气"), 0);
  for (int i = 0; i < 9; ++i) model.record_completion_feedback(u"今天", u"天气", false);
  EXPECT_EQ(model.completion_feedback_score(u"今天", u"天气"), -1760);
  model.record_completion_feedback(u" 今天 ", u"天气 ", true);
  model.record_completion_feedback(u"今天", u"天气", true);
  EXPECT_EQ(model.completion_feedback_score(u"今天", u"天气"), 360 - 1760);
  for (int i = 0; i < 10; ++i) model.record_completion_feedback(u"很", u"好", true);
  EXPECT_EQ(model.completion_feedback_score(u"很", u"好"), 1440);
  model.record_completion_feedback(u"", u"好", true);
  model.record_completion_feedback(u"很", u"  ", false);
  EXPECT_EQ(model.m_completion_feedback.size(), 2u);
}

}  // namespace
}  // namespace kx
