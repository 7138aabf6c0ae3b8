/*
 * Checks which step of the main road ends a lookup, what it leaves in the candidate list and what
 * it records in the trace and debug text. The tests enter at different depths: build goes through
 * the whole lookup, run_lookup_cascade and run_main_road run the ordered rows, and single road
 * functions are called on a context that set_up has prepared for a key. Where a test writes its
 * own seed, it does so after set_up and before the road runs, filling working_list and setting
 * seeded together. Each case builds a new fixture, so no list, trace or debug text carries over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/roads/kx_roads_main_road.h"
#include "engine/roads/kx_roads_delayed.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/roads/kx_roads_full.h"
#include "engine/roads/kx_roads_light.h"
#include "engine/roads/kx_roads_partial.h"
#include "engine/roads/kx_roads_short.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::candidate_texts;
using testing::fake_candidate;
using testing::spelt_trace;
using testing::trace_last;
using testing::TkxLookupFixture;

// Reads the names through the public accessor, because the table itself is local to its source
// file. main_road_steps fills count during the call, so the loop may use it only afterwards.
std::vector<std::string> step_names() {
  std::size_t count = 0;
  const TkxMainRoadStep* steps = main_road_steps(count);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(steps[i].name);
  return names;
}

// An empty part is found in every text, so a marker left empty in a case table would make its
// check pass without testing anything.
bool contains(const std::u16string& text, std::u16string_view part) { return text.find(part) != std::u16string::npos; }

// Compares the text alone; score and comment are ignored, so a partial and a complete candidate
// with the same text both count.
bool contains_text(const TkxCandidateList& list, std::u16string_view text) {
  for (const TkxCandidate& c : list)
    if (c.text == text) return true;
  return false;
}

// Words for every syllable of the fixture keys.
void load_syllable_words(TkxLookupFixture& f) {
  // A reference, so the entries land in the provider itself. Where a syllable has two words, the
  // better scored one is listed first. A new syllable needs its words here and its readings in the
  // table below; 拟 has a reading but no word, since it comes in only through a hand-written seed.
  auto& lookup = f.provider->m_lookup;
  lookup[u"wo"] = {fake_candidate(u"我", 900), fake_candidate(u"握", 300)};
  lookup[u"xi"] = {fake_candidate(u"喜", 800), fake_candidate(u"西", 600)};
  lookup[u"huan"] = {fake_candidate(u"欢", 700), fake_candidate(u"换", 500)};
  lookup[u"ni"] = {fake_candidate(u"你", 900), fake_candidate(u"泥", 300)};
  lookup[u"hao"] = {fake_candidate(u"好", 900), fake_candidate(u"号", 400)};
  lookup[u"shi"] = {fake_candidate(u"是", 900), fake_candidate(u"时", 600)};
  lookup[u"jie"] = {fake_candidate(u"界", 700), fake_candidate(u"接", 600)};
  lookup[u"chi"] = {fake_candidate(u"吃", 900)};
  lookup[u"ping"] = {fake_candidate(u"苹", 600)};
  lookup[u"guo"] = {fake_candidate(u"果", 700)};
  // The readings of these characters and of the test texts' others, so that
  // the finishers' alignment filters find each text spelled by its syllables.
  f.provider->m_char_readings = {u"wo|我",  u"wo|握",  u"xi|喜",  u"xi|西",  u"huan|欢", u"huan|换",
                                 u"ni|你",  u"ni|泥",  u"ni|拟",  u"hao|好", u"hao|号",  u"shi|是",
                                 u"shi|时", u"jie|界", u"jie|接", u"chi|吃", u"ping|苹", u"guo|果"};
}

TEST(LookupMainRoad, TheTableReadsInTheRoadsOrder) {
  // Compares the whole list, so a step that is added, renamed or moved fails here until the
  // expected names follow. The order matters to the road: single-fast has the same guard as
  // raw-single-syllable and finishes the list which that row has prepared.
  EXPECT_EQ(step_names(),
            (std::vector<std::string>{"seed-settlement", "all-initials-exit", "raw-prefix-partial", "trailing-prefix",
                                      "further-seeding", "raw-single-syllable", "single-fast", "letter-split-seed",
                                      "short-exact", "short-partial-and-seeding", "light", "full-or-fallback",
                                      "delayed-segment"}));
}

// The summary is built on every route and stored only in debug mode; the
// perf line is written in both modes; page and selection end at 0.
TEST(LookupMainRoad, TheSummaryIsStoredOnlyInDebugModeAndThePerfLineAlways) {
  struct Case {
    const char* note;
    std::u16string key;
    bool words;
    std::u16string_view marker;  // a piece of the stored summary in debug mode
  };
  // Both cases type the same key and differ only in whether the provider has words, so the seed
  // alone decides between the full finish and the fallback.
  const Case cases[] = {
      {"a seeded multi-syllable key ends on the full finish", u"woxihuan", true, u"multi=1 seg=0 dangling=0"},
      {"an unseeded multi-syllable key ends in the fallback", u"woxihuan", false, u"fallback=1 allinit=0"},
  };
  for (const Case& c : cases) {
    for (bool debug : {false, true}) {
      TkxLookupFixture f(/*debug_mode=*/debug);
      if (c.words) load_syllable_words(f);
      // Page and selection start away from 0, so that the checks for 0 below show a reset and not
      // an untouched default.
      f.e().paging.m_page_index = 3;
      f.e().paging.m_selected_index = 2;
      f.build(c.key);
      const TkxLastLookupState& last = f.e().last_lookup;
      // Checked before the split on debug, since the perf line is expected in both modes.
      EXPECT_TRUE(contains(last.m_last_lookup_timing_info, u"perf=[")) << c.note << " debug=" << debug;
      EXPECT_EQ(f.e().paging.m_page_index, 0) << c.note;
      EXPECT_EQ(f.e().paging.m_selected_index, 0) << c.note;
      if (debug) {
        EXPECT_TRUE(contains(last.m_last_lookup_debug_extra, c.marker)) << c.note;
      } else {
        // Outside debug mode the fields must be empty, not merely lack the marker; otherwise a
        // summary with other wording would slip through.
        EXPECT_TRUE(last.m_last_lookup_debug_extra.empty()) << c.note;
        EXPECT_TRUE(last.m_last_full_path_debug_info.empty()) << c.note;
      }
    }
  }
}

