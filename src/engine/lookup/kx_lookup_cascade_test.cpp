/*
 * Each test scripts the provider's answers, runs a lookup of one composition and checks the list,
 * its comments, the perf line and the debug summary. The lookups go through the fixture's build,
 * or through the host driver as typed keys; the reuse test only sets up a context and calls its
 * finisher itself. Engine state lives on between builds of one fixture, so a second build starts
 * from the list and key the first one left, and tests that want a clean start make a new fixture.
 */
#include <gtest/gtest.h>

#include <regex>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_host_driver.h"
#include "engine/lookup/kx_lookup_cascade.h"
#include "engine/lookup/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::texts_of;
using testing::TkxLookupFixture;

// Used with regex_match, so nothing may stand before or after the bracket. The times differ from
// run to run and are matched as digits only; zeros pass too.
const std::regex kx_full_perf_line(R"(perf=\[lk=[0-9]+ seg=[0-9]+ path=[0-9]+ rt=[0-9]+ post=[0-9]+ sort=[0-9]+ cache=[0-9]+/[0-9]+ total=[0-9]+\])");

// Eight letters without a vowel end at the first stage. There is no previous list and no prefix
// answer for the whole key, so the row looks up the first letter alone and hands the other seven
// on as the comment.
TEST(LookupCascade, EightInitialsTakeTheAllInitialsPath) {
  TkxLookupFixture f(true);
  // The first candidate has no comment and counts as complete; the second carries one and counts
  // as a partial, which the row must leave alone.
  f.provider->m_lookup[u"b"] = {fake_candidate(u"不", 900), fake_candidate(u"吧", 800, u"a")};
  f.build(u"bcdfghjk");
  const TkxEngineState& e = f.e();
  EXPECT_TRUE(e.last_lookup.m_last_lookup_all_initial_fast);
  EXPECT_EQ(e.last_lookup.m_last_lookup_syllable_count, 8);
  ASSERT_EQ(texts_of(e.candidates.m_candidates), (std::vector<std::u16string>{u"不", u"吧"}));
  EXPECT_EQ(e.candidates.m_candidates[0].comment, u"cdfghjk");  // the rest of the key
  EXPECT_EQ(e.candidates.m_candidates[1].comment, u"a");        // a partial keeps its own comment
  EXPECT_TRUE(std::regex_match(u8(e.last_lookup.m_last_lookup_timing_info), kx_full_perf_line)) << u8(e.last_lookup.m_last_lookup_timing_info);
  const std::string debug = u8(e.last_lookup.m_last_lookup_debug_extra);
  // A search backwards from position 0 can only match at the start, so this checks that the
  // summary begins with the text; what follows the top word is free.
  EXPECT_EQ(debug.rfind("multi=1 seg=0 dangling=0 head_only=1 runtime=0 redup=0 allinitfast=1 allearly=1 allinit=1 len=8 "
                        "top=[不 ",
                        0),
            0u)
      << debug;
  EXPECT_EQ(debug.find(" dedupe="), std::string::npos) << "no duplicates, no count";
}

TEST(LookupCascade, SevenInitialsOrAVowelGoOnToTheMainRoad) {
  // Seven initials reach the main road, whose all-initials exit ends them;
  // with a vowel the key is no all-initials key.
  for (const char16_t* key : {u"bcdfghj", u"bcdfghak"}) {
    // One loop body serves both keys, so the expected flags hang on which key is running.
    const bool initials = std::u16string_view(key) == u"bcdfghj";
    TkxLookupFixture f(true);
    // The whole key has a row here, so both keys give the same list and only the flags and the
    // summary tell the two exits apart.
    f.provider->m_lookup[key] = {fake_candidate(u"词", 500)};
    f.build(key);
    EXPECT_EQ(f.e().last_lookup.m_last_lookup_all_initial_fast, initials) << u8(key);
    EXPECT_EQ(texts_of(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"词"})) << u8(key);
    EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra.find(u"redup=0 allinitfast=1 allinit=1") != std::u16string::npos,
              initials)
        << u8(key);
    // The early row writes allearly=1 into its summary, so its absence shows that neither key was
    // ended by the first stage.
    EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra.find(u"allearly=1"), std::u16string::npos) << u8(key);
  }
}

