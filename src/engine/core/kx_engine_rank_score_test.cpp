/*
 * Checks how coverage of the key, context, session texts and path evidence turn into the rank
 * score, the layer, the confidence rank and the path confidence. A typical test runs a lookup on a
 * scoring fixture, plants evidence straight into the per-lookup caches, and compares the result
 * with a worked sum. The order matters: provider rows and session texts go in before the lookup,
 * placed paths and cache entries after it. The cache keys are built by hand, so they must stay
 * equal to the keys the engine reads.
 */
#include "engine/core/kx_engine_rank_score.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_placed_paths.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::TkxScoringFixture;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

using testing::place_path;

// Gives the candidate a two-segment path with the given confidence.
void set_confidence(TkxEngineState& e, const TkxCandidate& c, std::int32_t confidence) {
  // A one-character text gets the tail x, because a path of a single segment has confidence 0: 我爱
  // is split into 我 and 爱, 我 into 我 and x.
  const std::u16string tail = c.text.size() > 1 ? c.text.substr(1) : u"x";
  const std::u16string path = seg_path({c.text.substr(0, 1), tail});
  place_path(e, c, path);
  // The value is planted under the candidate's map key joined to its path, so that
  // candidate_path_confidence finds it instead of working it out. Another comment or path makes
  // another key, and the planted number would not be read.
  e.lookup_caches
      .m_lookup_candidate_path_confidence_cache[segment_path_map_key(c.text, c.comment) + kx_sep_text + path] =
      confidence;
}

TEST(EngineRankScore, Layers) {
  // Lower layers cover the key better, and a comment, the part of the key left over, costs places:
  // 一二三 is in layer 1 when plain and in layer 3 with si left, 一 goes from 6 to 7.
  struct Case {
    std::int32_t syllables;
    TkxCandidate candidate;
    std::int32_t layer;
  } cases[] = {
      {4, fake_candidate(u"一二三四", 1), 0},
      {4, fake_candidate(u"一二三", 1), 1},
      {4, fake_candidate(u"一二", 1), 2},
      {4, fake_candidate(u"一二三四五", 1), 5},
      {4, fake_candidate(u"一", 1), 6},
      {4, fake_candidate(u"", 1), 8},
      {4, fake_candidate(u"一二三", 1, u"si"), 3},
      {4, fake_candidate(u"一二", 1, u"sansi"), 4},
      {4, fake_candidate(u"一", 1, u"ersansi"), 7},
      {4, fake_candidate(u"", 1, u"x"), 9},
      {2, fake_candidate(u"一", 1), 0},
      {2, fake_candidate(u"一", 1, u"er"), 0},
  };
  // The key text is the same for each row; the count handed to lookup is what differs, so the last
  // two rows get layer 0 from the count of 2 alone.
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    fx.lookup(u"yiersansi", c.syllables);
    EXPECT_EQ(candidate_layer(fx.e(), c.candidate), c.layer) << u8(c.candidate.text) << "/" << u8(c.candidate.comment);
  }
}

TEST(EngineRankScore, CoverageShapesTheRankScore) {
  struct Case {
    std::u16string key;
    std::int32_t syllables;
    TkxCandidate candidate;
    std::int32_t delta;  // rank score minus the candidate's score
  } cases[] = {
      // n = 3: a plain rule rendering of the whole key: +72 +520 -120 and -120 of its shape.
      {u"woaini", 3, rule_candidate(u"我爱你", 1000), 72 + 520 - 120 - 120},
      {u"woaini", 3, rule_candidate(u"我爱", 1000, u"ni"), 340 - 260 - 54 - 60},
      {u"woaini", 3, rule_candidate(u"我爱", 1000), 260 - 120 - 160 - 120},
      {u"woaini", 3, rule_candidate(u"我", 1000), -620 - 120 - 160},
      {u"woaini", 3, rule_candidate(u"我", 1000, u"aini"), -760 - 260 - 126 - 60},
      {u"woaini", 3, with_source(rule_candidate(u"我爱你", 1000), cs_user), 592 + 1000},
      {u"yiersansi", 4, fake_candidate(u"一二三四", 1000), 616 + 80 + 176 - 120},
      {u"yiersansi", 4, fake_candidate(u"一二三四五", 1000), -120 + 80 - 120},
      {u"yiersansi", 4, fake_candidate(u"一二", 1000), -440 - 120},
      {u"yiersansiwu", 5, fake_candidate(u"一二", 1000, u"sansiwu"), -320 - 260 - 72 - 60},
      // n = 1: longer texts sink by 180 per extra character.
      {u"hao", 1, rule_candidate(u"好好好", 1000), -360 - 120},
      {u"hao", 1, fake_candidate(u"好", 1000), 140},
  };
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    fx.lookup(c.key, c.syllables);
    // Taking off the candidate's own score leaves the sum of the adjustments: 我爱 with ni left
    // gives 340 - 260 - 54 - 60 = -34, so 1000 ranks as 966.
    EXPECT_EQ(candidate_rank_score(fx.e(), c.candidate) - c.candidate.score, c.delta)
        << u8(c.key) << " " << u8(c.candidate.text) << "/" << u8(c.candidate.comment);
  }
}

