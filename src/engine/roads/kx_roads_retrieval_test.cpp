#include "engine/roads/kx_roads_retrieval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/kx_engine_candidates.h"
#include "engine/display/testing/kx_display_fixture.h"
#include "engine/roads/kx_roads_long_sequence.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

using testing::rule_candidate;
using testing::TkxDisplayFixture;
using testing::weighted_rule;

using Names = std::vector<std::string>;

// Runs the driver on a fresh frame, as a page request does.
struct TkxRetrieval {
  explicit TkxRetrieval(bool debug_mode = false) : f(debug_mode) {}
  TkxDisplayStageContext run(std::int32_t page_size = 9) {
    TkxDisplayStageContext frame;
    frame.page_size = page_size;
    frame.stage_stamp = current_clock().now_ms();
    const char* name = retrieve_visible_page(f.e(), frame);
    ended = name ? name : "";
    return frame;
  }
  TkxDisplayFixture f;
  std::string ended;
};

// The rows the driver ran before page assembly took over.
Names rows_before_page(const TkxDisplayStageContext& frame) {
  Names names;
  for (const char* row : frame.trace) {
    if (std::string(row) == "protectedpairtop") break;
    names.emplace_back(row);
  }
  return names;
}

bool assembled(const TkxDisplayStageContext& frame) {
  for (const char* row : frame.trace)
    if (std::string(row) == "store") return true;
  return false;
}

// A clock that moves on 2 ms at every reading, so that every stage mark
// measures time.
class TkxTickingClock final : public IkxClock {
 public:
  std::uint64_t now_ms() const override { return m_now += 2; }

 private:
  mutable std::uint64_t m_now = 1000;
};

struct TkxClockScope {
  explicit TkxClockScope(IkxClock* clock) { set_current_clock(clock); }
  ~TkxClockScope() { set_current_clock(nullptr); }
};

// The rows of the long rule sequence, in order, that a query of n syllables
// runs: each row's syllable bound is read from the table.
Names long_rows_for(std::int32_t n) {
  std::size_t count = 0;
  const TkxDisplayRow* rows = long_sequence_rows(count);
  TkxDisplayFixture f(false);
  TkxDisplayStageContext frame;
  frame.syllable_count = n;
  Names names;
  for (std::size_t i = 0; i < count; ++i)
    if (!rows[i].guard || rows[i].guard(f.e(), frame)) names.emplace_back(rows[i].name);
  return names;
}

// The rows the long rule sequence ran, from the trace.
Names long_rows_run(const TkxDisplayStageContext& frame) {
  Names names;
  bool inside = false;
  for (const char* row : frame.trace) {
    const std::string name(row);
    if (name == "apostrophedrop") break;
    if (inside) names.push_back(name);
    if (name == "long") inside = true;
  }
  return names;
}

TEST(Retrieval, TheRoutesAfterTheExactRankingAreTriedInOrder) {
  std::size_t count = 0;
  const TkxRetrievalRoute* routes = retrieval_routes(count);
  Names names;
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(routes[i].name);
  EXPECT_EQ(names, (Names{"short312head", "trailingprefix", "short4prefixraw", "main"}));
  EXPECT_EQ(routes[count - 1].applies, nullptr) << "the main road takes every query";
}

