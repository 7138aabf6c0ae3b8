/*
 * Pins the score bonuses to exact numbers. A case records commits, choices or context through the
 * session memories, sets the left context, runs a fixture lookup and then asks for a bonus. The
 * commit serial serves as the clock: a record's age is the number of commits made after it.
 * Bonuses are cached for the current lookup, so a case that changes the memories or the serial
 * needs another lookup before the new amount shows. The fixture's provider stands for persistent
 * learning; its answers come from maps keyed by query, text or path, and it counts calls so that
 * caching can be checked too.
 */
#include "engine/core/kx_engine_session_bonuses.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::TkxScoringFixture;

// Advances the serial by n commits of texts nobody asks about.
void commit_others(TkxEngineState& e, int n) {
  // The current serial in the suffix makes these texts distinct, so they age earlier records
  // without raising the count of the text under test.
  for (int i = 0; i < n; ++i) record_session_text(e, u"其他" + int_to_text(e.session.m_session_commit_serial));
}

TEST(EngineSessionBonuses, LeftTextAndItemWeights) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  // The three contexts are filled from the weakest to the strongest source and none is cleared, so
  // each expectation proves that the newly set one overrides those before it.
  e.left_context.m_left_context = u"提交";
  EXPECT_EQ(bonus_left_text(e), u"提交");
  e.left_context.m_external_left_context = u"报告";
  EXPECT_EQ(bonus_left_text(e), u"报告");
  e.left_context.m_segment_left_context = u"确认";
  EXPECT_EQ(bonus_left_text(e), u"确认");
  // Position 9 shows that positions past the fifth keep the last weight instead of reading beyond
  // the table.
  EXPECT_EQ((std::vector<std::int32_t>{left_item_weight(0), left_item_weight(1), left_item_weight(2),
                                       left_item_weight(3), left_item_weight(4), left_item_weight(9)}),
            (std::vector<std::int32_t>{100, 88, 72, 58, 42, 42}));
  EXPECT_EQ(soft_combine(0, 90, 620), 90);
  EXPECT_EQ(soft_combine(90, 0, 620), 90);
  // The larger value gains a third of the smaller in either order: 300 + 90 / 3 = 330. With two
  // values of 600 the sum would be 800, so the cap of 620 applies.
  EXPECT_EQ(soft_combine(90, 300, 620), 330);
  EXPECT_EQ(soft_combine(300, 90, 620), 330);
  EXPECT_EQ(soft_combine(600, 600, 620), 620);
}

TEST(EngineSessionBonuses, SessionTextTiersAndCaps) {
  struct Case {
    std::u16string text;
    int count, distance;
    std::int32_t bonus;
  } cases[] = {
      {u"你好", 1, 0, 310}, {u"你好", 1, 2, 220}, {u"你好", 1, 5, 140}, {u"你好", 1, 7, 70},
      {u"你好", 2, 2, 426}, {u"你好", 3, 3, 552}, {u"你好", 3, 4, 472}, {u"你好", 3, 0, 640},  // 738 capped
      {u"!", 3, 2, 200},    {u"!", 1, 0, 114},    {u"!", 5, 0, 220},                           // 330 capped
      {u"好", 3, 0, 0},  // a single CJK character is never counted
  };
  for (const Case& c : cases) {
    // Counts and the serial live in the engine, so a fixture shared between rows would change
    // their distances.
    TkxScoringFixture fx;
    auto& e = fx.e();
    for (int i = 0; i < c.count; ++i) record_session_text(e, c.text);
    // The last record is stamped with the serial of its own commit, so these further commits set
    // the distance to exactly c.distance.
    commit_others(e, c.distance);
    // The leading space checks that the text is trimmed before it is looked up; the cache check
    // below expects the trimmed key.
    EXPECT_EQ(session_text_bonus(e, u" " + c.text), c.bonus) << u8(c.text) << " c=" << c.count << " d=" << c.distance;
    // Only texts of two or more characters are cached.
    EXPECT_EQ(e.lookup_caches.m_lookup_session_bonus_cache.count(c.text), c.text.size() >= 2 ? 1u : 0u) << u8(c.text);
  }
}