TEST(EngineRankScore, ASingleCharacterOfAOneSyllableKeyKeepsOnlyStrongEvidence) {
  struct Case {
    // Both limits are all or nothing: a context of 159 adds 0 but 160 adds the whole 160, and path
    // context does the same at 200.
    std::int32_t context, path_context;
    std::int32_t delta;
  } cases[] = {{159, 0, 0}, {160, 0, 160}, {0, 199, 0}, {0, 200, 200}};
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    fx.lookup(u"hao", 1);
    const TkxCandidate cand = rule_candidate(u"好", 500);
    // This also places a path, which begin() below needs to find in the path map; the confidence
    // of 0 keeps path confidence out of the sum.
    set_confidence(e, cand, 0);
    e.lookup_caches.m_lookup_context_bonus_cache[cand.text] = c.context;
    e.lookup_caches
        .m_lookup_segment_path_context_bonus_cache[e.segment_paths.m_current_segment_path_map.begin()->second] =
        c.path_context;
    EXPECT_EQ(candidate_rank_score(e, cand) - cand.score, c.delta) << c.context << "/" << c.path_context;
  }
  // The session bonus of a one-character text needs 200.
  for (const auto& [commits, delta] : {std::pair{1, 0}, std::pair{3, 200}}) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    for (int i = 0; i < commits; ++i) record_session_text(e, u"!");
    // Two later commits of another text make ! an older session text, so the bonus measured here
    // comes from how often it was committed.
    record_session_text(e, u"其他");
    record_session_text(e, u"其他");
    fx.lookup(u"hao", 1);
    const TkxCandidate cand = rule_candidate(u"!", 500);
    EXPECT_EQ(candidate_rank_score(e, cand) - cand.score, delta) << commits;
  }
}

TEST(EngineRankScore, ARepairedKeyCountsAQuarterOfTheContext) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  fx.lookup(u"nihao", 2);
  const TkxCandidate cand = fake_candidate(u"你好", 500);
  e.lookup_caches.m_lookup_context_bonus_cache[cand.text] = 400;
  EXPECT_EQ(candidate_rank_score(e, cand), 500 + 400 + 140 - 120);
  // A non-empty original spelling marks the key as repaired. No lookup runs in between, so the
  // same cached 400 is read, but only 400 / 4 = 100 is added and the score falls from 920 to 620.
  e.last_lookup.m_last_lookup_normalized_from = u"nihoa";
  EXPECT_EQ(candidate_rank_score(e, cand), 500 + 100 + 140 - 120);
}

