/*
 * Pins the backward step and its helpers to exact numbers on short keys. The fixture feeds given
 * dictionary rows and solved spans into a build context and starts a run over the key. A test then
 * writes the entries behind a position by hand and runs one step or one helper there, so it needs
 * no pass over the whole key. Expected scores are mostly written as sums, whose terms show which
 * rule added what.
 */
#include "engine/chain/kx_chain_full_exact_step.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/spans/testing/kx_span_script.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;
using testing::TkxScriptedSpan;

// A run over the key with the given exact rows and solved spans.
struct TkxStepFixture {
  explicit TkxStepFixture(bool traditional = false) : chain(false, traditional) {}
  // The order matters: the exact rows go in before set_up builds the context, the spans are
  // scripted on the context it returns, and the run starts last. Starting resets the entries, so
  // preset has to come after this call.
  TkxFullExactChainRun& start(const std::u16string& key, const std::map<std::u16string, TkxCandidateList>& exact,
                              const std::vector<TkxScriptedSpan>& spans) {
    chain.provider().m_exact = exact;
    TkxCandidateBuildContext& ctx = chain.lookup.set_up(key);
    EXPECT_TRUE(testing::script_spans(ctx, spans));
    EXPECT_TRUE(start_full_exact_chain_run(ctx, chain.list, run));
    return run;
  }
  // Stands in for a step that has already run at pos. A position without a preset stays unreached,
  // except entry n, which is the empty chain with score 0 from the start.
  void preset(std::int32_t pos, std::int32_t score, const std::u16string& text, const std::u16string& path) {
    run.entries[static_cast<std::size_t>(pos)] = {score, text, path};
  }
  TkxChainFixture chain;
  // Declared after chain, so it is destroyed before the fixture it was started on.
  TkxFullExactChainRun run;
};

TEST(FullExactChainStep, TablesOfFunctionWordsAndDirectionsFollowTheScript) {
  struct Row {
    const char16_t* syllable;
    bool traditional;
    const char16_t* function_char;
    const char16_t* direction_char;
  };
  // The sui and hou rows appear once for each script and must change character with it. The SHI
  // row expects an upper-case syllable to find its character too.
  const std::vector<Row> rows = {
      {u"wo", false, u"我", u""}, {u"sui", false, u"虽", u""}, {u"sui", true, u"雖", u""},  {u"yu", true, u"於", u""},
      {u"ba", false, u"吧", u""}, {u"yi", false, u"一", u""},  {u"ci", false, u"次", u""},  {u"ta", false, u"", u""},
      {u"qing", false, u"", u""}, {u"bei", false, u"", u"北"}, {u"hou", false, u"", u"后"}, {u"hou", true, u"", u"後"},
      {u"li", true, u"", u"裡"},  {u"dong", true, u"", u"東"}, {u"SHI", false, u"是", u""}, {u"mian", false, u"", u""},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    // The key has no bearing on the rows; it only yields a context that carries the script.
    TkxChunkChainSearchContext& sc = f.set_up(u"nihao");
    EXPECT_EQ(chain_function_word_char(sc, row.syllable), row.function_char) << u8(row.syllable);
    EXPECT_EQ(chain_direction_char(sc, row.syllable), row.direction_char) << u8(row.syllable);
  }
  // Having a function character does not make a syllable strong: wo and yi both have one and are
  // still refused. The difference decides between the 6400 and 24000 deductions tested further
  // down.
  EXPECT_TRUE(is_strong_function_word_syllable(u"shi"));
  EXPECT_FALSE(is_strong_function_word_syllable(u"wo"));
  EXPECT_FALSE(is_strong_function_word_syllable(u"yi"));
  EXPECT_TRUE(is_measure_syllable_after_yi(u"ge"));
  EXPECT_TRUE(is_measure_syllable_after_yi(u"xia"));
  EXPECT_FALSE(is_measure_syllable_after_yi(u"sheng"));
}

