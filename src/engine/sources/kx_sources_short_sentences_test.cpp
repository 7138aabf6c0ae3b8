/*
 * Runs the four short-sentence passes against a recording dictionary and checks the order of the
 * list, the top score and the recorded segment path. The tests are mostly tables: a row holds a
 * key or dictionary answers, an incoming list and the expected outcome, and the loop builds a new
 * fixture, obtains the build context from set_up, runs one pass on a copy of the list and
 * compares. Expected scores are exact sums, so a change to a bonus, cap or threshold inside a pass
 * shows up here as a changed number. Rows on both sides of a threshold pin where it lies.
 */
#include "engine/sources/kx_sources_short_sentences.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::word;
using Texts = std::vector<std::u16string>;

// Reads back, through the engine's own path lookup, the segment path a pass recorded for this
// text. An empty result means that no path was recorded, which the numeral rows rely on.
std::u16string path_in(TkxLookupFixture& f, const std::u16string& text) {
  TkxCandidate c;
  c.text = text;
  return get_candidate_segment_path(f.e(), c, -1);
}

// --- Numeral and measure word ---------------------------------------------------------

TEST(NumeralMeasureWord, TheReadingStandsRightAfterTheLeadingWords) {
  struct Row {
    const char* note;
    std::u16string key;
    bool traditional;
    TkxCandidateList incoming;
    Texts expected;
    std::u16string path_text;  // the text whose path is recorded; empty for none
  };
  // The position rows turn on how many complete two-character candidates lead the list. For
  // "sanci" three of them lead and the partial 三 ends the run, so 三次 belongs at index 3 whether it
  // was listed at index 7 or not at all. A partial 三次 at the front does not count as the reading,
  // hence the row that expects the text twice.
  const std::vector<Row> rows = {
      {"liang + ge reads 二个, never 两个",
       u"liangge",
       false,
       {fake_candidate(u"两个", 900), word(u"量", 500, u"ge")},
       {u"两个", u"二个", u"量"},
       u"二个"},
      {"二個 under the traditional variant",
       u"liangge",
       true,
       {fake_candidate(u"兩個", 900)},
       {u"兩個", u"二個"},
       u"二個"},
      {"at position 7 it moves up to 3",
       u"sanci",
       false,
       {fake_candidate(u"三刺", 900), fake_candidate(u"散次", 800), fake_candidate(u"伞刺", 700),
        word(u"三", 600, u"ci"), fake_candidate(u"甲", 1), fake_candidate(u"乙", 1), fake_candidate(u"丙", 1),
        word(u"三次", 1)},
       {u"三刺", u"散次", u"伞刺", u"三次", u"三", u"甲", u"乙", u"丙"},
       u"三次"},
      {"absent, it is inserted at 3",
       u"sanci",
       false,
       {fake_candidate(u"三刺", 900), fake_candidate(u"散次", 800), fake_candidate(u"伞刺", 700),
        word(u"三", 600, u"ci")},
       {u"三刺", u"散次", u"伞刺", u"三次", u"三"},
       u"三次"},
      {"already first: nothing changes and no path is recorded",
       u"sanci",
       false,
       {fake_candidate(u"三次", 900), fake_candidate(u"散次", 800)},
       {u"三次", u"散次"},
       u""},
      {"a partial first entry of the same text does not stop it",
       u"sanci",
       false,
       {word(u"三次", 900, u"x"), fake_candidate(u"散次", 800)},
       {u"三次", u"三次", u"散次"},
       u"三次"},
      {"one syllable is ignored", u"ge", false, {fake_candidate(u"个", 900)}, {u"个"}, u""},
      {"three syllables are ignored", u"sancige", false, {fake_candidate(u"三次个", 900)}, {u"三次个"}, u""},
      {"a key that is not full pinyin is ignored",
       u"sc",
       false,
       {fake_candidate(u"三次", 900), fake_candidate(u"素材", 800)},
       {u"三次", u"素材"},
       u""},
  };
  // Each row gets its own fixture because recorded paths live in the engine: a path for 三次 left by
  // one "sanci" row would break the later row that expects none.
  for (const Row& row : rows) {
    TkxLookupFixture f(false);
    if (row.traditional) f.e().settings.m_config.dictionary_variant = dv_traditional;
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    TkxCandidateList list = row.incoming;
    ensure_numeral_measure_word_candidate(ctx, list);
    EXPECT_EQ(testing::candidate_texts(list), row.expected) << row.note;
    // A recorded path must split into exactly two segments, the numeral and the measure word. Rows
    // without a path are checked for its absence only when the key is "sanci"; the other ignored
    // keys are judged by their list alone.
    if (!row.path_text.empty()) {
      const std::u16string p = path_in(f, row.path_text);
      EXPECT_EQ(split_text(p, kx_path_separator).size(), 2u) << row.note;
    } else if (row.key == u"sanci") {
      EXPECT_TRUE(path_in(f, u"三次").empty()) << row.note;
    }
  }
  // The table compares texts only, so this run looks at the inserted candidate itself. Three
  // two-character candidates lead, which puts it at index 3, the end of the list. It must carry
  // score 0, the rule source and no dictionary weight, so that it claims no strength of its own.
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"sanci");
  TkxCandidateList list = {fake_candidate(u"三刺", 900), fake_candidate(u"散次", 800), fake_candidate(u"伞刺", 700)};
  ensure_numeral_measure_word_candidate(ctx, list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3].score, 0);
  EXPECT_EQ(list[3].source, cs_rule);
  EXPECT_FALSE(list[3].has_dict_weight);
  EXPECT_EQ(path_in(f, u"三次"), seg_path({u"三", u"次"}));
}

