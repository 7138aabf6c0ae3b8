/*
 * Drives the session memories of a fixture engine through their writers, then compares the count
 * maps, queues, stamps and latest texts with exact values. record_session_text moves the commit
 * serial on, and the other writers stamp their entries from it, so the order of calls within a
 * test decides the expected stamps and distances. The fixture's provider holds preset entries and
 * latest choices, logs the learning calls it receives and can be made to throw, which shows what
 * leaves the session memory and what stays in it. Engines are local to a test, so no count or
 * serial carries over to the next one.
 */
#include "common/kx_gcc_workarounds.h"
#include "engine/core/kx_engine_session_memories.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::TkxScoringFixture;

// Written as literal code units instead of through the header's kx_sep constants, so a changed
// separator there makes the key expectations below fail.
const std::u16string kSep1(1, u'\u0001');
const std::u16string kSep2(1, u'\u0002');
const std::u16string kSep4(1, u'\u0004');

// A text of up to four characters equals its own longest tail, which is dropped as a repeat, so
// ABCD gives four items. ABCDEFG gives five: the whole text, then DEFG, EFG, FG and G, with
// nothing of five or six characters in between. Tails are cut between characters, not units, so
// the surrogate pair after X stays whole and gives two items, not three.
TEST(EngineSessionMemories, LeftContextVariants) {
  TkxScoringFixture fx;
  const std::u16string pair = u"\U00020000";  // one character, two units
  struct Case {
    std::u16string left;
    std::vector<std::u16string> items;
  } cases[] = {
      {u"", {}},
      {u"  ", {}},
      {u"A", {u"A"}},
      {u"AB", {u"AB", u"B"}},
      {u"ABCD", {u"ABCD", u"BCD", u"CD", u"D"}},
      {u"ABCDE", {u"ABCDE", u"BCDE", u"CDE", u"DE", u"E"}},
      {u"ABCDEFG", {u"ABCDEFG", u"DEFG", u"EFG", u"FG", u"G"}},
      {u" AB ", {u"AB", u"B"}},
      {u"aaaa", {u"aaaa", u"aaa", u"aa", u"a"}},
      {u"A B", {u"A B", u"B"}},  // the blank tail trims to an item already present
      {u"X" + pair, {u"X" + pair, pair}},
  };
  // The lists are compared element by element, so the longest-first order is checked along with
  // the content.
  for (const Case& c : cases) EXPECT_EQ(left_context_variants(fx.e(), c.left), c.items) << u8(c.left);
}

// Text and left item are trimmed before they enter a key, and a part that is blank after trimming
// makes the whole key empty. The separators nest: a context choice key is the context_query_key,
// then separator 1, then the text, so cutting at the last separator 1 gives the pair back.
TEST(EngineSessionMemories, KeyBuilders) {
  EXPECT_EQ(query_choice_key(u"nihao", u" 你好 "), u"nihao" + kSep1 + u"你好");
  EXPECT_EQ(query_choice_key(u"", u"你好"), u"");
  EXPECT_EQ(query_choice_key(u"nihao", u"  "), u"");
  EXPECT_EQ(query_path_key(u"nihao", seg_path({u"你", u"好"})), u"nihao" + kSep4 + seg_path({u"你", u"好"}));
  EXPECT_EQ(query_path_key(u"nihao", u"你好"), u"");  // one segment carries no segmentation
  EXPECT_EQ(query_path_key(u"", seg_path({u"你", u"好"})), u"");
  EXPECT_EQ(context_query_key(u" 今天 ", u"tianqi"), u"今天" + kSep2 + u"tianqi");
  EXPECT_EQ(context_query_choice_key(u"今天", u"tianqi", u"天气"), u"今天" + kSep2 + u"tianqi" + kSep1 + u"天气");
  EXPECT_EQ(context_query_choice_key(u" ", u"tianqi", u"天气"), u"");
}

