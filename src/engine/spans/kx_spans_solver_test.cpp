#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_attachments.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/spans/kx_spans_solver.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::user_word;

TkxResolvedSpan solve_spans(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t len) {
  TkxResolvedSpan s;
  // Marked outputs: a failure must overwrite every one of them.
  s.text = u"#";
  s.path = u"#";
  s.score = 77;
  s.segments = 77;
  s.has_anchor = true;
  s.anchor = 77;
  s.found = resolve_query_span(ctx, start, len, s.text, s.score, s.segments, s.path, s.has_anchor, s.anchor);
  return s;
}

void expect_failure_outputs(const TkxResolvedSpan& s, const char* note) {
  EXPECT_FALSE(s.found) << note;
  EXPECT_EQ(s.text, u"") << note;
  EXPECT_EQ(s.path, u"") << note;
  EXPECT_EQ(s.score, 0) << note;
  EXPECT_EQ(s.segments, 0) << note;
  EXPECT_FALSE(s.has_anchor) << note;
  EXPECT_EQ(s.anchor, -1) << note;
}

// Twelve two-character words of weight 100 that start with 窝.
TkxCandidateList wo_fillers(std::size_t count) {
  static const std::u16string tails = u"一二三四五六七八九十百千";
  TkxCandidateList list;
  for (std::size_t i = 0; i < count; ++i) list.push_back(fake_candidate(std::u16string(u"窝") + tails[i], 100));
  return list;
}

TEST(SpansSpanSolver, SpansOutsideTheKeyOrOnAKeyThatIsNotFullPinyinFail) {
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t start;
    std::int32_t len;
  };
  const Case cases[] = {
      {"length 0", u"dewoni", 0, 0},
      {"length 9", u"dewonidewonidewoni", 0, 9},
      {"start -1", u"dewoni", -1, 1},
      {"a span ending past the last syllable", u"dewoni", 2, 2},
      {"a start past the last syllable", u"dewoni", 3, 1},
      {"a key ending in a bare initial is not full pinyin", u"dewon", 0, 1},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact[u"de"] = {fake_candidate(u"的", 900)};
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    expect_failure_outputs(solve_spans(ctx, c.start, c.len), c.note);
  }
}

TEST(SpansSpanSolver, WithoutAProviderOnlyFixedFunctionCharactersAnswer) {
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t start;
    std::int32_t len;
    bool traditional;
    TkxResolvedSpan expected;
  };
  const Case cases[] = {
      // 520 + 1800 compressed to 358, plus 1200 for a one-syllable edge.
      {"de alone", u"de", 0, 1, false, {true, u"的", 1558, 1, u"的", false, 0}},
      {"a syllable without a fixed character", u"qing", 0, 1, false, {}},
      {"bei has none either", u"bei", 0, 1, false, {}},
      {"two fixed characters add up",
       u"wode",
       0,
       2,
       false,
       {true, u"我的", 3116, 2, seg_path({u"我", u"的"}), false, 0}},
      {"one syllable without a character sinks the span", u"deqing", 0, 2, false, {}},
      {"the span inside a longer key",
       u"qingwode",
       1,
       2,
       false,
       {true, u"我的", 3116, 2, seg_path({u"我", u"的"}), false, 0}},
      {"the traditional form", u"zhe", 0, 1, true, {true, u"這", 1558, 1, u"這", false, 0}},
      {"the simplified form", u"zhe", 0, 1, false, {true, u"这", 1558, 1, u"这", false, 0}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    if (c.traditional) f.e().settings.m_config.dictionary_variant = dv_traditional;
    detach_dictionary_provider(f.e());
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    const TkxResolvedSpan s = solve_spans(ctx, c.start, c.len);
    if (!c.expected.found) {
      expect_failure_outputs(s, c.note);
      continue;
    }
    EXPECT_TRUE(s.found) << c.note;
    EXPECT_EQ(s.text, c.expected.text) << c.note;
    EXPECT_EQ(s.score, c.expected.score) << c.note;
    EXPECT_EQ(s.segments, c.expected.segments) << c.note;
    EXPECT_EQ(s.path, c.expected.path) << c.note;
    EXPECT_EQ(s.has_anchor, c.expected.has_anchor) << c.note;
    EXPECT_EQ(s.anchor, c.expected.anchor) << c.note;
  }
}

