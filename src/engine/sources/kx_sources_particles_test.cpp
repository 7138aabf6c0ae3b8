/*
 * Exercises the score formula, the builders against small dictionaries and the list passes against
 * hand-written lists. A fixture holds a provider whose m_exact maps a key to its exact entries,
 * and set_up then gives the context for the typed key. Builder tests check the texts made from
 * those entries; pass tests put sentences, some with stored segment paths, into a list, run one
 * pass and check texts, order, scores or paths. Row order matters in these lists, because a pass
 * may insert on top, append, or let the last row fall off.
 */
#include "engine/sources/kx_sources_particles.h"

#include <gtest/gtest.h>

#include <map>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/sources/testing/kx_source_cases.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

const std::u16string kHao = u"\u597d\u7684";     // 好的 (a weak word for "haode")
const std::u16string kZhidao = u"\u77e5\u9053";  // 知道
const std::u16string kBa = u"\u5427";            // 吧
const std::u16string kA = u"\u554a";             // 啊
const std::u16string kLa = u"\u5566";            // 啦
const std::u16string kMa = u"\u5417";            // 吗
const std::u16string kMaTrad = u"\u55ce";        // 嗎
const std::u16string kLe = u"\u4e86";            // 了

TEST(ParticleJoinScore, ThresholdAtEighty) {
  struct Row {
    std::int32_t weight;
    std::int32_t head;
    std::int32_t expected;
  };
  // 79 + 8 = 87 lies just under the threshold and 80 + 24 * 2 + 160 = 288 right on it; a third
  // head syllable adds 24 more. -5 is first raised to 0, which leaves 8, and the last row shows
  // that the head length has no effect on low weights.
  const std::vector<Row> rows = {{79, 2, 87}, {80, 2, 288}, {80, 3, 312}, {-5, 2, 8}, {0, 3, 8}};
  for (const Row& row : rows)
    EXPECT_EQ(particle_join_score(row.weight, row.head), row.expected) << row.weight << " " << row.head;
}

TEST(TrailingParticleSplit, HeadWordsJoinedWithTheParticle) {
  // Each row gives a note, the key, the dictionary entries by key and the expected texts. zhidaola
  // ends in both la and a, and cutting off just a would leave the head zhidaol, so la has to be
  // recognised first. The two whole-key rows differ in the particle: an entry for zhidaoba empties
  // the result, one for zhidaoa does not. In the doubling row 知吧 is passed over although it weighs
  // more than 知道.
  const std::vector<testing::TkxSourceCase> rows = {
      {"two-syllable head plus ba", u"zhidaoba", {{u"zhidao", {fake_candidate(kZhidao, 900)}}}, {kZhidao + kBa}},
      {"a whole-key word stops ba",
       u"zhidaoba",
       {{u"zhidao", {fake_candidate(kZhidao, 900)}}, {u"zhidaoba", {fake_candidate(u"\u77e5\u9053\u5427", 500)}}},
       {}},
      {"a whole-key word does not stop a",
       u"zhidaoa",
       {{u"zhidao", {fake_candidate(kZhidao, 900)}}, {u"zhidaoa", {fake_candidate(u"\u77e5\u9053\u554a", 500)}}},
       {kZhidao + kA}},
      {"la is split before a", u"zhidaola", {{u"zhidao", {fake_candidate(kZhidao, 900)}}}, {kZhidao + kLa}},
      {"a one-syllable head yields nothing", u"haoba", {{u"hao", {fake_candidate(u"\u597d", 900)}}}, {}},
      {"a four-syllable head yields nothing",
       u"womenzhidaoba",
       {{u"womenzhidao", {fake_candidate(u"\u6211\u4eec\u77e5\u9053", 900)}}},
       {}},
      {"a head word ending in the particle is not doubled",
       u"zhidaoba",
       {{u"zhidao", {fake_candidate(u"\u77e5\u5427", 900), fake_candidate(kZhidao, 800)}}},
       {kZhidao + kBa}},
      {"head words of another length are skipped",
       u"zhidaoba",
       {{u"zhidao", {fake_candidate(u"\u77e5", 900), fake_candidate(u"\u77e5\u9053\u4e86", 900)}}},
       {}},
  };
  // The source clears what the list held.
  testing::expect_source_cases(rows, build_trailing_particle_split_candidates, {fake_candidate(u"stale", 1)});
}