TEST(EngineRankScore, ConfidenceRanks) {
  struct Case {
    TkxCandidate candidate;
    // For the complete rule candidate the two columns work together: context 320 lifts it from 5
    // to 4, confidence 420 to 3, 1279 to 2 and 1280 to 1. Without the context, 1280 stops at 2.
    std::int32_t confidence, context;
    std::int32_t rank;
  } cases[] = {
      {rule_candidate(u"我爱", 1, u"ni"), 719, 0, 6},
      {rule_candidate(u"我爱", 1, u"ni"), 720, 900, 5},  // a partial never ranks above 5
      {rule_candidate(u"我", 1, u"aini"), 5000, 0, 8},
      {with_source(rule_candidate(u"我爱你", 1), cs_user), 0, 0, 0},
      {fake_candidate(u"我爱你", 1), 0, 0, 0},
      {fake_candidate(u"爱你", 1), 0, 0, 1},
      {fake_candidate(u"我", 1), 0, 0, 2},
      {fake_candidate(u"我", 1), 880, 320, 0},
      {rule_candidate(u"我爱你", 1), 0, 0, 5},
      {rule_candidate(u"我爱你", 1), 0, 320, 4},
      {rule_candidate(u"我爱你", 1), 420, 320, 3},
      {rule_candidate(u"我爱你", 1), 1279, 320, 2},
      {rule_candidate(u"我爱你", 1), 1280, 320, 1},
      {rule_candidate(u"我爱你", 1), 1280, 0, 2},
      {rule_candidate(u"我", 1), 0, 900, 7},
      {with_source(rule_candidate(u"我爱你", 1), cs_quick_input), 0, 0, 7},
  };
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    fx.lookup(u"woaini", 3);
    set_confidence(e, c.candidate, c.confidence);
    e.lookup_caches.m_lookup_context_bonus_cache[c.candidate.text] = c.context;
    EXPECT_EQ(candidate_confidence_rank(e, c.candidate), c.rank)
        << u8(c.candidate.text) << "/" << u8(c.candidate.comment) << " conf=" << c.confidence;
  }

  TkxScoringFixture fx;
  auto& e = fx.e();
  fx.lookup(u"woaini", 3);
  // The same candidate ranks 5 in the table when it has no evidence; equalling the runtime pattern
  // text is enough to lift it to 3.
  e.long_search.m_runtime_common_pattern_text = u"我爱你";
  EXPECT_EQ(candidate_confidence_rank(e, rule_candidate(u"我爱你", 1)), 3);
}

TEST(EngineRankScore, PathConfidenceScalesTheEvidence) {
  struct Case {
    TkxCandidate candidate;
    std::int32_t syllables;
    // A partial candidate keeps three fifths of its evidence: 1000 becomes 600 and 300 becomes
    // 180. With three syllables a further 88 or 30 comes on top, with two syllables nothing.
    std::int32_t path_context, preference;
    std::int32_t confidence;
  } cases[] = {
      {rule_candidate(u"我爱你", 1), 3, 1000, 0, 1000},
      {rule_candidate(u"我爱你", 1), 3, 100, -900, 0},  // negative evidence counts as none
      {fake_candidate(u"我爱你", 1), 5, 0, 2000, 195},  // 260 x 3/4; no path context for it
      {rule_candidate(u"我爱", 1, u"ni"), 3, 1000, 0, 600 + 88},
      {rule_candidate(u"我爱", 1, u"ni"), 3, 300, 0, 180 + 30},
      {rule_candidate(u"我爱", 1, u"ni"), 2, 300, 0, 180},
  };
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    auto& e = fx.e();
    fx.lookup(u"woaini", c.syllables);
    const std::u16string path = seg_path({u"我", c.candidate.text.substr(1)});
    place_path(e, c.candidate, path);
    // The path context of a partial candidate is cached under its path with a P and a separator in
    // front, that of a complete one under the bare path. The preference cache uses the bare path
    // for both.
    const std::u16string context_key =
        c.candidate.comment.empty() ? path : u"P" + std::u16string(1, kx_sep_text) + path;
    e.lookup_caches.m_lookup_segment_path_context_bonus_cache[context_key] = c.path_context;
    e.lookup_caches.m_lookup_segment_path_preference_cache[path] = c.preference;
    EXPECT_EQ(candidate_path_confidence(e, c.candidate), c.confidence) << u8(c.candidate.text) << " n=" << c.syllables;
  }

  TkxScoringFixture fx;
  auto& e = fx.e();
  fx.lookup(u"woaini", 3);
  const TkxCandidate one = rule_candidate(u"我爱你", 1);
  // The whole text as one segment shows no split to be confident about, so the result is 0.
  place_path(e, one, u"我爱你");
  EXPECT_EQ(candidate_path_confidence(e, one), 0);
  const TkxCandidate sentence = rule_candidate(u"我爱你中国", 1);
  // Five characters against three syllables also give 0, even with the path context of 5000
  // planted below.
  place_path(e, sentence, seg_path({u"我爱你", u"中国"}));
  e.lookup_caches.m_lookup_segment_path_context_bonus_cache[seg_path({u"我爱你", u"中国"})] = 5000;
  EXPECT_EQ(candidate_path_confidence(e, sentence), 0);

  for (const auto& [confidence, level] :
       {std::pair{419, 0}, std::pair{420, 1}, std::pair{879, 1}, std::pair{880, 2}, std::pair{5000, 2}}) {
    // Text, comment and path stay the same in each round, so one cache entry is overwritten and
    // only the planted number moves the level.
    const TkxCandidate c = rule_candidate(u"我爱你", confidence);
    set_confidence(e, c, confidence);
    EXPECT_EQ(path_confidence_level(e, c), level) << confidence;
  }
}