TEST(LookupMainRoad, NoKeyWithWordsForEachSyllableEndsInTheFallback) {
  // The keys run from two syllables (nihao, shijie) to six (woxihuanchipingguo), so short and long
  // routes are both tried.
  for (const std::u16string key : {u"woxihuan", u"nihao", u"nihaoshijie", u"woxihuanchipingguo", u"shijie"}) {
    TkxLookupFixture f(/*debug_mode=*/true);
    load_syllable_words(f);
    f.build(key);
    // The fallback runs no table of its own: the lookup that ends in it has
    // the main road's step as its last row.
    const std::vector<const char*>& trace = f.e().last_lookup.m_last_road_trace;
    // Stops the case here, because the next check reads the last entry of the trace.
    ASSERT_FALSE(trace.empty()) << u8(key);
    EXPECT_NE(trace_last(trace), "full-or-fallback") << u8(key) << ": " << spelt_trace(trace);
    EXPECT_FALSE(f.e().candidates.m_candidates.empty()) << u8(key);
  }
}

TEST(LookupMainRoad, TheFirstSyllablesCharactersAreOffered) {
  // Through the whole lookup: the first syllable's characters seed the road.
  {
    // Debug mode is off here and on in the block below, where the stored summary is read as well.
    TkxLookupFixture f(/*debug_mode=*/false);
    load_syllable_words(f);
    f.build(u"woxihuan");
    EXPECT_TRUE(contains_text(f.e().candidates.m_candidates, u"我"));
  }
  // The fallback itself offers them after the typed letters.
  {
    TkxLookupFixture f(/*debug_mode=*/true);
    load_syllable_words(f);
    // set_up readies the context for the key without running a road, so run_fallback below is the
    // only thing that fills the list.
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuan");
    run_fallback(ctx);
    const TkxCandidateList& list = f.e().candidates.m_candidates;
    ASSERT_GE(list.size(), 2u);
    // The typed letters lead the list with score 0 and no dictionary weight, so they stand first
    // by position and not by rank.
    EXPECT_EQ(list.front().text, u"woxihuan");
    EXPECT_EQ(list.front().score, 0);
    EXPECT_FALSE(list.front().has_dict_weight);
    EXPECT_TRUE(contains_text(list, u"我"));
    for (const TkxCandidate& c : list)
      if (c.text == u"我") {
        // A partial's comment holds the letters it leaves unread: woxihuan without wo is xihuan.
        EXPECT_EQ(c.comment, u"xihuan");
      }
    EXPECT_TRUE(contains(f.e().last_lookup.m_last_lookup_debug_extra, u"fallback=1"));
  }
}

