/*
 * Runs the pair collections against scripted dictionaries and checks which pairs survive, their
 * scores and their place in a list. Each test first fills the provider's maps (exact lists by key,
 * pair evidence by key), then calls set_up with the typed key to get the context, and only then
 * runs the code under test. Results are read back from two places that must agree: the short pair
 * memo of the context and the short query state of the engine. Most scoring rules sit in tables of
 * rows, with the expected sums written out term by term so that a changed weight shows which term
 * moved.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/sources/kx_sources_short_pairs.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::pair_evidence;
using testing::TkxLookupFixture;
using testing::word;
using Texts = std::vector<std::u16string>;

// A weighted dictionary row.
struct TkxTwoPairCase {
  const char* note;
  // Exact lists by key: the single syllables supply the characters and their strengths, the whole
  // key supplies the words a pair must not repeat.
  std::map<std::u16string, TkxCandidateList> exact;
  TkxPairPathEvidenceList evidence;
  Texts texts;                       // collected pair texts, best first
  // The sums that rank the pairs, in the same order as texts.
  std::vector<std::int32_t> raw;     // their raw scores
  // What the list sees instead of the raw sum: 15000 for the best pair, and less for a later one
  // by its raw distance, at most 2000.
  std::vector<std::int32_t> scores;  // their candidate scores
};

TEST(TwoSyllableSinglePairs, CollectsPairsFromTransitionEvidence) {
  // 泥 is given 9000 so that one row can show the cap of 4096 on a character's strength; the other
  // strengths stay below it and enter the sums unchanged.
  const std::map<std::u16string, TkxCandidateList> chars = {
      {u"ni", {fake_candidate(u"你", 500), fake_candidate(u"尼", 300), fake_candidate(u"泥", 9000)}},
      {u"hao", {fake_candidate(u"好", 600), fake_candidate(u"号", 200)}}};
  // Adds the shared characters to a row's own lists. emplace leaves a key alone that the row has
  // already set, so a row can also override a syllable.
  auto with = [&](std::map<std::u16string, TkxCandidateList> extra) {
    for (const auto& [k, v] : chars) extra.emplace(k, v);
    return extra;
  };
  // Each expected raw score reads first strength + 4 x transition + second strength: 尼好 at
  // transition 420 gives 300 + 1680 + 600 = 2580. In the last row 尼号 reaches 300 + 1680 + 200 =
  // 2180, less than the 2420 of 你号, so it is the third pair and drops out. The gap between the two
  // that remain is 8696 - 2420 = 6276, which costs the second only 2000 points.
  const std::vector<TkxTwoPairCase> cases = {
      {"a transition weight of 419 is ignored, 420 counts",
       chars,
       {pair_evidence(seg_path({u"你", u"好"}), 900, 419), pair_evidence(seg_path({u"尼", u"好"}), 0, 420)},
       {u"尼好"},
       {300 + 4 * 420 + 600},
       {15000}},
      {"a pair that is a two-character exact word of the key is never collected",
       with({{u"nihao", {fake_candidate(u"你好", 100)}}}),
       {pair_evidence(seg_path({u"你", u"好"}), 0, 500), pair_evidence(seg_path({u"尼", u"好"}), 0, 500)},
       {u"尼好"},
       {300 + 2000 + 600},
       {15000}},
      {"a character missing from its syllable's exact list fails the pair",
       chars,
       {pair_evidence(seg_path({u"你", u"郝"}), 0, 500), pair_evidence(seg_path({u"你", u"好"}), 0, 450)},
       {u"你好"},
       {500 + 1800 + 600},
       {15000}},
      {"the same text twice keeps the higher score",
       chars,
       {pair_evidence(seg_path({u"你", u"好"}), 0, 420), pair_evidence(seg_path({u"你", u"好"}), 0, 600)},
       {u"你好"},
       {500 + 2400 + 600},
       {15000}},
      {"strengths count at most 4096; the best two remain, 2000 or more below scores 13000",
       chars,
       {pair_evidence(seg_path({u"尼", u"号"}), 0, 420), pair_evidence(seg_path({u"泥", u"好"}), 0, 1000),
        pair_evidence(seg_path({u"你", u"号"}), 0, 430)},
       {u"泥好", u"你号"},
       {4096 + 4000 + 600, 500 + 1720 + 200},
       {15000, 13000}},
  };
  for (const TkxTwoPairCase& row : cases) {
    // A new fixture for each row, because the memo and the published engine fields would otherwise
    // carry over from the row before.
    TkxLookupFixture f(false);
    f.provider->m_exact = row.exact;
    f.provider->m_pairs[u"nihao"] = row.evidence;
    TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
    collect_two_syllable_single_pairs(ctx);
    const TkxShortPairEvidenceMemo& memo = ctx.memos.short_pair_evidence;
    EXPECT_EQ(testing::candidate_texts(memo.two_syllable_pair_candidates), row.texts) << row.note;
    EXPECT_EQ(memo.two_syllable_pair_scores, row.raw) << row.note;
    std::vector<std::int32_t> scores;
    for (const TkxCandidate& c : memo.two_syllable_pair_candidates) {
      scores.push_back(c.score);
      // A collected pair is marked as a compound and claims no dictionary weight, since no
      // dictionary entry of the key stands behind it.
      EXPECT_EQ(c.display_kind, cdk_lm_compound) << row.note;
      EXPECT_FALSE(c.has_dict_weight) << row.note;
    }
    EXPECT_EQ(scores, row.scores) << row.note;
    EXPECT_EQ(f.e().short_query.m_short_two_single_pair_texts, row.texts) << row.note;
    // The key is published next to the texts, so a reader of the engine state can tell which
    // lookup they belong to.
    EXPECT_EQ(f.e().short_query.m_short_two_single_pair_query, u"nihao") << row.note;
  }
}

// Placement looks for the last established word and not for the first gap. The partial 你 (comment
// hao) stands between 你好 and 拟好 and is passed over, while 泥号 is neither in the key's exact list
// nor a user word and so ends up behind the pair.
TEST(TwoSyllableSinglePairs, PairsLandAfterTheLastEstablishedWord) {
  TkxLookupFixture f(false);
  f.provider->m_exact = {{u"ni", {fake_candidate(u"你", 500), fake_candidate(u"尼", 300)}},
                         {u"hao", {fake_candidate(u"好", 600)}},
                         {u"nihao", {fake_candidate(u"你好", 900)}}};
  f.provider->m_pairs[u"nihao"] = {pair_evidence(seg_path({u"尼", u"好"}), 0, 500)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  // 你好 is an exact word, 拟好 a user word: both established; the older copy
  // of the pair text is taken out before the pair is placed.
  TkxCandidateList list = {fake_candidate(u"你好", 900), fake_candidate(u"尼好", 10), word(u"你", 400, u"hao"),
                           user_candidate(u"拟好", 300), fake_candidate(u"泥号", 200)};
  ensure_two_syllable_single_pairs_visible(ctx, list);
  EXPECT_EQ(testing::candidate_texts(list), (Texts{u"你好", u"你", u"拟好", u"尼好", u"泥号"}));
  // The old copy carried 10; 15000 shows that the collected candidate took its place and the old
  // entry was not merely moved.
  EXPECT_EQ(list[3].score, 15000);
  // This candidate has nothing but its text, so the path found for it must be the one recorded
  // when the pair was placed.
  TkxCandidate pair;
  pair.text = u"尼好";
  EXPECT_EQ(get_candidate_segment_path(f.e(), pair, -1), seg_path({u"尼", u"好"}));

  // Without any established word the pairs go to the top.
  TkxCandidateList plain = {fake_candidate(u"泥号", 200)};
  // Same context as before, so this call works on the pairs already collected for this lookup.
  ensure_two_syllable_single_pairs_visible(ctx, plain);
  EXPECT_EQ(testing::candidate_texts(plain), (Texts{u"尼好", u"泥号"}));
}

// Evidence and both characters are on offer here, so only the apostrophe in the key can explain
// the empty result. The collection must stop before it asks the provider for pair evidence, which
// the call counter proves, and leave just its probe note in the debug text.
TEST(TwoSyllableSinglePairs, AnApostropheKeyIsOnlyNoted) {
  TkxLookupFixture f(true);
  f.provider->m_exact = {{u"ni", {fake_candidate(u"你", 500)}}, {u"hao", {fake_candidate(u"好", 600)}}};
  f.provider->m_pairs[u"nihao"] = {pair_evidence(seg_path({u"你", u"好"}), 0, 500)};
  TkxCandidateBuildContext& ctx = f.set_up(u"ni'hao");
  collect_two_syllable_single_pairs(ctx);
  EXPECT_TRUE(ctx.memos.short_pair_evidence.two_syllable_pair_candidates.empty());
  EXPECT_EQ(f.provider->m_pair_calls, 0u);
  EXPECT_NE(f.e().last_lookup.m_last_full_path_debug_info.find(u" t2probe=[apostrophe=1 full=1]"), std::u16string::npos)
      << u8(f.e().last_lookup.m_last_full_path_debug_info);
}

TEST(ThreeSyllablePairs, EvidenceOfACompositionPath) {
  struct Row {
    const char* note;
    TkxPairPathEvidenceList evidence;
    std::int32_t penalty;
    std::int32_t expected;
  };
  // The same three characters split as 你 + 好吗 give a different path, and the first row relies on
  // that: evidence belongs to a split, not to a text.
  const std::u16string path = seg_path({u"你好", u"吗"});
  // Path weight 420 gives 3 x 420 div 5 + 28 = 280; 700 would give 448 and is cut to 420.
  // Transition 390 gives 3 x 390 = 1170, and 900 would give 2700 but stops at 1560. With several
  // items for one path the greatest path weight and the greatest transition are taken separately,
  // here 380 from each item, hence 3 x 380 = 1140. The penalty comes off last: 280 - 100 = 180,
  // and 280 - 900 ends at 0.
  const std::vector<Row> rows = {
      {"no item for the path", {pair_evidence(seg_path({u"你", u"好吗"}), 900, 900)}, 0, 0},
      {"path weight 420 alone", {pair_evidence(path, 420, 0)}, 0, 280},
      {"path weight 700 is capped at 420", {pair_evidence(path, 700, 0)}, 0, 420},
      {"path weight 419 and a weak transition give nothing", {pair_evidence(path, 419, 359)}, 0, 0},
      {"a transition of 390", {pair_evidence(path, 0, 390)}, 0, 1170},
      {"transition and path weight both 360", {pair_evidence(path, 360, 360)}, 0, 1080},
      {"the transition term is capped at 1560", {pair_evidence(path, 0, 900)}, 0, 1560},
      {"the greatest weights of several items", {pair_evidence(path, 100, 380), pair_evidence(path, 380, 0)}, 0, 1140},
      {"a learned path penalty is taken off", {pair_evidence(path, 420, 0)}, 100, 180},
      {"never below 0", {pair_evidence(path, 420, 0)}, 900, 0},
  };
  for (const Row& row : rows) {
    TkxLookupFixture f(false);
    // The penalty is stored under the typed key and the path together, so it applies to this split
    // of this key alone.
    if (row.penalty > 0) f.provider->m_path_penalty[testing::join_key({u"nihaoma", path})] = row.penalty;
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoma");
    EXPECT_EQ(three_pair_evidence(ctx, row.evidence, path), row.expected) << row.note;
  }
}

struct TkxThreePairCase {
  const char* note;
  std::map<std::u16string, TkxCandidateList> exact;
  // Entries the provider confirms as base words, written as key|text. A component without a
  // dictionary weight needs to be named here or be a user word to count.
  std::set<std::u16string> base;
  TkxPairPathEvidenceList evidence;
  Texts texts;
  std::vector<std::int32_t> totals;
};

// Each total is head strength + tail strength + 2 x evidence, so path weight 420 adds 560 and path
// weight 700 adds 840. Both strengths are held between 0 and 4096.
TEST(ThreeSyllablePairs, CollectsWeighedCompositions) {
  const std::u16string head2 = seg_path({u"你好", u"吗"});
  const std::u16string head1 = seg_path({u"尼", u"号码"});
  // Rows built with word() carry no dictionary weight, those built with fake_candidate() do. That
  // is the only difference between the component that is ignored and the one that counts, until
  // the base set names it. In the last row both compositions can be built, but 你好吗 has no evidence
  // of its own and stays out however strong its parts are.
  const std::vector<TkxThreePairCase> cases = {
      {"2+1 with path weight 420",
       {{u"nihao", {fake_candidate(u"你好", 900)}}, {u"ma", {fake_candidate(u"吗", 300)}}},
       {},
       {pair_evidence(head2, 420, 0)},
       {u"你好吗"},
       {900 + 300 + 560}},
      {"a three-character exact word of the key stops the collection",
       {{u"nihao", {fake_candidate(u"你好", 900)}},
        {u"ma", {fake_candidate(u"吗", 300)}},
        {u"nihaoma", {fake_candidate(u"你好吗", 50)}}},
       {},
       {pair_evidence(head2, 420, 0)},
       {},
       {}},
      {"a user component weighs 4096, 9000 is clamped, a negative strength counts 0",
       {{u"ni", {word(u"尼", 10, u"", -1, cs_user)}},
        {u"haoma", {fake_candidate(u"号码", 9000)}},
        {u"nihao", {word(u"你好", -50)}},
        {u"ma", {fake_candidate(u"吗", 300)}}},
       {u"nihao|你好"},
       {pair_evidence(head1, 700, 0), pair_evidence(head2, 420, 0)},
       {u"尼号码", u"你好吗"},
       {4096 + 4096 + 840, 0 + 300 + 560}},
      {"a component that is neither user, weighted nor a base entry is ignored",
       {{u"nihao", {word(u"你好", 900)}}, {u"ma", {fake_candidate(u"吗", 300)}}},
       {},
       {pair_evidence(head2, 420, 0)},
       {},
       {}},
      {"a base entry without weight counts",
       {{u"nihao", {word(u"你好", 900)}}, {u"ma", {fake_candidate(u"吗", 300)}}},
       {u"nihao|你好"},
       {pair_evidence(head2, 420, 0)},
       {u"你好吗"},
       {900 + 300 + 560}},
      {"a composition without evidence is never selected",
       {{u"nihao", {fake_candidate(u"你好", 900)}},
        {u"ma", {fake_candidate(u"吗", 300)}},
        {u"ni", {fake_candidate(u"尼", 900)}},
        {u"haoma", {fake_candidate(u"号码", 900)}}},
       {},
       {pair_evidence(head1, 420, 0)},
       {u"尼号码"},
       {900 + 900 + 560}},
  };
  for (const TkxThreePairCase& row : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact = row.exact;
    f.provider->m_base_entries = row.base;
    f.provider->m_pairs[u"nihaoma"] = row.evidence;
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoma");
    collect_three_syllable_char_pairs(ctx);
    const TkxShortPairEvidenceMemo& memo = ctx.memos.short_pair_evidence;
    EXPECT_EQ(testing::candidate_texts(memo.three_syllable_pair_candidates), row.texts) << row.note;
    EXPECT_EQ(memo.three_syllable_pair_scores, row.totals) << row.note;
    EXPECT_EQ(f.e().short_query.m_short_three_exact_pair_texts, row.texts) << row.note;
    // front() needs an element, so rows that expect no composition are covered by the comparisons
    // above alone.
    if (!row.totals.empty()) {
      EXPECT_EQ(memo.three_syllable_pair_candidates.front().score, 16000) << row.note;
      EXPECT_EQ(memo.three_syllable_pair_candidates.front().display_kind, cdk_lm_compound) << row.note;
    }
  }
}

// Guards the row limit of a split: a ninth composition enters only if its total beats one of the
// eight kept. The first eight have no evidence and can never be selected, so the result is either
// 壬号码 or nothing.
TEST(ThreeSyllablePairs, AtMostEightRowsPerSplitAndTheNinthOnlyReplacesAWeakerOne) {
  const std::u16string heads = u"甲乙丙丁戊己庚辛";
  for (const bool stronger : {false, true}) {
    TkxLookupFixture f(false);
    TkxCandidateList ni;
    for (char16_t c : heads) ni.push_back(fake_candidate(std::u16string(1, c), 2000));
    // The ninth carries the only evidence: 400 + 900 + 560 stays below the
    // eight totals of 2900, 1500 + 900 + 560 beats them.
    ni.push_back(fake_candidate(u"壬", stronger ? 1500 : 400));  // the ninth head of the 1+2 split
    // Neither nihao nor ma has a list, so the 2+1 split yields no rows and cannot disturb the
    // count.
    f.provider->m_exact = {{u"ni", ni}, {u"haoma", {fake_candidate(u"号码", 900)}}};
    f.provider->m_pairs[u"nihaoma"] = {pair_evidence(seg_path({u"壬", u"号码"}), 420, 0)};
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoma");
    collect_three_syllable_char_pairs(ctx);
    EXPECT_EQ(testing::candidate_texts(ctx.memos.short_pair_evidence.three_syllable_pair_candidates),
              stronger ? Texts{u"壬号码"} : Texts{})
        << stronger;
  }
}

// Unlike the two-syllable pairs, these go ahead of everything, even a word with score 5000. The
// old 你好吗 is replaced and the partial 你好 (comment ma) keeps its place at the end.
TEST(ThreeSyllablePairs, PlacedFirstAheadOfExactWords) {
  TkxLookupFixture f(false);
  f.provider->m_exact = {{u"nihao", {fake_candidate(u"你好", 900)}},
                         {u"ma", {fake_candidate(u"吗", 300)}},
                         {u"ni", {fake_candidate(u"尼", 900)}},
                         {u"haoma", {fake_candidate(u"号码", 900)}}};
  f.provider->m_pairs[u"nihaoma"] = {pair_evidence(seg_path({u"尼", u"号码"}), 700, 0),
                                     pair_evidence(seg_path({u"你好", u"吗"}), 420, 0)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoma");
  TkxCandidateList list = {fake_candidate(u"拟好马", 5000), fake_candidate(u"你好吗", 10), word(u"你好", 900, u"ma")};
  ensure_three_syllable_pairs_visible(ctx, list);
  EXPECT_EQ(testing::candidate_texts(list), (Texts{u"尼号码", u"你好吗", u"拟好马", u"你好"}));
  // Totals are 2640 and 1760; the second pair loses the difference of 880 from 16000 and gets
  // 15120.
  EXPECT_EQ(list[1].score, 16000 - (900 + 900 + 840 - 900 - 300 - 560));
  TkxCandidate pair;
  pair.text = u"你好吗";
  EXPECT_EQ(get_candidate_segment_path(f.e(), pair, -1), seg_path({u"你好", u"吗"}));
}

// A provider with a character model: n-gram and continuation scores by text.
class TkxCharModelProvider final : public testing::TkxScoringProvider {
 public:
  // A text missing here answers kx_no_score, whereas one missing from the continuation map answers
  // 0, a neutral score.
  std::map<std::u16string, std::int32_t> m_ngrams;
  std::map<std::u16string, std::int32_t> m_continuation;
  std::map<std::u16string, TkxPairPathEvidenceList> m_pairs;
  // Counts n-gram requests only; continuation requests leave it unchanged.
  std::size_t m_model_calls = 0;

  bool get_exact_pair_path_evidence(const std::u16string& key, TkxPairPathEvidenceList& out) override {
    return testing::answer_from(m_pairs, key, out);
  }

  // Scores and backoffs are parallel to ngrams, so an unknown n-gram still takes a slot. Backoffs
  // are all 0, which keeps the expected numbers free of them.
  bool get_char_lm_parameters(const StringArray& ngrams, IntArray& scores, IntArray& backoffs, bool) override {
    ++m_model_calls;
    scores.clear();
    backoffs.clear();
    for (const std::u16string& g : ngrams) {
      auto it = m_ngrams.find(g);
      scores.push_back(it == m_ngrams.end() ? kx_no_score : it->second);
      backoffs.push_back(0);
    }
    return true;
  }
  bool get_char_lm_continuation_scores(const std::u16string&, const StringArray& texts, IntArray& scores) override {
    scores.clear();
    for (const std::u16string& t : texts) {
      auto it = m_continuation.find(t);
      scores.push_back(it == m_continuation.end() ? 0 : it->second);
    }
    return true;
  }
};

struct TkxCharModelFixture : testing::TkxLookupFixture {
  TkxCharModelFixture()
      : TkxLookupFixture(std::make_unique<TkxCharModelProvider>(), testing::pinned_engine_config(true)),
        provider(&provider_as<TkxCharModelProvider>()) {}
  // Set after the base class has taken ownership of the provider. It hides the base member of the
  // same name, so f.provider gives access to the model maps.
  TkxCharModelProvider* provider;  // the fixture's provider by its own type
};

// All n-grams score alike, so the forward model does not separate the compositions and the
// continuation score decides. It counts three times: 341 gives a lead of 1023, one step too few,
// and 342 gives 1026. The strong row uses the path 甲 + 乙, which matches no composition, to show
// that strong evidence anywhere in the key's list keeps the model from running.
TEST(ThreeSyllablePairLift, AClearCharacterModelPreferenceLiftsOneComposition) {
  struct Row {
    const char* note;
    std::int32_t continuation;  // of 你好吗; 尼号码 scores 0
    TkxPairPathEvidenceList evidence;
    Texts texts;
  };
  const std::vector<Row> rows = {
      {"a preference of 1023 is not enough", 341, {}, {}},
      {"1026 lifts the composition", 342, {}, {u"你好吗"}},
      {"strong pair evidence never runs the model", 2000, {pair_evidence(seg_path({u"甲", u"乙"}), 0, 390)}, {}},
  };
  for (const Row& row : rows) {
    TkxCharModelFixture f;
    f.provider->m_exact = {{u"nihao", {fake_candidate(u"你好", 900)}},
                           {u"ma", {fake_candidate(u"吗", 300)}},
                           {u"ni", {fake_candidate(u"尼", 900)}},
                           {u"haoma", {fake_candidate(u"号码", 900)}}};
    // Covers the n-grams of both compositions; one left out would answer kx_no_score and tilt the
    // comparison.
    for (const std::u16string g :
         {u"你好吗", u"好吗", u"你", u"你好", u"好", u"尼号码", u"号码", u"尼", u"尼号", u"号"})
      f.provider->m_ngrams[g] = -1000;
    f.provider->m_continuation[u"你好吗"] = row.continuation;
    f.provider->m_pairs[u"nihaoma"] = row.evidence;
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoma");
    collect_three_syllable_char_pairs(ctx);
    EXPECT_EQ(testing::candidate_texts(ctx.memos.short_pair_evidence.three_syllable_pair_candidates), row.texts)
        << row.note;
    TkxEngineState& e = engine_state(*f.engine);
    if (row.texts.empty()) {
      EXPECT_TRUE(e.short_query.m_short_three_char_pair_path.empty()) << row.note;
    } else {
      EXPECT_EQ(e.short_query.m_short_three_char_pair_path, seg_path({u"你好", u"吗"})) << row.note;
      EXPECT_EQ(e.short_query.m_short_three_char_pair_evidence, 350) << row.note;
      // The lifted row gets evidence 1050, which counts twice in the total: 900 + 300 + 2100 =
      // 3300. The 350 above is the separate value published on the engine.
      EXPECT_EQ(ctx.memos.short_pair_evidence.three_syllable_pair_scores.front(), 900 + 300 + 2100) << row.note;
    }
    if (!row.evidence.empty()) {
      EXPECT_EQ(f.provider->m_model_calls, 0u) << row.note;
      EXPECT_EQ(e.last_lookup.m_last_full_path_debug_info.find(u"s3char"), std::u16string::npos) << row.note;
    }
  }
}

}  // namespace
}  // namespace kx