// A blank text changes nothing. The single character 好 moves the serial to 1 but gets no count,
// and 你好 then moves it to 2 and is stamped 2, so the serial advances before the stamp is taken.
TEST(EngineSessionMemories, SerialAdvancesOnEveryCommitButSingleCharactersAreNotCounted) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  record_session_text(e, u"  ");
  EXPECT_EQ(e.session.m_session_commit_serial, 0);
  record_session_text(e, u"好");
  EXPECT_EQ(e.session.m_session_commit_serial, 1);
  EXPECT_TRUE(e.session.m_session_text_counts.empty());
  record_session_text(e, u" 你好 ");
  EXPECT_EQ(e.session.m_session_commit_serial, 2);
  EXPECT_EQ(e.session.m_session_text_counts.at(u"你好"), 1);
  EXPECT_EQ(e.session.m_session_text_last_seen.at(u"你好"), 2);
  // A single punctuation mark is not CJK and is counted.
  record_session_text(e, u"!");
  EXPECT_EQ(e.session.m_session_text_counts.at(u"!"), 1);

  // The choice writers skip a single CJK character as well, and no latest text is left behind for
  // the query.
  record_session_query_choice(e, u"hao", u"好");
  EXPECT_TRUE(e.session.m_session_query_choice_counts.empty());
  EXPECT_TRUE(e.session.m_session_query_latest_text.empty());
  record_session_context_query_choice(e, u"今天", u"hao", u"好");
  EXPECT_TRUE(e.session.m_session_context_query_choice_counts.empty());
}

// The queue holds one entry per commit, not per distinct text, and a text's count equals its
// entries still queued. 300 commits of one text therefore leave a count of 256, while its stamp
// still shows the last commit, 300.
TEST(EngineSessionMemories, CommittedTextsAreBoundedByTheirQueue) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  for (int i = 0; i < 300; ++i) record_session_text(e, u"你好");
  EXPECT_EQ(e.session.m_session_text_counts.at(u"你好"), 256);
  EXPECT_EQ(e.session.m_session_text_order.size(), 256u);
  EXPECT_EQ(e.session.m_session_text_last_seen.at(u"你好"), 300);
  // Each new text pushes out one of the 256 old entries, so 255 of them leave a count of 256 - 255
  // = 1.
  for (int i = 0; i < 255; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    record_session_text(e, u"文" + int_to_text(i));
    KX_GCC12_BOGUS_RESTRICT_END
  }
  EXPECT_EQ(e.session.m_session_text_counts.at(u"你好"), 1);
  record_session_text(e, u"最后");
  // The last queued entry has gone, so the count reaches zero and the key leaves both the count
  // map and the stamp map. The 255 numbered texts and this one make up the 256 keys.
  EXPECT_FALSE(e.session.m_session_text_counts.count(u"你好"));
  EXPECT_FALSE(e.session.m_session_text_last_seen.count(u"你好"));
  EXPECT_EQ(e.session.m_session_text_order.size(), 256u);
  EXPECT_EQ(e.session.m_session_text_counts.size(), 256u);
}

TEST(EngineSessionMemories, StampsAndRecencyDistances) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  // Before the first commit entries are stamped 1, which lies in the future.
  record_session_query_choice(e, u"NiHao", u"你好");
  const std::u16string k = u"nihao" + kSep1 + u"你好";
  EXPECT_EQ(e.session.m_session_query_choice_last_seen.at(k), 1);
  EXPECT_EQ(recency_distance(e, e.session.m_session_query_choice_last_seen, k), kx_no_distance);
  record_session_text(e, u"你好");
  // The commit raises the serial from 0 to 1, which is the choice's stamp, so the distance becomes
  // 0. A choice recorded just before the first text commit thus counts as part of that commit.
  EXPECT_EQ(recency_distance(e, e.session.m_session_query_choice_last_seen, k), 0);
  record_session_text(e, u"世界");
  record_session_text(e, u"再见");
  // Two more commits bring the serial to 3, and 3 - 1 gives 2.
  EXPECT_EQ(recency_distance(e, e.session.m_session_query_choice_last_seen, k), 2);
  EXPECT_EQ(recency_distance(e, e.session.m_session_query_choice_last_seen, u"missing"), kx_no_distance);
  EXPECT_EQ(e.session.m_session_query_latest_text.at(u"nihao"), u"你好");
  // A second text for the same query replaces the latest text but gets a choice key of its own,
  // stamped with the current serial 3. The older choice keeps its count and stamp.
  record_session_query_choice(e, u"nihao", u"拟好");
  EXPECT_EQ(e.session.m_session_query_latest_text.at(u"nihao"), u"拟好");
  EXPECT_EQ(e.session.m_session_query_choice_last_seen.at(u"nihao" + kSep1 + u"拟好"), 3);
}