TEST(LookupMainRoad, AnUnseededSingleSyllableEndsInTheFallbackWithTheCompositionAlone) {
  TkxLookupFixture f(/*debug_mode=*/true);
  // No words are loaded and no seed is set. Both single-syllable rows ask for a seed, so they pass
  // the key by and it reaches the fallback at full-or-fallback.
  TkxCandidateBuildContext& ctx = f.set_up(u"zhuang");
  // Pins the precondition: if zhuang were parsed into several syllables, the test would cover
  // another route.
  ASSERT_FALSE(ctx.multi_syllable);
  run_main_road(ctx);
  EXPECT_STREQ(ctx.ended_at_main_road_step, "full-or-fallback");
  const TkxCandidateList& list = f.e().candidates.m_candidates;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front().text, u"zhuang");
  EXPECT_EQ(list.front().comment, u"");
  EXPECT_EQ(list.front().score, 0);
  EXPECT_TRUE(contains(f.e().last_lookup.m_last_lookup_debug_extra, u"multi=0 seg=0 dangling=0"));
}

// Routing of the road's steps for prepared seeds: which step ended the
// lookup, the last row of the trace (the sub-road's exit row where the step
// ran a sub-road's table) and which marker its summary carries.
TEST(LookupMainRoad, EachRouteEndsOnItsStepWithItsMarker) {
  struct Case {
    const char* note;
    std::u16string key;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they change
    // only the context passed in, after set_up has filled it.
    void (*prepare)(TkxCandidateBuildContext&);
    const char* step;
    std::u16string_view marker;
    const char* last_row;
  };
  const Case cases[] = {
      {"a seeded key without a multi-syllable parse takes the raw single-syllable road", u"ni",
       [](TkxCandidateBuildContext& ctx) {
         // Lists the lower scored word first, so the seed does not arrive sorted. The
         // raw-single-syllable row prepares the list, its exit for repeated initials declines ni,
         // and single-fast then ends the lookup.
         ctx.working_list = {fake_candidate(u"泥", 300), fake_candidate(u"你", 900)};
         ctx.seeded = true;
       },
       "single-fast", u"singlefast=1 allinit=0", "single-fast"},
      {"five initials with a seed end on the all-initials exit", u"bcdfg",
       [](TkxCandidateBuildContext& ctx) {
         // The guard asks for more than four syllables, all of them initials, and a seed. Five
         // initials are the smallest number that passes it.
         ctx.working_list = {fake_candidate(u"不错", 300)};
         ctx.seeded = true;
       },
       "all-initials-exit", u"allinitfast=1 allinit=1", "all-initials-exit"},
      {"a light seed takes the light road's plain finish", u"woxihuan",
       [](TkxCandidateBuildContext& ctx) {
         ctx.working_list = {fake_candidate(u"我喜欢", 900)};
         ctx.seeded = true;
         // This flag is the only difference from the next case: with the same key and seed, the
         // light road is chosen with it and the full road without it. Neither case sets
         // seed_from_lookup, which the short exact step asks for before it takes a key.
         ctx.lightweight_mode = true;
       },
       "light", u"lightweight=1 typofast=0 fqexact=0 allinit=0 ultrafast=0", "light-finish"},
      {"a seed from other sources takes the full road", u"woxihuan",
       [](TkxCandidateBuildContext& ctx) {
         ctx.working_list = {fake_candidate(u"我喜欢", 900)};
         ctx.seeded = true;
       },
       "full-or-fallback", u"redup=0 shortptail=1 prefqv=0 allinit=0", "short-particle-tail"},
  };
  for (const Case& c : cases) {
    for (bool debug : {false, true}) {
      TkxLookupFixture f(/*debug_mode=*/debug);
      load_syllable_words(f);
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      c.prepare(ctx);
      // Fails the case at once when no step ended the lookup, since the step name and trace read
      // below would then mean nothing.
      ASSERT_TRUE(run_main_road(ctx)) << c.note;
      ASSERT_NE(ctx.ended_at_main_road_step, nullptr) << c.note;
      EXPECT_STREQ(ctx.ended_at_main_road_step, c.step) << c.note;
      // Reading back() of an empty vector is undefined, so this check has to come first.
      ASSERT_FALSE(ctx.road_trace.empty()) << c.note;
      EXPECT_STREQ(ctx.road_trace.back(), c.last_row) << c.note;
      const std::u16string& extra = f.e().last_lookup.m_last_lookup_debug_extra;
      if (debug)
        EXPECT_TRUE(contains(extra, c.marker)) << c.note << ": " << u8(extra);
      else
        EXPECT_TRUE(extra.empty()) << c.note;
      EXPECT_FALSE(f.e().last_lookup.m_last_lookup_timing_info.empty()) << c.note;
    }
  }
}

