#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <utility>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_host_driver.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/roads/kx_roads_main_road.h"
#include "engine/kit/kx_kit_row_runner.h"
#include "engine/roads/kx_roads_early_ranked.h"
#include "engine/roads/testing/kx_cascade_row_runner.h"
#include "engine/roads/kx_roads_early_reuse.h"
#include "engine/roads/kx_roads_early_seeds.h"
#include "engine/roads/kx_roads_early_short.h"
#include "engine/roads/kx_roads_early_typo.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::texts_of;
using testing::TkxLookupFixture;
using testing::TkxLookupTestProvider;

const std::regex kx_full_perf_line(
    R"(perf=\[lk=[0-9]+ seg=[0-9]+ path=[0-9]+ rt=[0-9]+ post=[0-9]+ sort=[0-9]+ cache=[0-9]+/[0-9]+ total=[0-9]+\])");

TEST(LookupCascade, EightInitialsTakeTheAllInitialsPath) {
  TkxLookupFixture f(true);
  f.provider->m_lookup[u"b"] = {fake_candidate(u"不", 900), fake_candidate(u"吧", 800, u"a")};
  f.build(u"bcdfghjk");
  const TkxEngineState& e = f.e();
  EXPECT_TRUE(e.last_lookup.m_last_lookup_all_initial_fast);
  EXPECT_EQ(e.last_lookup.m_last_lookup_syllable_count, 8);
  ASSERT_EQ(texts_of(e.candidates.m_candidates), (std::vector<std::u16string>{u"不", u"吧"}));
  EXPECT_EQ(e.candidates.m_candidates[0].comment, u"cdfghjk");  // the rest of the key
  EXPECT_EQ(e.candidates.m_candidates[1].comment, u"a");        // a partial keeps its own comment
  EXPECT_TRUE(std::regex_match(u8(e.last_lookup.m_last_lookup_timing_info), kx_full_perf_line))
      << u8(e.last_lookup.m_last_lookup_timing_info);
  const std::string debug = u8(e.last_lookup.m_last_lookup_debug_extra);
  EXPECT_EQ(
      debug.rfind("multi=1 seg=0 dangling=0 head_only=1 runtime=0 redup=0 allinitfast=1 allearly=1 allinit=1 len=8 "
                  "top=[不 ",
                  0),
      0u)
      << debug;
  EXPECT_EQ(debug.find(" dedupe="), std::string::npos) << "no duplicates, no count";
}

TEST(LookupCascade, SevenInitialsOrAVowelGoOnToTheMainRoad) {
  // Seven initials reach the main road, whose all-initials exit ends them
  // with the key's own words. With a vowel the key is no all-initials key: it
  // is a plain key of seven pieces, which the seed stage does not look up
  // whole (its segments are built later), so a dictionary that knows only the
  // whole key leaves it to the main road's fallback, the letters as typed.
  struct Case {
    const char16_t* key;
    bool initials;
    std::vector<std::u16string> texts;
    const char* last_row;  // the main road's row that ends the lookup
  } cases[] = {
      {u"bcdfghj", true, {u"词"}, "all-initials-exit"},
      {u"bcdfghak", false, {u"bcdfghak"}, "full-or-fallback"},  // the fallback runs no table
  };
  for (const Case& c : cases) {
    for (bool debug : {false, true}) {
      TkxLookupFixture f(debug);
      f.provider->m_lookup[c.key] = {fake_candidate(u"词", 500)};
      f.build(c.key);
      const TkxLastLookupState& last = f.e().last_lookup;
      EXPECT_EQ(last.m_last_lookup_all_initial_fast, c.initials) << u8(c.key);
      EXPECT_EQ(texts_of(f.e().candidates.m_candidates), c.texts) << u8(c.key);
      EXPECT_TRUE(last.ended_at("main-road")) << u8(c.key) << ": " << testing::spelt_trace(last.m_last_road_trace);
      EXPECT_EQ(testing::trace_last(last.m_last_road_trace), c.last_row) << u8(c.key) << " debug=" << debug;
    }
  }
}

