/*
 * Pins the exact numbers of the context and path bonuses. Most tests build a fixture, start a
 * lookup, place evidence in the session, the provider or the per-lookup caches, and compare the
 * result with a sum worked out by hand. Order matters: evidence written straight into a cache goes
 * in after the lookup starts, and a changed memory shows only after a new lookup. Later tests
 * build on the steps tested earlier, from pairs and trigrams up to whole paths.
 */
#include "engine/core/kx_engine_context_bonuses.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_placed_paths.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::TkxScoringFixture;

using testing::place_path;

// The first row gives 300 + 200 / 2 = 400. A query choice of 300 adds 400 for two syllables and
// two characters, which makes 800 before the limit. In the sixth row the latest choice adds its
// quarter because a query choice is present.
TEST(EngineContextBonuses, ContextBonusCombinesItsPartsUnderItsLimit) {
  struct Case {
    std::int32_t text_ctx, phrase_ctx, query_ctx, latest_ctx, syllables;
    std::u16string text;
    std::int32_t bonus;
  } cases[] = {
      {300, 200, 0, 0, 2, u"北京", 400},
      {300, 200, 300, 0, 2, u"北京", 760},  // 800 over the limit without document context
      {300, 200, 300, 0, 1, u"北京", 700},  // no extra third for a one-syllable key
      {300, 200, 300, 0, 2, u"北", 700},    // nor for one character
      {0, 0, 0, 200, 2, u"北京", 200},
      {0, 0, 300, 200, 2, u"北京", 300 + 100 + 200 + 50},
      {0, 200, 0, 0, 2, u"北京", 200},
  };
  for (const Case& c : cases) {
    // A fresh engine for each row, so no cached bonus of the same text carries over.
    TkxScoringFixture fx;
    auto& e = fx.e();
    fx.lookup(u"beijing", c.syllables);
    // The four parts are placed in their own caches, so the test fixes how they are combined and
    // does not depend on how each is computed.
    e.lookup_caches.m_lookup_text_context_bonus_cache[c.text] = c.text_ctx;
    e.lookup_caches.m_lookup_phrase_context_bonus_cache[c.text] = c.phrase_ctx;
    e.lookup_caches.m_lookup_context_query_bonus_cache[c.text] = c.query_ctx;
    e.lookup_caches.m_lookup_context_query_latest_bonus_cache[c.text] = c.latest_ctx;
    EXPECT_EQ(context_bonus(e, c.text), c.bonus) << c.text_ctx << "/" << c.phrase_ctx << "/" << c.query_ctx;
    // The limited value is what is cached, not the raw sum.
    EXPECT_EQ(e.lookup_caches.m_lookup_context_bonus_cache.at(c.text), c.bonus);
  }
}

TEST(EngineContextBonuses, DocumentContextRaisesTheLimitAndAddsItsScore) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  e.left_context.m_document_context_model->set_snapshot(u"doc", u"今天的天气很好，天气预报说明天也好");
  // These checks guard the numbers below: 北京 must get nothing from the document and 天气 something,
  // or the two texts would not tell the raised limit apart from the added score.
  ASSERT_TRUE(e.left_context.m_document_context_model->has_context());
  ASSERT_EQ(e.left_context.m_document_context_model->score_text(u"北京"), 0);
  const std::int32_t familiar = e.left_context.m_document_context_model->score_text(u"天气");
  ASSERT_GT(familiar, 0);
  fx.lookup(u"beijing", 2);
  for (const std::u16string text : {u"北京", u"天气"}) {
    e.lookup_caches.m_lookup_text_context_bonus_cache[text] = 300;
    e.lookup_caches.m_lookup_phrase_context_bonus_cache[text] = 200;
    e.lookup_caches.m_lookup_context_query_bonus_cache[text] = 300;
    e.lookup_caches.m_lookup_context_query_latest_bonus_cache[text] = 0;
  }
  // The same parts gave 760 without a document; here only the limit differs, so the full 800 comes
  // through.
  EXPECT_EQ(context_bonus(e, u"北京"), 800);
  // The minimum keeps the expectation right however high the model scores the familiar text.
  EXPECT_EQ(context_bonus(e, u"天气"), std::min(800 + familiar, 1480));
}