TEST(LookupMainRoad, TheCascadeNamesTheStageAndTheStepThatEndedIt) {
  struct Case {
    const char* note;
    std::u16string key;
    const char* stage;
    const char* step;  // nullptr: the road did not run
  };
  // The first two cases differ by one typed apostrophe and use the same dictionary word, which
  // shows that the fast row looks at the typed form as well as the word. The first and last cases
  // end before the main road, so they have no step.
  const Case cases[] = {
      {"a two-syllable key the store has a word for ends on the short exact row", u"nihao", "shortexactfast", nullptr},
      {"a typed apostrophe keeps the key from that row: the main road's short exact road ends it", u"ni'hao",
       "main-road", "short-exact"},
      {"a full-pinyin key without words runs down the whole main road", u"woxihuan", "main-road", "full-or-fallback"},
      {"eight initials end in the key set-up's all-initials row", u"bbbbbbbb", "lookup-key", nullptr},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    fixture.provider->m_lookup[u"nihao"] = {fake_candidate(u"你好", 900)};
    fixture.provider->answer_listed_words_exactly();
    // The composition is written by hand because the cascade is called directly, without build or
    // set_up. The text typed and the text displayed are kept equal.
    fixture.e().composition.m_composition_text = c.key;
    fixture.e().composition.m_composition_display_text = c.key;
    TkxCandidateBuildContext& ctx = fixture.ctx;
    // Both names start with a leftover value, as a reused context might hold. The cascade has to
    // overwrite the stage, and it has to clear the step to null when the main road does not run;
    // otherwise an earlier lookup's step would appear to have ended this one.
    ctx.ended_at_stage = "stale";
    ctx.ended_at_main_road_step = "stale";
    run_lookup_cascade(ctx);
    ASSERT_NE(ctx.ended_at_stage, nullptr) << c.note;
    EXPECT_STREQ(ctx.ended_at_stage, c.stage) << c.note;
    if (c.step)
      EXPECT_STREQ(ctx.ended_at_main_road_step, c.step) << c.note;
    else
      EXPECT_EQ(ctx.ended_at_main_road_step, nullptr) << c.note;
  }
}