TEST(TrailingParticleSplit, ScoresUserWordsAThousandHigher) {
  TkxLookupFixture fixture;
  // Both words weigh 79, just below the threshold, so the user source alone lifts the first over
  // it: 1079 + 48 + 160 = 1287 against 79 + 8 = 87.
  fixture.provider->m_exact[u"zhidao"] = {with_source(fake_candidate(kZhidao, 79), cs_user),
                                          fake_candidate(u"\u6307\u5bfc", 79)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"zhidaoba");
  TkxCandidateList out;
  ASSERT_TRUE(build_trailing_particle_split_candidates(ctx, u"zhidaoba", out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, kZhidao + kBa);
  EXPECT_EQ(out[0].score, 1079 + 48 + 160);
  // The extra 1000 goes into the score, not into the stored weight.
  EXPECT_EQ(out[0].dict_weight, 79);
  EXPECT_EQ(out[0].source, cs_rule);
  EXPECT_EQ(out[1].score, 87);
}

TEST(AttachTrailingParticle, CompletesPartialsWhoseCommentIsTheParticle) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"zhidaoba");
  const TkxCandidateList list = {
      fake_candidate(kZhidao, 900, u" BA "),          // taken: comment is the particle syllable
      fake_candidate(u"\u6307\u5bfc", 900),           // complete: ignored
      fake_candidate(u"\u6307\u5bfc", 900, u"bang"),  // another comment: ignored
      fake_candidate(u"\u77e5", 900, u"ba"),          // wrong length
      fake_candidate(kZhidao, 100, u"ba"),            // same text again
  };
  TkxCandidateList out;
  ASSERT_TRUE(attach_trailing_particle_candidates(ctx, u"zhidaoba", list, out));
  ASSERT_EQ(candidate_texts(out), std::vector<std::u16string>{kZhidao + kBa});
  EXPECT_TRUE(out[0].comment.empty());
  // Of the two fitting rows for 知道 the first is kept, so the base is 900 and not 100: 900 + 24 * 2
  // + 160 = 1108.
  EXPECT_EQ(out[0].score, 900 + 48 + 160);
  // out still holds the result of the previous call, so this also checks that a refused key
  // empties it.
  EXPECT_FALSE(attach_trailing_particle_candidates(ctx, u"zhidao", list, out)) << "no particle ending";
  EXPECT_TRUE(out.empty());
}

TEST(SentenceFinalParticle, HeadWordsPlusTheParticles) {
  // The last field, where given, sets the dictionary variant. In zhidaolema the le joins the
  // ending, so the lookup is still for zhidao and both 了 and 吗 are appended; zhidaole takes 了
  // alone. haoma has two syllables, one under the minimum, and hao at the end of zhidaohao has no
  // particle. The whole-key entry stops the build because it has three characters, one for each
  // syllable of zhidaoma.
  const std::vector<testing::TkxSourceCase> rows = {
      {"ma", u"zhidaoma", {{u"zhidao", {fake_candidate(kZhidao, 900)}}}, {kZhidao + kMa}},
      {"ma, traditional",
       u"zhidaoma",
       {{u"zhidao", {fake_candidate(kZhidao, 900)}}},
       {kZhidao + kMaTrad},
       dv_traditional},
      {"le ma", u"zhidaolema", {{u"zhidao", {fake_candidate(kZhidao, 900)}}}, {kZhidao + kLe + kMa}},
      {"le alone", u"zhidaole", {{u"zhidao", {fake_candidate(kZhidao, 900)}}}, {kZhidao + kLe}},
      {"two syllables are too few", u"haoma", {{u"hao", {fake_candidate(u"\u597d", 900)}}}, {}},
      {"a whole-key word stops it",
       u"zhidaoma",
       {{u"zhidao", {fake_candidate(kZhidao, 900)}}, {u"zhidaoma", {fake_candidate(u"\u77e5\u9053\u5417", 900)}}},
       {}},
      {"no particle ending", u"zhidaohao", {{u"zhidao", {fake_candidate(kZhidao, 900)}}}, {}},
  };
  testing::expect_source_cases(rows, build_sentence_final_particle_candidates);
}

