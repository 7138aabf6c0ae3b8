/*
 * Checks the passes that turn the candidates of the previous keystroke into candidates for the key
 * typed now. Each test sets up a key on a lookup fixture, plants what the pass may draw on (the
 * previous key and list, a ranked or session path, words in the fake provider's tables), runs the
 * pass and compares texts, comments, scores or paths. A candidate's comment is the pinyin that its
 * text does not yet cover, so much of the checking is whether head plus comment still spells the
 * whole key. State planted on the context or the engine has to go in after the key is set up and
 * before the pass runs. The table tests build a new fixture for each case, so nothing carries over
 * from one case to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/core/testing/kx_path_texts.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/reuse/kx_reuse_incremental.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

using testing::S;

// A context for key whose previous keystroke was previous_key with the
// given list (the engine marked it reusable).
TkxCandidateBuildContext& after(TkxLookupFixture& f, const std::u16string& previous_key,
                                const TkxCandidateList& previous, const std::u16string& key) {
  // The key is set up first and the previous keystroke is written over the resulting context. The
  // returned reference comes from the fixture, so f has to stay alive while the context is used.
  TkxCandidateBuildContext& ctx = f.set_up(key);
  ctx.previous_lookup_key = previous_key;
  ctx.previous_candidates = previous;
  return ctx;
}

// --- Incremental tail reuse -------------------------------------------------------

TEST(ReuseIncrementalReuse, TheSyllableYiFinishesAPreviousHeadWithTheCharacterOne) {
  struct Case {
    const char* note;
    TkxCandidateList previous;
    bool found;
    std::u16string text;
    std::int32_t score;
  };
  // In the first case the new letter i turns the comment y into yi, which 一 completes. The
  // candidates of 900 and 950 outweigh the chosen 800 but cannot be finished by one character: x
  // does not begin yi, and yiqiquy leaves more than the last syllable open. The result 2200 is
  // 1400 above the score of the head.
  const Case cases[] = {
      {"the heavier head whose comment y begins yi",
       {fake_candidate(u"我们一起去", 800, u"y"), fake_candidate(u"我们一起趣", 900, u"x"),
        fake_candidate(u"我们", 950, u"yiqiquy")},
       true,
       u"我们一起去一",
       2200},
      {"a comment that does not begin the syllable is ignored",
       {fake_candidate(u"我们一起趣", 900, u"x")},
       false,
       u"",
       0},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = after(f, u"womenyiqiquy", c.previous, u"womenyiqiquyi");
    TkxCandidate out;
    std::u16string path;
    EXPECT_EQ(try_incremental_single_tail_reuse(ctx, out, path), c.found) << c.note;
    // This runs for failing cases too: a pass that returns false must leave the text empty.
    EXPECT_EQ(out.text, c.text) << c.note;
    if (!c.found) continue;
    EXPECT_EQ(out.score, c.score) << c.note;
    // The added character covers the last syllable, so no pinyin is left over for a comment.
    EXPECT_TRUE(out.comment.empty()) << c.note;
    EXPECT_FALSE(out.has_dict_weight) << c.note;
    EXPECT_EQ(path, u"我们一起去" + S + u"一") << c.note;
  }
  // A key that is not the previous key plus one letter.
  TkxLookupFixture f(false);
  // The candidate is the one that succeeds above, and only the distance between the keys differs:
  // womenyiqiqu is two letters short of womenyiqiquyi.
  TkxCandidateBuildContext& ctx =
      after(f, u"womenyiqiqu", {fake_candidate(u"我们一起去", 800, u"y")}, u"womenyiqiquyi");
  TkxCandidate out;
  std::u16string path;
  EXPECT_FALSE(try_incremental_single_tail_reuse(ctx, out, path));
}

TEST(ReuseIncrementalReuse, TailReuseReadsTheLastSyllablesAsAWordThatAgreesWithTheHead) {
  TkxLookupFixture f(false);
  // n = 4: a heavy word whose first three characters are not the head's.
  f.provider->m_exact[u"jingtiananmen"] = {fake_candidate(u"惊天安门", 5000)};
  // n = 3: a word of weight 559 never qualifies; 天安门 agrees with 天安.
  f.provider->m_exact[u"tiananmen"] = {fake_candidate(u"天安们", 559), fake_candidate(u"天安门", 900)};
  // The key reads wo ai bei jing tian an men. The first candidate covers six syllables and its
  // comment me grows to men with the new n. The second is heavier, but ma cannot grow into men and
  // its 天按 disagrees with 天安门.
  const TkxCandidateList previous = {fake_candidate(u"我爱北京天安", 700, u"me"),
                                     fake_candidate(u"我爱北京天按", 990, u"ma")};
  TkxCandidateBuildContext& ctx = after(f, u"woaibeijingtiananme", previous, u"woaibeijingtiananmen");
  TkxCandidate out;
  std::u16string path;
  // With n = 4 the word has to begin with the head's 京天安, and 惊天安门 does not, so its weight of 5000
  // does not help. The same out and path go into the next call, so the failed try must leave no
  // text behind.
  EXPECT_FALSE(try_incremental_tail_reuse(ctx, 4, out, path));
  EXPECT_TRUE(out.text.empty());
  ASSERT_TRUE(try_incremental_tail_reuse(ctx, 3, out, path));
  EXPECT_EQ(out.text, u"我爱北京天安门");
  // Head score, word weight and 512 for each of the three tail syllables: 700 + 900 + 1536 = 3136.
  // The characters 天安 that head and word share appear once in the text, because the head is cut
  // back to 我爱北京 before the word is appended.
  EXPECT_EQ(out.score, 700 + 900 + 512 * 3);
  EXPECT_EQ(out.dict_weight, out.score);
  EXPECT_EQ(path, u"我爱北京" + S + u"天安门");
}

// --- Partial reuse ------------------------------------------------------------------

TEST(ReuseIncrementalReuse, PartialReuseCarriesHeadsThatCoveredThePreviousKey) {
  struct Case {
    const char* note;
    std::u16string previous_key;
    std::u16string key;
    TkxCandidateList previous;
    std::vector<std::u16string> texts;
    std::vector<std::u16string> comments;
  };
  // First case: the new b is appended to what was still open, so xihuan becomes xihuanb and a
  // candidate with nothing open gets b alone. The second 我很喜欢 is dropped as a duplicate. Second
  // case: zh grows to zha, while ch cannot. Third case: 你好 with shi reaches only nihaoshi, short
  // of the previous key nihaoshijiezh, so its comment cannot simply be extended.
  const Case cases[] = {
      {"a complete four-syllable candidate takes the fifth syllable as comment; heads below two characters stay out",
       u"wohenxihuan",
       u"wohenxihuanb",
       {fake_candidate(u"我很喜欢", 900), fake_candidate(u"我很", 800, u"xihuan"),
        fake_candidate(u"我", 700, u"henxihuan"), fake_candidate(u"我很喜欢", 850),
        fake_candidate(u"我很吸", 600, u"huan")},
       {u"我很喜欢", u"我很", u"我很吸"},
       {u"b", u"xihuanb", u"huanb"}},
      {"a head whose comment is zh carries over when the new tail begins with zh",
       u"nihaoshijiezh",
       u"nihaoshijiezha",
       {fake_candidate(u"你好世界", 900, u"zh"), fake_candidate(u"你好视界", 800, u"ch")},
       {u"你好世界"},
       {u"zha"}},
      {"a head that did not cover the previous key",
       u"nihaoshijiezh",
       u"nihaoshijiezha",
       {fake_candidate(u"你好", 900, u"shi")},
       {},
       {}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = after(f, c.previous_key, c.previous, c.key);
    TkxCandidateList out;
    // The return value is tied to the list: true exactly when something was carried.
    EXPECT_EQ(build_incremental_partial_reuse(ctx, out, false, 2), !c.texts.empty()) << c.note;
    EXPECT_EQ(candidate_texts(out), c.texts) << c.note;
    EXPECT_EQ(candidate_comments(out), c.comments) << c.note;
  }
}

// The floor applies to the dictionary weight alone. A score of 120 gives the weight 300 while the
// score stays 120, and a score of 450 is above the floor and becomes the weight unchanged.
TEST(ReuseIncrementalReuse, ACarriedCandidateWithoutDictionaryWeightGetsAtLeast300) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx =
      after(f, u"wohenxihuan", {rule_candidate(u"我很喜欢", 120), rule_candidate(u"我很稀缺", 450)}, u"wohenxihuanb");
  TkxCandidateList out;
  ASSERT_TRUE(build_incremental_partial_reuse(ctx, out, false, 2));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].has_dict_weight);
  EXPECT_EQ(out[0].dict_weight, 300);
  EXPECT_EQ(out[0].score, 120);
  EXPECT_EQ(out[1].dict_weight, 450);
}

TEST(ReuseIncrementalReuse, AStrongWordEndingTheKeyStopsPartialReuseUnlessTheCheckIsSkipped) {
  TkxLookupFixture f(false);
  f.provider->m_exact[u"zhongguo"] = {fake_candidate(u"中国", 900)};
  // The word is registered as a base entry besides being an exact match. The entry is written as
  // pinyin, a bar and the text.
  f.provider->m_base_entries.insert(u"zhongguo|中国");
  TkxCandidateBuildContext& ctx =
      after(f, u"womenaizhonggu", {fake_candidate(u"我们爱中", 900, u"gu")}, u"womenaizhongguo");
  TkxCandidateList out;
  // The two calls differ only in skip_tail_check. The first is stopped by 中国, which reads the last
  // two syllables zhongguo as a whole word; the second ignores it and grows the comment gu to guo.
  EXPECT_FALSE(build_incremental_partial_reuse(ctx, out, false, 2));
  EXPECT_TRUE(build_incremental_partial_reuse(ctx, out, true, 2));
  EXPECT_EQ(candidate_comments(out), std::vector<std::u16string>{u"guo"});
}

TEST(ReuseIncrementalReuse, ShortTailReuseGrowsThePreviousCommentByTheNewLetter) {
  TkxLookupFixture f(false);
  // The new i turns sh into shi and haosh into haoshi. Of the two 你好 the first is kept, with its
  // score of 900. 你好啊 has no comment for the letter to extend and is left out.
  const TkxCandidateList previous = {fake_candidate(u"你好", 900, u"sh"), fake_candidate(u"你好", 800, u"sh"),
                                     fake_candidate(u"你", 700, u"haosh"), fake_candidate(u"你好啊", 600)};
  TkxCandidateBuildContext& ctx = after(f, u"nihaosh", previous, u"nihaoshi");
  TkxCandidateList out;
  ASSERT_TRUE(try_short_321_tail_reuse(ctx, out, 1));
  EXPECT_EQ(candidate_texts(out), (std::vector<std::u16string>{u"你好", u"你"}));
  EXPECT_EQ(candidate_comments(out), (std::vector<std::u16string>{u"shi", u"haoshi"}));
  EXPECT_EQ(out[0].score, 900);
  // The list still holds the two results of the first call, yet exactly one is expected, so the
  // pass must replace its contents and not append. Raising min_chars to 2 removes 你.
  ASSERT_TRUE(try_short_321_tail_reuse(ctx, out, 2));
  EXPECT_EQ(candidate_texts(out), std::vector<std::u16string>{u"你好"});
}

TEST(ReuseIncrementalReuse, LongTailReuseOnlyWhileTheLastSyllableGrows) {
  struct Case {
    const char* note;
    std::u16string previous_key;
    std::u16string key;
    bool found;
  };
  // The first case keeps six syllables, wo men qu bei jing plus an initial that grows from z to
  // zh. In the second case the count rises from five to six, so the last syllable is a new one and
  // did not grow.
  const Case cases[] = {
      {"z grew into zh: the same six syllables", u"womenqubeijingz", u"womenqubeijingzh", true},
      {"the new letter added a syllable", u"womenqubeijing", u"womenqubeijingz", false},
      {"a full last syllable with a provider that is no SQLite store", u"womenqubeijingzh", u"womenqubeijingzha",
       false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // The three candidates share one text and differ in what they leave open. Each case therefore
    // has one that fits its previous key: z for the first, no comment for the second, zh for the
    // third. The failing cases do not fail for want of a candidate.
    TkxCandidateBuildContext& ctx =
        after(f, c.previous_key,
              {fake_candidate(u"我们去北京", 900, u"z"), fake_candidate(u"我们去北京", 900, u"zh"),
               fake_candidate(u"我们去北京", 900)},
              c.key);
    // The pass acts only on a composition marked as built incrementally. The mark is set after the
    // key is set up, since it belongs to that composition.
    f.e().composition.m_composition_built_incrementally = true;
    TkxCandidateList out;
    EXPECT_EQ(try_long_tail_partial_reuse(ctx, out), c.found) << c.note;
    if (c.found) {
      EXPECT_EQ(candidate_comments(out), std::vector<std::u16string>{u"zh"}) << c.note;
    }
  }
  // Not an incremental step.
  TkxLookupFixture f(false);
  // These are the keys of the passing case above with a fitting candidate; only the incremental
  // mark is not set, and that alone must stop the pass.
  TkxCandidateBuildContext& ctx =
      after(f, u"womenqubeijingz", {fake_candidate(u"我们去北京", 900, u"z")}, u"womenqubeijingzh");
  TkxCandidateList out;
  EXPECT_FALSE(try_long_tail_partial_reuse(ctx, out));
}

// --- Long incomplete tail reuse -----------------------------------------------------

TkxCandidate compound(const std::u16string& text, const std::u16string& comment, std::int32_t score = 900) {
  // The display kind is what makes a candidate eligible for the long incomplete tail reuse; a
  // plain candidate with the same text and comment is refused, as a case further down checks.
  TkxCandidate c = fake_candidate(text, score, comment);
  c.display_kind = cdk_lm_compound;
  return c;
}

TEST(ReuseIncrementalReuse, TheShownCompoundFollowsTheTailWhileTypingAndBackingUp) {
  // Typing jintianwanshangming shows the compound 今天晚上 + ming; the letter
  // t carries it with comment mingt, Backspace carries it back.
  TkxLookupFixture f(false);
  const std::u16string key = u"jintianwanshangming";
  // Builds run through the engine here, one for each keystroke. The candidates are planted after
  // this first build so that the next one finds them as the previous list.
  f.build(key);
  TkxEngineState& e = f.e();
  e.candidates.m_candidates = {fake_candidate(u"今天晚上明", 500), compound(u"今天晚上", u"ming")};
  // The next build may draw on the planted list only while this flag is set, so the test stops
  // here if it is not.
  ASSERT_TRUE(e.last_lookup.m_last_candidates_incrementally_reusable);

  f.build(key + u"t");
  ASSERT_TRUE(e.visible.m_has_forced_visible_top_candidate);
  EXPECT_TRUE(e.visible.m_forced_visible_top_from_incremental_lm_prefix);
  EXPECT_EQ(e.visible.m_forced_visible_top_candidate.text, u"今天晚上");
  EXPECT_EQ(e.visible.m_forced_visible_top_candidate.comment, u"mingt");
  // The forced candidate is stored together with the key it was made for, here the one ending in
  // mingt.
  EXPECT_EQ(e.visible.m_forced_visible_top_lookup_key, key + u"t");

  // The page showed the forced top.
  e.visible.m_visible_candidates_cache = {e.visible.m_forced_visible_top_candidate};
  e.visible.m_visible_candidates_cache_valid = true;
  ASSERT_TRUE(e.last_lookup.m_last_candidates_incrementally_reusable);
  // Backspace shortens the tail, so the comment has to shrink from mingt to ming while the
  // compound text stays.
  f.build(key);
  ASSERT_TRUE(e.visible.m_has_forced_visible_top_candidate);
  EXPECT_EQ(e.visible.m_forced_visible_top_candidate.text, u"今天晚上");
  EXPECT_EQ(e.visible.m_forced_visible_top_candidate.comment, u"ming");
}

TEST(ReuseIncrementalReuse, LongIncompleteTailReuseNeedsAMovedTailAndSearchesTheVisiblePageFirst) {
  struct Case {
    const char* note;
    std::u16string previous_key;
    std::u16string key;
    TkxCandidateList visible;
    TkxCandidateList previous;
    bool found;
    std::u16string text;
    std::u16string comment;
  };
  // In the first case the visible compound wins with a score of 100 over one of 900 in the full
  // list, so the place searched comes before the score. In the second the keys are equal and there
  // is no tail movement to follow. In the last the compound covered all four syllables, and the
  // new letter m becomes its whole comment.
  const Case cases[] = {
      {"the visible page before the full list",
       u"jintianwanshangming",
       u"jintianwanshangmingt",
       {compound(u"今天晚上", u"ming", 100)},
       {compound(u"金田万尚", u"ming", 900)},
       true,
       u"今天晚上",
       u"mingt"},
      {"the tail did not change",
       u"jintianwanshangming",
       u"jintianwanshangming",
       {},
       {compound(u"今天晚上", u"ming")},
       false,
       u"",
       u""},
      {"only compounds are carried",
       u"jintianwanshangming",
       u"jintianwanshangmingt",
       {},
       {fake_candidate(u"今天晚上", 900, u"ming")},
       false,
       u"",
       u""},
      {"a four-syllable key grew a fifth syllable: a compound without comment",
       u"jintianwanshang",
       u"jintianwanshangm",
       {},
       {compound(u"今天晚上", u"")},
       true,
       u"今天晚上",
       u"m"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = after(f, c.previous_key, c.previous, c.key);
    // The visible page is a separate list that after() does not fill. It is empty in the cases
    // that test the full list alone.
    ctx.previous_visible_candidates = c.visible;
    TkxCandidate out;
    EXPECT_EQ(try_long_incomplete_tail_reuse(ctx, out), c.found) << c.note;
    EXPECT_EQ(out.text, c.text) << c.note;
    EXPECT_EQ(out.comment, c.comment) << c.note;
  }
}

// Covers the way a compound can return although the previous list holds none: the candidate here
// is a plain one whose comment x does not fit the key.
TEST(ReuseIncrementalReuse, ARememberedThreeCharacterPairComesBackAsACompound) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = after(f, u"nihaoma", {fake_candidate(u"你好吗", 500, u"x")}, u"nihaomam");
  // The remembered query has to match the previous key, nihaoma. Of its two texts 你好吗 has the
  // three characters for ni hao ma, which leaves only the new m as comment.
  ctx.previous_short_three_exact_pair_query = u"nihaoma";
  ctx.previous_short_three_exact_pair_texts = {u"你好", u"你好吗"};
  TkxCandidate out;
  ASSERT_TRUE(try_long_incomplete_tail_reuse(ctx, out));
  EXPECT_EQ(out.text, u"你好吗");
  EXPECT_EQ(out.comment, u"m");
  // The score is a fixed 16000, not taken from the 500 of the previous candidate with the same
  // text.
  EXPECT_EQ(out.score, 16000);
  EXPECT_FALSE(out.has_dict_weight);
  EXPECT_EQ(out.display_kind, cdk_lm_compound);
  EXPECT_EQ(out.source, cs_rule);
}

// --- Pronoun and connector paths ------------------------------------------------------

TEST(ReuseIncrementalReuse, TheEarlyPronounPathCarriesHeadsOverABareInitial) {
  struct Case {
    const char* note;
    std::u16string previous_key;
    std::u16string key;
    TkxCandidateList previous;
    std::vector<std::u16string> texts;
  };
  // The key wo gen ta qu x ends in a bare initial. 我跟 is accepted in the first case because the
  // longer 我跟他去 comes before it; alone, as in the last case, it makes the whole pass fail. In the
  // second case xiang sits where the connector is expected, so the head is refused although it
  // covers four syllables.
  const Case cases[] = {
      {"pronoun, connector and a new initial",
       u"wogentaqu",
       u"wogentaqux",
       {fake_candidate(u"我跟他去", 900), fake_candidate(u"我跟", 800, u"taqu")},
       {u"我跟他去", u"我跟"}},
      {"the second syllable is no connector", u"woxiangtaqu", u"woxiangtaqux", {fake_candidate(u"我想他去", 900)}, {}},
      {"the first carried head has two characters",
       u"wogentaqu",
       u"wogentaqux",
       {fake_candidate(u"我跟", 800, u"taqu")},
       {}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = after(f, c.previous_key, c.previous, c.key);
    TkxCandidateList out;
    EXPECT_EQ(try_pronoun_connector_partial_early(ctx, out), !c.texts.empty()) << c.note;
    EXPECT_EQ(candidate_texts(out), c.texts) << c.note;
  }
}

TEST(ReuseIncrementalReuse, ThePronounTailPathNeedsACompleteSentence) {
  // The carried heads are all partial; only the previous complete sentence
  // (when nothing is carried) makes the list, with the first syllable's
  // characters after it.
  struct Case {
    const char* note;
    TkxCandidateList previous;
    bool found;
    std::vector<std::u16string> texts;
  };
  // The key grows from wogentaq to wogentaqu. In the first case 我跟他去 already has one character for
  // each of the four syllables and leads the list. In the second 我跟他 still leaves qu open, and
  // with no complete sentence the list must stay empty, without even the characters for wo.
  const Case cases[] = {
      {"the previous complete sentence of four characters",
       {fake_candidate(u"我跟他去", 1000)},
       true,
       {u"我跟他去", u"我", u"握"}},
      {"partial heads only", {fake_candidate(u"我跟他", 1000, u"q")}, false, {}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact[u"wo"] = {fake_candidate(u"我", 900), fake_candidate(u"握", 100)};
    TkxCandidateBuildContext& ctx = after(f, u"wogentaq", c.previous, u"wogentaqu");
    TkxCandidateList out;
    EXPECT_EQ(try_pronoun_connector_tail(ctx, out), c.found) << c.note;
    EXPECT_EQ(candidate_texts(out), c.texts) << c.note;
    if (c.found) {
      // The last entry is 握, a character for wo alone, so its comment is the rest of the key.
      EXPECT_EQ(out.back().comment, u"gentaqu") << c.note;
    }
  }
}

TEST(ReuseIncrementalReuse, ThePredictivePronounPathNeedsAnUnfinishedLastSyllable) {
  // The first key ends in the bare initial b, the second in the full syllable qu. The provider
  // gets words for the tails of both, so the second fails because its last syllable is finished
  // and not for lack of data.
  for (const std::u16string key : {u"wogentaqub", u"wogentaqu"}) {
    TkxLookupFixture f(false);
    f.provider->m_exact[u"wo"] = {fake_candidate(u"我", 900)};
    // 根 outweighs 跟, yet the result uses 跟: the second syllable is read as a connector, whatever
    // heavier characters share its pinyin.
    f.provider->m_exact[u"gen"] = {fake_candidate(u"根", 950), fake_candidate(u"跟", 800)};
    // The tail taqub has three syllables. 他去吧 fills them with three characters, while 它去 has only
    // two and loses despite its higher weight.
    f.provider->m_lookup[u"taqub"] = {fake_candidate(u"他去吧", 700), fake_candidate(u"它去", 990)};
    f.provider->m_lookup[u"taqu"] = {fake_candidate(u"他去", 700)};
    TkxCandidateBuildContext& ctx =
        after(f, key.substr(0, key.size() - 1), {fake_candidate(u"我跟他", 500, u"q")}, key);
    TkxCandidateList out;
    const bool unfinished = key == u"wogentaqub";
    EXPECT_EQ(try_pronoun_connector_predictive(ctx, out), unfinished) << u8(key);
    if (!unfinished) continue;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].text, u"我跟他去吧");
    // The weights of pronoun, connector and tail plus a fixed bonus: 900 + 800 + 700 + 24576 =
    // 26976.
    EXPECT_EQ(out[0].score, 900 + 800 + 700 + 24576);
    EXPECT_FALSE(out[0].has_dict_weight);
    EXPECT_EQ(out.back().text, u"我");
    EXPECT_EQ(out.back().comment, u"gentaqub");
  }
}

// --- Stable tail ----------------------------------------------------------------------

TEST(ReuseIncrementalReuse, TheStableTailKeepsTheRankedHeadAndReadsTheTailAsOneWord) {
  // The ranked path 我们|去|北京 extends to the partial 我们去北京 + hua. With
  // one head character read again, 京华 replaces 京 and the kept path falls
  // back to the kept head as one segment.
  struct Case {
    std::int32_t two_syllable_weight;
    std::u16string text;
    std::int32_t score;
    std::u16string path;
  };
  // First case: four kept characters at 256, the word's 800, 512 for each of its two syllables and
  // 64000 give 66848. Second case: five kept characters, 700 for 花, 512 for one syllable and 64000
  // give 66492. By the first formula 京华 at weight 300 would come to only 66348, below the reading
  // with 花.
  const Case cases[] = {
      {800, u"我们去北京华", 256 * 4 + 800 + 512 * 2 + 64000, u"我们去北" + S + u"京华"},
      {300, u"我们去北京花", 256 * 5 + 700 + 512 + 64000, u"我们" + S + u"去" + S + u"北京" + S + u"花"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    auto& exact = f.provider->m_exact;
    // The words are entered both joined and with an apostrophe between the syllables, so a lookup
    // in either spelling finds them.
    exact[u"women"] = exact[u"wo'men"] = {fake_candidate(u"我们", 900)};
    exact[u"beijing"] = exact[u"bei'jing"] = {fake_candidate(u"北京", 900)};
    exact[u"hua"] = {fake_candidate(u"花", 700)};
    exact[u"jinghua"] = {fake_candidate(u"京华", c.two_syllable_weight)};
    // 去 has no entry among the exact words; this reading is what ties it to the syllable qu.
    f.provider->m_char_readings.insert(u"qu|去");
    const std::u16string ranked_path = u"我们" + S + u"去" + S + u"北京";
    TkxCandidateBuildContext& ctx = f.set_up(u"womenqubeijinghua");
    // The stored query and its path belong together: the path spells womenqubeijing, and the
    // current key adds hua. No previous candidates are given, so the head can come only from here.
    f.e().last_lookup.m_last_ranked_query_key = u"womenqubeijing";
    f.e().last_lookup.m_last_ranked_top_path = ranked_path;
    TkxCandidate out;
    std::u16string path;
    ASSERT_TRUE(try_stable_tail_candidate(ctx, out, path)) << c.two_syllable_weight;
    EXPECT_EQ(out.text, c.text);
    EXPECT_TRUE(out.comment.empty());
    EXPECT_EQ(out.score, c.score);
    EXPECT_EQ(out.dict_weight, c.score);
    EXPECT_EQ(path, c.path);
  }
}

TEST(ReuseIncrementalReuse, TheStableTailNeedsAnOpenTailOfAtMostFourSyllables) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"womenqubeijinghua");
  TkxCandidate out;
  std::u16string path;
  // No ranked path and no safe fragment.
  EXPECT_FALSE(try_stable_tail_candidate(ctx, out, path));
  EXPECT_TRUE(out.text.empty());
}

// --- Directional previous paths ----------------------------------------------------------

TEST(ReuseIncrementalReuse, ADirectionWordFollowsThePreviousPlaceHead) {
  struct Case {
    const char* note;
    std::u16string previous_key;
    std::u16string key;
    TkxCandidateList previous;
    bool found;
    std::u16string text;
    std::int32_t score;
  };
  // The key may be several letters longer than the previous one here, as from do to dongbian. Form
  // A appends the word to the whole head: 800 + 500 + 12000 = 13300. Form B first takes 东 off 学校东,
  // since the word brings it again: 700 + 500 + 12000 = 13200. 学习 fails although its comment do
  // fits, because 习 is no place character.
  const Case cases[] = {
      {"form A: the head ends in 校 and the comment do begins dongbian",
       u"xuexiaodo",
       u"xuexiaodongbian",
       {fake_candidate(u"学校", 800, u"do")},
       true,
       u"学校东边",
       800 + 500 + 12000},
      {"form B: the previous 东 after 校 becomes the word 东边",
       u"xuexiaodongb",
       u"xuexiaodongbian",
       {fake_candidate(u"学校东", 700, u"b")},
       true,
       u"学校东边",
       700 + 500 + 12000},
      {"a head without a place character",
       u"xuexido",
       u"xuexidongbian",
       {fake_candidate(u"学习", 800, u"do")},
       false,
       u"",
       0},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // 冬边 is heavier but is no direction word, so the lighter 东边 has to be chosen.
    f.provider->m_exact[u"dongbian"] = {fake_candidate(u"冬边", 900), fake_candidate(u"东边", 500)};
    TkxCandidateBuildContext& ctx = after(f, c.previous_key, c.previous, c.key);
    TkxCandidate out;
    std::u16string path;
    EXPECT_EQ(try_directional_previous_reuse(ctx, out, path), c.found) << c.note;
    EXPECT_EQ(out.text, c.text) << c.note;
    if (c.found) {
      EXPECT_EQ(out.score, c.score) << c.note;
      // Both forms give the same path; in form B the 东 of the head must not remain as a segment of
      // its own.
      EXPECT_EQ(path, u"学校" + S + u"东边") << c.note;
    }
  }
}

TEST(ReuseIncrementalReuse, TheDirectionalPathTakesTheSessionPathOfTheHead) {
  TkxLookupFixture f(false);
  f.provider->m_exact[u"dongbian"] = {fake_candidate(u"东边", 500)};
  TkxCandidateBuildContext& ctx = f.set_up(u"womenxuexiaodongbian");
  TkxCandidate out;
  std::u16string path;
  // Without a session path or a leading-prefix head there is nothing.
  EXPECT_FALSE(try_directional_previous_path(ctx, out, path));
  // The session path is stored under the key without its last two syllables, womenxuexiao. The
  // direction word then becomes a third segment behind the two stored ones.
  f.e().session.m_session_ranked_query_paths[u"womenxuexiao"] = u"我们" + S + u"学校";
  ASSERT_TRUE(try_directional_previous_path(ctx, out, path));
  EXPECT_EQ(out.text, u"我们学校东边");
  // The word's 500, 256 for each of the four head characters and a bonus of 76000 add up to 77524.
  EXPECT_EQ(out.score, 500 + 256 * 4 + 76000);
  EXPECT_EQ(path, u"我们" + S + u"学校" + S + u"东边");
}

TEST(ReuseIncrementalReuse, ADirectionTailCompletesACandidateWhoseCommentIsTheLastTwoSyllables) {
  struct Case {
    const char* note;
    TkxCandidate candidate;
    bool found;
  };
  // The comment has to be exactly the last two syllables. With xiaodongbian one more syllable is
  // open, and appending a two-character word would leave xiao without a character.
  const Case cases[] = {
      {"comment dongbian after 学校", fake_candidate(u"我们学校", 1000, u"dongbian"), true},
      {"a comment of three syllables", fake_candidate(u"我们学", 1000, u"xiaodongbian"), false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // Both words are direction words listed under dongbian, so the weight decides and 东面 wins with
    // 600 over 500.
    f.provider->m_exact[u"dongbian"] = {fake_candidate(u"东边", 500), fake_candidate(u"东面", 600)};
    TkxCandidateBuildContext& ctx = f.set_up(u"womenxuexiaodongbian");
    TkxCandidate out;
    std::u16string path;
    // The path passed in is empty, so the candidate's text 我们学校 stands as a single segment in the
    // resulting path.
    EXPECT_EQ(extend_with_direction_tail(ctx, c.candidate, u"", out, path), c.found) << c.note;
    if (!c.found) continue;
    EXPECT_EQ(out.text, u"我们学校东面") << c.note;
    EXPECT_EQ(out.score, 1000 + 600 + 12000) << c.note;
    // The dictionary weight is that of the appended word alone, while the score 13600 also holds
    // the candidate's 1000 and the bonus.
    EXPECT_EQ(out.dict_weight, 600) << c.note;
    EXPECT_EQ(path, u"我们学校" + S + u"东面") << c.note;
  }
}

}  // namespace
}  // namespace kx