TEST(SpansSpanSolver, EdgesScoreByLengthAndByTheWordTheyStartBeforeAWord) {
  struct Case {
    const char* note;
    std::u16string key;
    std::map<std::u16string, TkxCandidateList> exact;
    std::int32_t start;
    std::int32_t len;
    TkxResolvedSpan expected;
  };
  const Case cases[] = {
      // 3 x 3 x 1200 + 3200 above the word's weight.
      {"a three-syllable word is an anchor",
       u"zhongguoren",
       {{u"zhongguoren", {fake_candidate(u"中国人", 3000)}}},
       0,
       3,
       {true, u"中国人", 17000, 1, u"中国人", true, 3}},
      // 5000 compresses to 716, plus 2 x 2 x 1200.
      {"a two-syllable word",
       u"zhongguo",
       {{u"zhongguo", {fake_candidate(u"中国", 5000)}}},
       0,
       2,
       {true, u"中国", 5516, 1, u"中国", false, 0}},
      // 我 before 的: 3116, less min(8 x 1252, 48000) + 24000, since 窝的 (the
      // best word of wo+de) is not 我的; the whole-span 窝的 does not share
      // the first character, and a weak non-user word whose first character
      // is not the fixed 我 is no edge.
      {"a character that does not start the pair's best word",
       u"wode",
       {{u"wode", {fake_candidate(u"窝的", 100)}}},
       0,
       2,
       {true, u"我的", -30900, 2, seg_path({u"我", u"的"}), false, 0}},
      {"the same word as a user word is an edge",
       u"wode",
       {{u"wode", {user_word(u"窝的", 100)}}},
       0,
       2,
       {true, u"窝的", 4900, 1, u"窝的", false, 0}},
      // Only the first 12 entries name the best pair word: 我的 at index 12
      // would have earned a bonus instead of the penalty.
      {"the pair word is taken from the first 12 entries",
       u"wode",
       {{u"wode",
         [] {
           TkxCandidateList list = wo_fillers(12);
           list.push_back(fake_candidate(u"我的", 50000));
           return list;
         }()}},
       0,
       2,
       {true, u"我的", -30900, 2, seg_path({u"我", u"的"}), false, 0}},
      // 的 (1558) + 我们 (716 + 4800) + 你 (1558), and 1800 for 的 before a
      // word of two characters although 得我 is the best word of de+wo.
      {"de before a word",
       u"dewomenni",
       {{u"women", {fake_candidate(u"我们", 5000)}}, {u"dewo", {fake_candidate(u"得我", 100)}}},
       0,
       4,
       {true, u"的我们你", 10432, 3, seg_path({u"的", u"我们", u"你"}), false, 0}},
      // The DP keeps 我+的 (5000-weight characters, 731 + 1200 each, and
      // 289 + 1200 for forming the best pair word 我的); the whole-span 我得
      // (1 + 8 x 240 + 4800) is within 512 and starts with 我.
      {"a whole-span word sharing the first character replaces two segments",
       u"wode",
       {{u"wo", {fake_candidate(u"我", 5000)}},
        {u"de", {fake_candidate(u"的", 5000)}},
        {u"wode", {fake_candidate(u"我得", 1), fake_candidate(u"我的", 100)}}},
       0,
       2,
       {true, u"我得", 6721, 1, u"我得", false, 0}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact = c.exact;
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    const TkxResolvedSpan s = solve_spans(ctx, c.start, c.len);
    EXPECT_EQ(s.found, c.expected.found) << c.note;
    EXPECT_EQ(s.text, c.expected.text) << c.note;
    EXPECT_EQ(s.score, c.expected.score) << c.note;
    EXPECT_EQ(s.segments, c.expected.segments) << c.note;
    EXPECT_EQ(s.path, c.expected.path) << c.note;
    EXPECT_EQ(s.has_anchor, c.expected.has_anchor) << c.note;
    EXPECT_EQ(s.anchor, c.expected.anchor) << c.note;
    // The path splits into exactly segments pieces that spell the text.
    std::u16string joined;
    std::int32_t pieces = 0;
    std::size_t begin = 0;
    for (;;) {
      const std::size_t end = s.path.find(u'\u0003', begin);
      joined += s.path.substr(begin, end == std::u16string::npos ? std::u16string::npos : end - begin);
      ++pieces;
      if (end == std::u16string::npos) break;
      begin = end + 1;
    }
    EXPECT_EQ(joined, s.text) << c.note;
    EXPECT_EQ(pieces, s.segments) << c.note;
  }
}

TEST(SpansSpanSolver, ThreeSyllableSpansTryTheWordAndCharacterSplits) {
  // wo + aini: the DP sees only 我 and the word 爱你 (whose head differs from
  // no fixed character), the 1+2 split 我爱你 scores compress(2320 + 5000 +
  // 4096, 2) + 14000 = 15357 and carries an anchor of 3.
  TkxLookupFixture f(true);
  f.provider->m_exact[u"aini"] = {fake_candidate(u"爱你", 5000)};
  TkxCandidateBuildContext& ctx = f.set_up(u"woaini");
  const TkxResolvedSpan s = solve_spans(ctx, 0, 3);
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.text, u"我爱你");
  EXPECT_EQ(s.score, 15357);
  EXPECT_EQ(s.segments, 1);
  EXPECT_EQ(s.path, u"我爱你");
  EXPECT_TRUE(s.has_anchor);
  EXPECT_EQ(s.anchor, 3);
  EXPECT_NE(u8(f.e().last_lookup.m_last_full_path_debug_info).find(" tfix3=[text=我爱你 score=15357]"),
            std::string::npos);

  TkxLookupFixture quiet(false);
  quiet.provider->m_exact[u"aini"] = {fake_candidate(u"爱你", 5000)};
  TkxCandidateBuildContext& quiet_ctx = quiet.set_up(u"woaini");
  EXPECT_EQ(solve_spans(quiet_ctx, 0, 3).text, u"我爱你");
  EXPECT_EQ(quiet.e().last_lookup.m_last_full_path_debug_info.find(u"tfix3"), std::u16string::npos);
}