TEST(LookupCascade, TheAllInitialsPathFallsBackToPrefixWordsThenTheKeyItself) {
  TkxLookupFixture f;
  // The single letter has no exact row, only a prefix one, so the row's second question about "b"
  // supplies the list.
  f.provider->m_prefix[u"b"] = {fake_candidate(u"把", 700), fake_candidate(u"被", 600, u"ei")};
  f.build(u"bcdfghjk");
  EXPECT_EQ(texts_of(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"把", u"被"}));
  EXPECT_EQ(f.e().candidates.m_candidates[0].comment, u"cdfghjk");

  // With no answer at all the row puts in the key itself as the one candidate, with the default
  // score and no comment.
  TkxLookupFixture empty;
  empty.build(u"bcdfghjk");
  ASSERT_EQ(empty.e().candidates.m_candidates.size(), 1u);
  const TkxCandidate& raw = empty.e().candidates.m_candidates[0];
  EXPECT_EQ(raw.text, u"bcdfghjk");
  EXPECT_TRUE(raw.comment.empty());
  EXPECT_EQ(raw.score, 0);
  EXPECT_FALSE(raw.has_dict_weight);
  EXPECT_TRUE(empty.e().last_lookup.m_last_lookup_all_initial_fast);

  // A top candidate whose text is only spaces counts as no answer: the whole list is replaced by
  // the key.
  TkxLookupFixture blank;
  blank.provider->m_lookup[u"b"] = {fake_candidate(u"  ", 900)};
  blank.build(u"bcdfghjk");
  EXPECT_EQ(texts_of(blank.e().candidates.m_candidates), (std::vector<std::u16string>{u"bcdfghjk"}));
}

TEST(LookupCascade, TheNextInitialExtendsThePreviousList) {
  TkxLookupFixture f;
  f.provider->m_lookup[u"b"] = {fake_candidate(u"不", 900), fake_candidate(u"吧", 800, u"a")};
  f.build(u"bcdfghjk");
  f.provider->m_lookup.clear();  // the second lookup must not ask the provider
  f.build(u"bcdfghjkl");
  const TkxEngineState& e = f.e();
  ASSERT_EQ(texts_of(e.candidates.m_candidates), (std::vector<std::u16string>{u"不", u"吧"}));
  // The new key is the old one plus "l", so "l" is appended to each comment: "cdfghjk" becomes
  // "cdfghjkl" and "a" becomes "al".
  EXPECT_EQ(e.candidates.m_candidates[0].comment, u"cdfghjkl");
  EXPECT_EQ(e.candidates.m_candidates[1].comment, u"al");
  EXPECT_EQ(e.last_lookup.m_last_lookup_syllable_count, 9);
}

TEST(LookupCascade, ACompleteWordOfTheWholeKeyGetsTheRestAsComment) {
  // A complete candidate shorter than the key's letters takes the new letters
  // as its comment; the previous key must be a prefix of the new one.
  TkxLookupFixture f;
  f.provider->m_lookup[u"b"] = {fake_candidate(u"不", 900)};
  f.build(u"bcdfghjk");
  // Clearing the comment by hand makes the previous top a complete word. Its one character is
  // fewer than the nine letters of the next key, so it takes just the new letter "m", not the
  // eight letters before it.
  f.e().candidates.m_candidates[0].comment.clear();
  f.build(u"bcdfghjkm");
  EXPECT_EQ(f.e().candidates.m_candidates[0].comment, u"m");

  f.e().candidates.m_candidates = {fake_candidate(u"别", 100)};
  // The planted key is shorter than the new one but no prefix of it, so the previous list is
  // dropped and "b" is asked again.
  f.e().last_lookup.m_last_lookup_key = u"pqrstwxy";
  f.provider->m_lookup[u"b"] = {fake_candidate(u"本", 400)};
  f.build(u"bcdfghjkmn");
  EXPECT_EQ(texts_of(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"本"}));
}

TEST(LookupCascade, TheAllInitialsListIsDedupedAndCappedAt36) {
  TkxLookupFixture f(true);
  TkxCandidateList many;
  for (int i = 0; i < 40; ++i) many.push_back(fake_candidate(std::u16string(1, char16_t(0x4E00 + i)), 900 - i));
  // The low-scored copy goes in right behind its original. If it survived, index 1 would hold
  // U+4E00 again; the size of 36 alone would not show that, since 40 distinct entries are capped
  // as well.
  many.insert(many.begin() + 1, fake_candidate(u"\u4E00", 10));
  f.provider->m_lookup[u"b"] = many;
  f.build(u"bcdfghjk");
  const TkxEngineState& e = f.e();
  ASSERT_EQ(e.candidates.m_candidates.size(), 36u);
  EXPECT_EQ(e.candidates.m_candidates[1].text, u"\u4E01");
  // Paths are matched to candidates by index, so there may be fewer of them but not more.
  EXPECT_LE(e.segment_paths.m_candidate_segment_paths.size(), e.candidates.m_candidates.size());
  EXPECT_NE(e.last_lookup.m_last_lookup_debug_extra.find(u" dedupe=1"), std::u16string::npos);
}

TEST(LookupCascade, WithDebugModeOffNoSummaryIsStoredButThePerfLineIs) {
  // The keys take different ways out: the all-initials row, a key the provider answers, and a key
  // it has no row for.
  for (const char16_t* key : {u"bcdfghjk", u"nihao", u"zzzz"}) {
    TkxLookupFixture f(false);
    f.provider->m_lookup[u"nihao"] = {fake_candidate(u"你好", 900)};
    f.build(key);
    EXPECT_TRUE(f.e().last_lookup.m_last_lookup_debug_extra.empty()) << u8(key);
    EXPECT_TRUE(f.e().last_lookup.m_last_full_path_debug_info.empty()) << u8(key);
    EXPECT_TRUE(std::regex_match(u8(f.e().last_lookup.m_last_lookup_timing_info), kx_full_perf_line)) << u8(key);
  }
}