TEST(SentenceFinalParticle, AtMostThreeWithClearedWeightAndAPath) {
  TkxLookupFixture fixture;
  // Four fitting heads in falling weight: the build stops after three, so the one with 600 is
  // missing from the result.
  fixture.provider->m_exact[u"zhidao"] = {fake_candidate(kZhidao, 900), fake_candidate(u"\u6307\u5bfc", 800),
                                          fake_candidate(u"\u76f4\u5230", 700), fake_candidate(u"\u6267\u5bfc", 600)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"zhidaolema");
  TkxCandidateList out;
  ASSERT_TRUE(build_sentence_final_particle_candidates(ctx, u"zhidaolema", out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].text, kZhidao + kLe + kMa);
  EXPECT_EQ(out[0].score, 900 + 1280);
  // The weight of the head word went into the score; it is not carried over as a dictionary
  // weight.
  EXPECT_FALSE(out[0].has_dict_weight);
  EXPECT_EQ(out[0].dict_weight, 0);
  EXPECT_EQ(get_candidate_segment_path(fixture.e(), out[0], -1), kZhidao + u"\u0003" + kLe + u"\u0003" + kMa);
}

const std::u16string kWozhidao = u"\u6211\u77e5\u9053";  // 我知道
const std::u16string kEight = u"\u516b";                 // 八

// Makes a row and stores its segment path, with U+0003 between the segments, in the engine's path
// memory. The passes read segments from that memory, so a plain fake_candidate without a stored
// path gives them no last segment to replace.
TkxCandidate sentence(TkxLookupFixture& f, const std::u16string& text, const std::u16string& path, std::int32_t score) {
  TkxCandidate c = fake_candidate(text, score);
  remember_candidate_segment_path(f.e(), text, u"", path, score);
  return c;
}

TEST(ParticleTailRewrite, AppendsTheParticleFormOfTheBestSentence) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wozhidaoba");
  ASSERT_EQ(ctx.syllable_count, 4);
  // The first row has the highest score but one character instead of four, so it is no sentence
  // for this key. The other two both end in the segment 八, and the one with 900 is rewritten
  // rather than the one with 800.
  TkxCandidateList list = {fake_candidate(u"\u6211", 3000),
                           sentence(fixture, kWozhidao + kEight, kWozhidao + u"\u0003" + kEight, 900),
                           sentence(fixture, u"\u6211\u77e5\u5230\u516b", u"\u6211\u77e5\u5230\u0003" + kEight, 800)};
  add_particle_tail_rewrite_candidate(ctx, list);
  // Appended, not inserted: the three old rows stay, and the new score of 1880 does not change
  // places.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3].text, kWozhidao + kBa);
  EXPECT_EQ(list[3].score, 900 + 980);
  EXPECT_FALSE(list[3].has_dict_weight);
  EXPECT_EQ(get_candidate_segment_path(fixture.e(), list[3], -1), kWozhidao + u"\u0003" + kBa);
  EXPECT_EQ(list[0].text, u"\u6211") << "the order is otherwise unchanged";
}

TEST(ParticleTailRewrite, BoostsAnExistingParticleForm) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wozhidaoba");
  // Rewriting the first row gives exactly the text of the second, so no row is added; the second
  // rises from 300 to 1280 and stays where it is.
  TkxCandidateList list = {sentence(fixture, kWozhidao + kEight, kWozhidao + u"\u0003" + kEight, 900),
                           fake_candidate(kWozhidao + kBa, 300)};
  add_particle_tail_rewrite_candidate(ctx, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].score, 300 + 980);
}