TEST(LookupCascade, TheAllInitialsPathFallsBackToPrefixWordsThenTheKeyItself) {
  TkxLookupFixture f;
  f.provider->m_prefix[u"b"] = {fake_candidate(u"把", 700), fake_candidate(u"被", 600, u"ei")};
  f.build(u"bcdfghjk");
  EXPECT_EQ(texts_of(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"把", u"被"}));
  EXPECT_EQ(f.e().candidates.m_candidates[0].comment, u"cdfghjk");

  TkxLookupFixture empty;
  empty.build(u"bcdfghjk");
  ASSERT_EQ(empty.e().candidates.m_candidates.size(), 1u);
  const TkxCandidate& raw = empty.e().candidates.m_candidates[0];
  EXPECT_EQ(raw.text, u"bcdfghjk");
  EXPECT_TRUE(raw.comment.empty());
  EXPECT_EQ(raw.score, 0);
  EXPECT_FALSE(raw.has_dict_weight);
  EXPECT_TRUE(empty.e().last_lookup.m_last_lookup_all_initial_fast);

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
  f.e().candidates.m_candidates[0].comment.clear();
  f.build(u"bcdfghjkm");
  EXPECT_EQ(f.e().candidates.m_candidates[0].comment, u"m");

  f.e().candidates.m_candidates = {fake_candidate(u"别", 100)};
  f.e().last_lookup.m_last_lookup_key = u"pqrstwxy";
  f.provider->m_lookup[u"b"] = {fake_candidate(u"本", 400)};
  f.build(u"bcdfghjkmn");
  EXPECT_EQ(texts_of(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"本"}));
}

TEST(LookupCascade, TheAllInitialsListIsDedupedAndCappedAt36) {
  TkxLookupFixture f(true);
  TkxCandidateList many = testing::single_char_rows(40, 900);
  many.insert(many.begin() + 1, fake_candidate(u"\u4E00", 10));
  f.provider->m_lookup[u"b"] = many;
  f.build(u"bcdfghjk");
  const TkxEngineState& e = f.e();
  ASSERT_EQ(e.candidates.m_candidates.size(), 36u);
  EXPECT_EQ(e.candidates.m_candidates[1].text, u"\u4E01");
  EXPECT_LE(e.segment_paths.m_candidate_segment_paths.size(), e.candidates.m_candidates.size());
  EXPECT_NE(e.last_lookup.m_last_lookup_debug_extra.find(u" dedupe=1"), std::u16string::npos);
}

TEST(LookupCascade, WithDebugModeOffNoSummaryIsStoredButThePerfLineIs) {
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
  f.build(u"nihao");
  ASSERT_EQ(f.e().candidates.m_candidates.size(), 1u);
  EXPECT_EQ(f.e().candidates.m_candidates[0].text, u"nihao");
  EXPECT_EQ(f.e().candidates.m_candidates[0].comment, u"ni hao");
  EXPECT_TRUE(std::regex_search(
      u8(f.e().last_lookup.m_last_lookup_debug_extra),
      // The tagged cache notes its misses (" lmiss=", " pmiss=") between the
      // stage times; the finishing pass asks for the fallback row's comment,
      // "ni hao", as a tail key.
      std::regex(R"(^multi=1 seg=0 dangling=0 head_only=0 runtime=0 redup=0 fallback=1 allinit=0 tinit=[0-9]+)"
                 R"((?: (?:t[a-z]+=[0-9]+|[lp]miss=[a-z]+(?: [a-z]+)*))* top=\[nihao )")))
      << u8(f.e().last_lookup.m_last_lookup_debug_extra);
  EXPECT_NE(f.e().last_lookup.m_last_full_path_debug_info.find(u" tinit="), std::u16string::npos);
}