TEST(Retrieval, EachKeyRunsTheRowsOfItsRoute) {
  const TkxRoadTrace main_rows = [] {
    std::size_t count = 0;
    const TkxRetrievalRoute& main = retrieval_routes(count)[count - 1];
    return road_row_names(main.rows, main.count);
  }();
  const Names short_exact_declined = {"prepare", "early", "first", "empty", "clamp", "single", "shortexact"};
  Names long_key = short_exact_declined;
  long_key.push_back("main");
  for (const char* row : main_rows) {
    long_key.emplace_back(row);
    // The long rule sequence runs its rows in its place, without the ones
    // for at most five syllables.
    if (std::string(row) == "long") {
      for (const std::string& name : long_rows_for(7)) long_key.push_back(name);
    }
  }
  struct Case {
    std::u16string key;
    TkxCandidateList list;
    const char* ended;
    Names rows;
    std::int32_t syllables;  // the frame's count once the route ran
  };
  const Case cases[] = {
      {u"bb", {rule_candidate(u"爸爸", 900), rule_candidate(u"宝宝", 800)}, "early", {"prepare", "early"}, -1},
      {u"sss", {rule_candidate(u"少时诵", 900)}, "early", {"prepare", "early"}, -1},
      {u"ba", {rule_candidate(u"吧", 900), rule_candidate(u"把", 800)}, "single",
       {"prepare", "early", "first", "empty", "clamp", "single"}, 1},
      {u"xian", {rule_candidate(u"先", 900), rule_candidate(u"西", 500, u"an")}, "single",
       {"prepare", "early", "first", "empty", "clamp", "single"}, 2},
      {u"woxihuanchifanshuijiao", {rule_candidate(u"我喜欢吃饭睡觉", 900), rule_candidate(u"我", 1, u"xihuan")}, "main",
       long_key, 7},
  };
  for (const Case& c : cases) {
    TkxRetrieval r;
    r.f.query(c.key, c.list);
    const TkxDisplayStageContext frame = r.run();
    const std::string key(c.key.begin(), c.key.end());
    EXPECT_EQ(r.ended, c.ended) << key;
    EXPECT_EQ(rows_before_page(frame), c.rows) << key;
    EXPECT_TRUE(assembled(frame)) << key;
    EXPECT_FALSE(frame.page.empty()) << key;
    if (c.syllables >= 0) {
      EXPECT_EQ(frame.syllable_count, c.syllables) << key;
    }
  }
}

TEST(Retrieval, TheLongRuleSequenceRunsItsBoundedRowsByLength) {
  const auto occurrences = [](const Names& names, const char* name) {
    return std::count(names.begin(), names.end(), std::string(name));
  };
  // All 80 steps, five of them with two stages.
  EXPECT_EQ(long_rows_for(5).size(), 85u);
  struct Case {
    std::u16string key;
    TkxCandidateList list;
    std::int32_t syllables;
    // Occurrences of rows with a bound: the segment promotion (at least 4),
    // the head + tail character composition (twice at least 4, once always)
    // and the direct prefix completion (once at most 5, once always).
    long bettersegmented, headtailchar, directprefix, unbacked45;
  };
  const Case cases[] = {
      {u"woxihuanchifanshuijiao", {rule_candidate(u"我喜欢吃饭睡觉", 900), rule_candidate(u"我", 1, u"xihuan")}, 7, 1,
       3, 1, 1},
      {u"wxhcf", {rule_candidate(u"我喜欢吃饭", 900), rule_candidate(u"我", 1, u"xhcf")}, 5, 1, 3, 2, 2},
  };
  for (const Case& c : cases) {
    TkxRetrieval r;
    r.f.query(c.key, c.list);
    const TkxDisplayStageContext frame = r.run();
    const std::string key(c.key.begin(), c.key.end());
    ASSERT_EQ(r.ended, "main") << key;
    ASSERT_EQ(frame.syllable_count, c.syllables) << key;
    const Names ran = long_rows_run(frame);
    EXPECT_EQ(ran, long_rows_for(c.syllables)) << key;
    EXPECT_EQ(occurrences(ran, "bettersegmented"), c.bettersegmented) << key;
    EXPECT_EQ(occurrences(ran, "headtailchar"), c.headtailchar) << key;
    EXPECT_EQ(occurrences(ran, "directprefix"), c.directprefix) << key;
    EXPECT_EQ(occurrences(ran, "unbacked45"), c.unbacked45) << key;
    EXPECT_EQ(ran.back(), "badsegmenttop") << key;
  }
}

TEST(Retrieval, ASecondReadOfTheSamePageRunsNoStage) {
  TkxRetrieval r;
  r.f.query(u"woxihuanchifanshuijiao", {rule_candidate(u"我喜欢吃饭睡觉", 900), rule_candidate(u"我", 1, u"xihuan")});
  const TkxDisplayStageContext first = r.run();
  ASSERT_EQ(r.ended, "main");
  const TkxDisplayStageContext again = r.run();
  EXPECT_EQ(r.ended, "visiblecache");
  EXPECT_EQ(rows_before_page(again), (Names{"visiblecache"}));
  EXPECT_EQ(testing::candidate_texts(again.page), testing::candidate_texts(first.page));
  EXPECT_EQ(again.page_sources, first.page_sources);
  // A list that changed since is assembled again.
  r.f.e().candidates.m_candidates.push_back(rule_candidate(u"窝", 1, u"xihuan"));
  r.run();
  EXPECT_EQ(r.ended, "main");
}