TEST(FullExactChainStep, FunctionCharWeightComesFromTheSyllablesExactEntry) {
  struct Row {
    const char* note;
    TkxCandidateList he_rows;
    std::int32_t weight;
  };
  TkxCandidate commented = entry(u"和", 2000, u"ping");
  TkxCandidate scored_only = testing::scored(u"和", 640);
  scored_only.has_dict_weight = true;
  scored_only.dict_weight = 300;  // the larger of score and dict_weight counts
  // The character 和 is fixed by the syllable he, so the heavier 喝 at 3000 must not count, and of
  // the two 和 rows the 900 wins over the 700. Missing, commented and negative entries all end at
  // the default of 520.
  const std::vector<Row> rows = {
      {"no entry: 520", {}, 520},
      {"the largest matching entry", {entry(u"和", 700), entry(u"喝", 3000), entry(u"和", 900)}, 900},
      {"score above the dictionary weight", {scored_only}, 640},
      {"a commented entry does not count", {commented}, 520},
      {"a weight that is not positive: 520", {entry(u"和", -5)}, 520},
  };
  for (const Row& row : rows) {
    TkxStepFixture f;
    TkxFullExactChainRun& run = f.start(u"heni", {{u"he", row.he_rows}}, {});
    std::u16string ch;
    std::int32_t w = 0;
    EXPECT_TRUE(function_char_weight(run, 0, ch, w)) << row.note;
    EXPECT_EQ(ch, u"和") << row.note;
    EXPECT_EQ(w, row.weight) << row.note;
  }
  TkxStepFixture f;
  TkxFullExactChainRun& run = f.start(u"taqing", {}, {});
  std::u16string ch;
  std::int32_t w = 0;
  // Position 0 is ta, which has no function character. Position 2 equals n for this two-syllable
  // key, so the second call asks past the last syllable and must fail as well.
  EXPECT_FALSE(function_char_weight(run, 0, ch, w));
  EXPECT_FALSE(function_char_weight(run, 2, ch, w));
}

TEST(FullExactChainStep, DirectionPhraseBeforeDe) {
  struct Row {
    const char* note;
    std::u16string key;
    bool traditional;
    std::map<std::u16string, TkxCandidateList> exact;
    std::u16string text;  // empty: entry 0 stays unreached
    std::int32_t score;
    std::u16string path;
  };
  // The phrase takes two syllables and joins the chain at entry 2, so the first row gives 680 +
  // 1000 + 6200 = 7880. With an exact entry its weight replaces the 680. In the traditional row 后面
  // weighs 5000 but is not the form being built, so 950 is used.
  const std::vector<Row> rows = {
      {"no exact entry: weight 680",
       u"qianmiandehua",
       false,
       {},
       u"前面的话",
       680 + 1000 + 6200,
       seg_path({u"前面", u"的", u"话"})},
      {"the exact entry's weight",
       u"qianmiandehua",
       false,
       {{u"qianmian", {entry(u"前面", 900)}}},
       u"前面的话",
       900 + 1000 + 6200,
       seg_path({u"前面", u"的", u"话"})},
      {"traditional 後面",
       u"houmiandehua",
       true,
       {{u"houmian", {entry(u"後面", 950), entry(u"后面", 5000)}}},
       u"後面的话",
       950 + 1000 + 6200,
       seg_path({u"後面", u"的", u"话"})},
      {"no de after mian", u"qianmianhuahua", false, {}, u"", 0, u""},
      {"no direction syllable", u"jianmiandehua", false, {}, u"", 0, u""},
  };
  for (const Row& row : rows) {
    TkxStepFixture f(row.traditional);
    f.start(row.key, row.exact, {});
    // The same rest is preset for every row, even where the key has no de. Entry 2 is therefore
    // always reached, and only the syllable checks can leave entry 0 unreached.
    f.preset(2, 1000, u"的话", seg_path({u"的", u"话"}));
    full_exact_chain_step(f.run, 0);
    const TkxFullExactChainEntry& got = f.run.entries[0];
    if (row.text.empty()) {
      EXPECT_FALSE(got.reached()) << row.note;
      continue;
    }
    EXPECT_EQ(got.text, row.text) << row.note;
    EXPECT_EQ(got.score, row.score) << row.note;
    EXPECT_EQ(got.path, row.path) << row.note;
  }
}