TEST(LookupCascade, AnEmptyCompositionEndsBeforeAnyLine) {
  TkxLookupFixture f(true);
  f.provider->m_lookup[u"ni"] = {fake_candidate(u"你", 900)};
  f.build(u"ni");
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
  f.set_up(u"nihao");
  f.e().candidates.m_candidates = {fake_candidate(u"你好", 900)};
  f.e().segment_paths.m_candidate_segment_paths = {u"你好"};
  f.e().paging.m_page_index = 3;
  finish_reuse(f.ctx, u"multi=1 seg=0 dangling=0 head_only=0 runtime=0 redup=0 longincompletetailreuse=1 allinit=0");
  const TkxEngineState& e = f.e();
  EXPECT_TRUE(e.segment_paths.m_candidate_segment_paths.empty());
  EXPECT_TRUE(std::regex_match(
      u8(e.last_lookup.m_last_lookup_timing_info),
      std::regex(R"(perf=\[lk=[0-9]+ seg=0 path=0 rt=0 post=0 sort=0 cache=[0-9]+/[0-9]+ total=[0-9]+\])")));
  EXPECT_NE(e.last_lookup.m_last_lookup_debug_extra.find(u"longincompletetailreuse=1 allinit=0 top=[你好 "),
            std::u16string::npos);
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
  EXPECT_EQ(host.state().last_lookup.m_last_lookup_syllable_count, 7);
  host.type(u"k");
  EXPECT_TRUE(host.state().last_lookup.m_last_lookup_all_initial_fast);
  EXPECT_EQ(host.state().last_lookup.m_last_lookup_syllable_count, 8);
  EXPECT_FALSE(host.page.empty());
  EXPECT_TRUE(host.state().last_lookup.m_last_lookup_debug_extra.empty());
}

TEST(LookupCascade, EightInitialsTypedKeyByKeyGiveTheKeyNotTheSevenLetterList) {
  // Seven letters end in the main road with the typed letters as the one
  // candidate; the eighth letter must not hand that list on with the new
  // letter in its comment.
  for (bool debug : {true, false}) {
    TkxEngineConfig config;
    config.debug_mode = debug;
    testing::TkxHostDriver host(config);
    host.type(u"bcdfghj");
    EXPECT_FALSE(host.state().last_lookup.m_last_lookup_all_initial_fast);
    host.type(u"k");
    const TkxEngineState& e = host.state();
    EXPECT_TRUE(e.last_lookup.m_last_lookup_all_initial_fast);
    ASSERT_EQ(texts_of(e.candidates.m_candidates), (std::vector<std::u16string>{u"bcdfghjk"})) << debug;
    EXPECT_TRUE(e.candidates.m_candidates[0].comment.empty()) << u8(e.candidates.m_candidates[0].comment);
    // The eighth letter ends on the first row, the all-initials row of 8+ initials.
    EXPECT_TRUE(e.last_lookup.ended_at("lookup-key"))
        << debug << ": " << testing::spelt_trace(e.last_lookup.m_last_road_trace);
    EXPECT_EQ(e.last_lookup.m_last_road_trace.size(), 1u) << debug;
  }
}

TEST(LookupCascade, ApostropheKeyGivesTheWordOfItsBoundariesWhileThePlainKeyKeepsItsList) {
  for (bool debug : {true, false}) {
    TkxEngineConfig config;
    config.debug_mode = debug;
    testing::TkxHostDriver apostrophe(config);
    apostrophe.dict->m_lookup[u"xi'an"] = {fake_candidate(u"西安", 900)};
    apostrophe.dict->m_lookup[u"xian"] = {fake_candidate(u"先", 950), fake_candidate(u"现", 900)};
    apostrophe.dict->answer_listed_words_exactly();
    apostrophe.dict->m_exact[u"xian"].push_back(fake_candidate(u"西安", 900));  // the word of both spellings
    // Its characters read as the typed syllables (the display stages drop a
    // full-length row whose characters do not).
    apostrophe.dict->readings[u"西"] = {u"xi"};
    apostrophe.dict->readings[u"安"] = {u"an"};
    apostrophe.type(u"xi'an");
    const TkxEngineState& a = apostrophe.state();
    ASSERT_FALSE(a.candidates.m_candidates.empty());
    EXPECT_EQ(a.candidates.m_candidates[0].text, u"西安") << debug;
    EXPECT_TRUE(a.last_lookup.ended_at("explicitapostrophe"))
        << debug << ": " << testing::spelt_trace(a.last_lookup.m_last_road_trace);
    // The row fixes its top for the page.
    EXPECT_TRUE(a.visible.m_has_forced_visible_top_candidate);
    EXPECT_EQ(a.visible.m_forced_visible_top_candidate.text, u"西安");

    testing::TkxHostDriver plain(config);
    plain.dict->m_lookup = apostrophe.dict->m_lookup;
    plain.dict->m_exact = apostrophe.dict->m_exact;
    plain.type(u"xian");
    const TkxEngineState& p = plain.state();
    ASSERT_FALSE(p.candidates.m_candidates.empty());
    EXPECT_EQ(p.candidates.m_candidates[0].text, u"先") << debug;
    EXPECT_FALSE(p.last_lookup.ended_at("explicitapostrophe"))
        << debug << ": " << testing::spelt_trace(p.last_lookup.m_last_road_trace);
  }
}

