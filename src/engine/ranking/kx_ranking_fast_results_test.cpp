/*
 * Asks the display's route predicates about small hand-built lookups. Most tests have the
 * fixture's query() set the key, the frame and the candidate list, then write route markers, notes
 * or scores into the engine's last lookup and list, and only then call a predicate through
 * ranking_services(). The predicates read that state anew on each call, so a test can change one
 * score or marker and ask again. Rejections sit next to acceptances that differ in one fact, which
 * pins the limits on score, weight, characters and letters.
 */
#include "engine/ranking/kx_ranking_fast_results.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/kx_engine_refresh.h"
#include "engine/ranking/kx_ranking_query_shapes.h"
#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// The return value and the two outputs are separate results. "你好ba" still yields the head 你好 and
// the tail "ba", but returns false because nihaoma does not end in "ba". "MA" matches without
// regard to case and keeps its capitals in the tail. "nihao" has no text before its letters, so
// its head is empty.
TEST(DisplayFastRouteTests, TrailingLettersSplitOnlyWhenTheyEndTheKey) {
  struct Case {
    std::u16string text;
    bool split;
    std::u16string head, tail;
  };
  const Case cases[] = {
      {u"你好ma", true, u"你好", u"ma"}, {u"nihao", false, u"", u"nihao"},   {u"你好", false, u"", u""},
      {u"你好MA", true, u"你好", u"MA"}, {u"你好ba", false, u"你好", u"ba"},
  };
  for (const Case& c : cases) {
    // Both outputs start with junk so that a call that leaves one unwritten fails: 你好 has no
    // trailing letters and must come back with head and tail empty.
    std::u16string head = u"stale", tail = u"stale";
    EXPECT_EQ(split_trailing_letters(c.text, u"nihaoma", head, tail), c.split) << u8(c.text);
    EXPECT_EQ(head, c.head) << u8(c.text);
    EXPECT_EQ(tail, c.tail) << u8(c.text);
  }
  std::u16string head, tail;
  // The tail "ma" is longer than the one-letter key, so the key cannot end in it and the answer
  // must be false.
  EXPECT_FALSE(split_trailing_letters(u"你好ma", u"a", head, tail));
}

// The reason is a fact of the lookup in every mode; only debug mode spells it
// in the notes.
TEST(DisplayFastRouteTests, TheShortPrefixDecisionNotesItsReasonInDebugModeOnly) {
  // The same lookup runs in both modes, so the notes and the recorded reason can be compared: the
  // reason must be there both times, its spelling in debug mode only.
  for (bool debug : {true, false}) {
    TkxDisplayFixture f(debug);
    f.base(u"na", {u"哪"});
    f.query(u"naer", {rule_candidate(u"哪", 900, u"er")});
    // A note already present must survive: the reason is appended after a space, giving "x=1
    // spf=location".
    f.e().last_lookup.m_last_lookup_debug_extra = u"x=1";
    EXPECT_FALSE(decide_short_prefix_display(TkxPassReach(f.e()).ranking_services(), f.frame));
    EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra, debug ? u"x=1 spf=location" : u"x=1");
    EXPECT_TRUE(f.e().last_lookup.gave_short_prefix_reason(TkxShortPrefixReason::location)) << debug;
    // Asking for a second reason shows that the query answers for the reason given and not for
    // just any refusal.
    EXPECT_FALSE(f.e().last_lookup.gave_short_prefix_reason(TkxShortPrefixReason::particle)) << debug;
  }
  // One syllable is refused with the guard reason. The notes start empty here, so "spf=guard" must
  // be written without a leading space.
  TkxDisplayFixture f(true);
  f.query(u"ni", {rule_candidate(u"你", 1)});
  f.frame.syllable_count = 1;
  EXPECT_FALSE(decide_short_prefix_display(TkxPassReach(f.e()).ranking_services(), f.frame));
  EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra, u"spf=guard");
}