TEST(EngineContextBonuses, PathPreferenceSumsSessionAndProviderEvidence) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  const std::u16string two = seg_path({u"你", u"好"});
  fx.lookup(u"nihao", 2);
  EXPECT_EQ(segment_path_preference(e, u"你好"), 0);
  EXPECT_TRUE(e.lookup_caches.m_lookup_segment_path_preference_cache.empty()) << "one segment is not cached";
  // Two segments cost 2 * 18 = 36 and three cost 54, with nothing learned to set against them.
  EXPECT_EQ(segment_path_preference(e, two), -36);
  EXPECT_EQ(segment_path_preference(e, seg_path({u"你", u"好", u"吗"})), -54);

  record_session_text(e, u"开始");
  record_session_query_path_choice(e, u"nihao", two);
  // The value -36 is already cached for this path, so the recorded choice shows only after a new
  // lookup.
  fx.lookup(u"nihao", 2);
  EXPECT_EQ(segment_path_preference(e, two), -36 + 328 + 134);  // choice and its own prefix entry

  // The provider's path bonus counts with its sign; its penalty only when positive.
  fx.provider->m_path_bonus[u"nihao|" + two] = -50;
  // Provider entries are keyed by the lookup key, a bar and the path. With both set the sum is -36
  // + 328 + 134 - 50 - 100 = 276.
  fx.provider->m_path_penalty[u"nihao|" + two] = 100;
  fx.lookup(u"nihao", 2);
  EXPECT_EQ(segment_path_preference(e, two), -36 + 328 + 134 - 50 - 100);
  // Recorded within the running lookup on purpose: the cached 276 must stay as it is.
  record_session_query_path_penalty(e, u"nihao", two);
  EXPECT_EQ(segment_path_preference(e, two), -36 + 328 + 134 - 50 - 100) << "cached for the lookup";
  fx.lookup(u"nihao", 2);
  // The penalty counts for the path and again for its own prefix entry, 346 together, which takes
  // 276 down to -70.
  EXPECT_EQ(segment_path_preference(e, two), -36 + 328 + 134 - 50 - 100 - 252 - 94);

  // The memories are still there but cannot be reached without a key, so only the cost of the cuts
  // remains.
  fx.lookup(u"", 0);
  EXPECT_EQ(segment_path_preference(e, two), -36) << "no key, no memory";
}

TEST(EngineContextBonuses, LastRankedPathContinuation) {
  const std::u16string top = seg_path({u"你", u"好"});
  // The previous ranking was for a five-letter key. One more letter adds 40 to either base, so 240
  // becomes 280 and 96 becomes 136. The long keys test the limit of 8 added letters from both
  // sides.
  struct Case {
    std::u16string key, path;
    std::int32_t bonus;
  } cases[] = {
      {u"nihao", top, 0},  // the same key
      {u"nihaom", seg_path({u"你", u"好", u"吗"}), 280},
      {u"nihaom", top, 136},
      {u"nihaoma", top, 96},
      {u"nihaoma", seg_path({u"你", u"好", u"吗"}), 240},
      {u"nihaowomenzo", seg_path({u"你", u"好", u"我们"}), 240},   // 7 letters longer
      {u"nihaowomenzou", seg_path({u"你", u"好", u"我们"}), 240},  // 8
      {u"nihaowomenzoux", seg_path({u"你", u"好", u"我们"}), 0},   // 9
      {u"nixiangma", seg_path({u"你", u"好", u"吗"}), 0},          // does not extend the key
      {u"nihaoma", seg_path({u"你", u"好吗"}), 0},                 // not at a segment boundary
      {u"nihaoma", u"你好吗", 0},
  };
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    // Mixed case on purpose: the rows match only if both keys are normalized before they are
    // compared.
    e.last_lookup.m_last_ranked_query_key = u"NiHao";
    e.last_lookup.m_last_ranked_top_path = top;
    fx.lookup(c.key, 3);
    EXPECT_EQ(last_ranked_path_continuation_bonus(e, c.path), c.bonus) << u8(c.key) << " " << u8(c.path);
  }

  TkxScoringFixture fx;
  auto& e = fx.e();
  e.last_lookup.m_last_ranked_query_key = u"nihao";
  e.last_lookup.m_last_ranked_top_path = top;
  fx.lookup(u"nihaom", 3);
  const TkxCandidate complete = rule_candidate(u"你好吗", 10);
  // The third argument is the comment that marks the candidate as partial. Its path equals the top
  // path, so without the comment it would earn 136.
  const TkxCandidate partial = rule_candidate(u"你好", 10, u"m");
  place_path(e, complete, seg_path({u"你", u"好", u"吗"}));
  place_path(e, partial, top);
  EXPECT_EQ(candidate_last_ranked_path_bonus(e, complete), 280);
  EXPECT_EQ(candidate_last_ranked_path_bonus(e, partial), 0);
}

