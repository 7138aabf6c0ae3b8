/*
 * Checks the particle tests, the sentence builders, the two-syllable partial, particle promotion
 * and the suffix lookups against worked scores. Most cases register dictionary answers on a
 * TkxShortQueryFixture and then ask for a context by key, so each result follows from the few
 * entries given. The last test runs the builders over a real SQLite store instead, where
 * two-syllable words take the exact lookup. Expected scores are often written as sums that mirror
 * the terms in the builders, so a changed constant shows which term moved.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/sources/kx_sources_everyday_phrases.h"

#include <gtest/gtest.h>

#include "common/kx_config.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/sources/kx_sources_open_tails.h"
#include "engine/kit/testing/kx_short_query_fixture.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

using testing::texts;
using testing::TkxShortQueryFixture;

// The table covers both scripts, mixed case and the empty key.
TEST(LookupParticles, TrailingParticleOfTheKey) {
  struct Case {
    std::u16string key;
    bool traditional;
    bool ends;
    std::u16string syllable, character;
  } cases[] = {
      {u"haoba", false, true, u"ba", u"吧"}, {u"haoma", false, true, u"ma", u"吗"},
      {u"haoma", true, true, u"ma", u"嗎"},  {u"HaoNe", false, true, u"ne", u"呢"},
      {u"zoula", false, true, u"la", u"啦"}, {u"chile", false, true, u"le", u"了"},
      {u"haowa", false, true, u"wa", u"哇"}, {u"shiya", false, true, u"ya", u"呀"},
      {u"nihao", false, false, u"", u""},    {u"kanzhe", false, false, u"", u""},  // zhe is no particle here
      {u"", false, false, u"", u""},
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx(false, c.traditional);
    // Starting both strings at x proves that a failed call clears them and does not just leave
    // them alone.
    std::u16string syllable = u"x", character = u"x";
    EXPECT_EQ(get_trailing_particle(fx.e().settings.m_config, c.key, syllable, character), c.ends) << u8(c.key);
    EXPECT_EQ(key_ends_with_particle_syllable(c.key), c.ends) << u8(c.key);
    EXPECT_EQ(syllable, c.syllable) << u8(c.key);
    EXPECT_EQ(character, c.character) << u8(c.key);
  }
}

TEST(LookupParticles, WholeFunctionCharacterSentence) {
  TkxShortQueryFixture fx;
  auto& ctx = fx.key(u"woyequ");
  ASSERT_EQ(ctx.syllable_count, 3);
  TkxCandidate out;
  ASSERT_TRUE(build_function_word_sentence_partial(ctx, out));
  EXPECT_EQ(out.text, u"我也去");
  EXPECT_EQ(out.comment, u"");
  // Three syllables at 1200 each plus the base of 18000.
  EXPECT_EQ(out.score, 21600);
  EXPECT_TRUE(out.has_dict_weight);
  EXPECT_EQ(out.dict_weight, 21600);
  EXPECT_EQ(out.source, cs_rule);

  // The dictionary's own reading of the whole key wins: no sentence.
  fx.exact(u"woyequ", {fake_candidate(u"我也去", 500)});
  EXPECT_FALSE(build_function_word_sentence_partial(fx.key(u"woyequ"), out));

  // Traditional script.
  TkxShortQueryFixture traditional(false, true);
  // The syllable mei shows the script choice, since its character differs between simplified and
  // traditional while those of wo and ye do not.
  ASSERT_TRUE(build_function_word_sentence_partial(traditional.key(u"woyemei"), out));
  EXPECT_EQ(out.text, u"我也沒");
}

TEST(LookupParticles, SyllablesWithoutFunctionCharactersNeedWords) {
  TkxShortQueryFixture fx;
  // With 请 available the walk gets past qing, so the refusal comes from the rule that a sentence
  // without any word must consist of function characters alone.
  fx.lookup(u"qing", {fake_candidate(u"请", 500)});
  TkxCandidate out;
  // ta has 他, qing has none: never a whole function-character sentence,
  // and the walk over ta qing finds no word.
  EXPECT_FALSE(build_function_word_sentence_partial(fx.key(u"taqingni"), out));
  // A syllable with no function character, no word and no strong character.
  EXPECT_FALSE(build_function_word_sentence_partial(fx.key(u"wobeiqu"), out));
  // Two syllables never reach the builder.
  EXPECT_FALSE(build_function_word_sentence_partial(fx.key(u"woqu"), out));
}

TEST(LookupParticles, WordPlusHe) {
  TkxShortQueryFixture fx;
  // 碰有 has the right length but its 300 is below the limit of 420, so it cannot be chosen.
  fx.lookup(u"pengyou", {fake_candidate(u"朋友", 800), fake_candidate(u"碰有", 300)});
  TkxCandidate out;
  ASSERT_TRUE(build_function_word_sentence_partial(fx.key(u"pengyouhe"), out));
  EXPECT_EQ(out.text, u"朋友和");
  // The word enters with its plain 800; the length share of find_word_at is not part of this
  // shape.
  EXPECT_EQ(out.score, 800 + 900 + 19450);

  // A word below 420 is no strong word.
  fx.lookup(u"pengyou", {fake_candidate(u"朋友", 400)});
  // At 400 neither the shape with he nor the greedy walk gets a word, and peng has no
  // function-word character to fall back on.
  EXPECT_FALSE(build_function_word_sentence_partial(fx.key(u"pengyouhe"), out));
}

TEST(LookupParticles, FourSyllablePhraseOfTwoWords) {
  struct Case {
    // The best tail word weighs 800, so a rival must stay below 640. That is why 500 still builds
    // and 700 does not.
    std::int32_t second_tail;  // weight of a rival tail word; 0: none
    bool built;
  } cases[] = {{0, true}, {500, true}, {700, false}};
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    fx.lookup(u"zhongguo", {fake_candidate(u"中国", 900)});
    // 人民币 is heavier but has three characters, so it must neither win nor count as the rival.
    TkxCandidateList tails = {fake_candidate(u"人民", 800), fake_candidate(u"人民币", 900)};
    if (c.second_tail > 0) tails.push_back(fake_candidate(u"人名", c.second_tail));
    fx.prefix(u"renmin", tails);
    TkxCandidate out;
    EXPECT_EQ(build_function_word_sentence_partial(fx.key(u"zhongguorenmin"), out), c.built) << c.second_tail;
    if (!c.built) continue;
    EXPECT_EQ(out.text, u"中国人民");
    EXPECT_EQ(out.comment, u"");
    // The bracket is the first word's value: weight, 2 x 120 for its length, and 950.
    EXPECT_EQ(out.score, 800 + (900 + 240 + 950) + 20900);
  }
}

TEST(LookupParticles, GreedySentenceOverTheHead) {
  TkxShortQueryFixture fx;
  fx.lookup(u"kanshu", {fake_candidate(u"看书", 700)});
  TkxCandidate out;
  // The four-syllable shapes do not fit, because ba is a complete syllable and wokan is no word.
  // Since wo has a function character, the greedy walk may run.
  ASSERT_TRUE(build_function_word_sentence_partial(fx.key(u"wokanshuba"), out));
  EXPECT_EQ(out.text, u"我看书");
  // The walk leaves out the last syllable, which becomes the comment.
  EXPECT_EQ(out.comment, u"ba");
  // 我 before a word (900 + 220), the word (2 x 120 + 700 + 950), 260 a head syllable.
  EXPECT_EQ(out.score, 18000 + 1120 + 1890 + 3 * 260);
  EXPECT_EQ(out.dict_weight, out.score);
}

TEST(LookupParticles, GreedySentenceGivesItsLastSingleCharacterBack) {
  TkxShortQueryFixture fx;
  fx.lookup(u"kanshu", {fake_candidate(u"看书", 700)});
  fx.lookup(u"hao", {fake_candidate(u"好", 600)});
  TkxCandidate out;
  // kanshu hao hao + ba: the walk ends with a single 好, which goes back to
  // the tail with its weight.
  ASSERT_TRUE(build_function_word_sentence_partial(fx.key(u"kanshuhaohaoba"), out));
  EXPECT_EQ(out.text, u"看书好");
  EXPECT_EQ(out.comment, u"haoba");
  // Only one 好 remains in the sum, and 260 is counted for three syllables, not four, since the
  // second one was given back.
  EXPECT_EQ(out.score, 18000 + 1890 + (600 + 220) + 3 * 260);
}

TEST(LookupParticles, TwoSyllableHeadPartial) {
  TkxShortQueryFixture fx;
  // 我 has the highest weight but only one character, so the length test must drop it before
  // weights are compared.
  fx.exact(u"women", {fake_candidate(u"我们", 900), rule_candidate(u"我", 1200), fake_candidate(u"窝们", 300)});
  TkxCandidate out;
  ASSERT_TRUE(build_two_syllable_head_partial(fx.key(u"womenzou"), out));
  EXPECT_EQ(out.text, u"我们");
  EXPECT_EQ(out.comment, u"zou");
  // One syllable is left over, so 80 is taken off once.
  EXPECT_EQ(out.score, 900 - 80 + 37800);
  EXPECT_EQ(out.dict_weight, out.score);
  ASSERT_TRUE(build_two_syllable_head_partial(fx.key(u"womenzoulu"), out));
  EXPECT_EQ(out.comment, u"zoulu");
  // Two syllables are left over, which doubles the deduction to 160.
  EXPECT_EQ(out.score, 900 - 160 + 37800);

  EXPECT_FALSE(build_two_syllable_head_partial(fx.key(u"womenba"), out));  // a particle ending
  EXPECT_FALSE(build_two_syllable_head_partial(fx.key(u"women"), out));    // two syllables
  fx.exact(u"womenzou", {rule_candidate(u"我们走", 100)});
  EXPECT_FALSE(build_two_syllable_head_partial(fx.key(u"womenzou"), out));  // the key has its own word
}

TEST(LookupParticles, ParticleEndingTopGainsItsBonus) {
  TkxShortQueryFixture fx;
  auto& ctx = fx.key(u"womenquba");
  ASSERT_EQ(ctx.syllable_count, 4);
  TkxCandidateList list = {rule_candidate(u"我们去吧", 1000), rule_candidate(u"我们去爸", 900)};
  promote_particle_ending_candidate(ctx, list);
  EXPECT_EQ(texts(list), "我们去吧|我们去爸");
  // Already first, the candidate still gains 1800 on top of its 1000.
  EXPECT_EQ(list[0].score, 2800);
  EXPECT_TRUE(list[0].has_dict_weight);
  EXPECT_EQ(list[0].dict_weight, 2800);

  // Further down: moved up with the same changes.
  list = {rule_candidate(u"我们去爸", 1000), fake_candidate(u"我们去吧", 900)};
  // Another source is set beforehand, so the later check shows that promotion overwrites it with
  // cs_rule.
  list[1].source = cs_user;
  promote_particle_ending_candidate(ctx, list);
  EXPECT_EQ(texts(list), "我们去吧|我们去爸");
  EXPECT_EQ(list[0].score, 2700);
  EXPECT_EQ(list[0].source, cs_rule);
  // The dictionary weight follows the raised score, 900 + 1800, because that is the larger of the
  // two.
  EXPECT_EQ(list[0].dict_weight, 2700);

  // Three syllables are left alone.
  auto& three = fx.key(u"womenba");
  list = {rule_candidate(u"我们爸", 1000)};
  promote_particle_ending_candidate(three, list);
  // The particle rule starts at four syllables, so the unchanged score shows an early return.
  EXPECT_EQ(list[0].score, 1000);
}

TEST(LookupParticles, ParticleEndingBuiltFromTheBestHead) {
  TkxShortQueryFixture fx;
  auto& ctx = fx.key(u"womenquba");
  // Both entries yield the head 我们去, one by dropping its last character and one as a partial whose
  // comment is the particle.
  TkxCandidateList list = {rule_candidate(u"我们去爸", 1000), rule_candidate(u"我们去", 1500, u"ba")};
  promote_particle_ending_candidate(ctx, list);
  // The partial already exists: no head partial is added.
  EXPECT_EQ(texts(list), "我们去吧|我们去爸|我们去/ba");
  // The partial's 1500 beats the front's 1000, and 1800 is added to it.
  EXPECT_EQ(list[0].score, 3300);
  EXPECT_EQ(list[0].dict_weight, 3300);
  EXPECT_EQ(list[0].source, cs_rule);
  // The remembered path must keep the particle as a segment of its own.
  EXPECT_EQ(get_candidate_segment_path(fx.e(), list[0], -1), seg_path({u"我们去", u"吧"}));

  // Only the complete candidate qualifies: its head partial is appended.
  list = {rule_candidate(u"我们", 5000, u"quba"), rule_candidate(u"我们去爸", 1000)};
  promote_particle_ending_candidate(ctx, list);
  EXPECT_EQ(texts(list), "我们去吧|我们/quba|我们去爸|我们去/ba");
  EXPECT_EQ(list[0].score, 6800);  // the top's score was the larger
  // The added head partial scores 6800 - 320, yet stands last because it is appended.
  EXPECT_EQ(list[3].score, 6480);
  EXPECT_EQ(get_candidate_segment_path(fx.e(), list[3], -1), u"我们去");
}

TEST(LookupParticles, ExactSuffixWords) {
  TkxShortQueryFixture fx;
  fx.exact(u"kanshu", {rule_candidate(u"看", 900), fake_candidate(u"看书", 700), rule_candidate(u"砍树", 800)});
  auto& ctx = fx.key(u"wokanshu");
  // 看 is heavier at 900 but has one character, so the larger of the two-character entries is
  // returned.
  EXPECT_EQ(best_exact_suffix_word_weight(ctx, 2), 800);
  EXPECT_TRUE(has_exact_suffix_word(ctx, 2));
  // No entry is registered for shu alone, which gives the weight for none.
  EXPECT_EQ(best_exact_suffix_word_weight(ctx, 1), 0);
  EXPECT_FALSE(has_exact_suffix_word(ctx, 3));  // the whole key is no suffix
}

TEST(LookupParticles, BuildersOverTheSqliteStore) {
  TkxFixtureDictionary store_files;
  // 那 outweighs 哪 in the store, so the result for naer below cannot come from simply taking the
  // heaviest character for na.
  store_files.write_base({{{u"pengyou", u"朋友", 800},
                           {u"pengyou", u"碰有", 100},
                           {u"he", u"和", 600},
                           {u"wo", u"我", 900},
                           {u"ye", u"也", 900},
                           {u"qu", u"去", 900},
                           {u"na", u"哪", 700},
                           {u"na", u"那", 900},
                           {u"er", u"儿", 300}}});
  auto sqlite = std::make_unique<TkxSqliteDictionary>(store_files.base_path(), store_files.user_path(), false);
  ASSERT_TRUE(sqlite->open());
  TkxCandidateList pengyou;
  // The weight is read back before the store is moved into the engine, because the pointer is
  // empty afterwards. The expected score thus rests on what the store returns, not on the 800
  // written.
  ASSERT_TRUE(sqlite->lookup_exact_full_pinyin(u"pengyou", pengyou));
  const std::int32_t weight =
      pengyou[0].has_dict_weight ? std::max(pengyou[0].score, pengyou[0].dict_weight) : pengyou[0].score;
  TkxEngineConfig config = default_engine_config();
  config.debug_mode = false;
  TkxEngine engine(candidate_pipeline(), config, false, true, std::move(sqlite));
  TkxEngineState& e = engine_state(engine);

  // Fills in by hand the context fields these builders need. The syllable count passed in must
  // match the key's real split, or the sentence builder refuses the key. All contexts share the
  // engine's one lookup cache.
  auto context = [&](const std::u16string& key, std::int32_t syllables) {
    e.composition.m_composition_text = key;
    TkxCandidateBuildContext ctx;
    ctx.reach = TkxPassReach(e);
    ctx.build_lookup_cache = &e.lookup_caches.m_build_lookup_cache;
    ctx.lookup_key = key;
    ctx.syllable_count = syllables;
    ctx.multi_syllable = syllables > 1;
    return ctx;
  };
  TkxCandidate out;
  auto woyequ = context(u"woyequ", 3);
  ASSERT_TRUE(build_function_word_sentence_partial(woyequ, out));
  EXPECT_EQ(out.text, u"我也去");
  EXPECT_EQ(out.score, 21600);

  // Over the store, two-syllable words come from its exact lookup.
  auto pengyouhe = context(u"pengyouhe", 3);
  ASSERT_TRUE(build_function_word_sentence_partial(pengyouhe, out));
  EXPECT_EQ(out.text, u"朋友和");
  EXPECT_EQ(out.score, weight + 900 + 19450);

  auto naer = context(u"naer", 2);
  ASSERT_TRUE(build_erhua_candidate(naer, out));
  EXPECT_EQ(out.text, u"哪儿");
}

}  // namespace
}  // namespace kx