TEST(ParticleTailRewrite, LeUsesLeAndShortKeysAreLeftAlone) {
  TkxLookupFixture fixture;
  // A final le is accepted by this pass, whereas the promotion pass refuses it.
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wozhidaole");
  TkxCandidateList list = {sentence(fixture, kWozhidao + kEight, kWozhidao + u"\u0003" + kEight, 900)};
  add_particle_tail_rewrite_candidate(ctx, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].text, kWozhidao + kLe);

  // zhidaoba has three syllables, one under the minimum of four. The row would otherwise qualify:
  // three characters, with 八 as a last segment of its own.
  TkxLookupFixture short_key;
  TkxCandidateBuildContext& short_ctx = short_key.set_up(u"zhidaoba");
  TkxCandidateList three = {sentence(short_key, u"\u77e5\u9053\u516b", u"\u77e5\u9053\u0003" + kEight, 900)};
  add_particle_tail_rewrite_candidate(short_ctx, three);
  EXPECT_EQ(three.size(), 1u);
}

TEST(SentenceFinalPromotion, PartialHeadBecomesTheTopSentence) {
  struct Row {
    const char* note;
    TkxDictionaryVariant variant;
    std::u16string particle;
  };
  for (const Row& row : {Row{"simplified", dv_simplified, kMa}, Row{"traditional", dv_traditional, kMaTrad}}) {
    TkxLookupFixture fixture;
    fixture.e().settings.m_config.dictionary_variant = row.variant;
    TkxCandidateBuildContext& ctx = fixture.set_up(u"wozhidaolema");
    ASSERT_EQ(ctx.syllable_count, 5);
    // Three of the five characters with lema still open: the partial that lacks both 了 and the
    // particle.
    TkxCandidate head = fake_candidate(kWozhidao, 500);
    head.comment = u"lema";
    // The first row has the full five characters but no stored path, so it is not rewritten. Its
    // 2000 still counts as the score of the front row.
    TkxCandidateList list = {fake_candidate(u"\u6211\u77e5\u9053\u4e50\u561b", 2000), head,
                             fake_candidate(u"\u6211", 100)};
    promote_sentence_final_particle_sentence(ctx, list);
    ASSERT_EQ(list.size(), 3u) << row.note;
    EXPECT_EQ(list[0].text, kWozhidao + kLe + row.particle) << row.note;
    // The higher of 500 and 2000 is the base, so the new sentence passes the old top with 3180.
    EXPECT_EQ(list[0].score, 2000 + 1180) << row.note;
    // The insertion moves the partial from index 1 to 2 and pushes 我 out.
    EXPECT_EQ(list[2].text, head.text) << row.note << ": the last candidate dropped off";
    EXPECT_EQ(get_candidate_segment_path(fixture.e(), list[0], -1),
              kWozhidao + u"\u0003" + kLe + u"\u0003" + row.particle)
        << row.note;
  }
}

TEST(SentenceFinalPromotion, MovesAnExistingSentenceUp) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wozhidaolema");
  // The finished sentence sits at the very end, so it has to be moved: an insertion would drop the
  // last row, while the move keeps all four.
  TkxCandidateList list = {fake_candidate(u"\u6211", 2000), fake_candidate(u"\u4f60", 1500),
                           fake_candidate(u"\u4ed6", 1000), fake_candidate(kWozhidao + kLe + kMa, 700)};
  promote_sentence_final_particle_sentence(ctx, list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(candidate_texts(list),
            (std::vector<std::u16string>{kWozhidao + kLe + kMa, u"\u6211", u"\u4f60", u"\u4ed6"}));
  // 1880 is below the 2000 of the row it now precedes: the place on top comes from the move, and
  // the pass does not sort.
  EXPECT_EQ(list[0].score, 700 + 1180);
}

TEST(SentenceFinalPromotion, OneCandidateListIsReplaced) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wozhidaolema");
  TkxCandidate head = fake_candidate(kWozhidao, 500);
  head.comment = u"lema";
  // Inserting on top and then dropping the last row leaves just the new sentence when there was
  // one row before.
  TkxCandidateList list = {head};
  promote_sentence_final_particle_sentence(ctx, list);
  EXPECT_EQ(candidate_texts(list), std::vector<std::u16string>{kWozhidao + kLe + kMa});
}