TEST(EngineSessionBonuses, QueryChoiceTiersFadeWithCommits) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  // A choice recorded at serial 0 is stamped 1, which lies ahead of the serial and counts as
  // having no distance. One commit first makes stamp and serial both 1, so the distance is 0.
  commit_others(e, 1);
  record_session_query_choice(e, u"nihao", u"你好");
  record_session_query_choice(e, u"nihao", u"A");
  fx.lookup(u"nihao", 2);
  EXPECT_EQ(query_choice_bonus(e, u"你好"), 980);  // 56 + 900 + 40 capped
  EXPECT_EQ(query_choice_bonus(e, u"A"), 176);     // 34 + 300 + 10 capped
  commit_others(e, 1);
  EXPECT_EQ(query_choice_bonus(e, u"你好"), 980) << "cached for the lookup";
  // A new lookup drops the cached amounts, so the choice is now seen at distance 1 and falls from
  // 980 to 276.
  fx.lookup(u"nihao", 2);
  EXPECT_EQ(query_choice_bonus(e, u"你好"), 276);
  EXPECT_EQ(query_choice_bonus(e, u"A"), 104);
  // These two records join the first one, giving a count of 3, and the stamp moves to serial 2.
  // The two commits that follow put the choice at distance 2, and the terms add up to 392.
  record_session_query_choice(e, u"nihao", u"你好");
  record_session_query_choice(e, u"nihao", u"你好");
  commit_others(e, 2);
  fx.lookup(u"nihao", 2);
  EXPECT_EQ(query_choice_bonus(e, u"你好"), 56 * 3 + 96 + 40 + 56 + 32);
}

TEST(EngineSessionBonuses, QueryChoiceFallsBackToTheProviderAndHonoursItsVetoes) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  // The session holds no choice for this query, so the provider's 150 comes through unchanged.
  fx.provider->m_query_choice_bonus[u"nihao|你好"] = 150;
  fx.lookup(u"nihao", 2);
  EXPECT_EQ(query_choice_bonus(e, u"你好"), 150);

  // A low-evidence place alias gets nothing, whatever the session knows.
  commit_others(e, 1);
  record_session_query_choice(e, u"nihao", u"泥濠");
  fx.provider->m_admin_aliases.insert(u"nihao|泥濠");
  fx.lookup(u"nihao", 2);
  EXPECT_EQ(query_choice_bonus(e, u"泥濠"), 0);

  // Without a provider and without a session record the answer is 0, not a failure.
  TkxScoringFixture fy;
  fy.drop_provider();
  fy.lookup(u"nihao", 2);
  EXPECT_EQ(query_choice_bonus(fy.e(), u"你好"), 0);
}