TEST(EngineSessionMemories, PathChoicesAndPenaltiesNeedTwoSegmentsAndRefreshTheBonusCache) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  const std::u16string two = seg_path({u"你", u"好"});
  // A path without a segment separator gives an empty key, and the three path writers then store
  // nothing.
  record_session_query_path_choice(e, u"nihao", u"你好");
  record_session_query_path_penalty(e, u"nihao", u"你好");
  record_session_ranked_query_path(e, u"nihao", u"你好", 500);
  EXPECT_TRUE(e.session.m_session_query_path_choice_counts.empty());
  EXPECT_TRUE(e.session.m_session_query_path_penalty_counts.empty());
  EXPECT_TRUE(e.session.m_session_ranked_query_paths.empty());

  // The cache gets an arbitrary entry so that emptying it can be seen. Path bonuses computed
  // before a new choice or penalty would be stale, so both writers drop the whole cache, not just
  // the entry of their own query.
  e.lookup_caches.m_lookup_query_path_bonus_cache[u"x"] = 1;
  record_session_query_path_choice(e, u"NiHao", u" " + two + u" ");
  EXPECT_EQ(e.session.m_session_query_path_choice_counts.at(u"nihao" + kSep4 + two), 1);
  EXPECT_TRUE(e.lookup_caches.m_lookup_query_path_bonus_cache.empty());
  e.lookup_caches.m_lookup_query_path_bonus_cache[u"x"] = 1;
  record_session_query_path_penalty(e, u"nihao", two);
  EXPECT_EQ(e.session.m_session_query_path_penalty_counts.at(u"nihao" + kSep4 + two), 1);
  EXPECT_TRUE(e.lookup_caches.m_lookup_query_path_bonus_cache.empty());

  // With the penalty recorded above, 401 distinct keys pass through a queue of 384. The 17 oldest
  // leave, and the nihao penalty is the first of them.
  for (int i = 0; i < 400; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    record_session_query_path_penalty(e, u"q" + int_to_text(i), two);
    KX_GCC12_BOGUS_RESTRICT_END
  }
  EXPECT_EQ(e.session.m_session_query_path_penalty_order.size(), 384u);
  EXPECT_FALSE(e.session.m_session_query_path_penalty_counts.count(u"nihao" + kSep4 + two));
}

// Unlike the counted memories, this queue holds a query once, however often its path is rewritten.
// A rewrite replaces path and score but keeps the query's place, so it does not make the query
// younger.
TEST(EngineSessionMemories, RankedPathsKeepOneQueueEntryPerQuery) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  const std::u16string a = seg_path({u"你", u"好"});
  const std::u16string b = seg_path({u"拟", u"好"});
  record_session_ranked_query_path(e, u"q0", a, 300);
  record_session_ranked_query_path(e, u"q1", a, 300);
  record_session_ranked_query_path(e, u"q0", b, -5);  // in place, negative stored as 0
  EXPECT_EQ(e.session.m_session_ranked_query_path_order, (TkxStringQueue{u"q0", u"q1"}));
  EXPECT_EQ(e.session.m_session_ranked_query_paths.at(u"q0"), b);
  EXPECT_EQ(e.session.m_session_ranked_query_path_scores.at(u"q0"), 0);
  // Adds q2 to q191, which with q0 and q1 fills the cap of 192 exactly, so nothing has been
  // evicted yet.
  for (int i = 2; i < 192; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    record_session_ranked_query_path(e, u"q" + int_to_text(i), a, 1);
    KX_GCC12_BOGUS_RESTRICT_END
  }
  EXPECT_TRUE(e.session.m_session_ranked_query_paths.count(u"q0"));
  record_session_ranked_query_path(e, u"q192", a, 1);  // the 193rd query evicts the oldest
  EXPECT_FALSE(e.session.m_session_ranked_query_paths.count(u"q0"));
  EXPECT_FALSE(e.session.m_session_ranked_query_path_scores.count(u"q0"));
  EXPECT_EQ(e.session.m_session_ranked_query_paths.size(), 192u);
  EXPECT_EQ(e.session.m_session_ranked_query_path_order.front(), u"q1");
}