// An empty reason in the table means the top is accepted. Each refusal names the check that
// stopped it, and that name is compared both as note text and as a recorded reason.
TEST(DisplayFastRouteTests, ABackedPrefixTopDecidesTheShortPrefixRoute) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate top;
    bool shown;
    std::u16string reason;
  };
  // The position of a name is its TkxShortPrefixReason value, because the loop below casts the
  // index to the enum. A change in the order of the enum needs the same change here.
  const std::u16string names[] = {u"guard", u"modelpath", u"location", u"particle", u"exact", u"notail"};
  // 泥号 is in no base entry, so it fails with "exact" until a dictionary weight of 300 makes up for
  // the missing entry. 你好 is backed, yet the tail "Ma" is not a normalised key and fails under the
  // same "exact". 我们 is backed too, but wo-men-zou-de is refused as "particle".
  const Case cases[] = {
      {"a backed two-character head", u"nihaoma", rule_candidate(u"你好", 1, u"ma"), true, u""},
      {"letters after the text read as the tail", u"nihaoma", rule_candidate(u"你好ma", 1), true, u""},
      {"an unbacked head", u"nihaoma", rule_candidate(u"泥号", 1, u"ma"), false, u"exact"},
      {"a weighted head", u"nihaoma", weighted_rule(u"泥号", 300, 1, u"ma"), true, u""},
      {"a tail that is not a key", u"nihaoma", rule_candidate(u"你好", 1, u"Ma"), false, u"exact"},
      {"a complete top", u"nihaoma", rule_candidate(u"你好吗", 1), false, u"notail"},
      {"four syllables ending in de", u"womenzoude", rule_candidate(u"我们", 1, u"zoude"), false, u"particle"},
  };
  for (const Case& c : cases) {
    // Debug mode is needed here, since the reason is spelled in the notes only then.
    TkxDisplayFixture f(true);
    f.base(u"nihao", {u"你好"});
    f.base(u"women", {u"我们"});
    f.query(c.key, {c.top});
    EXPECT_EQ(decide_short_prefix_display(TkxPassReach(f.e()).ranking_services(), f.frame), c.shown) << c.note;
    EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra, c.reason.empty() ? u"" : u"spf=" + c.reason) << c.note;
    // All the reasons are checked, not just the expected one. For an accepted top the expected
    // reason is empty and equals no name, so every one of them must be unset.
    for (std::size_t i = 0; i < std::size(names); ++i)
      EXPECT_EQ(f.e().last_lookup.gave_short_prefix_reason(static_cast<TkxShortPrefixReason>(i)), names[i] == c.reason)
          << c.note << " " << u8(names[i]);
  }
}