// --- Short segment DP -----------------------------------------------------------------

struct TkxDpCase {
  const char* note;
  TkxCandidateList incoming;
  Texts expected;
  std::int32_t top_score;
  std::int32_t top_dict_weight;
};

TEST(ShortSegmentDp, BuildsASentenceOfTwoOrMoreWords) {
  // 我 1204 at 1; 我爱 2540 at 2 (a base word beats 我 + 爱); 我 + 爱你 4044 at 3.
  const std::map<std::u16string, TkxCandidateList> lookup = {
      {u"wo", {fake_candidate(u"我", 500)}},
      {u"ai", {fake_candidate(u"爱", 400)}},
      {u"ni", {fake_candidate(u"你", 450)}},
      {u"woai", {fake_candidate(u"我爱", 300)}},
      {u"aini", {fake_candidate(u"爱你", 600)}},
      {u"woaini", {fake_candidate(u"喔爱妮", 99999)}}};  // the whole key as one word is never an edge
  // The sentence is worth 4044, and the expected top scores equal the larger of that and the old
  // top plus 1024: 300 gives 4044, 3532 gives 4556, 5000 gives 6024. The user rows sit on either
  // side of the margin, 4044 - 3532 = 512 and 4044 - 3533 = 511. When the sentence already leads,
  // neither its score nor its weight is touched.
  const std::vector<TkxDpCase> cases = {
      {"a partial top gives way to the sentence", {word(u"我", 300, u"aini")}, {u"我爱你", u"我"}, 4044, 4044},
      {"a complete top that is not a user word with weight 1800 stays",
       {fake_candidate(u"喔爱妮", 1800)},
       {u"喔爱妮"},
       1800,
       1800},
      {"a user top is displaced at 512 below the sentence",
       {user_candidate(u"我爱妮", 3532)},
       {u"我爱你", u"我爱妮"},
       4556,
       4044},
      {"a user top 511 below stays", {user_candidate(u"我爱妮", 3533)}, {u"我爱妮"}, 3533, 0},
      {"a listed sentence is moved up and weighted",
       {word(u"我", 5000, u"aini"), word(u"我爱你", 10)},
       {u"我爱你", u"我"},
       6024,
       4044},
      {"the sentence on top keeps its score",
       {word(u"我爱你", 10), word(u"我", 5000, u"aini")},
       {u"我爱你", u"我"},
       10,
       0},
  };
  for (const TkxDpCase& row : cases) {
    TkxLookupFixture f(false);
    f.provider->m_lookup = lookup;
    // Base entries are written as key, bar, text. Both two-syllable words are listed here so that
    // they count with their full lookup weight; the next test leaves one out to bring in the cap.
    f.provider->m_base_entries = {u"woai|我爱", u"aini|爱你"};
    TkxCandidateBuildContext& ctx = f.set_up(u"woaini");
    TkxCandidateList list = row.incoming;
    build_short_segment_dp_candidate(ctx, list);
    EXPECT_EQ(testing::candidate_texts(list), row.expected) << row.note;
    EXPECT_EQ(list.front().score, row.top_score) << row.note;
    EXPECT_EQ(list.front().dict_weight, row.top_dict_weight) << row.note;
    // Checked only where the sentence ended on top. The path proves which split won: 我 + 爱你 at
    // 4044 rather than 我爱 + 你 at 3694, two splits that give the same text.
    if (list.front().text == u"我爱你") {
      EXPECT_EQ(path_in(f, u"我爱你"), seg_path({u"我", u"爱你"})) << row.note;
    }
  }
}