TEST(FullExactChainStep, FunctionCharacterAgainstTheDictionarysTwoCharacterWord) {
  struct Row {
    const char* note;
    std::u16string key;
    std::map<std::u16string, TkxCandidateList> exact;
    std::map<std::u16string, std::int32_t> context_bonus;
    std::u16string text;
    std::int32_t score;
  };
  // Without a deduction the sum is 520 + 1800 + 100 = 2420: the character's weight, a fixed 1800
  // and the preset rest. A competing two-character word takes off 6400 or 24000, giving -3980 or
  // -21580. Such a low score still counts as reached, because it is the only chain offered here.
  const std::vector<Row> rows = {
      {"off the strong list: 24000",
       u"heshi",
       {{u"heshi", {entry(u"合适", 600)}}},
       {},
       u"和X",
       520 - 24000 + 1800 + 100},
      {"strong syllable: 6400", u"shijian", {{u"shijian", {entry(u"时间", 600)}}}, {}, u"是X", 520 - 6400 + 1800 + 100},
      {"yi before a measure syllable: nothing",
       u"yici",
       {{u"yici", {entry(u"依次", 600)}}},
       {},
       u"一X",
       520 + 1800 + 100},
      {"yi before another syllable: 24000",
       u"yisheng",
       {{u"yisheng", {entry(u"医生", 600)}}},
       {},
       u"一X",
       520 - 24000 + 1800 + 100},
      {"a word that starts with the character: nothing",
       u"heping",
       {{u"heping", {entry(u"和平", 600)}}, {u"he", {entry(u"和", 900)}}},
       {},
       u"和X",
       900 + 1800 + 100},
      {"only the first 6 entries are read",
       u"heshi",
       {{u"heshi",
         {entry(u"和", 1), entry(u"和", 1), entry(u"和", 1), entry(u"和", 1), entry(u"和", 1), entry(u"和", 1),
          entry(u"合适", 600)}}},
       {},
       u"和X",
       520 + 1800 + 100},
      {"context bonus of the rest's first word", u"heshi", {}, {{u"和|西瓜", 300}}, u"和X", 520 + 1800 + 100 + 300},
  };
  for (const Row& row : rows) {
    TkxStepFixture f;
    f.chain.provider().m_context_bonus = row.context_bonus;
    f.start(row.key, row.exact, {});
    // The path's second word differs from the text so that the bonus row can tell which word is
    // asked about: 和|西瓜 matches only if the one-character X is passed over.
    f.preset(1, 100, u"X", seg_path({u"X", u"西瓜"}));
    full_exact_chain_step(f.run, 0);
    EXPECT_EQ(f.run.entries[0].text, row.text + u"") << row.note;
    EXPECT_EQ(f.run.entries[0].score, row.score) << row.note;
  }
  // Not tried while the rest of the key has no chain; the last syllable
  // needs none.
  TkxStepFixture f;
  // Entry 1 has no preset, so step 0 finds no rest to join. Step 1 can join entry 2, the empty
  // chain, and gets 520 + 1800 = 2320.
  f.start(u"heshi", {}, {});
  full_exact_chain_step(f.run, 0);
  EXPECT_FALSE(f.run.entries[0].reached());
  full_exact_chain_step(f.run, 1);
  EXPECT_EQ(f.run.entries[1].text, u"是");
  EXPECT_EQ(f.run.entries[1].score, 520 + 1800);
  EXPECT_EQ(f.run.entries[1].path, u"是");
}

TEST(FullExactChainStep, SpanPenaltyOverFunctionWordSyllables) {
  struct Row {
    const char* note;
    std::u16string key;
    std::u16string span_text;
    std::map<std::u16string, TkxCandidateList> exact;
    bool rest_reached;
    std::int32_t penalty;
  };
  // The penalty is 2200 for each syllable plus 3600 when the span's own text departs from the
  // function characters, or plus 6800 when only a dictionary word does. Two syllables thus give
  // 8000 or 11200, and three give 10200. In the 6800 row 窝架 matters although it weighs less than
  // 我家.
  const std::vector<Row> rows = {
      {"inner syllable spelled otherwise", u"woshi", u"我市", {}, true, 2200 * 2 + 3600},
      {"inner check comes first", u"woshi", u"卧室", {}, true, 2200 * 2 + 3600},
      {"first character differs", u"wojia", u"卧家", {}, true, 2200 * 2 + 3600},
      {"a dictionary word with another first character",
       u"wojia",
       u"我家",
       {{u"wojia", {entry(u"我家", 900), entry(u"窝架", 300)}}},
       true,
       2200 * 2 + 6800},
      {"the dictionary agrees", u"wojia", u"我家", {{u"wojia", {entry(u"我家", 900)}}}, true, 0},
      {"the rest has no chain", u"woshi", u"我市", {}, false, 0},
      {"no function word at the start", u"taqing", u"他请", {}, true, 0},
      {"three syllables, all spelled", u"woshiba", u"我是吧", {}, true, 0},
      {"three syllables, the last one otherwise", u"woshiba", u"我是把", {}, true, 2200 * 3 + 3600},
  };
  for (const Row& row : rows) {
    TkxStepFixture f;
    f.start(row.key, row.exact, {});
    // Entry 1 is the rest after the function word alone, not the rest after the span. If it is
    // unreached, there is no chain to split into and the penalty is 0.
    if (row.rest_reached) f.preset(1, 100, u"X", u"X");
    const std::int32_t len = count_text_units(row.span_text);
    EXPECT_EQ(function_word_span_penalty(f.run, 0, len, row.span_text), row.penalty) << row.note;
  }
}