TEST(SpansSpanSolver, AnswersAreStoredForTheLookupUnlessTheOracleGuardIsRaised) {
  TkxLookupFixture f(false);
  f.provider->m_exact[u"women"] = {fake_candidate(u"我们", 5000)};
  TkxCandidateBuildContext& ctx = f.set_up(u"womenqing");
  const TkxResolvedSpan first = solve_spans(ctx, 0, 2);
  ASSERT_TRUE(first.found);
  const std::int32_t reads = ctx.cache_hits + ctx.cache_misses;
  const std::size_t provider_reads = f.provider->m_exact_queries.size();
  const TkxResolvedSpan again = solve_spans(ctx, 0, 2);
  EXPECT_EQ(again.text, first.text);
  EXPECT_EQ(again.score, first.score);
  EXPECT_EQ(again.path, first.path);
  EXPECT_EQ(ctx.cache_hits + ctx.cache_misses, reads) << "a stored answer reads nothing";
  EXPECT_EQ(f.provider->m_exact_queries.size(), provider_reads);

  // qing has no answer; the verdict is stored too.
  expect_failure_outputs(solve_spans(ctx, 2, 1), "qing");
  const std::int32_t after_miss = ctx.cache_hits + ctx.cache_misses;
  expect_failure_outputs(solve_spans(ctx, 2, 1), "qing again");
  EXPECT_EQ(ctx.cache_hits + ctx.cache_misses, after_miss);
  EXPECT_EQ(ctx.memos.span_solver.span_state[2][1], 1);

  // While the guard is raised the answer is computed, not stored; a stored
  // answer is still read.
  f.e().long_search.m_disable_subspan_standalone_oracle = 1;
  const TkxResolvedSpan guarded = solve_spans(ctx, 1, 1);
  EXPECT_FALSE(guarded.found) << "men has no character";
  EXPECT_EQ(ctx.memos.span_solver.span_state[1][1], 0);
  const TkxResolvedSpan whole = solve_spans(ctx, 0, 1);
  EXPECT_TRUE(whole.found);
  EXPECT_EQ(whole.text, u"我");
  EXPECT_EQ(ctx.memos.span_solver.span_state[0][1], 0);
  EXPECT_EQ(solve_spans(ctx, 0, 2).text, first.text);
  f.e().long_search.m_disable_subspan_standalone_oracle = 0;
  EXPECT_TRUE(solve_spans(ctx, 0, 1).found);
  EXPECT_EQ(ctx.memos.span_solver.span_state[0][1], 2);
}

TEST(SpansSpanSolver, ASplitThatDisagreesWithTheKeyFailsEverySpan) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"wode");
  ctx.syllable_count = 3;
  expect_failure_outputs(solve_spans(ctx, 0, 1), "split of 2 against a count of 3");
  EXPECT_TRUE(ctx.memos.span_solver.span_cache_ready);
  EXPECT_TRUE(ctx.memos.span_solver.span_syllables.empty());
}

TEST(SpansSpanSolver, TopCharactersKeepTheSixBestOfTheFirstSixteenEntries) {
  TkxLookupFixture f(false);
  // Seventeen characters read as ma, weights rising down the list: the
  // seventeenth would be the best but lies past the sixteen examined.
  static const std::u16string chars = u"吗妈马码骂麻嘛蚂玛犸杩唛蟆祃溤獁嫲";
  TkxCandidateList list;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::u16string ch(1, chars[i]);
    list.push_back(fake_candidate(ch, 100 + 10 * static_cast<std::int32_t>(i)));
    f.provider->m_char_readings.insert(join_key({u"ma", ch}));
  }
  // A comment, a word and a character without the reading are passed over.
  list.insert(list.begin(), fake_candidate(u"骂", 5000, u"ma"));
  list.insert(list.begin(), fake_candidate(u"妈妈", 5000));
  list.push_back(fake_candidate(u"啊", 9000));
  f.provider->m_exact[u"ma"] = list;
  TkxCandidateBuildContext& ctx = f.set_up(u"ma");
  TkxStringArray top;
  TkxIntArray scores;
  collect_top_span_chars(ctx, 0, 6, top, scores);
  // Entries 0..15 are the two skipped rows and the first fourteen characters.
  EXPECT_EQ(top, (TkxStringArray{u"祃", u"蟆", u"唛", u"杩", u"犸", u"玛"}));
  EXPECT_EQ(scores, (TkxIntArray{230, 220, 210, 200, 190, 180}));
  collect_top_span_chars(ctx, 0, 0, top, scores);
  EXPECT_TRUE(top.empty());
}

