/*
 * Checks how left text is cut, normalised, stored and chosen, partly through the free functions
 * and partly through an engine with a recording provider. The engine tests write contexts and
 * caches straight into the engine's state, then make a call and look at the same state again. Each
 * of them builds its own fixture, so nothing carries over from one test to the next.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_left_context.h"
#include "common/kx_config.h"
#include "engine/core/testing/kx_path_texts.h"
#include "engine/core/testing/kx_recording_repair.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/testing/kx_recording_provider.h"

namespace kx {
namespace {

using testing::kHan;

struct LeftContextFixture {
  LeftContextFixture()
      : engine(candidate_pipeline(), default_engine_config(), false, true,
               std::make_unique<testing::TkxRecordingProvider>()) {}
  // Returns the live state of the engine, not a copy, so what a test writes here is what the next
  // engine call sees.
  TkxEngineState& e() { return engine_state(engine); }
  TkxEngine engine;
};

using RecordingRepair = testing::TkxRecordingRepair;

TEST(EngineLeftContext, SentenceTailCutsAtTheLastBreak) {
  // A max_chars of 0 turns the cut off, so those rows test the break search and the trimming
  // alone.
  struct Case {
    std::u16string text;
    std::int32_t max_chars;
    std::u16string tail;
  } cases[] = {
      {u"今天下雨。", 64, u""},  // a break at the end leaves nothing
      {u"今天下雨。我们", 64, u"我们"},
      {u"他说：好。走吧", 64, u"走吧"},  // the full-width colon is no break
      {u"注意：好的", 64, u"注意：好的"},
      {u"  a, b. c，d、e  ", 64, u"a, b. c，d、e"},  // comma, full stop and enumeration comma are no breaks
      {u"one\ntwo", 0, u"two"},
      {u"one\r two ", 0, u"two"},
      {u"why? because", 0, u"because"},
      {u"hey! you; there", 0, u"there"},
      {u"好！真的？是；不", 0, u"不"},
      {u"一二三四五", 3, u"三四五"},
      {u"一二三四五", 0, u"一二三四五"},
  };
  // The text is streamed into the message so that a failure names its row.
  for (const Case& c : cases) EXPECT_EQ(sentence_tail(c.text, c.max_chars), c.tail) << u8(c.text);
  // No break occurs in these texts and each character is one unit, so the limit alone decides the
  // size.
  EXPECT_EQ(sentence_tail(std::u16string(100, u'字'), 64).size(), 64u);
  EXPECT_EQ(sentence_tail_20(std::u16string(30, u'字')).size(), 20u);
}

TEST(EngineLeftContext, CuttingToTheLastUnitsNeverSplitsASurrogatePair) {
  // "ab" + pair + "cd": keeping the last 3 units would start inside the pair.
  const std::u16string text = u"ab" + kHan + u"cd";
  // The text has six units, with the pair at indexes 2 and 3. Keeping 4 starts at the high half
  // and keeps the pair; keeping 3 starts at the low half, moves on to index 4 and returns only two
  // units.
  EXPECT_EQ(last_text_units(text, 4), kHan + u"cd");
  EXPECT_EQ(last_text_units(text, 3), u"cd");
  EXPECT_EQ(last_text_units(text, 2), u"cd");
  EXPECT_EQ(last_text_units(text, 10), text);
  EXPECT_EQ(sentence_tail(text, 3), u"cd");
  // A lone low half that the text itself starts with is not the cut's doing.
  const std::u16string lone = u"\xDC00xy";
  // The text is exactly 3 units long, so it comes back before any surrogate is looked at.
  EXPECT_EQ(last_text_units(lone, 3), lone);
}

TEST(EngineLeftContext, NormalisationUnifiesLineBreaksAndTabs) {
  EXPECT_EQ(normalize_left_context_text(u"a\r\nb\rc\td"), u"a\nb\nc d");
  // Read as a lone CR, a CR LF and a lone LF, hence three line breaks from four units.
  EXPECT_EQ(normalize_left_context_text(u"\r\r\n\n"), u"\n\n\n");
  EXPECT_EQ(normalize_left_context_text(u"  kept  "), u"  kept  ");  // no trimming
  EXPECT_EQ(normalize_left_context_text(std::u16string(300, u'x')).size(), 128u);
}

TEST(EngineLeftContext, NormalisationDropsTheHalfPairItCutOff) {
  // 129 units whose second unit is the low half of a pair: keeping the last
  // 128 would start with that half, which goes too.
  const std::u16string text = kHan + std::u16string(127, u'x');
  // Guards the premise: the cut falls inside the pair only if kHan takes two units.
  ASSERT_EQ(text.size(), 129u);
  const std::u16string normalised = normalize_left_context_text(text);
  // One unit is erased to reach 128, then the low half left at the front, which leaves 127.
  EXPECT_EQ(normalised, std::u16string(127, u'x'));
}

TEST(EngineLeftContext, AReportFillsTheExternalFields) {
  LeftContextFixture fx;
  TkxEngineState& e = fx.e();
  // The text ends in a break, so its sentence tail is empty while the two longer fields keep the
  // finished sentence.
  fx.engine.set_external_left_context(u"今天天气很好。", u"doc", u"");
  EXPECT_TRUE(e.left_context.m_external_context_reported);
  EXPECT_TRUE(e.left_context.m_external_left_context.empty());  // the sentence is finished
  EXPECT_EQ(e.left_context.m_external_left_text, u"今天天气很好。");
  EXPECT_EQ(e.left_context.m_external_left_tail, u"今天天气很好。");

  // 300 units with a tab at the end: the last unit shows which field is raw and which is
  // normalised. The sentence tail trims the tab away before it is cut to 64.
  const std::u16string long_text = std::u16string(299, u'字') + u"\t";
  fx.engine.set_external_left_context(long_text, u"doc", u"");
  EXPECT_EQ(e.left_context.m_external_left_tail.size(), 128u);
  EXPECT_EQ(e.left_context.m_external_left_tail.back(), u'\t');  // unnormalised
  EXPECT_EQ(e.left_context.m_external_left_text.size(), 128u);
  EXPECT_EQ(e.left_context.m_external_left_text.back(), u' ');
  EXPECT_EQ(e.left_context.m_external_left_context.size(), 64u);

  // 130 units, so the last 128 would start at index 2, the low half of the pair. The cut moves to
  // index 3 and 127 units remain.
  fx.engine.set_external_left_context(u"x" + kHan + std::u16string(127, u'y'), u"doc", u"");
  EXPECT_EQ(e.left_context.m_external_left_tail, std::u16string(127, u'y'));
}

TEST(EngineLeftContext, ANewDocumentKeyForgetsWhatTheEngineCommitted) {
  LeftContextFixture fx;
  TkxEngineState& e = fx.e();
  // The first report must come before the texts are planted: it changes the key from empty to
  // "doc1", which would clear them.
  fx.engine.set_external_left_context(u"a", u"doc1", u"");
  e.left_context.m_left_context = u"我们";
  e.left_context.m_session_left_text = u"我们";

  // The same key again, so the commits stay although the reported text differs.
  fx.engine.set_external_left_context(u"b", u"doc1", u"");
  EXPECT_EQ(e.left_context.m_left_context, u"我们");
  EXPECT_EQ(e.left_context.m_session_left_text, u"我们");

  fx.engine.set_external_left_context(u"c", u"doc2", u"");
  EXPECT_TRUE(e.left_context.m_left_context.empty());
  EXPECT_TRUE(e.left_context.m_session_left_text.empty());
  EXPECT_EQ(e.left_context.m_left_context_document_key, u"doc2");

  e.left_context.m_left_context = u"我们";
  fx.engine.set_external_left_context(u"d", u"", u"");  // an empty key differs from "doc2"
  EXPECT_TRUE(e.left_context.m_left_context.empty());
  EXPECT_TRUE(e.left_context.m_left_context_document_key.empty());
}

TEST(EngineLeftContext, TheDocumentModelGetsTheSnapshotOrTheLeftContext) {
  LeftContextFixture fx;
  TkxEngineState& e = fx.e();
  auto repair = std::make_shared<RecordingRepair>();
  fx.engine.set_long_local_repair(repair);
  // Drops whatever attaching the repair may have recorded, so that the count below covers the
  // report alone.
  repair->contexts.clear();

  // With a key but no snapshot, the left text itself becomes the model's snapshot.
  fx.engine.set_external_left_context(u"左边的文字", u"doc", u"");
  EXPECT_EQ(e.left_context.m_document_context_model->m_document_key, u"doc");
  EXPECT_EQ(e.left_context.m_document_context_model->semantic_tail(), u"左边的文字");
  ASSERT_EQ(repair->contexts.size(), 1u);
  EXPECT_EQ(repair->contexts[0], std::make_pair(std::u16string(u"doc"), std::u16string(u"左边的文字")));

  // A snapshot that is not empty wins over the left text.
  fx.engine.set_external_left_context(u"左边", u"doc", u"整个文档的快照");
  EXPECT_EQ(e.left_context.m_document_context_model->semantic_tail(), u"整个文档的快照");
  EXPECT_EQ(repair->contexts.back().second, u"整个文档的快照");
}

TEST(EngineLeftContext, ContextCachesAreEmptiedByReports) {
  LeftContextFixture fx;
  TkxEngineState& e = fx.e();
  // Puts one entry in each cache, so a size of 1 means kept and an empty cache means cleared. The
  // last one is a control that no report should touch.
  auto fill = [&e] {
    e.lookup_caches.m_lookup_context_query_bonus_cache[u"k"] = 1;
    e.lookup_caches.m_lookup_context_query_latest_bonus_cache[u"k"] = 1;
    e.lookup_caches.m_lookup_context_bonus_cache[u"k"] = 1;
    e.lookup_caches.m_lookup_segment_path_context_bonus_cache[u"k"] = 1;
    e.lookup_caches.m_lookup_query_bonus_cache[u"k"] = 1;
  };
  // Sets the sentence tail to "今天" before the caches are filled, so that the next report can
  // repeat it.
  fx.engine.set_external_left_context(u"今天", u"doc", u"");
  fill();
  fx.engine.set_external_left_context(u"。今天", u"doc", u"");  // same sentence tail
  EXPECT_EQ(e.lookup_caches.m_lookup_context_query_bonus_cache.size(), 1u);
  EXPECT_EQ(e.lookup_caches.m_lookup_context_query_latest_bonus_cache.size(), 1u);
  EXPECT_TRUE(e.lookup_caches.m_lookup_context_bonus_cache.empty());
  EXPECT_TRUE(e.lookup_caches.m_lookup_segment_path_context_bonus_cache.empty());

  fill();
  // The tail changes from "今天" to "明天", which now empties the two query caches as well.
  fx.engine.set_external_left_context(u"明天", u"doc", u"");
  EXPECT_TRUE(e.lookup_caches.m_lookup_context_query_bonus_cache.empty());
  EXPECT_TRUE(e.lookup_caches.m_lookup_context_query_latest_bonus_cache.empty());
  EXPECT_EQ(e.lookup_caches.m_lookup_query_bonus_cache.size(), 1u);  // not a context cache
}

TEST(EngineLeftContext, TheNearestContextIsTheSegmentsThenTheReportThenTheCommits) {
  // The plain choice takes the first that is not empty as stored; the
  // trimmed one passes over a blank one too.
  struct Case {
    std::u16string segment, external, committed, nearest, nearest_trimmed;
  } cases[] = {
      {u"我们", u"今天", u"他说", u"我们", u"我们"}, {u"", u"今天", u"他说", u"今天", u"今天"},
      {u"", u"", u"他说", u"他说", u"他说"},         {u"", u"", u"", u"", u""},
      {u"  ", u" 今天 ", u"他说", u"  ", u"今天"},   {u" ", u"\t", u" 他说", u" ", u"他说"},
  };
  // The last two rows separate the functions: with a segment of two spaces the plain choice
  // returns the spaces, while the trimmed one moves on to " 今天 " and returns "今天". In the final
  // row it passes over both a space and a tab.
  for (const Case& c : cases) {
    TkxLeftContextState left;
    left.m_segment_left_context = c.segment;
    left.m_external_left_context = c.external;
    left.m_left_context = c.committed;
    EXPECT_EQ(nearest_left_context(left), c.nearest) << u8(c.segment + u"|" + c.external + u"|" + c.committed);
    EXPECT_EQ(nearest_trimmed_left_context(left), c.nearest_trimmed)
        << u8(c.segment + u"|" + c.external + u"|" + c.committed);
  }
}

TEST(EngineLeftContext, RankingPrefersSegmentThenDocumentThenSession) {
  LeftContextFixture fx;
  TkxEngineState& e = fx.e();
  // Both variables start with values other than the expected ones, so the checks prove that the
  // call writes them.
  TkxLeftContextSource source = lcs_session;
  bool reported = true;
  EXPECT_EQ(fx.engine.get_ranking_left_context(source, reported), u"");
  EXPECT_EQ(source, lcs_none);
  EXPECT_FALSE(reported);

  e.left_context.m_left_context = u"会话";
  EXPECT_EQ(fx.engine.get_ranking_left_context(source, reported), u"会话");
  EXPECT_EQ(source, lcs_session);

  fx.engine.set_external_left_context(u"文档", u"", u"");
  // Keeps the session text filled while the report is present, so the result shows the order of
  // preference and not just the lack of another source. The segment step below likewise leaves
  // both others filled.
  e.left_context.m_left_context = u"会话";
  EXPECT_EQ(fx.engine.get_ranking_left_context(source, reported), u"文档");
  EXPECT_EQ(source, lcs_document);
  EXPECT_TRUE(reported);

  e.left_context.m_segment_left_context = u"片段";
  EXPECT_EQ(fx.engine.get_ranking_left_context(source, reported), u"片段");
  EXPECT_EQ(source, lcs_segment);
}

TEST(EngineLeftContext, OneKeyCompletionWorksFromTheNormalisedLeftTextAndTheConfirmedText) {
  LeftContextFixture fx;
  TkxEngineState& e = fx.e();
  // The tab is planted raw to show that the session text is normalised when it is read.
  e.left_context.m_session_left_text = u"会话\t文字";
  e.confirmed.m_confirmed_text = u"你";
  EXPECT_EQ(one_key_completion_left_context(e), u"会话 文字你");
  // The report replaces the session text and is not joined to it. Its finished sentence is kept
  // because this path takes the whole normalised text, not the sentence tail.
  fx.engine.set_external_left_context(u"文档\r\n内容。", u"", u"");
  EXPECT_EQ(one_key_completion_left_context(e), u"文档\n内容。你");
}

TEST(EngineLeftContext, PunctuationPrecedingCharIsStoredAndResetClearsIt) {
  LeftContextFixture fx;
  fx.engine.set_punctuation_preceding_char(u'3');
  EXPECT_EQ(fx.e().left_context.m_punctuation_preceding_char, u'3');
  // The value was seen as '3' just before, so the zero afterwards comes from the reset.
  fx.engine.reset(true);
  EXPECT_EQ(fx.e().left_context.m_punctuation_preceding_char, u'\0');
}

}  // namespace
}  // namespace kx