TEST(LookupCascade, TheTableRunsTheRowsInOrderAndNamesTheOneThatEnded) {
  struct Case {
    const char* note;
    std::u16string key;
    const char* stage;
  } cases[] = {
      {"eight initials", u"bcdfghjk", "lookup-key"},
      {"an apostrophe key with a word", u"xi'an", "explicitapostrophe"},
      {"a prefix word of a two-syllable key", u"nihao", "predictprefix"},
      {"nothing answers: the main road", u"zzzz", "main-road"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    f.provider->m_lookup[u"b"] = {fake_candidate(u"不", 900)};
    f.provider->m_lookup[u"xi'an"] = {fake_candidate(u"西安", 900)};
    f.provider->m_prefix[u"nihao"] = {fake_candidate(u"你好", 900)};
    f.set_up(c.key);
    f.ctx = TkxCandidateBuildContext{};
    f.ctx.reach = TkxPassReach(f.e());
    f.ctx.build_lookup_cache = &f.e().lookup_caches.m_build_lookup_cache;
    run_lookup_cascade(f.ctx);
    ASSERT_NE(f.ctx.ended_at_stage, nullptr) << c.note;
    EXPECT_STREQ(f.ctx.ended_at_stage, c.stage) << c.note;
    // The trace starts at the first row and its cascade part ends at the row
    // that ended the lookup; the main road's steps follow its row, up to the
    // step that ended the lookup, and then the rows of the sub-road it ran.
    const TkxRoadTrace& trace = f.ctx.road_trace;
    ASSERT_FALSE(trace.empty()) << c.note;
    EXPECT_STREQ(trace.front(), "lookup-key") << c.note;
    const auto ended =
        std::find_if(trace.begin(), trace.end(), [&](const char* name) { return std::string(name) == c.stage; });
    ASSERT_NE(ended, trace.end()) << c.note;
    std::size_t count = 0;
    const TkxMainRoadStep* steps = main_road_steps(count);
    const TkxRoadTrace road = road_row_names(steps, count);
    const char* main_end = f.ctx.ended_at_main_road_step;
    auto it = ended + 1;
    for (; it != trace.end(); ++it) {
      EXPECT_NE(std::find_if(road.begin(), road.end(), [&](const char* n) { return std::string(n) == *it; }),
                road.end())
          << c.note << ": " << *it << " after the ending row";
      if (main_end && std::string(*it) == main_end) break;
    }
    if (std::string(c.stage) == "main-road") {
      EXPECT_NE(ended + 1, trace.end()) << c.note;
      ASSERT_NE(main_end, nullptr) << c.note;
      EXPECT_NE(it, trace.end()) << c.note << ": the ending step is in the trace";
    } else {
      EXPECT_EQ(ended + 1, trace.end()) << c.note;
    }
  }
}

// The row that ended the lookup and the lookup's debug mode are facts of the
// last lookup in either mode.
TEST(LookupCascade, ALookupRecordsTheRowItEndedAtAndItsDebugModeInEitherMode) {
  for (const bool debug : {false, true}) {
    TkxLookupFixture f(debug);
    f.provider->m_lookup[u"xi'an"] = {fake_candidate(u"西安", 900)};
    f.build(u"xi'an");
    EXPECT_STREQ(f.e().last_lookup.m_last_lookup_ending_row, "explicitapostrophe") << debug;
    EXPECT_TRUE(f.e().last_lookup.ended_at("explicitapostrophe")) << debug;
    EXPECT_FALSE(f.e().last_lookup.ended_at("danglingprefixfast")) << debug;
    EXPECT_EQ(f.e().last_lookup.marker_routes_on(), debug);
    EXPECT_FALSE(f.e().last_lookup.m_last_lookup_fast_dp) << debug;
    f.build(u"zzzz");
    EXPECT_STREQ(f.e().last_lookup.m_last_lookup_ending_row, "main-road") << debug;
  }
}

TEST(LookupCascade, ALookupLeavesTheRowsItRanForTheNextReader) {
  TkxLookupFixture f(false);
  f.build(u"zzzz");
  const std::vector<const char*> first = f.e().last_lookup.m_last_road_trace;
  ASSERT_FALSE(first.empty());
  EXPECT_NE(std::find_if(first.begin(), first.end(), [](const char* n) { return std::string(n) == "main-road"; }),
            first.end());
  f.provider->m_lookup[u"b"] = {fake_candidate(u"不", 900)};
  f.build(u"bcdfghjk");
  const std::vector<const char*>& second = f.e().last_lookup.m_last_road_trace;
  ASSERT_EQ(second.size(), 1u) << "the all-initials row is the first";
  EXPECT_STREQ(second.front(), "lookup-key");
}

// A two-syllable key the store has no word of: the short partial road takes
// the segment candidates (each syllable's characters, the rest of the key as
// comment) and ends the lookup on them. A word of the whole key keeps the
// road shut.
TEST(LookupCascade, TheShortPartialRoadTakesTheSegmentCandidatesOfAKeyWithoutAWord) {
  for (bool whole_word : {false, true}) {
    TkxLookupFixture f(true);
    f.provider->m_lookup[u"zhong"] = {fake_candidate(u"\u4e2d", 900), fake_candidate(u"\u949f", 600)};
    f.provider->m_lookup[u"guo"] = {fake_candidate(u"\u56fd", 900)};
    if (whole_word) f.provider->m_lookup[u"zhongguo"] = {fake_candidate(u"\u4e2d\u56fd", 900)};
    f.provider->answer_listed_words_exactly();
    TkxCandidateBuildContext& ctx = f.set_up(u"zhongguo");
    if (whole_word) {
      EXPECT_FALSE(row_short_partial(ctx).has_value());
      continue;
    }
    ASSERT_TRUE(testing::run_cascade_row(ctx, "shortpartial"));
    const TkxCandidateList& list = f.e().candidates.m_candidates;
    ASSERT_FALSE(list.empty());
    const TkxCandidate* head = testing::find_candidate(list, u"\u4e2d");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->comment, u"guo");
    for (const TkxCandidate& c : list) EXPECT_FALSE(trim(c.text).empty());
    EXPECT_FALSE(f.e().last_lookup.m_last_lookup_timing_info.empty());
  }
}