TEST(Retrieval, AMatchingPoolServesThePageWithoutAStage) {
  TkxRetrieval r;
  r.f.query(u"nihao", {rule_candidate(u"你好", 900), rule_candidate(u"拟好", 800), rule_candidate(u"泥好", 700)});
  TkxVisibleCacheState& v = r.f.e().visible;
  v.m_long_visible_candidate_pool_cache = {rule_candidate(u"泥好", 1), rule_candidate(u"你好", 1),
                                           rule_candidate(u"拟好", 1)};
  v.m_long_visible_candidate_pool_source_indices_cache = {2, 0, 1};
  v.m_long_visible_candidate_pool_cache_key = visible_pool_cache_key(r.f.e(), 2);
  v.m_long_visible_candidate_pool_source_signature = candidate_list_signature(r.f.e());
  v.m_long_visible_candidate_pool_cache_valid = true;
  r.f.e().paging.m_page_index = 1;
  const TkxDisplayStageContext frame = r.run(2);
  EXPECT_EQ(r.ended, "longvisiblecache");
  EXPECT_EQ(rows_before_page(frame), (Names{"longvisiblecache"}));
  EXPECT_EQ(testing::candidate_texts(frame.page), (std::vector<std::u16string>{u"拟好"}));
  EXPECT_EQ(frame.page_sources, (TkxIntArray{1}));
  EXPECT_TRUE(visible_cache_matches(r.f.e(), 2));
}

TEST(Retrieval, AnEmptyListNothingFillsGivesNoPageAndWritesNoCache) {
  TkxRetrieval r;
  r.f.query(u"qwrt", {});
  r.f.e().visible.m_visible_candidates_cache_valid = false;
  const TkxDisplayStageContext frame = r.run();
  EXPECT_EQ(r.ended, "nopage");
  EXPECT_TRUE(frame.page.empty());
  EXPECT_FALSE(assembled(frame));
  EXPECT_FALSE(r.f.e().visible.m_visible_candidates_cache_valid);
}

TEST(Retrieval, FuzzyFieldsAreClearedUnlessFuzzyPinyinHasRules) {
  for (const bool fuzzy : {false, true}) {
    TkxRetrieval r;
    TkxCandidate c = rule_candidate(u"你好", 900);
    c.fuzzy_cost = 7;
    c.fuzzy_rules.bits = 1;
    r.f.query(u"nihao", {c, rule_candidate(u"拟好", 800)});
    r.f.e().settings.m_config.fuzzy_pinyin_enabled = fuzzy;
    r.f.e().settings.m_config.fuzzy_pinyin_rules.bits = 1;
    r.f.e().visible.m_forced_visible_top_candidate.fuzzy_cost = 3;
    r.run();
    const TkxCandidate& kept = r.f.e().candidates.m_candidates.front();
    EXPECT_EQ(kept.fuzzy_cost, fuzzy ? 7 : 0) << fuzzy;
    EXPECT_EQ(kept.fuzzy_rules.empty(), !fuzzy) << fuzzy;
    EXPECT_EQ(r.f.e().visible.m_forced_visible_top_candidate.fuzzy_cost, fuzzy ? 3 : 0) << fuzzy;
  }
}

TEST(Retrieval, StageTimesAreNotedInDebugModeOnly) {
  TkxTickingClock clock;
  TkxClockScope scope(&clock);
  for (const bool debug : {true, false}) {
    TkxRetrieval r(debug);
    r.f.query(u"woxihuanchifanshuijiao", {rule_candidate(u"我喜欢吃饭睡觉", 900)});
    r.f.e().last_lookup.m_last_lookup_debug_extra.clear();
    r.run();
    const std::u16string& notes = r.f.e().last_lookup.m_last_lookup_debug_extra;
    if (debug) {
      for (const char16_t* mark : {u"gc_pre=", u"gc_init=", u"gc_first=", u"gc_partial=", u"gc_promote=", u"gc_page="})
        EXPECT_NE(notes.find(mark), std::u16string::npos) << std::string(notes.begin(), notes.end());
      EXPECT_EQ(notes.find(u"gc_first=2"), notes.find(u"gc_first=")) << "each mark measures from the one before";
    } else {
      EXPECT_EQ(notes.find(u"gc_"), std::u16string::npos);
    }
  }
}

}  // namespace
}  // namespace kx