TEST(LookupMainRoad, WithoutAnyWordTheTypedLettersStandAsTheOneCandidate) {
  TkxLookupFixture f(/*debug_mode=*/false);
  f.build(u"woxihuan");
  // Compares the whole list, so one further candidate of any kind would fail the test.
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"woxihuan"}));
}

// The limiting step: three pages, or one page more than the single-character
// partials, never above 256.
TEST(LookupMainRoad, TheLimitingStepLeavesRoomForTheSingleCharacterPartials) {
  struct Case {
    const char* note;
    int entries;
    int single_partials;
    std::int32_t room;
    std::size_t kept;
  };
  // The figures follow from a page of nine: three pages are 27, thirty partials and one page are
  // 39, and three hundred partials and one page would be 309, which the cap cuts to 256. The first
  // case shows that room is only an upper bound: 27 places, 10 entries kept.
  const Case cases[] = {
      {"a short list is taken whole", 10, 0, 27, 10},
      {"without partials three pages are kept", 100, 0, 27, 27},
      {"thirty partials leave room for one page more", 100, 30, 39, 39},
      {"three hundred partials are capped at 256", 400, 300, 256, 256},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuan");
    ctx.working_list.clear();
    for (int i = 0; i < c.entries; ++i) {
      // The first single_partials entries are one character long and leave xihuan unread, which
      // makes them count as partials. The others carry a running number after 词, so they are
      // longer than one character, have no comment and differ from each other.
      if (i < c.single_partials)
        ctx.working_list.push_back(
            fake_candidate(std::u16string(1, static_cast<char16_t>(0x4E00 + i)), 500, u"xihuan"));
      else
        ctx.working_list.push_back(fake_candidate(std::u16string(1, u'词').append(int_to_text(i)), 500));
    }
    limit_working_list(ctx);
    EXPECT_EQ(ctx.partial_room, c.room) << c.note;
    EXPECT_EQ(ctx.lookup_limit, c.room) << c.note;
    EXPECT_EQ(f.e().candidates.m_candidates.size(), c.kept) << c.note;
  }
}

// The short exact road's exits for seeds the later passes do not yet change.
TEST(LookupMainRoad, TheShortExactRoadEndsOnItsExits) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList seed;
    const char* last_row;               // the row that ends the road
    std::vector<std::u16string> first;  // the first entries of the list it leaves
    std::vector<std::u16string> words;  // the base dictionary's words of the key
  };
  // The two cases with complete seeds differ in their order: with two syllables 拟好 at 300 stays
  // ahead of 你好 at 900, while with three syllables 我喜欢 at 900 moves ahead of 握喜欢 at 300.
  const Case cases[] = {
      // Partials only: the pair of the syllables' characters becomes the
      // complete top, and the road goes on to the short finish.
      {"two syllables seeded with partials get their pair and the short finish",
       u"nihao",
       {fake_candidate(u"拟", 300, u"hao"), fake_candidate(u"你", 900, u"hao")},
       "three-promotions",
       {u"你好"},
       {u"你好"}},
      {"two syllables with a complete top end on the complete exit",
       u"nihao",
       {fake_candidate(u"拟好", 300), fake_candidate(u"你好", 900)},
       "three-exact",
       {u"拟好"},
       {u"拟好", u"你好"}},  // the seed's order stands
      {"three syllables go on to the short finish",
       u"woxihuan",
       {fake_candidate(u"握", 300, u"xihuan"), fake_candidate(u"我", 900, u"xihuan")},
       "three-promotions",
       {u"我喜欢"},
       {u"我喜欢"}},
      {"three syllables with a trusted top end after the particle tails",
       u"woxihuan",
       {fake_candidate(u"握喜欢", 300), fake_candidate(u"我喜欢", 900)},
       "three-particle-tail-partials",
       {u"我喜欢"},
       {u"握喜欢", u"我喜欢"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/true);
    load_syllable_words(f);
    // The base dictionary is keyed by reading and word joined with a bar, for example nihao|你好.
    for (const std::u16string& w : c.words) f.provider->m_base_entries.insert(c.key + u"|" + w);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    ctx.working_list = c.seed;
    ctx.seeded = true;
    // The road is called directly, so the two flags that step_short_exact checks before handing
    // over are set here by hand.
    ctx.seed_from_lookup = true;
    run_short_exact_road(ctx);
    EXPECT_EQ(trace_last(ctx.road_trace), c.last_row) << c.note << ": " << spelt_trace(ctx.road_trace);
    const std::vector<std::u16string> texts = candidate_texts(f.e().candidates.m_candidates);
    // The range below reads first.size() entries from the front, which would run past the end of a
    // shorter list.
    ASSERT_GE(texts.size(), c.first.size()) << c.note;
    EXPECT_EQ(std::vector<std::u16string>(texts.begin(), texts.begin() + c.first.size()), c.first) << c.note;
    // The seed's words must survive the road wherever they end up, so this looks through the whole
    // list and not just its head.
    for (const TkxCandidate& seed : c.seed)
      EXPECT_TRUE(contains_text(f.e().candidates.m_candidates, seed.text)) << c.note;
    // These timing marks are looked for after every case, whichever row ended it, and the fixture
    // runs in debug mode because the text holding them stays empty otherwise.
    for (const char* stage : {"trawbonus=", "trawsort=", "trawlimit=", "tshortchoice=", "tshortscore=",
                              "tshortlexprefix=", "tshortsort2=", "tshortsingle=", "tshortfilter2="})
      EXPECT_TRUE(contains(f.e().last_lookup.m_last_full_path_debug_info, u16(stage))) << c.note << stage;
  }
}