TEST(FullExactChainStep, SplitPenaltyOfATwoSyllableSpan) {
  struct Row {
    std::u16string key;  // first syllable shi (strong) or wo
    std::int32_t span_score;
    std::int32_t next_span_score;  // -1: no span after the function word
    std::int32_t penalty;
  };
  // The function word weighs 520 (no exact entry).
  const std::vector<Row> rows = {
      {u"shijiandian", 1000, 720, 2400}, {u"shijiandian", 1000, 719, 1800}, {u"shijiandian", 1000, 560, 1800},
      {u"shijiandian", 1000, 559, 1200}, {u"shijiandian", 1000, 360, 1200}, {u"shijiandian", 1000, 359, 0},
      {u"wojiandian", 1000, 1000, 880},  {u"wojiandian", 1000, 999, 640},   {u"wojiandian", 1000, 800, 640},
      {u"wojiandian", 1000, 660, 420},   {u"wojiandian", 1000, 659, 0},     {u"wojiandian", 1000, -1, 0},
  };
  for (const Row& row : rows) {
    TkxStepFixture f;
    std::vector<TkxScriptedSpan> spans;
    // A score of -1 scripts no span at all, which differs from a span with a low score.
    if (row.next_span_score >= 0) spans.push_back({1, 2, u"间点", row.next_span_score});
    f.start(row.key, {}, spans);
    EXPECT_EQ(function_word_split_penalty(f.run, 0, 2, u"十件", row.span_score), row.penalty)
        << u8(row.key) << " next=" << row.next_span_score;
  }
  TkxStepFixture f;
  f.start(u"shijiandian", {}, {{1, 2, u"间点", 5000}});
  EXPECT_EQ(function_word_split_penalty(f.run, 0, 3, u"十件", 0), 0);  // only two-syllable spans
  EXPECT_EQ(function_word_split_penalty(f.run, 1, 2, u"间点", 0), 0);  // jian has no function word
}

TEST(FullExactChainStep, EqualScoresKeepTheLowerTextWhateverTheOrder) {
  struct Row {
    std::u16string two;    // span of syllables 0..1, score 300, before 北 (200)
    std::u16string three;  // span of syllables 0..2, score 500
    std::u16string text;
  };
  // Both ways total 500, as 300 + 200 or as a single span. 他 sorts before 塔, so the winner starts
  // with 他 whether it came from the two-syllable or the three-syllable span. Ta and qing have no
  // function character, which keeps other chains out of the contest.
  const std::vector<Row> rows = {
      {u"塔青", u"他请被", u"他请被"},
      {u"他请", u"塔青被", u"他请北"},
  };
  for (const Row& row : rows) {
    TkxStepFixture f;
    f.start(u"taqingbei", {}, {{0, 2, row.two, 300}, {0, 3, row.three, 500}});
    f.preset(2, 200, u"北", u"北");
    full_exact_chain_step(f.run, 0);
    EXPECT_EQ(f.run.entries[0].text, row.text);
    EXPECT_EQ(f.run.entries[0].score, 500);
  }
}

TEST(FullExactChainStep, PathHelpers) {
  TkxStepFixture f;
  f.start(u"nihao", {}, {});
  // The blank segment is skipped and the others are trimmed, so index 0 is 我, index 1 is 喜欢, and
  // index 3 is past the end.
  const std::u16string path = seg_path({u" ", u"我", u"喜欢 ", u"你们"});
  EXPECT_EQ(first_path_segment(path), u"我");
  EXPECT_EQ(path_segment_at(path, 1), u"喜欢");
  EXPECT_EQ(path_segment_at(path, 3), u"");
  EXPECT_EQ(first_multi_char_path_segment(path), u"喜欢");
  // With no longer segment to find, the first one is returned.
  EXPECT_EQ(first_multi_char_path_segment(seg_path({u"我", u"你"})), u"我");
  EXPECT_EQ(first_multi_char_path_segment(u""), u"");
  EXPECT_EQ(chain_span_key(f.run, 0, 2), u"nihao");
  // Two syllables from position 1 would run past the end of this two-syllable key, which gives an
  // empty key.
  EXPECT_EQ(chain_span_key(f.run, 1, 2), u"");
}

}  // namespace
}  // namespace kx