// The words the early rows' sources are tried on: everyday pieces of the
// keys below, each in the lookup, the exact and the prefix tables, the single
// characters with their readings.
struct TkxCascadeRowWord {
  const char16_t* pinyin;
  const char16_t* text;
  std::int32_t weight;
};

void load_cascade_row_words(TkxLookupTestProvider& p) {
  static const TkxCascadeRowWord kWords[] = {
      {u"wo", u"我", 900},        {u"men", u"们", 800},          {u"hao", u"好", 900},
      {u"ma", u"吗", 850},        {u"ni", u"你", 900},           {u"women", u"我们", 950},
      {u"nihao", u"你好", 950},   {u"haoma", u"好吗", 700},      {u"zhong", u"中", 900},
      {u"guo", u"国", 880},       {u"zhongguo", u"中国", 960},   {u"xi", u"喜", 700},
      {u"huan", u"欢", 700},      {u"xihuan", u"喜欢", 940},     {u"chi", u"吃", 860},
      {u"fan", u"饭", 820},       {u"chifan", u"吃饭", 930},     {u"ping", u"苹", 600},
      {u"pingguo", u"苹果", 930}, {u"guo", u"果", 700},          {u"m", u"吗", 500},
      {u"m", u"没", 480},         {u"womenhao", u"我们好", 300}, {u"xihuanchi", u"喜欢吃", 5000}};
  for (const TkxCascadeRowWord& w : kWords) {
    const std::u16string pinyin = w.pinyin, text = w.text;
    p.m_lookup[pinyin].push_back(fake_candidate(text, w.weight));
    p.m_prefix[pinyin].push_back(fake_candidate(text, w.weight));
    p.m_base_entries.insert(pinyin + u"|" + text);
    if (text.size() == 1) p.m_char_readings.insert(pinyin + u"|" + text);
  }
  // An unfinished syllable's words, a weak word of a whole key, and the
  // transitions of two five-syllable pairs.
  p.m_prefix[u"zho"] = {fake_candidate(u"中", 900), fake_candidate(u"种", 800)};
  p.answer_listed_words_exactly();
  p.m_exact[u"nihaoma"] = {fake_candidate(u"你好马", 50)};
  p.m_pairs[u"womennihao"] = {{std::u16string(u"我们") + kx_path_separator + u"你好", 900, 900}};
  p.m_pairs[u"nihaoma"] = {{std::u16string(u"你好") + kx_path_separator + u"吗", 900, 900}};
}