TEST(EngineSessionBonuses, AWeakExactTextWithAStrongRivalLosesItsChoiceUnlessItIsTheLatest) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  fx.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900), fake_candidate(u"拟好", 50)};
  commit_others(e, 1);
  record_session_query_choice(e, u"nihao", u"拟好");
  fx.lookup(u"nihao", 2);
  EXPECT_FALSE(weak_exact_text_has_strong_rival(e, u"你好"));
  EXPECT_TRUE(weak_exact_text_has_strong_rival(e, u"拟好"));
  EXPECT_EQ(query_choice_bonus(e, u"拟好"), 980);  // the latest choice keeps it
  // This makes 你好 the latest text of the query. 拟好 keeps its count and stamp but loses the
  // exemption, so the veto now applies to it.
  record_session_query_choice(e, u"nihao", u"你好");
  fx.lookup(u"nihao", 2);
  EXPECT_EQ(query_choice_bonus(e, u"拟好"), 0);
  EXPECT_GT(query_choice_bonus(e, u"你好"), 0);
  // The exact list is asked once and kept in the engine-wide lookup cache.
  EXPECT_EQ(fx.provider->m_exact_queries.size(), 1u);
  // A one-syllable key never applies the veto.
  fx.lookup(u"nihao", 1);
  EXPECT_GT(query_choice_bonus(e, u"拟好"), 0);

  // The vetoed rows have an own score of at most 80 and a rival at least 700 ahead: 780 - 80 = 700
  // is enough, 749 - 50 = 699 is not. An own score of 81 escapes even against 900.
  struct Rival {
    std::int32_t own, rival;
    bool vetoed;
  } rivals[] = {{80, 780, true}, {81, 900, false}, {50, 749, false}, {0, 700, true}, {10, 259, false}};
  for (const Rival& r : rivals) {
    TkxScoringFixture fz;
    // The third entry scores 5000 but is one character long. The rows that expect no veto would
    // fail if an entry of another length counted as a rival.
    fz.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", r.rival), fake_candidate(u"拟好", r.own),
                                      fake_candidate(u"你", 5000)};
    fz.lookup(u"nihao", 2);
    EXPECT_EQ(weak_exact_text_has_strong_rival(fz.e(), u"拟好"), r.vetoed) << r.own << " vs " << r.rival;
  }
}

TEST(EngineSessionBonuses, QueryPathChoiceAndPenaltyTiers) {
  const std::u16string path = seg_path({u"你", u"好"});
  struct Case {
    int count, distance;  // distance -1: recorded before any commit
    std::int32_t choice, penalty;
  } cases[] = {
      {1, 0, 328, 252}, {2, 1, 396, 304}, {4, 5, 500, 372}, {1, 7, 160, 120}, {10, 0, 760, 520}, {1, -1, 160, 120},
  };
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    // Skipped for distance -1: the record is then stamped 1 while the serial is still 0, so it has
    // no distance and gets the same amounts as the row at distance 7.
    if (c.distance >= 0) commit_others(e, 1);
    for (int i = 0; i < c.count; ++i) {
      // Choice and penalty are recorded side by side with the same count and age, so the two
      // columns differ only by their own tiers and one memory cannot leak into the other
      // unnoticed.
      record_session_query_path_choice(e, u"nihao", path);
      record_session_query_path_penalty(e, u"nihao", path);
    }
    commit_others(e, std::max(c.distance, 0));
    fx.lookup(u"nihao", 2);
    // The mixed-case query here and the leading space in the next call check that both are
    // normalised before the key is built.
    EXPECT_EQ(session_query_path_choice_bonus(e, u"NiHao", path), c.choice) << c.count << "/" << c.distance;
    EXPECT_EQ(session_query_path_penalty(e, u"nihao", u" " + path), c.penalty) << c.count << "/" << c.distance;
    EXPECT_EQ(session_query_path_choice_bonus(e, u"nihao", seg_path({u"拟", u"好"})), 0);
    // A text without a segment separator is a path of one segment, for which no key is built, so
    // the bonus is 0.
    EXPECT_EQ(session_query_path_choice_bonus(e, u"nihao", u"你好"), 0);
  }
}

TEST(EngineSessionBonuses, PrefixPathBonusesCountLongerChoicesOfTheSameQuery) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  commit_others(e, 1);
  const std::u16string whole = seg_path({u"我", u"爱", u"你"});
  record_session_query_path_choice(e, u"woaini", whole);
  record_session_query_path_penalty(e, u"woaini", whole);
  fx.lookup(u"woaini", 3);
  // The remembered path counts for its own prefix and also for itself, at a lower amount (134
  // against 146). A different split of the same text, a shorter query and a single segment get
  // nothing.
  struct Case {
    std::u16string query, path;
    std::int32_t choice, penalty;
  } cases[] = {
      {u"woaini", seg_path({u"我", u"爱"}), 146, 102},
      {u"WoAiNi", whole, 134, 94},
      {u"woaini", seg_path({u"我", u"爱你"}), 0, 0},
      {u"woai", seg_path({u"我", u"爱"}), 0, 0},
      {u"woaini", u"我", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_query_path_prefix_choice_bonus(e, c.query, c.path), c.choice) << u8(c.query) << u8(c.path);
    EXPECT_EQ(session_query_path_prefix_penalty(e, c.query, c.path), c.penalty) << u8(c.query) << u8(c.path);
  }
}