// Covers both bounds and the rounding: -900 / 3 is held at -180, 1000 / 2 at 260, and -2 / 3
// rounds to 0.
TEST(EngineContextBonuses, PathEvidenceBoundsThePreferenceTerm) {
  struct Case {
    std::int32_t preference, evidence;
  } cases[] = {{-900, -180}, {-300, -100}, {-2, 0}, {0, 0}, {400, 200}, {1000, 260}};
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    // With no provider the path context bonus is 0, and with no earlier ranking so is the
    // continuation, which leaves the preference term alone.
    fx.drop_provider();  // no path context bonus
    fx.lookup(u"nihao", 2);
    const TkxCandidate cand = rule_candidate(u"你好", 10);
    const std::u16string path = seg_path({u"你", u"好"});
    place_path(e, cand, path);
    // Placed under the same path that the candidate leads to, so this value is read instead of
    // being computed.
    e.lookup_caches.m_lookup_segment_path_preference_cache[path] = c.preference;
    EXPECT_EQ(candidate_path_evidence(e, cand), c.evidence) << c.preference;
  }
}

// The first rows set the order of the left texts: segment, then external, then plain, and the
// first one that is set wins. The later rows show confirmed segments pushing it back to previous
// and then out. Surrounding spaces are trimmed.
TEST(EngineContextBonuses, ConfirmedLeftContext) {
  struct Case {
    std::u16string segment_left, external_left, left;
    std::vector<std::u16string> confirmed;
    std::u16string previous, last;
  } cases[] = {
      {u"", u"", u"", {}, u"", u""},
      {u"", u"", u" 提交 ", {}, u"", u"提交"},
      {u"", u"报告", u"提交", {}, u"", u"报告"},
      {u"确认", u"报告", u"提交", {}, u"", u"确认"},
      {u"", u"报告", u"", {u" 我们 "}, u"报告", u"我们"},
      {u"", u"报告", u"", {u"我们", u"今天"}, u"我们", u"今天"},
      {u"", u"报告", u"", {u"一", u"我们", u"今天"}, u"我们", u"今天"},
  };
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    e.left_context.m_segment_left_context = c.segment_left;
    e.left_context.m_external_left_context = c.external_left;
    e.left_context.m_left_context = c.left;
    for (const std::u16string& text : c.confirmed) {
      TkxConfirmedSegment s;
      s.text = text;
      e.confirmed.m_confirmed_segments.push_back(s);
    }
    // Filled beforehand so that the rows expecting empty outputs prove they are cleared.
    std::u16string previous = u"x", last = u"y";
    confirmed_left_context(e, previous, last);
    EXPECT_EQ(previous, c.previous) << u8(c.last);
    EXPECT_EQ(last, c.last) << u8(c.previous);
  }
}

TEST(EngineContextBonuses, PairAndTrigramSteps) {
  // Six uses give no more than five, as 480 is cut to 400 and then reduced to 300. Five uses with
  // a provider bonus of 300 reach 550, are cut to 520 and end at 390. A negative provider bonus
  // takes nothing off.
  struct Pair {
    int count;
    std::int32_t provider, bonus;
  } pairs[] = {{1, 0, 60},   {5, 0, 300}, {6, 0, 300},   {5, 300, 390},
               {0, 100, 75}, {0, -50, 0}, {2, -50, 120}, {0, 0, 0}};
  for (const Pair& p : pairs) {
    TkxScoringFixture fx;
    for (int i = 0; i < p.count; ++i) record_context_pair(fx.e(), u"今天", u"出发");
    if (p.provider) fx.provider->m_context_bonus[u"今天|出发"] = p.provider;
    EXPECT_EQ(pair_context_bonus(fx.e(), u"今天", u"出发"), p.bonus) << p.count << "/" << p.provider;
  }

  // Each row is the frequency part plus recency: 96 + 140 = 236 up to distance 1, 300 + 84 = 384
  // for four uses at distance 2, 96 + 40 = 136 at 5, and 96 alone at 9.
  struct Trigram {
    int count, distance;
    std::int32_t bonus;
  } trigrams[] = {{1, 0, 236}, {1, 1, 236}, {4, 2, 384}, {1, 5, 136}, {1, 9, 96}, {0, 0, 0}};
  const std::u16string key = u"我们" + std::u16string(1, kx_sep_query) + u"今天" + kx_sep_text + u"出发";
  for (const Trigram& t : trigrams) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    // The triple is recorded at serial 20 and the serial is then moved on, so the distance is
    // exactly the one in the row.
    e.session.m_session_commit_serial = 20;
    for (int i = 0; i < t.count; ++i) add_phrase_context(e, key, 20);
    e.session.m_session_commit_serial += t.distance;
    EXPECT_EQ(phrase_trigram_bonus(e, u"我们", u"今天", u"出发"), t.bonus) << t.count << "/" << t.distance;
    // An empty first text gives 0 whatever is remembered, so callers need not check for it.
    EXPECT_EQ(phrase_trigram_bonus(e, u"", u"今天", u"出发"), 0);
  }
}