struct TkxCascadeRowCase {
  const char* row;
  std::u16string key;
  bool incremental;      // the key grew by a letter since the last lookup
  std::u16string holds;  // a text of the list the row leaves
};

// Each early row whose source needs words gets them: run as the cascade
// runs it, the row ends the lookup (its finisher writes the perf line) with
// its source's candidates; without the words (a dictionary of the whole key
// alone) it passes and leaves nothing.
TEST(LookupCascade, EachEarlyRowEndsTheLookupOnTheWordsItsSourceNeeds) {
  const TkxCascadeRowCase cases[] = {
      {"exactchainprefast", u"womenxihuanchifan", false, u"我们喜欢吃饭"},
      {"prelightfastdp", u"woxihuanchipingguo", false, u"我喜欢吃苹果"},
      {"lightchain", u"woxihuanchipingguo", true, u"我喜欢吃苹果"},
      {"exactchain", u"womenxihuanchifan", false, u"我们喜欢吃饭"},
      {"shortprefixseed", u"womenxihuanchifan", false, u"我们喜欢吃"},
      {"short312head", u"nihaoma", false, u"你好吗"},
      {"short321fast", u"nihaoma", false, u"你好吗"},
      {"strongexact5", u"womennihaoma", false, u"我们你好吗"},
      {"short321tailfast", u"woxihuanchi", false, u"我喜欢吃"},
      {"singleprefix", u"zho", false, u"中"},
      {"short2singleprefix", u"menhao", false, u"们"},
      {"trailingprefixfast3", u"nihaom", false, u"你好"},
      {"trailingprefixfast", u"womenhaom", false, u"我们"},
      {"short2prefixraw", u"menhao", false, u"们"},
      {"shortprefixraw", u"womenchi", false, u"我们"},
      {"shortparticletailfast", u"womenma", false, u"我们吗"},
      {"short4prefixraw", u"womenhaoma", false, u"我们"},
      {"short4particledictfast", u"womenhaoma", false, u"我们好吗"},
      {"swapprefixfast", u"wmoenhaoma", false, u"我们"},
  };
  for (const TkxCascadeRowCase& c : cases) {
    const TkxCascadeRow* row = find_cascade_row(c.row);
    ASSERT_NE(row, nullptr) << c.row;
    for (bool words : {true, false}) {
      TkxLookupFixture f(true);
      if (words)
        load_cascade_row_words(*f.provider);
      else
        f.provider->m_lookup[c.key] = {fake_candidate(u"词", 500)};
      f.e().composition.m_composition_built_incrementally = c.incremental;
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      TkxRoadTrace trace;
      const char* ended = run_road_rows(row, 1, trace, ctx);
      // A row whose guard reads the words (the chain before the light
      // sentences asks for strong suffix words) may not run without them.
      ASSERT_EQ(trace.size(), words ? 1u : trace.size()) << c.row;
      ASSERT_LE(trace.size(), 1u) << c.row;
      if (!trace.empty()) {
        EXPECT_STREQ(trace.front(), c.row);
      }
      const TkxCandidateList& list = f.e().candidates.m_candidates;
      if (!words) {
        EXPECT_EQ(ended, nullptr) << c.row << " " << u8(c.key);
        EXPECT_TRUE(list.empty()) << c.row << " " << u8(c.key);
        EXPECT_TRUE(f.e().last_lookup.m_last_lookup_timing_info.empty()) << c.row;
        continue;
      }
      ASSERT_NE(ended, nullptr) << c.row << " " << u8(c.key);
      EXPECT_STREQ(ended, c.row);
      EXPECT_NE(testing::find_candidate(list, c.holds), nullptr) << c.row << ": " << u8(c.holds);
      for (const TkxCandidate& cand : list) EXPECT_FALSE(trim(cand.text).empty()) << c.row;
      EXPECT_TRUE(std::regex_match(u8(f.e().last_lookup.m_last_lookup_timing_info), kx_full_perf_line))
          << c.row << ": " << u8(f.e().last_lookup.m_last_lookup_timing_info);
    }
  }
}

