#include "engine/roads/kx_roads_early_ranked.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/roads/testing/kx_cascade_row_runner.h"

namespace kx {
namespace {

using testing::candidate_texts;
using testing::fake_candidate;
using testing::TkxLookupFixture;

TEST(LookupEarlyRanked, FunctionWordFragmentsEndTheLookupWithAPartialTop) {
  // Sentences of function-word characters and strong words for the head of
  // the key; the rest of the key stays in the comment.
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string text, comment;
    const char* row;  // the row that ends the lookup
    std::u16string stage;
    bool raw_prefix = false;  // ended by the three-syllable raw prefix row, which comes first
  } cases[] = {
      {"a full-pinyin key with a trailing initial", u"woyequb", u"我也去", u"b", "safeinitialfrag", u" tsafeinitfrag="},
      // The finishing pass completes the open tail quba with its function words.
      {"a fragment of the first two syllables", u"woyequba", u"我也去吧", u"", "fragmentprefix", u" tfrag="},
      // Three syllables with a head word: the raw prefix row ends the lookup
      // before the fragment rows are reached.
      {"a word and a function character", u"pengyouhen", u"朋友", u"hen", "shortprefixraw", u" tinit=", true},
      {"five syllables run the particle and promotion passes first", u"woyequnimen", u"我也去", u"nimen",
       "fragmentprefix", u" tfrag="},
  };
  for (const Case& c : cases) {
    for (bool debug : {true, false}) {
      TkxLookupFixture f(debug);
      f.provider->m_lookup[u"pengyou"] = {fake_candidate(u"朋友", 800)};
      f.build(c.key);
      const TkxEngineState& e = f.e();
      ASSERT_FALSE(e.candidates.m_candidates.empty()) << c.note;
      EXPECT_EQ(e.candidates.m_candidates[0].text, c.text) << c.note;
      EXPECT_EQ(e.candidates.m_candidates[0].comment, c.comment) << c.note;
      EXPECT_TRUE(e.last_lookup.ended_at(c.row))
          << c.note << ": " << testing::spelt_trace(e.last_lookup.m_last_road_trace);
      EXPECT_EQ(e.last_lookup.m_last_full_path_debug_info.find(c.stage) != std::u16string::npos, debug) << c.note;
      // The raw prefix marker sets the flag in both modes.
      EXPECT_EQ(e.last_lookup.m_last_lookup_prefix_partial_fast, c.raw_prefix) << c.note;
    }
  }
}

TEST(LookupEarlyRanked, ACompleteFragmentOfAShortKeyIsLeftForTheRowsAfterIt) {
  TkxLookupFixture f(true);
  TkxCandidateBuildContext& ctx = f.set_up(u"woyequ");
  EXPECT_FALSE(testing::run_cascade_row(ctx, "fragmentprefix").has_value());
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"我也去"}));
  EXPECT_TRUE(f.e().last_lookup.m_last_lookup_debug_extra.empty());
  EXPECT_TRUE(f.e().last_lookup.m_last_lookup_timing_info.empty());
}