// The session counts all five left items, but the provider is taught only those of two to four
// characters: neither the five-character whole nor the single last one. When the pair is not a
// known entry, not even a batch is opened, while the session still counts it.
TEST(EngineSessionMemories, ContextQueryChoicesCountEveryLeftItemAndTeachTheProviderMidLengthOnes) {
  struct Case {
    bool known;  // the pair is a base or user entry
    std::vector<std::string> calls;
  } cases[] = {
      {false, {}},
      {true,
       {"begin_learning_batch", "record_context_query_choice 二三四五 tianqi 天气",
        "record_context_query_choice 三四五 tianqi 天气", "record_context_query_choice 四五 tianqi 天气",
        "commit_learning_batch"}},
  };
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    if (c.known) fx.provider->m_user_entries.insert(u"tianqi|天气");
    record_session_context_query_choice(e, u"一二三四五", u"TianQi", u" 天气 ");
    EXPECT_EQ(fx.provider->m_calls, c.calls);
    for (const std::u16string item : {u"一二三四五", u"二三四五", u"三四五", u"四五", u"五"}) {
      EXPECT_EQ(e.session.m_session_context_query_choice_counts.at(context_query_choice_key(item, u"tianqi", u"天气")),
                1)
          << u8(item);
      EXPECT_EQ(e.session.m_session_context_query_latest_text.at(context_query_key(item, u"tianqi")), u"天气");
    }
    EXPECT_EQ(e.session.m_session_context_query_choice_order.size(), 5u);
  }
}

// The latest text of a (context, query) pair counts only while a choice of
// the pair is remembered; the texts of pairs the bounded memory forgot leave
// too, so a long session does not keep one for every pair it committed.
TEST(EngineSessionMemories, ContextQueryLatestTextsOnlyOutliveTheirChoicesBriefly) {
  // The cap of 384 keeps the choices of pairs 1616 to 1999, which is why pair 1900 is expected to
  // have a bonus and pairs 0 and 1000 are not.
  TkxScoringFixture fx;
  auto& e = fx.e();
  // A left text of one character has just one variant, so each pair adds exactly one choice and
  // one latest text. With longer texts the numbers below would not hold.
  const auto left_of = [](int i) { return std::u16string(1, static_cast<char16_t>(0x4E00 + i)); };
  const auto text_of = [](int i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    return u"文" + int_to_text(i);
    KX_GCC12_BOGUS_RESTRICT_END
  };
  // Far above twice the cap (768), so the size check in the loop fails unless forgotten pairs are
  // swept along the way.
  constexpr int kPairs = 2000;
  for (int i = 0; i < kPairs; ++i) {
    record_session_context_query_choice(e, left_of(i), u"tianqi", text_of(i));
    EXPECT_LE(e.session.m_session_context_query_latest_text.size(), 2 * kx_context_query_choice_cap) << i;
  }
  // Every remembered choice still finds its pair's latest text.
  ASSERT_EQ(e.session.m_session_context_query_choice_last_seen.size(), kx_context_query_choice_cap);
  for (const auto& [key, stamp] : e.session.m_session_context_query_choice_last_seen) {
    // The last separator 1 splits the choice key into its pair key and its text. Since each pair
    // was committed with one text only, that text must also be the pair's latest.
    const std::size_t sep = key.rfind(kx_sep_text);
    ASSERT_NE(sep, std::u16string::npos);
    EXPECT_EQ(e.session.m_session_context_query_latest_text.at(key.substr(0, sep)), key.substr(sep + 1));
  }

  // The newest pair's bonus is the one a session that typed it alone gives;
  // a forgotten pair gets none, as before.
  TkxScoringFixture alone;
  record_session_context_query_choice(alone.e(), left_of(kPairs - 1), u"tianqi", text_of(kPairs - 1));
  struct Case {
    int pair;
    bool remembered;
  } cases[] = {{kPairs - 1, true}, {kPairs - 100, true}, {0, false}, {kPairs / 2, false}};
  for (const Case& c : cases) {
    // The left context is set before the lookup, and both engines get the same context and query,
    // so their bonuses differ only if their memories do.
    for (TkxScoringFixture* f : {&fx, &alone}) {
      f->e().left_context.m_external_left_context = left_of(c.pair);
      f->lookup(u"tianqi", 2);
    }
    const std::int32_t bonus = context_query_latest_choice_bonus(e, text_of(c.pair));
    EXPECT_EQ(bonus > 0, c.remembered) << c.pair;
    if (c.pair == kPairs - 1) {
      // No text is committed in either engine, so both stamp the pair 1 and the 1999 other pairs
      // must leave no trace in the bonus.
      EXPECT_EQ(bonus, context_query_latest_choice_bonus(alone.e(), text_of(c.pair)));
    }
  }
}