TEST(ShortSegmentDp, AWordThatIsNoBaseEntryCountsAtMost400ForTwoSyllables) {
  TkxLookupFixture f(false);
  f.provider->m_lookup = {{u"wo", {fake_candidate(u"我", 500)}},
                          {u"ai", {fake_candidate(u"爱", 400)}},
                          {u"ni", {fake_candidate(u"你", 450)}},
                          {u"woai", {fake_candidate(u"我爱", 300)}},
                          {u"aini", {fake_candidate(u"爱你", 600)}}};
  // 爱你 is left out on purpose, so its stored 600 is cut to 400 while 我爱 keeps its full weight.
  f.provider->m_base_entries = {u"woai|我爱"};
  TkxCandidateBuildContext& ctx = f.set_up(u"woaini");
  TkxCandidateList list = {word(u"我", 300, u"aini")};
  build_short_segment_dp_candidate(ctx, list);
  // 我 (1204) + 爱你 capped to 400 (+1024 +1024 +192) = 3844 beats 我爱 + 你 (3694).
  ASSERT_EQ(list.front().text, u"我爱你");
  // The text is 我爱你 with or without the cap, so only the weight shows it: uncapped, the sum would
  // be 4044 instead of 3844.
  EXPECT_EQ(list.front().dict_weight, 3844);
}

// --- Strong exact entry -----------------------------------------------------------------

TEST(StrongExactEntry, TheStrongestExactWordOfTheKeyGoesFirst) {
  struct Row {
    const char* note;
    std::u16string key;
    TkxCandidateList exact;
    TkxCandidateList incoming;
    Texts expected;
    std::int32_t top_score;
  };
  // A raised entry ends 2048 above the old top, 1000 + 2048 = 3048, when that exceeds its own
  // weight. An entry that already leads has no other top to pass, so it only rises from 5 to its
  // stored 800. The 600 that suffices for three syllables fails for five, and 519 fails for three.
  const std::vector<Row> rows = {
      {"three syllables: stored weight 600 passes 520",
       u"nihaoma",
       {fake_candidate(u"你好吗", 600)},
       {fake_candidate(u"拟好马", 1000)},
       {u"你好吗", u"拟好马"},
       3048},
      {"three syllables: 519 does not",
       u"nihaoma",
       {fake_candidate(u"你好吗", 519)},
       {fake_candidate(u"拟好马", 1000)},
       {u"拟好马"},
       1000},
      {"five syllables need 700",
       u"womenaibeijing",
       {fake_candidate(u"我们爱北京", 600)},
       {fake_candidate(u"我们爱背景", 1000)},
       {u"我们爱背景"},
       1000},
      {"a user entry needs no weight",
       u"womenaibeijing",
       {word(u"我们爱北京", 5, u"", -1, cs_user)},
       {fake_candidate(u"我们爱背景", 1000)},
       {u"我们爱北京", u"我们爱背景"},
       3048},
      {"a listed copy is replaced by the raised entry",
       u"nihaoma",
       {fake_candidate(u"你好吗", 800)},
       {fake_candidate(u"拟好马", 1000), word(u"你好吗", 5)},
       {u"你好吗", u"拟好马"},
       3048},
      {"the top already the entry is only raised",
       u"nihaoma",
       {fake_candidate(u"你好吗", 800)},
       {word(u"你好吗", 5)},
       {u"你好吗"},
       800},
  };
  for (const Row& row : rows) {
    TkxLookupFixture f(false);
    f.provider->m_exact[row.key] = row.exact;
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    TkxCandidateList list = row.incoming;
    ensure_strong_exact_entry_visible(ctx, list);
    EXPECT_EQ(testing::candidate_texts(list), row.expected) << row.note;
    EXPECT_EQ(list.front().score, row.top_score) << row.note;
    // Applies only where the entry replaced a different top. Rows that raise nothing, and the row
    // where the entry led from the start, are left out.
    if (list.front().text == row.exact.front().text && row.incoming.front().text != list.front().text) {
      EXPECT_TRUE(list.front().has_dict_weight) << row.note;  // the raised copy from the exact list
    }
  }
}