// The rows that end a lookup with a route marker leave it as a fact of the
// lookup in either mode (the display routes keyed to it read the fact); in
// debug mode the notes spell exactly the markers the lookup left.
TEST(LookupCascade, RowsLeaveTheirRouteMarkersInEitherModeAsTheNotesSpellThem) {
  using M = TkxRouteMarker;
  struct Case {
    const char* row;
    std::u16string key;
    M marker;
  };
  const Case cases[] = {
      {"short321tailfast", u"woxihuanchi", M::short321_tail},   {"trailingprefixfast3", u"nihaom", M::trailing_prefix},
      {"trailingprefixfast", u"womenhaom", M::trailing_prefix}, {"shortprefixraw", u"womenchi", M::short_prefix_raw},
      {"short4prefixraw", u"womenhaoma", M::short4_prefix_raw},
  };
  const std::pair<M, std::u16string> spelt[] = {
      {M::typo_short_prefix, u"typoshortprefixfast=1"}, {M::short_complete, u"shortcompletefast=1"},
      {M::short321_tail, u"short321tailfast=1"},        {M::short_prefix_raw, u"shortprefixraw=1"},
      {M::short4_prefix_raw, u"short4prefixraw=1"},     {M::prefix_partial, u"prefixpartialfast=1"},
      {M::trailing_prefix, u"trailingprefixfast=1"},    {M::extendable_tail_prefix, u"extendabletailprefixfast=1"},
  };
  for (const bool debug : {false, true}) {
    for (const Case& c : cases) {
      TkxLookupFixture f(debug);
      load_cascade_row_words(*f.provider);
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      const TkxCascadeRow* row = find_cascade_row(c.row);
      ASSERT_NE(row, nullptr) << c.row;
      TkxRoadTrace trace;
      ASSERT_NE(run_road_rows(row, 1, trace, ctx), nullptr) << c.row;
      const TkxLastLookupState& last = f.e().last_lookup;
      EXPECT_TRUE(last.left_route_marker(c.marker)) << c.row << " debug=" << debug;
      EXPECT_FALSE(last.left_route_marker(M::fixed_head_tail)) << c.row;
      if (!debug) continue;
      for (const auto& [marker, text] : spelt)
        EXPECT_EQ(last.left_route_marker(marker), last.m_last_lookup_debug_extra.find(text) != std::u16string::npos)
            << c.row << ": " << u8(text) << " in " << u8(last.m_last_lookup_debug_extra);
    }
  }
}

// Typed whole, these keys run the cascade's rows in order until the row
// their words answer ends the lookup: the trace ends with it.
TEST(LookupCascade, ALookupOfTheirKeysEndsOnTheRowsTheirWordsAnswer) {
  const TkxCascadeRowCase cases[] = {
      {"exactchainprefast", u"womenxihuanchifan", false, u"我们喜欢吃饭"},
      {"short321tailfast", u"woxihuanchi", false, u"我喜欢吃"},
      {"shortparticletailfast", u"womenma", false, u"我们吗"},
      {"swapprefixfast", u"wmoenhaoma", false, u"我们"},
      {"singleprefix", u"zho", false, u"中"},
      {"short2singleprefix", u"menhao", false, u"们"},
  };
  for (bool debug : {false, true}) {
    for (const TkxCascadeRowCase& c : cases) {
      TkxLookupFixture f(debug);
      load_cascade_row_words(*f.provider);
      f.build(c.key);
      const std::vector<const char*>& trace = f.e().last_lookup.m_last_road_trace;
      ASSERT_FALSE(trace.empty()) << c.row;
      EXPECT_STREQ(trace.front(), "lookup-key") << c.row;
      EXPECT_STREQ(trace.back(), c.row) << u8(c.key) << " debug=" << debug;
      EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [&](const char* n) { return std::string(n) == c.row; }), 1)
          << c.row;
      const TkxCandidateList& list = f.e().candidates.m_candidates;
      ASSERT_FALSE(list.empty()) << c.row;
      EXPECT_NE(testing::find_candidate(list, c.holds), nullptr) << c.row << ": " << u8(c.holds);
    }
  }
}