TEST(EngineSessionBonuses, RankedPathBonusRewardsContinuingAnEarlierTopPath) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  record_session_ranked_query_path(e, u"nihao", seg_path({u"你", u"好"}), 400);
  record_session_ranked_query_path(e, u"nihaoma", seg_path({u"你", u"好", u"马"}), 400);
  fx.lookup(u"nihao", 2);
  EXPECT_EQ(session_ranked_path_bonus(e, seg_path({u"你", u"好"})), 208);
  EXPECT_EQ(session_ranked_path_bonus(e, u"你好"), 0);
  // The key nihaom continues the remembered nihao, and the path continues its top path 你, 好, so
  // the new last segment 吗 is rewarded. A path that starts with 拟 breaks the match at its first
  // segment.
  fx.lookup(u"nihaom", 3);
  EXPECT_EQ(session_ranked_path_bonus(e, seg_path({u"你", u"好", u"吗"})), 254);
  EXPECT_EQ(session_ranked_path_bonus(e, seg_path({u"拟", u"好", u"吗"})), 0);
  // A longer remembered key ("nihaoma") does not count for a shorter one.
  fx.lookup(u"nihaom", 3);
  EXPECT_EQ(session_ranked_path_bonus(e, seg_path({u"你", u"好", u"马"})), 168 + 36 + 50);
}

TEST(EngineSessionBonuses, LearnedPathPrefixBonusAsksForProperPrefixesUnderOtherKeys) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  const std::u16string head = seg_path({u"我", u"爱"});
  const std::u16string whole = seg_path({u"我", u"爱", u"你"});
  // Links the head to the key it was learned under. The bonus for the longer path finds the
  // provider's answers for woai through this link, here 300 - 100 = 200.
  remember_path_query_prefix(e, head, u"woai");
  fx.provider->m_path_bonus[u"woai|" + head] = 300;
  fx.provider->m_path_penalty[u"woai|" + head] = 100;
  fx.lookup(u"woaini", 3);
  EXPECT_EQ(learned_path_prefix_bonus(e, whole), 200);
  EXPECT_EQ(learned_path_prefix_bonus(e, head), 0);  // no proper prefix of two segments

  // Both answers exceed their limits and are capped separately before the subtraction, so equal
  // raw values still leave 420 - 260 = 160.
  fx.provider->m_path_bonus[u"woai|" + head] = 1000;
  fx.provider->m_path_penalty[u"woai|" + head] = 1000;
  fx.lookup(u"woaini", 3);
  EXPECT_EQ(learned_path_prefix_bonus(e, whole), 420 - 260);

  // A prefix learned under the current key itself is not counted.
  fx.lookup(u"woai", 2);
  EXPECT_EQ(learned_path_prefix_bonus(e, whole), 0);
}