// --- Sentence particle tail -------------------------------------------------------------

struct TkxParticleCase {
  const char* note;
  std::u16string key;
  std::map<std::u16string, TkxCandidateList> exact;
  TkxCandidateList incoming;
  Texts expected;
  std::int32_t top_score;
};

TEST(SentenceParticleTail, ComposesOrRaisesAWholeKeyReading) {
  const std::map<std::u16string, TkxCandidateList> words = {{u"womenzou", {fake_candidate(u"我们走", 900)}},
                                                            {u"women", {fake_candidate(u"我们", 900)}},
                                                            {u"zou", {fake_candidate(u"走", 500)}}};
  // Adds the shared words to a row's own entries. emplace does not overwrite, so on an equal key
  // the row's entry would win.
  auto plus = [&](std::map<std::u16string, TkxCandidateList> extra) {
    for (const auto& [k, v] : words) extra.emplace(k, v);
    return extra;
  };
  // 我们走 900 + 8 x 96; 吧 520 + 2600; 3 x 3 x 512 + 4096.
  const std::int32_t composed = 1668 + 3120 + 4608 + 4096;
  // The composed score comes to 13492. Over a top of 900 that stands as it is, but over a top of
  // 20000 the reading must end at 20000 + 2048 = 22048. In the strong exact row the entry goes
  // first with 800 although 我们 behind it has 900: the place is set directly and not by sorting on
  // score. The "yi" row holds a whole-key entry of 9000 to show that the pass stops before using
  // it.
  const std::vector<TkxParticleCase> cases = {
      {"a head word and the particle character of the last syllable",
       u"womenzouba",
       words,
       {word(u"我们", 900, u"zouba")},
       {u"我们走吧", u"我们"},
       composed},
      {"a listed reading ends 2048 above the old top",
       u"womenzouba",
       words,
       {word(u"我们", 20000, u"zouba"), word(u"我们走吧", 5)},
       {u"我们走吧", u"我们"},
       22048},
      {"the reading already on top keeps its score",
       u"womenzouba",
       words,
       {word(u"我们走吧", 5), word(u"我们", 20000, u"zouba")},
       {u"我们走吧", u"我们"},
       5},
      {"a strong exact whole-key entry is raised and put first instead",
       u"womenzouba",
       plus({{u"womenzouba", {fake_candidate(u"我们走罢", 800)}}}),
       {fake_candidate(u"我们", 900), word(u"我们走罢", 5)},
       {u"我们走罢", u"我们"},
       800},
      {"yi as the first syllable of a longer key ends the pass",
       u"yiqizouba",
       {{u"yiqizouba", {fake_candidate(u"一起走吧", 9000)}}},
       {fake_candidate(u"一起", 900)},
       {u"一起"},
       900},
      {"three syllables without any whole-key entry are left alone",
       u"nizouba",
       {{u"ni", {fake_candidate(u"你", 900)}}, {u"zou", {fake_candidate(u"走", 500)}}},
       {fake_candidate(u"你", 900)},
       {u"你"},
       900},
  };
  for (const TkxParticleCase& row : cases) {
    TkxLookupFixture f(true);
    f.provider->m_exact = row.exact;
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    TkxCandidateList list = row.incoming;
    ensure_sentence_particle_tail_visible(ctx, list);
    // The engine's debug trace is printed with a mismatch, since it tells which branch the pass
    // took.
    EXPECT_EQ(testing::candidate_texts(list), row.expected) << row.note << "\n"
                                                            << u8(f.e().last_lookup.m_last_full_path_debug_info);
    EXPECT_EQ(list.front().score, row.top_score) << row.note;
  }
  // Repeats the first row to check what the table does not: the path keeps 我们走 as one segment
  // followed by 吧, and the trace carries the same composed score as the candidate.
  TkxLookupFixture f(true);
  f.provider->m_exact = words;
  TkxCandidateBuildContext& ctx = f.set_up(u"womenzouba");
  TkxCandidateList list = {word(u"我们", 900, u"zouba")};
  ensure_sentence_particle_tail_visible(ctx, list);
  EXPECT_EQ(path_in(f, u"我们走吧"), seg_path({u"我们走", u"吧"}));
  EXPECT_NE(f.e().last_lookup.m_last_full_path_debug_info.find(u" sptail=[text=我们走吧 score=" +
                                                               int_to_text(composed) + u"]"),
            std::u16string::npos);
}

}  // namespace
}  // namespace kx