TEST(LookupEarlyRanked, TheFragmentRowsKeepToTheirKeyShapes) {
  // Each key fails one condition of the row named with it.
  struct Case {
    const char* note;
    std::u16string key;
    const char* row;
  } cases[] = {
      {"safeinitialfrag needs a trailing initial", u"woyequba", "safeinitialfrag"},
      {"safeinitialfrag needs more than three syllables", u"woyeb", "safeinitialfrag"},
      {"fragmentprefix takes at most six syllables", u"woyequnimenhaoma", "fragmentprefix"},
      {"fragmentprefix refuses a dangling initial", u"wonyequ", "fragmentprefix"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    const TkxCascadeRow* row = find_cascade_row(c.row);
    ASSERT_NE(row, nullptr) << c.row;
    ASSERT_NE(row->guard, nullptr) << c.row;
    EXPECT_FALSE(row->guard(ctx)) << c.note;
    EXPECT_FALSE(testing::run_cascade_row(ctx, c.row).has_value()) << c.note;
    EXPECT_TRUE(f.e().candidates.m_candidates.empty()) << c.note;
  }
}

// The last ranked path of a long key extended by the letters typed since:
// the ranked rows end the lookup with the extension on top.
TEST(LookupEarlyRanked, TheRankedRowsEndTheLookupWithTheExtendedPath) {
  struct Case {
    const char* marker;
    const char* row;
    std::u16string ranked_key;
    std::u16string ranked_path;
    std::u16string key;
    std::u16string top;
    std::u16string comment;
  };
  const std::u16string s = u"\x03";
  const Case cases[] = {
      {"rankedearlysafefast=1", "rankedearlysafefast", u"womenhenzhonggu", u"我们" + s + u"很" + s + u"中谷",
       u"womenhenzhongguo", u"我们很中国", u""},
      {"rankedprefixfast=1", "rankedprefixfast", u"womenhenzhongguo", u"我们" + s + u"很" + s + u"中国",
       u"womenhenzhongguozha", u"我们很中国", u"zha"},
      // Six syllables: the complete extension is validated before it is taken.
      {"rankedvalidatedfast=1", "rankedvalidatedfast", u"womenhenxiangzhonggu",
       u"我们" + s + u"很" + s + u"想" + s + u"中谷", u"womenhenxiangzhongguo", u"我们很想中国", u""},
      // Seven syllables with a tail that can still grow.
      {"extendabletailcachefast=1", "extendabletailcachefast", u"womenhenxiangzhongguo",
       u"我们" + s + u"很" + s + u"想" + s + u"中国", u"womenhenxiangzhongguozha", u"我们很想中国", u"zha"},
  };
  for (const Case& c : cases) {
    for (bool debug : {false, true}) {
      TkxLookupFixture f(debug);
      auto& exact = f.provider->m_exact;
      exact[u"women"] = exact[u"wo'men"] = {fake_candidate(u"我们", 900)};
      exact[u"zhongguo"] = exact[u"zhong'guo"] = {fake_candidate(u"中国", 900)};
      exact[u"hen"] = {fake_candidate(u"很", 800)};
      exact[u"xiang"] = {fake_candidate(u"想", 800)};
      f.provider->m_char_readings = {u"hen|很", u"xiang|想"};
      f.e().composition.m_composition_built_incrementally = true;
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      f.e().last_lookup.m_last_ranked_query_key = c.ranked_key;
      f.e().last_lookup.m_last_ranked_top_path = c.ranked_path;
      // An exit row runs as run_cascade_row runs it; the direction check,
      // a table of its own, as the cascade runs a row that hands on.
      const TkxCascadeRow* row = find_cascade_row(c.row);
      ASSERT_NE(row, nullptr) << c.marker;
      TkxRoadTrace trace;
      const bool ended =
          row->exit ? testing::run_cascade_row(ctx, c.row).has_value() : run_road_rows(row, 1, trace, ctx) != nullptr;
      ASSERT_TRUE(ended) << c.marker;
      const TkxCandidateList& list = f.e().candidates.m_candidates;
      ASSERT_FALSE(list.empty()) << c.marker;
      EXPECT_EQ(list[0].text, c.top) << c.marker;
      EXPECT_EQ(list[0].comment, c.comment) << c.marker;
      EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra.find(u16(c.marker)) != std::u16string::npos, debug)
          << c.marker;
    }
  }
}

TEST(LookupEarlyRanked, ADoubtfulExtensionIsNotTakenEarly) {
  // A close rival of 中国 makes the extended path doubtful.
  TkxLookupFixture f(false);
  auto& exact = f.provider->m_exact;
  exact[u"women"] = exact[u"wo'men"] = {fake_candidate(u"我们", 900)};
  exact[u"zhongguo"] = exact[u"zhong'guo"] = {fake_candidate(u"中国", 900), fake_candidate(u"种果", 880)};
  exact[u"hen"] = {fake_candidate(u"很", 800)};
  f.provider->m_char_readings = {u"hen|很"};
  f.e().composition.m_composition_built_incrementally = true;
  TkxCandidateBuildContext& ctx = f.set_up(u"womenhenzhongguo");
  f.e().last_lookup.m_last_ranked_query_key = u"womenhenzhonggu";
  f.e().last_lookup.m_last_ranked_top_path = u"我们\x03很\x03中谷";
  EXPECT_FALSE(row_early_ranked_path(ctx).has_value());
  EXPECT_TRUE(f.e().candidates.m_candidates.empty());
}

}  // namespace
}  // namespace kx