// Items are handled longest first, and each is counted in the session before the provider is asked
// to learn it. The whole text, 二三四五 and 三四五 are counted when the third one throws, which gives
// three counts. The rollback undoes only the provider's batch, and the exception still reaches the
// caller.
TEST(EngineSessionMemories, AFailedContextChoiceRollsTheBatchBackAndRaises) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  fx.provider->m_base_entries.insert(u"tianqi|天气");
  fx.provider->m_throw_on_context_item = u"三四五";
  EXPECT_THROW(record_session_context_query_choice(e, u"一二三四五", u"tianqi", u"天气"), std::runtime_error);
  EXPECT_EQ(fx.provider->m_calls,
            (std::vector<std::string>{"begin_learning_batch", "record_context_query_choice 二三四五 tianqi 天气",
                                      "rollback_learning_batch"}));
  // What was counted before the failure stays.
  EXPECT_EQ(e.session.m_session_context_query_choice_counts.size(), 3u);
}

TEST(EngineSessionMemories, ContextPairsUseTheTextUnchangedAndEmptyTheProviderBonusCache) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  e.lookup_caches.m_context_db_bonus_cache[u"k"] = 5;
  e.lookup_caches.m_context_db_bonus_cache_key = u"左";
  // The text keeps its leading space, unlike in the choice writers, so a lookup in this map must
  // use the same untrimmed text. The left side is expanded into its variants, here 今天 and 天, which
  // gives two pairs.
  record_context_pair(e, u"今天", u" 天气");
  EXPECT_TRUE(e.lookup_caches.m_context_db_bonus_cache.empty());
  EXPECT_TRUE(e.lookup_caches.m_context_db_bonus_cache_key.empty());
  EXPECT_EQ(e.session.m_context_pairs.at(u"今天" + kSep1 + u" 天气"), 1);
  EXPECT_EQ(e.session.m_context_pairs.at(u"天" + kSep1 + u" 天气"), 1);
  EXPECT_EQ(e.session.m_context_pairs.size(), 2u);
  // Each call adds two entries, one for AB and one for B. 100 calls fill the 200 places by
  // themselves and push out the two pairs recorded above.
  for (int i = 0; i < 100; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    record_context_pair(e, u"AB", u"x" + int_to_text(i));
    KX_GCC12_BOGUS_RESTRICT_END
  }
  EXPECT_EQ(e.session.m_context_order.size(), 200u);
  EXPECT_FALSE(e.session.m_context_pairs.count(u"今天" + kSep1 + u" 天气"));
}

TEST(EngineSessionMemories, OutputChainRecordsPairsAndTriples) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  // The first output has no predecessor, so it only starts the chain.
  record_output_phrase_context(e, u"我们");
  EXPECT_TRUE(e.session.m_phrase_context_pairs.empty());
  record_output_phrase_context(e, u" 今天 ");
  record_output_phrase_context(e, u"   ");  // a blank commit leaves the chain alone
  EXPECT_EQ(e.session.m_prev_output_commit_text, u"我们");
  EXPECT_EQ(e.session.m_last_output_commit_text, u"今天");
  // With two earlier outputs in the chain, this commit adds the pair with the last one and the
  // triple with both. Together with the pair from the second commit that makes three keys.
  record_output_phrase_context(e, u"出发");
  EXPECT_EQ(e.session.m_phrase_context_pairs.at(u"我们" + kSep1 + u"今天"), 1);
  EXPECT_EQ(e.session.m_phrase_context_pairs.at(u"今天" + kSep1 + u"出发"), 1);
  EXPECT_EQ(e.session.m_phrase_context_pairs.at(u"我们" + kSep2 + u"今天" + kSep1 + u"出发"), 1);
  EXPECT_EQ(e.session.m_phrase_context_pairs.size(), 3u);
  EXPECT_EQ(e.session.m_phrase_context_last_seen.at(u"今天" + kSep1 + u"出发"), 1);  // stamped before any commit

  TkxScoringFixture fy;
  // Blank segments are dropped and the others trimmed before neighbours are joined, so 我们 and 今天
  // still form a pair across the blank one. Three remaining segments give two pairs and one
  // triple.
  record_path_phrase_contexts(fy.e(), seg_path({u"我们", u" ", u"今天", u"出发 "}));
  EXPECT_EQ(fy.e().session.m_phrase_context_pairs.size(), 3u);
  EXPECT_EQ(fy.e().session.m_phrase_context_pairs.at(u"今天" + kSep1 + u"出发"), 1);
  EXPECT_EQ(fy.e().session.m_phrase_context_pairs.at(u"我们" + kSep2 + u"今天" + kSep1 + u"出发"), 1);
  record_path_phrase_contexts(fy.e(), u"一段");
  EXPECT_EQ(fy.e().session.m_phrase_context_pairs.size(), 3u);
}