TEST(LookupCascade, TheMainRoadStandInFallsBackToTheComposition) {
  TkxLookupFixture f(true);
  // The provider has no row for this key, so the composition becomes the only candidate and its
  // syllable split becomes the comment.
  f.build(u"nihao");
  ASSERT_EQ(f.e().candidates.m_candidates.size(), 1u);
  EXPECT_EQ(f.e().candidates.m_candidates[0].text, u"nihao");
  EXPECT_EQ(f.e().candidates.m_candidates[0].comment, u"ni hao");
  EXPECT_TRUE(std::regex_search(
      u8(f.e().last_lookup.m_last_lookup_debug_extra),
      // The tagged cache notes its misses (" lmiss=", " pmiss=") between the stage times.
      std::regex(R"(^multi=1 seg=0 dangling=0 head_only=0 runtime=0 redup=0 fallback=1 allinit=0 tinit=[0-9]+)"
                 R"((?: [lp]miss=[a-z]+)* tlite=[0-9]+(?: [lp]miss=[a-z]+)* top=\[nihao )")))
      << u8(f.e().last_lookup.m_last_lookup_debug_extra);
  EXPECT_NE(f.e().last_lookup.m_last_full_path_debug_info.find(u" tinit="), std::u16string::npos);
}

TEST(LookupCascade, AnEmptyCompositionEndsBeforeAnyLine) {
  TkxLookupFixture f(true);
  f.provider->m_lookup[u"ni"] = {fake_candidate(u"你", 900)};
  f.build(u"ni");
  // Planted by hand, because the cascade clears this key itself, after the reset and before it
  // returns on an empty composition. The lookup of "ni" likewise leaves a list and lines for the
  // reset to remove.
  f.e().last_lookup.m_partial_tail_swap_key = u"ni";
  f.build(u"");
  const TkxEngineState& e = f.e();
  EXPECT_TRUE(e.candidates.m_candidates.empty());
  EXPECT_TRUE(e.last_lookup.m_last_lookup_key.empty());
  EXPECT_TRUE(e.last_lookup.m_last_lookup_timing_info.empty());
  EXPECT_TRUE(e.last_lookup.m_last_lookup_debug_extra.empty());
  EXPECT_TRUE(e.last_lookup.m_partial_tail_swap_key.empty());
}

TEST(LookupCascade, TheReuseFinishWritesTheShortPerfLine) {
  TkxLookupFixture f(true);
  // The set-up without a lookup leaves a context that the finisher can be called on directly. The
  // path and the page index are planted so that their clearing shows.
  f.set_up(u"nihao");
  f.e().candidates.m_candidates = {fake_candidate(u"你好", 900)};
  f.e().segment_paths.m_candidate_segment_paths = {u"你好"};
  f.e().paging.m_page_index = 3;
  finish_reuse(f.ctx, u"multi=1 seg=0 dangling=0 head_only=0 runtime=0 redup=0 longincompletetailreuse=1 allinit=0");
  const TkxEngineState& e = f.e();
  EXPECT_TRUE(e.segment_paths.m_candidate_segment_paths.empty());
  // The stages from seg to sort must be exactly zero here, which sets the short line apart from
  // one with measured stages.
  EXPECT_TRUE(std::regex_match(u8(e.last_lookup.m_last_lookup_timing_info),
                               std::regex(R"(perf=\[lk=[0-9]+ seg=0 path=0 rt=0 post=0 sort=0 cache=[0-9]+/[0-9]+ total=[0-9]+\])")));
  EXPECT_NE(e.last_lookup.m_last_lookup_debug_extra.find(u"longincompletetailreuse=1 allinit=0 top=[你好 "), std::u16string::npos);
  EXPECT_EQ(e.paging.m_page_index, 0);
}

TEST(LookupCascade, TypingEightInitialsThroughTheHost) {
  TkxEngineConfig config;
  config.debug_mode = false;
  testing::TkxHostDriver host(config);
  host.dict->m_lookup[u"b"] = {fake_candidate(u"不", 900)};
  host.type(u"bcdfghj");
  // Seven initials end on the main road's all-initials exit.
  EXPECT_TRUE(host.state().last_lookup.m_last_lookup_all_initial_fast);
  // The all-initials flag is set at seven letters as well as at eight, so the syllable count is
  // what shows that the list belongs to the latest key.
  EXPECT_EQ(host.state().last_lookup.m_last_lookup_syllable_count, 7);
  host.type(u"k");
  EXPECT_TRUE(host.state().last_lookup.m_last_lookup_all_initial_fast);
  EXPECT_EQ(host.state().last_lookup.m_last_lookup_syllable_count, 8);
  EXPECT_FALSE(host.page.empty());
  EXPECT_TRUE(host.state().last_lookup.m_last_lookup_debug_extra.empty());
}

}  // namespace
}  // namespace kx
