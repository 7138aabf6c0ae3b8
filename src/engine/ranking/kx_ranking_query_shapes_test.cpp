/*
 * Checks how typed keys are classified by shape and how that verdict depends on engine state. A
 * query fills the page frame, flags and route markers are then written by hand where a case needs
 * them, and the predicates are asked for their answer. The table-driven tests build a new fixture
 * for each case, so no marker or flag carries over from one to the next.
 */
#include "engine/ranking/kx_ranking_query_shapes.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/core/kx_engine_refresh.h"
#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayRouteTests, RepeatedInitialsAreTwoOrThreeStrokesOfOneConsonant) {
  struct Case {
    const char16_t* key;
    bool repeated;
  };
  // SSS counts, so letter case is ignored. Four strokes are too many, aa repeats a vowel, bs mixes
  // two consonants and vv is no pinyin initial.
  const Case cases[] = {{u"ddd", true}, {u"bb", true},  {u"SSS", true}, {u"bbbb", false},
                        {u"aa", false}, {u"bs", false}, {u"vv", false}, {u"b", false}};
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.query(c.key, {rule_candidate(u"的的的", 1)});
    EXPECT_EQ(is_repeated_initial_query(f.frame), c.repeated) << u8(c.key);
    // Remembering follows the same verdict: the one candidate is stored for ddd, and nothing is
    // stored for bbbb.
    remember_repeated_initial_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.frame.repeated_initial_candidates.size(), c.repeated ? 1u : 0u) << u8(c.key);
  }
}

// The markers count for a lookup in debug mode only (a lookup outside it
// leaves them too); an incomplete key counts in either mode.
TEST(DisplayRouteTests, LongQueriesAreTrailingPrefixQueriesByTheirMarkersOrAnIncompleteKey) {
  struct Case {
    const char* note;
    std::u16string key;
    std::optional<TkxRouteMarker> marker;
    // With in_debug_mode_only false, a case must give the same answer in both modes.
    bool trailing, in_debug_mode_only;
  };
  const std::u16string eight = u"woxihuanchifanshuijiaohe";  // 8 full syllables
  const std::u16string nine = eight + u"ni";
  // A lone h and a lone q at the same length get different verdicts, so an incomplete last
  // syllable is not enough by itself.
  const Case cases[] = {
      {"9 full syllables without a marker", nine, std::nullopt, false, false},
      {"9 full syllables with the marker", nine, TkxRouteMarker::trailing_prefix, true, true},
      {"9 syllables, the last a lone initial", eight + u"h", std::nullopt, true, false},
      {"9 syllables ending in a lone q", eight + u"q", std::nullopt, false, false},
      {"12 syllables with the other marker", nine + u"nihaoma", TkxRouteMarker::extendable_tail_prefix, true, true},
  };
  for (const Case& c : cases) {
    for (const bool debug : {false, true}) {
      TkxDisplayFixture f(debug);
      f.query(c.key);
      // Mode and marker are written after the query, so the predicate sees these values and not
      // what the query left behind.
      f.e().last_lookup.m_last_lookup_debug_routes = debug;
      if (c.marker) f.e().last_lookup.note_route_marker(*c.marker);
      // For the marker case outside debug mode this expects true && (false || false), which is
      // false; for the lone h it expects true && (false || true) in that mode.
      EXPECT_EQ(is_trailing_prefix_query(TkxPassReach(f.e()).ranking_services(), f.frame),
                c.trailing && (debug || !c.in_debug_mode_only))
          << c.note << " n=" << f.frame.syllable_count << " debug=" << debug;
    }
  }
}

TEST(DisplayRouteTests, ABackedHeadWithTheRestTypedIsATrailingPrefixTop) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate top;
    bool incremental;
    bool backed;
  };
  // In womenyiqizou the head 我们 takes women and the comment yiqizou is the exact rest, so the top
  // is backed; the comment yiqi leaves zou unaccounted for.
  const Case cases[] = {
      {"a base head and the rest", u"womenyiqizou", rule_candidate(u"我们", 1, u"yiqizou"), false, true},
      {"a rest ending in the particle le", u"womenshuole", rule_candidate(u"我们", 1, u"shuole"), false, false},
      {"a comment that is not the rest", u"womenyiqizou", rule_candidate(u"我们", 1, u"yiqi"), false, false},
      {"a heavy head without an entry", u"womenyiqizou", weighted_rule(u"窝们", 300, 1, u"yiqizou"), false, true},
      {"one character without the reuse flag", u"woyiqizou", rule_candidate(u"我", 1, u"yiqizou"), false, false},
      {"one character with it reads its syllable", u"woyiqizou", rule_candidate(u"我", 1, u"yiqizou"), true, true},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // The base has no entry for 窝们, so that case has to be backed by its weight.
    f.base(u"women", {u"我们"});
    f.readings({{u"wo", u"我"}});
    f.query(c.key, {c.top});
    f.e().last_lookup.m_last_lookup_incremental_partial_reuse = c.incremental;
    EXPECT_EQ(is_backed_trailing_prefix_top(TkxPassReach(f.e()).ranking_services(), f.frame), c.backed) << c.note;
    EXPECT_EQ(is_trailing_prefix_query(TkxPassReach(f.e()).ranking_services(), f.frame), c.backed) << c.note;
    // short_exact overrides a backed top: the same frame must now be refused.
    f.frame.short_exact = true;
    EXPECT_FALSE(is_trailing_prefix_query(TkxPassReach(f.e()).ranking_services(), f.frame)) << c.note;
  }
}

TEST(DisplayRouteTests, ParticleEndings) {
  TkxDisplayFixture f(false);
  for (const char16_t* key : {u"haode", u"chilema", u"haoa", u"kanzhe"}) {
    f.query(key);
    EXPECT_TRUE(query_ends_with_particle_syllable(f.frame)) << u8(key);
  }
  f.query(u"haone");
  EXPECT_FALSE(query_ends_with_particle_syllable(f.frame));
  // The two particle tests differ. The ending ne fails the query test above yet passes here, and
  // zhe does the reverse; capitals are accepted.
  EXPECT_TRUE(is_trailing_prefix_particle_syllable(u"NE"));
  EXPECT_FALSE(is_trailing_prefix_particle_syllable(u"zhe"));
  f.query(u"wozhongguoren");
  EXPECT_FALSE(has_inner_lone_initial_syllable(TkxPassReach(f.e()).ranking_services(), f.frame));
  // Shortening zhongguo to zg leaves initials without a vowel between wo and ren; the full
  // spelling has none.
  f.query(u"wozgren");
  EXPECT_TRUE(has_inner_lone_initial_syllable(TkxPassReach(f.e()).ranking_services(), f.frame));
}

}  // namespace
}  // namespace kx
