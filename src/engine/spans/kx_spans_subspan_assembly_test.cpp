/*
 * Runs the sentence assembly against hand-made exact entries and checks the text, the path and the
 * debug notes. Most cases start from one shared set of weather words and characters, then remove
 * or reweigh rows so that a single rule decides the outcome. Rows are loaded before the key is set
 * up and the assembly called. The refusal cases read the debug text to tell which check turned the
 * key down.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/spans/kx_spans_subspan_assembly.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// jin tian tian qi hen hao: 今天 / 天气 / 很好 and the single characters.
void load_short_weather_rows(TkxLookupFixture& f) {
  // Every syllable has a single character as well as a word that covers it, so a test can erase
  // the words and still have a full cover.
  f.provider->m_exact[u"jintian"] = {fake_candidate(u"今天", 800)};
  f.provider->m_exact[u"tianqi"] = {fake_candidate(u"天气", 900)};
  f.provider->m_exact[u"henhao"] = {fake_candidate(u"很好", 700)};
  f.provider->m_exact[u"jin"] = {fake_candidate(u"今", 500)};
  f.provider->m_exact[u"tian"] = {fake_candidate(u"天", 600)};
  f.provider->m_exact[u"qi"] = {fake_candidate(u"气", 400)};
  f.provider->m_exact[u"hen"] = {fake_candidate(u"很", 600)};
  f.provider->m_exact[u"hao"] = {fake_candidate(u"好", 600)};
}

using testing::TkxBuiltCandidate;

TkxBuiltCandidate assemble(TkxLookupFixture& f, const std::u16string& key) {
  TkxCandidateBuildContext& ctx = f.set_up(key);
  TkxBuiltCandidate a;
  // Marked outputs: a refusal that forgot to clear them would show.
  a.candidate.text = u"#";
  a.path = u"#";
  a.found = assemble_sentence_from_resolved_spans(ctx, a.candidate, a.path);
  return a;
}

TEST(SpansSubspanAssembly, WordsAssembleTheWholeKeyWithTheirPath) {
  TkxLookupFixture f(false);
  load_short_weather_rows(f);
  // By weight and length 很好 scores 3500, 天气 in front of it brings 3700 - 220 for 6980, and 今天
  // brings 3600 - 220 for 10360, before prefix bonuses.
  const TkxBuiltCandidate a = assemble(f, u"jintiantianqihenhao");
  ASSERT_TRUE(a.found);
  EXPECT_EQ(a.candidate.text, u"今天天气很好");
  EXPECT_EQ(a.path, seg_path({u"今天", u"天气", u"很好"}));
  EXPECT_TRUE(a.candidate.comment.empty());
  EXPECT_EQ(a.candidate.source, cs_rule);
  EXPECT_FALSE(a.candidate.has_dict_weight);
  EXPECT_EQ(a.candidate.dict_weight, 0);
  EXPECT_GT(a.candidate.score, 0);
}

TEST(SpansSubspanAssembly, KeysThatDoNotQualifyGiveNothingAndNoNote) {
  struct Case {
    const char* note;
    std::u16string key;
    bool oracle_running;
  };
  const Case cases[] = {
      {"five syllables", u"tiantianqihenhao", false},
      {"a key ending in a bare initial is not full pinyin", u"jintiantianqihenhaoh", false},
      {"a chunk-oracle search is running", u"jintiantianqihenhao", true},
  };
  for (const Case& c : cases) {
    // Debug mode is on, so a missing note shows that the key was turned down before the table was
    // built.
    TkxLookupFixture f(true);
    load_short_weather_rows(f);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    if (c.oracle_running) f.e().long_search.m_disable_subspan_standalone_oracle = 1;
    TkxCandidate candidate;
    std::u16string path;
    EXPECT_FALSE(assemble_sentence_from_resolved_spans(ctx, candidate, path)) << c.note;
    EXPECT_TRUE(candidate.text.empty()) << c.note;
    EXPECT_TRUE(path.empty()) << c.note;
    // The searched text is common to both notes, the one for a miss and the one for an all-single
    // path.
    EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info.find(u"vrs"), std::u16string::npos) << c.note;
  }
}

TEST(SpansSubspanAssembly, AnAssemblyOfSingleCharactersOnlyIsRefused) {
  for (const bool debug_mode : {false, true}) {
    TkxLookupFixture f(debug_mode);
    load_short_weather_rows(f);
    // With the words gone the characters still cover all six syllables at a score above zero, so
    // the refusal comes from the check for a word and not from a missing cover.
    f.provider->m_exact.erase(u"jintian");
    f.provider->m_exact.erase(u"tianqi");
    f.provider->m_exact.erase(u"henhao");
    const TkxBuiltCandidate a = assemble(f, u"jintiantianqihenhao");
    EXPECT_FALSE(a.found);
    const bool noted =
        f.e().last_lookup.m_last_full_path_debug_info.find(u" vrs=[skip all_single]") != std::u16string::npos;
    // The refusal is the same in both modes; only the note depends on debug mode.
    EXPECT_EQ(noted, debug_mode);
  }
}

TEST(SpansSubspanAssembly, AHeadSyllableAlwaysTakesItsHeadCharacter) {
  // shi's exact list prefers 事, but shi has the head character 是: only 是
  // is offered for it, with at least 1200.
  TkxLookupFixture f(false);
  load_short_weather_rows(f);
  // Neither entry is 是, so its weight stays at the 1200 floor and it adds 1000 as a single
  // character.
  f.provider->m_exact[u"shi"] = {fake_candidate(u"事", 5000), fake_candidate(u"试", 4000)};
  const TkxBuiltCandidate a = assemble(f, u"jintianshihaotianqi");
  ASSERT_TRUE(a.found);
  EXPECT_EQ(a.candidate.text, u"今天是好天气");
  // 好 is a linking character and gains 900 before 天气, and 今天 gains 900 for standing before a
  // single character.
  EXPECT_EQ(a.path, seg_path({u"今天", u"是", u"好", u"天气"}));
}

TEST(SpansSubspanAssembly, SingleCharactersLateInTheListOrTooWeakAreNeverUsed) {
  struct Case {
    const char* note;
    TkxCandidateList hao;
  };
  // Six two-character words fill indexes 0 to 5, the whole range read for single characters, and
  // none of them counts as one.
  TkxCandidateList late;
  for (const char16_t* word : {u"好人", u"好事", u"好看", u"好听", u"好吃", u"好玩"})
    late.push_back(fake_candidate(word, 900));
  late.push_back(fake_candidate(u"好", 900));
  const Case cases[] = {
      {"the only character stands at index 6", late},
      {"the only character weighs 119", {fake_candidate(u"好", 119)}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    load_short_weather_rows(f);
    // 很好 would cover the last syllable without a single character, so it has to go for hao's own
    // list to decide.
    f.provider->m_exact.erase(u"henhao");
    f.provider->m_exact[u"hao"] = c.hao;
    const TkxBuiltCandidate a = assemble(f, u"jintiantianqihenhao");
    EXPECT_FALSE(a.found) << c.note;
    // No state reaches the last syllable: nothing but the start is valid.
    EXPECT_NE(f.e().last_lookup.m_last_full_path_debug_info.find(u" vrsmiss=[reach=0/6 text=]"), std::u16string::npos)
        << c.note;
  }
}

TEST(SpansSubspanAssembly, AnAssemblyScoringBelowZeroLosesToTheEmptyStart) {
  TkxLookupFixture f(true);
  load_short_weather_rows(f);
  // The words stay available but cannot help: two syllables add 2800, which leaves each at -37200.
  f.provider->m_exact[u"jintian"] = {fake_candidate(u"今天", -40000)};
  f.provider->m_exact[u"tianqi"] = {fake_candidate(u"天气", -40000)};
  f.provider->m_exact[u"henhao"] = {fake_candidate(u"很好", -40000)};
  for (const char16_t* key : {u"jin", u"tian", u"qi", u"hen", u"hao"}) f.provider->m_exact.erase(key);
  // 120 is the lowest weight accepted, so each character is offered, but alone it scores 120 +
  // 1400 - 1600 = -80. Each further one adds -80 - 220, so six come to -1580 before prefix
  // bonuses, below the 0 of the empty start.
  f.provider->m_exact[u"hao"] = {fake_candidate(u"好", 120)};
  f.provider->m_exact[u"jin"] = {fake_candidate(u"今", 120)};
  f.provider->m_exact[u"tian"] = {fake_candidate(u"天", 120)};
  f.provider->m_exact[u"qi"] = {fake_candidate(u"气", 120)};
  f.provider->m_exact[u"hen"] = {fake_candidate(u"很", 120)};
  const TkxBuiltCandidate a = assemble(f, u"jintiantianqihenhao");
  EXPECT_FALSE(a.found);
  // The last syllable did get a state, hence 5/6 with its text 好, unlike the 0/6 of a key whose
  // last syllable has no chunk.
  EXPECT_NE(f.e().last_lookup.m_last_full_path_debug_info.find(u" vrsmiss=[reach=5/6 text=好]"), std::u16string::npos)
      << u8(f.e().last_lookup.m_last_full_path_debug_info);
}

TEST(SpansSubspanAssembly, JoinSyllableSpanStaysInsideTheSplit) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"jintiantianqi");
  const TkxPinyinParseResult split = split_query_syllables(f.e(), ctx.lookup_key, false);
  EXPECT_EQ(join_syllable_span(split, 1, 2), u"tiantian");
  EXPECT_EQ(join_syllable_span(split, 0, 4), u"jintiantianqi");
  // Start 3 is the last of the four syllables, so a count of 2 runs past the end and gives nothing
  // rather than a shortened key.
  EXPECT_EQ(join_syllable_span(split, 3, 2), u"");
  EXPECT_EQ(join_syllable_span(split, -1, 1), u"");
  EXPECT_EQ(join_syllable_span(split, 0, 0), u"");
}

}  // namespace
}  // namespace kx