TEST(LookupMainRoad, TheDelayedSegmentRoadFinishesFromTheSeed) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList seed;
    const char* last_row;  // the row that ends the road
  };
  // The syllables are wo xi huan chi ping guo ni hao shi jie le. The complete seed below has one
  // character for each, and the partial seed reads the first three and leaves the rest in its
  // comment.
  const std::u16string eleven = u"woxihuanchipingguonihaoshijiele";  // 11 syllables
  const Case cases[] = {
      {"eleven syllables with an exact-length complete top end on completefast",
       eleven,
       {fake_candidate(u"我喜欢吃苹果你好世界了", 900)},
       "complete-fast"},
      {"a partial seed of a key with an extendable tail ends on partialfinal",
       eleven,
       {fake_candidate(u"我喜欢", 900, u"chipingguonihaoshijiele")},
       "partialfinal"},
  };
  for (const Case& c : cases) {
    for (bool debug : {false, true}) {
      TkxLookupFixture f(debug);
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      // Guards the count made by hand: if the key were split differently, the complete seed would
      // no longer have the key's exact length.
      ASSERT_EQ(ctx.syllable_count, 11) << c.note;
      ctx.working_list = c.seed;
      ctx.seeded = true;
      // Called directly, so the case does not depend on choose_main_road picking this road for the
      // seed.
      run_delayed_segment_road(ctx);
      EXPECT_EQ(trace_last(ctx.road_trace), c.last_row) << c.note << ": " << spelt_trace(ctx.road_trace);
      EXPECT_FALSE(f.e().last_lookup.m_last_lookup_timing_info.empty()) << c.note;
    }
  }
}

TEST(LookupMainRoad, TheRoadChoiceFollowsTheSeed) {
  struct Case {
    const char* note;
    bool seeded;
    bool lightweight;
    TkxMainRoadChoice choice;
  };
  // The last case shows the order of the questions: a missing seed sends the key to the fallback
  // even in light mode.
  const Case cases[] = {
      {"nothing seeded: the fallback", false, false, TkxMainRoadChoice::fallback},
      {"a plain seed: the full road", true, false, TkxMainRoadChoice::full},
      {"a light seed: the light road", true, true, TkxMainRoadChoice::light},
      {"light mode without a seed: the fallback", false, true, TkxMainRoadChoice::fallback},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuan");
    ctx.seeded = c.seeded;
    // The list is filled only together with the flag, so the context never claims a seed it does
    // not have.
    if (c.seeded) ctx.working_list = {fake_candidate(u"我喜欢", 900)};
    ctx.lightweight_mode = c.lightweight;
    EXPECT_EQ(choose_main_road(ctx), c.choice) << c.note;
  }
}