TEST(EngineRankScore, PathConfidenceShapesTheAdjustment) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  fx.lookup(u"woaini", 3);
  const TkxCandidate complete = rule_candidate(u"我爱你", 1);
  set_confidence(e, complete, 1280);
  // Confidence gives back 72 + 32 = 104 of the 120 that a complete rule candidate loses for its
  // shape, which leaves -16.
  EXPECT_EQ(candidate_shape_adjustment(e, complete), -120 + 72 + 32);
  const TkxCandidate partial = rule_candidate(u"我爱", 1, u"ni");
  set_confidence(e, partial, 500);
  EXPECT_EQ(candidate_shape_adjustment(e, partial), -54 - 60 + 24 + 27);
  set_confidence(e, partial, 5000);
  // Confidence is cached per lookup, so a value planted before this call cannot be relied on after
  // it and is planted again.
  fx.lookup(u"woaini", 3);
  set_confidence(e, partial, 5000);
  // The partial's loss of 114 is more than made up: confidence 500 gave back 51, for -63, while
  // 5000 gives back 140, for +26.
  EXPECT_EQ(candidate_shape_adjustment(e, partial), -54 - 60 + 56 + 84);
}

// The key woaini reads wo|ai|ni; the candidate 我爱你 takes 我 for wo and
// 爱你 for aini.
struct WeaknessFixture : TkxScoringFixture {
  WeaknessFixture(std::int32_t wo_gap, std::int32_t aini_gap) {
    // 窝 has a comment and 我们 is too long, so neither may count as the best word for wo although
    // both score above 我. That leaves 卧, and the gap is exactly wo_gap.
    provider->m_lookup[u"wo"] = {fake_candidate(u"窝", 5000, u"x"), fake_candidate(u"我们", 9000),
                                 fake_candidate(u"卧", 1000 + wo_gap), fake_candidate(u"我", 1000)};
    provider->m_lookup[u"aini"] = {fake_candidate(u"爱你", 2000), fake_candidate(u"哀妮", 2000 + aini_gap)};
    lookup(u"woaini", 3);
    place_path(e(), candidate, seg_path({u"我", u"爱你"}));
  }
  // Members are initialised before the constructor body runs, so place_path above can already use
  // the candidate.
  TkxCandidate candidate = rule_candidate(u"我爱你", 10000);
};

TEST(EngineRankScore, SegmentWeaknessPenaltyGrowsWithTheGap) {
  {
    WeaknessFixture fx(0, 0);
    ASSERT_EQ(split_query_syllables(fx.e(), u"woaini", false).size(), 3u);
  }
  struct Case {
    std::int32_t wo_gap, aini_gap;
    // The rows fit 20000 + 120 x gap from a gap of 240 on, held at 220000: 240 gives 48800, 1666
    // gives 219920, and 1667 would give 220040. Weak segments add up, and a negative gap costs
    // nothing because the used word is then the best one.
    std::int64_t penalty;
  } cases[] = {
      {239, 0, 0},       {240, 0, 48800},           {1666, 0, 219920}, {1667, 0, 220000},
      {9000, 0, 220000}, {240, 300, 48800 + 56000}, {0, -500, 0},
  };
  for (const Case& c : cases) {
    WeaknessFixture fx(c.wo_gap, c.aini_gap);
    EXPECT_EQ(segment_weakness_penalty(fx.e(), fx.candidate), c.penalty) << c.wo_gap << "/" << c.aini_gap;
  }

  WeaknessFixture fx(1667, 0);
  const std::int32_t plain = candidate_rank_score(fx.e(), fx.candidate);
  WeaknessFixture fy(0, 0);
  // The two fixtures differ only in the gap for wo, so the whole penalty shows up as the
  // difference of the rank scores.
  EXPECT_EQ(candidate_rank_score(fy.e(), fy.candidate) - plain, 220000);
  // A partial candidate and a key past twelve syllables are not judged.
  EXPECT_EQ(segment_weakness_penalty(fx.e(), rule_candidate(u"我爱你", 1, u"x")), 0);
  // Only the count is changed, not the key, so the count alone switches off a penalty that was
  // 220000.
  fx.e().last_lookup.m_last_lookup_syllable_count = 13;
  EXPECT_EQ(segment_weakness_penalty(fx.e(), fx.candidate), 0);
}