// The serial has to survive together with the penalties. The penalty here is stamped 1, and a
// serial reset to 0 would put that stamp in the future and leave it without a distance.
TEST(EngineSessionMemories, ClearingKeepsPenaltiesSerialAndOutputChain) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  const std::u16string two = seg_path({u"你", u"好"});
  record_session_text(e, u"你好");
  record_session_query_choice(e, u"nihao", u"你好");
  record_session_query_path_choice(e, u"nihao", two);
  record_session_query_path_penalty(e, u"nihao", two);
  record_session_ranked_query_path(e, u"nihao", two, 10);
  record_session_context_query_choice(e, u"今天", u"nihao", u"你好");
  record_context_pair(e, u"今天", u"你好");
  record_output_phrase_context(e, u"你好");
  record_output_phrase_context(e, u"世界");
  // Filled by hand to show that clearing also reaches the lookup caches, whose bonuses were
  // derived from the memories being emptied.
  e.lookup_caches.m_lookup_session_bonus_cache[u"你好"] = 5;
  e.lookup_caches.m_context_db_bonus_cache_key = u"今天";

  clear_session_memories(e);
  EXPECT_TRUE(e.session.m_session_text_counts.empty() && e.session.m_session_text_last_seen.empty() &&
              e.session.m_session_text_order.empty());
  EXPECT_TRUE(e.session.m_session_query_choice_counts.empty() && e.session.m_session_query_latest_text.empty());
  EXPECT_TRUE(e.session.m_session_query_path_choice_counts.empty() && e.session.m_session_ranked_query_paths.empty());
  EXPECT_TRUE(e.session.m_session_context_query_choice_counts.empty() &&
              e.session.m_session_context_query_latest_text.empty());
  EXPECT_TRUE(e.session.m_context_pairs.empty() && e.session.m_phrase_context_pairs.empty() &&
              e.session.m_phrase_context_order.empty());
  EXPECT_TRUE(e.lookup_caches.m_lookup_session_bonus_cache.empty());
  EXPECT_TRUE(e.lookup_caches.m_context_db_bonus_cache_key.empty());
  EXPECT_EQ(e.session.m_session_query_path_penalty_counts.size(), 1u);
  EXPECT_EQ(e.session.m_session_commit_serial, 1);
  EXPECT_EQ(e.session.m_last_output_commit_text, u"世界");
  // The serial goes on from 1 to 2 instead of starting over, so stamps made after clearing stay
  // newer than the kept ones.
  record_session_text(e, u"再见");
  EXPECT_EQ(e.session.m_session_text_last_seen.at(u"再见"), 2);
}

TEST(EngineSessionMemories, LatestQueryChoicePrefersTheSessionOverTheProvider) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  fx.provider->m_latest_choice[u"nihao"] = u"拟好";
  // The lookup sets the key that is_latest_query_choice compares against. With no session choice
  // for nihao yet, the provider's answer is used and cached under the query.
  fx.lookup(u"nihao", 2);
  EXPECT_TRUE(is_latest_query_choice(e, u" 拟好 "));
  EXPECT_EQ(e.lookup_caches.m_lookup_query_latest_text_cache.at(u"nihao"), u"拟好");
  EXPECT_FALSE(is_latest_query_choice(e, u"你好"));
  EXPECT_FALSE(is_latest_query_choice(e, u""));

  record_session_query_choice(e, u"nihao", u"Ok好");
  EXPECT_TRUE(is_latest_query_choice(e, u"OK好"));   // ASCII case is ignored
  EXPECT_FALSE(is_latest_query_choice(e, u"拟好"));  // the provider is not asked

  // An empty lookup leaves no query to ask about, so even the text the session remembers for nihao
  // is not a match.
  fx.lookup(u"", 0);
  EXPECT_FALSE(is_latest_query_choice(e, u"Ok好"));

  TkxScoringFixture fy;
  // With neither a session choice nor a provider, the answer is false rather than an error.
  fy.drop_provider();
  fy.lookup(u"nihao", 2);
  EXPECT_FALSE(is_latest_query_choice(fy.e(), u"拟好"));
}

}  // namespace
}  // namespace kx
