/*
 * Checks the engine's cached lookup helpers with a scripted provider whose answers and call counts
 * show whether a result came from a cache or from a fresh request. Most tests set provider answers
 * or engine state directly, call a helper, then change the provider and call again, so an
 * unchanged answer proves a cache hit and clearing lookup_caches must bring the new one through.
 * The same pattern covers character scores, pair evidence, path bonuses and the latest choice.
 * Other tests cover plain calculations, short-query set membership and the remembered tail
 * candidates that are promoted in the list. Fixtures are built per test, so no cache entry passes
 * from one test to the next.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_config.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/testing/kx_path_texts.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

using testing::TkxRecordingProvider;

using testing::S;

// Scripted provider for the score, pair and path tests. The public fields may be changed between
// two calls of one test, which is how a cached answer is told from a fresh one.
class CacheProvider : public TkxRecordingProvider {
 public:
  // One entry per score request, holding exactly the texts that reached the provider after the
  // engine dropped cached and repeated ones.
  std::vector<StringArray> m_lm_requests;
  std::size_t m_lm_short_by = 0;  // answer this many scores fewer than asked
  // Returned for whatever query is asked, so the engine itself has to pick the entry whose path
  // fits.
  TkxPairPathEvidenceList m_pairs;
  std::int32_t m_path_penalty = 0;
  std::int32_t m_penalty_calls = 0;

  bool get_char_lm_text_scores(const StringArray& texts, IntArray& scores) override { return answer(texts, scores, 0); }
  // The bases 0, 2000 and 3000 name the method that answered: a one-character text scores 1, 2001
  // or 3001. The context is ignored, so a changed score for the same text can only come from a
  // different method.
  bool get_char_lm_continuation_scores(const std::u16string&, const StringArray& texts, IntArray& scores) override {
    return answer(texts, scores, 2000);
  }
  bool get_char_lm_short_context_scores(const std::u16string&, const StringArray& texts, IntArray& scores) override {
    return answer(texts, scores, 3000);
  }
  bool get_exact_pair_path_evidence(const std::u16string&, TkxPairPathEvidenceList& results) override {
    results = m_pairs;
    // An empty list reports failure, so a test that sets no pairs also covers the provider having
    // no evidence.
    return !m_pairs.empty();
  }
  std::int32_t get_query_segment_path_penalty(const std::u16string&, const std::u16string&) override {
    ++m_penalty_calls;
    return m_path_penalty;
  }

 private:
  // Each text scores base + its length, so answers can be told apart.
  bool answer(const StringArray& texts, IntArray& scores, std::int32_t base) {
    // Recorded before the answer is built, so a request that gets too few scores still counts.
    m_lm_requests.push_back(texts);
    scores.clear();
    // Adding on the left avoids unsigned wrap: when m_lm_short_by exceeds the number of texts, no
    // score is given at all.
    for (std::size_t i = 0; i + m_lm_short_by < texts.size(); ++i)
      scores.push_back(base + static_cast<std::int32_t>(texts[i].size()));
    // Success is reported even when scores are left out, so the caller can notice a short answer
    // only by comparing the counts.
    return true;
  }
};

struct CachesFixture : testing::TkxPinnedEngine<CacheProvider> {
  CachesFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

// Texts are trimmed before they become keys, so the padded 我们 is the same text as the first one.
// The provider sees two texts for three inputs, and its two scores are spread back over three
// positions as 2, 2, 1.
TEST(EngineLookupCaches, CharLmScoresAskOnceForEachMissingText) {
  CachesFixture fx;
  TkxIntArray scores;
  ASSERT_TRUE(get_char_lm_scores_cached(fx.e(), {u"我们", u" 我们 ", u"都"}, scores, 0, u""));
  EXPECT_EQ(scores, (TkxIntArray{2, 2, 1}));
  ASSERT_EQ(fx.provider->m_lm_requests.size(), 1u);
  EXPECT_EQ(fx.provider->m_lm_requests[0], (TkxStringArray{u"我们", u"都"}));
  // Fully cached now: no further request.
  ASSERT_TRUE(get_char_lm_scores_cached(fx.e(), {u"都", u"我们"}, scores, 0, u""));
  EXPECT_EQ(scores, (TkxIntArray{1, 2}));
  EXPECT_EQ(fx.provider->m_lm_requests.size(), 1u);
}

TEST(EngineLookupCaches, ShortAnswerFailsButKeepsCachedScores) {
  CachesFixture fx;
  TkxIntArray scores;
  ASSERT_TRUE(get_char_lm_scores_cached(fx.e(), {u"我们"}, scores, 0, u""));
  // Only 都 and 好 are missing now, so the provider gets two texts and returns one score.
  fx.provider->m_lm_short_by = 1;
  EXPECT_FALSE(get_char_lm_scores_cached(fx.e(), {u"我们", u"都", u"好"}, scores, 0, u""));
  // The output keeps one slot per input even on failure: the cached 2 for 我们, and 0 for both
  // missing texts, although one score did arrive. A partial answer cannot be matched to its texts
  // with certainty, so none of it is used.
  EXPECT_EQ(scores, (TkxIntArray{2, 0, 0}));
  EXPECT_FALSE(get_char_lm_scores_cached(fx.e(), {u"都"}, scores, 7, u""));  // unknown kind
  // An empty text list counts as failure, not as a trivial success.
  EXPECT_FALSE(get_char_lm_scores_cached(fx.e(), {}, scores, 0, u""));
}

// The key holds the trimmed context and the text but not the kind, so whichever of kinds 2 and 3
// asks first decides the score both will see until the caches are cleared.
TEST(EngineLookupCaches, ContextKindsShareOneKeySpace) {
  CachesFixture fx;
  TkxIntArray scores;
  ASSERT_TRUE(get_char_lm_scores_cached(fx.e(), {u"都"}, scores, 3, u"我们"));
  EXPECT_EQ(scores, (TkxIntArray{3001}));
  // Kind 2 would score 2001 if it reached the provider. The 3001 stored by kind 3 comes back
  // because the trimmed context is the same.
  ASSERT_TRUE(get_char_lm_scores_cached(fx.e(), {u"都"}, scores, 2, u" 我们 "));
  EXPECT_EQ(scores, (TkxIntArray{3001}));
  // Another context is another key.
  ASSERT_TRUE(get_char_lm_scores_cached(fx.e(), {u"都"}, scores, 2, u"你们"));
  EXPECT_EQ(scores, (TkxIntArray{2001}));
  // With the entry gone, kind 2 reaches its own provider method and the same text and context now
  // give 2001.
  fx.e().lookup_caches.clear();
  ASSERT_TRUE(get_char_lm_scores_cached(fx.e(), {u"都"}, scores, 2, u"我们"));
  EXPECT_EQ(scores, (TkxIntArray{2001}));
}

// The doubled separator makes an empty middle segment that must not count. What remains has 2 and
// 1 units, so the minimum is 1, the maximum 2 and the square sum 4 + 1 = 5.
TEST(EngineLookupCaches, LongPathStructureSkipsEmptySegments) {
  CachesFixture fx;
  TkxLongPathStructureCacheValue v;
  ASSERT_TRUE(get_long_path_structure(fx.e(), u"我们" + S + S + u"都", v));
  EXPECT_EQ(v.segment_count, 2);
  EXPECT_EQ(v.single_segment_count, 1);
  EXPECT_EQ(v.min_segment_units, 1);
  EXPECT_EQ(v.max_segment_units, 2);
  EXPECT_EQ(v.segment_units_square_sum, 5);
  EXPECT_EQ(v.first_segment_units, 2);
  EXPECT_EQ(v.last_segment_units, 1);
  // A blank path fails and also resets the output, which still held the values of the previous
  // call.
  EXPECT_FALSE(get_long_path_structure(fx.e(), u"  ", v));
  EXPECT_EQ(v.segment_count, 0);
  EXPECT_EQ(v.min_segment_units, 0);
}

TEST(EngineLookupCaches, PairPathWeightEvidenceSteps) {
  // Below 420 the values are three fifths of the input, rounded down: 419 gives 251. At 420 they
  // jump to 280 and grow by three fifths of the excess, so 500 gives 280 + 48 = 328. From 620 on
  // they stay at 420. The cases sit on both sides of each step.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0},     {-5, 0},    {100, 60},  {419, 251}, {420, 280},
                                                         {500, 328}, {619, 399}, {620, 420}, {820, 420}, {5000, 420}};
  for (const auto& [q, want] : cases) EXPECT_EQ(pair_path_weight_evidence(q), want) << q;
}

// The dictionary weight wins over the score while has_dict_weight is set, and the result is held
// between 0 and 4096.
TEST(EngineLookupCaches, EvidenceWeightIsClampedAndFavoursUserWords) {
  TkxCandidate c = fake_candidate(u"我们", 900);
  c.score = 100;
  EXPECT_EQ(evidence_weight(c), 900);
  c.dict_weight = 9000;
  EXPECT_EQ(evidence_weight(c), 4096);
  // The dictionary weight of 9000 is still stored but no longer counts, so the score of -3 is used
  // and raised to 0.
  c.has_dict_weight = false;
  c.score = -3;
  EXPECT_EQ(evidence_weight(c), 0);
  // A user word gets the full 4096 even though its score is still negative.
  c.source = cs_user;
  EXPECT_EQ(evidence_weight(c), 4096);
}

// Supplies exact entries for both halves of womendouhao, without which a four-character text gets
// no pair evidence.
struct PairFixture : CachesFixture {
  PairFixture() {
    provider->m_exact[u"women"] = {fake_candidate(u"我们", 500)};
    provider->m_exact[u"douhao"] = {fake_candidate(u"都好", 500)};
  }
};

// Evidence is three times the first rate, capped at 1560, when that rate reaches 390 or both rates
// reach 360. The path penalty is then subtracted and the result never falls below 0. For example 3
// * 380 = 1140, less 200, gives 940.
TEST(EngineLookupCaches, FourSyllablePairEvidenceFromRates) {
  const struct {
    std::int32_t r, q, penalty, evidence;
  } cases[] = {
      {380, 350, 0, 0},                         // neither 390 nor both 360
      {380, 420, 0, 1140},                      // rate 3*380; the query-path share 280 does not lower it
      {360, 360, 0, 1080},  {600, 0, 0, 1560},  // capped
      {0, 820, 0, 420},                         // query-path share alone
      {380, 420, 200, 940},                     // penalty subtracted
      {380, 420, 5000, 0},
  };
  for (const auto& c : cases) {
    PairFixture fx;
    // The second entry spells the same text but splits it 1 + 3. Its rates of 900 would push the
    // unpenalised rows to the cap, so using it by mistake would show.
    fx.provider->m_pairs = {{u"我们" + S + u"都好", c.q, c.r}, {u"我" + S + u"们都好", 900, 900}};
    fx.provider->m_path_penalty = c.penalty;
    std::u16string path;
    // Starts at -1 so that the rows expecting 0 prove the output was written.
    std::int32_t evidence = -1;
    EXPECT_EQ(get_four_syllable_pair_evidence(fx.e(), u"womendouhao", u"我们都好", path, evidence), c.evidence > 0);
    EXPECT_EQ(evidence, c.evidence) << c.r << " " << c.q << " " << c.penalty;
    // The two-and-two path is filled in even when the evidence is 0 and the call returns false.
    EXPECT_EQ(path, u"我们" + S + u"都好");
  }
}

TEST(EngineLookupCaches, FourSyllablePairEvidenceNeedsFourAndFourAndBothHalves) {
  PairFixture fx;
  fx.provider->m_pairs = {{u"我们" + S + u"都好", 900, 900}};
  // Stale values go in so that the early refusal of a three-character text is seen to clear both
  // outputs.
  std::u16string path = u"old";
  std::int32_t evidence = 5;
  EXPECT_FALSE(get_four_syllable_pair_evidence(fx.e(), u"womendouhao", u"我们都", path, evidence));
  EXPECT_EQ(path, u"");
  EXPECT_EQ(evidence, 0);
  // Unknown tail half: path is still set, no evidence, and the answer is cached.
  EXPECT_FALSE(get_four_syllable_pair_evidence(fx.e(), u"womendouhao", u"我们都坏", path, evidence));
  EXPECT_EQ(path, u"我们" + S + u"都坏");
  // The provider now knows both halves, yet the next call still fails because the earlier negative
  // answer was cached. Only clearing the caches lets the new entries count, and 3 * 900 is then
  // capped to 1560.
  fx.provider->m_exact[u"douhao"] = {fake_candidate(u"都坏", 500)};
  fx.provider->m_pairs = {{u"我们" + S + u"都坏", 900, 900}};
  EXPECT_FALSE(get_four_syllable_pair_evidence(fx.e(), u"womendouhao", u"我们都坏", path, evidence));
  fx.e().lookup_caches.clear();
  EXPECT_TRUE(get_four_syllable_pair_evidence(fx.e(), u"womendouhao", u"我们都坏", path, evidence));
  EXPECT_EQ(evidence, 1560);
}

// Covers three syllables plus a closing particle, where the first three may split as 1 + 2 or 2 +
// 1.
TEST(EngineLookupCaches, ParticlePairKeepsTheFirstOfEquallyStrongEntries) {
  CachesFixture fx;
  fx.provider->m_exact[u"le"] = {fake_candidate(u"了", 500)};
  fx.provider->m_exact[u"wo"] = {fake_candidate(u"我", 500)};
  fx.provider->m_exact[u"chifan"] = {fake_candidate(u"吃饭", 500)};
  fx.provider->m_exact[u"wochi"] = {fake_candidate(u"我吃", 500)};
  fx.provider->m_exact[u"fan"] = {fake_candidate(u"饭", 500)};
  // Both splits have rate 400 and so the same evidence, 3 * 400 = 1200. The entry listed first
  // must win, which makes the order of the provider's list part of the result.
  fx.provider->m_pairs = {{u"我" + S + u"吃饭", 0, 400}, {u"我吃" + S + u"饭", 0, 400}};
  std::u16string path;
  std::int32_t evidence = 0;
  ASSERT_TRUE(get_four_syllable_particle_pair_evidence(fx.e(), u"wochifanle", u"我吃饭了", path, evidence));
  EXPECT_EQ(evidence, 1200);
  EXPECT_EQ(path, u"我" + S + u"吃饭" + S + u"了");
  // The cached answer brings its path back.
  path.clear();
  ASSERT_TRUE(get_four_syllable_particle_pair_evidence(fx.e(), u"wochifanle", u"我吃饭了", path, evidence));
  EXPECT_EQ(path, u"我" + S + u"吃饭" + S + u"了");
  // A fourth character that is not the particle of its syllable gives nothing.
  EXPECT_FALSE(get_four_syllable_particle_pair_evidence(fx.e(), u"wochifanle", u"我吃饭的", path, evidence));
}

// Bonus and penalty live in one map under separate keys. If the keys were equal, the bonus call
// for the same query and path would return the penalty of 70.
TEST(EngineLookupCaches, PathBonusAndPenaltyAreCachedApart) {
  CachesFixture fx;
  fx.provider->m_path_penalty = 70;
  EXPECT_EQ(get_query_segment_path_penalty_cached(fx.e(), u"WoMen", u"我" + S + u"们"), 70);
  fx.provider->m_path_penalty = 10;
  // Query and path are trimmed and the query is lowercased before the key is made, so this
  // spelling finds the stored 70 and the provider's new value of 10 is not asked for.
  EXPECT_EQ(get_query_segment_path_penalty_cached(fx.e(), u"women ", u" 我" + S + u"们"), 70);
  EXPECT_EQ(fx.provider->m_penalty_calls, 1);
  EXPECT_EQ(get_query_segment_path_bonus_cached(fx.e(), u"women", u"我" + S + u"们"), 0);
  // Two entries: the penalty and the bonus, whose value of 0 is stored as well.
  EXPECT_EQ(fx.e().lookup_caches.m_lookup_query_path_bonus_cache.size(), 2u);
}

// Membership needs the same query and a listed text. The query ignores ASCII case, and the text is
// trimmed on both sides and compared without ASCII case, so aB matches Ab. A blank text is never a
// member.
TEST(EngineLookupCaches, ShortSetMembership) {
  CachesFixture fx;
  TkxEngineState& e = fx.e();
  e.short_query.m_short_three_exact_pair_query = u"womende";
  e.short_query.m_short_three_exact_pair_texts = {u" 我们的 ", u"Ab"};
  const struct {
    std::u16string query, text;
    bool member;
  } cases[] = {{u"womende", u"我们的", true}, {u"WoMenDe", u" 我们的", true}, {u"womende", u"aB", true},
               {u"women", u"我们的", false},  {u"womende", u"我们", false},   {u"womende", u"  ", false}};
  for (const auto& c : cases)
    EXPECT_EQ(is_short_three_exact_pair_text(e, c.query, c.text), c.member) << u8(c.query) << " " << u8(c.text);
  // The two-single set is separate and was left empty, so a text from the three-pair set does not
  // count there.
  EXPECT_FALSE(is_short_two_single_pair_text(e, u"womende", u"我们的"));
}

TEST(EngineLookupCaches, PairTailPromotionLeavesUserWordsInPlace) {
  CachesFixture fx;
  TkxEngineState& e = fx.e();
  e.short_query.m_short_exact_pair_tail_query = u"dehao";
  TkxCandidate user_word = fake_candidate(u"得好", 100);
  user_word.source = cs_user;
  e.short_query.m_short_exact_pair_tail_candidates = {fake_candidate(u"的好", 300), user_word};
  e.composition.m_composition_text = u"dehao";
  TkxCandidate user_top = fake_candidate(u"德豪", 50);
  user_top.source = cs_user;
  e.candidates.m_candidates = {user_top, fake_candidate(u"地好", 900), user_word, fake_candidate(u"的好", 10)};
  // Starts on the second page so that the return to the first page after reordering can be seen.
  e.paging.m_page_index = 1;
  promote_pair_tail_candidates(e);
  std::vector<std::u16string> order;
  for (const TkxCandidate& c : e.candidates.m_candidates) order.push_back(c.text);
  // The listed 的好 moves (keeping its own score) behind the leading user word;
  // the user word 得好 stays where it was.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"德豪", u"的好", u"地好", u"得好"}));
  EXPECT_EQ(e.candidates.m_candidates[1].score, 10);
  EXPECT_EQ(e.paging.m_page_index, 0);
  // Segment paths run parallel to the candidates, so reordering has to leave one path for each of
  // them.
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths.size(), e.candidates.m_candidates.size());
}

// The remembered candidates belong to one exact query. The longer dehaode merely starts with
// dehao, so the list stays as it was.
TEST(EngineLookupCaches, PairTailPromotionNeedsTheTailComposition) {
  CachesFixture fx;
  TkxEngineState& e = fx.e();
  e.short_query.m_short_exact_pair_tail_query = u"dehao";
  e.short_query.m_short_exact_pair_tail_candidates = {fake_candidate(u"的好", 300)};
  e.composition.m_composition_text = u"dehaode";
  e.candidates.m_candidates = {fake_candidate(u"地好", 900)};
  promote_pair_tail_candidates(e);
  EXPECT_EQ(e.candidates.m_candidates.size(), 1u);
  e.short_query.clear_pair_tail();
  EXPECT_TRUE(e.short_query.m_short_exact_pair_tail_query.empty());
  EXPECT_TRUE(e.short_query.m_short_exact_pair_tail_candidates.empty());
}

// Without a provider each helper gives its neutral value and stores nothing. A stored neutral
// answer would otherwise hide the real one once a provider is attached.
TEST(EngineLookupCaches, NoProviderMeansNeutralAnswersAndNoEntries) {
  CachesFixture fx;
  TkxEngineState& e = fx.e();
  auto detached = detach_dictionary_provider(e);
  TkxIntArray scores;
  std::u16string path;
  std::int32_t evidence = 1;
  EXPECT_FALSE(get_char_lm_scores_cached(e, {u"我"}, scores, 0, u""));
  EXPECT_EQ(get_query_segment_path_bonus_cached(e, u"women", u"我" + S + u"们"), 0);
  EXPECT_FALSE(get_four_syllable_pair_evidence(e, u"womendouhao", u"我们都好", path, evidence));
  EXPECT_EQ(get_query_latest_choice_text_cached(e, u"women"), u"");
  EXPECT_FALSE(is_low_evidence_admin_place_alias_cached(e, u"women", u"我们"));
  EXPECT_TRUE(e.lookup_caches.m_lookup_query_path_bonus_cache.empty());
  EXPECT_TRUE(e.lookup_caches.m_lookup_display_feature_cache.empty());
  EXPECT_TRUE(e.lookup_caches.m_lookup_query_latest_text_cache.empty());
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// Scripted provider for the remembered tail and the choice helpers. Its latest choice is padded
// with spaces to show that the engine trims it.
class TailProvider : public TkxRecordingProvider {
 public:
  TkxCandidateList m_component;
  std::int32_t m_latest_calls = 0;
  bool lookup_isolated_exact_component(const std::u16string&, TkxCandidateList& results) override {
    results = m_component;
    return !results.empty();
  }
  std::u16string get_query_latest_choice_text(const std::u16string&) override {
    ++m_latest_calls;
    return u" 我们 ";
  }
  // 320 and 319 lie on either side of the limit that strong_query_choice_bonus applies: 320 passes
  // through and 319 becomes 0.
  std::int32_t get_query_choice_bonus(const std::u16string&, const std::u16string& text) override {
    return text == u"我们" ? 320 : 319;
  }
  // Agrees to everything, so a false result has to come from the engine helper's own conditions.
  bool is_recent_repeated_query_choice(const std::u16string&, const std::u16string&) override { return true; }
};

struct TailFixture : testing::TkxPinnedEngine<TailProvider> {
  TailFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

TEST(EngineLookupCaches, PairTailRemembersCompletionsOfTheConfirmedHead) {
  TailFixture fx;
  TkxEngineState& e = fx.e();
  e.short_query.m_short_three_exact_pair_query = u"womenhao";
  // 我们好 is listed twice, 你们好 has another head and 我 is shorter than the head, so just 好 and 号 are
  // left as tails.
  e.short_query.m_short_three_exact_pair_texts = {u"我们好", u"我们号", u"我们好", u"你们好", u"我"};
  fx.provider->m_component = {fake_candidate(u"号", 200), fake_candidate(u"好", 300, u"x"), fake_candidate(u"好", 100)};
  remember_pair_tail_candidates(e, u"womenhao", u"我们", u"hao");
  EXPECT_EQ(e.short_query.m_short_exact_pair_tail_query, u"hao");
  ASSERT_EQ(e.short_query.m_short_exact_pair_tail_candidates.size(), 2u);
  // In the order of the pair texts, each once, a partial entry never chosen.
  EXPECT_EQ(e.short_query.m_short_exact_pair_tail_candidates[0].text, u"好");
  // The 好 scored 100 is taken although another 好 has 300, because that one is the partial entry.
  EXPECT_EQ(e.short_query.m_short_exact_pair_tail_candidates[0].score, 100);
  EXPECT_EQ(e.short_query.m_short_exact_pair_tail_candidates[1].text, u"号");
  // Another query forgets the memo.
  remember_pair_tail_candidates(e, u"nimenhao", u"我们", u"hao");
  EXPECT_TRUE(e.short_query.m_short_exact_pair_tail_query.empty());
  EXPECT_TRUE(e.short_query.m_short_exact_pair_tail_candidates.empty());
}

TEST(EngineLookupCaches, LatestChoiceIsCachedTrimmedAndChoiceHelpersNeedFullPinyin) {
  TailFixture fx;
  TkxEngineState& e = fx.e();
  EXPECT_EQ(get_query_latest_choice_text_cached(e, u" women "), u"我们");
  EXPECT_EQ(get_query_latest_choice_text_cached(e, u"women"), u"我们");
  // Both spellings of the query share one key, so the provider was asked once.
  EXPECT_EQ(fx.provider->m_latest_calls, 1);
  EXPECT_EQ(strong_query_choice_bonus(e, u"women", u"我们"), 320);
  EXPECT_EQ(strong_query_choice_bonus(e, u"women", u"我门"), 0);
  EXPECT_TRUE(is_recent_repeated_query_choice_text(e, u"women", u" 我们 "));
  // Refused although the provider says yes: one character is not enough. The next call is refused
  // because wm is not full pinyin.
  EXPECT_FALSE(is_recent_repeated_query_choice_text(e, u"women", u"我"));
  EXPECT_FALSE(is_recent_repeated_query_choice_text(e, u"wm", u"我们"));
  EXPECT_EQ(strong_query_choice_bonus(e, u"wm", u"我们"), 0);
}

}  // namespace
}  // namespace kx