// The safe initial fragment is built for full-pinyin keys only, and its row
// asks for a key of full pinyin and a bare initial: given the words, it
// passes such a key on without a list, and the lookup goes on.
TEST(LookupCascade, TheSafeInitialFragmentRowPassesAKeyThatEndsInAnInitial) {
  TkxLookupFixture f(true);
  load_cascade_row_words(*f.provider);
  TkxCandidateBuildContext& ctx = f.set_up(u"womenhaozhongguon");
  ASSERT_TRUE(ctx.full_pinyin_plus_initial);
  TkxRoadTrace trace;
  EXPECT_EQ(run_road_rows(find_cascade_row("safeinitialfast"), 1, trace, ctx), nullptr);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_STREQ(trace.front(), "safeinitialfast");
  EXPECT_TRUE(f.e().candidates.m_candidates.empty());
  EXPECT_TRUE(f.e().last_lookup.m_last_lookup_timing_info.empty());
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// Roads that end in the final candidate pipeline run it over the list they
// leave, in both modes: a four-syllable key whose lookup holds partials ends
// on the short partial road, whose finish adds the top sentence's prefix
// partials; only debug mode writes the pipeline's stage marks.
TEST(LookupCascade, TheShortPartialRoadEndsInTheFinalPipeline) {
  for (bool debug : {false, true}) {
    TkxLookupFixture f(debug);
    // The store has no word of the whole key: its lookup offers the sentence
    // without a dictionary weight, next to the partial.
    TkxCandidate sentence = fake_candidate(u"你好世界", 900);
    sentence.has_dict_weight = false;
    f.provider->m_lookup[u"nihaoshijie"] = {sentence, fake_candidate(u"你好", 800, u"shijie")};
    f.provider->m_char_readings = {u"ni|你", u"hao|好", u"shi|世", u"jie|界"};
    f.provider->m_base_entries = {u"nihaoshijie|你好世界"};  // a word of the base dictionary
    f.build(u"nihaoshijie");
    const TkxCandidateList& list = f.e().candidates.m_candidates;
    ASSERT_FALSE(list.empty()) << debug;
    EXPECT_EQ(list.front().text, u"你好世界") << debug;
    const auto has = [&](const std::u16string& text, const std::u16string& comment) {
      return std::any_of(list.begin(), list.end(),
                         [&](const TkxCandidate& c) { return c.text == text && c.comment == comment; });
    };
    EXPECT_TRUE(has(u"你好", u"shijie")) << debug;
    EXPECT_TRUE(has(u"你好世", u"jie")) << debug << ": the top's prefix partial of the pipeline";
    EXPECT_EQ(f.e().paging.m_page_index, 0);
    EXPECT_EQ(f.e().paging.m_selected_index, 0);
    // The complete four-syllable top is trusted: the road ends on its first
    // exit, which finishes through the pipeline as well.
    EXPECT_EQ(testing::trace_last(f.e().last_lookup.m_last_road_trace), "partial-simple")
        << testing::spelt_trace(f.e().last_lookup.m_last_road_trace);
    const std::u16string& extra = f.e().last_lookup.m_last_lookup_debug_extra;
    const std::u16string& info = f.e().last_lookup.m_last_full_path_debug_info;
    if (!debug) {
      EXPECT_TRUE(extra.empty()) << u8(extra);
      EXPECT_EQ(info.find(u" tfin_"), std::u16string::npos) << u8(info);
      continue;
    }
    for (const char16_t* mark : {u" tfin_pre=", u" tfin_exact=", u" tfin_path="})
      EXPECT_NE(info.find(mark), std::u16string::npos) << u8(mark) << " in " << u8(info);
  }
}

}  // namespace
}  // namespace kx