TEST(EngineRankScore, BestSpanEntriesLookOnlyAtTheFirstTwelveSameLengthCompleteEntries) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  TkxCandidateList list;
  // Entries of the wrong length still use up places: these eleven and 我 make twelve, so the 900 of
  // 卧 is out of reach and 300 wins.
  for (int i = 0; i < 11; ++i) list.push_back(fake_candidate(u"字" + int_to_text(i), 10));  // wrong length
  list.push_back(fake_candidate(u"我", 300));
  list.push_back(fake_candidate(u"卧", 900));  // thirteenth
  fx.provider->m_lookup[u"wo"] = list;
  fx.lookup(u"woaini", 3);
  EXPECT_EQ(join_span_syllable_keys(e, 1, 2), u"aini");
  // Two syllables from position 2 would run past the third and last one, so the result is empty,
  // as it is for a negative position.
  EXPECT_EQ(join_span_syllable_keys(e, 2, 2), u"");
  EXPECT_EQ(join_span_syllable_keys(e, -1, 1), u"");
  std::int64_t score = -1;
  EXPECT_TRUE(best_span_entry_score(e, 0, 1, nullptr, score));
  EXPECT_EQ(score, 300);
  const std::u16string lying = u"卧";
  EXPECT_FALSE(best_span_entry_score(e, 0, 1, &lying, score));
  // The provider has no row for ai, so there is no entry to take a score from.
  EXPECT_FALSE(best_span_entry_score(e, 1, 1, nullptr, score));
}

TEST(EngineRankScore, RankSumsSaturateInsteadOfWrapping) {
  WeaknessFixture fx(5000, 5000);
  // The candidate starts 100 above the lowest value, and penalties in the hundred thousands would
  // carry it far below.
  fx.candidate.score = kMin + 100;
  EXPECT_EQ(candidate_rank_score(fx.e(), fx.candidate), kMin);

  TkxScoringFixture fy;
  fy.lookup(u"woaini", 3);
  TkxCandidate top = with_source(fake_candidate(u"我爱你", 0), cs_user);
  // Only 10 is left up to the limit. A sum that wrapped would turn negative and send the best
  // candidate to the end of the list.
  top.score = kMax - 10;
  EXPECT_EQ(candidate_rank_score(fy.e(), top), kMax);
}

TEST(EngineRankScore, PathScoreAndSourceRank) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  const TkxCandidate c = rule_candidate(u"你好", 1);
  EXPECT_EQ(candidate_path_score(e, c), kx_no_score);
  // The text is remembered with spaces around it and found without them, so surrounding spaces are
  // not part of the key.
  remember_candidate_path_score(e, u" 你好 ", u"", 700);
  EXPECT_EQ(candidate_path_score(e, c), 700);
  EXPECT_EQ(candidate_source_rank(cs_user), 0);
  EXPECT_EQ(candidate_source_rank(cs_rule), 1);
  EXPECT_EQ(candidate_source_rank(cs_wubi), 1);
}

TEST(EngineRankScore, LowEvidencePlaceAliasesSink) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  fx.provider->m_admin_aliases.insert(u"nihao|泥濠");
  fx.lookup(u"nihao", 2);
  const TkxCandidate alias = fake_candidate(u"泥濠", 5000);
  // A listed alias loses 3000, giving 2020 here; the partial below, with x left over, escapes that
  // and loses only the 260.
  EXPECT_EQ(candidate_rank_score(e, alias), 5000 - 3000 + 140 - 120);
  const TkxCandidate partial = fake_candidate(u"泥濠", 5000, u"x");
  EXPECT_EQ(candidate_rank_score(e, partial), 5000 - 260);
}

}  // namespace
}  // namespace kx