TEST(SentenceFinalPromotion, KeysThatAreNeverPromoted) {
  // zhidaolema has four syllables, one too few; wozhidaohema has five, but he stands where le is
  // needed; wozhidaole has four and ends in le itself.
  for (const std::u16string key : {u"zhidaolema", u"wozhidaohema", u"wozhidaole"}) {
    TkxLookupFixture fixture;
    TkxCandidateBuildContext& ctx = fixture.set_up(key);
    // Heads of two and of three characters are supplied so that a partial of n - 2 characters is
    // there for each key, two for the keys of four syllables and three for the key of five. The
    // list thus stays unchanged because of the key, not for want of a fitting length.
    TkxCandidate head = fake_candidate(u"\u77e5\u9053", 500);
    head.comment = u"lema";
    TkxCandidate head3 = fake_candidate(kWozhidao, 500);
    head3.comment = u"lema";
    const TkxCandidateList incoming = {fake_candidate(u"\u6211", 900), head, head3};
    TkxCandidateList list = incoming;
    promote_sentence_final_particle_sentence(ctx, list);
    EXPECT_TRUE(testing::same_candidate_rows(list, incoming)) << u8(key);
  }
}

TEST(MeasureWordChar, FollowsTheDictionaryVariant) {
  struct Row {
    TkxDictionaryVariant variant;
    std::u16string text;
    bool expected;
  };
  // 个 and 個 swap results with the variant, 次 counts in both, 我 is in neither table, and 次次 fails
  // because the text must be a single character.
  const std::vector<Row> rows = {
      {dv_simplified, u"\u4e2a", true},  {dv_simplified, u"\u500b", false},  // 个 個
      {dv_traditional, u"\u500b", true}, {dv_traditional, u"\u4e2a", false},
      {dv_traditional, u"\u6b21", true}, {dv_simplified, u"\u6b21", true},  // 次 in both
      {dv_simplified, u"\u6211", false}, {dv_simplified, u"\u6b21\u6b21", false},
  };
  for (const Row& row : rows) {
    TkxLookupFixture fixture;
    fixture.e().settings.m_config.dictionary_variant = row.variant;
    TkxCandidateBuildContext& ctx = fixture.set_up(u"ge");
    EXPECT_EQ(is_measure_word_char(ctx, row.text), row.expected) << u8(row.text);
  }
}

const std::u16string kWomenzou = u"\u6211\u4eec\u8d70";  // 我们走
const std::u16string kYici = u"\u4e00\u6b21";            // 一次

TEST(ParticleAndMeasureTails, MeasureFormIsBuiltAndEnforced) {
  TkxLookupFixture fixture;
  // The last three syllables are yi, ci and ba, so this entry makes 一次吧 the wanted ending.
  fixture.provider->m_exact[u"yici"] = {fake_candidate(kYici, 700)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"womenzouyiciba");
  ASSERT_EQ(ctx.syllable_count, 6);
  // 我们走一次八 has its last three characters replaced by the form. 我们走以此吧 ends in the particle but not
  // in the form, so it is neither moved nor rewritten.
  TkxCandidateList list = {fake_candidate(kWomenzou + u"\u4e00\u6b21\u516b", 3000),
                           fake_candidate(kWomenzou + u"\u4ee5\u6b64\u5427", 2500), fake_candidate(u"\u6211", 100)};
  apply_particle_and_measure_word_tails(ctx, list);
  // The insertion drops the last row; the other full-length sentences go.
  EXPECT_EQ(candidate_texts(list), (std::vector<std::u16string>{kWomenzou + kYici + kBa}));
  // The row's 3000, the 700 of 一次 and the fixed 60960 make 64660; here the large bonus stays in
  // the score.
  EXPECT_EQ(list[0].score, 3000 + 700 + 60960);
}