// The raw single-syllable road keeps up to 512 entries for a one-syllable
// composition.
TEST(LookupMainRoad, TheRawSingleSyllableRoadKeepsUpTo512Entries) {
  struct Case {
    const char* note;
    int entries;
    std::size_t kept;
  };
  // The extra entry comes after the cut: 20 becomes 21, and 600 is cut to 512 and then becomes
  // 513. The final list may therefore be longer than the limit.
  const Case cases[] = {
      // The finishing pass then puts the fixed top 你 of ni in front.
      {"a short list is kept whole", 20, 21},
      {"a long list is cut at 512", 600, 513},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = f.set_up(u"ni");
    ASSERT_FALSE(ctx.multi_syllable);
    // The characters start at U+5000, above 你 at U+4F60, so the fixed top is not among them and
    // its arrival adds exactly one. Scores fall by one per entry, which leaves no ties for the
    // sort.
    ctx.working_list.clear();
    // One character each, as a one-syllable key's entries are.
    for (int i = 0; i < c.entries; ++i)
      ctx.working_list.push_back(fake_candidate(std::u16string(1, static_cast<char16_t>(0x5000 + i)), 5000 - i));
    ctx.seeded = true;
    ctx.seed_from_lookup = true;
    // Runs the whole road, because the limit is applied by a row inside raw-single-syllable and
    // the fixed top is added in the finish of single-fast.
    ASSERT_TRUE(run_main_road(ctx)) << c.note;
    EXPECT_STREQ(ctx.ended_at_main_road_step, "single-fast") << c.note;
    EXPECT_EQ(f.e().candidates.m_candidates.size(), c.kept) << c.note;
  }
}

// The short partial road puts the safe initial fragment first only when
// there is one; without it the road ends on its plain finish instead of
// showing an empty candidate.
TEST(LookupMainRoad, TheShortPartialRoadNeverShowsAnEmptyFragment) {
  for (bool debug : {false, true}) {
    TkxLookupFixture f(/*debug_mode=*/debug);
    load_syllable_words(f);
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijie");
    ASSERT_EQ(ctx.syllable_count, 4);
    ASSERT_TRUE(ctx.short_full_pinyin);
    // A partial that covers two of the four syllables. With no complete dictionary word in the
    // seed, the short exact step passes the key on to the short partial road.
    ctx.working_list = {fake_candidate(u"你好", 900, u"shijie")};
    ctx.seeded = true;
    ctx.seed_from_lookup = true;
    ASSERT_TRUE(run_main_road(ctx));
    EXPECT_STREQ(ctx.ended_at_main_road_step, "short-partial-and-seeding");
    ASSERT_FALSE(ctx.road_trace.empty());
    EXPECT_STREQ(ctx.road_trace.back(), "partial-finish");
    // The row that puts the fragment first must be missing from the trace. The trace holds C
    // strings, so the name is compared as a string; comparing the pointers would only compare
    // addresses.
    EXPECT_EQ(std::find_if(ctx.road_trace.begin(), ctx.road_trace.end(),
                           [](const char* n) { return std::string(n) == "partial-stable-prefix"; }),
              ctx.road_trace.end());
    const TkxCandidateList& list = f.e().candidates.m_candidates;
    ASSERT_FALSE(list.empty());
    // The single-character chain reads the whole key (你 and 是 as function
    // characters, 好 and 界 as the first single characters) above the partial.
    EXPECT_EQ(list.front().text, u"你好是界");
    // The seeded partial has lost the first place but must still be offered.
    EXPECT_NE(testing::find_candidate(list, u"你好"), nullptr);
    // Trimming first also catches a candidate made only of blanks, which would look empty in the
    // list.
    for (const TkxCandidate& c : list) EXPECT_FALSE(trim(c.text).empty());
  }
}

}  // namespace
}  // namespace kx