// A long top qualifies either as a partial with enough characters and a well-formed comment, or as
// a complete text with a dictionary weight or a high score.
TEST(DisplayFastRouteTests, TheLongFastTopMustBeShapedToKeep) {
  struct Case {
    const char* note;
    TkxCandidate top;
    bool ready;
  };
  // The key has six syllables. 我们今天 has four characters and is two short, which is allowed; 我们今 is
  // three short and fails although "quma" is a proper comment. The comment is judged by its form:
  // "ma" passes although "quma" is what remains, while "jintianmaa" fails with ten letters.
  const Case cases[] = {
      {"a partial with a normalised comment", rule_candidate(u"我们今天", 1, u"ma"), true},
      {"a comment that is not normalised", rule_candidate(u"我们今天", 1, u"Ma"), false},
      {"a comment of more than 8 letters", rule_candidate(u"我们今天", 1, u"jintianmaa"), false},
      {"a weighted complete top", weighted_rule(u"我们今天去吗", 10), true},
      {"a heavy complete top", rule_candidate(u"我们今天去吗", 20000), true},
      {"a top short by three characters", rule_candidate(u"我们今", 1, u"quma"), false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.query(u"womenjintianquma", {c.top});
    // The character limits are relative to the syllable count, so a different split of the key
    // would make the table's expectations meaningless.
    ASSERT_EQ(f.frame.syllable_count, 6);
    EXPECT_EQ(is_long_fast_top_ready(TkxPassReach(f.e()).ranking_services(), f.frame), c.ready) << c.note;
  }
}

// The list stays the same while the markers change, so each change of answer comes from the marker
// or, further down, from the score or the top.
TEST(DisplayFastRouteTests, FastResultMarkersAndTheirTops) {
  TkxDisplayFixture f(true);
  f.query(u"womenzoule", {rule_candidate(u"我们走了", 900)});
  TkxLastLookupState& last = f.e().last_lookup;
  // Markers count only while this flag is on; with it on and no marker noted, both routes must
  // still refuse.
  last.m_last_lookup_debug_routes = true;
  EXPECT_FALSE(is_short_complete_fast_result(TkxPassReach(f.e()).ranking_services(), f.frame));
  EXPECT_FALSE(is_fixed_head_tail_result(TkxPassReach(f.e()).ranking_services(), f.frame));
  last.note_route_marker(TkxRouteMarker::short_complete);
  last.note_route_marker(TkxRouteMarker::fixed_head_tail);
  EXPECT_TRUE(is_short_complete_fast_result(TkxPassReach(f.e()).ranking_services(), f.frame));
  EXPECT_TRUE(is_fixed_head_tail_result(TkxPassReach(f.e()).ranking_services(), f.frame));
  // The raw four-syllable marker asks for a score of 15000.
  last.m_route_markers = 0;
  // The earlier markers were cleared first, because short_complete accepts this top at 900 and
  // would hide the higher demand of the raw marker.
  last.note_route_marker(TkxRouteMarker::short4_prefix_raw);
  EXPECT_FALSE(is_short_complete_fast_result(TkxPassReach(f.e()).ranking_services(), f.frame));
  f.e().candidates.m_candidates[0].score = 15000;
  EXPECT_TRUE(is_short_complete_fast_result(TkxPassReach(f.e()).ranking_services(), f.frame));
  // A partial top is never final.
  last.m_route_markers = 0;
  last.note_route_marker(TkxRouteMarker::short_complete);
  // 我们 leaves "zoule" unread. The marker is set, so the refusal can only come from the top being
  // partial.
  f.e().candidates.m_candidates = {rule_candidate(u"我们", 900, u"zoule")};
  EXPECT_FALSE(is_short_complete_fast_result(TkxPassReach(f.e()).ranking_services(), f.frame));
}

// Both the marker and a backed head are needed. The first row, 泥号, has no base entry, so the
// accepted case rests on 你好 in the second row; removing that row turns the route off although the
// marker remains.
TEST(DisplayFastRouteTests, TypoPrefixResultsNeedABackedHead) {
  TkxDisplayFixture f(true);
  f.base(u"nihao", {u"你好"});
  f.query(u"nihaoma", {rule_candidate(u"泥号", 1, u"ma"), rule_candidate(u"你好", 1, u"ma")});
  f.e().last_lookup.m_last_lookup_debug_routes = true;
  EXPECT_FALSE(is_typo_short_prefix_result(TkxPassReach(f.e()).ranking_services(), f.frame));
  f.e().last_lookup.note_route_marker(TkxRouteMarker::typo_short_prefix);
  EXPECT_TRUE(is_typo_short_prefix_result(TkxPassReach(f.e()).ranking_services(), f.frame));
  f.e().candidates.m_candidates.pop_back();
  EXPECT_FALSE(is_typo_short_prefix_result(TkxPassReach(f.e()).ranking_services(), f.frame));
}

// The routes keyed to a route marker take the marker the lookup left (a fact
// of the last lookup, written in every mode) for a lookup in debug mode only,
// and never read the notes' text: a stage mark's timing note that spells a
// marker ("gc_fixedheadtail=12" holds "fixedheadtail=1", and a stage of 10 to
// 19 ms writes one), or the marker's text itself, turns no route on.
TEST(DisplayFastRouteTests, MarkerRoutesTakeTheLookupsMarkersInDebugModeOnlyAndNeverTheNotesText) {
  using M = TkxRouteMarker;
  // Each case holds a query and list that already meet the route's other conditions, so the marker
  // alone decides the answer.
  struct Case {
    const char* note;
    // The routes share one signature, which lets a single loop test them all.
    bool (*route)(const TkxRankingServices&, TkxPageFrame&);
    std::u16string key;
    TkxCandidateList list;
    std::vector<M> markers;  // each of them alone takes the route
  };
  // The lists matter as much as the markers: the raw four-syllable case needs its score of 15000,
  // and the complete 你好吗 on top would be refused for having no tail without a marker. The
  // nine-syllable case has an empty list, as that route is decided without candidates.
  const Case cases[] = {
      {"a fixed head and tail",
       is_fixed_head_tail_result,
       u"womenzoule",
       {rule_candidate(u"我们走了", 900)},
       {M::fixed_head_tail}},
      {"a final short top",
       is_short_complete_fast_result,
       u"womenzoule",
       {rule_candidate(u"我们走了", 900)},
       {M::short_complete, M::short321_tail}},
      {"a strong top of a raw four-syllable prefix",
       is_short_complete_fast_result,
       u"womenzoule",
       {rule_candidate(u"我们走了", 15000)},
       {M::short4_prefix_raw}},
      {"a typo prefix with a backed head",
       is_typo_short_prefix_result,
       u"nihaoma",
       {rule_candidate(u"泥号", 1, u"ma"), rule_candidate(u"你好", 1, u"ma")},
       {M::typo_short_prefix}},
      {"a backed prefix below a complete top",
       decide_short_prefix_display,
       u"nihaoma",
       {rule_candidate(u"你好吗", 1), rule_candidate(u"你好", 1, u"ma")},
       {M::short_prefix_raw, M::short4_prefix_raw, M::prefix_partial}},
      {"nine full syllables",
       is_trailing_prefix_query,
       u"woxihuanchifanshuijiaoheni",
       {},
       {M::trailing_prefix, M::extendable_tail_prefix}},
  };
  // Holds the spelled-out form of every marker used above, plus timings that contain one as a
  // prefix: "gc_short4prefixraw=15" includes "short4prefixraw=1". A route that searched this text
  // would turn on.
  const std::u16string notes =
      u"gc_fixedheadtail=12 gc_short4prefixraw=15 gc_shortprefixraw=11 typoshortprefixfast=1 shortcompletefast=1 "
      u"short321tailfast=1 short4prefixraw=1 shortprefixraw=1 prefixpartialfast=1 fixedheadtail=1 "
      u"trailingprefixfast=1 extendabletailprefixfast=1";
  for (const Case& c : cases) {
    for (const bool debug : {false, true}) {
      // Each question gets a new fixture, so no marker or note carries over from the one before. A
      // null marker means that none was noted.
      const auto ask = [&](const M* marker, const std::u16string& lookup_notes) {
        TkxDisplayFixture f(debug);
        f.base(u"nihao", {u"你好"});
        f.query(c.key, c.list);
        TkxLastLookupState& last = f.e().last_lookup;
        last.m_last_lookup_debug_routes = debug;
        last.m_last_lookup_debug_extra = lookup_notes;
        if (marker) last.note_route_marker(*marker);
        return c.route(TkxPassReach(f.e()).ranking_services(), f.frame);
      };
      // These two checks are the controls: the route must be off with no marker, whether the notes
      // are empty or full of marker spellings, in both modes.
      EXPECT_FALSE(ask(nullptr, u"")) << c.note << " debug=" << debug;
      EXPECT_FALSE(ask(nullptr, notes)) << c.note << " debug=" << debug;
      // The expected answer is the mode itself: with the same marker noted, the route is on in
      // debug mode and off otherwise.
      for (const M m : c.markers)
        EXPECT_EQ(ask(&m, u""), debug) << c.note << " debug=" << debug << " marker=" << static_cast<int>(m);
    }
  }
}

// The score limit is tested at its edge, 15000 against 14999, and the veto at weight 1200 against
// 1199.
TEST(DisplayFastRouteTests, AStrongShortCompleteCandidateUnlessAHeavyGuoPartialVetoes) {
  TkxDisplayFixture f(false);
  f.base(u"zhong", {u"中"});
  f.base(u"zhongguo", {u"中国"});
  f.query(u"zhongguo", {rule_candidate(u"中国", 15000)});
  EXPECT_TRUE(has_strong_short_complete_candidate(TkxPassReach(f.e()).ranking_services(), f.frame));
  f.e().candidates.m_candidates[0].score = 14999;
  EXPECT_FALSE(has_strong_short_complete_candidate(TkxPassReach(f.e()).ranking_services(), f.frame));
  // Three syllables: a backed two-character head with a guo tail and weight
  // 1200 vetoes; a lighter one does not.
  TkxDisplayFixture g(false);
  g.base(u"renmin", {u"人民"});
  g.query(u"renminguo", {weighted_rule(u"人民", 1200, 1, u"guo"), rule_candidate(u"人民国", 15000)});
  // The veto case is meant for three syllables, ren-min-guo; another split would test something
  // else.
  ASSERT_EQ(g.frame.syllable_count, 3);
  EXPECT_FALSE(has_strong_short_complete_candidate(TkxPassReach(g.e()).ranking_services(), g.frame));
  // Only the partial's weight changes. With the veto gone, 人民国 counts from the second row, so the
  // candidate need not be the top.
  g.e().candidates.m_candidates[0].dict_weight = 1199;
  EXPECT_TRUE(has_strong_short_complete_candidate(TkxPassReach(g.e()).ranking_services(), g.frame));
}

}  // namespace
}  // namespace kx