TEST(EngineSessionBonuses, ContextQueryChoiceWeighsEachLeftItemByPosition) {
  // The left text 一二三四五 gives the items 一二三四五, 二三四五, 三四五, 四五 and 五, at positions 0 to 4. One
  // record is worth 118 + 150 = 268 before weighting, so the five items bring 268, 235, 192, 155
  // and 112. Combined in turn, each adding a third to the running total, they give 346, 410, 461
  // and finally 498.
  struct Case {
    std::u16string recorded_left, text;
    int repeats;
    std::int32_t provider_bonus;  // for the item 四五
    std::int32_t bonus;
  } cases[] = {
      {u"五", u"天气", 1, 0, 112},                                    // (118 + 150) x 42%
      {u"四五", u"天气", 1, 0, 192},                                  // 155 (+) 112
      {u"一二三四五", u"天气", 1, 0, 498},                            // five items, 100/88/72/58/42 percent
      {u"一二三四五", u"天气", 10, 0, 720}, {u"五", u"A", 1, 0, 79},  // one character: (40 + 150) x 42%
      {u"", u"天气", 0, 300, 174},          {u"四五", u"天气", 1, 300, 320},
  };
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    commit_others(e, 1);
    for (int i = 0; i < c.repeats; ++i) record_session_context_query_choice(e, c.recorded_left, u"tianqi", c.text);
    // The provider answers for the item 四五 alone, which stands at position 3, so 300 x 58% = 174
    // when the session knows nothing.
    if (c.provider_bonus) fx.provider->m_context_query_bonus[u"四五|tianqi|" + c.text] = c.provider_bonus;
    e.left_context.m_external_left_context = u"一二三四五";
    fx.lookup(u"tianqi", 2);
    EXPECT_EQ(context_query_choice_bonus(e, c.text), c.bonus) << u8(c.recorded_left) << " x" << c.repeats;
  }
}

TEST(EngineSessionBonuses, ContextQueryLatestChoiceNeedsTheChoiceStillRemembered) {
  // At full weight the two-syllable amount is 228, as the single-item case further down shows; 五
  // at position 4 gets 42% of it, 95. With all five items the combined value would pass 320 and
  // stays there.
  struct Case {
    std::u16string recorded_left, text;
    std::int32_t syllables;
    std::int32_t bonus;
  } cases[] = {
      {u"五", u"天气", 2, 95}, {u"五", u"天气", 3, 109},         {u"五", u"天气", 4, 95},
      {u"五", u"A", 2, 38},    {u"一二三四五", u"天气", 2, 320},
  };
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    // No commit comes before this record, so its stamp is ahead of the serial, yet the rows still
    // expect a bonus.
    record_session_context_query_choice(e, c.recorded_left, u"tianqi", c.text);
    e.left_context.m_external_left_context = u"一二三四五";
    fx.lookup(u"tianqi", c.syllables);
    EXPECT_EQ(context_query_latest_choice_bonus(e, c.text), c.bonus) << u8(c.recorded_left) << " n=" << c.syllables;
  }

  TkxScoringFixture fx;
  auto& e = fx.e();
  record_session_context_query_choice(e, u"五", u"tianqi", u"天气");
  // Replaces the latest text of the pair. 天气 is still a counted choice, which shows that being
  // remembered is not enough for this bonus.
  record_session_context_query_choice(e, u"五", u"tianqi", u"添企");
  e.left_context.m_external_left_context = u"五";
  fx.lookup(u"tianqi", 2);
  EXPECT_EQ(context_query_latest_choice_bonus(e, u"天气"), 0);
  EXPECT_EQ(context_query_latest_choice_bonus(e, u"添企"), 228);
  // Only the stamps are cleared and the latest text stays in its map, so the 0 below shows that
  // the text alone is not enough either.
  e.session.m_session_context_query_choice_last_seen.clear();  // as if evicted
  fx.lookup(u"tianqi", 2);
  EXPECT_EQ(context_query_latest_choice_bonus(e, u"添企"), 0);
}

