#include "engine/roads/kx_roads_retrieval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/roads/kx_roads_closing_sequence.h"
#include "engine/roads/kx_roads_display.h"
#include "engine/roads/kx_roads_display_groups.h"
#include "engine/roads/kx_roads_stage_rows.h"
#include "engine/ranking/testing/kx_ranking_fixture.h"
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
  TkxPageFrame run(std::int32_t page_size = 9) {
    TkxPageFrame frame;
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
Names rows_before_page(const TkxPageFrame& frame) {
  Names names;
  for (const char* row : frame.trace) {
    if (std::string(row) == "protectedpairtop") break;
    names.emplace_back(row);
  }
  return names;
}

bool assembled(const TkxPageFrame& frame) {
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

// The display groups the tables run as one row each, with their rows.
struct TkxDisplayGroupRows {
  bool (*run)(TkxEngineState&, TkxPageFrame&);
  const TkxDisplayRow* rows;
  std::size_t count;
};
const TkxDisplayGroupRows kDisplayGroups[] = {
    {sequence_row<kx_respelling_rows>, kx_respelling_rows, std::size(kx_respelling_rows)},
    {sequence_row<kx_span_evidence_rows>, kx_span_evidence_rows, std::size(kx_span_evidence_rows)},
    {sequence_row<kx_full_query_choice_rows>, kx_full_query_choice_rows, std::size(kx_full_query_choice_rows)},
    {sequence_row<kx_poor_structure_rows>, kx_poor_structure_rows, std::size(kx_poor_structure_rows)},
    {sequence_row<kx_respelling_and_shang_wei_rows>, kx_respelling_and_shang_wei_rows,
     std::size(kx_respelling_and_shang_wei_rows)},
    {sequence_row<kx_tail_char_respelling_rows>, kx_tail_char_respelling_rows, std::size(kx_tail_char_respelling_rows)},
    {sequence_row<kx_query_choice_numeral_rows>, kx_query_choice_numeral_rows, std::size(kx_query_choice_numeral_rows)},
    {sequence_row<kx_tail_char_rows>, kx_tail_char_rows, std::size(kx_tail_char_rows)},
    {sequence_row<kx_tail_char_word_rows>, kx_tail_char_word_rows, std::size(kx_tail_char_word_rows)},
    {sequence_row<kx_bad_tail_initials_rows>, kx_bad_tail_initials_rows, std::size(kx_bad_tail_initials_rows)},
    {sequence_row<kx_head_split_rows>, kx_head_split_rows, std::size(kx_head_split_rows)},
    {sequence_row<kx_segmented_top_rows>, kx_segmented_top_rows, std::size(kx_segmented_top_rows)},
    {sequence_row<kx_weak_short_drop_rows>, kx_weak_short_drop_rows, std::size(kx_weak_short_drop_rows)},
    {sequence_row<kx_prefix_drop_rows>, kx_prefix_drop_rows, std::size(kx_prefix_drop_rows)},
    {sequence_row<kx_backed_prefix_rows>, kx_backed_prefix_rows, std::size(kx_backed_prefix_rows)},
    {sequence_row<kx_partial_drop_rows>, kx_partial_drop_rows, std::size(kx_partial_drop_rows)},
    {sequence_row<kx_grammar_span_rows>, kx_grammar_span_rows, std::size(kx_grammar_span_rows)},
};

const TkxDisplayGroupRows* display_group_of(const TkxDisplayRow& row) {
  for (const TkxDisplayGroupRows& group : kDisplayGroups)
    if (row.run == group.run) return &group;
  return nullptr;
}

// A row's name as the trace spells it: a group's row is followed by the
// names of its rows.
void append_traced(Names& names, const TkxDisplayRow& row) {
  names.emplace_back(row.name);
  if (const TkxDisplayGroupRows* group = display_group_of(row))
    for (std::size_t i = 0; i < group->count; ++i) append_traced(names, group->rows[i]);
}

// A row's stages: the row itself, or for a group the stages of its rows.
void append_stages(Names& names, const TkxDisplayRow& row) {
  const TkxDisplayGroupRows* group = display_group_of(row);
  if (!group) {
    names.emplace_back(row.name);
    return;
  }
  for (std::size_t i = 0; i < group->count; ++i) append_stages(names, group->rows[i]);
}

Names traced_names(const TkxDisplayRow* rows, std::size_t count) {
  Names names;
  for (std::size_t i = 0; i < count; ++i) append_traced(names, rows[i]);
  return names;
}

// The names of a sequence the main road runs as a row.
Names sequence(const char* name) {
  std::size_t count = 0;
  const TkxRetrievalRoute* sequences = retrieval_sequences(count);
  for (std::size_t i = 0; i < count; ++i)
    if (std::string(sequences[i].name) == name) return traced_names(sequences[i].rows, sequences[i].count);
  ADD_FAILURE() << "no sequence " << name;
  return {};
}

Names closing() {
  std::size_t count = 0;
  const TkxDisplayRow* rows = closing_sequence_rows(count);
  return traced_names(rows, count);
}

Names joined(std::initializer_list<Names> parts) {
  Names all;
  for (const Names& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The display sequence's rows of a query the short-query exact ranking declines.
const Names kShortExactDeclined = {"prepare", "early", "first", "empty", "clamp", "single", "shortexact"};

// The main road's rows up to its readiness test, for a sentence.
const Names kSentencePrelude = {"main", "prelude", "prefixentries", "headpartialsametail", "longfastready"};

// The rows of the long rule sequence, in order, that a query of n syllables
// runs: each row's syllable bound is read from the table; a group's rows
// follow its own unless only the stages are asked for.
Names long_rows_for(std::int32_t n, bool with_group_rows = true) {
  std::size_t count = 0;
  const TkxDisplayRow* rows = long_sequence_rows(count);
  TkxDisplayFixture f(false);
  TkxPageFrame frame;
  frame.syllable_count = n;
  Names names;
  for (std::size_t i = 0; i < count; ++i) {
    if (rows[i].guard && !rows[i].guard(f.e(), frame)) continue;
    if (with_group_rows)
      append_traced(names, rows[i]);
    else
      append_stages(names, rows[i]);
  }
  return names;
}

// The main road of a sentence whose top is not ready, past the short
// endings: the long rule sequence (its rows for n syllables), then the
// closing sequence.
Names not_ready_sentence_road(std::int32_t n) {
  return joined({kSentencePrelude,
                 {"composition"},
                 sequence("composition"),
                 {"shortendings", "first", "backedprefix", "long"},
                 long_rows_for(n),
                 {"closing"},
                 closing()});
}

// The rows the long rule sequence ran, from the trace.
Names long_rows_run(const TkxPageFrame& frame) {
  Names names;
  bool inside = false;
  for (const char* row : frame.trace) {
    const std::string name(row);
    if (name == "closing") break;
    if (inside) names.push_back(name);
    if (name == "long") inside = true;
  }
  return names;
}

// A trace names each row it ran: no table of the page's sequences names two
// rows alike (a stage that runs again in a table is a row of its own,
// "querychoice-2").
TEST(Retrieval, EveryTableNamesEachOfItsRowsOnce) {
  std::vector<std::pair<std::string, TkxRoadTrace>> tables;
  std::size_t count = 0;
  const TkxRetrievalRoute* routes = retrieval_routes(count);
  for (std::size_t i = 0; i < count; ++i)
    tables.emplace_back(routes[i].name, road_row_names(routes[i].rows, routes[i].count));
  routes = retrieval_sequences(count);
  for (std::size_t i = 0; i < count; ++i)
    tables.emplace_back(routes[i].name, road_row_names(routes[i].rows, routes[i].count));
  const TkxDisplayRow* rows = closing_sequence_rows(count);
  tables.emplace_back("closing", road_row_names(rows, count));
  rows = display_rows(count);
  tables.emplace_back("display", road_row_names(rows, count));
  ASSERT_GE(tables.size(), 10u);
  for (const auto& [table, names] : tables) {
    std::set<std::string> seen;
    for (const char* name : names) EXPECT_TRUE(seen.insert(name).second) << table << ": " << name;
  }
}

TEST(Retrieval, TheRoutesAfterTheExactRankingAreTriedInOrder) {
  std::size_t count = 0;
  const TkxRetrievalRoute* routes = retrieval_routes(count);
  Names names;
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(routes[i].name);
  EXPECT_EQ(names, (Names{"short312head", "typoshortprefix", "trailingprefix", "shortcomplete", "shortprefixraw",
                          "short4prefixraw", "fixedheadtail", "main"}));
  EXPECT_EQ(routes[count - 1].applies, nullptr) << "the main road takes every query";
}

TEST(Retrieval, EachKeyRunsTheRowsOfItsRoute) {
  const Names long_key = joined({kShortExactDeclined, not_ready_sentence_road(7)});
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
      {u"ba",
       {rule_candidate(u"吧", 900), rule_candidate(u"把", 800)},
       "single",
       {"prepare", "early", "first", "empty", "clamp", "single"},
       1},
      {u"xian",
       {rule_candidate(u"先", 900), rule_candidate(u"西", 500, u"an")},
       "single",
       {"prepare", "early", "first", "empty", "clamp", "single"},
       2},
      {u"woxihuanchifanshuijiao",
       {rule_candidate(u"我喜欢吃饭睡觉", 900), rule_candidate(u"我", 1, u"xihuan")},
       "main",
       long_key,
       7},
  };
  for (const Case& c : cases) {
    TkxRetrieval r;
    r.f.query(c.key, c.list);
    const TkxPageFrame frame = r.run();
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

TEST(Retrieval, TheRepairRouteEndsWithTheZeroInitialTailPartials) {
  // fangan read as fang + an: the repair route offers the head's characters
  // with the zero-initial tail as their comment (and the first syllable's
  // with the rest); typed as fang'an the key has no such reading to add.
  for (bool apostrophe : {false, true}) {
    TkxRetrieval r;
    const std::u16string typed = apostrophe ? u"fang'an" : u"fangan";
    r.f.p().m_exact[u"fangan"] = {weighted_rule(u"方案", 900, 900), weighted_rule(u"反感", 800, 800)};
    r.f.p().m_lookup[u"fangan"] = r.f.p().m_exact[u"fangan"];
    r.f.p().m_lookup[u"fang"] = {weighted_rule(u"方", 900, 900), weighted_rule(u"放", 800, 800)};
    r.f.p().m_lookup[u"fan"] = {weighted_rule(u"反", 900, 900)};
    r.f.query(typed, r.f.p().m_exact[u"fangan"]);
    r.f.e().last_lookup.m_last_lookup_key = u"fangan";
    const TkxPageFrame frame = r.run();
    const Names ran = rows_before_page(frame);
    const std::string key = apostrophe ? "fang'an" : "fangan";
    if (apostrophe) {
      EXPECT_EQ(testing::find_candidate(r.f.e().candidates.m_candidates, u"放"), nullptr) << key;
      continue;
    }
    ASSERT_EQ(r.ended, "repair") << key;
    EXPECT_EQ(ran.back(), "repair") << key;
    const TkxCandidate* head = testing::find_candidate(r.f.e().candidates.m_candidates, u"放");
    ASSERT_NE(head, nullptr) << key;
    EXPECT_EQ(head->comment, u"an") << key;
  }
}

TEST(Retrieval, TheLongRuleSequenceRunsItsBoundedRowsByLength) {
  // A stage that runs again in the table is a row of its own ("headtailchar-2").
  const auto occurrences = [](const Names& names, const char* name) {
    const std::string again = std::string(name) + "-";
    return std::count_if(names.begin(), names.end(),
                         [&](const std::string& n) { return n == name || n.rfind(again, 0) == 0; });
  };
  // All 80 steps, five of them with two stages (the stages of its groups
  // counted, not the groups' own rows).
  EXPECT_EQ(long_rows_for(5, /*with_group_rows=*/false).size(), 85u);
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
      {u"woxihuanchifanshuijiao",
       {rule_candidate(u"我喜欢吃饭睡觉", 900), rule_candidate(u"我", 1, u"xihuan")},
       7,
       1,
       3,
       1,
       1},
      {u"wxhcf", {rule_candidate(u"我喜欢吃饭", 900), rule_candidate(u"我", 1, u"xhcf")}, 5, 1, 3, 2, 2},
  };
  for (const Case& c : cases) {
    TkxRetrieval r;
    r.f.query(c.key, c.list);
    const TkxPageFrame frame = r.run();
    const std::string key(c.key.begin(), c.key.end());
    ASSERT_EQ(r.ended, "main") << key;
    ASSERT_EQ(frame.syllable_count, c.syllables) << key;
    const Names ran = long_rows_run(frame);
    EXPECT_EQ(ran, long_rows_for(c.syllables)) << key;
    EXPECT_EQ(occurrences(ran, "bettersegmented"), c.bettersegmented) << key;
    EXPECT_EQ(occurrences(ran, "headtailchar"), c.headtailchar) << key;
    EXPECT_EQ(occurrences(ran, "directprefix"), c.directprefix) << key;
    EXPECT_EQ(occurrences(ran, "unbacked45"), c.unbacked45) << key;
    EXPECT_EQ(ran.back(), "badsegmenttop-2") << key;
  }
}

TEST(Retrieval, ASecondReadOfTheSamePageRunsNoStage) {
  TkxRetrieval r;
  r.f.query(u"woxihuanchifanshuijiao", {rule_candidate(u"我喜欢吃饭睡觉", 900), rule_candidate(u"我", 1, u"xihuan")});
  const TkxPageFrame first = r.run();
  ASSERT_EQ(r.ended, "main");
  const TkxPageFrame again = r.run();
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
  const TkxPageFrame frame = r.run(2);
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
  const TkxPageFrame frame = r.run();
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

// Each fast result takes its route and runs that route's rows, in order; the
// routes keyed to a route marker are taken for a lookup in debug mode only, so
// the cases pin it.
TEST(Retrieval, EachFastResultRunsTheRowsOfItsRoute) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList list;
    bool debug;
    std::optional<TkxRouteMarker> marker;  // the route marker the lookup left
    bool short312_head, prefix_partial;
    Names rows;  // from the route's name on
  };
  const Case cases[] = {
      {"a 3-1-2 head",
       u"womenzoule",
       {rule_candidate(u"我们走了", 900)},
       false,
       std::nullopt,
       true,
       false,
       {"short312head", "penaltydrop", "selfcomposed", "headsplittop", "headsplits", "splittop", "sortpartials",
        "querychoice", "mark"}},
      {"a typo prefix with a weighted head",
       u"nihaoma",
       {weighted_rule(u"泥号", 300, 1, u"ma")},
       true,
       TkxRouteMarker::typo_short_prefix,
       false,
       false,
       {"typoshortprefix", "penaltydrop", "typocompletions", "sortpartials", "mark"}},
      {"a ten-syllable trailing prefix",
       u"woxihuanchifanshuijiaoheyundong",
       {rule_candidate(u"我喜欢吃饭睡觉和运动", 900)},
       true,
       TkxRouteMarker::trailing_prefix,
       false,
       false,
       {"trailingprefix", "partialdrops", "penaltydrop", "partialprune", "wholeinput", "mark"}},
      {"a final five-syllable top",
       u"womenzoulema",
       {rule_candidate(u"我们走了吗", 900)},
       true,
       TkxRouteMarker::short_complete,
       false,
       false,
       {"shortcomplete", "penaltydrop",  "weakshortdrops",   "twoplustwo",   "shortheads",
        "recheck",       "restorenoted", "weakshortdrops-2", "twoplustwo",   "shortheads",
        "tailstripped",  "tailcharword", "tailchars",        "headtailchar", "yimeasure",
        "headtailword",  "numeral",      "yimeasure-2",      "badtails",     "mark"}},
      {"a backed prefix top",
       u"nihaoma",
       {weighted_rule(u"泥号", 300, 1, u"ma")},
       false,
       std::nullopt,
       false,
       true,
       {"shortprefixraw", "backedprefixdrops", "prefixdrops", "penaltydrop", "prefixpartialdrop", "backedprefix",
        "selfcomposed", "sortpartials", "wholeinput", "mark"}},
      {"an unbacked four-syllable prefix top",
       u"nihaobeijing",
       {rule_candidate(u"泥号", 1, u"beijing")},
       false,
       std::nullopt,
       false,
       true,
       {"short4prefixraw", "prefixdrops", "penaltydrop", "prefixpartialdrop", "selfcomposed", "sortpartials",
        "wholeinput", "mark"}},
      {"a fixed head and tail",
       u"womenzoule",
       {rule_candidate(u"我们走了", 900)},
       true,
       TkxRouteMarker::fixed_head_tail,
       false,
       false,
       {"fixedheadtail", "penaltydrop", "mark"}},
  };
  for (const Case& c : cases) {
    TkxRetrieval r(c.debug);
    r.f.query(c.key, c.list);
    TkxLastLookupState& last = r.f.e().last_lookup;
    last.m_last_lookup_debug_routes = c.debug;
    if (c.marker) last.note_route_marker(*c.marker);
    last.m_last_lookup_short312_head_fast = c.short312_head;
    last.m_last_lookup_prefix_partial_fast = c.prefix_partial;
    const TkxPageFrame frame = r.run();
    EXPECT_EQ(r.ended, c.rows.front()) << c.note;
    EXPECT_EQ(rows_before_page(frame), joined({kShortExactDeclined, c.rows})) << c.note;
    EXPECT_TRUE(assembled(frame)) << c.note;
  }
}

// A stage that takes 10 to 19 ms leaves a timing note that spells a route's
// marker ("gc_fixedheadtail=12" holds "fixedheadtail=1"): the driver takes
// the route on the marker the lookup left, in debug mode, and never on the
// notes' text.
TEST(Retrieval, ATimingNoteThatSpellsAMarkerTakesNoRoute) {
  struct Case {
    bool debug, marker;
    const char* ended;
  };
  const Case cases[] = {{true, false, "main"}, {true, true, "fixedheadtail"}, {false, true, "main"}};
  for (const Case& c : cases) {
    TkxRetrieval r(c.debug);
    r.f.query(u"womenzoule", {rule_candidate(u"我们走了", 900)});
    TkxLastLookupState& last = r.f.e().last_lookup;
    last.m_last_lookup_debug_routes = c.debug;
    last.m_last_lookup_debug_extra = u"gc_fixedheadtail=12 gc_short4prefixraw=15 gc_shortprefixraw=11";
    if (c.marker) last.note_route_marker(TkxRouteMarker::fixed_head_tail);
    r.run();
    EXPECT_EQ(r.ended, c.ended) << c.debug << c.marker;
  }
}

// A four-syllable key the lookup answered with prefix partials only (a backed
// head and the letters of its rest): the page starts with the whole input made
// of the head and its rest's word, on the trailing-prefix and the raw prefix
// routes alike, and keeps the head below it. Two words the pair tables know
// nothing of back the row when each is the first word of its half and weighs
// enough; a light first word does not.
TEST(Retrieval, AFourSyllablePrefixAnswerShowsTheWholeInputFirst) {
  struct Case {
    const char* note;
    bool prefix_partial;
    std::u16string tail_first;
    std::vector<std::u16string> page;
  };
  const Case cases[] = {
      {"trailing prefix", false, u"见面", {u"明天见面", u"明天", u"名"}},
      {"raw prefix", true, u"见面", {u"明天见面", u"明天", u"名"}},
      {"a light word of the rest", false, u"减免", {u"明天", u"名"}},
  };
  for (const Case& c : cases) {
    TkxRetrieval r;
    r.f.base(u"mingtian", {u"明天"});
    r.f.base(u"jianmian", {u"见面", u"减免"});
    r.f.p().m_exact[u"mingtian"] = {weighted_rule(u"明天", 981, 981)};
    const TkxCandidate see = weighted_rule(u"见面", 846, 846), cut = weighted_rule(u"减免", 400, 400);
    r.f.p().m_exact[u"jianmian"] = c.tail_first == u"见面" ? TkxCandidateList{see, cut} : TkxCandidateList{cut};
    r.f.query(u"mingtianjianmian",
              {weighted_rule(u"明天", 981, 2900, u"jianmian"), rule_candidate(u"名", 1036, u"tianjianmian")});
    r.f.e().last_lookup.m_last_lookup_prefix_partial_fast = c.prefix_partial;
    const TkxPageFrame frame = r.run();
    std::vector<std::u16string> page;
    for (const TkxCandidate& row : frame.page) page.push_back(row.text);
    if (c.page.size() == 3) {
      EXPECT_EQ(page, c.page) << c.note;
    } else {
      EXPECT_EQ(std::find(page.begin(), page.end(), u"明天减免"), page.end()) << c.note;
      EXPECT_EQ(page.front(), u"明天") << c.note;
    }
  }
}

// The short-complete route prunes first and asks again: a top the pruning
// dropped hands the pruned list on to the next route (here the main road).
TEST(Retrieval, AShortCompleteRouteThatGivesUpHandsThePrunedListOn) {
  TkxRetrieval r(true);
  r.f.p().m_penalties[testing::join_key({u"womenzoulema", u"我们走了吗"})] = 5;
  r.f.query(u"womenzoulema", {rule_candidate(u"我们走了吗", 900), rule_candidate(u"我们", 800, u"zoulema")});
  r.f.e().last_lookup.m_last_lookup_debug_routes = true;
  r.f.e().last_lookup.note_route_marker(TkxRouteMarker::short_complete);
  const TkxPageFrame frame = r.run();
  EXPECT_EQ(r.ended, "main");
  const Names rows = rows_before_page(frame);
  const Names gave_up =
      joined({kShortExactDeclined,
              {"shortcomplete", "penaltydrop", "weakshortdrops", "twoplustwo", "shortheads", "recheck", "main"}});
  ASSERT_GE(rows.size(), gave_up.size());
  EXPECT_EQ(Names(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(gave_up.size())), gave_up);
  const std::vector<std::u16string> kept = r.f.texts();
  EXPECT_EQ(std::find(kept.begin(), kept.end(), u"我们走了吗"), kept.end()) << "the main road had the pruned list";
}

// A three-syllable query whose top is a backed prefix, outside any fast
// result: the main road's prelude, then the short-prefix sequence makes the
// page (four-syllable compositions left out).
TEST(Retrieval, ABackedPrefixOnTheMainRoadEndsInTheShortPrefixSequence) {
  TkxRetrieval r;
  r.f.query(u"nihaobei", {weighted_rule(u"泥号", 300, 1, u"bei")});
  const TkxPageFrame frame = r.run();
  EXPECT_EQ(r.ended, "shortprefix");
  EXPECT_EQ(rows_before_page(frame),
            joined({kShortExactDeclined,
                    kSentencePrelude,
                    {"composition"},
                    sequence("composition"),
                    {"shortendings", "first", "backedprefix", "shortprefix", "backedprefixdrops", "prefixdrops",
                     "penaltydrop", "prefixpartialdrop", "backedprefix", "selfcomposed", "fullquerychoice",
                     "fullqueryexact", "querychoice", "mark"}}));
}

// An abbreviation is not ranked as a sentence: its count becomes 0, the
// prelude's two drops replace the compositions, and the closing sequence
// leaves out what it keeps for four or more syllables.
TEST(Retrieval, AQueryThatIsNotASentenceGoesOnWithNoSyllables) {
  TkxRetrieval r;
  r.f.query(u"zgr", {rule_candidate(u"中国人", 900)});
  ASSERT_EQ(r.f.frame.syllable_count, 3);
  const TkxPageFrame frame = r.run();
  EXPECT_EQ(r.ended, "main");
  EXPECT_EQ(frame.syllable_count, 0);
  const Names rows = rows_before_page(frame);
  const Names prelude = joined({kShortExactDeclined,
                                {"main", "prelude", "badtailsinitials", "badtails", "initialpartials", "shortendings",
                                 "first", "backedprefix", "long"}});
  ASSERT_GE(rows.size(), prelude.size());
  EXPECT_EQ(Names(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(prelude.size())), prelude);
  // In the closing sequence (the long rule sequence restores a noted top too).
  const auto closing_row = std::find(rows.begin(), rows.end(), "closing");
  ASSERT_NE(closing_row, rows.end());
  const auto restored = std::find(closing_row, rows.end(), "restorenoted");
  ASSERT_NE(restored, rows.end());
  EXPECT_EQ(*(restored + 1), "completesfirst");
}

// A ready long top: the fast long-query sequence runs on the lookup's
// fast-DP mark, and only for a lookup in debug mode. Without the mark, or
// outside debug mode (where the lookup writes the mark too), the road goes
// from the ready top's prelude to mark first and the closing sequence, and
// never through the long rule sequence.
TEST(Retrieval, TheLongFastSequenceRunsOnlyOnTheFastDpMarkOfADebugModeLookup) {
  struct Case {
    bool debug;
    bool fast_dp;
    const char* ended;
  };
  const Case cases[] = {{true, true, "longfast"}, {true, false, "main"}, {false, true, "main"}};
  for (const Case& c : cases) {
    TkxRetrieval r(c.debug);
    r.f.query(u"womenjintianquma", {weighted_rule(u"我们今天去吗", 10), rule_candidate(u"我们", 1, u"jintianquma")});
    r.f.e().last_lookup.m_last_lookup_debug_routes = c.debug;
    r.f.e().last_lookup.m_last_lookup_fast_dp = c.fast_dp;
    r.f.e().last_lookup.m_last_lookup_debug_extra = u"prelightfastdp=1 fastfinal=1";
    const TkxPageFrame frame = r.run();
    EXPECT_EQ(r.ended, c.ended) << c.debug << c.fast_dp;
    const Names ready =
        joined({kShortExactDeclined, kSentencePrelude, {"longfastprelude"}, sequence("longfastprelude")});
    const Names rest = c.debug && c.fast_dp ? joined({{"longfast"}, sequence("longfast")})
                                            : joined({{"shortendings", "first", "backedprefix", "closing"}, closing()});
    EXPECT_EQ(rows_before_page(frame), joined({ready, rest})) << c.debug;
    EXPECT_TRUE(assembled(frame)) << c.debug;
  }
}

// The long rule sequence is skipped for a long full-pinyin top that is not
// ready (typed with an apostrophe) but has a segment path; without the path
// it runs. Each character reads as its syllable, so the apostrophe keeps the top.
TEST(Retrieval, ALongTopWithASegmentPathSkipsTheLongRuleSequence) {
  const std::u16string key = u"wo'xihuanchifanshuijiaoheyundongmeitian";
  const std::u16string top = u"我喜欢吃饭睡觉和运动每天";
  for (const bool with_path : {true, false}) {
    TkxRetrieval r;
    r.f.readings({{u"wo", u"我"},
                  {u"xi", u"喜"},
                  {u"huan", u"欢"},
                  {u"chi", u"吃"},
                  {u"fan", u"饭"},
                  {u"shui", u"睡"},
                  {u"jiao", u"觉"},
                  {u"he", u"和"},
                  {u"yun", u"运"},
                  {u"dong", u"动"},
                  {u"mei", u"每"},
                  {u"tian", u"天"}});
    const std::u16string path = with_path ? u"我\u0003喜欢\u0003吃饭\u0003睡觉\u0003和\u0003运动\u0003每天" : u"";
    r.f.query(key, {weighted_rule(top, 900, 900)}, {path});
    ASSERT_EQ(r.f.frame.syllable_count, 12);
    const TkxPageFrame frame = r.run();
    EXPECT_EQ(r.ended, "main") << with_path;
    const Names rows = rows_before_page(frame);
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "longfastprelude"), rows.end()) << "an apostrophe: never ready";
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "long") != rows.end(), !with_path) << with_path;
    EXPECT_NE(std::find(rows.begin(), rows.end(), "closing"), rows.end()) << with_path;
  }
}

}  // namespace
}  // namespace kx