// The left text 今天 with no confirmed segments: the first segment is scored
// against it as a pair and through its split 今|天; the second segment
// against 今天 and 出发.
struct PathContextFixture : TkxScoringFixture {
  // The triple is stored under the key that the split of 今天 builds, and at the current serial, so
  // it gets the full recency of 140. The lookup starts last, after all the evidence is in place.
  PathContextFixture() {
    auto& s = e();
    s.left_context.m_external_left_context = u"今天";
    s.session.m_session_commit_serial = 5;
    record_context_pair(s, u"今天", u"出发");
    add_phrase_context(s, u"今" + std::u16string(1, kx_sep_query) + u"天" + kx_sep_text + u"出发", 5);
    provider->m_context_trigram_bonus[u"今天|出发|吧"] = 200;
    lookup(u"chufaba", 3);
  }
  const std::u16string path = seg_path({u"出发", u"吧"});
};

TEST(EngineContextBonuses, PathContextScoresEachSegmentAgainstWhatPrecedesIt) {
  PathContextFixture fx;
  auto& e = fx.e();
  const TkxCandidate complete = rule_candidate(u"出发吧", 100);
  place_path(e, complete, fx.path);
  // 出发: pair 60, split trigram 236 -> 236 + 30; 吧: provider trigram 200.
  EXPECT_EQ(segment_step_context_bonus(e, u"", u"今天", u"出发"), 266);
  // 今天 has only one inner cut, so the best split is that one triple: 96 + 140.
  EXPECT_EQ(split_pair_context_bonus(e, u"今天", u"出发"), 236);
  // The two steps are added up: 266 for 出发 and 200 for 吧, which has no pair evidence of its own.
  EXPECT_EQ(segment_path_context_bonus(e, complete), 466);

  const TkxCandidate partial = rule_candidate(u"出发吧", 100, u"x");
  place_path(e, partial, fx.path);
  // The division comes before the extra: 466 * 5 / 8 is 291, and 291 / 7 adds 41, for 332.
  EXPECT_EQ(segment_path_context_bonus(e, partial), 466 * 5 / 8 + 291 / 7);
  // Both candidates have the same path, so two entries prove that complete and partial are cached
  // apart.
  EXPECT_EQ(e.lookup_caches.m_lookup_segment_path_context_bonus_cache.size(), 2u);

  // Confirmed segments take the place of the left text.
  PathContextFixture fy;
  TkxConfirmedSegment a, b;
  a.text = u"我们";
  b.text = u"今天";
  // With a previous text present 今天 is no longer split, so its triple does not count and 出发 keeps
  // only its pair bonus of 60.
  fy.e().confirmed.m_confirmed_segments = {a, b};
  place_path(fy.e(), complete, fy.path);
  EXPECT_EQ(segment_path_context_bonus(fy.e(), complete), 60 + 200);
}

TEST(EngineContextBonuses, PathContextIsWithheldFromLongDictionaryWordsAndConstructedSentences) {
  PathContextFixture fx;
  auto& e = fx.e();
  // This candidate carries a dictionary weight, unlike those made by rule_candidate, and that is
  // what the length check asks for.
  TkxCandidate weighted = fake_candidate(u"出发吧", 500);
  place_path(e, weighted, fx.path);
  fx.lookup(u"chufaba", 5);
  EXPECT_EQ(segment_path_context_bonus(e, weighted), 0);
  // One syllable below the threshold the same candidate gets the full 466 again.
  fx.lookup(u"chufaba", 4);
  EXPECT_EQ(segment_path_context_bonus(e, weighted), 466);
  // The comment makes it partial, so the check for long dictionary words does not apply even at
  // six syllables.
  TkxCandidate weighted_partial = fake_candidate(u"出发吧", 500, u"x");
  place_path(e, weighted_partial, fx.path);
  fx.lookup(u"chufaba", 6);
  EXPECT_GT(segment_path_context_bonus(e, weighted_partial), 0);

  // A five-character rule sentence of several segments is left alone.
  const TkxCandidate sentence = rule_candidate(u"出发吧朋友", 100);
  place_path(e, sentence, seg_path({u"出发", u"吧", u"朋友"}));
  EXPECT_EQ(segment_path_context_bonus(e, sentence), 0);
  // A single segment has no inner step to judge, so it gets 0 although the pair with 今天 is known.
  const TkxCandidate single = rule_candidate(u"出发", 100);
  place_path(e, single, u"出发");
  EXPECT_EQ(segment_path_context_bonus(e, single), 0);

  // The pair and the triple stay in the session, yet the result is 0, because the provider is
  // checked before anything else.
  fx.drop_provider();
  fx.lookup(u"chufaba", 3);
  const TkxCandidate complete = rule_candidate(u"出发吧", 100);
  EXPECT_EQ(segment_path_context_bonus(e, complete), 0);
}

}  // namespace
}  // namespace kx