TEST(SpansSpanSolver, TopCharactersBreakTiesByTextAndCountAStrongMatch) {
  TkxLookupFixture f(false);
  f.provider->m_exact[u"ma"] = {fake_candidate(u"妈", 300), fake_candidate(u"吗", 300), fake_candidate(u"马", 200)};
  for (const char16_t* ch : {u"妈", u"吗", u"马"}) f.provider->m_char_readings.insert(join_key({u"ma", ch}));
  // The provider's general list ranks 马 first with a weight of 200: a
  // strong match, worth 256 more.
  f.provider->m_lookup[u"ma"] = {fake_candidate(u"马", 200)};
  TkxCandidateBuildContext& ctx = f.set_up(u"ma");
  TkxStringArray top;
  TkxIntArray scores;
  collect_top_span_chars(ctx, 0, 2, top, scores);
  EXPECT_EQ(top, (TkxStringArray{u"马", u"吗"}));
  EXPECT_EQ(scores, (TkxIntArray{456, 300}));
}

TEST(SpansSpanSolver, WordListsReadTheFirstEightEntries) {
  TkxLookupFixture f(false);
  TkxCandidateList list = wo_fillers(8);
  list[3].comment = u"de";                        // a partial is no word
  list.push_back(fake_candidate(u"我的", 9000));  // index 8: not read
  f.provider->m_exact[u"wode"] = list;
  TkxCandidateBuildContext& ctx = f.set_up(u"wode");
  TkxStringArray words;
  TkxIntArray scores;
  // wo has the fixed character 我: weak words starting otherwise are dropped.
  collect_span_words(ctx, 0, 2, words, scores);
  EXPECT_TRUE(words.empty());

  TkxLookupFixture g(false);
  TkxCandidateList strong = wo_fillers(8);
  for (TkxCandidate& c : strong) c.dict_weight = c.score = 1000;
  strong[3].comment = u"de";
  strong.push_back(fake_candidate(u"我的", 9000));
  g.provider->m_exact[u"wode"] = strong;
  TkxCandidateBuildContext& gctx = g.set_up(u"wode");
  collect_span_words(gctx, 0, 2, words, scores);
  EXPECT_EQ(words, (TkxStringArray{u"窝一", u"窝二", u"窝三", u"窝五", u"窝六", u"窝七", u"窝八"}));
  // 1000 compresses to 316 for two syllables.
  EXPECT_EQ(scores, TkxIntArray(7, 316));
}

TEST(SpansSpanSolver, ScoresCompressByEdgeLength) {
  struct Case {
    std::int32_t x;
    std::int32_t k;
    std::int32_t expected;
  };
  const Case cases[] = {
      {180, 1, 180}, {191, 1, 180}, {192, 1, 181},  {2320, 1, 358},  {-500, 1, -500}, {240, 2, 240},
      {249, 2, 240}, {250, 2, 241}, {5000, 2, 716}, {5000, 3, 5000}, {5000, 8, 5000},
  };
  for (const Case& c : cases) EXPECT_EQ(compress_span_score(c.x, c.k), c.expected) << c.x << " " << c.k;
}

TEST(SpansSpanSolver, FixedCharactersFollowTheSyllableNormalizedAndTheScript) {
  TkxLookupFixture f(false);
  EXPECT_EQ(fixed_syllable_char(f.e().settings.m_config, u"DE"), u"的");
  EXPECT_EQ(fixed_syllable_char(f.e().settings.m_config, u"ba"), u"吧");
  EXPECT_EQ(fixed_syllable_char(f.e().settings.m_config, u"sui"), u"虽");
  EXPECT_EQ(fixed_syllable_char(f.e().settings.m_config, u"shi"), u"");
  EXPECT_EQ(fixed_syllable_char(f.e().settings.m_config, u"qing"), u"");
  f.e().settings.m_config.dictionary_variant = dv_traditional;
  EXPECT_EQ(fixed_syllable_char(f.e().settings.m_config, u"sui"), u"雖");
  EXPECT_EQ(fixed_syllable_char(f.e().settings.m_config, u"bing"), u"並");
  EXPECT_EQ(fixed_syllable_char(f.e().settings.m_config, u"wo"), u"我");
}

}  // namespace
}  // namespace kx