TEST(EngineSessionBonuses, PhraseContextFollowsTheLastCommits) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  // With an empty output chain even left items are not consulted.
  add_phrase_context(e, u"出发" + std::u16string(1, kx_sep_text) + u"吧", 1);
  e.left_context.m_external_left_context = u"出发";
  EXPECT_EQ(phrase_context_bonus(e, u"吧"), 0);

  TkxScoringFixture fy;
  auto& f = fy.e();
  // Set by hand because recording output phrases does not advance the serial; the later steps move
  // it to choose the distance.
  f.session.m_session_commit_serial = 10;
  // The chain ends with 今天 and 出发 as the last two outputs, and 吧 followed exactly these two
  // before. Both the triple and the pair therefore match when 吧 is asked for.
  for (const std::u16string t : {u"今天", u"出发", u"吧", u"今天", u"出发"}) record_output_phrase_context(f, t);
  fy.lookup(u"ba", 1);
  EXPECT_EQ(phrase_context_bonus(f, u"吧"), 150 + 60 + 220 + 80);
  // The left item 出发 matches the pair memory by itself for 120 + 160 = 280. As the smaller value
  // it adds only a third, 93, to the 510 from the output chain.
  f.left_context.m_external_left_context = u"出发";
  fy.lookup(u"ba", 1);
  EXPECT_EQ(phrase_context_bonus(f, u"吧"), 510 + 280 / 3);
  // Without the triple only the pair counts.
  f.left_context.m_external_left_context.clear();
  // The triple is looked up with this previous output, so changing it breaks that match while the
  // pair 出发, 吧 still holds.
  f.session.m_prev_output_commit_text = u"昨天";
  fy.lookup(u"ba", 1);
  EXPECT_EQ(phrase_context_bonus(f, u"吧"), 120 + 160);
  // The records carry stamp 10, so serials 13, 14 and 17 mean distances 3, 4 and 7. The recency
  // part fades from 160 to 92, 44 and 0, while the 120 for the count stays.
  f.session.m_session_commit_serial = 13;
  fy.lookup(u"ba", 1);
  EXPECT_EQ(phrase_context_bonus(f, u"吧"), 120 + 92);
  f.session.m_session_commit_serial = 14;
  fy.lookup(u"ba", 1);
  EXPECT_EQ(phrase_context_bonus(f, u"吧"), 120 + 44);
  f.session.m_session_commit_serial = 17;
  fy.lookup(u"ba", 1);
  EXPECT_EQ(phrase_context_bonus(f, u"吧"), 120);
}

TEST(EngineSessionBonuses, TextContextCombinesMemoryAndProviderAnswersPerLeftText) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  // Each call counts the text for both items of the left text, 今天 and 天, so both reach a count of
  // 2. They give 160 and 88% of it, 140, and combine to 160 + 140 / 3 = 206.
  record_context_pair(e, u"今天", u"天气");
  record_context_pair(e, u"今天", u"天气");
  e.left_context.m_external_left_context = u"今天";
  fx.lookup(u"tianqi", 2);
  fx.provider->m_context_bonus[u"今天|天气"] = 300;
  EXPECT_EQ(text_context_bonus(e, u"天气"), 300 + 206 / 2);  // memory 160 (+) 140 = 206
  EXPECT_EQ(text_context_bonus(e, u" 天气"), 0) << "the text is taken as it is";
  EXPECT_EQ(e.lookup_caches.m_context_db_bonus_cache_key, u"今天");
  // Two texts were asked for two left items each. The untrimmed text is a different text to the
  // provider and costs its own two calls.
  EXPECT_EQ(fx.provider->count_calls("get_context_bonus"), 4u);
  fx.lookup(u"tianqi", 2);
  EXPECT_EQ(text_context_bonus(e, u"天气"), 403);
  EXPECT_EQ(fx.provider->count_calls("get_context_bonus"), 4u) << "answers kept for the same left text";
  e.left_context.m_external_left_context = u"昨天";
  fx.lookup(u"tianqi", 2);
  // The provider has no answer for this left text, and the memory's 140 then counts in full rather
  // than by half as above.
  EXPECT_EQ(text_context_bonus(e, u"天气"), 0 + 140);  // only the item 天 remembers it
  EXPECT_EQ(fx.provider->count_calls("get_context_bonus"), 6u);

  // An answer far above the limit shows that the final result is capped at 620 as well.
  fx.provider->m_context_bonus[u"今天|晴朗"] = 5000;
  e.left_context.m_external_left_context = u"今天";
  fx.lookup(u"qinglang", 2);
  EXPECT_EQ(text_context_bonus(e, u"晴朗"), 620);
}

}  // namespace
}  // namespace kx