TEST(ParticleAndMeasureTails, ExistingMeasureSentenceMovesUp) {
  TkxLookupFixture fixture;
  fixture.provider->m_exact[u"yici"] = {fake_candidate(kYici, 700)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"womenzouyiciba");
  // The last row already has the form, so it is moved up and no new sentence is built. Row 1 has
  // the full length without the form and is removed, while 我 and 你 are too short to be touched.
  TkxCandidateList list = {fake_candidate(u"\u6211", 9000), fake_candidate(kWomenzou + u"\u4ee5\u6b64\u5427", 2500),
                           fake_candidate(u"\u4f60", 100), fake_candidate(kWomenzou + kYici + kBa, 500)};
  apply_particle_and_measure_word_tails(ctx, list);
  EXPECT_EQ(candidate_texts(list), (std::vector<std::u16string>{kWomenzou + kYici + kBa, u"\u6211", u"\u4f60"}));
  // The 60000 that helped to pick the row is not kept: it ends at 1460, above a row with 9000.
  EXPECT_EQ(list[0].score, 500 + 960);
}

TEST(ParticleAndMeasureTails, SegmentRewriteWithTheParticle) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wozhidaoba");
  // No yi stands before the last two syllables, so there is no measure form and the one-character
  // segment 八 is swapped for 吧. The new row goes first, and its source, being last, drops off.
  TkxCandidateList list = {fake_candidate(u"\u6211", 3000),
                           sentence(fixture, kWozhidao + kEight, kWozhidao + u"\u0003" + kEight, 900)};
  apply_particle_and_measure_word_tails(ctx, list);
  EXPECT_EQ(candidate_texts(list), (std::vector<std::u16string>{kWozhidao + kBa, u"\u6211"}));
  EXPECT_EQ(list[0].score, 900 + 960);
  EXPECT_EQ(get_candidate_segment_path(fixture.e(), list[0], -1), kWozhidao + u"\u0003" + kBa);
}

// The rebuilt text already leads: it is not moved, and a copy with 960
// more goes above it, so the list holds the text twice.
TEST(ParticleAndMeasureTails, RebuiltTextAtTheTopIsCopiedAboveIt) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wozhidaoba");
  // Row 0 ends in the particle but needs no move, so the pass goes on to row 2, whose rewrite is
  // the text of row 0. The copy gets 400 + 960 = 1360 and 你 falls off the end.
  TkxCandidateList list = {fake_candidate(kWozhidao + kBa, 400), fake_candidate(u"\u6211", 3000),
                           sentence(fixture, kWozhidao + kEight, kWozhidao + u"\u0003" + kEight, 900),
                           fake_candidate(u"\u4f60", 10)};
  apply_particle_and_measure_word_tails(ctx, list);
  EXPECT_EQ(candidate_texts(list),
            (std::vector<std::u16string>{kWozhidao + kBa, kWozhidao + kBa, u"\u6211", kWozhidao + kEight}));
  EXPECT_EQ(list[0].score, 400 + 960);
  EXPECT_EQ(list[1].score, 400);
}

TEST(ParticleAndMeasureTails, TwoCharacterLastSegmentTakesTheWordOfItsSyllable) {
  TkxLookupFixture fixture;
  fixture.provider->m_exact[u"dao"] = {fake_candidate(u"\u5230", 300)};  // 到
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wozhidaoba");
  const std::u16string text = u"\u6211\u77e5\u9053\u516b";
  // The last segment 道八 has two characters. The particle takes the place of the second, and dao,
  // the syllable left over, is looked up afresh, which turns 道 into 到.
  TkxCandidateList list = {sentence(fixture, text, u"\u6211\u77e5\u0003\u9053\u516b", 900)};
  apply_particle_and_measure_word_tails(ctx, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].text, u"\u6211\u77e5\u5230" + kBa);
  // Word weight, row score and bonus add up to 2160.
  EXPECT_EQ(list[0].score, 300 + 900 + 960);
}

TEST(ParticleAndMeasureTails, ThreeSyllableKeysAreLeftAlone) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"zhidaoba");
  // The last segment is one character and could be rewritten, but three syllables are under the
  // minimum of four, so the rows must come back as they were.
  const TkxCandidateList incoming = {sentence(fixture, u"\u77e5\u9053\u516b", u"\u77e5\u9053\u0003" + kEight, 900)};
  TkxCandidateList list = incoming;
  apply_particle_and_measure_word_tails(ctx, list);
  EXPECT_TRUE(testing::same_candidate_rows(list, incoming));
}

}  // namespace
}  // namespace kx
